/*
 * On bang, writes 513 values into the top patcher's table through its value and index boxes;
 * process handles no audio and only advances time. The counter yields c from 1 to 513, so j runs 0
 * to 512, folds above 256 as 512 - j, and each value is the square root of that times 0.003906.
 */
#include "patcher/TableFill.h"

#include <cmath>

namespace Kiln
{

void TopPatcher::Subpatcher_42::initialize()
{
    counter = Counter {};
    counter.count = 513.0;
    counter.startValue = 1.0;
    subtractConstant = 1.0;
    rangeLow = 0.0;
    rangeHigh = 256.0;
    reverseSubtractConstant = 512.0;
    multiplyConstant = 0.003906;
}

void TopPatcher::Subpatcher_42::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    prepareCommon (newSampleRate, maxBlockSize, force, {});
}

void TopPatcher::Subpatcher_42::process (const SampleValue* const*, Index, SampleValue* const*, Index, Index frames)
{
    vs = frames;
    updateTimeToEngine();
    sampleCounter += frames;
}

void TopPatcher::Subpatcher_42::bang()
{
    for (double i = 0.0; counter.count > i; i += 1.0)
    {
        const double c = i + counter.startValue;
        counter.lastOutput = c;
        const double j = c - subtractConstant;

        // Example: j = 300 folds to 212, giving x ≈ 0.828 and y ≈ 0.910; a non-positive x gives 0.
        const double v = (rangeLow <= j && j <= rangeHigh) ? j : reverseSubtractConstant - j;
        const double x = v * multiplyConstant;
        const double y = x <= 0.0 ? 0.0 : std::sqrt (x);

        // Each value is written before its own index is set, so it lands at
        // the index the previous step left in the writer.
        top.updateTime (currentTime);
        top.setTableValue (y);
        top.updateTime (currentTime);
        top.setTableIndex (j);
    }
}

} // namespace Kiln
