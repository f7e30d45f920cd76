// Real-window checks of the editor controls: runs against an X server (CI
// starts Xvfb), shows the controls in a desktop window, drives them with
// real pointer events through the X server (XTest), reads the pixels back
// from the screen and saves a screenshot.

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorTestSupport.h"
#include "QuorvaneTypefaces.h"
#include "TestMain.h"
#include "LevelMeter.h"
#include "Readout.h"
#include "ui/Buttons.h"
#include "ui/Knob.h"
#include "ui/Segmented.h"
#include "ui/Toast.h"
#include "ui/Focus.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "x11/XInput.h"
#include "x11/OtherClient.h"

#include <cstdlib>

using namespace tlwk::ui;
using edtest::pump;

namespace
{

//==============================================================================
struct Gallery : juce::Component
{
    explicit Gallery (edtest::TestProcessor& proc)
        : amount (proc.apvts, "quorvane", "", false, true),
          inputGain (proc.apvts, "InputGain", "Input", true, false),
          outputGain (proc.apvts, "OutputGain", "Output", true, false),
          gainMatch ("Gain match"), clip ("Clip"),
          mode ({ "Digital", "Transformer", "Diode" }),
          copy ("Copy", 0), undo ("Undo", 9), redo ("Redo", 10), settings ("Settings", 4), power ("Bypass", 3),
          inputMeter (inputData), outputMeter (outputData), inputReadout (inputData), outputReadout (outputData)
    {
        setLookAndFeel (&lnf);
        setOpaque (true);

        gainMatch.setToggleState (true, juce::dontSendNotification);
        clip.hasArrow = true;
        mode.setParameter (proc.apvts, "ClipMode");
        power.setToggleState (true, juce::dontSendNotification);
        save.getProperties().set ("primary", true);
        tooltips.setToggleState (true, juce::dontSendNotification);
        softness.setSliderStyle (juce::Slider::LinearHorizontal);
        softness.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        softness.setRange (0.0, 100.0, 1.0);
        softness.setValue (50.0);

        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &amount, &inputGain, &outputGain, &gainMatch, &clip, &mode, &ab, &copy, &undo, &redo,
                 &settings, &power, &save, &tooltips, &inputMeter, &outputMeter, &inputReadout,
                 &outputReadout, &softness })
            addAndMakeVisible (c);
        addChildComponent (toast);

        inputData.rmsDbL = -12.0f;  inputData.rmsDbR = -9.0f;
        inputData.peakDbL = -6.0f;  inputData.peakDbR = -4.5f;
        inputData.truePeakMaxDb = -1.0f;
        outputData.rmsDbL = 1.0f;   outputData.rmsDbR = 3.0f;
        outputData.peakDbL = 2.0f;  outputData.peakDbR = 4.0f;
        outputData.truePeakMaxDb = 0.7f;
        inputMeter.updateBallistics();
        outputMeter.updateBallistics();

        setSize (740, 380);
    }

    ~Gallery() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        amount.setBounds (20, 20, 200, 238);
        inputGain.setBounds (240, 20, 100, 140);
        outputGain.setBounds (240, 170, 100, 140);
        gainMatch.setBounds (360, 20, 128, 30);
        clip.setBounds (360, 60, 128, 30);
        mode.setBounds (360, 100, 230, 30);
        ab.setBounds (360, 140, 80, 28);
        int x = 450;
        for (auto* b : { &copy, &undo, &redo, &settings, &power })
        {
            b->setBounds (x, 140, 28, 28);
            x += 30;
        }
        save.setBounds (360, 180, 100, 30);
        tooltips.setBounds (470, 180, 140, 30);
        inputReadout.setBounds (360, 230, 120, 44);
        outputReadout.setBounds (490, 230, 120, 44);
        toast.setBounds (360, 284, 250, 40);
        softness.setBounds (360, 334, 230, 24);
        inputMeter.setBounds (630, 20, 40, 312);
        outputMeter.setBounds (680, 20, 40, 312);
    }

    void paint (juce::Graphics& g) override
    {
        fillBackground (g, getLocalBounds().toFloat());
    }

    LookAndFeel lnf;
    MeterData inputData, outputData;
    Knob amount, inputGain, outputGain;
    LedButton gainMatch, clip;
    Segmented mode;
    ABSwitch ab;
    IconButton copy, undo, redo, settings, power;
    juce::TextButton save { "Save" };
    juce::ToggleButton tooltips { "Tooltips" };
    LevelMeter inputMeter, outputMeter;
    Readout inputReadout, outputReadout;
    Toast toast;
    FineSlider softness;
};

class RealWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        ASSERT_TRUE (x.canFakeEvents()) << "needs XTest and a 24-bit screen";

        gallery = std::make_unique<Gallery> (proc);
        gallery->setTopLeftPosition (40, 40);
        gallery->addToDesktop (0);
        gallery->setVisible (true);
        gallery->toast.show ("This preset couldn't be read");
        pump (400);
        origin = gallery->getScreenPosition();
    }

    void TearDown() override { gallery.reset(); }

    juce::Point<int> at (juce::Component& c, juce::Point<int> local)
    {
        return origin + c.getBoundsInParent().getPosition() + local;
    }

    edtest::TestProcessor proc;
    qrvx11::XInput x { edtest::pump };
    std::unique_ptr<Gallery> gallery;
    juce::Point<int> origin;
};

//==============================================================================
TEST_F (RealWindow, ScreenShowsThePaletteAndIsSaved)
{
    const auto shot = x.grab (gallery->getScreenBounds());
    ASSERT_TRUE (shot.isValid());

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-controls.png");
    outFile.deleteFile();
    {
        juce::FileOutputStream out (outFile);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
    std::cout << "screenshot: " << outFile.getFullPathName() << std::endl;

    auto px = [&] (juce::Component& c, float lx, float ly)
    {
        const auto p = c.getBoundsInParent().getPosition().toFloat() + juce::Point<float> (lx, ly);
        return shot.getPixelAt ((int) p.x, (int) p.y);
    };

    // Window background: the top of its gradient (with a faint grain).
    EXPECT_TRUE (edtest::near (shot.getPixelAt (5, 3), juce::Colour (0xff1d1f24), 4));
    // Lit LED body towards the accent; unlit LED well.
    EXPECT_GT (px (gallery->gainMatch, 16.1f, 16.3f).getRed(), 0xc0);
    EXPECT_TRUE (edtest::near (px (gallery->clip, 16.1f, 16.3f), juce::Colour (0xff08090a), 3));
    // The output meter is over 0 dB on the right channel: red fill above the mark.
    EXPECT_TRUE (edtest::near (px (gallery->outputMeter, 28.5f, 40.0f), juce::Colour (220, 68, 69), 4));
    // Toast is showing.
    EXPECT_TRUE (gallery->toast.isVisible());
}

TEST_F (RealWindow, LedButtonClicksReportTheZoneAndKeepTheirState)
{
    int clicks = 0;
    gallery->clip.onClick = [&] { ++clicks; };

    x.click (at (gallery->clip, { 118, 15 }));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (gallery->clip.arrowPressed);
    EXPECT_FALSE (gallery->clip.getToggleState());

    x.click (at (gallery->clip, { 30, 15 }));
    EXPECT_EQ (clicks, 2);
    EXPECT_FALSE (gallery->clip.arrowPressed);
    EXPECT_FALSE (gallery->clip.getToggleState());
}

TEST_F (RealWindow, SegmentedAndABSwitchFollowClicks)
{
    x.click (at (gallery->mode, { 200, 15 }));
    EXPECT_EQ (gallery->mode.selectedIndex, 2);
    EXPECT_FLOAT_EQ (proc.plain ("ClipMode"), 2.0f);

    x.click (at (gallery->mode, { 100, 15 }));
    EXPECT_FLOAT_EQ (proc.plain ("ClipMode"), 1.0f);

    x.click (at (gallery->ab, { 60, 14 }));
    EXPECT_TRUE (gallery->ab.isB);
}

TEST_F (RealWindow, KnobDragAndDoubleClick)
{
    edtest::GestureCounter gestures (*proc.apvts.getParameter ("quorvane"));
    const auto centre = at (gallery->amount, gallery->amount.slider.getBounds().getCentre());
    x.dragBy (centre, { 160, 0 }, 16);
    EXPECT_NEAR (proc.plain ("quorvane"), 50.0f, 0.5f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gallery->amount.valueBox.getText(), juce::String ("50%"));

    auto* gain = proc.apvts.getParameter ("InputGain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (12.0f));
    pump (40);
    const auto knob = at (gallery->inputGain, gallery->inputGain.slider.getBounds().getCentre());
    x.doubleClick (knob);
    EXPECT_FLOAT_EQ (proc.plain ("InputGain"), 0.0f);
}

//==============================================================================
// The plug-in's own window on the screen: the "replace preset?" question
// opens inside it, in its look, not as a window of its own.
TEST (RealEditorWindow, ReplaceQuestionIsAChildOfTheWindowInItsLook)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server (DISPLAY)";

    edtest::EditorFixture f;
    auto& e = f.open();
    e.setTopLeftPosition (60, 60);
    e.addToDesktop (0);
    e.setVisible (true);
    pump (300);

    const auto existing = f.presetFolder().getChildFile ("My.tlwkqp");
    f.setPlain ("quorvane", 11.0f);
    ASSERT_TRUE (f.processor->savePresetFile (existing));
    const auto before = existing.loadFileAsString();
    f.setPlain ("quorvane", 88.0f);

    struct Case
    {
        const char* name;
        int answer;
        bool replaced;
    };
    for (const Case c : { Case { "Cancel", 0, false }, Case { "Replace", 1, true } })
    {
        SCOPED_TRACE (c.name);
        QuorvaneEditorTestSeam::saveToChosenFile (e, f.presetFolder().getChildFile ("My.Preset"));
        EXPECT_TRUE (edtest::pumpUntil ([&] { return QuorvaneEditorTestSeam::openReplaceQuestion (e) != nullptr; }));
        pump (100); // let it settle on the screen
        auto* question = QuorvaneEditorTestSeam::openReplaceQuestion (e);
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getParentComponent(), &e) << "inside the plug-in's window";
        EXPECT_FALSE (question->isOnDesktop());
        EXPECT_EQ (&question->getLookAndFeel(), &e.lookAndFeel);
        EXPECT_TRUE (question->isShowing());
        EXPECT_EQ (question->getScreenBounds().getCentre(), e.getScreenBounds().getCentre());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), question);
        EXPECT_EQ (existing.loadFileAsString(), before) << "nothing written before the answer";

        question->exitModalState (c.answer);
        EXPECT_TRUE (edtest::pumpUntil ([&] { return QuorvaneEditorTestSeam::openReplaceQuestion (e) == nullptr; }));
        edtest::deliverPostedMessages();
        EXPECT_EQ (QuorvaneEditorTestSeam::openReplaceQuestion (e), nullptr) << "gone once answered";
        EXPECT_EQ (existing.loadFileAsString() != before, c.replaced);
    }
    f.close();
}

//==============================================================================
// Who holds the X focus when the "replace preset?" question or the toast
// appears, with the editor on the desktop and inside another X client's
// window (as a DAW shows it). Both come later than the user's click (once
// the file dialog has answered): by then the user may be in another
// application, which must keep the X focus and its keys.

enum class Placement { desktop, embedded };

std::string placementName (const ::testing::TestParamInfo<Placement>& info)
{
    return info.param == Placement::desktop ? "OnTheDesktop" : "InAHostsWindow";
}

class FocusWhenShownLater : public ::testing::TestWithParam<Placement>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        ASSERT_TRUE (x.canFakeEvents()) << "needs XTest and a 24-bit screen";

        auto& e = f.open();
        if (GetParam() == Placement::embedded)
        {
            hostFrame = std::make_unique<qrvx11::OtherClient> (20, 20, e.getWidth() + 40, e.getHeight() + 40, pump);
            ASSERT_TRUE (hostFrame->isOpen());
            e.setTopLeftPosition (20, 20);
            e.addToDesktop (0, (void*) hostFrame->window);
        }
        else
        {
            e.setTopLeftPosition (40, 40);
            e.addToDesktop (0);
        }
        e.setVisible (true);
        editorWindow = (Window) e.getPeer()->getNativeHandle();
        ASSERT_TRUE (edtest::pumpUntil ([&] { return screenOrigin() == juce::Point<int> (40, 40); }))
            << "the editor's window is not where the pointer events go";
        pump (200);

        // The existing file the chosen one's extension points the save at.
        existing = f.presetFolder().getChildFile ("My.tlwkqp");
    }

    void TearDown() override
    {
        f.close();
        hostFrame.reset();
        // Back to the server's own start: the next check finds the focus
        // where a fresh server has it.
        if (x.isOpen())
        {
            XSetInputFocus (x.display, PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync (x.display, False);
        }
    }

    juce::Point<int> screenOrigin()
    {
        int rx = -1, ry = -1;
        Window child = 0;
        XTranslateCoordinates (x.display, editorWindow, DefaultRootWindow (x.display), 0, 0, &rx, &ry, &child);
        return { rx, ry };
    }

    /** A point of the editor away from the question (which sits centred)
        and from every control: the left margin, halfway down. */
    juce::Point<int> besideTheQuestion() { return screenOrigin() + juce::Point<int> (12, 300); }

    Window focusWindow()
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus (x.display, &w, &revert);
        return w;
    }

    std::string describe (Window w)
    {
        if (w == PointerRoot)
            return "the pointer's window (PointerRoot)";
        if (w == DefaultRootWindow (x.display))
            return "the root window";
        if (w == editorWindow)
            return "the editor's window";
        if (hostFrame != nullptr && w == hostFrame->window)
            return "the host's frame";
        return "window " + std::to_string ((unsigned long) w);
    }

    /** Writes the existing preset afresh and asks, as the save does when the
        chosen name leads to that file; returns once the question is on the
        screen and everything its showing posted has run. */
    juce::AlertWindow* ask()
    {
        f.setPlain ("quorvane", 11.0f);
        EXPECT_TRUE (f.processor->savePresetFile (existing));
        before = existing.loadFileAsString();
        f.setPlain ("quorvane", 88.0f);

        auto& e = *f.editor;
        QuorvaneEditorTestSeam::saveToChosenFile (e, f.presetFolder().getChildFile ("My.Preset"));
        EXPECT_TRUE (edtest::pumpUntil ([&]
        {
            auto* q = QuorvaneEditorTestSeam::openReplaceQuestion (e);
            return q != nullptr && q->isShowing();
        }));
        edtest::deliverPostedMessages();
        return QuorvaneEditorTestSeam::openReplaceQuestion (e);
    }

    bool isOpen() { return QuorvaneEditorTestSeam::openReplaceQuestion (*f.editor) != nullptr; }
    bool replaced() { return existing.loadFileAsString() != before; }

    /** Watches the X focus for a second while the program runs its loop
        (timers, posted calls): it must stay on `holder` all along. */
    ::testing::AssertionResult focusStaysFor1s (Window holder)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < 1000)
        {
            pump (10);
            const auto now = focusWindow();
            if (now != holder)
                return ::testing::AssertionFailure()
                       << "the X focus moved to " << describe (now) << " after "
                       << (int) (juce::Time::getMillisecondCounter() - start) << " ms";
        }
        return ::testing::AssertionSuccess();
    }

    /** A real key press answers the open question. */
    void answerWith (KeySym key, bool expectReplaced)
    {
        x.key (key);
        EXPECT_TRUE (edtest::pumpUntil ([&] { return ! isOpen(); })) << "the key did not answer the question";
        edtest::deliverPostedMessages();
        EXPECT_EQ (replaced(), expectReplaced);
    }

    struct KeyCase
    {
        const char* name;
        KeySym key;
        bool replaces;
    };
    static constexpr KeyCase keyCases[] { { "Return", XK_Return, true }, { "Escape", XK_Escape, false } };

    qrvx11::XInput x { edtest::pump };
    edtest::EditorFixture f;
    std::unique_ptr<qrvx11::OtherClient> hostFrame;
    Window editorWindow = 0;
    juce::File existing;
    juce::String before;
};

TEST_P (FocusWhenShownLater, AnotherApplicationKeepsTheFocusAndItsKeys)
{
    qrvx11::OtherClient other (900, 100, 200, 120, pump);
    ASSERT_TRUE (other.isOpen());
    ASSERT_TRUE (other.takeFocus());
    // Over the editor: a key that lost its focus window would go there.
    x.moveTo (besideTheQuestion());

    auto* question = ask();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (focusStaysFor1s (other.window));
    EXPECT_FALSE (question->hasKeyboardFocus (true)) << "the question took the framework's focus";

    const auto space = XKeysymToKeycode (x.display, XK_space);
    x.key (XK_space);
    EXPECT_TRUE (other.waitFor ([&] { return other.pressesOf (space) == 1; }))
        << "the other application's key press went elsewhere";
    edtest::deliverPostedMessages();
    EXPECT_TRUE (isOpen()) << "the other application's key answered the question";

    // Back in the plug-in by a click beside the question: the keys answer.
    x.click (besideTheQuestion());
    EXPECT_TRUE (edtest::pumpUntil ([&] { return tlwk::ui::windowHasFocus (*f.editor); }));
    answerWith (XK_Return, true);
    EXPECT_EQ (other.pressesOf (space), 1);
}

// The toast, too, is shown from a later callback: the open dialog answers
// with a file that cannot be read while the user is in another application.
TEST_P (FocusWhenShownLater, ToastFromTheDialogsAnswerLeavesTheFocus)
{
    auto& e = *f.editor;
    std::function<void (const juce::File&)> answerDialog;
    QuorvaneEditorTestSeam::chooserLauncher (e) = [&] (const juce::String&, const juce::File&, int,
                                                       std::function<void (const juce::File&)> onResult)
    {
        answerDialog = std::move (onResult);
    };
    e.launchOpenPresetChooser();
    ASSERT_TRUE (answerDialog != nullptr);

    qrvx11::OtherClient other (900, 100, 200, 120, pump);
    ASSERT_TRUE (other.isOpen());
    ASSERT_TRUE (other.takeFocus());
    x.moveTo (besideTheQuestion());

    const auto unreadable = f.presetFolder().getChildFile ("Broken.tlwkqp");
    ASSERT_TRUE (unreadable.replaceWithText ("not a preset"));
    answerDialog (unreadable);
    ASSERT_TRUE (edtest::pumpUntil ([&] { return e.toast.isShowing(); }));
    edtest::deliverPostedMessages();
    EXPECT_TRUE (focusStaysFor1s (other.window));

    const auto space = XKeysymToKeycode (x.display, XK_space);
    x.key (XK_space);
    EXPECT_TRUE (other.waitFor ([&] { return other.pressesOf (space) == 1; }))
        << "the other application's key press went elsewhere";
}

TEST_P (FocusWhenShownLater, PluginWindowFocusedItsKeysAnswer)
{
    x.click (besideTheQuestion());
    ASSERT_TRUE (edtest::pumpUntil ([&] { return tlwk::ui::windowHasFocus (*f.editor); }));
    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (ask(), nullptr);
        answerWith (c.key, c.replaces);
    }
}

// A host's frame holds the X focus and the pointer is over the editor (on
// the desktop, the root window holds it): the keys go to the editor, and
// the frame keeps the focus while the question is up.
TEST_P (FocusWhenShownLater, FrameFocusedPointerOverTheEditorItsKeysAnswer)
{
    Window holder = PointerRoot;
    if (hostFrame != nullptr)
    {
        ASSERT_TRUE (hostFrame->takeFocus());
        holder = hostFrame->window;
    }
    else
    {
        XSetInputFocus (x.display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync (x.display, False);
    }
    ASSERT_TRUE (edtest::pumpUntil ([&] { return focusWindow() == holder; }));
    x.moveTo (besideTheQuestion());

    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (ask(), nullptr);
        EXPECT_TRUE (focusStaysFor1s (holder));
        answerWith (c.key, c.replaces);
    }
}

INSTANTIATE_TEST_SUITE_P (BothPlacements, FocusWhenShownLater,
                          ::testing::Values (Placement::desktop, Placement::embedded), placementName);

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    tlwk::ui::setEmbeddedTypefaces (quorvaneTypefaces());
    return testsupport::runTestsFailingOnAssertions();
}
