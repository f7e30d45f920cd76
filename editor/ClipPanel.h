#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/Knob.h"
#include "ui/Segmented.h"

/** The popover for the output clipper: character ("ClipMode") and softness
    ("ClipKnee"), pointing down at the Clip LED. The component covers the
    whole body; it paints only its box, shadow and pointer, and closes on a
    press outside the box or on Escape. */
class ClipPanel : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener,
                  public juce::AsyncUpdater
{
public:
    explicit ClipPanel (juce::AudioProcessorValueTreeState& tree);
    ~ClipPanel() override;

    /** Opens the box above `anchor` (the LED's bounds, in this component's
        coordinates), clamped 10 px inside the edges. */
    void showAt (juce::Rectangle<int> anchor);
    void closePanel();
    void updateSoftnessText();

    /** The box outline with its pointer. */
    juce::Path outlinePath() const;

    std::function<void()> onClose;
    juce::AudioProcessorValueTreeState& tree;
    tlwk::ui::Segmented characterSelector { juce::StringArray { "Digital", "Transformer", "Diode" } };
    tlwk::ui::FineSlider softnessSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> softnessAttachment;
    juce::Rectangle<int> boxBounds;
    juce::Rectangle<int> characterLabelBounds;
    juce::Rectangle<int> softnessLabelBounds;
    juce::String softnessText;
    int arrowX = 0;

    static constexpr int boxWidth = 252;
    static constexpr int boxHeight = 118;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // May arrive on the audio thread under automation: only hands over.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipPanel)
};
