#include "TagHash.h"

namespace Kiln
{
std::uint32_t tagHash (const char* text) noexcept
{
    std::uint32_t h = 0;
    if (text == nullptr)
        return h;
    // Bytes count as signed chars whatever the compiler's char signedness, so
    // tags agree across platforms; unsigned arithmetic wraps modulo 2^32.
    for (const char* p = text; *p != 0; ++p)
        h = h * 65599u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));
    return h;
}
}
