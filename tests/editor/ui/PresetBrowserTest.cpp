#include "ui/PresetBrowser.h"
#include "ui/PresetField.h"
#include "EditorTestSupport.h"

using namespace edtest;
using tlwk::ui::PresetBrowser;

namespace
{
    // A body-sized parent with the preset field where the editor's header
    // has it; the browser opens under the field.
    struct BrowserFixture
    {
        BrowserFixture()
        {
            body.setSize (712, 560);
            field.setBounds (anchor);
            body.addAndMakeVisible (field);
            other.setBounds (20, 300, 100, 100);
            body.addAndMakeVisible (other);
        }

        static juce::Array<juce::File> presetFiles (int n)
        {
            juce::Array<juce::File> files;
            for (int i = 0; i < n; ++i)
                files.add (juce::File ("/presets/Preset " + juce::String (i).paddedLeft ('0', 2) + ".tlwkqp"));
            return files;
        }

        std::vector<PresetBrowser::Action> threeActions()
        {
            return { { "Save preset...", [this] { performed.add ("save"); } },
                     { "Open preset file...", [this] { performed.add ("open"); } },
                     { "Show presets folder", [this] { performed.add ("show"); } } };
        }

        void open (int n, const juce::String& current = "none")
        {
            browser.showBrowser (body, anchor, presetFiles (n), current, threeActions());
        }

        juce::Component body, other;
        tlwk::ui::PresetField field;
        const juce::Rectangle<int> anchor { 200, 12, 312, 30 };
        PresetBrowser browser;
        juce::StringArray performed;
    };

    juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        return d;
    }
}

TEST (PresetBrowser, HeightForNoneOneAndManyPresetsAndItsCap)
{
    struct Case { int n; int height; };
    // (max(n, 1) + 3) x 28 + 46, capped at 560 - 12 - 30 - 10 = 508.
    const Case table[] = { { 0, 158 }, { 1, 158 }, { 2, 186 }, { 10, 410 }, { 13, 494 }, { 14, 508 }, { 40, 508 } };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.n);
        BrowserFixture f;
        f.open (c.n);
        EXPECT_EQ (f.browser.getBounds(), juce::Rectangle<int> (200, 46, 312, c.height));
        EXPECT_EQ (f.browser.getParentComponent(), &f.body);
        EXPECT_TRUE (f.browser.isVisible());
        EXPECT_EQ (f.browser.anchorBounds, f.anchor);
    }

    // A parent barely taller than the field: no room, no negative size.
    BrowserFixture f;
    f.body.setSize (712, 50);
    f.open (3);
    EXPECT_EQ (f.browser.getBounds(), juce::Rectangle<int> (200, 46, 312, 0));
}

TEST (PresetBrowser, RowUnderAPoint)
{
    struct Case { int n; int scroll; int y; int row; };
    const Case table[] = {
        // No files: the list area (30..58) holds no row; actions start at 66.
        { 0, 0, 29, -1 }, { 0, 0, 30, -1 }, { 0, 0, 57, -1 }, { 0, 0, 60, -1 },
        { 0, 0, 66, 0 }, { 0, 0, 93, 0 }, { 0, 0, 94, 1 }, { 0, 0, 149, 2 }, { 0, 0, 150, -1 },
        // Three files shown whole (height 214, list 84).
        { 3, 0, 30, 0 }, { 3, 0, 85, 1 }, { 3, 0, 113, 2 }, { 3, 0, 114, -1 }, { 3, 0, 121, -1 },
        { 3, 0, 122, 3 }, { 3, 0, 205, 5 }, { 3, 0, 206, -1 }, { 3, 0, -5, -1 },
        // Forty files (list 378) scrolled by 100: row (100 + y - 30) / 28.
        { 40, 100, 30, 3 }, { 40, 100, 407, 17 }, { 40, 100, 408, -1 }, { 40, 100, 416, 40 },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.n) + " files, y " + juce::String (c.y));
        BrowserFixture f;
        f.open (c.n);
        f.browser.scrollOffset = c.scroll;
        EXPECT_EQ (f.browser.rowAt (c.y), c.row);
    }
}

TEST (PresetBrowser, OpensScrolledToTheCurrentRow)
{
    struct Case { int n; int current; int offset; };
    // listHeight 378 for 40 files: clamp (28 i - 189 + 14, 0, 28 x 40 - 378 = 742).
    const Case table[] = { { 40, 30, 665 }, { 40, 39, 742 }, { 40, 2, 0 }, { 40, 10, 105 }, { 5, 4, 0 }, { 40, -1, 0 } };
    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.n) + " files, current " + juce::String (c.current));
        BrowserFixture f;
        f.open (c.n, c.current < 0 ? juce::String ("Nothing") : "Preset " + juce::String (c.current).paddedLeft ('0', 2));
        EXPECT_EQ (f.browser.scrollOffset, c.offset);
    }
}

TEST (PresetBrowser, WheelScrolls200PixelsPerUnitClampedAtBothEnds)
{
    BrowserFixture f;
    f.open (40, "Preset 30");
    ASSERT_EQ (f.browser.scrollOffset, 665);
    const auto e = mouseEvent (f.browser, { 100.0f, 100.0f });
    struct Step { float delta; int offset; };
    const Step steps[] = { { 1.0f, 465 }, { -0.5f, 565 }, { 0.195f, 526 }, { -10.0f, 742 }, { 10.0f, 0 }, { 1.0f, 0 } };
    for (const auto& s : steps)
    {
        f.browser.mouseWheelMove (e, wheel (s.delta));
        EXPECT_EQ (f.browser.scrollOffset, s.offset) << "delta " << s.delta;
    }
    // Wheel events of other components are not the browser's.
    f.browser.mouseWheelMove (mouseEvent (f.other, { 5.0f, 5.0f }), wheel (-1.0f));
    EXPECT_EQ (f.browser.scrollOffset, 0);
}

TEST (PresetBrowser, ScrollThumbTracksTheOffset)
{
    BrowserFixture f;
    f.open (40);
    // listHeight 378: thumb height 378 x 370 / 1120 = 124.875, travel 370 - 124.875.
    const int thumbX = 312 - 6;
    auto thumbTop = [&]
    {
        const auto image = snapshot (f.browser, 4.0f);
        for (int y = 30 * 4; y < 420 * 4; ++y)
            if (image.getPixelAt (thumbX * 4 + 4, y).getRed() > 0x30)
                return (float) y / 4.0f;
        return -1.0f;
    };
    EXPECT_NEAR (thumbTop(), 34.0f, 0.5f);
    f.browser.scrollOffset = 742;
    EXPECT_NEAR (thumbTop(), 34.0f + 370.0f - 124.875f, 0.5f);
    f.browser.scrollOffset = 371;
    EXPECT_NEAR (thumbTop(), 34.0f + (370.0f - 124.875f) / 2.0f, 0.5f);

    BrowserFixture whole;
    whole.open (3);
    const auto image = snapshot (whole.browser, 4.0f);
    EXPECT_LT (maxChannel (image, { thumbX * 4, 30 * 4, 10, 84 * 4 }, 0), 0x30); // no bar when all rows fit
}

TEST (PresetBrowser, EmptyListTextAndNoPickableRow)
{
    BrowserFixture f;
    f.open (0);
    const auto image = snapshot (f.browser);
    // "No presets saved yet" in textDim on the first line of the list area.
    EXPECT_GT (maxChannel (image, { 16, 30, 150, 28 }, 0), 0x55);
    EXPECT_LT (maxChannel (image, { 16, 30, 150, 28 }, 0), 0x80);
    int picks = 0;
    f.browser.onPick = [&] (const juce::File&) { ++picks; };
    f.browser.mouseUp (mouseEvent (f.browser, { 100.0f, 44.0f }, {}));
    EXPECT_EQ (picks, 0);
    EXPECT_TRUE (f.browser.isVisible());
}

TEST (PresetBrowser, APickClosesTheBrowserBeforeTheCallbackRuns)
{
    BrowserFixture f;
    f.open (3);
    juce::File picked;
    bool openDuringPick = true;
    juce::Component* parentDuringPick = &f.body;
    f.browser.onPick = [&] (const juce::File& file)
    {
        picked = file;
        openDuringPick = f.browser.isVisible();
        parentDuringPick = f.browser.getParentComponent();
    };
    // Pressed on row 0, released on row 2: the release decides.
    f.browser.mouseDown (mouseEvent (f.browser, { 100.0f, 40.0f }));
    f.browser.mouseUp (mouseEvent (f.browser, { 100.0f, 30.0f + 2 * 28 + 5 }, {}));
    EXPECT_EQ (picked.getFileName(), "Preset 02.tlwkqp");
    EXPECT_FALSE (openDuringPick);
    EXPECT_EQ (parentDuringPick, nullptr);
    // The content stays until the next opening.
    EXPECT_EQ (f.browser.files.size(), 3);
}

TEST (PresetBrowser, TheThreeActionsAndTheGapAboveThem)
{
    for (int k = 0; k < 3; ++k)
    {
        BrowserFixture f;
        f.open (3);
        // Releasing in the gap between list and actions picks nothing.
        f.browser.mouseUp (mouseEvent (f.browser, { 100.0f, 118.0f }, {}));
        EXPECT_TRUE (f.browser.isVisible());
        EXPECT_TRUE (f.performed.isEmpty());

        bool openDuringAction = true;
        f.browser.actions[(size_t) k].perform = [&, k]
        {
            openDuringAction = f.browser.isVisible();
            f.performed.add (juce::String (k));
        };
        f.browser.mouseUp (mouseEvent (f.browser, { 100.0f, 122.0f + 28.0f * (float) k + 3.0f }, {}));
        EXPECT_EQ (f.performed, juce::StringArray (juce::String (k)));
        EXPECT_FALSE (openDuringAction);
    }
    // The callback may reopen the browser at once.
    BrowserFixture f;
    f.open (3);
    f.browser.actions[0].perform = [&] { f.open (5); };
    f.browser.mouseUp (mouseEvent (f.browser, { 100.0f, 125.0f }, {}));
    EXPECT_TRUE (f.browser.isVisible());
    EXPECT_EQ (f.browser.files.size(), 5);
    f.browser.closePanel();
}

TEST (PresetBrowser, PressOutsideClosesItAsynchronouslyButAPressOnTheFieldDoesNot)
{
    BrowserFixture f;
    f.open (3);
    // On the preset field's arrows and name: left to the field.
    f.browser.pressedElsewhere (mouseEvent (f.field, { 10.0f, 15.0f }));
    f.browser.pressedElsewhere (mouseEvent (f.field, { 150.0f, 15.0f }));
    // On the browser itself (it reaches the listener too).
    f.browser.pressedElsewhere (mouseEvent (f.browser, { 10.0f, 100.0f }));
    deliverPostedMessages();
    EXPECT_TRUE (f.browser.isVisible());

    f.browser.pressedElsewhere (mouseEvent (f.other, { 50.0f, 50.0f }));
    EXPECT_TRUE (f.browser.isVisible());   // not at once: the press finishes first
    deliverPostedMessages();
    EXPECT_FALSE (f.browser.isVisible());
    EXPECT_EQ (f.browser.getParentComponent(), nullptr);

    // An outside press whose close is still pending when the browser dies.
    auto doomed = std::make_unique<PresetBrowser>();
    doomed->showBrowser (f.body, f.anchor, {}, {}, {});
    doomed->pressedElsewhere (mouseEvent (f.other, { 50.0f, 50.0f }));
    doomed.reset();
    deliverPostedMessages();
}

TEST (PresetBrowser, EscapeClosesItAndOtherKeysGoOnToTheEditor)
{
    BrowserFixture f;
    f.open (3);
    EXPECT_TRUE (f.browser.getWantsKeyboardFocus());
    EXPECT_FALSE (f.browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (f.browser.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (f.browser.isVisible());
    EXPECT_TRUE (f.browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.browser.isVisible());
    EXPECT_EQ (f.browser.getParentComponent(), nullptr);
    f.browser.closePanel();   // safe when closed
}

TEST (PresetBrowser, FocusLossWithNothingFocusedClosesAfterTheDelay)
{
    BrowserFixture f;

    // Once as the framework's timer usually runs, once with it owing time as
    // on a busy machine (its delayed call then comes early). Times are read
    // on the safe side of each observation (before the focus loss, after a
    // look), so the checks hold however late the machine runs the timers.
    for (const bool stalled : { false, true })
    {
        SCOPED_TRACE (stalled ? "timer thread owing time" : "timer thread idle");
        f.open (3);
        if (stalled)
            stallTheMessageThread();
        const auto lost = juce::Time::getMillisecondCounter();
        f.browser.focusLost (juce::Component::focusChangedDirectly);
        while (f.browser.isVisible() && juce::Time::getMillisecondCounter() - lost < 30000)
        {
            pump (5);
            const bool visible = f.browser.isVisible();
            if (juce::Time::getMillisecondCounter() - lost < (juce::uint32) PresetBrowser::focusCheckMs)
            {
                ASSERT_TRUE (visible) << "closed before the focus check was due";
            }
        }
        EXPECT_FALSE (f.browser.isVisible());
        EXPECT_GE (juce::Time::getMillisecondCounter() - lost, (juce::uint32) PresetBrowser::focusCheckMs);
    }

    // The delayed check of a browser that is gone does nothing.
    auto doomed = std::make_unique<PresetBrowser>();
    doomed->showBrowser (f.body, f.anchor, {}, {}, {});
    doomed->focusLost (juce::Component::focusChangedDirectly);
    doomed.reset();
    pump (PresetBrowser::focusCheckMs + 100);
}

TEST (PresetBrowser, OnlyTheRowWhoseNameMatchesExactlyIsMarked)
{
    BrowserFixture f;
    juce::Array<juce::File> files { juce::File ("/presets/Warm.tlwkqp"), juce::File ("/presets/warm.tlwkp"),
                                    juce::File ("/presets/Bright.tlwkqp") };
    f.browser.showBrowser (f.body, f.anchor, files, "Warm", f.threeActions());
    const auto image = snapshot (f.browser, 2.0f);
    auto ledAt = [&] (int row)
    {
        // The LED's lit core at (18, 30 + 28 row + 14): the accent has strong red and blue.
        return maxChannel (image, { 32, (30 + 28 * row + 11) * 2, 8, 12 }, 2);
    };
    EXPECT_GT (ledAt (0), 0xb0);
    EXPECT_LT (ledAt (1), 0x40);
    EXPECT_LT (ledAt (2), 0x40);
}

TEST (PresetBrowser, HoverFollowsOnlyItsOwnEvents)
{
    BrowserFixture f;
    f.open (3);
    f.browser.mouseMove (mouseEvent (f.browser, { 100.0f, 60.0f }));
    EXPECT_EQ (f.browser.hoverRow, 1);
    f.browser.mouseMove (mouseEvent (f.other, { 100.0f, 30.0f }));
    EXPECT_EQ (f.browser.hoverRow, 1);
    f.browser.mouseMove (mouseEvent (f.browser, { 100.0f, 155.0f }));
    EXPECT_EQ (f.browser.hoverRow, 4);
    const auto image = snapshot (f.browser);
    // The hover fill lies under the second action row (y 150..178) only.
    EXPECT_GT (probe (image, 10.0f, 160.0f).getRed(), probe (image, 10.0f, 185.0f).getRed() + 3);
    f.browser.mouseExit (mouseEvent (f.browser, { 400.0f, 130.0f }));
    EXPECT_EQ (f.browser.hoverRow, -1);
    f.browser.closePanel();
}

TEST (PresetBrowser, RowsAreNamedByTheGivenFunction)
{
    BrowserFixture f;
    juce::Array<juce::File> files { juce::File ("/presets/a.tlwkqp"), juce::File ("/presets/b.tlwkqp") };
    f.browser.fileToName = [] (const juce::File& file) { return "Name " + file.getFileNameWithoutExtension().toUpperCase(); };
    EXPECT_EQ (f.browser.nameOf (files[1]), "Name B");

    // The current preset is the row whose given name matches: the second.
    f.browser.showBrowser (f.body, f.anchor, files, "Name B", f.threeActions());
    const auto image = snapshot (f.browser, 2.0f);
    auto ledAt = [&] (int row) { return maxChannel (image, { 32, (30 + 28 * row + 11) * 2, 8, 12 }, 2); };
    EXPECT_LT (ledAt (0), 0x40);
    EXPECT_GT (ledAt (1), 0xb0);

    // Without a function: the file name without its extension.
    f.browser.fileToName = nullptr;
    EXPECT_EQ (f.browser.nameOf (files[0]), "a");
}
