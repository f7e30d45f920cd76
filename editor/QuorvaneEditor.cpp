/*
 * Builds the plug-in window around the body panel. The constructor adds the overlays as hidden
 * children of the body, connects the controls' callbacks to the editor's actions, and installs the
 * processor's preset-lock query and the desktop opener. It then restores the scale, syncs the
 * controls and starts a 33 ms timer. Each tick eases both meters, and every eighth tick
 * refreshFromProcessor pulls parameter, preset, undo and A/B state back into the controls.
 * keyPressed maps Escape and the Ctrl shortcuts onto the same actions as the buttons.
 */
#include "QuorvaneEditor.h"

#include "DesktopOpener.h"
#include "QuorvaneTypefaces.h"

// Construction and wiring, the timer, the refresh and the keyboard
// shortcuts. The other concerns live in QuorvaneEditorWindow.cpp,
// QuorvaneEditorActions.cpp, QuorvaneEditorSettings.cpp and
// QuorvanePresetActions.cpp.

QuorvaneEditor::QuorvaneEditor (QuorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      lookAndFeel (quorvaneTypefaces()),
      body (*this),
      settingsSheet (settings),
      clipPanel (p.apvts)
{
    // The toast lets clicks through to the controls under it and stays above the other children.
    toast.setInterceptsMouseClicks (false, false);
    toast.setAlwaysOnTop (true);

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (body);
    // The overlays are children of the body and start hidden, so they share its logical
    // coordinates.
    body.addChildComponent (settingsSheet);
    body.addChildComponent (toast);
    body.addChildComponent (clipPanel);

    // Closing the clip panel folds back the LED's arrow, which clipLedClicked opened.
    clipPanel.onClose = [this]
    {
        body.clipLed.arrowOpen = false;
        body.clipLed.repaint();
    };
    body.bypassButton.onClick = [this] { toggleParameter ("Bypass"); };
    body.linkButton.onClick = [this] { toggleParameter ("Link"); };
    body.settingsButton.onClick = [this] { settingsButtonClicked(); };
    body.gainMatchLed.onClick = [this] { toggleParameter ("AutoGainComp"); };
    body.clipLed.onClick = [this] { clipLedClicked(); };
    body.presetField.onClick = [this] { showPresets(); };
    body.presetField.onPrev = [this] { stepPreset (-1); };
    body.presetField.onNext = [this] { stepPreset (+1); };

    // The switch is matched to the processor's current slot before its handler is attached.
    if ((processorRef.abSlot == 1) != body.abSwitch.isB)
    {
        body.abSwitch.isB = processorRef.abSlot == 1;
        body.abSwitch.repaint();
    }
    body.abSwitch.onChange = [this] (bool toB) { switchAbSlot (toB); };
    body.copyButton.onClick = [this] { copyAbSlot(); };
    body.undoButton.onClick = [this] { undo(); };
    body.redoButton.onClick = [this] { redo(); };
    // A meter and its readout share one MeterData, so a reset from either one repaints the other.
    body.inputMeterView.onReset = [this] { body.inputReadout.repaint(); };
    body.inputReadout.onReset = [this] { body.inputMeterView.repaint(); };
    body.outputMeterView.onReset = [this] { body.outputReadout.repaint(); };
    body.outputReadout.onReset = [this] { body.outputMeterView.repaint(); };

    // The link keeps input plus output constant. With +6 and -2 dB the offset is 4, so raising the
    // input to +10 makes the output -6.
    gainLinkOffset = rawValue ("InputGain") + rawValue ("OutputGain");
    body.inputGainKnob.onChange = [this] { applyGainLink (true); };
    body.outputGainKnob.onChange = [this] { applyGainLink (false); };

    // For each id, the stored setting "lock.<id>" decides, false when absent. The destructor
    // removes this handler because it captures the editor.
    processorRef.isLockedForPresets = [this] (const juce::String& id)
    {
        return settings.properties.getBoolValue ("lock." + id, false);
    };

    openExternally = [] (const juce::String& target) { return tlwk::platform::openWithDesktop (target); };
    wirePresetActions();
    buildSettings();
    setTooltipsEnabled (settings.properties.getBoolValue ("tooltips", true));

    // The scale is restored first, then a full sync runs before the timer starts.
    restoreScale();
    refreshFromProcessor();
    startTimer (33);
}

QuorvaneEditor::~QuorvaneEditor()
{
    // The timer stops first, so no tick runs while members are torn down; the scale is then saved
    // even if it has not settled.
    stopTimer();
    saveScaleWhenSettled (true);
    processorRef.isLockedForPresets = nullptr;
    // Detaches the look-and-feel before the lookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
    // The browser may be a child of the body: take it out before either goes.
    presetBrowser.closePanel();
}

float QuorvaneEditor::rawValue (const juce::String& id) const
{
    // Read from the parameter itself: a widget's change handler runs inside
    // the parameter's listener calls, before the state tree's own copy of the
    // value (getRawParameterValue) has been updated.
    auto* p = processorRef.apvts.getParameter (id);
    // Float parameters give their plain value, choices their index and bools 0 or 1. Other types
    // give their denormalised value, and an unknown id gives 0.
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        return f->get();
    if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
        return (float) c->getIndex();
    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
        return b->get() ? 1.0f : 0.0f;
    if (p != nullptr)
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

//==============================================================================
void QuorvaneEditor::timerCallback()
{
    saveScaleWhenSettled (false);
    // The meters move every tick, about 30 times a second; the fuller refresh runs every eighth
    // tick, roughly every 264 ms.
    body.inputMeterView.updateBallistics();
    body.outputMeterView.updateBallistics();
    body.inputReadout.repaint();
    body.outputReadout.repaint();
    if (++tickCount % 8 == 0)
        refreshFromProcessor();
}

void QuorvaneEditor::refreshFromProcessor()
{
    const bool bypass = rawValue ("Bypass") > 0.5f;
    // The bypass button is lit while processing is active, so it shows the inverse of Bypass.
    body.bypassButton.setToggleState (! bypass, juce::dontSendNotification);
    body.linkButton.setToggleState (rawValue ("Link") > 0.5f, juce::dontSendNotification);
    body.gainMatchLed.setToggleState (rawValue ("AutoGainComp") > 0.5f, juce::dontSendNotification);
    body.clipLed.setToggleState (rawValue ("Clip") > 0.5f, juce::dontSendNotification);

    // Bypass dims the listed controls to 107/255, about 42 %. The alpha is set only when it
    // differs.
    const float alpha = bypass ? 107.0f / 255.0f : 1.0f;
    for (auto* c : body.dimmedWhenBypassed)
        if (c->getAlpha() != alpha)
            c->setAlpha (alpha);

    body.presetField.setPresetName (processorRef.getCurrentPresetName());

    body.undoButton.setEnabled (processorRef.undoManager.canUndo());
    body.redoButton.setEnabled (processorRef.undoManager.canRedo());

    const bool isB = processorRef.abSlot == 1;
    if (body.abSwitch.isB != isB)
    {
        body.abSwitch.isB = isB;
        body.abSwitch.repaint();
    }

    // Layout runs again on each refresh, then the whole body repaints.
    body.resized();
    body.repaint();
}

//==============================================================================
bool QuorvaneEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Plain Escape closes the topmost open overlay, checking the preset browser, then the settings
    // sheet, then the clip panel. With none open it returns false, so the key passes on.
    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (presetBrowser.isVisible())
            presetBrowser.closePanel();
        else if (settingsSheet.isVisible())
            settingsSheet.hideSheet();
        else if (clipPanel.isVisible())
            clipPanel.closePanel();
        else
            return false;
        return true;
    }

    // Every other shortcut needs Ctrl; without it the key is left to the parent.
    if (! mods.isCtrlDown())
        return false;

    // X11 delivers letters in lower case while Ctrl is held.
    const int upper = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
    switch (upper)
    {
        case 'B': toggleParameter ("Bypass"); return true;
        case 'G': toggleParameter ("AutoGainComp"); return true;
        case 'K': toggleParameter ("Clip"); return true;
        case 'L': toggleParameter ("Link"); return true;
        case 'H':
            // Flips the stored tooltips setting and refreshes the sheet, so its row matches.
            setTooltipsEnabled (! settings.properties.getBoolValue ("tooltips", true));
            settingsSheet.refresh();
            return true;
        case 'Y':
            redo();
            return true;
        case 'Z':
            // Ctrl+Shift+Z is a second redo shortcut beside Ctrl+Y.
            if (mods.isShiftDown())
                redo();
            else
                undo();
            return true;
        default:
            // Other Ctrl keys return false, so they reach the host.
            return false;
    }
}
