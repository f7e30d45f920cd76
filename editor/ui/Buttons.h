#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** A square button showing one of the built-in line icons. Holds no state of
    its own beyond the framework button's toggle state, set by its owner. */
class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& name, int iconId);

    /** Briefly shows the icon bright (420 ms), confirming an action. */
    void flash();

    int iconId = 0;
    bool litWhenOn = true;
    bool flashing = false;
    float strokeScale = 1.6f;

    static constexpr int flashMs = 420;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::uint32 flashEndsAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** An LED switch with an upper-case caption and, optionally, an arrow zone at
    its right end that opens a panel. A click never flips the state itself:
    the owner reads `arrowPressed` in `onClick` and sets the toggle state. */
class LedButton : public juce::Button
{
public:
    explicit LedButton (const juce::String& caption);

    /** True when x (in the button's coordinates) lies in the arrow zone. */
    bool hitsArrow (float x) const;
    float arrowZoneWidth() const;
    float arrowZoneLeft() const;

    bool hasArrow = false;
    bool arrowOpen = false;
    bool arrowPressed = false;
    bool arrowHover = false;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedButton)
};

/** The A/B compare switch: one click toggles between the two slots. */
class ABSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    ABSwitch();

    std::function<void (bool)> onChange;
    bool isB = false;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABSwitch)
};

} // namespace tlwk::ui
