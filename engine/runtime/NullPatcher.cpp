/*
 * Gives the empty patcher its only behaviour: remembering the prepared settings and writing
 * silence.
 */
#include "NullPatcher.h"
#include "PlatformInterface.h"

namespace Kiln
{
void NullPatcher::prepareToProcess (double newSampleRate, Index newMaxBlockSize, bool)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
}

void NullPatcher::process (const SampleValue* const*, Index, SampleValue* const* outputs, Index numOutputs, Index frames)
{
    if (frames == 0)
        return;
    // Null output channels are skipped; every other one is zeroed for the given frames.
    for (Index channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            getPlatform()->memset (outputs[channel], 0, frames * sizeof (SampleValue));
}

void NullPatcher::destroy() { delete this; }
}
