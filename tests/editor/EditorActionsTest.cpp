/*
 * Tests the editor's actions by driving its controls directly, through onClick handlers, mouse
 * callbacks and editor methods, on a processor and editor built by EditorFixture. They cover
 * toggles and the A/B switch and how each lands on the undo stack, the host gesture around a
 * toggle, the gain link's offset rule, the Clip LED's two click areas, the settings sheet, the
 * amount box, meter hold resets and a gesture left open when the window closes. Values are set
 * through f.setPlain and read back with f.raw. Where a change arrives later, deliverPostedMessages
 * or pumpUntil runs the message loop before the check.
 */
#include "EditorFixture.h"

using namespace edtest;

TEST (EditorActions, EachToggleIsOneUndoStep)
{
    EditorFixture f;
    auto& e = f.open();
    const float gm = f.raw ("AutoGainComp"), clip = f.raw ("Clip"), link = f.raw ("Link"), bypass = f.raw ("Bypass");

    e.body.gainMatchLed.onClick();
    // With arrowPressed false the click counts as one on the LED's body, which toggles Clip
    // instead of opening the panel.
    e.body.clipLed.arrowPressed = false;
    e.body.clipLed.onClick();
    e.body.linkButton.onClick();
    e.body.bypassButton.onClick();
    EXPECT_NE (f.raw ("AutoGainComp"), gm);
    EXPECT_NE (f.raw ("Clip"), clip);
    EXPECT_TRUE (e.body.undoButton.isEnabled());

    // Listed in reverse click order, since each undo takes back the most recent toggle first.
    const std::pair<const char*, float> undone[] = { { "Bypass", bypass }, { "Link", link }, { "Clip", clip }, { "AutoGainComp", gm } };
    for (size_t i = 0; i < std::size (undone); ++i)
    {
        e.body.undoButton.onClick();
        EXPECT_EQ (f.raw (undone[i].first), undone[i].second) << undone[i].first;
        // The ones toggled before it are still on their new values.
        for (size_t j = i + 1; j < std::size (undone); ++j)
            EXPECT_NE (f.raw (undone[j].first), undone[j].second) << undone[j].first;
    }
    // The undo and redo buttons' enabled states are read only after a refresh from the processor.
    e.refreshFromProcessor();
    EXPECT_TRUE (e.body.redoButton.isEnabled());
    // One redo reapplies only the last step undone, the gain match toggle, so Clip stays on its
    // original value.
    e.body.redoButton.onClick();
    EXPECT_NE (f.raw ("AutoGainComp"), gm);
    EXPECT_EQ (f.raw ("Clip"), clip);
}

TEST (EditorActions, ToggleGesturesNotifyTheHost)
{
    EditorFixture f;
    auto& e = f.open();
    GestureCounter g (*f.processor->apvts.getParameter ("Bypass"));
    // A toggle is wrapped in exactly one begin and end gesture pair.
    e.toggleParameter ("Bypass");
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);
    EXPECT_EQ (f.raw ("Bypass"), 1.0f);
    // An unknown id changes no parameter, and the bypass button still shows the earlier value
    // after the refresh.
    e.toggleParameter ("NoSuchParameter"); // changes nothing, still refreshes
    EXPECT_FALSE (e.body.bypassButton.getToggleState());
}

TEST (EditorActions, SettingsRowsBeginNoUndoStep)
{
    EditorFixture f;
    auto& e = f.open();
    e.toggleParameter ("Link");

    // Through the rows as the user would: the Gain match button twice and
    // "4x" on the Oversampling row. All three changes join the Link step,
    // so a single undo takes everything back.
    auto& rows = e.settingsSheet.rows;
    // Row 1 is Oversampling and row 2 is Gain match; the ASSERTs stop the test if the rows hold
    // other kinds of control.
    auto* gainMatch = dynamic_cast<juce::Button*> (rows[2]->control.get());
    auto* oversampling = dynamic_cast<tlwk::ui::Segmented*> (rows[1]->control.get());
    ASSERT_NE (gainMatch, nullptr);
    ASSERT_NE (oversampling, nullptr);

    const float gm = f.raw ("AutoGainComp");
    gainMatch->triggerClick();
    deliverPostedMessages();
    EXPECT_NE (f.raw ("AutoGainComp"), gm);
    gainMatch->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (f.raw ("AutoGainComp"), gm);

    // Five equal segments: the third from the left is "4x" (index 2).
    const float segment = (float) oversampling->getWidth() / 5.0f;
    // 2.5 segments lands in the middle of the third segment: in a 250 px wide control each segment
    // is 50 px and the press is at x = 125.
    oversampling->mouseDown (mouseEvent (*oversampling, { segment * 2.5f, (float) oversampling->getHeight() / 2.0f }));
    EXPECT_EQ (f.raw ("Oversampling"), 2.0f);
    e.settingsSheet.refresh();
    EXPECT_EQ (oversampling->selectedIndex, 2);

    e.body.undoButton.onClick();
    EXPECT_EQ (f.raw ("Link"), 0.0f);
    // Oversampling returns to 3, the value it had before, along with Link and gain match.
    EXPECT_EQ (f.raw ("Oversampling"), 3.0f);
    EXPECT_EQ (f.raw ("AutoGainComp"), gm);
    // An empty undo stack shows that every settings change joined the Link step rather than
    // starting its own.
    EXPECT_FALSE (f.processor->undoManager.canUndo());

    // Ctrl+G then undo restores gain match.
    e.keyPressed (juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier, 0));
    // Ctrl+G goes through the same toggle path, and Ctrl+Z undoes it.
    EXPECT_NE (f.raw ("AutoGainComp"), gm);
    e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (f.raw ("AutoGainComp"), gm);
}

TEST (EditorActions, AbSwitchResetsBothHoldsCopyResetsNothing)
{
    EditorFixture f;
    auto& e = f.open();
    auto& in = f.processor->audioPath.inputMeter;
    auto& out = f.processor->audioPath.outputMeter;

    f.setPlain ("quorvane", 40.0f);
    in.truePeakMaxDb = -3.0f;
    out.truePeakMaxDb = 1.5f;
    // Copying leaves both true-peak holds untouched and starts the copy button's flash, which the
    // message loop must later end.
    e.copyAbSlot();
    EXPECT_EQ (in.truePeakMaxDb.load(), -3.0f);
    EXPECT_EQ (out.truePeakMaxDb.load(), 1.5f);
    EXPECT_TRUE (e.body.copyButton.flashing);
    EXPECT_TRUE (pumpUntil ([&] { return ! e.body.copyButton.flashing; })) << "the copy flash never ended";

    f.setPlain ("quorvane", 70.0f);
    // isB is set before onChange is called, so the switch already shows B when the editor handles
    // the change.
    e.body.abSwitch.isB = true;
    e.body.abSwitch.onChange (true);
    EXPECT_EQ (f.processor->abSlot, 1);
    EXPECT_EQ (f.raw ("quorvane"), 40.0f); // B holds the copy
    // Switching slots drops both true-peak holds to the meter floor.
    EXPECT_EQ (in.truePeakMaxDb.load(), MeterData::floorDb);
    EXPECT_EQ (out.truePeakMaxDb.load(), MeterData::floorDb);

    // The switch is one undo step.
    e.body.undoButton.onClick();
    EXPECT_EQ (f.raw ("quorvane"), 70.0f);

    // Switching to the slot already active changes no value, still resets.
    f.setPlain ("quorvane", 55.0f);
    in.truePeakMaxDb = -1.0f;
    // The argument is true when slot B is active, so this switches to the slot already in use.
    e.switchAbSlot (f.processor->abSlot == 1);
    EXPECT_EQ (f.raw ("quorvane"), 55.0f);
    EXPECT_EQ (in.truePeakMaxDb.load(), MeterData::floorDb);
}

namespace
{
    // Moves a gain as the user would: the knob was just touched.
    void userMoves (EditorFixture& f, tlwk::ui::Knob& knob, const juce::String& id, float db)
    {
        // A touch time of now makes the change count as the user's, so the linked gain follows.
        knob.slider.lastTouchMs = juce::Time::getMillisecondCounter();
        f.setPlain (id, db);
    }

    void hostMoves (EditorFixture& f, tlwk::ui::Knob& knob, const juce::String& id, float db)
    {
        // A touch five seconds old makes the change count as host automation.
        knob.slider.lastTouchMs = juce::Time::getMillisecondCounter() - 5000;
        f.setPlain (id, db);
    }
}

TEST (EditorActions, GainLinkFollowsTheOffsetRule)
{
    EditorFixture f;
    f.setPlain ("OutputGain", -10.0f);
    auto& e = f.open();
    auto& b = e.body;
    // The offset is read at open as input plus output: 0 + (-10) = -10.
    EXPECT_FLOAT_EQ (e.gainLinkOffset, -10.0f);
    e.toggleParameter ("Link");

    userMoves (f, b.inputGainKnob, "InputGain", 20.0f);
    // Output follows as offset minus input: -10 - 20 = -30.
    EXPECT_NEAR (f.raw ("OutputGain"), -30.0f, 1e-4);
    EXPECT_EQ (b.outputGainKnob.valueBox.getText(), f.processor->apvts.getParameter ("OutputGain")->getCurrentValueAsText());

    userMoves (f, b.inputGainKnob, "InputGain", 42.0f);
    // -10 - 42 = -52 is past the range, so output pins at -42; with both gains at their extremes
    // the offset is re-read as 42 + (-42) = 0.
    EXPECT_NEAR (f.raw ("OutputGain"), -42.0f, 1e-4);
    EXPECT_FLOAT_EQ (e.gainLinkOffset, 0.0f) << "both at opposite extremes";
    userMoves (f, b.inputGainKnob, "InputGain", 0.0f);
    EXPECT_NEAR (f.raw ("OutputGain"), 0.0f, 1e-4);

    // Offset +10 (set while unlinked); input to -35 asks for +45: the
    // output pins at +42, only one gain is at an extreme, the offset stays.
    e.toggleParameter ("Link");
    // With link off, moving output alone sets the offset to 0 + 10 = 10.
    userMoves (f, b.outputGainKnob, "OutputGain", 10.0f);
    EXPECT_NEAR (f.raw ("InputGain"), 0.0f, 1e-4);
    EXPECT_FLOAT_EQ (e.gainLinkOffset, 10.0f);
    e.toggleParameter ("Link");
    userMoves (f, b.inputGainKnob, "InputGain", -35.0f);
    EXPECT_NEAR (f.raw ("OutputGain"), 42.0f, 1e-4);
    EXPECT_FLOAT_EQ (e.gainLinkOffset, 10.0f);
    userMoves (f, b.inputGainKnob, "InputGain", 0.0f);
    EXPECT_NEAR (f.raw ("OutputGain"), 10.0f, 1e-4);

    // Host automation moves only its own gain; the sum is re-read.
    hostMoves (f, b.inputGainKnob, "InputGain", 5.0f);
    EXPECT_NEAR (f.raw ("OutputGain"), 10.0f, 1e-4);
    // Input 5 with output 10 re-reads the offset as 15.
    EXPECT_FLOAT_EQ (e.gainLinkOffset, 15.0f);

    // Link off: nothing follows.
    e.toggleParameter ("Link");
    userMoves (f, b.inputGainKnob, "InputGain", 0.0f);
    EXPECT_NEAR (f.raw ("OutputGain"), 10.0f, 1e-4);
}

TEST (EditorActions, GainLinkFollowsTypedValuesAndTheWheel)
{
    EditorFixture f;
    auto& e = f.open();
    e.toggleParameter ("Link");
    auto& knob = e.body.inputGainKnob;
    // A touch time of zero shows that a typed value makes the output follow without any recent
    // touch.
    knob.slider.lastTouchMs = 0;

    // A value typed into the box (the box holds the focus while typing).
    knob.valueBox.setText ("+6 dB", juce::dontSendNotification);
    knob.commitTypedValue();
    EXPECT_NEAR (f.raw ("InputGain"), 6.0f, 1e-4);
    EXPECT_NEAR (f.raw ("OutputGain"), -6.0f, 1e-4);

    // A wheel step sets the touch time, so the output follows.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    // The slider is given a size so the wheel event at (48, 40) lands inside it.
    knob.slider.setBounds (0, 0, 96, 84);
    knob.slider.mouseWheelMove (mouseEvent (knob.slider, { 48.0f, 40.0f }, juce::ModifierKeys()), wheel);
    const float in = f.raw ("InputGain");
    EXPECT_NE (in, 6.0f);
    // The offset is still 0, so output mirrors the input wherever the wheel step left it.
    EXPECT_NEAR (f.raw ("OutputGain"), -in, 1e-3);
}

TEST (EditorActions, ClipLedBodyAndArrow)
{
    EditorFixture f;
    auto& e = f.open();
    auto& led = e.body.clipLed;
    const float clip = f.raw ("Clip");

    led.arrowPressed = false;
    led.onClick();
    EXPECT_NE (f.raw ("Clip"), clip);
    EXPECT_FALSE (e.clipPanel.isVisible());

    // Settings and presets are opened first to show that opening the clip panel hides both.
    e.body.settingsButton.onClick();
    e.showPresets();
    ASSERT_TRUE (e.settingsSheet.isVisible());
    ASSERT_TRUE (e.presetBrowser.isVisible());

    led.arrowPressed = true;
    led.onClick();
    EXPECT_TRUE (e.clipPanel.isVisible());
    EXPECT_TRUE (led.arrowOpen);
    EXPECT_FALSE (e.settingsSheet.isVisible());
    EXPECT_FALSE (e.presetBrowser.isVisible());
    // The panel covers the whole 712 x 560 editor and draws its box above the LED.
    EXPECT_EQ (e.clipPanel.getBounds(), juce::Rectangle<int> (0, 0, 712, 560));
    EXPECT_LT (e.clipPanel.boxBounds.getBottom(), led.getY()) << "the panel opens above the LED";
    EXPECT_NE (f.raw ("Clip"), clip) << "the arrow does not toggle";

    // A second click on the arrow closes the panel and clears the arrow's open state.
    led.onClick();
    EXPECT_FALSE (e.clipPanel.isVisible());
    EXPECT_FALSE (led.arrowOpen);
}

TEST (EditorActions, SettingsButtonOpensAndCloses)
{
    EditorFixture f;
    auto& e = f.open();
    // The sheet opens on its main page even when the about page was shown before it closed.
    e.settingsSheet.showAboutPage (true);
    e.body.settingsButton.onClick();
    EXPECT_TRUE (e.settingsSheet.isVisible());
    EXPECT_FALSE (e.settingsSheet.aboutPageShown);
    int closes = 0;
    e.settingsSheet.onClose = [&] { ++closes; };
    e.body.settingsButton.onClick();
    EXPECT_FALSE (e.settingsSheet.isVisible());
    EXPECT_EQ (closes, 1);
}

TEST (EditorActions, AmountBoxShowsAndTakesTheAmount)
{
    EditorFixture f;
    auto& e = f.open();
    auto& box = e.body.amountBox;
    EXPECT_EQ (box.getText(), "0%");
    f.setPlain ("quorvane", 37.0f);
    EXPECT_EQ (box.getText(), "37%");

    // 150 is past the range, so the amount is clamped to 100 and the box shows "100%".
    box.setText ("150", juce::sendNotificationSync);
    EXPECT_EQ (f.raw ("quorvane"), 100.0f);
    EXPECT_EQ (box.getText(), "100%");
    box.setText ("150", juce::sendNotificationSync); // maps to the current amount
    EXPECT_EQ (box.getText(), "100%");
    // Text that does not read as a number changes nothing, and the box is reset to show the
    // current amount, rounded.
    box.setText ("abc", juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), juce::String (juce::roundToInt (f.raw ("quorvane"))) + "%");
}

namespace
{
    // Stands in for a component's cached image: counts the areas the
    // component asks to have painted again (every repaint goes through it).
    struct RepaintSpy : juce::CachedComponentImage
    {
        // Holds a reference to a counter owned by the caller, so the spy must be removed before
        // that counter goes out of scope.
        explicit RepaintSpy (int& counter) : count (counter) {}
        void paint (juce::Graphics&) override {}
        // Both invalidate calls count, so a full repaint and a partial one each show up.
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int& count;
    };
}

TEST (EditorActions, MeterResetRepaintsThePartner)
{
    EditorFixture f;
    auto& e = f.open();
    auto& b = e.body;
    struct Case
    {
        const char* name;
        juce::Component& clicked;
        juce::Component& partner;
        MeterData& data;
    };
    const Case cases[] = {
        { "input meter -> readout", b.inputMeterView, b.inputReadout, f.processor->audioPath.inputMeter },
        { "input readout -> meter", b.inputReadout, b.inputMeterView, f.processor->audioPath.inputMeter },
        { "output meter -> readout", b.outputMeterView, b.outputReadout, f.processor->audioPath.outputMeter },
        { "output readout -> meter", b.outputReadout, b.outputMeterView, f.processor->audioPath.outputMeter },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int partnerRepaints = 0;
        // The component takes ownership of the spy and deletes it when it is replaced.
        c.partner.setCachedComponentImage (new RepaintSpy (partnerRepaints));
        partnerRepaints = 0; // installing it repaints once
        c.data.truePeakMaxDb = 2.0f;
        c.clicked.mouseDown (mouseEvent (c.clicked, { 5.0f, 5.0f }));
        EXPECT_EQ (c.data.truePeakMaxDb.load(), MeterData::floorDb);
        EXPECT_GE (partnerRepaints, 1) << "the partner shows the reset at once";
        // Removing the spy deletes it while partnerRepaints is still alive.
        c.partner.setCachedComponentImage (nullptr);
    }
}

TEST (EditorActions, ClosingMidDragEndsTheOpenGesture)
{
    struct Case
    {
        const char* name;
        const char* parameterId;
        std::function<juce::Slider& (QuorvaneEditor&)> slider;
    };
    const Case cases[] = {
        { "amount knob", "quorvane", [] (QuorvaneEditor& e) -> juce::Slider& { return e.body.amountKnob.slider; } },
        { "input gain knob", "InputGain", [] (QuorvaneEditor& e) -> juce::Slider& { return e.body.inputGainKnob.slider; } },
        { "softness slider", "ClipKnee", [] (QuorvaneEditor& e) -> juce::Slider&
          {
              // Opened from the Clip LED's arrow, as the user does.
              e.body.clipLed.arrowPressed = true;
              e.body.clipLed.onClick();
              return e.clipPanel.softnessSlider;
          } },
    };
    for (const auto& c : cases)
        for (const bool released : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (released ? ", released" : ", held"));
            // A fresh fixture for each case and release state, so gesture counts never carry over.
            EditorFixture f;
            // The counter is attached before the editor opens, so it sees every gesture the editor
            // starts.
            GestureCounter g (*f.processor->apvts.getParameter (c.parameterId));
            auto& e = f.open();
            // For the softness slider this also opens the clip panel, so the slider has a size
            // before the drag.
            auto& slider = c.slider (e);
            ASSERT_GT (slider.getWidth(), 0);
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            // Pressed and moved; held: the window closes under the drag.
            drag (slider, centre, { 12.0f, -12.0f }, 4, juce::ModifierKeys::leftButtonModifier, released);
            ASSERT_EQ (g.begins, 1);
            EXPECT_GT (g.changes, 0);
            // While the mouse is held the gesture stays open, so no end has been sent yet.
            EXPECT_EQ (g.ends, released ? 1 : 0);
            // Closing must send the missing end while held, and no second end once released,
            // leaving exactly one either way.
            f.close();
            EXPECT_EQ (g.ends, 1) << "the gesture ends with the control, once";
        }
}
