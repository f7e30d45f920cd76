#pragma once
#include "AudioPath.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

struct LegacyPresetSecrets;

// Text functions of the parameters. Each takes the value in the parameter's
// own range; the maximum length a host passes is ignored.
juce::String formatGainText (float value, int maximumLength = 0);
float parseGainText (const juce::String& text);
juce::String formatPercentText (float value, int maximumLength = 0);
float parsePercentText (const juce::String& text);
juce::String formatSoftnessText (float value, int maximumLength = 0);

// Oversampling stages for a choice index at a sample rate: one fewer above
// 66 kHz, two fewer above 130 kHz, never below 0.
int effectiveOversamplingIndex (int choiceIndex, double sampleRate) noexcept;

class QuorvaneProcessor : public juce::AudioProcessor,
                          public juce::AudioProcessorValueTreeState::Listener,
                          public juce::AsyncUpdater
{
public:
    // Indices into rawParams.
    enum RawParam
    {
        rawAmount = 0,
        rawInputGain,
        rawOutputGain,
        rawAutoGainComp,
        rawClip,
        rawClipKnee,
        rawBypass,
        rawOversampling,
        rawLink,
        rawClipMode,
        numRawParams
    };

    QuorvaneProcessor();
    ~QuorvaneProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override { return "Quorvane"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The host state chunk lives in its own source file.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The older chunk layout (no magic), read only. Never refused.
    bool readLegacyState (const void* data, int sizeInBytes);
    // Applies the "PARAM" elements of an older chunk's XML text; false when
    // the text is not (acceptable) XML, and then nothing changes.
    bool applyLegacyParamXml (const juce::String& xmlText);

    // Parameter trees and A/B slots (message thread only).
    juce::ValueTree captureParamsTree() const;
    void applyParamsTree (const juce::ValueTree& params);
    void setAbSlot (int slot);
    void copyToOtherSlot();
    void setPresetNameInState (const juce::String& name);
    juce::String getCurrentPresetName() const;

    // Preset files (message thread only).
    enum class PresetOverwrite { onlyChosenFile, confirmed };
    bool loadPresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file, const LegacyPresetSecrets& secrets);
    // Writes to presetSaveTarget (file). When that is another file than the
    // one chosen and it exists, nothing is written unless the user confirmed
    // replacing it.
    bool savePresetFile (const juce::File& file, PresetOverwrite overwrite = PresetOverwrite::onlyChosenFile);
    static juce::File presetSaveTarget (const juce::File& chosen);
    static juce::File getPresetFolder();
    static juce::Array<juce::File> getPresetFiles();

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getLastOversamplingIndex() const noexcept { return lastOversamplingIndex; }

private:
    // Keeps the plug-in's message thread out of this instance while another
    // thread builds or tears it down. On Linux the framework's VST3 client
    // creates and deletes the processor on the host's thread while its own
    // message thread already runs timers: the parameter state's timer starts
    // before its tree exists and would flush into it half-built, and its
    // callbacks (and ours) could run while the members go away. Declared
    // first so it is taken before any member is built and let go only after
    // the last one is destroyed. Nothing to do on the message thread itself,
    // or where the caller already holds the lock (the client does when the
    // component drops its reference).
    class MessageThreadExclusion
    {
    public:
        MessageThreadExclusion() { acquire(); }
        void acquire();
        void release() noexcept { held.reset(); }

    private:
        std::optional<juce::MessageManagerLock> held;
    };
    MessageThreadExclusion messageThreadExclusion;

public:
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;
    AudioPath audioPath;
    std::function<bool (const juce::String&)> isLockedForPresets;

private:
    std::array<std::atomic<float>*, numRawParams> rawParams {};
    juce::AudioBuffer<float> scratchBuffer;
    int maxBlockSize = 512;
    int lastOversamplingIndex = -1;
    // Set once the first prepareToPlay has sized the audio path.
    std::atomic<bool> audioPathPrepared { false };

public:
    int abSlot = 0;
    juce::ValueTree otherSlot;

private:
    // Preset reading (PresetFiles.cpp).
    bool presetMayApply (const juce::String& id) const;
    bool applyCurrentPreset (const juce::XmlElement& xml, const juce::File& file);
    bool applyOlderPreset (const juce::String& plainText, const juce::File& file);

    // Keeps a host's prepareToPlay and the message thread's oversampling
    // change apart. Under Linux hosts the plug-in's message thread need not
    // be the host's set-up thread, so the two can otherwise overlap. The
    // audio thread never takes it.
    juce::CriticalSection setUpLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorvaneProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneProcessor)
};
