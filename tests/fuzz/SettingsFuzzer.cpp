// Feeds arbitrary files to the settings store as its settings file: the
// file sits in the user's folder where anything may have written it. The
// reader must return (no hang), the store must never hold an empty key, and
// a save must either merge into the file and read back, or leave a refused
// file exactly as it was.
#include "AppSettings.h"
#include "platform/Platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    struct Harness
    {
        Harness()
        {
            // In the working folder, which the CI script removes afterwards.
            char pattern[] = "quorvane-settings-fuzz-XXXXXX";

            if (::mkdtemp (pattern) == nullptr)
                std::abort();

            file = juce::File (pattern).getChildFile ("Quorvane.settings");
        }

        // Deliberately never destroyed (the fuzzer exits without unwinding).
        // Blank files are retried with pauses; the pauses only slow the run.
        tlwk::platform::ScopedHooks noPauses { { [] (int) {}, {} } };
        juce::File file;
    };

    Harness& harness()
    {
        static auto* h = new Harness();
        return *h;
    }

    void fail (const char* what)
    {
        std::fprintf (stderr, "settings fuzzer: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();

    if (! h.file.replaceWithData (data, size))
        std::abort();

    auto loaded = tlwk::loadProperties (h.file);

    for (const auto& key : loaded.getAllProperties().getAllKeys())
        if (key.isEmpty())
            fail ("empty key loaded");

    tlwk::AppSettings::State state (h.file);
    state.pending.set ("fuzz.key", "1");

    if (tlwk::saveState (state))
    {
        if (tlwk::loadProperties (h.file).getValue ("fuzz.key") != "1")
            fail ("a saved file does not read back");
    }
    else
    {
        juce::MemoryBlock now;

        if (! h.file.loadFileAsData (now) || now != juce::MemoryBlock (data, size))
            fail ("a refused file was changed");
    }

    return 0;
}
