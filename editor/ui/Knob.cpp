#include "ui/Knob.h"

#include "ui/Focus.h"
#include "ui/LookAndFeel.h"

namespace tlwk::ui
{

//==============================================================================
void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    lastTouchMs = juce::Time::getMillisecondCounter();

    // The framework handles the press first: it begins the change gesture and
    // applies a double-click or Alt-click reset.
    juce::Slider::mouseDown (e);

    const auto style = getSliderStyle();
    fineDragging = isEnabled() && e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()
                   && (style == RotaryHorizontalVerticalDrag || style == LinearHorizontal || style == LinearBar);
    lastDragPosition = e.position;
    dragProportion = valueToProportionOfLength (getValue());
}

void FineSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! fineDragging)
    {
        if (isEnabled())
            juce::Slider::mouseDrag (e);
        return;
    }

    const auto delta2d = e.position - lastDragPosition;
    lastDragPosition = e.position;

    double delta, span;
    if (getSliderStyle() == RotaryHorizontalVerticalDrag)
    {
        delta = (double) delta2d.x - (double) delta2d.y;
        span = (double) getMouseDragSensitivity();
    }
    else
    {
        delta = (double) delta2d.x;
        span = (double) juce::jmax (getWidth(), 40);
    }

    const double factor = e.mods.isShiftDown() ? 0.1 : 1.0;
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + delta / span * factor);
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void FineSlider::mouseUp (const juce::MouseEvent& e)
{
    fineDragging = false;
    juce::Slider::mouseUp (e);
}

void FineSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    lastTouchMs = juce::Time::getMillisecondCounter();
    juce::Slider::mouseWheelMove (e, wheel);
}

void FineSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The second press has already begun a change gesture: the reset belongs
    // to it, where the framework would open a second one inside it.
    if (getThumbBeingDragged() < 0)
    {
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (isEnabled() && isDoubleClickReturnEnabled())
    {
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
        dragProportion = valueToProportionOfLength (getValue());
    }
}

void FineSlider::startedDragging()
{
    gestureOpen = true;
}

void FineSlider::stoppedDragging()
{
    gestureOpen = false;
}

//==============================================================================
ValueBox::ValueBox()
{
    setJustificationType (juce::Justification::centred);
    setFont (uiFont (12.5f, true));
    setColour (juce::Label::textColourId, colour (Palette::text));
    setEditable (false, true, false);
    // The framework makes an editable label a keyboard target: a click on a
    // knob would then leave the keys with the box (and the gain link would
    // take the box's focus for the user at work). The editor it opens on a
    // double-click takes the keys while the value is typed; then the window
    // has them again.
    setWantsKeyboardFocus (false);
    setTooltip ("Double-click to type a value");
}

void ValueBox::editorAboutToBeHidden (juce::TextEditor* e)
{
    juce::Label::editorAboutToBeHidden (e);

    // Once the text editor has gone (Return, Escape or a click elsewhere),
    // the nearest enclosing component that takes keys (the window) gets them
    // back, so its shortcuts work at once; only while it is on screen, and
    // only while its window still has the system's focus: the editor also
    // goes when the user clicks into another application, and the keys stay
    // there.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ValueBox> (this)]
    {
        if (safe == nullptr || ! safe->isShowing() || safe->isBeingEdited())
            return;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        for (auto* p = safe->getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (p->getWantsKeyboardFocus())
            {
                if (focused == nullptr || ! p->isParentOf (focused))
                    grabKeyboardFocusIfWindowFocused (*p);
                return;
            }
    });
}

void ValueBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    drawField (g, { 0.0f, 0.0f, (float) w, (float) h }, 4.0f, juce::Colour (0xff0c0d0f));

    if (isBeingEdited())
        return;

    auto c = findColour (juce::Label::textColourId);
    if (! isEnabled())
        c = c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * 0.5f)));

    g.setColour (c);
    g.setFont (getFont());
    g.drawFittedText (getText(), juce::Rectangle<int> (4, 0, juce::jmax (w - 8, 0), h), getJustificationType(), 1);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
            const juce::String& caption, bool bipolar, bool main)
    : label (caption)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setMouseDragSensitivity (juce::roundToInt (main ? mainSensitivity : smallSensitivity));
    slider.getProperties().set ("bipolar", bipolar);
    slider.getProperties().set ("knobStyle", main ? "main" : "small");
    slider.setScrollWheelEnabled (true);

    addAndMakeVisible (slider);

    parameter = tree.getParameter (parameterId);
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
        const auto& range = parameter->getNormalisableRange();
        const float defaultValue = range.snapToLegalValue (
            range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));
        slider.setDoubleClickReturnValue (true, (double) defaultValue, juce::ModifierKeys::altModifier);
    }

    valueBox.onTextChange = [this] { commitTypedValue(); };
    addAndMakeVisible (valueBox);

    slider.onValueChange = [this]
    {
        updateValueText();
        if (onChange)
            onChange();
    };

    updateValueText();
}

Knob::~Knob()
{
    // A drag still held when the knob goes (with its window) has a change
    // gesture open: the host must see it end. The attachment stops listening
    // first, so the slider's own drag end (sent when it goes, or on a late
    // release) reaches nothing; then the gesture ends on the parameter
    // itself, exactly once.
    const bool held = slider.isGestureOpen();
    attachment.reset();
    if (held && parameter != nullptr)
        parameter->endChangeGesture();
}

void Knob::updateValueText()
{
    if (parameter != nullptr && ! valueBox.isBeingEdited())
        valueBox.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

void Knob::commitTypedValue()
{
    if (parameter == nullptr)
        return;

    const auto text = valueBox.getText();
    float v = parameter->getValueForText (text);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const auto typed = text.trim();
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            if (choice->choices[i].startsWithIgnoreCase (typed))
            {
                const auto& range = choice->getNormalisableRange();
                v = range.convertTo0to1 (range.snapToLegalValue ((float) i));
                break;
            }
        }
    }

    slider.lastTouchMs = juce::Time::getMillisecondCounter();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (v);
    parameter->endChangeGesture();

    updateValueText();
}

void Knob::paint (juce::Graphics& g)
{
    drawLabelText (g, label, labelBounds.toFloat(), juce::Justification::centred, 10.5f,
                   colour (isEnabled() ? Palette::label : Palette::textDim), true);
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmin (h, 16);
    labelBounds = { 0, h - c, w, c };
    int r = h - c;

    if (valueBox.isVisible())
    {
        const int bw = juce::jmin (w, 78);
        const int s = juce::jmin (r, 22);
        r -= s;
        valueBox.setBounds ((w - bw) / 2, r + (s - 20) / 2, bw, 20);
        r -= juce::jmin (r, 4);
    }

    slider.setBounds (0, 0, w, r);
}

} // namespace tlwk::ui
