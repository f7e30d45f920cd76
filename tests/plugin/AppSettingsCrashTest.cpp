#include <gtest/gtest.h>

#include "AppSettings.h"
#include "TempFolder.h"

#include <chrono>
#include <map>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempFolder;

namespace
{
// The child keeps changing settings until it is killed: one long-lived store
// whose changes go through the writer thread, and a stream of short-lived
// stores whose closing saves are synchronous. After each such save it tells
// the parent which key is now on disk.
[[noreturn]] void runChild (int run, int reportFd)
{
    tlwk::AppSettings background ("Quorvane");

    for (int n = 0;; ++n)
    {
        background.setValue ("background", n);

        const auto key = "run" + juce::String (run) + ".key" + juce::String (n);

        {
            tlwk::AppSettings closing ("Quorvane");
            closing.setValue (key, n);
        }

        const auto line = (key + "=" + juce::String (n) + "\n").toStdString();

        if (::write (reportFd, line.data(), line.size()) != (ssize_t) line.size())
            ::_exit (3);
    }
}

std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got > 0)
            text.append (buffer, (size_t) got);
        else if (got == 0 || errno != EINTR)
            break;
    }

    return text;
}
} // namespace

TEST (AppSettingsCrash, KilledAtRandomMomentsTheFileIsCompleteOrAbsent)
{
    TempFolder home;
    testsupport::ScopedHome scopedHome (home.get());
    const auto settingsFile = home / ".config/Tellwick/Quorvane/Quorvane.settings";

    const auto seed = juce::Time::currentTimeMillis();
    juce::Random random (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    // Every key whose save the child reported complete, with its value.
    std::map<juce::String, juce::String> confirmed;

    for (int run = 0; run < 40; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        int pipeFds[2];
        ASSERT_EQ (::pipe (pipeFds), 0);

        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (pipeFds[0]);
            runChild (run, pipeFds[1]);
        }

        ::close (pipeFds[1]);
        std::string received;

        // Every other run lets the child complete one save first, so that
        // every kill after it lands in the middle of later saves.
        if (run % 2 == 1)
        {
            pollfd waitFor { pipeFds[0], POLLIN, 0 };

            while (received.find ('\n') == std::string::npos && ::poll (&waitFor, 1, 10000) > 0)
            {
                char buffer[256];
                const auto got = ::read (pipeFds[0], buffer, sizeof (buffer));

                if (got <= 0)
                    break;

                received.append (buffer, (size_t) got);
            }

            EXPECT_NE (received.find ('\n'), std::string::npos) << "the child never completed a save";
        }

        std::this_thread::sleep_for (std::chrono::microseconds (2000 + random.nextInt (60000)));
        ASSERT_EQ (::kill (child, SIGKILL), 0);

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status)) << "the child stopped by itself with status " << status;

        received += readAll (pipeFds[0]);
        const auto reports = juce::StringArray::fromLines (juce::String (received));
        ::close (pipeFds[0]);

        // Only whole lines count: the kill may cut the last one short.
        for (int i = 0; i + 1 < reports.size(); ++i)
            confirmed[reports[i].upToFirstOccurrenceOf ("=", false, false)] = reports[i].fromFirstOccurrenceOf ("=", false, false);

        if (! settingsFile.existsAsFile())
        {
            EXPECT_TRUE (confirmed.empty()) << "the settings file vanished after completed saves";
            continue;
        }

        const auto text = settingsFile.loadFileAsString();
        const auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr) << text;
        ASSERT_TRUE (xml->hasTagName ("PROPERTIES")) << text;
        ASSERT_TRUE (text.endsWith ("</PROPERTIES>\r\n")) << text;

        const auto onDisk = tlwk::loadProperties (settingsFile);

        for (const auto& [key, value] : confirmed)
            ASSERT_EQ (onDisk.getValue (key, "<absent>"), value) << key;
    }

    // The children made progress, so the checks above had something to check.
    EXPECT_GE (confirmed.size(), 20u);
    std::cout << "[ crash    ] " << confirmed.size() << " confirmed keys; "
              << settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size()
              << " temporary files left by 40 kills\n";
}
