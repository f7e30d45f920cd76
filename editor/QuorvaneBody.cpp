/*
 * Builds the plug-in's main panel. The constructor binds the three knobs to the "quorvane",
 * "InputGain" and "OutputGain" parameters, gives each meter and its readout the same MeterData,
 * and makes the large text box the amount's readout and entry. resized places every control from
 * the component's size. paint draws the background, header bands, knob glow, the dB scales beside
 * the meters and the title. The editor reads the public members to wire the actions and to dim the
 * listed controls while bypassed.
 */
#include "QuorvaneBody.h"

#include "QuorvaneEditor.h"
#include "ui/LookAndFeel.h"

using tlwk::ui::colour;

namespace
{
    // The alpha goes into the top byte of an ARGB value over white or black, so whiteAt (9) is a
    // faint white wash.
    juce::Colour whiteAt (int alpha) { return juce::Colour ((juce::uint32) (((juce::uint32) alpha << 24) | 0x00ffffffu)); }
    juce::Colour blackAt (int alpha) { return juce::Colour ((juce::uint32) ((juce::uint32) alpha << 24)); }
}

QuorvaneBody::QuorvaneBody (QuorvaneEditor& e)
    : editor (e),
      amountKnob (e.processorRef.apvts, "quorvane", {}, false, true),
      inputGainKnob (e.processorRef.apvts, "InputGain", "Input", true, false),
      outputGainKnob (e.processorRef.apvts, "OutputGain", "Output", true, false),
      inputMeterView (e.processorRef.audioPath.inputMeter),
      outputMeterView (e.processorRef.audioPath.outputMeter),
      inputReadout (e.processorRef.audioPath.inputMeter),
      outputReadout (e.processorRef.audioPath.outputMeter)
{
    for (auto* c : std::initializer_list<juce::Component*> {
             &bypassButton, &settingsButton, &linkButton, &presetField, &abSwitch, &copyButton, &undoButton,
             &redoButton, &amountKnob, &amountBox, &inputGainKnob, &outputGainKnob, &inputMeterView,
             &outputMeterView, &inputReadout, &outputReadout, &gainMatchLed, &clipLed })
        addAndMakeVisible (c);

    // The editor lowers these controls' alpha while bypass is on; the header controls stay at full
    // strength.
    dimmedWhenBypassed = { &amountKnob, &amountBox, &inputGainKnob, &outputGainKnob, &inputMeterView,
                           &outputMeterView, &inputReadout, &outputReadout, &gainMatchLed, &clipLed };

    bypassButton.setTooltip ("Bypass (Ctrl+B). Latency-compensated: the dry signal stays time-aligned.");
    settingsButton.setTooltip ("Settings: size, oversampling, gain match, tooltips");
    linkButton.setTooltip ("Link input and output gain (Ctrl+L): moving one moves the other the opposite way, keeping their offset");
    copyButton.setTooltip ("Copy the current A/B slot to the other one");
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Y or Ctrl+Shift+Z)");
    presetField.setTooltip ("Presets");
    gainMatchLed.setTooltip ("Gain match (Ctrl+G): keeps the loudness of the input, so you judge the effect and not the level. "
                             "The input gain is compensated too.");
    clipLed.setTooltip ("Clip (Ctrl+K): adds an output ceiling at 0 dBFS with a soft knee, oversampled, at the very end. "
                        "Off: no ceiling, levels above 0 dBFS pass intact in floating point; the saturation itself still "
                        "reacts to how hard you drive the input. Drive the clipper with the output gain: up to about 3 dB "
                        "of clipping stays clean. The arrow opens its character (Digital, Transformer, Diode) and softness.");
    amountKnob.slider.setTooltip ("Quorvane amount. Drag (Shift: fine), mouse wheel, double-click: reset.");
    inputGainKnob.slider.setTooltip ("Input gain into Quorvane. Double-click: 0 dB.");
    outputGainKnob.slider.setTooltip ("Output gain. Double-click: 0 dB.");

    // hasArrow gives the clip LED its arrow zone; the editor's clipLedClicked tells an arrow press
    // from an LED press.
    clipLed.hasArrow = true;
    clipLed.repaint();

    // The big box under the knob is the amount's readout and entry.
    amountKnob.valueBox.setVisible (false);
    // Lays the knob out again now that its own value box is hidden.
    amountKnob.resized();

    amountBox.setFont (tlwk::ui::displayFont (42.0f));
    // The parameter parses the typed text, and the result is clamped to the normalised 0..1 range.
    // All of this happens inside one change gesture, so the host records a single edit.
    amountBox.onTextChange = [this]
    {
        if (auto* p = editor.processorRef.apvts.getParameter ("quorvane"))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValueForText (amountBox.getText())));
            p->endChangeGesture();
        }
        // A typed value that maps to the current amount ("150" at 100) moves
        // no knob, so nothing else would replace the typed text.
        updateAmountBoxText();
    };

    amountKnob.onChange = [this] { updateAmountBoxText(); };
    // Fills the box once before any knob change arrives.
    updateAmountBoxText();
}

QuorvaneBody::~QuorvaneBody() = default;

bool QuorvaneBody::bypassOn() const
{
    // Bypass counts as on above half, matching the editor's refreshFromProcessor.
    return editor.rawValue ("Bypass") > 0.5f;
}

void QuorvaneBody::updateAmountBoxText()
{
    // While the user types, the box keeps their text; onTextChange calls this again after applying
    // the entry.
    if (amountBox.isBeingEdited())
        return;
    const float amount = editor.rawValue ("quorvane");
    // The raw amount is rounded to a whole percent, so 62.6 shows as "63%".
    amountBox.setText (juce::String (juce::roundToInt (amount)) + "%", juce::dontSendNotification);
}

void QuorvaneBody::resized()
{
    const int W = getWidth(), H = getHeight();
    // The header is 46 px tall unless the component is shorter.
    const int hH = juce::jmin (H, 46);
    headerArea = { 0, 0, W, hH };

    // Header row; Rectangle::removeFrom* never hands out more than is left.
    auto row = headerArea.reduced (12, 8);
    // The left group holds bypass, settings and link, each 30 px with 4 px gaps. The right group
    // holds redo, undo, copy and the A/B switch. At 712 px wide the reduced row is 688 px; the
    // groups and spacers take 316 px, leaving 372 px for the preset field.
    bypassButton.setBounds (row.removeFromLeft (30));
    row.removeFromLeft (4);
    settingsButton.setBounds (row.removeFromLeft (30));
    row.removeFromLeft (4);
    linkButton.setBounds (row.removeFromLeft (30));
    row.removeFromRight (10);
    redoButton.setBounds (row.removeFromRight (28));
    undoButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (10);
    copyButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (2);
    abSwitch.setBounds (row.removeFromRight (78));
    row.removeFromRight (16);
    row.removeFromLeft (18);
    presetField.setBounds (row);

    // At 712 x 560 this gives y0 60, y1 546, R 672 and a meter height of 546 - 118 - 116 = 312,
    // with the gain knob placed beneath.
    const int y0 = hH + 14;
    const int y1 = y0 + juce::jmax (0, H - hH - 28);
    const int R = juce::jmax (0, W - 40);
    const int meterHeight = y1 - 118 - (y0 + 56);

    inputReadout.setBounds (26, y0, 108, 44);
    inputMeterView.setBounds (60, y0 + 56, 40, meterHeight);
    inputGainKnob.setBounds (32, y1 - 106, 96, 106);

    outputReadout.setBounds (R - 94, y0, 108, 44);
    outputMeterView.setBounds (R - 60, y0 + 56, 40, meterHeight);
    outputGainKnob.setBounds (R - 88, y1 - 106, 96, 106);

    // The centre column runs from x 150 to R - 130. At 712 wide it is 412 px wide, and its middle
    // C is 356, the middle of the component.
    centreArea = { 150, y0, juce::jmax (0, juce::jmax (0, R - 130) - 130), y1 - y0 };
    const int C = 150 + centreArea.getWidth() / 2;

    amountBox.setBounds (C - 75, y1 - 168, 150, 50);
    // The knob's 264 px height is centred halfway between the meters' top and 8 px above the box.
    // At 560 high the box top is 378, so the centre is (370 + 116) / 2 = 243 and the knob spans
    // 111 to 375.
    amountKnob.setBounds (C - 124, (amountBox.getY() - 8 + y0 + 56) / 2 - 132, 248, 264);

    // Title and bypassed notice sit below the box, centred on C, with the notice 2 px under the
    // title.
    titleArea = { C - 150, y1 - 100, 300, 26 };
    bypassedArea = { C - 190, titleArea.getBottom() + 2, 380, 14 };

    // The two LEDs sit side by side, centred on C with a 14 px gap between them.
    gainMatchLed.setBounds (C - 135, y1 - 42, 128, 30);
    clipLed.setBounds (C + 7, y1 - 42, 128, 30);
}

void QuorvaneBody::paint (juce::Graphics& g)
{
    const int W = getWidth();
    tlwk::ui::fillBackground (g, getLocalBounds().toFloat());

    // Darkens the header band, draws a darker line along its last row and a faint light line just
    // below it.
    g.setColour (blackAt (71));
    g.fillRect (headerArea);
    g.setColour (blackAt (153));
    g.fillRect (headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);
    g.setColour (whiteAt (9));
    g.fillRect (0, headerArea.getBottom(), W, 1);

    {
        const auto k = amountKnob.getBounds().toFloat();
        // A radial glow spreads from the knob's centre and fades out 40 px above the knob's top.
        // It fills an ellipse 60 px larger than the knob on each side.
        juce::ColourGradient glow (whiteAt (9), k.getCentre(), juce::Colour (0x00ffffffu),
                                   { k.getCentreX(), k.getY() - 40.0f }, true);
        g.setGradientFill (glow);
        g.fillEllipse (k.expanded (60.0f));
    }

    g.setFont (tlwk::ui::uiFont (10.0f, false));
    for (auto* meter : { &inputMeterView, &outputMeterView })
    {
        const bool isInput = meter == &inputMeterView;
        const auto m = meter->getBounds();
        // These 5 px insets match LevelMeter's, so each tick lands at the height levelToProportion
        // gives inside the meter.
        const float barBottom = (float) (m.getBottom() - 5);
        const float h = (float) juce::jmax (0, m.getHeight() - 10);
        // The input scale stands left of its meter and is right-aligned; the output scale stands
        // right of its meter and is left-aligned.
        const int labelX = isInput ? m.getX() - 38 : m.getRight() + 10;
        const auto just = (isInput ? juce::Justification::centredRight : juce::Justification::centredLeft);
        const int tickX = isInput ? m.getX() - 7 : m.getRight() + 3;

        for (int mark : { 6, 0, -6, -12, -20, -30, -40, -60 })
        {
            const float y = barBottom - levelToProportion ((float) mark) * h;
            // Positive marks get a plus sign ("+6"), and the 0 dB label is brighter than the rest.
            const auto text = (mark > 0 ? "+" : "") + juce::String (mark);
            g.setColour (colour (mark == 0 ? 0xffa3a8b1 : 0xff6c717b));
            g.drawText (text, juce::Rectangle<float> ((float) labelX, y - 6.0f, 28.0f, 12.0f), just, false);
            g.setColour (whiteAt (20));
            g.fillRect (juce::Rectangle<float> ((float) tickX, y, 4.0f, 1.0f));
        }
        g.setColour (colour (0xff6c717b));
        // "-inf" marks the bar's bottom, where levelToProportion returns 0.
        g.drawText ("-inf", juce::Rectangle<float> ((float) labelX, barBottom - 6.0f, 28.0f, 12.0f), just, false);
    }

    // Bypass dims the title to 35 % and shows the orange notice under it.
    const bool bypassed = bypassOn();
    {
        auto f = tlwk::ui::uiFont (19.0f, true);
        f.setExtraKerningFactor (0.34f);
        g.setFont (f);
        g.setColour (colour (0xffe8e9ec).withAlpha (bypassed ? 0.35f : 0.9f));
        g.drawText ("QUORVANE", titleArea, juce::Justification::centred, true);
    }
    if (bypassed)
    {
        auto f = tlwk::ui::uiFont (9.5f, true);
        f.setExtraKerningFactor (0.09f);
        g.setFont (f);
        g.setColour (colour (0xfff0a33a));
        g.drawText (juce::String ("Bypassed").toUpperCase(), bypassedArea, juce::Justification::centred, false);
    }
}
