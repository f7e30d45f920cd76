/*
 * Exercises the editor window: how the stored scale meets the display size, the size constrainer,
 * and saving the scale once resizing rests. It also covers the settings sheet rows and their
 * tooltips, keyboard shortcuts, refresh from the processor, and settings files that cannot be read
 * cleanly. Each test builds an EditorFixture with its own display query and home folder, and
 * sometimes writes settings before open() so the window reads them when it is built. Tests close
 * or reopen through the fixture to check what was saved.
 */
#include "EditorFixture.h"
#include "QuorvaneTypefaces.h"
#include "TimeLimit.h"

using namespace edtest;

namespace
{
    // One row of the fit table. It holds the stored scale, the display given to the editor (none
    // for nullopt), the window size expected on open, the highest allowed scale and the
    // constrainer's maximum size.
    struct FitCase
    {
        const char* name;
        double stored;
        std::optional<juce::Rectangle<int>> display;
        int width, height;      // window
        float maxScale;
        int maxWidth, maxHeight; // constrainer
    };

    tlwk::ui::SettingsSheet::Stepper& sizeStepper (QuorvaneEditor& e)
    {
        // The size stepper is the control of the first settings row.
        auto* stepper = dynamic_cast<tlwk::ui::SettingsSheet::Stepper*> (e.settingsSheet.rows[0]->control.get());
        EXPECT_NE (stepper, nullptr);
        return *stepper;
    }
}

// Expected sizes worked out in single precision outside the code (python,
// each step rounded to float32).
TEST (EditorWindow, ScaleFitsTheDisplay)
{
    // For 1.8 on 1280 by 720, the stored scale is above the allowed 640 / 560 = 1.142857, so the
    // window opens at that limit: 712 * 1.142857 = 813.7, rounded to 814, by 640. A stored 0.5 is
    // raised to the 0.7 floor, giving 498 by 392. With no display the stored 1.8 stands, giving
    // 1282 by 1008.
    const FitCase cases[] = {
        { "1.8 on 1280x720", 1.8, juce::Rectangle<int> (0, 0, 1280, 720), 814, 640, 1.1428571939468384f, 814, 640 },
        { "0.5 raised to 0.7", 0.5, juce::Rectangle<int> (0, 0, 1920, 1080), 498, 392, 1.7857142686843872f, 1271, 1000 },
        { "fit below 0.7", 1.0, juce::Rectangle<int> (0, 0, 500, 400), 498, 392, 1.0f, 712, 560 },
        { "2.0 on a 4k display", 2.0, juce::Rectangle<int> (0, 0, 3840, 2160), 1424, 1120, 2.0f, 1424, 1120 },
        { "1.0 on full HD", 1.0, juce::Rectangle<int> (0, 0, 1920, 1080), 712, 560, 1.7857142686843872f, 1271, 1000 },
        { "no display keeps the stored scale", 1.8, std::nullopt, 1282, 1008, 2.0f, 1424, 1120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture f (c.display);
        {
            tlwk::AppSettings s ("Quorvane");
            // The settings object is scoped so it is gone before the editor opens and reads the
            // same settings.
            s.setValue ("uiScale", c.stored);
        }
        auto& e = f.open();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_FLOAT_EQ (e.maxScale, c.maxScale);
        EXPECT_EQ (e.constrainer.getMaximumWidth(), c.maxWidth);
        EXPECT_EQ (e.constrainer.getMaximumHeight(), c.maxHeight);
        // Whatever the display, the minimum is 0.7 of the base size, 498 by 392, and the aspect
        // ratio stays 712 to 560.
        EXPECT_EQ (e.constrainer.getMinimumWidth(), 498);
        EXPECT_EQ (e.constrainer.getMinimumHeight(), 392);
        EXPECT_DOUBLE_EQ (e.constrainer.getFixedAspectRatio(), 712.0 / 560.0);
        // The expected scale is the smaller axis ratio times 0.99999. For 814 by 640 that is 640 /
        // 560 = 1.142857, which is below 814 / 712 = 1.143258.
        EXPECT_FLOAT_EQ (e.scale, juce::jmin ((float) c.height / 560.0f, (float) c.width / 712.0f) * 0.99999f);
        // The body keeps its unscaled bounds. Its scaled size in the window is read through
        // getBoundsInParent.
        EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 712, 560));
        // The scaled body fills the window without being cut off.
        const auto shown = e.body.getBoundsInParent();
        EXPECT_LE (shown.getRight(), e.getWidth());
        EXPECT_LE (shown.getBottom(), e.getHeight());
        // The shown body never runs past the window and may lose at most one pixel of width.
        EXPECT_GE (shown.getWidth(), e.getWidth() - 1);
    }
}

TEST (EditorWindow, WindowSizePerScaleStep)
{
    EditorFixture f (juce::Rectangle<int> (0, 0, 3840, 2160));
    auto& e = f.open();
    for (int step = 7; step <= 20; ++step)
    {
        // Steps from 0.7 to 2.0 by 0.1. For example, 1.1 gives 783.2, rounded to 783 wide.
        const float s = (float) step / 10.0f;
        e.setScale (s);
        EXPECT_EQ (e.getWidth(), juce::roundToInt (712.0f * s)) << s;
        EXPECT_EQ (e.getHeight(), juce::roundToInt (560.0f * s)) << s;
    }
    // Out-of-range scales are clamped: 0.3 to the 0.7 floor, 498 wide, and 2.6 to the 4K display's
    // limit of 2.0, 1424 wide.
    e.setScale (0.3f);
    EXPECT_EQ (e.getWidth(), 498);
    e.setScale (2.6f);
    EXPECT_EQ (e.getWidth(), 1424);
}

TEST (EditorWindow, ScaleIsSavedOnlyOnceTheSizeRests)
{
    EditorFixture f;
    auto& e = f.open();
    e.saveScaleWhenSettled (true); // the opening size
    e.setScale (1.3f);
    EXPECT_TRUE (e.scaleDirty);
    e.saveScaleWhenSettled (false);
    EXPECT_TRUE (e.scaleDirty) << "written before the size had rested";
    // The stored value is still the opening scale, 1.0 times 0.99999.
    EXPECT_NEAR (e.settings.properties.getDoubleValue ("uiScale", 0.0), 0.99999, 1e-6);

    // Moving the last resize time 401 ms into the past makes the size count as rested. The next
    // call then writes the scale and clears the dirty flag.
    e.lastResizeMs -= 401;
    e.saveScaleWhenSettled (false);
    EXPECT_FALSE (e.scaleDirty);
    EXPECT_NEAR (e.settings.properties.getDoubleValue ("uiScale", 0.0), e.scale, 1e-6);

    // Closing 100 ms after a resize still stores it.
    e.setScale (1.5f);
    const float lastScale = e.scale;
    f.close();
    EXPECT_NEAR (f.storedSettings().getDoubleValue ("uiScale", 0.0), lastScale, 1e-6);

    // Reopening with it gives the same window.
    auto& again = f.open();
    // The reopened window takes its size from the saved 1.5: 712 * 1.5 = 1068 wide.
    EXPECT_EQ (again.getWidth(), juce::roundToInt (712.0f * 1.5f));
}

TEST (EditorWindow, SizeRowSteps)
{
    {
        EditorFixture f;
        auto& e = f.open();
        auto& st = sizeStepper (e);
        EXPECT_EQ (st.getText(), "100%");
        // One step up from 100 % gives 110 %, 783 wide. One step down from 1.0 gives 90 %, where
        // 640.8 rounds to 641.
        st.step (+1);
        EXPECT_EQ (e.getWidth(), 783); // 1.1
        EXPECT_EQ (st.getText(), "110%");
        e.setScale (1.0f);
        st.step (-1);
        EXPECT_EQ (e.getWidth(), 641); // 0.9
        EXPECT_EQ (st.getText(), "90%");
        e.setScale (0.7f);
        // At the 0.7 floor, a step down stays at 70 %, 498 wide.
        st.step (-1);
        EXPECT_EQ (e.getWidth(), 498);
        EXPECT_EQ (st.getText(), "70%");
    }
    {
        EditorFixture f (juce::Rectangle<int> (0, 0, 1280, 720));
        auto& e = f.open();
        e.setScale (1.1f);
        auto& st = sizeStepper (e);
        // On a 1280 by 720 display, a step up from 1.1 stops at the limit 1.142857. The stepper
        // shows this as 114 %, and the window is 814 wide.
        st.step (+1);
        EXPECT_EQ (st.getText(), "114%");
        EXPECT_EQ (e.getWidth(), 814);
    }
}

TEST (EditorWindow, LockFunctionInstalledWhileOpen)
{
    EditorFixture f;
    // isLockedForPresets is tested as a function object: empty until an editor opens, and empty
    // again after it closes.
    EXPECT_FALSE (f.processor->isLockedForPresets);
    auto& e = f.open();
    ASSERT_TRUE (f.processor->isLockedForPresets);
    EXPECT_FALSE (f.processor->isLockedForPresets ("Oversampling"));
    // While the editor is open, the function answers from the editor's settings: lock.<id> set to
    // true locks that parameter only.
    e.settings.setValue ("lock.Oversampling", true);
    EXPECT_TRUE (f.processor->isLockedForPresets ("Oversampling"));
    EXPECT_FALSE (f.processor->isLockedForPresets ("AutoGainComp"));
    f.close();
    EXPECT_FALSE (f.processor->isLockedForPresets);
}

TEST (EditorWindow, TooltipsSettingAndWindow)
{
    EditorFixture f;
    auto& e = f.open();
    ASSERT_NE (e.tooltipWindow, nullptr);
    EXPECT_FALSE (e.tooltipWindow->isOpaque());
    EXPECT_EQ (e.tooltipWindow->getParentComponent(), &e.body);

    // Ctrl+H is consumed, removes the tooltip window and stores tooltips as off.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('h', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (e.tooltipWindow, nullptr);
    EXPECT_FALSE (e.settings.properties.getBoolValue ("tooltips", true));

    f.close();
    auto& again = f.open();
    EXPECT_EQ (again.tooltipWindow, nullptr) << "tooltips stay off after reopening";
    // The Tooltips row (the fourth) turns them back on and off again, by a
    // click on its button.
    auto* toggle = dynamic_cast<juce::Button*> (again.settingsSheet.rows[3]->control.get());
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getToggleState());
    // triggerClick delivers the click through the message queue, so the posted messages are run
    // before the results are checked.
    toggle->triggerClick();
    deliverPostedMessages();
    ASSERT_NE (again.tooltipWindow, nullptr);
    EXPECT_EQ (again.tooltipWindow->getParentComponent(), &again.body);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_TRUE (again.settings.properties.getBoolValue ("tooltips", false));

    toggle->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (again.tooltipWindow, nullptr);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_FALSE (again.settings.properties.getBoolValue ("tooltips", true));
}

namespace
{
    /** The tooltip the framework's tooltip window would show with the
        pointer at `p` (row coordinates): that of the component under it. */
    juce::String tipAt (juce::Component& row, juce::Point<int> p)
    {
        auto* c = row.getComponentAt (p);
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        return client != nullptr ? client->getTooltip() : juce::String();
    }

    /** Points over a row: its caption and, across its control, five spots. */
    std::vector<juce::Point<int>> pointsOver (tlwk::ui::SettingsSheet::Row& row)
    {
        // The first point is over the caption at x 60. The control points sit at 10, 30, 50, 70
        // and 90 % of the control's width, for example 210 to 290 for a control 100 wide at x 200.
        std::vector<juce::Point<int>> points { { 60, row.getHeight() / 2 } };
        const auto c = row.control->getBounds();
        for (int i = 0; i < 5; ++i)
            points.push_back ({ c.getX() + c.getWidth() * (2 * i + 1) / 10, c.getCentreY() });
        return points;
    }
}

TEST (EditorWindow, SettingsRowsShowTheirTooltipOverTheirControls)
{
    EditorFixture f;
    auto& e = f.open();
    e.body.settingsButton.onClick();
    ASSERT_TRUE (e.settingsSheet.isVisible());
    for (auto* row : e.settingsSheet.rows)
    {
        SCOPED_TRACE (row->label.toStdString());
        ASSERT_NE (row->control, nullptr);
        ASSERT_TRUE (row->getTooltip().isNotEmpty());
        for (auto p : pointsOver (*row))
            EXPECT_EQ (tipAt (*row, p), row->getTooltip()) << "at " << p.toString();
    }
}

TEST (EditorWindow, OversamplingTooltipAtSmallestScaleLeavesThePointerFree)
{
    EditorFixture f;
    auto& e = f.open();
    e.setScale (0.7f);
    ASSERT_NEAR (e.scale, 0.7f, 0.001f);
    e.body.settingsButton.onClick();
    ASSERT_NE (e.tooltipWindow, nullptr);
    ASSERT_EQ (e.tooltipWindow->getParentComponent(), &e.body);

    // The tooltip window asks for its place in the body's coordinates.
    auto& row = *e.settingsSheet.rows[1];
    ASSERT_EQ (row.label, "Oversampling");
    auto& tip = *e.tooltipWindow;
    const auto area = e.body.getLocalBounds();
    int movedBeside = 0;
    for (auto p : pointsOver (row))
    {
        const auto mouse = e.body.getLocalPoint (&row, p);
        SCOPED_TRACE (mouse.toString().toStdString());
        // The bounds come from the look and feel, with the pointer in body coordinates and the
        // whole body as the limit.
        const auto r = e.lookAndFeel.getTooltipBounds (row.getTooltip(), mouse, area);
        EXPECT_TRUE (area.contains (r)) << r.toString();

        // Placed by the plain rule (below or above the pointer, moved into
        // the area), a bubble of that size lies over the pointer here.
        const int y = mouse.y + 22 + r.getHeight() > area.getBottom() ? mouse.y - r.getHeight() - 12 : mouse.y + 22;
        const bool plainCovers = juce::Rectangle<int> (mouse.x + 14, y, r.getWidth(), r.getHeight())
                                     .constrainedWithin (area).contains (mouse);
        // Room beside means the bubble fits entirely left or right of the pointer with a 14 px
        // gap.
        const bool roomBeside = mouse.x - 14 - r.getWidth() >= area.getX() || mouse.x + 14 + r.getWidth() <= area.getRight();
        if (plainCovers && roomBeside)
        {
            ++movedBeside;
            EXPECT_FALSE (r.contains (mouse)) << r.toString();
            // When both conditions hold, the bubble must avoid the pointer and keep the plain
            // rule's clamped y, so only x has moved.
            EXPECT_EQ (r.getY(), juce::jlimit (area.getY(), area.getBottom() - r.getHeight(), y)) << "only moved sideways";
        }

        // Where it must lie over the pointer (no room on either side), the
        // bubble is not what the pointer is over: the row's control stays
        // under it, so the tooltip stays open.
        tip.setBounds (r);
        tip.setVisible (true);
        // With the bubble shown at those bounds, hit testing at the pointer must find the row or
        // one of its children, never the tooltip window.
        auto* under = e.body.getComponentAt (mouse);
        EXPECT_NE (under, &tip);
        EXPECT_TRUE (under == &row || row.isParentOf (under)) << (under != nullptr ? under->getName() : "nothing");
        tip.setVisible (false);
    }
    // Fails if no point exercised the sideways move, which would otherwise let the loop pass
    // without testing it.
    EXPECT_GT (movedBeside, 0) << "the case that matters: a bubble moved beside the pointer";
}

TEST (EditorWindow, RefreshFollowsTheProcessor)
{
    EditorFixture f;
    auto& e = f.open();
    auto& b = e.body;
    // The bypass button is lit while Bypass is 0, so its toggle state is the inverse of the
    // parameter.
    EXPECT_TRUE (b.bypassButton.getToggleState()); // lit while processing
    EXPECT_FALSE (b.linkButton.getToggleState());
    EXPECT_EQ (b.gainMatchLed.getToggleState(), f.raw ("AutoGainComp") > 0.5f);
    EXPECT_FALSE (b.undoButton.isEnabled());

    f.setPlain ("Bypass", 1.0f);
    f.setPlain ("Link", 1.0f);
    f.setPlain ("AutoGainComp", 0.0f);
    f.setPlain ("Clip", 1.0f);
    f.processor->setPresetNameInState ("Warm Bus");
    f.processor->setAbSlot (1);
    // One refresh copies every change into the body: the toggles, the preset name and the A/B
    // slot.
    e.refreshFromProcessor();

    EXPECT_FALSE (b.bypassButton.getToggleState());
    EXPECT_TRUE (b.linkButton.getToggleState());
    EXPECT_FALSE (b.gainMatchLed.getToggleState());
    EXPECT_TRUE (b.clipLed.getToggleState());
    EXPECT_EQ (b.presetField.shownName, "Warm Bus");
    EXPECT_TRUE (b.abSwitch.isB);
    ASSERT_EQ (b.dimmedWhenBypassed.size(), 10u);
    for (auto* c : b.dimmedWhenBypassed)
        EXPECT_FLOAT_EQ (c->getAlpha(), 107.0f / 255.0f);
    for (juce::Component* c : { (juce::Component*) &b.bypassButton, (juce::Component*) &b.presetField, (juce::Component*) &b.abSwitch })
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    f.setPlain ("Bypass", 0.0f);
    e.refreshFromProcessor();
    for (auto* c : b.dimmedWhenBypassed)
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
}

TEST (EditorWindow, TimerRefreshesEveryEighthTick)
{
    EditorFixture f;
    auto& e = f.open();
    f.setPlain ("Link", 1.0f);
    // Only every eighth timer call refreshes from the processor. Seven calls leave the Link button
    // stale, and the eighth updates it.
    for (int i = 0; i < 7; ++i)
        e.timerCallback();
    EXPECT_FALSE (e.body.linkButton.getToggleState());
    e.timerCallback();
    EXPECT_TRUE (e.body.linkButton.getToggleState());
}

TEST (EditorWindow, ShortcutsAndEscape)
{
    EditorFixture f;
    auto& e = f.open();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct KeyCase { int code; int mods; const char* id; bool used; };
    // Ctrl with B in either case, with or without Shift, toggles Bypass, and Ctrl with G, K or L
    // toggles its own parameter. B without Ctrl, and Ctrl with Q, are not consumed and change
    // nothing.
    const KeyCase cases[] = {
        { 'b', ctrl, "Bypass", true }, { 'B', ctrl, "Bypass", true }, { 'B', ctrl | shift, "Bypass", true },
        { 'g', ctrl, "AutoGainComp", true }, { 'k', ctrl, "Clip", true }, { 'L', ctrl, "Link", true },
        { 'b', 0, "Bypass", false }, { 'B', shift, "Bypass", false }, { 'q', ctrl, "Bypass", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.code) + " mods " + juce::String (c.mods));
        const float before = f.raw (c.id);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.code, juce::ModifierKeys (c.mods), 0)), c.used);
        // A consumed key must change its parameter, and an ignored key must leave it unchanged.
        EXPECT_EQ (f.raw (c.id) != before, c.used);
    }

    // Undo / redo keys: Ctrl+Z undoes the last toggle, Ctrl+Shift+Z and Ctrl+Y redo.
    const float link = f.raw ("Link");
    // The last toggle in the table was Link, so the undo and redo keys act on it.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (ctrl), 0)));
    EXPECT_NE (f.raw ("Link"), link);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (ctrl | shift), 0)));
    EXPECT_EQ (f.raw ("Link"), link);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (ctrl), 0)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('y', juce::ModifierKeys (ctrl), 0)));
    EXPECT_EQ (f.raw ("Link"), link);
    // Z without Ctrl is not consumed and leaves Link as it is.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys(), 0)));
    EXPECT_EQ (f.raw ("Link"), link);

    // Escape closes the browser first, then finds nothing.
    e.showPresets();
    ASSERT_TRUE (e.presetBrowser.isVisible());
    // Escape with Shift is not consumed. Plain Escape closes the browser, and once nothing is open
    // it returns false.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (shift), 0)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.presetBrowser.isVisible());
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Settings sheet before the clip panel.
    e.body.clipLed.arrowPressed = true;
    e.body.clipLed.onClick();
    e.body.settingsButton.onClick();
    ASSERT_TRUE (e.settingsSheet.isVisible());
    ASSERT_TRUE (e.clipPanel.isVisible());
    // The first Escape closes the settings sheet and leaves the clip panel open. The second Escape
    // closes the panel and clears the LED's open arrow with it.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.settingsSheet.isVisible());
    EXPECT_TRUE (e.clipPanel.isVisible());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.clipPanel.isVisible());
    EXPECT_FALSE (e.body.clipLed.arrowOpen);
}

TEST (EditorWindow, AboutLinkGoesThroughTheOpener)
{
    EditorFixture f;
    auto& e = f.open();
    juce::StringArray opened;
    QuorvaneEditorTestSeam::externalOpener (e) = [&opened] (const juce::String& t) { opened.add (t); return true; };
    // The link's own address is not well formed, so a click cannot open anything through the
    // framework, and only the editor's opener runs.
    EXPECT_FALSE (e.settingsSheet.websiteLink.getAddress().isWellFormed()) << "the framework's own launch stays idle";
    e.settingsSheet.websiteLink.onClick();
    EXPECT_EQ (opened, juce::StringArray ("https://tellwick.com/quorvane"));
    EXPECT_EQ (e.settingsSheet.aboutInfo.name, "Quorvane");
    EXPECT_EQ (e.settingsSheet.aboutInfo.version, "1.5.0");
}

TEST (EditorWindow, HandsTheProductsFacesAndNamesToTheWidgets)
{
    // The widgets draw with the faces the window hands over when it opens.
    tlwk::ui::setEmbeddedTypefaces ({});
    EditorFixture f;
    auto& e = f.open();
    EXPECT_EQ (tlwk::ui::getEmbeddedTypeface (false, false), quorvaneTypefaces().text);
    EXPECT_EQ (tlwk::ui::getEmbeddedTypeface (true, true), quorvaneTypefaces().displaySemibold);
    // Restores the faces for later tests in this process, because the global setting outlives the
    // fixture.
    tlwk::ui::setEmbeddedTypefaces (quorvaneTypefaces());

    // The browser names files by the presets' own rule (either separator).
    EXPECT_EQ (e.presetBrowser.nameOf (juce::File ("/presets/old\\Warm.tlwkqp")), "Warm");
}

// Settings files written elsewhere. One the framework's XML reader would
// never return from (or read past the end of): the window opens at once as
// with no settings, and closing it (which saves) never overwrites the
// refused file. One whose document is followed by zero padding, as some file
// systems leave it after a crash: its values are read and kept, and it is
// never moved aside.
TEST (EditorWindow, OpensOverASettingsFileFromElsewhere)
{
    // Each case holds a description, the raw bytes of the settings file, the width expected on
    // open, and whether the file's values count as readable.
    struct Case { const char* what; std::string bytes; int width; bool readable; };
    const Case cases[] = {
        { "instruction inside the root", "<PROPERTIES><?x?>a</PROPERTIES>", 712, false },
        { "unterminated reference", "<PROPERTIES><VALUE name=\"uiScale\" val=\"&#x41", 712, false },
        { "zero padding after the document",
          std::string ("<PROPERTIES><VALUE name=\"uiScale\" val=\"1.25\"/><VALUE name=\"kept\" val=\"yes\"/></PROPERTIES>\r\n")
              + std::string (3, '\0'),
          890, true },   // 712 x 1.25
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f;
        const auto file = tlwk::settingsFolder().getChildFile ("Quorvane").getChildFile ("Quorvane.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        {
            // Opening and closing run under a 10 second limit.
            const testsupport::TimeLimit limit (std::chrono::seconds (10), "opening the window");
            auto& e = f.open();
            EXPECT_EQ (e.getWidth(), c.width);
            // A new scale makes the settings dirty, so closing saves, and the checks below see
            // what that save did to the file.
            e.setScale (1.5f);
            f.close();
        }
        const auto aside = file.getSiblingFile ("Quorvane.settings.unreadable");
        if (c.readable)
        {
            // For the readable file: it is never moved aside, the kept key survives the save, and
            // the new scale is stored.
            EXPECT_FALSE (aside.exists());
            EXPECT_EQ (f.storedSettings().getValue ("kept"), "yes");
            EXPECT_NEAR (f.storedSettings().getDoubleValue ("uiScale", 0.0), 1.5, 1e-4);
        }
        else
        {
            // Never overwritten: still in place, or kept aside once saving
            // gave up on it.
            const juce::String bytes (c.bytes.c_str());
            EXPECT_TRUE (file.loadFileAsString() == bytes || aside.loadFileAsString() == bytes);
        }
    }
}
