#pragma once
#include <juce_core/juce_core.h>
#include <array>
#include <cstdint>

// Presets of the older format: the hex text of a secret box (XSalsa20 and
// Poly1305, tag first) around a small XML document with a "PRESET" root.
// They are opened, never written.
struct LegacyPresetSecrets
{
    std::array<std::uint8_t, 32> key {};
    std::array<std::uint8_t, 24> nonce {};
    bool valid = false;   // false: every file of the older format is refused

    // From two hex texts (64 and 48 digits); invalid when either is missing
    // or malformed.
    static LegacyPresetSecrets fromHex (const juce::String& keyHex, const juce::String& nonceHex);

    // The secrets this build was configured with (empty by default).
    static const LegacyPresetSecrets& ofThisBuild();
};

// The opened plain text of a file's text, or the empty text for anything
// that is not a box sealed with these secrets.
juce::String decryptPresetText (const juce::String& text, const LegacyPresetSecrets& secrets);

// The same with the secrets of this build.
juce::String decryptPresetText (const juce::String& text);
