/*
 * Checks the platform layer's file and environment calls against real files in a throwaway folder.
 * It covers attribute queries, replacing moves, exclusive creation, bounded reads, fault-injection
 * hooks and per-user folders. Each test builds its files with testsupport helpers and POSIX calls,
 * then checks both the call's answer and that files it must leave alone keep their bytes. The
 * hooks test expects hooks to apply only while a ScopedHooks object lives.
 */
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "../TempFolder.h"
#include "TimeLimit.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace platform = tlwk::platform;
using testsupport::TempFolder;

TEST (Platform, FileAttributesAnswerLikeTheWindowsCall)
{
    TempFolder tmp;
    const auto file = tmp / "a.txt";
    const auto locked = tmp / "locked.txt";
    testsupport::writeBytes (file, "x");
    testsupport::writeBytes (locked, "x");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);

    // A missing path and an empty name both get the all-ones answer, while a folder and a plain
    // file each get their own value.
    EXPECT_EQ (platform::getFileAttributes ((tmp / "missing").getFullPathName()), 0xffffffffu);
    EXPECT_EQ (platform::getFileAttributes (""), 0xffffffffu);
    EXPECT_EQ (platform::getFileAttributes (tmp.get().getFullPathName()), 0x10u);
    EXPECT_EQ (platform::getFileAttributes (file.getFullPathName()), 0x80u);
    // Read-only from the mode bits, even though root could write it.
    EXPECT_EQ (platform::getFileAttributes (locked.getFullPathName()), 0x01u);
}

TEST (Platform, MoveReplacesTargetButNotAReadOnlyOne)
{
    TempFolder tmp;
    const auto source = tmp / "source";
    const auto target = tmp / "target";
    testsupport::writeBytes (source, "new");
    testsupport::writeBytes (target, "old");

    // Replacing an existing target must succeed and consume the source, leaving the target with
    // the new bytes.
    ASSERT_TRUE (platform::moveFileReplacing (source.getFullPathName(), target.getFullPathName()));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (testsupport::fileString (target), "new");

    testsupport::writeBytes (source, "newer");
    ::chmod (target.getFullPathName().toRawUTF8(), 0444);
    // With the target at mode 0444 the move is expected to fail, although POSIX rename needs only
    // write access to the folder; both files must keep their bytes.
    EXPECT_FALSE (platform::moveFileReplacing (source.getFullPathName(), target.getFullPathName()));
    EXPECT_EQ (testsupport::fileString (source), "newer");
    EXPECT_EQ (testsupport::fileString (target), "new");

    // A folder is never replaced by a file.
    (tmp / "folder").createDirectory();
    EXPECT_FALSE (platform::moveFileReplacing (source.getFullPathName(), (tmp / "folder").getFullPathName()));
    EXPECT_TRUE ((tmp / "folder").isDirectory());
}

TEST (Platform, CreateNewRefusesAnythingAlreadyThereLinksIncluded)
{
    TempFolder tmp;
    const auto victim = tmp / "victim";
    const auto link = tmp / "link";
    testsupport::writeBytes (victim, "keep");
    // The link points at an existing file, so a create that followed it would reach the victim.
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    platform::WriteHandle handle;
    EXPECT_EQ (handle.open (link.getFullPathName(), platform::WriteHandle::Mode::createNew),
               platform::WriteHandle::OpenResult::alreadyExists);
    EXPECT_EQ (handle.open (victim.getFullPathName(), platform::WriteHandle::Mode::createNew),
               platform::WriteHandle::OpenResult::alreadyExists);
    EXPECT_EQ (testsupport::fileString (victim), "keep");

    EXPECT_EQ (handle.open ((tmp / "fresh").getFullPathName(), platform::WriteHandle::Mode::createNew),
               platform::WriteHandle::OpenResult::opened);
    EXPECT_TRUE (handle.write ("abc", 3));
    EXPECT_TRUE (handle.flush());
    EXPECT_TRUE (handle.close());
    EXPECT_EQ (testsupport::fileString (tmp / "fresh"), "abc");
}

TEST (Platform, OpenForWritingRefusesReadOnlyFilesAndFolders)
{
    TempFolder tmp;
    const auto locked = tmp / "locked";
    testsupport::writeBytes (locked, "keep");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);

    platform::WriteHandle handle;
    // openOrCreate still refuses a file without write permission, and a folder, and leaves the
    // locked file's bytes alone.
    EXPECT_EQ (handle.open (locked.getFullPathName(), platform::WriteHandle::Mode::openOrCreate),
               platform::WriteHandle::OpenResult::failed);
    EXPECT_EQ (handle.open (tmp.get().getFullPathName(), platform::WriteHandle::Mode::openOrCreate),
               platform::WriteHandle::OpenResult::failed);
    EXPECT_EQ (testsupport::fileString (locked), "keep");
}

TEST (Platform, ReadFileTakesOnlyRegularFilesWithinTheLimit)
{
    TempFolder tmp;
    const auto file = tmp / "data";
    testsupport::writeBytes (file, "0123456789");
    const auto fifo = tmp / "fifo";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0666), 0);

    juce::MemoryBlock bytes;
    // The limit is inclusive: the 10-byte file is read with a limit of 10 and refused with 9.
    EXPECT_TRUE (platform::readFile (file.getFullPathName(), bytes, 10));
    EXPECT_EQ (bytes.toString(), "0123456789");
    EXPECT_FALSE (platform::readFile (file.getFullPathName(), bytes, 9));
    EXPECT_FALSE (platform::readFile (tmp.get().getFullPathName(), bytes, 100));
    // A folder and a character device are refused even with room to spare.
    EXPECT_FALSE (platform::readFile ("/dev/zero", bytes, 100));

    // A pipe with no writer would block a plain read forever: a hang ends
    // the program (the limit is far above what any load could need).
    {
        // The braces end the watchdog as soon as the read returns; if the read blocks past 60 s
        // the process exits with status 1.
        const testsupport::TimeLimit limit (std::chrono::seconds (60), "reading a pipe with no writer");
        EXPECT_FALSE (platform::readFile (fifo.getFullPathName(), bytes, 100));
    }
}

TEST (Platform, HooksFailCallsAndReplaceSleeps)
{
    TempFolder tmp;
    const auto file = tmp / "data";
    testsupport::writeBytes (file, "x");

    std::vector<int> sleeps;
    std::vector<platform::Call> asked;

    {
        // The first hook takes each pause in milliseconds, and the second is asked before each
        // guarded call with its kind and path.
        platform::ScopedHooks hooks ({ [&] (int ms) { sleeps.push_back (ms); },
                                       [&] (platform::Call call, const juce::String&) {
                                           asked.push_back (call);
                                           // Returning true fails only the read's open;
                                           // getAttributes is let through, so it still reports the
                                           // plain file.
                                           return call == platform::Call::openForRead;
                                       } });

        juce::MemoryBlock bytes;
        EXPECT_FALSE (platform::readFile (file.getFullPathName(), bytes, 100));
        EXPECT_EQ (platform::getFileAttributes (file.getFullPathName()), 0x80u);

        // The hook replaces the pause: a real one would take the full 10 s,
        // far beyond the bound, which is itself far beyond a call.
        const auto start = std::chrono::steady_clock::now();
        platform::sleep (10000);
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    }

    EXPECT_EQ (sleeps, std::vector<int> { 10000 });
    // Each call is asked once, in the order made, with openForRead first.
    EXPECT_EQ (asked, (std::vector<platform::Call> { platform::Call::openForRead, platform::Call::getAttributes }));

    juce::MemoryBlock bytes;
    // With the hooks gone at the end of their scope, the same read succeeds.
    EXPECT_TRUE (platform::readFile (file.getFullPathName(), bytes, 100));
}

TEST (Platform, PerUserFoldersFollowHome)
{
    TempFolder tmp;
    testsupport::ScopedHome home (tmp.get());
    // With home set to the temporary folder, both per-user folders are expected directly beneath
    // it.
    EXPECT_EQ (platform::applicationDataFolder(), tmp / ".config");
    EXPECT_EQ (platform::documentsFolder(), tmp / "Documents");

    ::setenv ("QRV_PLATFORM_TEST_VAR", "/abs/x", 1);
    EXPECT_EQ (platform::getEnvironmentVariable ("QRV_PLATFORM_TEST_VAR"), "/abs/x");
    ::unsetenv ("QRV_PLATFORM_TEST_VAR");
    EXPECT_EQ (platform::getEnvironmentVariable ("QRV_PLATFORM_TEST_VAR"), "");
}
