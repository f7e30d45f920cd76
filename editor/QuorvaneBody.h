#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "LevelMeter.h"
#include "Readout.h"
#include "ui/Buttons.h"
#include "ui/Knob.h"
#include "ui/PresetField.h"

class QuorvaneEditor;

/** Everything the window shows on its fixed 712 x 560 layout: the header
    row, the three knobs, meters with their scales and readouts, the two
    LEDs, the title and the bypassed notice. The editor wires the actions and
    shows the body scaled. */
class QuorvaneBody : public juce::Component
{
public:
    explicit QuorvaneBody (QuorvaneEditor& editor);
    ~QuorvaneBody() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the current amount in the big box (not while it is typed in). */
    void updateAmountBoxText();

    QuorvaneEditor& editor;

    tlwk::ui::IconButton bypassButton { "Bypass", 3 };
    tlwk::ui::IconButton settingsButton { "Settings", 4 };
    tlwk::ui::IconButton linkButton { "Link", 14 };
    tlwk::ui::IconButton copyButton { "Copy", 0 };
    tlwk::ui::IconButton undoButton { "Undo", 9 };
    tlwk::ui::IconButton redoButton { "Redo", 10 };
    tlwk::ui::PresetField presetField;
    tlwk::ui::ABSwitch abSwitch;
    tlwk::ui::Knob amountKnob;
    tlwk::ui::Knob inputGainKnob;
    tlwk::ui::Knob outputGainKnob;
    tlwk::ui::ValueBox amountBox;
    LevelMeter inputMeterView;
    LevelMeter outputMeterView;
    Readout inputReadout;
    Readout outputReadout;
    tlwk::ui::LedButton gainMatchLed { "Gain match" };
    tlwk::ui::LedButton clipLed { "Clip" };

    juce::Rectangle<int> headerArea, centreArea, titleArea, bypassedArea;
    std::vector<juce::Component*> dimmedWhenBypassed;

private:
    bool bypassOn() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneBody)
};
