#pragma once
#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

// The byte-level side of the host state chunk: everything here works on raw
// bytes and text only, so it can be checked without a processor. A host
// project is outside input, so nothing here trusts a count or a length it
// has not measured against the bytes that are really there.
namespace StateFormat
{
    // The framework's binary value-tree reader recurses as deep as the data
    // says and reserves storage by declared counts. Our trees are three levels
    // deep (state, parameter tree, one child per parameter); a little headroom
    // keeps room for growth without letting a chunk blow the stack.
    constexpr int maxTreeDepth = 16;

    // True when [data, data + size) holds exactly one value tree in the
    // framework's binary form (what juce::ValueTree::writeToStream writes):
    // every string is terminated inside the data, every count and length fits
    // in the bytes that are left, nesting (children and array values) is at
    // most maxDepth levels, and the tree ends exactly at the end of the data.
    bool isValidBinaryValueTree (const void* data, size_t size, int maxDepth = maxTreeDepth) noexcept;

    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
    // The framework sizes a string's storage from the decoded characters but
    // copies the raw bytes, so text that is not strictly UTF-8 can write past
    // the end of its storage: every text from a chunk passes this first.
    bool isStrictUtf8 (const void* data, size_t size) noexcept;

    // A text read as a number by the framework's own conversion, with one
    // guard: the framework accumulates exponent digits in an int without a
    // bound (signed overflow on "1e9999999999"). Exponents of more than nine
    // significant digits are cut to nine, which gives the same infinity or
    // zero. Use it for every number that arrives as text from outside.
    double parseNumberText (const juce::String& text);

    // A property value as a double: text through parseNumberText, everything
    // else through the framework's conversion.
    double numberFromVar (const juce::var& value);

    // The older chunk's fields, read in order. Reads past the end give 0 for
    // numbers and an empty text; a text cut off by the end of the data keeps
    // the bytes that are there (as the framework's stream reader does). A
    // text that is not strictly UTF-8 reads as empty.
    struct LegacyChunk
    {
        bool bypass = false;
        int d = 0;
        int c = 0;
        juce::String nameA, nameB;
        juce::String oversamplingXml;
        juce::String paramsA, paramsB;

        // Slot B is active only for this exact pair.
        int activeSlot() const noexcept { return (c == 1 && d == 0) ? 1 : 0; }
    };

    LegacyChunk parseLegacyChunk (const void* data, size_t size);

    // Limits for outside XML texts. The real ones (presets, the settings file,
    // the texts an older chunk embeds) hold one root with flat children.
    constexpr int maxXmlBytes = 1 << 20;
    constexpr int maxXmlDepth = 32;

    // Parses an outside XML text (a preset, the settings file, the texts an
    // older chunk embeds), or gives nullptr. The text is first read whole by
    // expat and must be well-formed XML of at most maxXmlBytes, nested at
    // most maxXmlDepth deep, without a document type declaration (whose
    // entity definitions the framework's parser expands recursively without
    // a bound) and without a processing instruction from the root on (on
    // which the framework's parser never returns). Only then does the
    // framework's parser build the tree.
    std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text);

    // The "Oversampling" choice index stored in the older chunk's XML text:
    // 1 when it is not XML or has no child elements; otherwise the last
    // "tickk" child's "namee" decides ("OFF" 0, "2X" 1, "4X" 2, "8X" 3,
    // anything else 4).
    int legacyOversamplingIndex (const juce::String& xmlText);
}
