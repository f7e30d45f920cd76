/*
 * Opens older-format presets. The hex text is decoded into bytes and opened as a libsodium secret
 * box, using a key and nonce that fromHex decodes and checks. decryptPresetText returns the empty
 * text on every failure, from a failed library start to plain text that cannot be decoded.
 */
#include "LegacyPreset.h"
#include "SafeTextFile.h"

#include <sodium.h>
#include <vector>

namespace
{
bool isHexDigit (juce::juce_wchar c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'a' && c <= 'f') return (int) (c - 'a') + 10;
    return (int) (c - 'A') + 10;
}

// Hex digits only, an even number of them: the bytes; otherwise nothing.
bool decodeHex (const juce::String& hex, std::vector<std::uint8_t>& bytes)
{
    const int length = hex.length();

    if (length % 2 != 0)
        return false;

    bytes.clear();
    bytes.reserve ((size_t) length / 2);
    auto p = hex.getCharPointer();

    // On a non-hex pair it returns false, with bytes holding the pairs read so far.
    for (int i = 0; i < length; i += 2)
    {
        const auto high = p.getAndAdvance();
        const auto low = p.getAndAdvance();

        if (! isHexDigit (high) || ! isHexDigit (low))
            return false;

        bytes.push_back ((std::uint8_t) ((hexValue (high) << 4) | hexValue (low)));
    }

    return true;
}

template <size_t N>
bool decodeSecret (const juce::String& hex, std::array<std::uint8_t, N>& out)
{
    std::vector<std::uint8_t> bytes;

    // Trims first, then requires exactly N bytes: 32 for the key, 24 for the nonce.
    if (! decodeHex (hex.trim(), bytes) || bytes.size() != N)
        return false;

    std::copy (bytes.begin(), bytes.end(), out.begin());
    return true;
}
} // namespace

LegacyPresetSecrets LegacyPresetSecrets::fromHex (const juce::String& keyHex, const juce::String& nonceHex)
{
    LegacyPresetSecrets secrets;
    secrets.valid = decodeSecret (keyHex, secrets.key) && decodeSecret (nonceHex, secrets.nonce);

    // A failed decode resets the whole struct, so a good key with a bad nonce never leaves
    // half-filled secrets.
    if (! secrets.valid)
        secrets = {};

    return secrets;
}

const LegacyPresetSecrets& LegacyPresetSecrets::ofThisBuild()
{
    // A function-local static, built once on the first call from the two build-configured macros.
    static const auto secrets = fromHex (QRV_LEGACY_PRESET_KEY_HEX, QRV_LEGACY_PRESET_NONCE_HEX);
    return secrets;
}

juce::String decryptPresetText (const juce::String& text, const LegacyPresetSecrets& secrets)
{
    // sodium_init may be called repeatedly; a negative result means the library could not start.
    if (sodium_init() < 0 || ! secrets.valid)
        return {};

    const auto compact = text.trim().removeCharacters (" \r\n\t");

    // A tag of 16 bytes and at least one byte of cipher text.
    std::vector<std::uint8_t> box;

    // More than 33 digits means at least 34, so 17 bytes: the 16-byte tag plus one byte of cipher
    // text. The subtraction below therefore cannot underflow.
    if (compact.length() <= 33 || ! decodeHex (compact, box))
        return {};

    std::vector<std::uint8_t> plain (box.size() - crypto_secretbox_MACBYTES);

    if (crypto_secretbox_open_easy (plain.data(), box.data(), (unsigned long long) box.size(),
                                    secrets.nonce.data(), secrets.key.data()) != 0)
        return {};

    juce::String result;

    if (! decodeTextBytes (plain.data(), plain.size(), result))
        return {};

    return result;
}

juce::String decryptPresetText (const juce::String& text)
{
    return decryptPresetText (text, LegacyPresetSecrets::ofThisBuild());
}
