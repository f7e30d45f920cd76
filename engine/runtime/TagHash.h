#pragma once
#include <cstdint>

namespace Kiln
{
// 32-bit name hash for message tags, object ids and state keys:
// h = h * 65599 + c over the bytes read as signed chars, modulo 2^32.
std::uint32_t tagHash (const char* text) noexcept;
}
