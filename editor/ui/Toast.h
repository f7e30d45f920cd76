#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** A short message pill that hides itself 1400 ms after the last `show`. */
class Toast : public juce::Component, private juce::Timer
{
public:
    Toast() = default;

    void show (const juce::String& message);

    juce::String text;
    static constexpr int visibleMs = 1400;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::uint32 hideAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};

} // namespace tlwk::ui
