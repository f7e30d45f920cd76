#include "EditorTestSupport.h"

#include "LevelMeter.h"
#include "Readout.h"

using edtest::mouseEvent;
using edtest::near;

//==============================================================================
TEST (LevelMeterScale, AnchorPoints)
{
    // Independent figures of the piecewise scale (python).
    const std::pair<float, float> table[] = {
        { 10.0f, 1.0f }, { 6.0f, 1.0f }, { 3.0f, 0.925f }, { 0.0f, 0.85f }, { -6.0f, 0.7f },
        { -12.0f, 0.55f }, { -36.0f, 0.3f }, { -60.0f, 0.05f }, { -75.0f, 0.025f },
        { -90.0f, 0.0f }, { -120.0f, 0.0f },
    };
    for (auto [db, proportion] : table)
        EXPECT_NEAR (levelToProportion (db), proportion, 1e-5f) << db;

    // Continuous at the joints, monotonic throughout.
    EXPECT_NEAR (levelToProportion (-12.0001f), levelToProportion (-11.9999f), 1e-4f);
    EXPECT_NEAR (levelToProportion (-60.0001f), levelToProportion (-59.9999f), 1e-4f);
    for (float db = -100.0f; db < 8.0f; db += 0.25f)
        EXPECT_LE (levelToProportion (db), levelToProportion (db + 0.25f)) << db;
}

TEST (LevelMeterScale, FormatDb)
{
    const std::pair<float, const char*> table[] = {
        { -120.0f, "-inf" }, { -90.0f, "-inf" }, { -89.96f, "-90.0" }, { -3.24f, "-3.2" },
        { 0.0f, "0.0" }, { 0.04f, "0.0" }, { 1.26f, "1.3" }, { -0.06f, "-0.1" }, { 12.0f, "12.0" },
    };
    for (auto [db, text] : table)
        EXPECT_EQ (formatDb (db), juce::String (text)) << db;
}

//==============================================================================
TEST (LevelMeter, BallisticsRiseAtOnceAndFallAtTheirRates)
{
    MeterData data;
    LevelMeter meter (data);

    data.rmsDbL = -6.0f;  data.rmsDbR = -10.0f;
    data.peakDbL = -1.0f; data.peakDbR = -3.0f;
    meter.updateBallistics();
    EXPECT_FLOAT_EQ (meter.displayedRmsDb[0], -6.0f);
    EXPECT_FLOAT_EQ (meter.displayedRmsDb[1], -10.0f);
    EXPECT_FLOAT_EQ (meter.displayedPeakDb[0], -1.0f);
    EXPECT_FLOAT_EQ (meter.displayedPeakDb[1], -3.0f);

    // The signal stops: 0.9 dB per tick for RMS, 0.6 dB for peaks.
    data.rmsDbL = data.rmsDbR = data.peakDbL = data.peakDbR = MeterData::floorDb;
    for (int tick = 1; tick <= 10; ++tick)
    {
        meter.updateBallistics();
        EXPECT_NEAR (meter.displayedRmsDb[0], -6.0f - 0.9f * (float) tick, 1e-4f);
        EXPECT_NEAR (meter.displayedRmsDb[1], -10.0f - 0.9f * (float) tick, 1e-4f);
        EXPECT_NEAR (meter.displayedPeakDb[0], -1.0f - 0.6f * (float) tick, 1e-4f);
        EXPECT_NEAR (meter.displayedPeakDb[1], -3.0f - 0.6f * (float) tick, 1e-4f);
    }

    // Never below the new value.
    data.rmsDbL = -15.5f;
    data.peakDbL = -7.3f;
    meter.updateBallistics();
    EXPECT_FLOAT_EQ (meter.displayedRmsDb[0], -15.5f);
    EXPECT_FLOAT_EQ (meter.displayedPeakDb[0], -7.3f);

    // A louder value shows at once.
    data.rmsDbR = 2.0f;
    meter.updateBallistics();
    EXPECT_FLOAT_EQ (meter.displayedRmsDb[1], 2.0f);
}

TEST (LevelMeter, ClickResetsOnlyItsOwnHold)
{
    MeterData input, output;
    input.truePeakMaxDb = -2.0f;
    output.truePeakMaxDb = 1.5f;

    LevelMeter inputMeter (input);
    Readout outputReadout (output);
    inputMeter.setSize (40, 312);
    outputReadout.setSize (120, 44);
    int meterResets = 0, readoutResets = 0;
    inputMeter.onReset = [&] { ++meterResets; };
    outputReadout.onReset = [&] { ++readoutResets; };

    inputMeter.mouseDown (mouseEvent (inputMeter, { 10, 10 }));
    EXPECT_FLOAT_EQ (input.truePeakMaxDb.load(), -120.0f);
    EXPECT_FLOAT_EQ (output.truePeakMaxDb.load(), 1.5f);
    EXPECT_EQ (meterResets, 1);

    input.truePeakMaxDb = -4.0f;
    outputReadout.mouseDown (mouseEvent (outputReadout, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (output.truePeakMaxDb.load(), -120.0f);
    EXPECT_FLOAT_EQ (input.truePeakMaxDb.load(), -4.0f);
    EXPECT_EQ (readoutResets, 1);
    EXPECT_EQ (meterResets, 1);
}

TEST (LevelMeter, TooltipsAndCursor)
{
    MeterData data;
    LevelMeter meter (data);
    Readout readout (data);
    EXPECT_EQ (meter.getTooltip(), juce::String ("Fill: RMS. Bright line: peak. Thin line: maximum true peak since reset. Click to reset."));
    EXPECT_EQ (readout.getTooltip(), juce::String ("Maximum true peak since reset (dBTP) and realtime RMS (dBFS). Click to reset."));
    EXPECT_EQ (meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
// A 40 x 312 meter: bars 14.5 px wide at x 4 and 21.5, y 5 to 307, 0 dB at
// y 50.3. Positions and blended colours computed apart (python).
TEST (LevelMeter, DrawingWithSignal)
{
    MeterData data;
    LevelMeter meter (data);
    meter.setSize (40, 312);

    data.rmsDbL = -12.0f;     // fill top at y 140.9
    data.rmsDbR = 3.0f;       // grey up to 50.3, red from 27.65
    data.peakDbL = -6.0f;     // line 94.6 .. 96.6
    data.peakDbR = -120.0f;   // no line
    data.truePeakMaxDb = -1.0f; // 1 px at 57.85
    meter.updateBallistics();

    const float s = 4.0f;
    const auto image = edtest::snapshot (meter, s);
    auto at = [&] (float x, float y) { return edtest::probe (image, x, y, s); };
    const juce::Colour track (0xff121317);

    // Left: track above the fill, gradient inside it (0xffe3e6ec at 5 -> 0xff8c919a at 307).
    EXPECT_TRUE (near (at (11.0f, 120.0f), track, 1));
    EXPECT_TRUE (near (at (11.0f, 200.6f), juce::Colour (171, 175, 183), 3));
    // Peak line in textBright, true-peak line textBright at alpha 0x80 over the track.
    EXPECT_TRUE (near (at (11.0f, 95.6f), juce::Colour (0xfff3f5ff), 1));
    EXPECT_TRUE (near (at (11.0f, 58.35f), juce::Colour (131, 132, 139), 3));
    // 0 dB mark: white alpha 20 over the track.
    EXPECT_TRUE (near (at (11.0f, 50.8f), juce::Colour (37, 38, 41), 3));

    // Right: red (danger at alpha 0xd9 over the track) above 0 dB, grey below, track above 27.65.
    EXPECT_TRUE (near (at (28.5f, 40.0f), juce::Colour (220, 68, 69), 3));
    EXPECT_GT (at (28.5f, 100.0f).getGreen(), 0xa0);
    EXPECT_TRUE (near (at (28.5f, 20.0f), track, 1));
    EXPECT_TRUE (near (at (28.5f, 26.0f), track, 1));

    // Gap between the bars and the margins are the field, not the track.
    EXPECT_FALSE (near (at (20.0f, 200.0f), track, 1));
    EXPECT_FALSE (near (at (2.0f, 200.0f), track, 1));
}

TEST (LevelMeter, NoLinesAtMinus90AndBelow)
{
    MeterData data;
    LevelMeter meter (data);
    meter.setSize (40, 312);
    data.peakDbL = -90.0f;
    data.truePeakMaxDb = -90.0f;
    meter.updateBallistics();
    const auto image = edtest::snapshot (meter);
    // At -90 the line would sit at the bottom of the bar (y 306..307).
    EXPECT_TRUE (near (image.getPixelAt (11, 306), juce::Colour (0xff121317), 1));
    EXPECT_TRUE (near (image.getPixelAt (11, 305), juce::Colour (0xff121317), 1));
}

//==============================================================================
TEST (Readout, ShowsHoldInRedAboveZeroAndTheLouderRms)
{
    MeterData data;
    Readout readout (data);
    readout.setSize (120, 44);
    // Values right-aligned in (10, 5, 44, 17) and (10, 22, 44, 17).
    const juce::Rectangle<int> upper (10, 5, 44, 17), lower (10, 22, 44, 17);
    auto redPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                auto c = image.getPixelAt (x, y);
                if (c.getRed() > 0xc0 && c.getGreen() < 0x90)
                    ++n;
            }
        return n;
    };

    data.truePeakMaxDb = 0.5f;
    data.rmsDbL = -18.0f;
    data.rmsDbR = -9.0f;
    auto image = edtest::snapshot (readout);
    EXPECT_GT (redPixels (image, upper), 10);
    EXPECT_EQ (redPixels (image, lower), 0);
    EXPECT_GE (edtest::maxChannel (image, lower, 1), 0xc0); // RMS text in Palette::text

    data.truePeakMaxDb = -0.5f;
    image = edtest::snapshot (readout);
    EXPECT_EQ (redPixels (image, upper), 0);
    EXPECT_GE (edtest::maxChannel (image, upper, 1), 0xc0);

    // Captions in textMid at x 61 and beyond; nothing brighter there.
    const juce::Rectangle<int> captions (61, 5, 49, 34);
    EXPECT_GE (edtest::maxChannel (image, captions, 0), 0x90);
    EXPECT_LE (edtest::maxChannel (image, captions, 0), 0xa5);
}
