#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// One plug-in instance loaded from a VST3 bundle the way a DAW loads it,
// plus the chores a DAW performs around it: parameter look-up, a message
// loop to pump, latency notices to follow, blocks to process.
class HostSession : private juce::AudioProcessorListener
{
public:
    ~HostSession() override;

    // Loads the first audio effect class of the bundle. Returns null and
    // fills error on failure.
    static std::unique_ptr<HostSession> load (const juce::String& bundlePath,
                                              double sampleRate, int blockSize,
                                              juce::String& error);

    juce::AudioPluginInstance& plugin() { return *instance; }
    const juce::PluginDescription& description() const { return desc; }

    // Finds a parameter by the plug-in's textual id (hosted VST3 ids are
    // numbers derived from it), by the numeric host id, by name (ignoring
    // case) or by index.
    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;

    // Sets a parameter from the command line: for switches and choices a
    // number is the index of the value ("Oversampling=4" is "16x"); any other
    // text goes through the plug-in's own text-to-value function.
    bool setParameterFromText (const juce::String& key, const juce::String& valueText, juce::String& error);

    bool setLayout (const juce::AudioProcessor::BusesLayout& layout);
    void prepare (double sampleRate, int blockSize);

    // Processes one block; buffer must hold the plug-in's channel count.
    void process (juce::AudioBuffer<float>& buffer);

    // Processes one silent block so queued parameter values reach the
    // plug-in, then pumps the message loop until the reported latency has
    // stayed put for quietMs. Returns the settled latency.
    int warmUpAndSettle (int quietMs = 300, int timeoutMs = 10000);

    void pumpMessages (int milliseconds);

    int getLatencyNotices() const noexcept { return latencyNotices; }
    int getNumChannels() const;

    // The host id a JUCE-built plug-in gives a textual parameter id.
    static juce::String hostIdForParameterId (const juce::String& id);

private:
    HostSession() = default;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription desc;
    double rate = 48000.0;
    int block = 512;
    int latencyNotices = 0;
    juce::MidiBuffer midi;
};
