// Feeds arbitrary files to the preset reader, as presets that others send
// would be. The first byte picks the route: even bytes give the file as it
// is (current format, or the older format's hex text), odd bytes seal the
// rest with the fuzzer's own secrets first, so the older format's XML
// reader behind the authenticated box is reached too. The second bit turns
// the preset locks on, so the locked values are applied as well. Beyond "no crash, no
// sanitizer report", every parameter must stay a finite value in range.
#include "FuzzFolder.h"
#include "LegacyPreset.h"
#include "QuorvaneProcessor.h"
#include "platform/Platform.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sodium.h>
#include <vector>

namespace
{
    const LegacyPresetSecrets& secrets()
    {
        static const auto s = LegacyPresetSecrets::fromHex (
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
            "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7");
        return s;
    }

    struct Harness
    {
        Harness()
        {
            if (sodium_init() < 0)
                std::abort();
        }

        // Deliberately never destroyed (the fuzzer exits without unwinding).
        juce::ScopedJuceInitialiser_GUI init;
        // Blank files are retried with pauses; the pauses only slow the run.
        tlwk::platform::ScopedHooks noPauses { { [] (int) {}, {} } };
        QuorvaneProcessor proc;
        // In the working folder, which the CI script removes afterwards.
        juce::File folder = qrvfuzz::freshFolder ("quorvane-preset-fuzz");
    };

    Harness& harness()
    {
        static auto* h = new Harness();
        return *h;
    }

    std::string sealAsHex (const uint8_t* data, size_t size)
    {
        std::vector<unsigned char> box (size + crypto_secretbox_MACBYTES);
        crypto_secretbox_easy (box.data(), data, size, secrets().nonce.data(), secrets().key.data());
        static const char* digits = "0123456789abcdef";
        std::string hex;

        for (auto b : box)
        {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }

        return hex;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& h = harness();
    const bool sealFirst = (data[0] & 1) != 0;
    const auto file = h.folder.getChildFile (sealFirst ? "input.tlwkp" : "input.tlwkqp");

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            std::abort();

        if (sealFirst)
        {
            const auto hex = sealAsHex (data + 1, size - 1);
            out.write (hex.data(), hex.size());
        }
        else
        {
            out.write (data + 1, size - 1);
        }
    }

    if ((data[0] & 2) != 0)
        h.proc.isLockedForPresets = [] (const juce::String&) { return true; };
    else
        h.proc.isLockedForPresets = nullptr;

    h.proc.loadPresetFile (file, secrets());

    for (auto* p : h.proc.getParameters())
    {
        const float v = p->getValue();

        if (! (std::isfinite (v) && v >= 0.0f && v <= 1.0f))
        {
            std::fprintf (stderr, "preset fuzzer: parameter value out of range\n");
            std::abort();
        }
    }

    return 0;
}
