#include "KilnSoundEngine.h"

#include "patcher/TopPatcher.h"
#include "runtime/CoreObject.h"

KilnSoundEngine::KilnSoundEngine()
    : core (std::make_unique<Kiln::CoreObject> (Kiln::UniquePatcherPtr (new Kiln::TopPatcher())))
{
}

KilnSoundEngine::~KilnSoundEngine() = default;

void KilnSoundEngine::prepareToProcess (double sampleRate, int maxBlockSize, bool)
{
    // The core object always prepares with force set: every preparation of
    // the audio path re-prepares the engine, also when only the
    // oversampling changed.
    core->prepareToProcess (sampleRate, static_cast<Kiln::Index> (maxBlockSize));
}

SoundEngine::ParameterIndex KilnSoundEngine::getParameterIndexForId (const char* id)
{
    return static_cast<ParameterIndex> (core->getParameterIndexForId (id));
}

void KilnSoundEngine::setParameterValue (ParameterIndex index, double value, double time)
{
    core->setParameterValue (static_cast<Kiln::ParameterIndex> (index), value, time);
}

void KilnSoundEngine::process (const double* const* inputs, int numInputs,
                               double* const* outputs, int numOutputs, int numFrames)
{
    // The core object runs exactly two channels each way; the audio path
    // always hands it two.
    const double* ins[2] = { numInputs > 0 ? inputs[0] : nullptr, numInputs > 1 ? inputs[1] : nullptr };
    double* outs[2] = { numOutputs > 0 ? outputs[0] : nullptr, numOutputs > 1 ? outputs[1] : nullptr };
    core->process (ins, outs, static_cast<Kiln::Index> (numFrames));
}
