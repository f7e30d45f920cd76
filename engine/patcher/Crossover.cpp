#include "patcher/Crossover.h"

namespace Kiln
{

void TopPatcher::Subpatcher_40::Subpatcher_37::initialize()
{
    for (auto& stage : stages)
        stage = SplitStage {};
}

void TopPatcher::Subpatcher_40::Subpatcher_37::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    const bool reset = prepareCommon (newSampleRate, maxBlockSize, force, {});
    for (auto& stage : stages)
        if (! stage.setupDone || reset)
            stage.reset();
}

void TopPatcher::Subpatcher_40::Subpatcher_37::process (const SampleValue* const* inputs, Index numInputs,
                                                         SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTimeToEngine();

    SampleValue* out[6];
    for (Index k = 0; k < 6; ++k)
        out[k] = outputOrDummy (outputs, numOutputs, k);
    const SampleValue* inL = inputOrZero (inputs, numInputs, 0);
    const SampleValue* inR = inputOrZero (inputs, numInputs, 1);

    // A and B split the inputs, C and D the remainders A and B leave; all
    // four run in one loop (the remainders never reach a buffer).
    processCrossover (stages, firstFrequency, secondFrequency, sampleRate, inL, inR, out, (size_t) frames);

    sampleCounter += frames;
}

} // namespace Kiln
