#pragma once
#include <variant>

namespace Kiln
{
// The engine's wrong-kind error: a std::bad_variant_access whose text is the
// plain "bad_variant_access" callers of the engine expect (libstdc++'s own
// texts differ from one throw site to the next).
class BadVariantAccess : public std::bad_variant_access
{
public:
    const char* what() const noexcept override { return "bad_variant_access"; }
};

[[noreturn]] void throwBadVariantAccess();

// The read-only state accessors report a missing key with this exact text.
constexpr const char* mapKeyErrorText = "invalid unordered_map<K, T> key";
[[noreturn]] void throwMapKeyError();
}
