/*
 * Exercises Knob against a real parameter tree in edtest::TestProcessor. It covers the FineSlider
 * settings made at construction, the layout of dial, value box and caption, drag arithmetic with
 * Shift and clamping, host change gestures, reset clicks, typed values, automation updates and
 * pixel probes of both dial drawings. The fixture builds each knob from a parameter id plus
 * bipolar and main flags. It moves parameters through their normalised host value, so the knob
 * sees each change the way it would see automation.
 */
#include "EditorTestSupport.h"

#include "ui/Knob.h"

using namespace tlwk::ui;
using edtest::mouseEvent;
using edtest::near;

namespace
{
    // A fresh processor per test means every parameter starts at its default.
    struct KnobFixture : ::testing::Test
    {
        edtest::TestProcessor proc;

        // The size is set before the knob is returned, so resized has already laid out the slider,
        // box and caption when a test starts checking.
        std::unique_ptr<Knob> make (const char* id, bool bipolar, bool main, int w = 120, int h = 160)
        {
            auto k = std::make_unique<Knob> (proc.apvts, id, "Caption", bipolar, main);
            k->setSize (w, h);
            return k;
        }

        void set (const char* id, float plain)
        {
            auto* p = proc.apvts.getParameter (id);
            // The plain value is converted with the parameter's own range first; with the -42..42
            // gain range used by the drag cases, set ("InputGain", 21) lands at proportion 0.75.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }
    };

    // Modifier sets for the synthetic mouse events: a plain left press, and a left press with
    // Shift held for fine drags.
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys leftShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
}

//==============================================================================
TEST_F (KnobFixture, SetsUpTheDialAndItsStyleHints)
{
    auto main = make ("quorvane", false, true);
    auto gain = make ("InputGain", true, false);

    EXPECT_EQ (main->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // Sensitivity is the pixel distance of a full-range drag: 320 for the main knob and 240 for
    // small ones, the figures the drag cases below rely on.
    EXPECT_EQ (main->slider.getMouseDragSensitivity(), 320);
    EXPECT_EQ (gain->slider.getMouseDragSensitivity(), 240);
    EXPECT_EQ (main->slider.getProperties()["knobStyle"].toString(), juce::String ("main"));
    EXPECT_EQ (gain->slider.getProperties()["knobStyle"].toString(), juce::String ("small"));
    EXPECT_TRUE ((bool) gain->slider.getProperties()["bipolar"]);
    EXPECT_FALSE ((bool) main->slider.getProperties()["bipolar"]);

    const auto rotary = main->slider.getRotaryParameters();
    // The sweep runs from 1.25 pi to 2.75 pi, 270 degrees centred on 2 pi, so half range points
    // straight up, as the drawing tests assume.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);

    // The initial text shows the defaults straight away: 0 dB for gain and 0% for quorvane.
    EXPECT_EQ (gain->valueBox.getText(), juce::String ("0.0 dB"));
    EXPECT_EQ (main->valueBox.getText(), juce::String ("0%"));
    EXPECT_EQ (main->valueBox.getTooltip(), juce::String ("Double-click to type a value"));
}

TEST_F (KnobFixture, LayoutLeavesRoomForBoxAndCaption)
{
    auto k = make ("InputGain", true, false, 100, 150);
    // The caption takes the bottom 16 px: y = 150 - 16 = 134.
    EXPECT_EQ (k->labelBounds, juce::Rectangle<int> (0, 134, 100, 16));
    // r = 134; strip 22 -> box at (11, 112 + 1, 78, 20); r = 112 - 4 = 108.
    EXPECT_EQ (k->valueBox.getBounds(), juce::Rectangle<int> (11, 113, 78, 20));
    EXPECT_EQ (k->slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 108));

    k->valueBox.setVisible (false);
    k->resized();
    // With the box hidden, neither the box strip nor the 4 px gap is reserved, so the dial reaches
    // down to the caption at 134.
    EXPECT_EQ (k->slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 134));
}

//==============================================================================
// Drag arithmetic: the proportion moves by (dx - dy) / sensitivity, a tenth
// of that with Shift, clamped to 0..1. Expected values: start proportion +
// movement / span, mapped to the range (python, independent of the code).
TEST_F (KnobFixture, DragSensitivityShiftAndClamping)
{
    struct Case
    {
        // start and expected are plain parameter values; by is the total mouse movement of the
        // drag.
        const char* id; bool main; float start; juce::Point<float> by; bool shift; float expected;
    };
    const Case cases[] = {
        { "quorvane",  true,  0.0f,  { 320, 0 },    false, 100.0f },  // full range over 320 px
        { "quorvane",  true,  0.0f,  { 0, -320 },   false, 100.0f },  // upwards counts the same
        { "quorvane",  true,  0.0f,  { 160, 0 },    false, 50.0f },
        { "quorvane",  true,  0.0f,  { 320, 0 },    true,  10.0f },   // Shift: a tenth
        { "quorvane",  true,  50.0f, { -80, 80 },   false, 0.0f },    // left and down: -160 px
        { "InputGain", false, 0.0f,  { 0, -60 },    false, 21.0f },   // 0.5 + 60/240 -> 0.75
        { "InputGain", false, 0.0f,  { 240, 0 },    true,  8.4f },    // 0.5 + 0.1
        { "InputGain", false, 0.0f,  { 120, 0 },    false, 42.0f },
        { "InputGain", false, 0.0f,  { -500, 0 },   false, -42.0f },  // clamped at the bottom
    };

    for (const auto& c : cases)
    {
        // In this file main knobs are built unipolar and small knobs bipolar, so one flag is
        // passed as the negation of the other.
        auto k = make (c.id, ! c.main, c.main);
        set (c.id, c.start);
        edtest::drag (k->slider, { 50, 50 }, c.by, 8, c.shift ? leftShift : left);
        // For example, quorvane at 50 dragged by (-80, 80) moves -160 px, which is half of 320, so
        // it falls by 0.5 of its range to 0.
        EXPECT_NEAR (proc.plain (c.id), c.expected, 0.011f) << c.id << " by " << c.by.toString() << " shift " << c.shift;
        // The mouse-down test below shows fineDragging is set on every press, so the completed
        // drag must have cleared it again.
        EXPECT_FALSE (k->slider.fineDragging);
    }
}

TEST_F (KnobFixture, NoDeadZoneAfterClampingAndShiftChangesOnlyTheRate)
{
    auto k = make ("InputGain", true, false);
    auto& s = k->slider;

    // These calls go straight to the slider's handlers with absolute positions, and each step
    // counts from the previous position, so the 400 px overshoot past the top is not stored.
    s.mouseDown (mouseEvent (s, { 50, 50 }));
    EXPECT_TRUE (s.fineDragging);
    s.mouseDrag (mouseEvent (s, { 450, 50 }, left, 1, true));     // far past the top
    EXPECT_FLOAT_EQ (proc.plain ("InputGain"), 42.0f);
    s.mouseDrag (mouseEvent (s, { 426, 50 }, left, 1, true));     // back 24 px: 1 - 0.1
    EXPECT_NEAR (proc.plain ("InputGain"), 33.6f, 0.011f);
    // Holding Shift, 120 px counts as 120 / 240 * 0.1 = 0.05 of range, which is 4.2 dB, so 33.6
    // becomes 29.4.
    s.mouseDrag (mouseEvent (s, { 306, 50 }, leftShift, 1, true)); // -120 px at a tenth: -0.05
    EXPECT_NEAR (proc.plain ("InputGain"), 29.4f, 0.011f);
    // With Shift released, the next 24 px count at full rate from where the value stands: 29.4 -
    // 8.4 = 21.
    s.mouseDrag (mouseEvent (s, { 282, 50 }, left, 1, true));     // Shift released: -0.1, no jump
    EXPECT_NEAR (proc.plain ("InputGain"), 21.0f, 0.011f);
    s.mouseUp (mouseEvent (s, { 282, 50 }, {}));
}

TEST_F (KnobFixture, OneGesturePerDrag)
{
    auto k = make ("quorvane", false, true);
    edtest::GestureCounter gestures (*proc.apvts.getParameter ("quorvane"));

    // Each press, drag and release must open and close exactly one host gesture, with a value
    // change for each of the 10 steps.
    edtest::drag (k->slider, { 50, 50 }, { 100, 0 }, 10);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GE (gestures.changes, 10);

    edtest::drag (k->slider, { 50, 50 }, { -30, 0 }, 3);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
}

// A knob that goes (with its window) while a press is still held ends the
// change gesture that press opened, exactly once; one whose presses were all
// released ends nothing more. Counted at the parameter, as the host sees it.
TEST_F (KnobFixture, GoingAwayEndsAHeldGestureExactlyOnce)
{
    const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    struct Case
    {
        const char* name;
        std::function<void (FineSlider&)> press;
        int begins;
        bool held;
    };
    // begins is the number of gestures the press sequence opens; held says whether one is still
    // open when the knob is destroyed.
    const Case cases[] = {
        { "drag held", [] (FineSlider& s) { edtest::drag (s, { 50, 50 }, { 20, -20 }, 4, left, false); }, 1, true },
        { "second press of a double-click held", [] (FineSlider& s)
          {
              // A drag with no offset and no steps is a plain click; it opens and closes the first
              // gesture, as the first press of the double-click.
              edtest::drag (s, { 50, 50 }, {}, 0);
              // The second press opens another gesture, and since no mouseUp follows, that gesture
              // is still open when the knob goes.
              s.mouseDown (mouseEvent (s, { 50, 50 }, left, 2));
              s.mouseDoubleClick (mouseEvent (s, { 50, 50 }, left, 2));
          }, 2, true },
        { "drag released", [] (FineSlider& s) { edtest::drag (s, { 50, 50 }, { 20, -20 }, 4); }, 1, false },
        { "Alt-click released", [altClick] (FineSlider& s)
          {
              // An Alt-click opens and closes a single gesture of its own.
              s.mouseDown (mouseEvent (s, { 50, 50 }, altClick));
              s.mouseUp (mouseEvent (s, { 50, 50 }, juce::ModifierKeys::altModifier));
          }, 1, false },
        { "never pressed", [] (FineSlider&) {}, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("quorvane", 40.0f);
        edtest::GestureCounter gestures (*proc.apvts.getParameter ("quorvane"));
        auto k = make ("quorvane", false, true);
        c.press (k->slider);
        EXPECT_EQ (k->slider.isGestureOpen(), c.held);
        EXPECT_EQ (gestures.begins, c.begins);
        // While a press is held, exactly one begun gesture has no end yet.
        EXPECT_EQ (gestures.ends, c.begins - (c.held ? 1 : 0));

        // Destroying the knob must close the held gesture and nothing else, so afterwards ends
        // equals begins in every case.
        k.reset();
        EXPECT_EQ (gestures.begins, c.begins);
        EXPECT_EQ (gestures.ends, c.begins) << "every gesture ended, none twice";
    }
}

TEST_F (KnobFixture, DoubleClickAndAltClickResetToDefault)
{
    auto gain = make ("InputGain", true, false);
    auto amount = make ("quorvane", false, true);
    auto& s = gain->slider;

    set ("InputGain", 12.0f);
    // A double-click arrives as the second press, then mouseDoubleClick, then the release, each
    // with a click count of 2.
    s.mouseDown (mouseEvent (s, { 50, 50 }, left, 2));
    s.mouseDoubleClick (mouseEvent (s, { 50, 50 }, left, 2));
    s.mouseUp (mouseEvent (s, { 50, 50 }, {}, 2));
    EXPECT_FLOAT_EQ (proc.plain ("InputGain"), 0.0f);

    set ("InputGain", -7.0f);
    const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // A left press with Alt resets without any double-click; below it works on the unipolar main
    // knob too.
    s.mouseDown (mouseEvent (s, { 50, 50 }, altClick));
    s.mouseUp (mouseEvent (s, { 50, 50 }, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (proc.plain ("InputGain"), 0.0f);

    set ("quorvane", 77.0f);
    amount->slider.mouseDown (mouseEvent (amount->slider, { 50, 50 }, altClick));
    amount->slider.mouseUp (mouseEvent (amount->slider, { 50, 50 }, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (proc.plain ("quorvane"), 0.0f);
    // No posted messages are delivered here, so the box text must update synchronously with the
    // reset.
    EXPECT_EQ (amount->valueBox.getText(), juce::String ("0%"));
}

TEST_F (KnobFixture, PressAndWheelRecordTheTouchTime)
{
    auto k = make ("InputGain", true, false);
    // lastTouchMs starts at 0 and is stamped from the millisecond counter both on a press and on a
    // wheel move.
    EXPECT_EQ (k->slider.lastTouchMs, 0u);
    const auto before = juce::Time::getMillisecondCounter();
    k->slider.mouseDown (mouseEvent (k->slider, { 50, 50 }));
    k->slider.mouseUp (mouseEvent (k->slider, { 50, 50 }, {}));
    EXPECT_GE (k->slider.lastTouchMs, before);

    k->slider.lastTouchMs = 0;
    // The fields are deltaX, deltaY, reversed, smooth and inertial; a positive deltaY raises the
    // value above its default of 0.
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    k->slider.mouseWheelMove (mouseEvent (k->slider, { 50, 50 }, {}), wheel);
    EXPECT_GE (k->slider.lastTouchMs, before);
    EXPECT_GT (proc.plain ("InputGain"), 0.0f);
}

//==============================================================================
TEST_F (KnobFixture, TypedValues)
{
    auto gain = make ("InputGain", true, false);
    auto oversampling = make ("Oversampling", false, false);

    // plain is the stored value after the text is parsed, and shown is the box text that results
    // from it.
    struct Case { Knob* knob; const char* id; const char* typed; float plain; const char* shown; };
    const Case cases[] = {
        { gain.get(), "InputGain", "+3.5 dB", 3.5f, "+3.5 dB" },
        { gain.get(), "InputGain", "-12", -12.0f, "-12.0 dB" },
        { gain.get(), "InputGain", "99 dB", 42.0f, "+42.0 dB" },       // clamped
        { gain.get(), "InputGain", "loud", 0.0f, "0.0 dB" },            // nonsense reads as 0
        { oversampling.get(), "Oversampling", "16", 4.0f, "16x" },      // prefix of "16x"
        { oversampling.get(), "Oversampling", "  o ", 0.0f, "Off" },    // trimmed, any case
        { oversampling.get(), "Oversampling", "8X", 3.0f, "8x" },
        { oversampling.get(), "Oversampling", "2", 1.0f, "2x" },        // first match wins
        { oversampling.get(), "Oversampling", "", 0.0f, "Off" },        // empty: the first choice
        { oversampling.get(), "Oversampling", "zzz", 0.0f, "Off" },     // no prefix: the parameter's own reading
    };

    for (const auto& c : cases)
    {
        // Every case starts away from its expected result, at 7 dB or at choice index 2, so it can
        // only pass if the typed text was actually applied.
        set (c.id, juce::String (c.id) == "InputGain" ? 7.0f : 2.0f);
        edtest::GestureCounter gestures (*proc.apvts.getParameter (c.id));

        // What the box's text editor hands over on Return (the editor itself
        // takes the keyboard focus, which needs a window on screen: the
        // real-window checks type into it).
        c.knob->valueBox.setText (c.typed, juce::sendNotificationSync);

        EXPECT_NEAR (proc.plain (c.id), c.plain, 1e-4f) << c.typed;
        EXPECT_EQ (c.knob->valueBox.getText(), juce::String (c.shown)) << c.typed;
        // Each typed entry is wrapped in exactly one gesture, so the host sees it as a single
        // edit.
        EXPECT_EQ (gestures.begins, 1) << c.typed;
        EXPECT_EQ (gestures.ends, 1) << c.typed;
        // Typing a value also counts as a touch.
        EXPECT_GT (c.knob->slider.lastTouchMs, 0u);
    }
}

TEST_F (KnobFixture, UnknownParameterIsHarmless)
{
    auto k = make ("NoSuchParameter", false, false);
    // An unknown id leaves parameter null, and the knob must still build, take typed text and take
    // drags without touching any parameter.
    EXPECT_EQ (k->parameter, nullptr);
    EXPECT_FALSE (k->slider.isDoubleClickReturnEnabled());
    k->valueBox.setText ("12", juce::sendNotificationSync);
    EXPECT_EQ (k->valueBox.getText(), juce::String ("12")); // kept, nothing applied
    // Nothing is checked after this drag; it only has to run with no parameter behind it.
    edtest::drag (k->slider, { 50, 50 }, { 50, 0 }, 2);
}

TEST_F (KnobFixture, AutomationUpdatesTheValueText)
{
    auto k = make ("OutputGain", true, false);
    int changes = 0;
    // A parameter change made from outside reaches the knob asynchronously, so posted messages are
    // delivered before the box text and onChange are checked.
    k->onChange = [&] { ++changes; };
    set ("OutputGain", -6.5f);
    edtest::deliverPostedMessages();
    EXPECT_EQ (k->valueBox.getText(), juce::String ("-6.5 dB"));
    EXPECT_GE (changes, 1);
}

//==============================================================================
namespace
{
    // Angles are measured clockwise from 12 o'clock, the same convention as the rotary angles, so
    // angle 2 pi points straight up and 1.5 pi points left.
    juce::Point<float> polar (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }
    constexpr float pi = juce::MathConstants<float>::pi;
}

TEST_F (KnobFixture, MainKnobDrawing)
{
    LookAndFeel lnf;
    auto k = make ("quorvane", false, true, 200, 238);
    k->setLookAndFeel (&lnf);
    k->valueBox.setVisible (false);
    k->resized(); // dial 200 x 222 -> s = 200, R = 100, centre (100, 111)
    set ("quorvane", 50.0f); // angle 2 pi: 12 o'clock
    edtest::deliverPostedMessages();

    // The snapshot is rendered at 4x, and probe receives the same scale together with component
    // coordinates, so sub-pixel positions can be sampled.
    const float scale = 4.0f;
    const auto image = edtest::snapshot (*k, scale);
    const float cx = 100.0f, cy = 111.0f, R = 100.0f;
    // With R = 100: E = max (4.5, 4) = 4.5, A = 84, K = 84 - 10.8 = 73.2, C = 65.88 and T = 96; A
    // is where the arc is probed, T where the ticks are and C where the pointer is.
    const float E = 0.045f * R > 4.0f ? 0.045f * R : 4.0f, A = 0.84f * R, K = A - 2.4f * E, C = 0.9f * K, T = R - 4.0f;

    // 21 ticks: lit (textMid) up to the pointer, unlit (textDim, alpha 140)
    // after. The lower ticks lie under the knob's soft shadow, so exact colours
    // are checked near the top, where nothing else is drawn.
    for (int i = 0; i < 21; ++i)
    {
        // Tick i sits at 1.25 pi + i * 0.075 pi, so tick 10 is at 2 pi, where the pointer stands
        // at 50%; that is why ticks 0 to 10 count as lit.
        const float t = 1.25f * pi + (float) i * 1.5f * pi / 20.0f;
        const auto p = polar (cx, cy, T, t);
        const auto c = edtest::probe (image, p.x, p.y, scale);
        if (i <= 10)
            EXPECT_TRUE (c.getAlpha() > 250 && c.getRed() > 0x98) << "tick " << i << " " << c.toDisplayString (true);
        else
            EXPECT_TRUE (c.getAlpha() < 170 && c.getRed() < 0x70) << "tick " << i << " " << c.toDisplayString (true);

        if (i >= 8 && i <= 12)
        {
            const auto expected = i <= 10 ? juce::Colour (0xffa3a8b1) : juce::Colour (0xff6c717b).withAlpha ((juce::uint8) 140);
            EXPECT_TRUE (near (c, expected, 3)) << "tick " << i;
        }
    }

    // Value arc (textBright) from the start to 12 o'clock; bare track after it.
    const auto onArc = edtest::probe (image, polar (cx, cy, A, 1.5f * pi).x, polar (cx, cy, A, 1.5f * pi).y, scale);
    // 1.5 pi lies halfway between the start and the pointer, on the value arc, while 2.5 pi is its
    // mirror past the pointer, on bare track.
    EXPECT_GT (onArc.getRed(), 0xe0);
    EXPECT_GT (onArc.getBlue(), 0xf0);
    const auto offArc = polar (cx, cy, A, 2.5f * pi);
    EXPECT_TRUE (near (edtest::probe (image, offArc.x, offArc.y, scale), juce::Colour (0xff070809), 3));

    // Pointer core straight up, bright; the cap beside it is dark.
    EXPECT_GT (edtest::probe (image, cx, cy - 0.75f * C, scale).getRed(), 0xd0);
    // A point 0.3 C down and left of the centre is off the pointer line and falls on the cap.
    EXPECT_LT (edtest::probe (image, cx - 0.3f * C, cy + 0.3f * C, scale).getRed(), 0x40);
    k->setLookAndFeel (nullptr);
}

TEST_F (KnobFixture, SmallBipolarKnobDrawing)
{
    LookAndFeel lnf;
    auto k = make ("InputGain", true, false, 80, 118);
    k->setLookAndFeel (&lnf);
    // Layout: label 16, box strip 22, gap 4: dial 80 x 76 -> s = 76, R = 38, centre (40, 38).
    ASSERT_EQ (k->slider.getBounds(), juce::Rectangle<int> (0, 0, 80, 76));
    const float cx = 40.0f, cy = 38.0f, R = 38.0f;
    // For R = 38: A = 30.4 and T = 36.5.
    const float A = 0.8f * R, T = R - 1.5f;
    const float scale = 4.0f;

    auto tickLit = [&] (const juce::Image& image, int i)
    {
        // The 11 ticks are 0.15 pi apart starting at 1.25 pi, so tick 5 sits at 2 pi, 12 o'clock.
        const float t = 1.25f * pi + (float) i * 0.15f * pi;
        const auto p = polar (cx, cy, T, t);
        // A tolerance of 6 against the lit colour; any other colour at a tick position reads as
        // unlit.
        return near (edtest::probe (image, p.x, p.y, scale), juce::Colour (0xffa3a8b1), 6);
    };
    auto arcAt = [&] (const juce::Image& image, float angle)
    {
        const auto p = polar (cx, cy, A, angle);
        return edtest::probe (image, p.x, p.y, scale);
    };

    // At the middle: no value arc, only the middle tick lit.
    set ("InputGain", 0.0f);
    edtest::deliverPostedMessages();
    auto image = edtest::snapshot (*k, scale);
    // At 0 dB the bipolar value sits at the middle, so the arc has no length on either side of 12
    // o'clock.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ ((bool) tickLit (image, i), i == 5) << "tick " << i;
    EXPECT_TRUE (near (arcAt (image, 1.9f * pi), juce::Colour (0xff070809), 3));
    EXPECT_TRUE (near (arcAt (image, 2.1f * pi), juce::Colour (0xff070809), 3));

    // +21 dB: proportion 0.75, angle 2.375 pi; the arc runs from 12 o'clock.
    set ("InputGain", 21.0f);
    edtest::deliverPostedMessages();
    image = edtest::snapshot (*k, scale);
    // 2.375 pi falls between tick 7 at 2.3 pi and tick 8 at 2.45 pi, so the lit ticks run from the
    // centre tick 5 through tick 7.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ ((bool) tickLit (image, i), i >= 5 && i <= 7) << "tick " << i;
    // 2.2 pi lies on the arc between 2 pi and 2.375 pi, while 1.8 pi on the other side of centre
    // stays bare track.
    EXPECT_GT (arcAt (image, 2.2f * pi).getRed(), 0xc0);
    EXPECT_TRUE (near (arcAt (image, 1.8f * pi), juce::Colour (0xff070809), 3));

    // Disabled: every tick unlit, the arc in textDim.
    k->setEnabled (false);
    image = edtest::snapshot (*k, scale);
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE ((bool) tickLit (image, i)) << "tick " << i;
    // The arc is still drawn at 2.2 pi, only darker.
    EXPECT_LT (arcAt (image, 2.2f * pi).getRed(), 0x80);
    k->setLookAndFeel (nullptr);
}
