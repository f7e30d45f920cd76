#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** A framework slider with its own drag arithmetic: the position accumulates
    from the mouse movement, so Shift (a tenth of the rate) can be pressed or
    released mid-drag without a jump, and moving back past an end takes
    effect at once. Also remembers when it was last touched (the gain link
    asks for it). */
class FineSlider : public juce::Slider
{
public:
    FineSlider() = default;

    bool fineDragging = false;
    juce::uint32 lastTouchMs = 0;
    juce::Point<float> lastDragPosition;
    double dragProportion = 0.0;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** True from the drag start the framework reports for a press to its
        drag end: meanwhile a parameter attachment holds a change gesture
        open. An owner whose slider goes mid-drag (with its window) detaches
        the attachment, then ends that gesture on the parameter itself. */
    bool isGestureOpen() const noexcept { return gestureOpen; }

protected:
    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineSlider)
};

/** The label under a knob: shows the parameter's value text and takes a
    typed value on double-click. */
class ValueBox : public juce::Label
{
public:
    ValueBox();

    void paint (juce::Graphics&) override;

protected:
    /** Hands the keys back to the window once the typed value is done. */
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};

/** A rotary control bound to one parameter of the state tree, with its value
    box and an upper-case caption. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
          const juce::String& caption, bool bipolar, bool main);
    ~Knob() override;

    /** Shows the parameter's current value text (unless the box is being typed in). */
    void updateValueText();

    /** Applies the text the user typed into the value box. */
    void commitTypedValue();

    std::function<void()> onChange;
    juce::String label;
    FineSlider slider;
    ValueBox valueBox;
    juce::Rectangle<int> labelBounds;
    juce::RangedAudioParameter* parameter = nullptr;
    /** Without the undo manager: a drag or a wheel notch joins the undo
        step that is open rather than beginning one of its own. */
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    static constexpr double mainSensitivity = 320.0;
    static constexpr double smallSensitivity = 240.0;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace tlwk::ui
