#pragma once

#include "Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The true-peak maximum since reset and the RMS level of one direction, as
    numbers. A click resets the true-peak hold. */
class Readout : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Readout (MeterData& data);

    std::function<void()> onReset;
    MeterData& data;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
};
