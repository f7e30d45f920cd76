#pragma once
// The folder a fuzz harness writes its files in. Its path must be the same
// on every run: the readers compare the path's characters, libFuzzer records
// what was compared and splices it into later inputs, so a random folder
// name would make one run try inputs another never does. The working folder
// is a fresh scratch folder with a random name, so it is reached as
// /proc/self/cwd, which reads the same in every process.
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace qrvfuzz
{
    // The first of "<stem>-0", "<stem>-1", ... that does not exist yet in
    // the working folder: a CI run always gets "-0"; a campaign's jobs,
    // which share their working folder, each take the next one (a long
    // campaign leaves many behind, so there is no cap).
    inline juce::File freshFolder (const std::string& stem)
    {
        for (long i = 0;; ++i)
        {
            const auto name = stem + "-" + std::to_string (i);

            if (::mkdir (name.c_str(), 0700) == 0)
                return juce::File ("/proc/self/cwd/" + name);

            if (errno != EEXIST)
                std::abort();
        }
    }
}
