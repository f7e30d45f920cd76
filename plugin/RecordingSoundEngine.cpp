/*
 * Passes input straight to output and appends a Call for each engine call to a log reserved up
 * front; record stays within that capacity so push_back never reallocates, counting overflow in
 * droppedCalls.
 */
#include "RecordingSoundEngine.h"
#include <algorithm>
#include <cstring>

RecordingSoundEngine::RecordingSoundEngine (size_t logCapacity)
{
    calls.reserve (logCapacity);
}

void RecordingSoundEngine::record (const Call& call) noexcept
{
    if (calls.size() < calls.capacity())
        calls.push_back (call);
    else
        ++droppedCalls;
}

void RecordingSoundEngine::prepareToProcess (double sampleRate, int maxBlockSize, bool force)
{
    preparedRate = sampleRate;
    preparedMaxBlock = maxBlockSize;
    Call call { CallKind::prepare };
    call.sampleRate = sampleRate;
    call.maxBlockSize = maxBlockSize;
    call.force = force;
    record (call);
}

SoundEngine::ParameterIndex RecordingSoundEngine::getParameterIndexForId (const char* id)
{
    lookedUpIds.emplace_back (id != nullptr ? id : "");
    Call call { CallKind::lookUp };
    // Only the id "quorvane" yields amountIndex; any other id, or null, yields -1.
    call.index = (id != nullptr && std::strcmp (id, "quorvane") == 0) ? amountIndex : -1;
    record (call);
    return call.index;
}

void RecordingSoundEngine::setParameterValue (ParameterIndex index, double value, double time)
{
    // currentValue keeps the amount clamped to 0..100 (150 becomes 100); the log keeps the raw
    // value.
    if (index == amountIndex)
        currentValue = std::clamp (value, 0.0, 100.0);

    Call call { CallKind::setValue };
    call.index = index;
    call.value = value;
    call.time = time;
    record (call);
}

void RecordingSoundEngine::process (const double* const* inputs, int numInputs,
                                    double* const* outputs, int numOutputs,
                                    int numFrames)
{
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        // An output aliasing its input is left as is; outputs past the inputs are zeroed: 2
        // inputs, 3 outputs copies 0 and 1, clears 2.
        if (ch < numInputs && inputs[ch] != outputs[ch])
            std::copy (inputs[ch], inputs[ch] + numFrames, outputs[ch]);
        else if (ch >= numInputs)
            std::fill (outputs[ch], outputs[ch] + numFrames, 0.0);
    }

    Call call { CallKind::process };
    call.numFrames = numFrames;
    record (call);
}
