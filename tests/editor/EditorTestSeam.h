#pragma once

// The tests' one way into what the editor keeps to itself: the stand-ins for
// the display, the file dialogs, the replace question and the desktop opener,
// and the two preset helpers the dialogs call.

#include "QuorvaneEditor.h"

struct QuorvaneEditorTestSeam
{
    static auto& displayQuery() { return QuorvaneEditor::displayQuery(); }
    static auto& chooserLauncher (QuorvaneEditor& e) { return e.launchChooser; }
    static auto& replaceQuestion (QuorvaneEditor& e) { return e.askToReplace; }
    static auto& externalOpener (QuorvaneEditor& e) { return e.openExternally; }
    static juce::AlertWindow* openReplaceQuestion (QuorvaneEditor& e) { return e.replaceQuestion.get(); }

    static juce::File initialSaveFile (const QuorvaneEditor& e) { return e.initialSaveFile(); }
    static void saveToChosenFile (QuorvaneEditor& e, const juce::File& file) { e.saveToChosenFile (file); }
};
