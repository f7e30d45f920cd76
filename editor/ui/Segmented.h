#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace tlwk::ui
{

/** A row of equal segments: bound to a choice parameter with `setParameter`,
    or driven by its owner through `onChange` and `selectedIndex`. */
class Segmented : public juce::Component,
                  public juce::SettableTooltipClient,
                  private juce::AudioProcessorValueTreeState::Listener,
                  private juce::AsyncUpdater
{
public:
    explicit Segmented (juce::StringArray items);
    ~Segmented() override;

    void setParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    /** The segment under x: clicks use width / n per segment. */
    int segmentAt (float x) const;

    std::function<void (int)> onChange;
    juce::StringArray items;
    int selectedIndex = 0;
    int hoverIndex = -1;
    std::atomic<int> pendingIndex { 0 };

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    // May be called on the audio thread (automation): only stores the index
    // and hands the repaint over to the message thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState* tree = nullptr;
    juce::String parameterId;
    bool bound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};

} // namespace tlwk::ui
