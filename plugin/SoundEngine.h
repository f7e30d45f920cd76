#pragma once
#include <functional>
#include <memory>

// The calls the audio path makes on the sound engine, and nothing more. The
// Kiln core object sits behind this through a thin adapter; tests put a
// recording stand-in here instead.
class SoundEngine
{
public:
    using ParameterIndex = int;

    virtual ~SoundEngine() = default;

    // Set-up thread (or message thread while processing is suspended).
    virtual void prepareToProcess (double sampleRate, int maxBlockSize, bool force) = 0;
    virtual ParameterIndex getParameterIndexForId (const char* id) = 0;

    // Audio thread. The value is queued and takes effect at the start of the
    // next process call.
    virtual void setParameterValue (ParameterIndex index, double value, double time) = 0;

    // Audio thread: non-interleaved double channels, no MIDI.
    virtual void process (const double* const* inputs, int numInputs,
                          double* const* outputs, int numOutputs,
                          int numFrames) = 0;
};

using SoundEngineFactory = std::function<std::unique_ptr<SoundEngine>()>;

// Builds the engine an audio path will own: the installed factory's, or the
// default engine when none is installed.
std::unique_ptr<SoundEngine> createSoundEngine();

// Replaces the factory process-wide (an empty function restores the default).
// Meant for tests, which run one per process.
void setSoundEngineFactory (SoundEngineFactory factory);
