/*
 * Rounding, platform-backed buffer resizing and a quicksort that moves a companion list in step
 * with its keys.
 */
#include "NumericRoutines.h"
#include "PlatformInterface.h"
#include <cmath>
#include <utility>

namespace Kiln
{
double roundHalfAway (double x) noexcept
{
    if (x < 0)
        return -roundHalfAway (-x);
    // For x = 2.5, c = 3 and c - x = 0.5 is not above 0.5, so 3 is returned. For x = 2.4, c - x =
    // 0.6, giving 2.
    const double c = std::ceil (x);
    return c - x > 0.5 ? c - 1 : c;
}

SampleValue* reallocSignalBuffer (SampleValue* buffer, Index oldLength, Index newLength)
{
    auto* grown = static_cast<SampleValue*> (getPlatform()->realloc (buffer, newLength * sizeof (SampleValue)));
    // Only the newly added tail is zeroed. A shrink, or a null result, skips the fill.
    if (grown != nullptr && oldLength < newLength)
        getPlatform()->memset (grown + oldLength, 0, (newLength - oldLength) * sizeof (SampleValue));
    return grown;
}

namespace
{
// Lomuto scheme: keys no greater than the pivot collect at the left. Example: [3,1,2] with pivot 2
// becomes [1,2,3], returning 1.
std::int64_t partition (indexlist& keys, indexlist& companion, std::int64_t lo, std::int64_t hi)
{
    const double pivot = static_cast<double> (keys[static_cast<std::size_t> (hi)]);
    std::int64_t b = lo - 1;
    auto swapBoth = [&] (std::int64_t i, std::int64_t j) {
        std::swap (keys[static_cast<std::size_t> (i)], keys[static_cast<std::size_t> (j)]);
        std::swap (companion[static_cast<std::size_t> (i)], companion[static_cast<std::size_t> (j)]);
    };
    for (std::int64_t a = lo; a < hi; ++a)
    {
        if (pivot >= static_cast<double> (keys[static_cast<std::size_t> (a)]))
        {
            ++b;
            swapBoth (b, a);
        }
    }
    swapBoth (b + 1, hi);
    return b + 1;
}
}

void sortWithCompanion (indexlist& keys, indexlist& companion, std::int64_t lo, std::int64_t hi)
{
    // Recurses on the left part and loops on the right. A range with lo >= hi, such as lo 0 and hi
    // -1 for an empty list, does nothing.
    while (lo < hi)
    {
        const std::int64_t p = partition (keys, companion, lo, hi);
        sortWithCompanion (keys, companion, lo, p - 1);
        lo = p + 1;
    }
}
}
