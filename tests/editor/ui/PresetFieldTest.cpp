/*
 * Checks PresetField, a strip with a previous arrow at the left, a name area in the middle and a
 * next arrow at the right, by calling its hit test, mouse handlers and painting directly. Zone
 * tests feed points to zoneAt; press tests send synthetic events to mouseDown and count calls to
 * onPrev, onNext and onClick. Hover and drawing tests take snapshots and compare the largest
 * channel value inside small rectangles, so their pixel numbers follow the field's layout
 * constants. Each test builds its own field, so no state carries from one test to the next.
 */
#include "ui/PresetField.h"
#include "EditorTestSupport.h"

using namespace edtest;
using tlwk::ui::PresetField;

// On a 312 px field x below 30 is previous, x from 282 (312 - 30) up is next, and everything else
// is the name. A point outside the bounds also counts as name: 311.9,29.9 is still inside and
// gives next, while x 312.0, x -1, y 30 and y -0.5 all fall back to name.
TEST (PresetField, ZonesByPositionIncludingOverlapOnANarrowField)
{
    struct Case { int w; float x, y; int zone; };
    const Case table[] = {
        { 312, 0.0f, 15.0f, PresetField::previousZone },  { 312, 29.9f, 15.0f, PresetField::previousZone },
        { 312, 30.0f, 15.0f, PresetField::nameZone },      { 312, 281.9f, 15.0f, PresetField::nameZone },
        { 312, 282.0f, 15.0f, PresetField::nextZone },     { 312, 311.9f, 29.9f, PresetField::nextZone },
        { 312, 312.0f, 15.0f, PresetField::nameZone },     { 312, -1.0f, 15.0f, PresetField::nameZone },
        { 312, 10.0f, 30.0f, PresetField::nameZone },      { 312, 10.0f, -0.5f, PresetField::nameZone },
        // 40 px wide: the arrow zones overlap on 10..30 and previous wins.
        { 40, 15.0f, 15.0f, PresetField::previousZone },   { 40, 29.0f, 15.0f, PresetField::previousZone },
        { 40, 30.0f, 15.0f, PresetField::nextZone },       { 40, 5.0f, 15.0f, PresetField::previousZone },
        // 20 px wide: the whole field is the previous arrow.
        { 20, 19.0f, 15.0f, PresetField::previousZone },
    };
    // A fresh field per case, so the hover or size left by one case cannot affect the next.
    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.w) + " wide at " + juce::String (c.x) + "," + juce::String (c.y));
        PresetField field;
        // The height stays at 30, so only y below 0 or from 30 up leaves the bounds.
        field.setSize (c.w, 30);
        EXPECT_EQ (field.zoneAt ({ c.x, c.y }), c.zone);
    }
}

// The zone under the press alone picks the callback; buttons and modifiers are ignored.
TEST (PresetField, PressesCallTheirZonesFunctionWithAnyButton)
{
    PresetField field;
    field.setSize (312, 30);
    int prev = 0, next = 0, click = 0;
    field.onPrev = [&] { ++prev; };
    field.onNext = [&] { ++next; };
    field.onClick = [&] { ++click; };

    // A right-button press on the previous arrow still counts as a press.
    field.mouseDown (mouseEvent (field, { 10.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier));
    field.mouseDown (mouseEvent (field, { 300.0f, 15.0f }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    // With no modifiers given, this is a plain press in the middle of the name zone.
    field.mouseDown (mouseEvent (field, { 150.0f, 15.0f }));
    EXPECT_EQ (prev, 1);
    EXPECT_EQ (next, 1);
    EXPECT_EQ (click, 1);

    // Releases and drags do nothing; empty functions make their zone inert.
    field.mouseUp (mouseEvent (field, { 150.0f, 15.0f }, {}));
    field.mouseDrag (mouseEvent (field, { 10.0f, 15.0f }, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_EQ (prev + next + click, 3);
    // With onPrev cleared, a press on the previous arrow calls nothing and does not fail.
    field.onPrev = nullptr;
    field.mouseDown (mouseEvent (field, { 10.0f, 15.0f }));
    EXPECT_EQ (prev, 1);
}

TEST (PresetField, HoverFollowsTheMouseAndBrightensItsArrow)
{
    PresetField field;
    field.setSize (312, 30);
    // An empty name is shown as empty, while a field whose name was never set shows "Default".
    field.setPresetName ({});
    EXPECT_EQ (field.shownName, "");
    EXPECT_EQ (PresetField().shownName, "Default");

    // The next arrow's glyph box starts 8 px inside the next zone (282) and is 14 px square.
    const juce::Rectangle<int> nextArrow (282 + 8, 8, 14, 14);
    // Taken before any hover, so the arrow is drawn in its dim colour.
    const auto unlit = snapshot (field);
    field.mouseMove (mouseEvent (field, { 150.0f, 15.0f }));
    EXPECT_EQ (field.hoverZone, PresetField::nameZone);
    field.mouseMove (mouseEvent (field, { 300.0f, 15.0f }));
    EXPECT_EQ (field.hoverZone, PresetField::nextZone);
    const auto lit = snapshot (field);
    // 0xffe8e9ec against 0xffa3a8b1 at the arrow's strokes.
    EXPECT_GT (maxChannel (lit, nextArrow, 0), 0xd0);
    EXPECT_LT (maxChannel (unlit, nextArrow, 0), 0xa8);
    // Leaving the field, even to a point past its right edge, clears the hover to none.
    field.mouseExit (mouseEvent (field, { 400.0f, 15.0f }));
    EXPECT_EQ (field.hoverZone, PresetField::none);
}

TEST (PresetField, NameIsCentredAndCutWithAnEllipsis)
{
    PresetField field;
    field.setSize (312, 30);
    // 200 characters, far wider than the 206 px text box, so the name must be cut.
    field.setPresetName (juce::String::repeatedString ("Wide ", 40));
    const auto image = snapshot (field);
    // The text box spans 53 .. 259; between it and the drop-down mark
    // (265.5 .. 272.5) nothing but the field.
    EXPECT_LT (maxChannel (image, { 260, 6, 5, 18 }, 0), 0x40);
    // Left of the text box, in the name zone just past the previous arrow, there is no text
    // either.
    EXPECT_LT (maxChannel (image, { 32, 6, 20, 18 }, 0), 0x40);
    EXPECT_GT (maxChannel (image, { 53, 6, 206, 18 }, 0), 0xc0);
    // It ends in an ellipsis: three dots low in the line, no letters above
    // them, right before the box's end.
    const auto dotsTop = maxChannel (image, { 250, 7, 9, 6 }, 0);
    const auto dotsRow = maxChannel (image, { 250, 16, 9, 5 }, 0);
    EXPECT_GT (dotsRow, 0x80);
    EXPECT_LT (dotsTop, 0x40);

    // Narrower than 106 px: no name text at all.
    PresetField narrow;
    // At 100 px the field is below the 106 px threshold, so even a short name is not drawn.
    narrow.setSize (100, 30);
    narrow.setPresetName ("Warm");
    // (the drop-down mark sits at 53.5 .. 60.5)
    EXPECT_LT (maxChannel (snapshot (narrow), { 31, 6, 22, 18 }, 0), 0x40);
}

TEST (PresetField, SeparatorsOnlyWhenTallerThan13)
{
    for (int h : { 30, 13 })
    {
        SCOPED_TRACE (h);
        PresetField field;
        field.setSize (312, h);
        field.setPresetName ({});
        const auto image = snapshot (field, 4.0f);
        // At scale 4, x 30.5 hits the thin line between the previous arrow and the name; x 34 is
        // the plain field beside it.
        const auto line = probe (image, 30.5f, h / 2.0f, 4.0f);
        const auto beside = probe (image, 34.0f, h / 2.0f, 4.0f);
        // At 30 high the line is brighter than its surroundings; at 13 high no line is drawn, so
        // both probes match within 2.
        if (h > 13)
            EXPECT_GT (line.getRed(), beside.getRed() + 5);
        else
            EXPECT_TRUE (near (line, beside, 2));
    }
}
