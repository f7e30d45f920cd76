// Feeds arbitrary bytes to the host state restore, as a damaged or hostile
// project would. Beyond "no crash, no sanitizer report", every restore must
// leave the processor in a state it can save and restore again unchanged.
#include "QuorvaneProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    QuorvaneProcessor& processor()
    {
        // One instance for the whole run: building a processor per input
        // would spend the run on construction. Deliberately never destroyed
        // (the fuzzer exits without unwinding).
        static auto* init = new juce::ScopedJuceInitialiser_GUI();
        static auto* proc = new QuorvaneProcessor();
        (void) init;
        return *proc;
    }

    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "state fuzzer: %s\n", what);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& proc = processor();

    proc.setStateInformation (data, (int) std::min<size_t> (size, 1u << 24));

    check (proc.abSlot == 0 || proc.abSlot == 1, "active slot out of range");

    for (auto* p : proc.getParameters())
    {
        const float v = p->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "parameter value out of range");
    }

    juce::MemoryBlock first;
    proc.getStateInformation (first);
    proc.setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock second;
    proc.getStateInformation (second);
    check (first == second, "saved state does not restore to itself");

    return 0;
}
