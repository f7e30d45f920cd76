/*
 * Defines the plug-in's parameters and their text, builds and tears down the processor while
 * keeping the message thread out, and runs the audio. prepareToPlay sizes the audio path and a
 * two-channel scratch buffer. processBlock reads the atomic parameter values once per block, then
 * copies each chunk of at most maxBlockSize samples into the scratch buffer, renders it and writes
 * it back. A change of the Oversampling choice reaches parameterChanged, which hands the rebuild
 * to handleAsyncUpdate on the message thread; setUpLock keeps that rebuild and prepareToPlay from
 * overlapping.
 */
#include "QuorvaneProcessor.h"
#include "QuorvaneEditor.h"
#include "InstanceHooks.h"

//==============================================================================
juce::String formatGainText (float value, int)
{
    // Only positive values get a "+", with one decimal: 6 gives "+6.0 dB", 0 gives "0.0 dB", -1.5
    // gives "-1.5 dB".
    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

float parseGainText (const juce::String& text)
{
    // Keeps digits, dots and minus signs, so "+6.0 dB" reads as 6 and "-3 dB" as -3.
    return text.retainCharacters ("0123456789.-").getFloatValue();
}

juce::String formatPercentText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

float parsePercentText (const juce::String& text)
{
    // The minus sign is dropped too, so "-20%" reads as 20; the parameter's range is 0 to 100.
    return text.retainCharacters ("0123456789.").getFloatValue();
}

juce::String formatSoftnessText (float value, int)
{
    // Values below 0.5 would round to 0, so they are shown as "Hard" instead of "0%".
    if (value < 0.5f)
        return "Hard";
    return juce::String (juce::roundToInt (value)) + "%";
}

int effectiveOversamplingIndex (int choiceIndex, double sampleRate) noexcept
{
    // Example: choice 3 ("8x") gives 3 at 48 kHz, 2 at 96 kHz and 1 at 192 kHz; choice 1 at 192
    // kHz gives -1, which is raised to 0.
    int index = choiceIndex;
    if (sampleRate > 130000.0)
        index -= 2;
    else if (sampleRate > 66000.0)
        index -= 1;
    return std::max (0, index);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout QuorvaneProcessor::createLayout()
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using FloatAttributes = juce::AudioParameterFloatAttributes;
    using Category = juce::AudioProcessorParameter::Category;

    // Input and output gain share these attributes and differ only in the host category.
    auto gainAttributes = [] (Category category)
    {
        return FloatAttributes()
            .withLabel ("dB")
            .withCategory (category)
            .withStringFromValueFunction ([] (float v, int n) { return formatGainText (v, n); })
            .withValueFromStringFunction ([] (const juce::String& t) { return parseGainText (t); });
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Bool> (juce::ParameterID { "AutoGainComp", 1 }, "Automatic Gain Compensation", true));
#ifdef QRV_INSTANCE_HOOKS
    // The parameter-state object reads each parameter's range as it adds
    // the parameter to its table. The second one lets a test stall there,
    // with the first already in the table and the state's tree not yet made.
    struct HookedBool final : Bool
    {
        using Bool::Bool;
        // Runs the hook on every read of Link's range, so any later caller of this method also
        // reaches that point.
        const juce::NormalisableRange<float>& getNormalisableRange() const override
        {
            qrv::reachInstancePoint (qrv::InstancePoint::fillingParameterTable);
            return Bool::getNormalisableRange();
        }
    };
    layout.add (std::make_unique<HookedBool> (juce::ParameterID { "Link", 1 }, "Link", false));
#else
    layout.add (std::make_unique<Bool> (juce::ParameterID { "Link", 1 }, "Link", false));
#endif
    layout.add (std::make_unique<Bool> (juce::ParameterID { "Bypass", 1 }, "Bypass", false));
    layout.add (std::make_unique<Float> (juce::ParameterID { "InputGain", 1 }, "Input Gain",
                                         juce::NormalisableRange<float> (-42.0f, 42.0f, 0.01f), 0.0f,
                                         gainAttributes (Category::inputGain)));
    layout.add (std::make_unique<Float> (juce::ParameterID { "OutputGain", 1 }, "Output Gain",
                                         juce::NormalisableRange<float> (-42.0f, 42.0f, 0.01f), 0.0f,
                                         gainAttributes (Category::outputGain)));
    layout.add (std::make_unique<Float> (juce::ParameterID { "quorvane", 1 }, "Effect Amount",
                                         juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 0.0f,
                                         FloatAttributes()
                                             .withLabel ("%")
                                             .withStringFromValueFunction ([] (float v, int n) { return formatPercentText (v, n); })
                                             .withValueFromStringFunction ([] (const juce::String& t) { return parsePercentText (t); })));
    // Changing the oversampling re-prepares the whole chain and moves the
    // latency, so hosts must not automate it.
    layout.add (std::make_unique<Choice> (juce::ParameterID { "Oversampling", 2 }, "Oversampling",
                                          juce::StringArray { "Off", "2x", "4x", "8x", "16x" }, 3,
                                          juce::AudioParameterChoiceAttributes().withAutomatable (false)));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "Clip", 2 }, "Clip", false));
    layout.add (std::make_unique<Choice> (juce::ParameterID { "ClipMode", 2 }, "Clip Mode",
                                          juce::StringArray { "Digital", "Transformer", "Diode" }, 0));
    // Stored in percent from 0 to 100 in steps of 1; processBlock scales it by 0.01 to a softness
    // of 0 to 1. Only text output is given here.
    layout.add (std::make_unique<Float> (juce::ParameterID { "ClipKnee", 2 }, "Clip Softness",
                                         juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 50.0f,
                                         FloatAttributes()
                                             .withLabel ("%")
                                             .withStringFromValueFunction ([] (float v, int n) { return formatSoftnessText (v, n); })));
    return layout;
}

//==============================================================================
QuorvaneProcessor::QuorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "QuorvaneV2", createLayout()),
      undoManager (30000, 30)
{
    // Must list the ids in the order of RawParam: rawParams[i] holds the value of rawIds[i], e.g.
    // index 7 (rawOversampling) is "Oversampling". A different order would give processBlock
    // another parameter's value.
    static constexpr const char* rawIds[numRawParams] = {
        "quorvane", "InputGain", "OutputGain", "AutoGainComp", "Clip",
        "ClipKnee", "Bypass", "Oversampling", "Link", "ClipMode"
    };
    for (int i = 0; i < numRawParams; ++i)
        rawParams[(size_t) i] = apvts.getRawParameterValue (rawIds[i]);

    apvts.addParameterListener ("Oversampling", this);
    // Lets the message thread back in only once every member and the Oversampling listener exist.
    messageThreadExclusion.release();
}

QuorvaneProcessor::~QuorvaneProcessor()
{
    // Held until the members are gone (the exclusion is destroyed last).
    messageThreadExclusion.acquire();
    // Reached with the exclusion already held, before any member goes away.
    qrv::reachInstancePoint (qrv::InstancePoint::tearingDown);

    // With the listener removed and the pending update cancelled, no oversampling rebuild can run
    // on an object being destroyed; weak references are cleared before the members go.
    apvts.removeParameterListener ("Oversampling", this);
    cancelPendingUpdate();
    masterReference.clear();
}

void QuorvaneProcessor::MessageThreadExclusion::acquire()
{
    // Without a message manager nothing dispatches timers or async
    // callbacks. The wait is unbounded: the framework's client cannot take
    // a failed construction, and it waits the same way itself when it
    // releases the processor under this lock.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Skipped without a message manager, when this thread already holds the lock (the message
    // thread itself or a caller that took it), and when already held, so a second acquire does not
    // lock twice.
    if (messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager() && ! held)
    {
        qrv::reachInstancePoint (qrv::InstancePoint::waitingForMessageThread);
        // Constructing the lock blocks until the message thread gives way.
        held.emplace();
    }
}

//==============================================================================
bool QuorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Stereo to stereo, mono to mono and mono to stereo; stereo in with mono out is refused.
    return (in == stereo && out == stereo)
        || (in == mono && out == mono)
        || (in == mono && out == stereo);
}

juce::AudioProcessorParameter* QuorvaneProcessor::getBypassParameter() const
{
    return apvts.getParameter ("Bypass");
}

juce::AudioProcessorEditor* QuorvaneProcessor::createEditor()
{
    return new QuorvaneEditor (*this);
}

//==============================================================================
void QuorvaneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Excludes handleAsyncUpdate, which rebuilds the same path from the message thread.
    const juce::ScopedLock setUp (setUpLock);
    // At least 32 samples; this is also the chunk size processBlock renders in.
    maxBlockSize = std::max (32, samplesPerBlock);
    // Keeps the choice index, not the effective one, so handleAsyncUpdate compares choices.
    lastOversamplingIndex = (int) rawParams[rawOversampling]->load();
    audioPath.prepareAudioPath (sampleRate, maxBlockSize,
                                effectiveOversamplingIndex (lastOversamplingIndex, sampleRate));
    // Sized to the maximum once here; the last argument lets processBlock shrink it per chunk
    // without reallocating.
    scratchBuffer.setSize (2, maxBlockSize, false, false, true);
    setLatencySamples (audioPath.getLatency());
    // Released only after the path and buffer are ready; the acquire load in processBlock then
    // sees them complete.
    audioPathPrepared.store (true, std::memory_order_release);
}

void QuorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A VST3 host may call setupProcessing and process without ever
    // activating the plug-in, so without prepareToPlay: the path holds no
    // buffers yet. Silence until it is prepared.
    if (! audioPathPrepared.load (std::memory_order_acquire))
    {
        buffer.clear();
        return;
    }

    EngineParams p;
    p.amount = sanitiseParameterValue (rawParams[rawAmount]->load(), 0.0f, 100.0f);
    p.inputGainDb = sanitiseParameterValue (rawParams[rawInputGain]->load(), -42.0f, 42.0f);
    p.outputGainDb = sanitiseParameterValue (rawParams[rawOutputGain]->load(), -42.0f, 42.0f);
    p.gainMatch = rawParams[rawAutoGainComp]->load() > 0.5f;
    p.clip = rawParams[rawClip]->load() > 0.5f;
    // Percent to a 0 to 1 softness: 50 becomes 0.5.
    p.clipSoftness = sanitiseParameterValue (rawParams[rawClipKnee]->load(), 0.0f, 100.0f) * 0.01f;
    // Truncated to a mode index 0, 1 or 2.
    p.clipMode = (int) sanitiseParameterValue (rawParams[rawClipMode]->load(), 0.0f, 2.0f);
    p.bypass = rawParams[rawBypass]->load() > 0.5f;

    const int numSamples = buffer.getNumSamples();
    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    if (buffer.getNumChannels() < 1)
        return;

    // With one input channel the right scratch channel copies channel 0, so the path always
    // renders two channels.
    const int secondInput = (numIn > 1 && buffer.getNumChannels() > 1) ? 1 : 0;

    // Example: 1200 samples with maxBlockSize 512 render as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const int count = std::min (maxBlockSize, numSamples - offset);
        scratchBuffer.setSize (2, count, false, false, true);

        scratchBuffer.copyFrom (0, 0, buffer, 0, offset, count);
        scratchBuffer.copyFrom (1, 0, buffer, secondInput, offset, count);

        audioPath.renderBlock (scratchBuffer, p);

        // One output channel gets the mean of left and right.
        if (numOut == 1 || buffer.getNumChannels() == 1)
        {
            float* out = buffer.getWritePointer (0, offset);
            const float* l = scratchBuffer.getReadPointer (0);
            const float* r = scratchBuffer.getReadPointer (1);
            for (int i = 0; i < count; ++i)
                out[i] = 0.5f * (l[i] + r[i]);
        }
        else
        {
            // Reached only when the buffer has at least two channels.
            buffer.copyFrom (0, offset, scratchBuffer, 0, 0, count);
            buffer.copyFrom (1, offset, scratchBuffer, 1, 0, count);
        }
    }
}

//==============================================================================
void QuorvaneProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Only the oversampling choice needs a rebuild; it is moved to handleAsyncUpdate on the
    // message thread.
    if (parameterID == "Oversampling")
        triggerAsyncUpdate();
}

void QuorvaneProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock setUp (setUpLock);
    const int index = (int) rawParams[rawOversampling]->load();
    // Repeated notifications, or a return to the choice already built, do nothing.
    if (index == lastOversamplingIndex)
        return;

    const double sampleRate = getSampleRate();
    // Without a sample rate there is nothing to build; lastOversamplingIndex stays unchanged, and
    // the next prepareToPlay reads the new choice.
    if (sampleRate <= 0.0)
        return;

    // Processing is suspended while the path is rebuilt and the latency reset, and only resumed
    // once both are done.
    suspendProcessing (true);
    lastOversamplingIndex = index;
    audioPath.prepareAudioPath (sampleRate, maxBlockSize, effectiveOversamplingIndex (index, sampleRate));
    setLatencySamples (audioPath.getLatency());
    suspendProcessing (false);

    // Hosts that compare latencies only on this call must hear about it even
    // when the figure itself happens to be unchanged.
    updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's plug-in client calls this once for each instance it creates.
    return new QuorvaneProcessor();
}
