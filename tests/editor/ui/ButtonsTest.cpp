#include "EditorTestSupport.h"

#include "ui/Buttons.h"
#include "ui/Segmented.h"
#include "ui/Toast.h"

#include <thread>

using namespace tlwk::ui;
using edtest::mouseEvent;
using edtest::near;
using edtest::pump;
using edtest::deliverPostedMessages;
using edtest::stallTheMessageThread;

//==============================================================================
TEST (LedButton, ArrowZoneGeometry)
{
    LedButton b ("Clip");
    b.setSize (128, 30);
    EXPECT_FALSE (b.hitsArrow (120.0f)); // no arrow: the whole button is body

    b.hasArrow = true;
    EXPECT_NEAR (b.arrowZoneWidth(), 33.35f, 1e-4f);

    struct Case { float x; bool arrow; };
    for (auto c : { Case { 10.0f, false }, Case { 90.1f, false }, Case { 90.2f, true }, Case { 127.0f, true } })
    {
        b.mouseDown (mouseEvent (b, { c.x, 15.0f }));
        static_cast<juce::Component&> (b).mouseUp (mouseEvent (b, { c.x, 15.0f }, {}));
        EXPECT_EQ (b.arrowPressed, c.arrow) << c.x;
    }
}

TEST (LedButton, ClickNeverFlipsItsOwnState)
{
    LedButton b ("Gain match");
    b.setSize (128, 30);
    b.hasArrow = true;
    int clicks = 0;
    bool sawArrow = false;
    b.onClick = [&] { ++clicks; sawArrow = b.arrowPressed; };

    for (bool state : { false, true })
    {
        b.setToggleState (state, juce::dontSendNotification);
        b.mouseDown (mouseEvent (b, { 110.0f, 15.0f }));
        b.triggerClick();
        deliverPostedMessages();
        EXPECT_EQ (b.getToggleState(), state);
        EXPECT_TRUE (sawArrow);
        // The zone of the last press is kept until the next press.
        EXPECT_TRUE (b.arrowPressed);
    }
    EXPECT_EQ (clicks, 2);
}

TEST (LedButton, LitAndUnlitDrawing)
{
    LookAndFeel lnf;
    LedButton b ("Clip");
    b.setLookAndFeel (&lnf);
    b.setSize (128, 30);
    const float scale = 4.0f;

    // H = 29: LED centre (17, 15), radius 4.2; the lower left of its body
    // sits at the accent end of the gradient.
    b.setToggleState (true, juce::dontSendNotification);
    const auto lit = edtest::snapshot (b, scale);
    const auto body = edtest::probe (lit, 16.1f, 16.3f, scale);
    EXPECT_GT (body.getRed(), 0xc8);
    EXPECT_GT (body.getBlue(), 0x80);   // towards accent (blue 0xef), not accent2 (0x11)
    EXPECT_LT (body.getGreen(), 0x80);

    b.setToggleState (false, juce::dontSendNotification);
    const auto unlit = edtest::snapshot (b, scale);
    EXPECT_TRUE (near (edtest::probe (unlit, 16.1f, 16.3f, scale), juce::Colour (0xff08090a), 2));

    // Caption: Palette::text when on, Palette::textMid when off.
    const juce::Rectangle<int> caption ((int) (30 * scale), (int) (6 * scale), (int) (80 * scale), (int) (18 * scale));
    EXPECT_GE (edtest::maxChannel (lit, caption, 0), 0xd8);
    EXPECT_LE (edtest::maxChannel (unlit, caption, 0), 0xa5);
    EXPECT_GE (edtest::maxChannel (unlit, caption, 0), 0x90);
    b.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (IconButton, FlashLastsAbout420msFromTheLastFlash)
{
    // A second flash part-way through moves the end: the first flash's own
    // delayed end must not cut the second one short. Once with the timer
    // thread idle, once owing time (its next delayed call then comes early,
    // as on a busy machine). Times are read on the safe side of each
    // observation (before a flash, after a look), so the checks hold however
    // late the machine runs the timers.
    for (const bool stalled : { false, true })
    {
        SCOPED_TRACE (stalled ? "timer thread owing time" : "timer thread idle");
        IconButton b ("Copy", 0);
        b.setSize (30, 30);
        b.flash();
        EXPECT_TRUE (b.flashing);

        pump (200);
        if (stalled)
            stallTheMessageThread();
        const auto second = juce::Time::getMillisecondCounter();
        b.flash();
        while (b.flashing && juce::Time::getMillisecondCounter() - second < 30000)
        {
            pump (10);
            const bool lit = b.flashing;
            if (juce::Time::getMillisecondCounter() - second < (juce::uint32) IconButton::flashMs)
            {
                ASSERT_TRUE (lit);
            }
        }
        EXPECT_FALSE (b.flashing);
        EXPECT_GE (juce::Time::getMillisecondCounter() - second, (juce::uint32) IconButton::flashMs);
    }
}

TEST (IconButton, FlashSurvivesTheButtonGoingAway)
{
    auto b = std::make_unique<IconButton> ("Copy", 0);
    b->flash();
    b.reset();
    pump (500); // the delayed reset must find the button gone and do nothing
    SUCCEED();
}

TEST (IconButton, ColourFollowsState)
{
    IconButton b ("Copy", 13);
    b.setSize (40, 40);
    auto centre = [&] { return edtest::snapshot (b).getPixelAt (20, 20); };

    EXPECT_TRUE (near (centre(), juce::Colour (0xffa3a8b1), 6));      // idle: textMid
    b.flashing = true;
    EXPECT_TRUE (near (centre(), juce::Colour (0xfff3f5ff), 6));      // flashing: textBright
    b.flashing = false;
    b.setToggleState (true, juce::dontSendNotification);
    const auto lit = centre();                                         // accent gradient
    EXPECT_GT (lit.getRed(), 0xd0);
    EXPECT_GT ((int) lit.getRed() - (int) lit.getGreen(), 0x30);
    b.litWhenOn = false;
    EXPECT_TRUE (near (centre(), juce::Colour (0xffa3a8b1), 6));
}

//==============================================================================
TEST (ABSwitch, EachClickTogglesAndReports)
{
    ABSwitch s;
    s.setSize (80, 28);
    std::vector<bool> reported;
    s.onChange = [&] (bool b) { reported.push_back (b); };

    s.mouseDown (mouseEvent (s, { 10, 10 }));
    EXPECT_TRUE (s.isB);
    s.mouseDown (mouseEvent (s, { 70, 10 })); // position does not matter
    EXPECT_FALSE (s.isB);
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST (ABSwitch, SelectedPillCarriesTheAccentBar)
{
    ABSwitch s;
    s.setSize (81, 28);
    // W = 80, H = 27: hw = 36, ph = 23; A pill (2.5, 2.5, 36, 23), B pill (42.5, ...).
    // The accent bar is 2 px at the bottom of the selected pill.
    auto barPixel = [&] (float x) { return edtest::probe (edtest::snapshot (s, 4.0f), x, 24.5f, 4.0f); };
    EXPECT_GT (barPixel (20.5f).getRed(), 0xc0);
    EXPECT_LT (barPixel (60.5f).getRed(), 0x50);
    s.isB = true;
    EXPECT_LT (barPixel (20.5f).getRed(), 0x50);
    EXPECT_GT (barPixel (60.5f).getRed(), 0xc0);
}

//==============================================================================
TEST (Segmented, PicksBySegmentPosition)
{
    Segmented s ({ "Digital", "Transformer", "Diode" });
    s.setSize (230, 30);
    std::vector<int> picked;
    s.onChange = [&] (int i) { picked.push_back (i); };

    // 230 / 3 = 76.67 px per segment for clicks.
    struct Case { float x; int index; };
    for (auto c : { Case { 0.0f, 0 }, Case { 76.5f, 0 }, Case { 76.8f, 1 }, Case { 153.2f, 1 },
                    Case { 153.4f, 2 }, Case { 229.0f, 2 }, Case { 400.0f, 2 }, Case { -5.0f, 0 } })
    {
        s.mouseDown (mouseEvent (s, { c.x, 15.0f }));
        EXPECT_EQ (s.selectedIndex, c.index) << c.x;
    }
    // onChange fires on every click, also for the segment already selected.
    EXPECT_EQ (picked, (std::vector<int> { 0, 0, 1, 1, 2, 2, 2, 0 }));
}

TEST (Segmented, BoundParameterFollowsClicksAndAutomation)
{
    edtest::TestProcessor proc;
    auto* mode = proc.apvts.getParameter ("ClipMode");
    mode->setValueNotifyingHost (mode->convertTo0to1 (2.0f));

    Segmented s ({ "Digital", "Transformer", "Diode" });
    s.setSize (230, 30);
    s.setParameter (proc.apvts, "ClipMode");
    EXPECT_EQ (s.selectedIndex, 2);

    {
        edtest::GestureCounter gestures (*mode);
        s.mouseDown (mouseEvent (s, { 100.0f, 15.0f }));
        EXPECT_FLOAT_EQ (proc.plain ("ClipMode"), 1.0f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
    deliverPostedMessages();

    // Automation from another thread: picked up after one loop pass, and
    // onChange (the user path) is not called.
    int userChanges = 0;
    auto bound = s.onChange;
    s.onChange = [&] (int i) { ++userChanges; bound (i); };
    std::thread automation ([mode] { mode->setValueNotifyingHost (mode->convertTo0to1 (0.0f)); });
    automation.join();
    EXPECT_EQ (s.pendingIndex.load(), 0);
    EXPECT_EQ (s.selectedIndex, 1);
    deliverPostedMessages();
    EXPECT_EQ (s.selectedIndex, 0);
    EXPECT_EQ (userChanges, 0);
}

TEST (Segmented, UnknownParameterBindsNothing)
{
    edtest::TestProcessor proc;
    Segmented s ({ "One", "Two" });
    s.setSize (100, 30);
    s.selectedIndex = 1;
    s.setParameter (proc.apvts, "NoSuchParameter");
    EXPECT_EQ (s.selectedIndex, 1);
    EXPECT_FALSE ((bool) s.onChange);
    s.mouseDown (mouseEvent (s, { 10.0f, 15.0f }));
    EXPECT_EQ (s.selectedIndex, 0);
}

TEST (Segmented, SelectedPillDrawing)
{
    Segmented s ({ "Digital", "Transformer", "Diode" });
    s.setSize (230, 30);
    s.selectedIndex = 1;
    const auto image = edtest::snapshot (s);

    // W = 229, sw = 76.33, pills at x = i sw + 2.5, 72.33 wide, y 2.5 to 27.5.
    // Selected pill gradient 0xff3b3e46 -> 0xff2a2c32; at y 20.5 (t = 0.72):
    EXPECT_TRUE (near (edtest::probe (image, 80.5f, 20.0f), juce::Colour (0xff2f3138), 3));
    // Unselected segments show the field fill below its top shadow.
    EXPECT_TRUE (near (edtest::probe (image, 5.5f, 20.0f), juce::Colour (0xff0c0d0f), 3));
    EXPECT_TRUE (near (edtest::probe (image, 160.5f, 20.0f), juce::Colour (0xff0c0d0f), 3));
}

//==============================================================================
TEST (Toast, HidesAfter1400msFromTheLastShow)
{
    Toast toast;
    toast.setSize (300, 40);
    EXPECT_FALSE (toast.isVisible());

    const auto first = juce::Time::getMillisecondCounter();
    toast.show ("No presets saved yet");
    EXPECT_TRUE (toast.isVisible());
    while (juce::Time::getMillisecondCounter() - first < 1000)
    {
        pump (10);
        const bool visible = toast.isVisible();
        if (juce::Time::getMillisecondCounter() - first < (juce::uint32) Toast::visibleMs)
        {
            ASSERT_TRUE (visible);
        }
    }

    // A second show 1 s later restarts the 1400 ms. Times are read on the safe
    // side of each observation (before the show, after a look), so the checks
    // hold however late the machine runs the timers.
    const auto second = juce::Time::getMillisecondCounter();
    toast.show ("This preset couldn't be read");
    EXPECT_EQ (toast.text, juce::String ("This preset couldn't be read"));
    while (toast.isVisible() && juce::Time::getMillisecondCounter() - second < 30000)
    {
        pump (10);
        const bool visible = toast.isVisible();
        if (juce::Time::getMillisecondCounter() - second < (juce::uint32) Toast::visibleMs)
        {
            ASSERT_TRUE (visible);
        }
    }
    EXPECT_FALSE (toast.isVisible());
    EXPECT_GE (juce::Time::getMillisecondCounter() - second, (juce::uint32) Toast::visibleMs);
}

TEST (Toast, AnEarlyTimerTickDoesNotHideIt)
{
    // The framework's timer thread counts from its own last tick, so on a busy
    // machine a callback can arrive well before the interval is over. Such a
    // tick, delivered at once here, must leave the toast showing.
    Toast toast;
    toast.setSize (300, 40);
    toast.show ("No presets saved yet");
    auto& timer = (juce::Timer&) toast; // its timer is a private base
    timer.timerCallback();
    EXPECT_TRUE (toast.isVisible());
    EXPECT_TRUE (timer.isTimerRunning());
}

TEST (Toast, PillIsCentredAroundTheText)
{
    Toast toast;
    toast.setSize (300, 40);
    toast.show ("No presets saved yet");
    const auto image = edtest::snapshot (toast);
    const float pw = tlwk::ui::uiFont (12.5f, true).getStringWidthFloat ("No presets saved yet") + 30.0f;
    const float left = (300.0f - pw) / 2.0f;

    // Pill fill 0xf01d1e23 inside, nothing outside.
    EXPECT_TRUE (near (edtest::probe (image, left + 4.0f, 20.0f), juce::Colour (0xf01d1e23), 3));
    EXPECT_EQ (edtest::probe (image, left - 2.0f, 20.0f).getAlpha(), 0);
    EXPECT_EQ (edtest::probe (image, 150.0f, 3.0f).getAlpha(), 0);  // pill is 28 high, centred: y 6..34
    EXPECT_EQ (edtest::probe (image, 300.0f - left + 2.0f, 20.0f).getAlpha(), 0);
}
