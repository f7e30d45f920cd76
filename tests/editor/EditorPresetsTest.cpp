/*
 * Drives preset stepping, loading, the browser and the save and open dialogs through a real editor
 * whose preset folder lives under the fixture's throw-away home. Presets are written by the
 * processor's savePresetFile while a parameter is set through setPlain, then read back through raw
 * and the editor's visible state. The file dialogs, the replace question and the desktop opener
 * are swapped through the test seam for recorders. Each test can then call the stored result
 * callbacks itself with chosen, empty or odd files.
 */
#include "EditorFixture.h"

using namespace edtest;

namespace
{
    // Saves presets A, B and C with amounts 10, 20 and 30.
    void makeThreePresets (EditorFixture& f)
    {
        const std::pair<const char*, float> presets[] = { { "A", 10.0f }, { "B", 20.0f }, { "C", 30.0f } };
        for (auto [name, amount] : presets)
        {
            f.setPlain ("quorvane", amount);
            ASSERT_TRUE (f.processor->savePresetFile (f.presetFolder().getChildFile (juce::String (name) + ".tlwkqp")));
        }
        // Resetting the amount to 0 after saving means any later nonzero amount came from a load.
        f.setPlain ("quorvane", 0.0f);
    }

    // One recorded chooser launch: the title, the initial file and flags the editor asked for, and
    // the callback that would receive the chosen file.
    struct Launch
    {
        juce::String title;
        juce::File initial;
        int flags = -1;
        std::function<void (const juce::File&)> onResult;
    };

    void captureLaunches (QuorvaneEditor& e, std::vector<Launch>& launches)
    {
        // The launcher only records. The vector is captured by reference, so it must outlive every
        // launch the editor makes during the test.
        QuorvaneEditorTestSeam::chooserLauncher (e) = [&launches] (const juce::String& t, const juce::File& i, int fl, std::function<void (const juce::File&)> r)
        {
            launches.push_back ({ t, i, fl, std::move (r) });
        };
    }
}

TEST (EditorPresets, SteppingThroughTheFolder)
{
    struct StepCase { const char* current; int delta; const char* loaded; float amount; };
    // A current name that is not in the folder, here Default, steps to A going forward and to B
    // going back, as the last two rows expect. The named files wrap at both ends: C forward gives
    // A, and A back gives C.
    const StepCase cases[] = {
        { "B", +1, "C", 30.0f }, { "B", -1, "A", 10.0f }, { "C", +1, "A", 10.0f }, { "A", -1, "C", 30.0f },
        { "Default", +1, "A", 10.0f }, { "Default", -1, "B", 20.0f },
    };
    EditorFixture f;
    makeThreePresets (f);
    auto& e = f.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.delta));
        // The name is set in the processor state directly. Each row therefore starts from its own
        // current preset, whatever the previous row loaded.
        f.processor->setPresetNameInState (c.current);
        e.stepPreset (c.delta);
        EXPECT_EQ (f.processor->getCurrentPresetName(), c.loaded);
        EXPECT_EQ (f.raw ("quorvane"), c.amount);
        EXPECT_EQ (e.body.presetField.shownName, c.loaded);
        EXPECT_FALSE (e.toast.isVisible());
    }
}

TEST (EditorPresets, OneFileLoadsInBothDirections)
{
    EditorFixture f;
    f.setPlain ("quorvane", 44.0f);
    ASSERT_TRUE (f.processor->savePresetFile (f.presetFolder().getChildFile ("Only.tlwkqp")));
    f.setPlain ("quorvane", 0.0f);
    auto& e = f.open();
    for (int delta : { -1, +1 })
    {
        // Moving the amount away from 44 before each step makes both directions prove a fresh load
        // of the single file.
        f.setPlain ("quorvane", 1.0f);
        e.stepPreset (delta);
        EXPECT_EQ (f.raw ("quorvane"), 44.0f);
    }
}

TEST (EditorPresets, EmptyFolderShowsAMessageAndLeavesUndoAlone)
{
    EditorFixture f;
    auto& e = f.open();
    e.toggleParameter ("Link");
    // With nothing in the folder, the step only shows the message and pushes no undo step.
    e.stepPreset (+1);
    EXPECT_TRUE (e.toast.isVisible());
    EXPECT_EQ (e.toast.text, "No presets saved yet");
    // The Link step is still the one undo takes back.
    e.body.undoButton.onClick();
    EXPECT_EQ (f.raw ("Link"), 0.0f);
    EXPECT_FALSE (f.processor->undoManager.canUndo());
}

TEST (EditorPresets, CorruptFileShowsTheToastAndChangesNothing)
{
    EditorFixture f;
    const auto bad = f.presetFolder().getChildFile ("Broken.tlwkqp");
    // A truncated document: neither the root nor the attribute value is ever closed.
    ASSERT_TRUE (bad.replaceWithText ("<QuorvanePreset version=\"2\"><Params quorvane=\"77"));
    f.setPlain ("quorvane", 12.0f);
    auto& e = f.open();
    e.stepPreset (+1);
    EXPECT_TRUE (e.toast.isVisible());
    EXPECT_EQ (e.toast.text, "This preset couldn't be read");
    EXPECT_EQ (f.raw ("quorvane"), 12.0f);
    // A failed read leaves the parameters and the preset name as they were.
    EXPECT_EQ (f.processor->getCurrentPresetName(), "Default");

    e.toast.setVisible (false);
    // Loading the same file directly, rather than by stepping, shows the message again.
    e.loadPresetWithToast (bad);
    EXPECT_TRUE (e.toast.isVisible());
}

TEST (EditorPresets, UndoAfterALoadRevertsItInOneStep)
{
    EditorFixture f;
    makeThreePresets (f);
    f.setPlain ("InputGain", 0.0f);
    auto& e = f.open();
    f.setPlain ("quorvane", 5.0f);
    f.setPlain ("InputGain", 3.0f);
    e.toggleParameter ("Link");
    e.stepPreset (+1); // A
    ASSERT_EQ (f.raw ("quorvane"), 10.0f);
    // One undo must restore both values set before the load while leaving the earlier Link toggle
    // in place, so the whole load is a single undo step.
    e.body.undoButton.onClick();
    EXPECT_EQ (f.raw ("quorvane"), 5.0f);
    EXPECT_EQ (f.raw ("InputGain"), 3.0f);
    EXPECT_EQ (f.raw ("Link"), 1.0f) << "only the load is undone";
}

TEST (EditorPresets, BrowserListsFilesAndActions)
{
    EditorFixture f;
    makeThreePresets (f);
    auto& e = f.open();
    f.processor->setPresetNameInState ("B");
    e.showPresets();
    ASSERT_TRUE (e.presetBrowser.isVisible());
    // The browser opens as a child of the body, with one entry per preset file and the state's
    // name marked as current.
    EXPECT_EQ (e.presetBrowser.getParentComponent(), &e.body);
    EXPECT_EQ (e.presetBrowser.files.size(), 3);
    EXPECT_EQ (e.presetBrowser.currentName, "B");
    ASSERT_EQ (e.presetBrowser.actions.size(), 3u);
    EXPECT_EQ (e.presetBrowser.actions[0].label, "Save preset...");
    EXPECT_EQ (e.presetBrowser.actions[1].label, "Open preset file...");
    EXPECT_EQ (e.presetBrowser.actions[2].label, "Show preset folder");

    // Picking the third file loads C, whose amount is 30.
    e.presetBrowser.onPick (e.presetBrowser.files[2]);
    EXPECT_EQ (f.raw ("quorvane"), 30.0f);

    // A second click on the name closes what the first opened.
    e.showPresets();
    EXPECT_FALSE (e.presetBrowser.isVisible());
    e.showPresets();

    juce::StringArray opened;
    // The opener is replaced by a recorder. The folder action must hand it the preset folder's
    // full path.
    QuorvaneEditorTestSeam::externalOpener (e) = [&opened] (const juce::String& t) { opened.add (t); return true; };
    e.presetBrowser.actions[2].perform();
    EXPECT_EQ (opened, juce::StringArray (f.presetFolder().getFullPathName()));
}

TEST (EditorPresets, SaveDialog)
{
    EditorFixture f;
    auto& e = f.open();
    std::vector<Launch> launches;
    captureLaunches (e, launches);

    e.launchSavePresetChooser();
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0].title, "Save preset");
    EXPECT_EQ (launches[0].flags, 134);
    // With the default state, the suggested file is Default inside the preset folder.
    EXPECT_EQ (launches[0].initial, f.presetFolder().getChildFile ("Default"));

    // A name set by a host project cannot lead the dialog out of the folder.
    f.processor->setPresetNameInState ("../../etc/passwd");
    e.launchSavePresetChooser();
    EXPECT_EQ (launches[1].initial.getParentDirectory(), f.presetFolder());
    EXPECT_FALSE (launches[1].initial.getFileName().contains (".."));
    f.processor->setPresetNameInState ("..");
    EXPECT_EQ (QuorvaneEditorTestSeam::initialSaveFile (e), f.presetFolder().getChildFile ("Default"));

    // Cancelled: nothing.
    launches[0].onResult (juce::File());
    EXPECT_EQ (QuorvaneProcessor::getPresetFiles().size(), 0);

    f.setPlain ("quorvane", 61.0f);
    // A name without an extension gets the preset extension added, and the preset field shows the
    // new name.
    launches[0].onResult (f.presetFolder().getChildFile ("Mine"));
    const auto saved = f.presetFolder().getChildFile ("Mine.tlwkqp");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (e.body.presetField.shownName, "Mine");
}

TEST (EditorPresets, SaveAsksBeforeReplacingAnotherFile)
{
    EditorFixture f;
    auto& e = f.open();
    const auto existing = f.presetFolder().getChildFile ("My.tlwkqp");
    f.setPlain ("quorvane", 11.0f);
    ASSERT_TRUE (f.processor->savePresetFile (existing));
    const auto before = existing.loadFileAsString();

    std::vector<std::function<void (bool)>> questions;
    juce::File asked;
    QuorvaneEditorTestSeam::replaceQuestion (e) = [&] (const juce::File& t, std::function<void (bool)> answer)
    {
        asked = t;
        questions.push_back (std::move (answer));
    };

    f.setPlain ("quorvane", 88.0f);
    // A chosen name with a different extension maps onto the existing My.tlwkqp. The editor
    // therefore asks first and writes nothing until the answer arrives.
    QuorvaneEditorTestSeam::saveToChosenFile (e, f.presetFolder().getChildFile ("My.Preset"));
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (asked, existing);
    EXPECT_EQ (existing.loadFileAsString(), before) << "nothing written before the answer";
    // Declining leaves the file as it was. The next attempt asks again, and accepting overwrites
    // the file with the state holding amount 88.
    questions[0] (false);
    EXPECT_EQ (existing.loadFileAsString(), before);

    QuorvaneEditorTestSeam::saveToChosenFile (e, f.presetFolder().getChildFile ("My.Preset"));
    ASSERT_EQ (questions.size(), 2u);
    questions[1] (true);
    EXPECT_NE (existing.loadFileAsString(), before);

    // Choosing the file itself: the dialog already asked.
    QuorvaneEditorTestSeam::saveToChosenFile (e, existing);
    EXPECT_EQ (questions.size(), 2u);
}

TEST (EditorPresets, OpenDialog)
{
    EditorFixture f;
    makeThreePresets (f);
    auto& e = f.open();
    std::vector<Launch> launches;
    captureLaunches (e, launches);
    e.launchOpenPresetChooser();
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0].title, "Open preset");
    // Unlike the save dialog, the open dialog starts at the folder itself rather than at a file
    // inside it.
    EXPECT_EQ (launches[0].flags, 5);
    EXPECT_EQ (launches[0].initial, f.presetFolder());

    f.setPlain ("quorvane", 3.0f);
    // An empty result, a folder and a missing file are each ignored, with no message and no
    // parameter change.
    launches[0].onResult (juce::File());
    launches[0].onResult (f.presetFolder());                         // a folder
    launches[0].onResult (f.presetFolder().getChildFile ("Nope"));   // missing
    EXPECT_EQ (f.raw ("quorvane"), 3.0f);
    EXPECT_FALSE (e.toast.isVisible());

    // Any extension: the content decides.
    const auto copy = f.home.getChildFile ("b-copy.txt");
    ASSERT_TRUE (f.presetFolder().getChildFile ("B.tlwkqp").copyFileTo (copy));
    // The copy has a .txt extension and lies outside the preset folder, yet it still loads as B.
    // Undo then returns the amount to 3.
    launches[0].onResult (copy);
    EXPECT_EQ (f.raw ("quorvane"), 20.0f);
    e.body.undoButton.onClick();
    EXPECT_EQ (f.raw ("quorvane"), 3.0f);
}

TEST (EditorPresets, ChooserIsBuiltForPresets)
{
    EditorFixture f;
    auto& e = f.open();
    auto chooser = e.makePresetChooser ("Open preset", f.presetFolder());
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (chooser->getResults().isEmpty());
    // A chooser with no results must leave everything alone and show no message.
    e.loadChosenPresetFile (*chooser); // a chooser that returned nothing
    EXPECT_FALSE (e.toast.isVisible());
}
