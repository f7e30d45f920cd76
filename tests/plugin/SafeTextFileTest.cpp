/*
 * Tests the text-file helpers: reading with bounded retries, strict decoding of file bytes, direct
 * writing, and atomic writing through a sibling temporary file. Each test installs
 * platform::ScopedHooks for its scope. The hooks record pauses instead of waiting, and they can
 * make chosen platform calls (open, write, flush, move) fail, selected by call and path. CallLog
 * gathers those pauses and calls under a mutex. The tests then count them to pin how many tries
 * and pauses each case costs: 15 ms pauses for reads and 25 ms pauses for atomic write attempts.
 */
#include <gtest/gtest.h>

#include "SafeTextFile.h"
#include "platform/Platform.h"
#include "TempFolder.h"

#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform = tlwk::platform;
using testsupport::TempFolder;

namespace
{
// Records every pause (without waiting) and every platform call, and fails
// the calls the test picks.
struct CallLog
{
    // Guards sleeps and calls; both hooks and both count methods take it before touching either
    // vector.
    std::mutex lock;
    // Each requested pause in milliseconds, in the order asked for; nothing actually sleeps.
    std::vector<int> sleeps;
    // Each platform call with the path it was made on, in order.
    std::vector<std::pair<platform::Call, juce::String>> calls;
    // Chooses which logged calls report failure; when left empty, no call fails.
    std::function<bool (platform::Call, const juce::String&)> failWhen;

    // Builds the two hooks in the order ScopedHooks takes them: the first logs a pause, the second
    // logs a call and returns true to make that call fail. Both capture this, so the CallLog must
    // outlive the ScopedHooks that installs them.
    platform::Hooks hooks()
    {
        return { [this] (int ms) {
                    const std::lock_guard<std::mutex> g (lock);
                    sleeps.push_back (ms);
                },
                 [this] (platform::Call call, const juce::String& path) {
                     {
                         // The lock is released before failWhen runs, so a predicate that calls
                         // countCalls or countSleeps does not deadlock on this non-recursive
                         // mutex.
                         const std::lock_guard<std::mutex> g (lock);
                         calls.emplace_back (call, path);
                     }
                     // An empty std::function counts as no failure; the && keeps it from being
                     // called.
                     return failWhen && failWhen (call, path);
                 } };
    }

    // Counts only pauses of exactly ms milliseconds, which is why tests also compare sleeps.size()
    // to rule out other lengths.
    int countSleeps (int ms)
    {
        const std::lock_guard<std::mutex> g (lock);
        return (int) std::count (sleeps.begin(), sleeps.end(), ms);
    }

    // Matches both the call kind and the exact path string, so calls on a temporary file never
    // count toward the target.
    int countCalls (platform::Call call, const juce::String& path)
    {
        const std::lock_guard<std::mutex> g (lock);
        return (int) std::count_if (calls.begin(), calls.end(),
                                    [&] (const auto& c) { return c.first == call && c.second == path; });
    }
};

// Recognises the atomic writer's temporary files by the .tmp suffix that the name-pattern test
// pins.
bool isTemporary (const juce::String& path) { return path.endsWith (".tmp"); }
} // namespace

//==============================================================================
TEST (ReadTextFileWithRetry, TriesAndPausesAsTheFileDeserves)
{
    // One read case: how to make the file, whether its open fails, the expected result and how
    // many 15 ms pauses it costs.
    struct Case
    {
        const char* name;
        std::function<juce::File (TempFolder&)> make;
        bool fail;   // make the open fail
        bool expected;
        int pausesOf15ms;
    };

    // Missing, folder and empty paths fail at once without pausing. Blank, empty and unopenable
    // files are retried with four pauses each and still fail. Only non-blank text succeeds, on the
    // first try.
    const std::vector<Case> cases {
        { "missing file", [] (TempFolder& t) { return t / "missing.txt"; }, false, false, 0 },
        { "folder", [] (TempFolder& t) { (t / "sub").createDirectory(); return t / "sub"; }, false, false, 0 },
        { "empty path", [] (TempFolder&) { return juce::File(); }, false, false, 0 },
        { "blank file", [] (TempFolder& t) { testsupport::writeBytes (t / "b", " \r\n\t \n"); return t / "b"; }, false, false, 4 },
        { "empty file", [] (TempFolder& t) { testsupport::writeBytes (t / "e", ""); return t / "e"; }, false, false, 4 },
        { "held by another process", [] (TempFolder& t) { testsupport::writeBytes (t / "h", "x"); return t / "h"; }, true, false, 4 },
        { "text", [] (TempFolder& t) { testsupport::writeBytes (t / "t", "  hello\n"); return t / "t"; }, false, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        const auto file = c.make (tmp);
        CallLog log;
        // The failure is tied to open-for-read on any path, so every retry of the held file fails
        // again.
        log.failWhen = [&] (platform::Call call, const juce::String&) { return c.fail && call == platform::Call::openForRead; };
        // The hooks stay in effect until the end of this loop iteration, so each case gets a fresh
        // log.
        platform::ScopedHooks hooks (log.hooks());

        juce::String text;
        EXPECT_EQ (readTextFileWithRetry (file, text), c.expected);
        EXPECT_EQ (log.countSleeps (15), c.pausesOf15ms);
        // Together with the count above, this shows that no pause of another length occurred.
        EXPECT_EQ ((int) log.sleeps.size(), c.pausesOf15ms);

        if (c.expected)
        {
            // The leading spaces and the newline survive: blankness decides retries, but the
            // returned text is not trimmed.
            EXPECT_EQ (text, "  hello\n");
        }
    }
}

TEST (ReadTextFileWithRetry, RetestsExistenceBeforeEachTry)
{
    TempFolder tmp;
    const auto file = tmp / "blank";
    // Blank content forces a retry, which gives the pause hook the chance to delete the file.
    testsupport::writeBytes (file, "   ");
    std::vector<int> sleeps;

    // The file disappears during the first pause: the second try stops at once.
    platform::ScopedHooks hooks ({ [&] (int ms) { sleeps.push_back (ms); file.deleteFile(); }, {} });
    juce::String text;
    // A single 15 ms pause shows the second try saw the file gone and gave up without pausing
    // again.
    EXPECT_FALSE (readTextFileWithRetry (file, text));
    EXPECT_EQ (sleeps, std::vector<int> { 15 });
}

TEST (ReadTextFileWithRetry, DecodesByteOrderMarksAndHonoursTheLimit)
{
    TempFolder tmp;
    // Pauses are swallowed and the call hook is left empty, so no platform call fails here.
    platform::ScopedHooks hooks ({ [] (int) {}, {} });

    // The UTF-8 mark is dropped and the rest is decoded as UTF-8.
    testsupport::writeBytes (tmp / "utf8", "\xEF\xBB\xBF" "caf\xC3\xA9");
    juce::String text;
    ASSERT_TRUE (readTextFileWithRetry (tmp / "utf8", text));
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9")));

    // The explicit length of six keeps the embedded zero bytes of the 16-bit units in the string.
    testsupport::writeBytes (tmp / "utf16", std::string ("\xFF\xFEh\0i\0", 6));
    text = {};
    ASSERT_TRUE (readTextFileWithRetry (tmp / "utf16", text));
    EXPECT_EQ (text, "hi");

    // The third argument is a size limit in bytes. A 100-byte file passes at 100 and is refused at
    // 99, so the limit is inclusive.
    testsupport::writeBytes (tmp / "big", std::string (100, 'x'));
    text = {};
    EXPECT_TRUE (readTextFileWithRetry (tmp / "big", text, 100));
    text = {};
    EXPECT_FALSE (readTextFileWithRetry (tmp / "big", text, 99));
}

// The bytes decode to that UTF-8 text, or (utf8 null) are refused and the
// text is left as it was.
static void expectDecodedAs (const std::string& bytes, const char* utf8)
{
    // A sentinel, so a refused decode can be shown to leave the text as it was.
    juce::String text ("untouched");
    const bool decoded = decodeTextBytes (bytes.data(), bytes.size(), text);
    if (utf8 != nullptr)
    {
        // ASSERT returns from this helper on failure, so the comparison runs only for a successful
        // decode.
        ASSERT_TRUE (decoded);
        EXPECT_EQ (text.toStdString(), std::string (utf8));
    }
    else
    {
        EXPECT_FALSE (decoded);
        EXPECT_EQ (text, "untouched");
    }
}

// UTF-16 after its byte-order mark, in both byte orders: pairs become their
// character and a lone surrogate refuses the text. As the framework reads
// UTF-16, zero units that only pad the end and an odd last byte are dropped;
// a zero unit with anything else after it refuses the text, which is then
// left as it was.
TEST (DecodeTextBytes, Utf16DecodesStrictlyInBothByteOrders)
{
    // One case: the 16-bit units after the mark, whether a stray byte follows them, and the
    // expected UTF-8, where null means refused.
    struct Case { const char* what; std::u16string units; bool oddByte; const char* utf8; };   // utf8 null: refused
    const Case table[] = {
        { "BMP character", { u'c', u'a', u'f', 0x00e9 }, false, "caf\xc3\xa9" },
        { "surrogate pair", { u'a', 0xd83d, 0xde00, u'b' }, false, "a\xf0\x9f\x98\x80" "b" },
        { "last character there is", { 0xdbff, 0xdfff }, false, "\xf4\x8f\xbf\xbf" },
        { "only the mark", {}, false, "" },
        { "lone high surrogate", { u'a', 0xd83d, u'b' }, false, nullptr },
        { "high surrogate as the last unit", { u'a', 0xd83d }, false, nullptr },
        { "lone low surrogate", { u'a', 0xde00, u'b' }, false, nullptr },
        { "pair in the wrong order", { 0xde00, 0xd83d }, false, nullptr },
        { "zero unit with text after it", { u'a', 0, u'b' }, false, nullptr },
        { "zero unit, zeros, then text", { u'a', 0, 0, u'b', 0 }, false, nullptr },
        { "terminator", { u'a', u'b', 0 }, false, "ab" },
        { "zero padding after a pair", { 0xd83d, 0xde00, 0, 0, 0 }, false, "\xf0\x9f\x98\x80" },
        { "high surrogate before the padding", { u'a', 0xd83d, 0, 0 }, false, nullptr },
        { "only zeros", { 0, 0 }, false, "" },
        { "odd trailing byte", { u'a', u'b' }, true, "ab" },
        { "terminator, then an odd byte", { u'a', 0 }, true, "a" },
        { "zero unit, text, then an odd byte", { u'a', 0, u'b' }, true, nullptr },
    };

    // Each of the 17 cases runs in both byte orders, giving 34 decodes.
    for (const auto& c : table)
        for (bool bigEndian : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << c.what << (bigEndian ? ", big-endian" : ", little-endian"));
            // The helper puts the byte-order mark for the chosen order ahead of the units; the
            // "only the mark" case consists of nothing else.
            auto bytes = testsupport::utf16FileBytes (c.units, bigEndian);
            // The appended 'c' is half a unit after the last whole one, not a character of its
            // own.
            if (c.oddByte)
                bytes += 'c';

            expectDecodedAs (bytes, c.utf8);
        }
}

// UTF-8 (with or without its byte-order mark) and 8-bit text: zero bytes
// that only pad the end are dropped, as the framework drops them; a zero
// with anything else after it refuses the text rather than cutting it
// there. Where the text is kept it is exactly the framework's reading.
TEST (DecodeTextBytes, Utf8And8BitTextEndsOnlyInZeros)
{
    using namespace std::string_literals;
    // One case: raw file bytes and the expected UTF-8, where null means refused.
    struct Case { const char* what; std::string bytes; const char* utf8; };   // utf8 null: refused
    const Case table[] = {
        { "plain", "<r a=\"caf\xc3\xa9\"/>", "<r a=\"caf\xc3\xa9\"/>" },
        { "with its mark", "\xef\xbb\xbf<r/>", "<r/>" },
        { "zero inside", "<r/>\0<s/>"s, nullptr },
        { "zero, zeros, then text", "<r/>\0\0\0 "s, nullptr },
        { "zero after the mark", "\xef\xbb\xbf\0<r/>"s, nullptr },
        { "zero, then malformed bytes", "<r/>\0\xff"s, nullptr },
        { "terminator", "<r/>\0"s, "<r/>" },
        { "zero padding after the mark and a text", "\xef\xbb\xbf<r a=\"\xc3\xa9\"/>\0\0\0"s, "<r a=\"\xc3\xa9\"/>" },
        { "only zeros", "\0\0"s, "" },
        // Not UTF-8: read as Windows-1252, in which 0x80 is the euro sign.
        { "8-bit with a terminator", "caf\xe9\0"s, "caf\xc3\xa9" },
        { "one 8-bit byte and padding", "\x80\0\0"s, "\xe2\x82\xac" },
        { "8-bit, a zero, then text", "caf\xe9\0x"s, nullptr },
        // A form the framework's UTF-8 check lets through stays refused.
        { "overlong form, then padding", "<r a=\"\xc0\xaf\"/>\0\0"s, nullptr },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        expectDecodedAs (c.bytes, c.utf8);
        // Kept texts are also checked against createStringFromData on the same bytes, trailing
        // zeros included, so the strict decoder and the framework cannot drift apart.
        if (c.utf8 != nullptr)
            EXPECT_EQ (juce::String::createStringFromData (c.bytes.data(), (int) c.bytes.size()).toStdString(), c.utf8);
    }

    // An empty file's bytes, as an empty memory block hands them over.
    juce::String text ("untouched");
    // A null pointer with length zero succeeds and yields empty text; it is not treated as
    // refused.
    EXPECT_TRUE (decodeTextBytes (nullptr, 0, text));
    EXPECT_EQ (text, "");
}

//==============================================================================
TEST (WriteTextFileDirect, ReplacesContentExactlyAndRefusesReadOnlyFiles)
{
    TempFolder tmp;
    const auto file = tmp / "f.txt";
    // 5000 bytes of old content, far longer than the new text, so any leftover tail would show.
    testsupport::writeBytes (file, std::string (5000, 'z'));

    ASSERT_TRUE (writeTextFileDirect (file, juce::String (juce::CharPointer_UTF8 ("short \xE2\x82\xAC"))));
    // The text goes out as plain UTF-8; the old file is cut to the new length.
    EXPECT_EQ (testsupport::fileString (file), "short \xE2\x82\xAC");   // no byte-order mark, no zero, no tail

    ASSERT_TRUE (writeTextFileDirect (tmp / "new.txt", "created"));
    EXPECT_EQ (testsupport::fileString (tmp / "new.txt"), "created");

    ::chmod (file.getFullPathName().toRawUTF8(), 0444);
    // With the file read-only, the write fails and the old content is intact, so a refused write
    // does not truncate first.
    EXPECT_FALSE (writeTextFileDirect (file, "changed"));
    EXPECT_EQ (testsupport::fileString (file), "short \xE2\x82\xAC");

    // Fails when the parent folder is missing.
    EXPECT_FALSE (writeTextFileDirect ((tmp / "no").getChildFile ("such.txt"), "x"));

    CallLog log;
    // A failed flush alone is enough to make the write report failure.
    log.failWhen = [] (platform::Call call, const juce::String&) { return call == platform::Call::flush; };
    platform::ScopedHooks hooks (log.hooks());
    EXPECT_FALSE (writeTextFileDirect (tmp / "new.txt", "unflushed"));
}

//==============================================================================
TEST (WriteTextFileAtomically, SuccessLeavesOnlyTheTarget)
{
    TempFolder tmp;
    const auto target = tmp / "Quorvane.settings";
    testsupport::writeBytes (target, std::string (3000, 'o'));
    CallLog log;
    platform::ScopedHooks hooks (log.hooks());

    // Carriage return, line feed and a two-byte UTF-8 character must come back byte for byte.
    const juce::String text (juce::CharPointer_UTF8 ("<a>\xC3\xA9</a>\r\n"));
    ASSERT_TRUE (writeTextFileAtomically (target, text));
    EXPECT_EQ (testsupport::fileString (target), "<a>\xC3\xA9</a>\r\n");
    // Only the target is left in the folder, so the temporary file did not linger after the move.
    EXPECT_EQ (tmp.entries(), juce::StringArray ("Quorvane.settings"));
    // Success on the first attempt costs no pause.
    EXPECT_TRUE (log.sleeps.empty());
    EXPECT_EQ (log.countCalls (platform::Call::move, target.getFullPathName()), 1);
    // The target itself is never opened for writing; it is replaced only by the single move.
    EXPECT_EQ (log.countCalls (platform::Call::openForWrite, target.getFullPathName()), 0);

    // The temporary file is a sibling named after the target with a random
    // lower-case hexadecimal number without leading zeros.
    std::vector<std::string> temporaries;

    // The target had no open-for-write, so every logged one is on the temporary file.
    for (const auto& [call, path] : log.calls)
        if (call == platform::Call::openForWrite)
            temporaries.push_back (path.toStdString());

    ASSERT_EQ (temporaries.size(), 1u);
    // Escapes regex metacharacters in the target path, then requires '.', one to sixteen hex
    // digits with a nonzero first digit, and '.tmp'. For example, /x/a.settings.3f9.tmp matches,
    // but /x/a.settings.03f9.tmp does not.
    const std::regex pattern (std::regex_replace (target.getFullPathName().toStdString(), std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")
                              + R"(\.[1-9a-f][0-9a-f]{0,15}\.tmp)");
    EXPECT_TRUE (std::regex_match (temporaries[0], pattern)) << temporaries[0];
}

TEST (WriteTextFileAtomically, EmptyAndBlankTexts)
{
    TempFolder tmp;
    CallLog log;
    platform::ScopedHooks hooks (log.hooks());

    // Empty text: the read-back fails as blank, and the empty-text rule accepts it.
    ASSERT_TRUE (writeTextFileAtomically (tmp / "empty", ""));
    EXPECT_TRUE ((tmp / "empty").existsAsFile());
    EXPECT_EQ ((tmp / "empty").getSize(), 0);
    // No 25 ms pause means the empty text succeeded on its first attempt.
    EXPECT_EQ (log.countSleeps (25), 0);

    // White space never verifies: six tries, the target holds the text.
    EXPECT_FALSE (writeTextFileAtomically (tmp / "blank", " \r\n"));
    EXPECT_EQ (testsupport::fileString (tmp / "blank"), " \r\n");
    // One move and one 25 ms pause per attempt, six of each.
    EXPECT_EQ (log.countSleeps (25), 6);
    EXPECT_EQ (log.countCalls (platform::Call::move, (tmp / "blank").getFullPathName()), 6);
    // The failed attempts leave no temporary file behind.
    EXPECT_EQ (tmp.entries(), juce::StringArray ("blank", "empty"));
}

TEST (WriteTextFileAtomically, FailingMoveFallsBackToTheDirectWrite)
{
    TempFolder tmp;
    const auto target = tmp / "p.tlwkqp";
    // The old content is longer than the new, so the fallback must truncate rather than overwrite
    // in place.
    testsupport::writeBytes (target, "old content that is longer");
    CallLog log;
    log.failWhen = [] (platform::Call call, const juce::String&) { return call == platform::Call::move; };
    platform::ScopedHooks hooks (log.hooks());

    // The move fails once, then the direct write succeeds without a retry pause.
    ASSERT_TRUE (writeTextFileAtomically (target, "new"));
    EXPECT_EQ (testsupport::fileString (target), "new");
    EXPECT_EQ (tmp.entries(), juce::StringArray ("p.tlwkqp"));
    // Exactly one move is tried before the fallback.
    EXPECT_EQ (log.countCalls (platform::Call::move, target.getFullPathName()), 1);
    EXPECT_EQ (log.countSleeps (25), 0);
}

TEST (WriteTextFileAtomically, ReadOnlyTargetAndMissingFolderFailAfterSixTries)
{
    TempFolder tmp;
    const auto target = tmp / "locked.settings";
    testsupport::writeBytes (target, "keep");
    ::chmod (target.getFullPathName().toRawUTF8(), 0444);
    CallLog log;
    platform::ScopedHooks hooks (log.hooks());

    // Each of the six attempts reaches the move, yet the target still reads "keep" and no
    // temporary is left.
    EXPECT_FALSE (writeTextFileAtomically (target, "change"));
    EXPECT_EQ (testsupport::fileString (target), "keep");
    EXPECT_EQ (tmp.entries(), juce::StringArray ("locked.settings"));
    EXPECT_EQ (log.countSleeps (25), 6);
    EXPECT_EQ (log.countCalls (platform::Call::move, target.getFullPathName()), 6);

    const auto inMissing = (tmp / "missing").getChildFile ("x.settings");
    // A target in a folder that does not exist also costs six attempts.
    EXPECT_FALSE (writeTextFileAtomically (inMissing, "text"));
    // The folder is not created on the way.
    EXPECT_FALSE ((tmp / "missing").exists());
    // The log is shared with the first half, so the pause count goes from 6 to 12.
    EXPECT_EQ (log.countSleeps (25), 12);
}

TEST (WriteTextFileAtomically, FailedTemporaryWriteNeverTouchesTheTarget)
{
    // Each way writing the temporary file can fail, disk full included.
    const std::vector<platform::Call> failing { platform::Call::openForWrite, platform::Call::write,
                                                platform::Call::flush, platform::Call::openForRead };

    for (const auto failingCall : failing)
    {
        // The enum's numeric value names the failing call in the trace.
        SCOPED_TRACE ((int) failingCall);
        TempFolder tmp;
        const auto target = tmp / "Quorvane.settings";
        const std::string original = "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>";
        testsupport::writeBytes (target, original);

        CallLog log;
        // Failure is limited to .tmp paths, so the target's own calls would still succeed. In the
        // openForRead case, reading the temporary back fails.
        log.failWhen = [&] (platform::Call call, const juce::String& path) { return call == failingCall && isTemporary (path); };
        platform::ScopedHooks hooks (log.hooks());

        EXPECT_FALSE (writeTextFileAtomically (target, "<PROPERTIES/>"));
        EXPECT_EQ (testsupport::fileString (target), original);
        EXPECT_EQ (tmp.entries(), juce::StringArray ("Quorvane.settings"));
        EXPECT_EQ (log.countSleeps (25), 6);
        // Neither an open-for-write nor a move touches the target, so the original bytes survive
        // all six attempts.
        EXPECT_EQ (log.countCalls (platform::Call::openForWrite, target.getFullPathName()), 0);
        EXPECT_EQ (log.countCalls (platform::Call::move, target.getFullPathName()), 0);
    }
}

TEST (WriteTextFileAtomically, TakenTemporaryNameIsLeftAloneAndAnotherDrawn)
{
    TempFolder tmp;
    const auto target = tmp / "t.settings";
    // A file elsewhere in the folder whose content must survive a link pointing at it.
    const auto victim = tmp / "victim";
    testsupport::writeBytes (victim, "victim");
    std::vector<juce::String> squatted;

    // Someone plants a link, then a file, at the first two names drawn.
    platform::ScopedHooks hooks ({ [] (int) {}, [&] (platform::Call call, const juce::String& path) {
                                      // Acts on the first two temporary names only, at the moment
                                      // each is about to be opened, and never fails the call
                                      // itself.
                                      if (call == platform::Call::openForWrite && isTemporary (path) && squatted.size() < 2)
                                      {
                                          // The first name gets a symbolic link to the victim; the
                                          // second gets an ordinary file holding "theirs".
                                          if (squatted.empty())
                                              ::symlink (victim.getFullPathName().toRawUTF8(), path.toRawUTF8());
                                          else
                                              testsupport::writeBytes (juce::File (path), "theirs");

                                          squatted.push_back (path);
                                      }
                                      return false;
                                  } });

    // Only two names are taken, so a later draw is free and the write succeeds.
    ASSERT_TRUE (writeTextFileAtomically (target, "ours"));
    ASSERT_EQ (squatted.size(), 2u);
    EXPECT_NE (squatted[0], squatted[1]);
    EXPECT_EQ (testsupport::fileString (target), "ours");
    // The victim is unchanged, so the writer did not write through the planted link.
    EXPECT_EQ (testsupport::fileString (victim), "victim");
    EXPECT_EQ (testsupport::fileString (juce::File (squatted[1])), "theirs");
    EXPECT_TRUE (juce::File (squatted[0]).isSymbolicLink());
    // Four entries remain (target, victim, link and planted file); the writer removes neither of
    // the taken names.
    EXPECT_EQ (tmp.entries().size(), 4);
}
