/*
 * Wraps a single hosted VST3 instance created through the framework's plug-in format and drives it
 * the way a host's message and audio code would. load builds the session and registers it as the
 * instance's listener, so latency notices are counted from then on. Callers then set a layout,
 * restore or set parameters, prepare, and settle before processing blocks. rate and block are kept
 * from load and prepare so warmUpAndSettle can build a silent block of the right size, and the
 * destructor undoes the listener registration before releasing the instance.
 */
#include "HostSession.h"

HostSession::~HostSession()
{
    // The listener is removed first so no change callback reaches this session while the
    // instance's resources are released.
    if (instance != nullptr)
    {
        instance->removeListener (this);
        instance->releaseResources();
        instance.reset();
        // Let the plug-in's pending messages drain before the module goes.
        pumpMessages (20);
    }
}

std::unique_ptr<HostSession> HostSession::load (const juce::String& bundlePath,
                                                double sampleRate, int blockSize,
                                                juce::String& error)
{
    // A relative bundle path is resolved against the working directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath));
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "the bundle holds no VST3 plug-in: " + bundle.getFullPathName();
        return {};
    }

    // The constructor is private, so this is the only way to get a session; a failure anywhere
    // returns null with error filled.
    std::unique_ptr<HostSession> session (new HostSession());
    // Only the first description the format finds is used, whatever else the bundle holds.
    session->desc = *types.getFirst();
    session->rate = sampleRate;
    session->block = blockSize;
    session->instance = format.createInstanceFromDescription (session->desc, sampleRate, blockSize, error);
    if (session->instance == nullptr)
    {
        // The format may leave error empty on failure, so a generic message keeps the caller's
        // report from being blank.
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return {};
    }

    session->instance->addListener (session.get());
    return session;
}

// Masking clears the top bit of the 32-bit hash, so the result is always a non-negative decimal
// string; a hash of -1 (0xFFFFFFFF) yields "2147483647".
juce::String HostSession::hostIdForParameterId (const juce::String& id)
{
    // The framework's VST3 client hashes the textual id and keeps 31 bits.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

// Tries the keys in order and returns the first hit: textual or hashed id among hosted parameters,
// then the name, then a plain index. A key like "3" is therefore tried as an id and as a name
// before it is taken as index 3.
juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& key) const
{
    const auto& params = instance->getParameters();
    const auto hashed = hostIdForParameterId (key);

    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == key || hosted->getParameterID() == hashed)
                return p;

    for (auto* p : params)
        if (p->getName (1024).equalsIgnoreCase (key))
            return p;

    // Only pure digit strings are taken as indexes; an index beyond the list falls through to
    // null.
    if (key.containsOnly ("0123456789") && key.isNotEmpty())
    {
        const int index = key.getIntValue();
        if (juce::isPositiveAndBelow (index, params.size()))
            return params[index];
    }
    return nullptr;
}

bool HostSession::setParameterFromText (const juce::String& key, const juce::String& valueText, juce::String& error)
{
    auto* param = findParameter (key);
    if (param == nullptr)
    {
        error = "no parameter called " + key;
        return false;
    }

    const auto trimmed = valueText.trim();
    const bool isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+");
    float normalised;

    // Example: a choice with 5 steps and the text "3" gives 3 / 4 = 0.75, while "5" or "-1" is
    // refused. Since '.' passes the number test, "2.7" is read as index 2.
    if (param->isDiscrete() && isNumber)
    {
        // A discrete parameter reporting fewer than 2 steps is treated as an on/off switch, which
        // also keeps the division below from dividing by zero.
        const int steps = std::max (2, param->getNumSteps());
        const int index = trimmed.getIntValue();
        if (index < 0 || index >= steps)
        {
            error = "value " + trimmed + " out of range for " + param->getName (64) + " (0.." + juce::String (steps - 1) + ")";
            return false;
        }
        normalised = (float) index / (float) (steps - 1);
    }
    else
    {
        normalised = param->getValueForText (trimmed);
    }

    // Clamping keeps a text conversion that lands outside 0..1 within range; the value goes out
    // through the notifying setter, as a host's automation would.
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool HostSession::setLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    return instance->setBusesLayout (layout);
}

void HostSession::prepare (double sampleRate, int blockSize)
{
    rate = sampleRate;
    block = blockSize;
    // Rate and block size are pushed before prepareToPlay so the instance already reports them
    // while it prepares.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
}

int HostSession::getNumChannels() const
{
    // The larger of the two counts lets one buffer carry the input and, in place, the output.
    return std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

void HostSession::process (juce::AudioBuffer<float>& buffer)
{
    // MIDI is cleared on every call, so each block starts with an empty MIDI buffer and nothing
    // the plug-in wrote into it carries over.
    midi.clear();
    instance->processBlock (buffer, midi);
}

void HostSession::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

int HostSession::warmUpAndSettle (int quietMs, int timeoutMs)
{
    // The silent block uses the block size last passed to load or prepare.
    juce::AudioBuffer<float> silence (getNumChannels(), block);
    silence.clear();
    process (silence);

    const auto start = juce::Time::getMillisecondCounter();
    auto lastChange = start;
    int latency = instance->getLatencySamples();

    for (;;)
    {
        pumpMessages (10);
        const auto now = juce::Time::getMillisecondCounter();
        const int current = instance->getLatencySamples();
        if (current != latency)
        {
            latency = current;
            lastChange = now;
        }
        // Unsigned differences keep working when the millisecond counter wraps. With the defaults,
        // a latency change at 120 ms returns near 420 ms, and a latency that keeps changing
        // returns whatever was last seen once 10 s have passed.
        if (now - lastChange >= (juce::uint32) quietMs || now - start >= (juce::uint32) timeoutMs)
            return latency;
    }
}

void HostSession::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Only latency changes are counted; other change details are ignored.
    if (details.latencyChanged)
        ++latencyNotices;
}
