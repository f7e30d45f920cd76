/*
 * Tests PlatformInterfaceStdLib, the standard-library platform that getPlatform returns by
 * default, and TextBuffer. The checks pin behaviour that callers can rely on: strcmp gives only
 * -1, 0 or 1 over unsigned bytes, realloc frees on size zero, memcpy copes with overlap, toString
 * returns the full length with 32-bit long forms, and error kinds map to fixed exception types.
 * Printing is checked through a subclass that captures printMessage, and setPlatform falls back to
 * the built-in object on null. TextBuffer's growth rule is traced step by step.
 */
#include "runtime/PlatformInterface.h"
#include "runtime/TextBuffer.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Kiln::PlatformInterfaceStdLib;

// A platform that records what it prints instead of writing to stdout.
struct RecordingPlatform : PlatformInterfaceStdLib
{
    // Only printMessage is replaced, so any output that passes through it is captured in printed.
    void printMessage (const char* text) override { printed.emplace_back (text); }
    std::vector<std::string> printed;
};

TEST (PlatformStrcmp, ComparesUnsignedBytesAndReturnsMinusOneZeroOne)
{
    PlatformInterfaceStdLib p;
    struct Case { const char* a; const char* b; int expected; };
    // Each case names the pair on failure, since the byte escapes make failing pairs hard to tell
    // apart.
    const Case cases[] = {
        { "a", "b", -1 },
        { "b", "a", 1 },
        { "ab", "ab", 0 },
        { "", "", 0 },
        { "ab", "abc", -1 },          // the shorter text ends first
        { "abc", "ab", 1 },
        { "\xE9", "z", 1 },           // 0xE9 is above 'z' as an unsigned byte
        { "z", "\xE9", -1 },
        { "a\x80", "a\x7F", 1 },
        { "zzzz", "a", 1 },           // never the byte difference itself
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.strcmp (c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST (PlatformRealloc, SizeZeroFreesAndReturnsNull)
{
    PlatformInterfaceStdLib p;
    EXPECT_EQ (p.realloc (nullptr, 0), nullptr);

    void* block = p.malloc (64);
    ASSERT_NE (block, nullptr);
    // Under AddressSanitizer a leak here would fail the run: the block must be freed.
    EXPECT_EQ (p.realloc (block, 0), nullptr);

    auto* grown = static_cast<char*> (p.realloc (nullptr, 16));
    ASSERT_NE (grown, nullptr);
    std::memset (grown, 7, 16);
    // Growing from 16 to 4096 bytes must keep the first 16 bytes, checked at index 15.
    grown = static_cast<char*> (p.realloc (grown, 4096));
    ASSERT_NE (grown, nullptr);
    EXPECT_EQ (grown[15], 7);
    p.free (grown);
}

TEST (PlatformMemcpy, HandlesOverlappingRangesBothWays)
{
    PlatformInterfaceStdLib p;
    char forward[] = "0123456789";
    // Traced: copying 6 bytes from offset 0 to offset 2 must read "012345" before overwriting it,
    // giving "01", "012345", "89".
    EXPECT_EQ (p.memcpy (forward + 2, forward, 6), forward + 2);
    EXPECT_STREQ (forward, "0101234589");

    char backward[] = "0123456789";
    // Copying 7 bytes from offset 3 to offset 0 gives "3456789" followed by the untouched tail
    // "789".
    p.memcpy (backward, backward + 3, 7);
    EXPECT_STREQ (backward, "3456789789");

    char viaMemmove[] = "abcdef";
    p.memmove (viaMemmove + 1, viaMemmove, 4);
    EXPECT_STREQ (viaMemmove, "aabcdf");
}

TEST (PlatformTextCalls, StrlenStrcpyMemset)
{
    PlatformInterfaceStdLib p;
    char buffer[8];
    EXPECT_EQ (p.strcpy (buffer, "kiln"), buffer);
    EXPECT_STREQ (buffer, "kiln");
    EXPECT_EQ (p.strlen (buffer), 4u);
    p.memset (buffer, 'x', 3);
    // Only the first 3 bytes are overwritten; the 'n' and the terminator remain.
    EXPECT_STREQ (buffer, "xxxn");
}

TEST (PlatformToString, NumberFormats)
{
    PlatformInterfaceStdLib p;
    char b[64];
    auto text = [&] (auto value) {
        const int n = p.toString (b, sizeof (b), value);
        // The returned count must equal the length actually written, checked against strlen.
        EXPECT_EQ (n, static_cast<int> (std::strlen (b)));
        return std::string (b);
    };

    EXPECT_EQ (text (255ull), "255");
    EXPECT_EQ (text (18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ (text (-9000000000ll), "-9000000000");
    EXPECT_EQ (text (std::uint32_t { 4294967295u }), "4294967295");
    EXPECT_EQ (text (std::int32_t { -42 }), "-42");
    EXPECT_EQ (text (1.5), "1.500000");
    EXPECT_EQ (text (-0.25), "-0.250000");

    // The "long" forms print the low 32 bits, as on a platform where long is 32 bits.
    EXPECT_EQ (text (4294967301ul), "5");                   // 2^32 + 5
    EXPECT_EQ (text (123ul), "123");
    EXPECT_EQ (text (4294967297l), "1");                    // 2^32 + 1
    EXPECT_EQ (text (2147483648l), "-2147483648");          // bit 31 becomes the sign
    EXPECT_EQ (text (-1l), "-1");

    EXPECT_EQ (text (static_cast<const void*> (reinterpret_cast<void*> (0x1234))), "0x1234");
}

TEST (PlatformToString, TruncatesToTheBufferAndReportsTheFullCount)
{
    PlatformInterfaceStdLib p;
    char b[4];
    // A 4-byte buffer holds three digits and the terminator, yet the return is all 6 digits, so
    // callers can detect truncation.
    EXPECT_EQ (p.toString (b, sizeof (b), 123456ull), 6);
    EXPECT_STREQ (b, "123");
}

TEST (PlatformErrors, KindZeroIsOutOfRangeOthersRuntimeError)
{
    PlatformInterfaceStdLib p;
    try
    {
        p.error (0, "index text");
        FAIL() << "error did not throw";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "index text");
    }

    // Every nonzero kind, negative included, must be a runtime_error; catching out_of_range first
    // turns a wrong mapping into a named failure.
    for (int kind : { 1, 2, -1 })
    {
        try
        {
            p.error (kind, "other text");
            FAIL() << "error did not throw";
        }
        catch (const std::out_of_range&)
        {
            FAIL() << "kind " << kind << " must not be out_of_range";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "other text");
        }
    }
}

TEST (PlatformErrors, AssertTrueThrowsOnlyWhenFalse)
{
    PlatformInterfaceStdLib p;
    EXPECT_NO_THROW (p.assertTrue (true, "ref must be non null"));
    try
    {
        p.assertTrue (false, "_dataRef must be non null");
        FAIL() << "assertTrue did not throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "_dataRef must be non null");
    }
}

TEST (PlatformPrinting, ErrorMessagesGoThroughPrintMessage)
{
    RecordingPlatform p;
    // The error path goes through the overridable printMessage, so the subclass sees it as its
    // only printed line.
    p.printErrorMessage ("something");
    ASSERT_EQ (p.printed.size(), 1u);
    EXPECT_EQ (p.printed[0], "something");
}

TEST (PlatformPrinting, StdLibWritesOneLineToStandardOutput)
{
    PlatformInterfaceStdLib p;
    testing::internal::CaptureStdout();
    p.printMessage ("hello");
    p.printErrorMessage ("oops");
    // Both messages go to standard output, each ending in one newline.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "hello\noops\n");
}

TEST (PlatformPointer, DefaultsToTheStdLibObjectAndCanBeSwapped)
{
    EXPECT_EQ (Kiln::getPlatform(), &Kiln::getStdLibPlatform());
    RecordingPlatform other;
    Kiln::setPlatform (&other);
    EXPECT_EQ (Kiln::getPlatform(), &other);
    Kiln::setPlatform (nullptr);   // back to the built-in object, never null
    EXPECT_EQ (Kiln::getPlatform(), &Kiln::getStdLibPlatform());
}

TEST (TextBuffer, GrowsToSixteenThenDoubles)
{
    Kiln::TextBuffer t;
    EXPECT_EQ (t.rawData(), nullptr);
    EXPECT_STREQ (t.c_str(), "");

    struct Step { const char* appended; std::size_t length; std::size_t capacity; };
    // Traced: "abc" makes 16; 19 exceeds 16, so it doubles to 32; 31 still fits; 32 reaches
    // capacity and doubles to 64, leaving room for the terminator; 102 doubles 64 to 128.
    const Step steps[] = {
        { "abc", 3, 16 },
        { "0123456789abcdef", 19, 32 },           // 16 more characters
        { "0123456789ab", 31, 32 },               // 31 < 32: no growth
        { "x", 32, 64 },                          // 32 is not below 32
        { "", 32, 64 },
        { "0123456789012345678901234567890123456789012345678901234567890123456789", 102, 128 },
    };
    std::string expected;
    for (const auto& s : steps)
    {
        t.append (s.appended);
        expected += s.appended;
        EXPECT_EQ (t.size(), s.length);
        EXPECT_EQ (t.getCapacity(), s.capacity);
        EXPECT_EQ (std::string (t.c_str()), expected);
    }
}

TEST (TextBuffer, AppendingTheEmptyTextToANewBufferStillMakesAnArray)
{
    Kiln::TextBuffer t;
    t.append ("");
    // Even an empty append makes the first 16-byte array, so rawData is no longer null.
    EXPECT_EQ (t.getCapacity(), 16u);
    ASSERT_NE (t.rawData(), nullptr);
    EXPECT_STREQ (t.rawData(), "");
}

TEST (TextBuffer, CopiesAreIndependent)
{
    Kiln::TextBuffer a ("key");
    Kiln::TextBuffer b (a);
    b.append ("s");
    EXPECT_STREQ (a.c_str(), "key");
    EXPECT_STREQ (b.c_str(), "keys");
    Kiln::TextBuffer c;
    c = b;
    EXPECT_STREQ (c.c_str(), "keys");
    Kiln::TextBuffer d (std::move (c));
    EXPECT_STREQ (d.c_str(), "keys");
    // The moved-from buffer reads as empty text rather than null.
    EXPECT_STREQ (c.c_str(), "");
}
}

namespace
{
// googletest runs suites whose names end in DeathTest before the others.
TEST (PlatformAbortDeathTest, AbortEndsTheProcess)
{
    // The threadsafe style re-runs the test binary for the death check instead of forking the
    // current process as it is.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    Kiln::PlatformInterfaceStdLib p;
    // The empty pattern accepts any output, so only the ending of the process is checked.
    EXPECT_DEATH (p.abort(), "");
}
}
