#include "QuorvaneEditor.h"

#include "ParamsTrees.h"
#include "ui/Focus.h"

// The preset actions: the preset field's name and arrows, the browser's
// pick and its three actions, and the save and open dialogs.

namespace
{
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    const juce::String unreadableMessage { "This preset couldn't be read" };
}

void QuorvaneEditor::wirePresetActions()
{
    presetBrowser.fileToName = [] (const juce::File& f) { return presetNameFromPath (f.getFullPathName()); };

    launchChooser = [this] (const juce::String& title, const juce::File& initial, int flags,
                            std::function<void (const juce::File&)> onResult)
    {
        presetChooser = makePresetChooser (title, initial);
        presetChooser->launchAsync (flags, [onResult] (const juce::FileChooser& fc) { onResult (fc.getResult()); });
    };
    askToReplace = [this] (const juce::File& target, std::function<void (bool)> answer)
    {
        // Inside the plug-in's window, in its look: a window of its own would
        // sit centred on the screen, away from the host's window, in the
        // framework's default look. Not the framework's alert box itself:
        // that one takes the keys whenever it appears (see Question).
        replaceQuestion = std::make_unique<tlwk::ui::Question> ("Replace preset?",
                                                                "\"" + target.getFileName() + "\" already exists. Replace it?",
                                                                juce::MessageBoxIconType::QuestionIcon, this);
        replaceQuestion->setLookAndFeel (&lookAndFeel);
        replaceQuestion->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
        replaceQuestion->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        addAndMakeVisible (*replaceQuestion);
        replaceQuestion->setCentrePosition (getLocalBounds().getCentre());
        // Asked once the file dialog has answered, later than the user's
        // click: the question takes the keys only while the window still has
        // the system's focus, not from an application the user went to.
        replaceQuestion->enterModalState (tlwk::ui::windowHasFocus (*this), juce::ModalCallbackFunction::create (
            [safe = juce::Component::SafePointer<QuorvaneEditor> (this), answer] (int result)
            {
                if (safe == nullptr)
                    return;
                // Gone once answered; the window itself may go first.
                juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->replaceQuestion.reset(); });
                answer (result != 0);
            }), false);
    };
}

//==============================================================================
void QuorvaneEditor::showPresets()
{
    if (presetBrowser.isVisible())
    {
        presetBrowser.closePanel();
        return;
    }
    presetBrowser.onPick = [this] (const juce::File& f) { loadPresetWithToast (f); };
    std::vector<tlwk::ui::PresetBrowser::Action> actions {
        { "Save preset...", [this] { launchSavePresetChooser(); } },
        { "Open preset file...", [this] { launchOpenPresetChooser(); } },
        { "Show preset folder", [this] { revealPresetFolder(); } },
    };
    presetBrowser.showBrowser (body, body.presetField.getBounds(), QuorvaneProcessor::getPresetFiles(),
                               processorRef.getCurrentPresetName(), std::move (actions));
}

void QuorvaneEditor::loadPresetWithToast (const juce::File& file)
{
    beginUndoStep();
    bool ok = false;
    {
        const ApplyingStoredValues applying (*this);
        ok = processorRef.loadPresetFile (file);
    }
    flushState();
    if (! ok)
        toast.show (unreadableMessage);
    refreshFromProcessor();
}

void QuorvaneEditor::stepPreset (int delta)
{
    const auto files = QuorvaneProcessor::getPresetFiles();
    const int n = files.size();
    if (n == 0)
    {
        toast.show ("No presets saved yet");
        return;
    }
    const auto current = processorRef.getCurrentPresetName();
    int cur = -1;
    for (int k = 0; k < n; ++k)
        if (presetNameFromPath (files.getReference (k).getFullPathName()) == current)
            cur = k;

    const int i = (cur + n + delta) % n;
    loadPresetWithToast (files.getReference (i));
}

juce::File QuorvaneEditor::initialSaveFile() const
{
    // A host project can set the name to anything: keep it a plain file name
    // inside the presets folder.
    auto name = processorRef.getCurrentPresetName().removeCharacters ("/\\").replace ("..", "").trim();
    if (name.isEmpty())
        name = "Default";
    return QuorvaneProcessor::getPresetFolder().getChildFile (name);
}

std::unique_ptr<juce::FileChooser> QuorvaneEditor::makePresetChooser (const juce::String& title, const juce::File& initial)
{
    return std::make_unique<juce::FileChooser> (title, initial, "*.tlwkqp", true, false, nullptr);
}

void QuorvaneEditor::launchSavePresetChooser()
{
    launchChooser ("Save preset", initialSaveFile(), saveFlags,
                   [safe = juce::Component::SafePointer<QuorvaneEditor> (this)] (const juce::File& f)
                   {
                       if (safe != nullptr)
                           safe->saveToChosenFile (f);
                   });
}

void QuorvaneEditor::launchOpenPresetChooser()
{
    launchChooser ("Open preset", QuorvaneProcessor::getPresetFolder(), openFlags,
                   [safe = juce::Component::SafePointer<QuorvaneEditor> (this)] (const juce::File& f)
                   {
                       if (safe != nullptr)
                           safe->loadChosenPresetFile (f);
                   });
}

void QuorvaneEditor::saveToChosenFile (const juce::FileChooser& chooser) { saveToChosenFile (chooser.getResult()); }
void QuorvaneEditor::loadChosenPresetFile (const juce::FileChooser& chooser) { loadChosenPresetFile (chooser.getResult()); }

void QuorvaneEditor::saveToChosenFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    // The dialog asked about the chosen file; the extension rule may point
    // the save at another existing file, which needs its own yes.
    const auto target = QuorvaneProcessor::presetSaveTarget (file);
    if (target != file && target.exists())
    {
        if (askToReplace)
            askToReplace (target, [safe = juce::Component::SafePointer<QuorvaneEditor> (this), file] (bool yes)
            {
                if (safe != nullptr && yes)
                {
                    safe->processorRef.savePresetFile (file, QuorvaneProcessor::PresetOverwrite::confirmed);
                    safe->refreshFromProcessor();
                }
            });
        return;
    }

    processorRef.savePresetFile (file);
    refreshFromProcessor();
}

void QuorvaneEditor::loadChosenPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return;
    loadPresetWithToast (file);
}

void QuorvaneEditor::revealPresetFolder()
{
    const auto folder = QuorvaneProcessor::getPresetFolder();
    if (openExternally)
        openExternally (folder.getFullPathName());
}
