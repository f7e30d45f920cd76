/*
 * Checks SettingsSheet, a dimmed overlay with a centred panel of setting rows (toggles, a stepper,
 * a segmented control) that can carry lock icons, plus an optional About page. A fixture points
 * HOME at a fresh temporary folder before creating the AppSettings store, so the lock keys the
 * sheet writes stay out of any real settings, and restores HOME and deletes the folder afterwards.
 * Tests drive the sheet through direct calls to setSize, mouseDown, keyPressed and triggerClick.
 * Because triggerClick delivers its click through the message queue, its effects are checked only
 * after deliverPostedMessages.
 */
#include "ui/SettingsSheet.h"
#include "ui/Segmented.h"
#include "EditorTestSupport.h"

#include <cstdlib>

using namespace edtest;
using tlwk::ui::SettingsSheet;

namespace
{
    // The settings store under a throw-away home folder, so lock flags are
    // written where nothing else looks.
    struct SheetFixture
    {
        // HOME is replaced before the AppSettings object is built, so anything it resolves from
        // HOME when it is created falls inside the temporary folder.
        SheetFixture()
        {
            // Saved so that the destructor can put the variable back.
            if (const char* h = std::getenv ("HOME"))
                oldHome = h;
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            settings = std::make_unique<tlwk::AppSettings> ("QuorvaneSheetTest");
            sheet = std::make_unique<SettingsSheet> (*settings);
            // The editor's body size; the first geometry case starts from it.
            sheet->setSize (712, 560);
        }
        // The sheet was built from *settings, so it is destroyed first; HOME is restored before
        // the folder is removed.
        ~SheetFixture()
        {
            sheet.reset();
            settings.reset();
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        // The editor's five rows: three toggles, a stepper, a segmented row.
        void addFiveRows()
        {
            // Row 0 has no lock key but has a tooltip, row 1 locks under "AutoGainComp", the
            // stepper has neither, and the segmented row locks under "Oversampling".
            sheet->addToggle ("Tooltips", {}, [this] { return tooltips; }, [this] (bool b) { tooltips = b; }, "Show tips");
            sheet->addToggle ("Gain match", "AutoGainComp", [this] { return gainMatch; }, [this] (bool b) { gainMatch = b; }, "Match");
            // Each step moves the scale by 10 per unit of d, so +1, +1, -1 from 100 gives 110.
            sheet->addStepper ("Window size", {}, [this] { return juce::String (scale) + "%"; }, [this] (int d) { scale += 10 * d; }, {});
            sheet->addSegmented ("Oversampling", "Oversampling", { "Off", "2x", "4x", "8x", "16x" },
                                 [this] { return oversampling; }, [this] (int i) { oversampling = i; }, "Quality");
            sheet->addToggle ("Clip", {}, [] { return false; }, [] (bool) {}, {});
        }

        // getNonexistentChildFile picks a name that does not exist yet, so leftovers from earlier
        // runs cannot collide with this folder.
        juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("qrv-sheet-home", {}, false);
        juce::String oldHome;
        std::unique_ptr<tlwk::AppSettings> settings;
        std::unique_ptr<SettingsSheet> sheet;
        bool tooltips = true, gainMatch = false;
        // An oversampling value of 2 selects "4x" when the sheet first reads it.
        int scale = 100, oversampling = 2;
    };

    // Only the address changes between tests; everything else fills the About row and page with
    // fixed text.
    SettingsSheet::AboutInfo aboutInfo (juce::String address)
    {
        return { "Quorvane", "1.0.0", { "Design: A", "Code: B" }, "quorvane.example", std::move (address),
                 { "Legal one", "Legal two", "Legal three" } };
    }
}

// The panel is 520 wide and 46 per row plus 78 high, centred, and otherwise kept at least 20 px
// from the sides and 15 px from the top and bottom. At 712x560 that gives x (712 - 520) / 2 = 96
// and y (560 - 308) / 2 = 126. At 400x200 the panel shrinks to 360x170, leaving 170 - 56 = 114 for
// rows: 46, 46, then 22 for the third, and nothing for the rest.
TEST (SettingsSheet, PanelGeometryAndRows)
{
    struct Case { int W, H; juce::Rectangle<int> panel; std::vector<int> rowHeights; };
    const Case table[] = {
        { 712, 560, { 96, 126, 520, 308 }, { 46, 46, 46, 46, 46 } },
        { 560, 338, { 20, 15, 520, 308 }, { 46, 46, 46, 46, 46 } },
        { 400, 200, { 20, 15, 360, 170 }, { 46, 46, 22, 0, 0 } },  // short: the lower rows shrink or vanish
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.W) + "x" + juce::String (c.H));
        SheetFixture f;
        f.addFiveRows();
        f.sheet->setSize (c.W, c.H);
        EXPECT_EQ (f.sheet->panelBounds, c.panel);
        // The close button is 28 px square, 12 px below the panel's top and 40 px in from its
        // right edge.
        EXPECT_EQ (f.sheet->closeButton.getBounds(), juce::Rectangle<int> (c.panel.getRight() - 40, c.panel.getY() + 12, 28, 28));
        ASSERT_EQ (f.sheet->rows.size(), 5);
        // Rows stack from 56 px below the panel top and are inset 14 px on each side.
        int top = c.panel.getY() + 56;
        for (int i = 0; i < 5; ++i)
        {
            const auto b = f.sheet->rows[i]->getBounds();
            EXPECT_EQ (b, juce::Rectangle<int> (c.panel.getX() + 14, top, c.panel.getWidth() - 28, c.rowHeights[(size_t) i])) << "row " << i;
            top += c.rowHeights[(size_t) i];
        }
    }
}

TEST (SettingsSheet, ControlsSitAtTheRightEndAndReadAndChangeThroughTheirFunctions)
{
    SheetFixture f;
    f.addFiveRows();
    auto& rows = f.sheet->rows;
    // Row width 492, height 46: control 28 high, 8 px from the right edge.
    EXPECT_EQ (rows[1]->control->getBounds(), juce::Rectangle<int> (492 - 74 - 8, 9, 74, 28));
    EXPECT_EQ (rows[2]->control->getBounds(), juce::Rectangle<int> (492 - 132 - 8, 9, 132, 28));
    EXPECT_EQ (rows[3]->control->getBounds(), juce::Rectangle<int> (492 - 230 - 8, 9, 230, 28));

    auto* led = dynamic_cast<tlwk::ui::LedButton*> (rows[1]->control.get());
    ASSERT_NE (led, nullptr);
    EXPECT_EQ (led->getButtonText(), "Off");
    // The click reaches the setter only once the posted message is delivered.
    led->triggerClick();
    deliverPostedMessages();
    EXPECT_TRUE (f.gainMatch);
    EXPECT_EQ (led->getButtonText(), "On");
    EXPECT_TRUE (led->getToggleState());

    // A change elsewhere shows after refresh.
    f.gainMatch = false;
    f.oversampling = 4;
    f.sheet->refresh();
    EXPECT_EQ (led->getButtonText(), "Off");
    auto* seg = dynamic_cast<tlwk::ui::Segmented*> (rows[3]->control.get());
    ASSERT_NE (seg, nullptr);
    // Refresh reads the new value 4 back into the control, so "16x" is selected.
    EXPECT_EQ (seg->selectedIndex, 4);
    // x = 69, the middle of the second of five 46 px segments, so index 1 is passed to the setter.
    seg->mouseDown (mouseEvent (*seg, { 230.0f * 1.5f / 5.0f, 10.0f }));
    EXPECT_EQ (f.oversampling, 1);

    auto* stepper = dynamic_cast<SettingsSheet::Stepper*> (rows[2]->control.get());
    ASSERT_NE (stepper, nullptr);
    EXPECT_EQ (stepper->smallerButton.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    // The larger button sits at the stepper's right end: 132 - 28 = 104.
    EXPECT_EQ (stepper->largerButton.getBounds(), juce::Rectangle<int> (104, 0, 28, 28));
    stepper->largerButton.triggerClick();
    stepper->largerButton.triggerClick();
    stepper->smallerButton.triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (f.scale, 110);
}

TEST (SettingsSheet, LockIconsWriteLockKeysToTheSettingsStore)
{
    SheetFixture f;
    f.addFiveRows();
    auto& props = f.settings->properties;
    auto& lockable = *f.sheet->rows[3];   // "Oversampling"
    auto& plain = *f.sheet->rows[0];      // no lock key

    EXPECT_FALSE (f.sheet->isLocked ("Oversampling"));
    // x 10 lies on the lock icon; the first click stores the key with value "1".
    lockable.mouseDown (mouseEvent (lockable, { 10.0f, 20.0f }));
    EXPECT_TRUE (props.containsKey ("lock.Oversampling"));
    EXPECT_TRUE (f.sheet->isLocked ("Oversampling"));
    EXPECT_EQ (props.getValue ("lock.Oversampling"), "1");
    // Past the lock zone: nothing.
    lockable.mouseDown (mouseEvent (lockable, { 40.0f, 20.0f }));
    EXPECT_TRUE (f.sheet->isLocked ("Oversampling"));
    // A click on a locked row's lock unlocks it.
    lockable.mouseDown (mouseEvent (lockable, { 31.0f, 20.0f }));
    EXPECT_FALSE (f.sheet->isLocked ("Oversampling"));
    EXPECT_EQ (props.getValue ("lock.Oversampling"), "0");

    // A row without a lock key writes nothing, so the store keeps the same number of keys.
    const auto keysBefore = props.getAllProperties().size();
    plain.mouseDown (mouseEvent (plain, { 10.0f, 20.0f }));
    EXPECT_EQ (props.getAllProperties().size(), keysBefore);

    // Tooltips: the lock line only on rows that have a lock.
    EXPECT_EQ (lockable.getTooltip(), "Quality\nLock icon: save and recall this setting with presets.");
    EXPECT_EQ (plain.getTooltip(), "Show tips");
    EXPECT_EQ (f.sheet->rows[2]->getTooltip(), "");

    // The lock draws closed in the accent gradient once locked.
    const auto openImage = snapshot (lockable, 2.0f);
    lockable.mouseDown (mouseEvent (lockable, { 10.0f, 20.0f }));
    const auto closedImage = snapshot (lockable, 2.0f);
    // At scale 2 this box covers x 8..24 and y 15..31 of the row, where the icon is drawn.
    const juce::Rectangle<int> icon (16, 30, 32, 32);
    EXPECT_LT (maxChannel (openImage, icon, 0), 0x80);      // textDim 0x6c
    EXPECT_GT (maxChannel (closedImage, icon, 0), 0xb0);    // accent 0xd7 / accent2 0xfc
}

// The sheet stays visible when Escape carries shift or alt and the key is not consumed. Every way
// of closing it (an outside click, a plain Escape, the close button) hides it and calls onClose
// once, which gives three in total.
TEST (SettingsSheet, EscapeAndOutsideClicksHideAndReportTheClose)
{
    SheetFixture f;
    f.addFiveRows();
    int closes = 0;
    f.sheet->onClose = [&] { ++closes; };
    EXPECT_TRUE (f.sheet->getWantsKeyboardFocus());

    // Each close hides the sheet, so it is shown again before each path is tried.
    f.sheet->setVisible (true);
    f.sheet->mouseDown (mouseEvent (*f.sheet, { 300.0f, 200.0f }));   // inside the panel
    EXPECT_TRUE (f.sheet->isVisible());
    // (50, 50) lies outside the panel, which starts at (96, 126).
    f.sheet->mouseDown (mouseEvent (*f.sheet, { 50.0f, 50.0f }));
    EXPECT_FALSE (f.sheet->isVisible());
    EXPECT_EQ (closes, 1);

    f.sheet->setVisible (true);
    EXPECT_FALSE (f.sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_TRUE (f.sheet->isVisible());
    EXPECT_TRUE (f.sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.sheet->isVisible());

    f.sheet->setVisible (true);
    f.sheet->closeButton.triggerClick();
    deliverPostedMessages();
    EXPECT_FALSE (f.sheet->isVisible());
    EXPECT_EQ (closes, 3);
}

TEST (SettingsSheet, AboutPageAndEscapeBackToTheRows)
{
    SheetFixture f;
    f.addFiveRows();
    // setAbout appends a sixth row labelled with the name and version, and the panel grows by one
    // row.
    f.sheet->setAbout (aboutInfo ("https://quorvane.example"));
    ASSERT_EQ (f.sheet->rows.size(), 6);
    auto& aboutRow = *f.sheet->rows[5];
    EXPECT_EQ (aboutRow.label, "Quorvane 1.0.0");
    EXPECT_EQ (aboutRow.getTooltip(), "Credits, website and trademarks");
    EXPECT_EQ (f.sheet->panelBounds.getHeight(), 46 * 6 + 78);
    int closes = 0;
    f.sheet->onClose = [&] { ++closes; };
    f.sheet->setVisible (true);

    auto* chip = dynamic_cast<juce::Button*> (aboutRow.control.get());
    ASSERT_NE (chip, nullptr);
    EXPECT_EQ (chip->getButtonText(), "About");
    chip->triggerClick();
    deliverPostedMessages();
    EXPECT_TRUE (f.sheet->aboutPageShown);
    for (auto* row : f.sheet->rows)
        EXPECT_FALSE (row->isVisible());
    EXPECT_TRUE (f.sheet->backButton.isVisible());
    EXPECT_TRUE (f.sheet->websiteLink.isVisible());
    EXPECT_EQ (f.sheet->websiteLink.getButtonText(), "quorvane.example");
    EXPECT_EQ (f.sheet->websiteLink.getAddress().toString (false), "https://quorvane.example");
    // About page: 19 x 3 legal + 24 x 2 credit + 211 = 316 high, centred.
    EXPECT_EQ (f.sheet->panelBounds, juce::Rectangle<int> (96, (560 - 316) / 2, 520, 316));
    // The link is 260x28, 36 px in from the panel's left edge and 188 px below its top.
    EXPECT_EQ (f.sheet->websiteLink.getBounds(), juce::Rectangle<int> (96 + 36, 122 + 48 + 140, 260, 28));

    // Escape leaves the About page for the rows; the sheet stays.
    EXPECT_TRUE (f.sheet->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.sheet->aboutPageShown);
    EXPECT_TRUE (f.sheet->isVisible());
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (f.sheet->rows[0]->isVisible());
    EXPECT_FALSE (f.sheet->backButton.isVisible());
    EXPECT_FALSE (f.sheet->websiteLink.isVisible());

    // The back button does the same.
    f.sheet->showAboutPage (true);
    f.sheet->backButton.triggerClick();
    deliverPostedMessages();
    EXPECT_FALSE (f.sheet->aboutPageShown);
}

TEST (SettingsSheet, AboutPageWithoutAddressShowsNoLinkButKeepsItsGapAndSeparator)
{
    SheetFixture f;
    // No rows are added, so only the About row and page exist.
    f.sheet->setAbout (aboutInfo ({}));
    f.sheet->showAboutPage (true);
    EXPECT_FALSE (f.sheet->websiteLink.isVisible());

    // With no address the link is hidden, but the page keeps its full height and the same
    // separator position.
    const auto image = snapshot (*f.sheet);
    const auto& p = f.sheet->panelBounds;
    // Separator at y + 64 + 34 + 22 + 14 + 2 x 24 + 40 = y + 222.
    const int sepY = p.getY() + 222;
    const auto onLine = probe (image, (float) p.getX() + 100.0f, (float) sepY);
    const auto above = probe (image, (float) p.getX() + 100.0f, (float) sepY - 3.0f);
    EXPECT_GT (onLine.getRed(), above.getRed() + 4);
    // Dimmed outside the panel: black at 115/255.
    EXPECT_TRUE (near (probe (image, 5.0f, 5.0f), juce::Colour (0x73000000), 2));
}

TEST (SettingsSheet, WebsiteLinkOpensThroughTheFunctionItIsGiven)
{
    SheetFixture f;
    f.sheet->setAbout (aboutInfo ("https://quorvane.example"));
    f.sheet->showAboutPage (true);

    // Without a function a click opens nothing (and does not fail).
    f.sheet->websiteLink.triggerClick();
    deliverPostedMessages();

    juce::StringArray opened;
    // The function receives the link's address string.
    f.sheet->websiteLink.openAddress = [&opened] (const juce::String& a) { opened.add (a); };
    f.sheet->websiteLink.triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (opened, juce::StringArray ("https://quorvane.example"));

    // Without an address (as the editor sets it) nothing is handed on.
    f.sheet->websiteLink.setAddress ({});
    f.sheet->websiteLink.triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (opened.size(), 1);
}
