/*
 * Draws a two-channel level meter from a shared MeterData record. The editor's timer calls
 * updateBallistics, which eases the displayed RMS and peak levels towards the record's values.
 * paint maps those levels, and the record's true-peak hold read directly, onto bar heights through
 * levelToProportion. A click clears the true-peak hold and tells the owner through onReset.
 */
#include "LevelMeter.h"

#include "ui/LookAndFeel.h"

using tlwk::ui::Palette;

float levelToProportion (float db)
{
    // Three straight segments meet at -60 dB (0.05) and -12 dB (0.55). For example, -36 dB gives
    // 0.05 + 24 * 0.5 / 48 = 0.30, and any level above +6 dB is held at 1.
    if (db >= -12.0f)
        return juce::jmin (1.0f, 0.55f + (db + 12.0f) * 0.45f / 18.0f);
    if (db >= -60.0f)
        return 0.05f + (db + 60.0f) * 0.5f / 48.0f;
    // Below -60 dB the slope is 0.05 per 30 dB; the clamp keeps -120 dB at 0 and keeps this
    // segment from passing 0.05.
    return juce::jlimit (0.0f, 0.05f, (db + 90.0f) * 0.05f / 30.0f);
}

juce::String formatDb (float db)
{
    if (db <= -90.0f)
        return "-inf";
    return juce::String (db, 1);
}

LevelMeter::LevelMeter (MeterData& d)
    : data (d)
{
    setTooltip ("Fill: RMS. Bright line: peak. Thin line: maximum true peak since reset. Click to reset.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LevelMeter::updateBallistics()
{
    auto follow = [] (float& shown, float target, float step)
    {
        // A rise jumps straight to the target. A fall drops at most step per tick and never below
        // the target, so shown -10 with target -30 and step 0.9 becomes -10.9.
        shown = target > shown ? target : juce::jmax (shown - step, target);
    };

    follow (displayedRmsDb[0], MeterData::read (data.rmsDbL), rmsFallDb);
    follow (displayedRmsDb[1], MeterData::read (data.rmsDbR), rmsFallDb);
    follow (displayedPeakDb[0], MeterData::read (data.peakDbL), peakFallDb);
    follow (displayedPeakDb[1], MeterData::read (data.peakDbR), peakFallDb);
    repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    data.resetTruePeak();
    if (onReset)
        onReset();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    tlwk::ui::drawField (g, { 0.0f, 0.0f, w, h }, 4.0f, juce::Colour (0xff08090b));

    // 4 px margins and a 3 px gap split the width into two bars, and 5 px insets top and bottom
    // set the bar height. A 200 px tall meter has bh 190, bottom y0 195 and the 0 dB line z at 195
    // - 161.5 = 33.5.
    const float iw = juce::jmax (w - 8.0f, 0.0f);
    const float bw = (iw - 3.0f) / 2.0f;
    const float bh = juce::jmax (h - 10.0f, 0.0f);
    const float y0 = bh + 5.0f;
    const float z = y0 - 0.85f * bh;
    const auto danger = juce::Colour (Palette::danger);

    for (int c = 0; c < 2; ++c)
    {
        const float x = 4.0f + (float) c * (bw + 3.0f);

        g.setColour (juce::Colour (0xff121317));
        g.fillRect (juce::Rectangle<float> (x, 5.0f, bw, bh));

        const float t = y0 - bh * levelToProportion (displayedRmsDb[(size_t) c]);
        if (t < y0)
        {
            // The grey fill stops at the 0 dB line; whatever lies above it is drawn in the danger
            // colour instead.
            const float top = juce::jmax (z, t);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe3e6ec), x, 5.0f,
                                                     juce::Colour (0xff8c919a), x, y0, false));
            g.fillRect (juce::Rectangle<float> (x, top, bw, juce::jmax (y0 - top, 0.0f)));

            if (t < z)
            {
                g.setColour (danger.withAlpha ((juce::uint8) 0xd9));
                g.fillRect (juce::Rectangle<float> (x, t, bw, z - t));
            }
        }

        const float peak = displayedPeakDb[(size_t) c];
        if (peak > -90.0f)
        {
            g.setColour (peak > 0.0f ? danger : juce::Colour (Palette::textBright));
            // The 2 px peak line is centred on the level's height.
            g.fillRect (juce::Rectangle<float> (x, y0 - bh * levelToProportion (peak) - 1.0f, bw, 2.0f));
        }
    }

    const float truePeak = MeterData::read (data.truePeakMaxDb);
    if (truePeak > -90.0f)
    {
        g.setColour (truePeak > 0.0f ? danger : juce::Colour (Palette::textBright).withAlpha ((juce::uint8) 0x80));
        // One true-peak line spans both bars because the record holds a single maximum.
        g.fillRect (juce::Rectangle<float> (4.0f, y0 - bh * levelToProportion (truePeak), iw, 1.0f));
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillRect (juce::Rectangle<float> (4.0f, z, iw, 1.0f));
}
