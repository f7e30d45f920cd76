#pragma once
#include "KilnTypes.h"
#include "List.h"
#include <cstdint>

namespace Kiln
{
// Rounds halves away from zero (2.5 -> 3, -2.5 -> -3): how patchers turn time
// offsets into sample offsets.
double roundHalfAway (double x) noexcept;

// Resizes a signal buffer through the platform allocator; added elements are 0.
SampleValue* reallocSignalBuffer (SampleValue* buffer, Index oldLength, Index newLength);

// Ascending quicksort of keys[lo..hi] (inclusive), carrying companion along.
// Last element as pivot; an element equal to the pivot goes before it.
void sortWithCompanion (indexlist& keys, indexlist& companion, std::int64_t lo, std::int64_t hi);
}
