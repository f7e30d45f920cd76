#pragma once

#include "Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Height proportion (0..1) of a level in dB on the meter scale: -90 dB at 0,
    -60 at 0.05, -12 at 0.55, 0 dB at 0.85 and +6 dB at the top. */
float levelToProportion (float db);

/** "-inf" at -90 dB and below, else the level with one decimal place. */
juce::String formatDb (float db);

/** Two vertical bars (left, right): RMS fill, a peak line per channel, the
    true-peak hold across both and a 0 dB mark. The editor's timer drives it
    through `updateBallistics`; a click resets the true-peak hold. */
class LevelMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit LevelMeter (MeterData& data);

    /** Moves the displayed levels towards the record, then repaints. */
    void updateBallistics();

    std::function<void()> onReset;
    MeterData& data;
    std::array<float, 2> displayedRmsDb { MeterData::floorDb, MeterData::floorDb };
    std::array<float, 2> displayedPeakDb { MeterData::floorDb, MeterData::floorDb };

    // Largest fall per tick: at the 33 ms tick 27.3 dB/s (RMS) and 18.2 dB/s (peak).
    static constexpr float rmsFallDb = 0.9f;
    static constexpr float peakFallDb = 0.6f;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
