/*
 * Draws the level readout as a dark field holding two right-aligned numbers, the held true-peak
 * maximum above and the RMS level below, each with a caption in a column to its right. Values come
 * from the shared MeterData at paint time, and a press resets the true-peak hold there before
 * notifying the owner.
 */
#include "Readout.h"

#include "LevelMeter.h"
#include "ui/LookAndFeel.h"

using tlwk::ui::Palette;

// Holds a reference only, so the MeterData must outlive this component.
Readout::Readout (MeterData& d)
    : data (d)
{
    setTooltip ("Maximum true peak since reset (dBTP) and realtime RMS (dBFS). Click to reset.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Readout::mouseDown (const juce::MouseEvent&)
{
    // Reset first, so that both onReset and the repaint see the cleared hold.
    data.resetTruePeak();
    if (onReset)
        onReset();
    repaint();
}

void Readout::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    tlwk::ui::drawField (g, { 0.0f, 0.0f, (float) w, (float) h }, 5.0f, juce::Colour (0xff0c0d0f));

    // The inner area has a 10 px margin left and right and a 5 px margin top and bottom, and is
    // split into two rows; for example, h = 50 gives ih = 40 and two rows of 20.
    const int iw = juce::jmax (w - 20, 0);
    const int ih = juce::jmax (h - 10, 0);
    const int rh = ih / 2;

    const float truePeak = MeterData::read (data.truePeakMaxDb);
    // RMS shows the louder of the two channels.
    const float rms = juce::jmax (MeterData::read (data.rmsDbL), MeterData::read (data.rmsDbR));

    g.setFont (tlwk::ui::uiFont (14.0f, true));
    // True peaks above 0 dBTP are drawn in the danger colour.
    g.setColour (juce::Colour (truePeak > 0.0f ? Palette::danger : Palette::text));
    g.drawText (formatDb (truePeak), juce::Rectangle<int> (10, 5, 44, rh), juce::Justification::centredRight, true);
    g.setColour (juce::Colour (Palette::text));
    g.drawText (formatDb (rms), juce::Rectangle<int> (10, rh + 5, 44, ih - rh), juce::Justification::centredRight, true);

    auto captionFont = tlwk::ui::uiFont (10.5f, true);
    captionFont.setExtraKerningFactor (0.03f);
    g.setFont (captionFont);
    g.setColour (juce::Colour (Palette::textMid));
    // Captions run from x = 61 to 10 px short of the right edge; for example, w = 120 gives iw =
    // 100 and cw = 49, ending at 110.
    const int cw = juce::jmax (iw + 10 - 61, 0);
    g.drawText ("TP max", juce::Rectangle<int> (61, 5, cw, rh), juce::Justification::centredLeft, false);
    g.drawText ("RMS", juce::Rectangle<int> (61, rh + 5, cw, ih - rh), juce::Justification::centredLeft, false);
}
