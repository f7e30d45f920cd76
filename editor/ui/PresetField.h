#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** The header box showing the current preset's name. Its ends step to the
    previous / next preset, its middle opens the preset browser; it only
    reports clicks and knows nothing about presets. */
class PresetField : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Zone { none = 0, nameZone = 1, previousZone = 2, nextZone = 3 };

    PresetField();
    ~PresetField() override;

    void setPresetName (const juce::String& name);

    /** The zone of a point in the field's coordinates. Points outside the
        arrows, also outside the field, count as the name. */
    int zoneAt (juce::Point<float> position) const;

    std::function<void()> onClick;
    std::function<void()> onPrev;
    std::function<void()> onNext;
    juce::String shownName { "Default" };
    int hoverZone = none;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetField)
};

} // namespace tlwk::ui
