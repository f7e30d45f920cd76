#include "QuorvaneEditor.h"

// What the window's controls do: the switches and LEDs, the A/B switch and
// copy, undo and redo, the gain link between the two gain knobs, the
// settings button and the clip LED's two zones. Only the switch toggles, the
// A/B switch and preset loads begin a new undo step; every other change joins
// the step that is open.

void QuorvaneEditor::flushState()
{
    // The state tree takes parameter values (and so the undo history records
    // them) only on its own timer; copying the state flushes them now.
    juce::ignoreUnused (processorRef.apvts.copyState());
}

void QuorvaneEditor::beginUndoStep()
{
    flushState();
    processorRef.undoManager.beginNewTransaction();
}

void QuorvaneEditor::undo()
{
    flushState();
    const ApplyingStoredValues applying (*this);
    processorRef.undoManager.undo();
}

void QuorvaneEditor::redo()
{
    flushState();
    const ApplyingStoredValues applying (*this);
    processorRef.undoManager.redo();
}

//==============================================================================
void QuorvaneEditor::toggleParameter (const juce::String& id)
{
    if (auto* p = processorRef.apvts.getParameter (id))
    {
        const float v = p->getValue();
        beginUndoStep();
        p->beginChangeGesture();
        p->setValueNotifyingHost (v < 0.5f ? 1.0f : 0.0f);
        p->endChangeGesture();
        flushState();
    }
    refreshFromProcessor();
    settingsSheet.refresh();
}

void QuorvaneEditor::setParameterPlain (const juce::String& id, float value)
{
    if (auto* p = processorRef.apvts.getParameter (id))
    {
        const auto& range = p->getNormalisableRange();
        p->beginChangeGesture();
        p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
        p->endChangeGesture();
        flushState();
    }
    refreshFromProcessor();
}

//==============================================================================
void QuorvaneEditor::switchAbSlot (bool toB)
{
    beginUndoStep();
    {
        const ApplyingStoredValues applying (*this);
        processorRef.setAbSlot (toB ? 1 : 0);
    }
    flushState();

    processorRef.audioPath.inputMeter.resetTruePeak();
    processorRef.audioPath.outputMeter.resetTruePeak();
    body.inputMeterView.repaint();
    body.outputMeterView.repaint();
    body.inputReadout.repaint();
    body.outputReadout.repaint();
}

void QuorvaneEditor::copyAbSlot()
{
    processorRef.copyToOtherSlot();
    body.copyButton.flash();
}

//==============================================================================
bool QuorvaneEditor::userIsMoving (tlwk::ui::Knob& knob) const
{
    // Undo, redo, a preset or the other A/B slot set both gains themselves,
    // even while the user's last touch of a knob is recent.
    if (applyingStoredValues)
        return false;
    if (knob.slider.isMouseButtonDown())
        return true;
    if (juce::Time::getMillisecondCounter() - knob.slider.lastTouchMs < 400)
        return true;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &knob.valueBox || knob.valueBox.isParentOf (focused));
}

void QuorvaneEditor::applyGainLink (bool inputMoved)
{
    if (gainLinkGuard)
        return;

    const float in = rawValue ("InputGain");
    const float out = rawValue ("OutputGain");

    if (rawValue ("Link") <= 0.5f || ! userIsMoving (inputMoved ? body.inputGainKnob : body.outputGainKnob))
    {
        gainLinkOffset = in + out;
        return;
    }

    const float moved = inputMoved ? in : out;
    const float target = juce::jlimit (-42.0f, 42.0f, gainLinkOffset - moved);

    if (auto* other = processorRef.apvts.getParameter (inputMoved ? "OutputGain" : "InputGain"))
    {
        const bool previous = gainLinkGuard;
        gainLinkGuard = true;
        other->beginChangeGesture();
        other->setValueNotifyingHost (other->convertTo0to1 (target));
        other->endChangeGesture();
        (inputMoved ? body.outputGainKnob : body.inputGainKnob).updateValueText();
        gainLinkGuard = previous;
    }

    const float in2 = rawValue ("InputGain");
    const float out2 = rawValue ("OutputGain");
    if ((in2 >= 41.99f && out2 <= -41.99f) || (out2 >= 41.99f && in2 <= -41.99f))
        gainLinkOffset = 0.0f;
}

//==============================================================================
void QuorvaneEditor::settingsButtonClicked()
{
    if (! settingsSheet.isVisible())
    {
        settingsSheet.refresh();
        if (settingsSheet.aboutPageShown)
            settingsSheet.showAboutPage (false);
        settingsSheet.setVisible (true);
        settingsSheet.toFront (true);
        if (settingsSheet.isShowing())
            settingsSheet.grabKeyboardFocus();
    }
    else
    {
        settingsSheet.hideSheet();
    }
}

void QuorvaneEditor::clipLedClicked()
{
    auto& led = body.clipLed;
    if (! led.arrowPressed)
    {
        toggleParameter ("Clip");
        return;
    }
    if (clipPanel.isVisible())
    {
        clipPanel.closePanel();
        return;
    }
    settingsSheet.setVisible (false);
    if (settingsSheet.onClose)
        settingsSheet.onClose();
    presetBrowser.closePanel();
    clipPanel.setBounds (0, 0, logicalWidth, logicalHeight);
    clipPanel.showAt (led.getBounds());
    led.arrowOpen = true;
    led.repaint();
}
