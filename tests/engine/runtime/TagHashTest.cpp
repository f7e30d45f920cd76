#include "runtime/TagHash.h"
#include <gtest/gtest.h>
#include <cstdint>

namespace
{
// Expected values computed independently (h = h * 65599 + signed byte, mod 2^32).
TEST (TagHash, KnownTexts)
{
    struct Case { const char* text; std::uint32_t hash; };
    const Case cases[] = {
        { "", 0u },
        { "valin", 0x25A08786u },
        { "setup", 0x17F32C7Du },
        { "valout", 0xCD02B92Du },
        { "quorvane", 0x5B452269u },
        { "poke", 0x920F2739u },
        { "\xE9", 0xFFFFFFE9u },       // 0xE9 counts as -23
        { "a\xE9", 0x006117C8u },      // 'a' * 65599 - 23
    };
    for (const auto& c : cases)
        EXPECT_EQ (Kiln::tagHash (c.text), c.hash) << '"' << c.text << '"';
}

TEST (TagHash, KnownCollisionOfTwoTexts)
{
    // Two different texts with one tag: state keys must still compare by text.
    EXPECT_EQ (Kiln::tagHash ("yictiexy"), 0x8CBD583Eu);
    EXPECT_EQ (Kiln::tagHash ("znlhayrh"), 0x8CBD583Eu);
}
}
