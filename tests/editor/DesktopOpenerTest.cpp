#include "DesktopOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    struct PathFixture
    {
        PathFixture()
        {
            if (const char* p = std::getenv ("PATH"))
                oldPath = p;
            bin.createDirectory();
        }
        ~PathFixture()
        {
            ::setenv ("PATH", oldPath.toRawUTF8(), 1);
            bin.deleteRecursively();
        }

        juce::File bin = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qrv-opener-" + juce::Uuid().toDashedString());
        juce::String oldPath;
    };
}

TEST (DesktopOpener, NothingHappensWithoutAnOpener)
{
    PathFixture f;
    ::setenv ("PATH", f.bin.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (tlwk::platform::findDesktopOpener(), juce::File());
    EXPECT_FALSE (tlwk::platform::openWithDesktop ("/tmp"));
}

// The target reaches the opener as one argument, quotes, dollars and
// semicolons untouched: no shell ever parses it.
TEST (DesktopOpener, TargetIsOneArgumentNoShell)
{
    PathFixture f;
    const auto record = f.bin.getChildFile ("argv.txt");
    const auto opener = f.bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    ::setenv ("PATH", (f.bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);

    EXPECT_EQ (tlwk::platform::findDesktopOpener(), opener);
    const juce::String nasty = "/tmp/a\" b'; touch " + f.bin.getChildFile ("pwned").getFullPathName() + " $(id)";
    ASSERT_TRUE (tlwk::platform::openWithDesktop (nasty));

    // The opener runs detached: wait for its record, however slowly a busy
    // machine starts it (the redirection creates the file before printf
    // fills it, so wait for the text). The guard is only for a fault.
    const auto start = juce::Time::getMillisecondCounter();
    while (record.loadFileAsString().isEmpty() && juce::Time::getMillisecondCounter() - start < 30000)
        juce::Thread::sleep (20);
    juce::Thread::sleep (50);
    EXPECT_EQ (record.loadFileAsString(), "1|" + nasty);
    EXPECT_FALSE (f.bin.getChildFile ("pwned").exists());
}
