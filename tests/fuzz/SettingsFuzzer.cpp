// Feeds arbitrary files to the settings store as its settings file: the
// file sits in the user's folder where anything may have written it. The
// reader must return (no hang), the store must never hold an empty key, and
// a save must either merge into the file and read back, or leave a refused
// file exactly as it was.
#include "AppSettings.h"
#include "FuzzFolder.h"
#include "SafeTextFile.h"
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
            // The same seed must try the same inputs: a save's temporary name
            // drawn from the clock would change how often the loops that
            // build and handle it turn, and so which inputs seem new.
            seedTemporaryNames (1);
        }

        // Deliberately never destroyed (the fuzzer exits without unwinding).
        // Blank files are retried with pauses; the pauses only slow the run.
        tlwk::platform::ScopedHooks noPauses { { [] (int) {}, {} } };
        // In the working folder, which the CI script removes afterwards.
        juce::File file = qrvfuzz::freshFolder ("quorvane-settings-fuzz").getChildFile ("Quorvane.settings");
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

    // Written in place: the framework's replaceWithData would go through a
    // temporary file named from a generator seeded with the clock. No input
    // means no file at all.
    if (size == 0)
    {
        if (! h.file.deleteFile())
            std::abort();
    }
    else
    {
        juce::FileOutputStream out (h.file);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            std::abort();
    }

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
