#include "patcher/GeneratedPatcher.h"

#include "runtime/NumericRoutines.h"
#include "runtime/PlatformInterface.h"

#include <algorithm>

namespace Kiln
{

GeneratedPatcher::~GeneratedPatcher()
{
    freeSignalBuffer (zeroBuffer);
    freeSignalBuffer (dummyBuffer);
}

void GeneratedPatcher::adoptChild (GeneratedPatcher& child) noexcept
{
    child.setEngineAndParent (getEngine(), getEventTarget());
    child.parent = this;
}

void GeneratedPatcher::updateTime (MillisecondTime time) noexcept
{
    currentTime = time;
    const double ahead = time - engineTime();

    // Every block starts with the engine's own time, and most events carry
    // it too: no distance is offset 0 whatever the rate (even a rate that
    // makes 0 * rate not a number lands on 0 below).
    if (ahead == 0.0)
    {
        sampleOffset = 0;
        return;
    }

    const double offset = roundHalfAway (ahead * sampleRate * 0.001);

    // Clamp while still a double: a far-away (or not-a-number) time must
    // not reach the integer conversion.
    const auto last = static_cast<std::int64_t> (vs) - 1;
    std::int64_t result;
    if (offset >= static_cast<double> (vs))
        result = last;
    else if (offset >= 0.0)
        result = static_cast<std::int64_t> (offset);
    else
        result = 0;
    sampleOffset = result < 0 ? 0 : result;
}

ParameterValue GeneratedPatcher::convertFromNormalizedParameterValue (ParameterIndex, ParameterValue value) const
{
    return std::min (1.0, std::max (0.0, value));
}

void GeneratedPatcher::sendParameter (ParameterIndex index, bool ignoreValue)
{
    if (parent != nullptr)
        parent->sendParameter (index + parameterOffset, ignoreValue);
}

bool GeneratedPatcher::prepareCommon (double newSampleRate, Index maxBlockSize, bool force,
                                      std::initializer_list<SampleValue**> workBuffers)
{
    if (maxvs < maxBlockSize || ! buffersAllocated)
    {
        const auto oldLength = static_cast<Index> (maxvs);
        for (auto* buffer : workBuffers)
            *buffer = reallocSignalBuffer (*buffer, oldLength, maxBlockSize);
        if (parent == nullptr)
        {
            zeroBuffer = reallocSignalBuffer (zeroBuffer, oldLength, maxBlockSize);
            dummyBuffer = reallocSignalBuffer (dummyBuffer, oldLength, maxBlockSize);
        }
        buffersAllocated = true;
    }

    const bool rateOrSizeChanged = newSampleRate != sampleRate || maxBlockSize != maxvs;
    if (rateOrSizeChanged)
    {
        vs = maxvs = maxBlockSize;
        sampleRate = newSampleRate;
        samplePeriod = 1.0 / newSampleRate;
    }
    return rateOrSizeChanged || force;
}

void GeneratedPatcher::freeSignalBuffer (SampleValue*& buffer) noexcept
{
    if (buffer != nullptr)
        getPlatform()->free (buffer);
    buffer = nullptr;
}

} // namespace Kiln
