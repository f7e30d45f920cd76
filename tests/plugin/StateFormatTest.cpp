#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>
#include "StateFormat.h"
#include "ParamsTrees.h"
#include "SafeTextFile.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes writeTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto* p = static_cast<const uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

bool valid (const Bytes& b, int maxDepth = StateFormat::maxTreeDepth)
{
    return StateFormat::isValidBinaryValueTree (b.data(), b.size(), maxDepth);
}

// Appends raw pieces of the binary form, to build chunks the framework's
// writer never would.
struct Builder
{
    Bytes b;
    Builder& str (const std::string& s) { b.insert (b.end(), s.begin(), s.end()); b.push_back (0); return *this; }
    Builder& byte (uint8_t v) { b.push_back (v); return *this; }
    Builder& raw (std::initializer_list<uint8_t> v) { b.insert (b.end(), v); return *this; }
    Builder& count (uint32_t v)
    {
        uint8_t n = 0, tmp[4];
        while (v > 0) { tmp[n++] = (uint8_t) v; v >>= 8; }
        b.push_back (n);
        b.insert (b.end(), tmp, tmp + n);
        return *this;
    }
    Builder& le32 (int32_t v) { for (int i = 0; i < 4; ++i) b.push_back ((uint8_t) ((uint32_t) v >> (8 * i))); return *this; }
};

juce::ValueTree makeRichTree()
{
    juce::ValueTree root ("QuorvaneState");
    root.setProperty ("version", 2, nullptr);
    root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("d", 0.25, nullptr);
    root.setProperty ("t", true, nullptr);
    root.setProperty ("f", false, nullptr);
    root.setProperty ("s", juce::String (juce::CharPointer_UTF8 ("Warm \xc3\xa9 Bus")), nullptr);
    root.setProperty ("v", juce::var(), nullptr);
    root.setProperty ("u", juce::var::undefined(), nullptr);
    const char blob[] = { 1, 0, 2, 3 };
    root.setProperty ("b", juce::var (juce::MemoryBlock (blob, sizeof blob)), nullptr);
    juce::Array<juce::var> inner { 1, "x" };
    root.setProperty ("a", juce::Array<juce::var> { 7, juce::var (inner), 2.5 }, nullptr);

    juce::ValueTree child ("QuorvaneV2");
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", "p" + juce::String (i), nullptr);
        p.setProperty ("value", 0.5 * i, nullptr);
        child.appendChild (p, nullptr);
    }
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Params"), nullptr);
    return root;
}

// n levels of children, each with one child, as raw bytes.
Bytes nested (int levels)
{
    Builder b;
    for (int i = 0; i < levels; ++i)
        b.str ("n").count (0).count (i + 1 < levels ? 1 : 0);
    return b.b;
}
}

TEST (BinaryValueTreeCheck, AcceptsEverythingTheFrameworkWrites)
{
    const auto bytes = writeTree (makeRichTree());
    EXPECT_TRUE (valid (bytes));

    // What is accepted is what the reader reads back in full.
    const auto back = juce::ValueTree::readFromData (bytes.data(), bytes.size());
    EXPECT_TRUE (back.isEquivalentTo (makeRichTree()));

    EXPECT_TRUE (valid (writeTree (juce::ValueTree ("A"))));
}

TEST (BinaryValueTreeCheck, RefusesEveryTruncationAndTrailingBytes)
{
    const auto bytes = writeTree (makeRichTree());

    for (size_t n = 0; n < bytes.size(); ++n)
    {
        Bytes cut (bytes.begin(), bytes.begin() + (std::ptrdiff_t) n);
        EXPECT_FALSE (valid (cut)) << "cut at " << n << " of " << bytes.size();
    }

    auto longer = bytes;
    longer.push_back (0);
    EXPECT_FALSE (valid (longer));

    // Two complete trees back to back are not one tree.
    auto twice = bytes;
    twice.insert (twice.end(), bytes.begin(), bytes.end());
    EXPECT_FALSE (valid (twice));
}

TEST (BinaryValueTreeCheck, BoundsNesting)
{
    EXPECT_TRUE (valid (nested (StateFormat::maxTreeDepth)));
    EXPECT_FALSE (valid (nested (StateFormat::maxTreeDepth + 1)));
    EXPECT_FALSE (valid (nested (100000))); // the reader alone would overflow the stack

    // Arrays nested inside a property count as levels too.
    auto arrayLevels = [] (int levels)
    {
        juce::var v = 1;
        for (int i = 0; i < levels; ++i)
            v = juce::Array<juce::var> { v };
        juce::ValueTree t ("T");
        t.setProperty ("a", v, nullptr);
        return writeTree (t);
    };
    EXPECT_TRUE (valid (arrayLevels (StateFormat::maxTreeDepth - 1)));
    EXPECT_FALSE (valid (arrayLevels (StateFormat::maxTreeDepth)));
}

TEST (BinaryValueTreeCheck, RefusesCountsAndLengthsBeyondTheData)
{
    struct Case { const char* what; Bytes bytes; };
    const std::vector<Case> cases {
        { "gigantic child count", Builder().str ("T").count (0).count (0x7fffffff).b },
        { "child count one too many", Builder().str ("T").count (0).count (2).str ("C").count (0).count (0).b },
        { "gigantic property count", Builder().str ("T").count (0x7fffffff).count (0).b },
        { "binary longer than the data", Builder().str ("T").count (1).str ("p").count (0x10000000).byte (8).raw ({ 1, 2 }).count (0).b },
        { "string longer than the data", Builder().str ("T").count (1).str ("p").count (50).byte (5).raw ({ 'a', 0 }).count (0).b },
        { "string value without terminator", Builder().str ("T").count (1).str ("p").count (3).byte (5).raw ({ 'a', 'b' }).count (0).b },
        { "int with wrong length", Builder().str ("T").count (1).str ("p").count (2).byte (1).le32 (5).count (0).b },
        { "double cut short", Builder().str ("T").count (1).str ("p").count (9).byte (4).raw ({ 0, 0, 0 }).b },
        { "array count beyond its length", Builder().str ("T").count (1).str ("p").count (2).byte (7).count (200).count (0).b },
        { "array length beyond its elements", Builder().str ("T").count (1).str ("p").count (5).byte (7).count (1).count (0).count (0).b },
        { "unknown value marker", Builder().str ("T").count (1).str ("p").count (1).byte (42).count (0).b },
        { "negative child count", Builder().str ("T").count (0).raw ({ 0x81, 1 }).b },
        { "negative value length", Builder().str ("T").count (1).str ("p").raw ({ 0x81, 1 }).count (0).b },
        { "count wider than four bytes", Builder().str ("T").count (0).raw ({ 5, 1, 0, 0, 0, 0 }).b },
        { "count above the int range", Builder().str ("T").count (0).raw ({ 4, 0xff, 0xff, 0xff, 0xff }).b },
        { "empty type", Builder().str ("").count (0).count (0).b },
        { "empty child type", Builder().str ("T").count (0).count (1).str ("").count (0).count (0).b },
        { "empty property name", Builder().str ("T").count (1).str ("").count (0).count (0).b },
        { "type without terminator", Bytes { 'Q', 'R', 'V' } },
        { "nothing", Bytes {} },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (valid (c.bytes)) << c.what;

    // The same shapes with consistent numbers pass, so the refusals above
    // are about the numbers, not the shapes.
    EXPECT_TRUE (valid (Builder().str ("T").count (1).str ("p").count (3).byte (5).raw ({ 'a', 0 }).count (0).b));
    EXPECT_TRUE (valid (Builder().str ("T").count (1).str ("p").count (6).byte (7).count (1).count (1).byte (2).count (0).b));
    EXPECT_TRUE (valid (Builder().str ("T").count (0).count (1).str ("C").count (0).count (0).b));
}

TEST (LegacyChunkFields, ReadsInOrderAndZeroesPastTheEnd)
{
    Builder b;
    b.raw ({ 9, 9, 9, 9 }).byte (1).le32 (77).le32 (0).le32 (1)
     .str ("Name A").str ("Name B").str ("x").str ("y").str ("<o/>").str ("z").str ("w")
     .str ("<pa/>").str ("<pb/>");

    const auto full = StateFormat::parseLegacyChunk (b.b.data(), b.b.size());
    EXPECT_TRUE (full.bypass);
    EXPECT_EQ (full.d, 0);
    EXPECT_EQ (full.c, 1);
    EXPECT_EQ (full.activeSlot(), 1);
    EXPECT_EQ (full.nameA, "Name A");
    EXPECT_EQ (full.nameB, "Name B");
    EXPECT_EQ (full.oversamplingXml, "<o/>");
    EXPECT_EQ (full.paramsA, "<pa/>");
    EXPECT_EQ (full.paramsB, "<pb/>");

    // Cut inside c: d is read, c and everything after it are zero or empty.
    const auto cut = StateFormat::parseLegacyChunk (b.b.data(), 4 + 1 + 4 + 4 + 2);
    EXPECT_TRUE (cut.bypass);
    EXPECT_EQ (cut.d, 0);
    EXPECT_EQ (cut.c, 0);
    EXPECT_EQ (cut.activeSlot(), 0);
    EXPECT_TRUE (cut.nameA.isEmpty());
    EXPECT_TRUE (cut.paramsB.isEmpty());

    const auto none = StateFormat::parseLegacyChunk (nullptr, 0);
    EXPECT_FALSE (none.bypass);
    EXPECT_EQ (none.activeSlot(), 0);
    EXPECT_TRUE (none.oversamplingXml.isEmpty());

    // A text that ends inside a multi-byte character is no longer UTF-8: it
    // reads as empty, without reading past the data.
    Builder t;
    t.raw ({ 0, 0, 0, 0, 0 }).le32 (0).le32 (0).le32 (0).raw ({ 'A', 0xe2, 0x82 });
    const auto partial = StateFormat::parseLegacyChunk (t.b.data(), t.b.size());
    EXPECT_TRUE (partial.nameA.isEmpty());
    EXPECT_TRUE (partial.nameB.isEmpty());
}

TEST (LegacyChunkFields, SlotBOnlyForCOneAndDZero)
{
    struct Case { int d, c, slot; };
    for (auto [d, c, slot] : { Case { 0, 1, 1 }, Case { 5, 1, 0 }, Case { 0, 0, 0 }, Case { 0, 2, 0 }, Case { 1, 0, 0 } })
    {
        StateFormat::LegacyChunk chunk;
        chunk.d = d;
        chunk.c = c;
        EXPECT_EQ (chunk.activeSlot(), slot) << d << "," << c;
    }
}

TEST (LegacyOversampling, TickkRules)
{
    struct Case { const char* xml; int index; };
    const Case cases[] = {
        { "<OS><tickk namee=\"OFF\"/></OS>", 0 },
        { "<OS><tickk namee=\"2X\"/></OS>", 1 },
        { "<OS><tickk namee=\"4X\"/></OS>", 2 },
        { "<OS><tickk namee=\"8X\"/></OS>", 3 },
        { "<OS><tickk namee=\"16X\"/></OS>", 4 },
        { "<OS><tickk namee=\"off\"/></OS>", 4 },           // case-sensitive
        { "<OS><tickk/></OS>", 4 },                         // no namee
        { "<OS><tickk namee=\"2X\"/><tickk namee=\"OFF\"/></OS>", 0 }, // the last wins
        { "<OS><other namee=\"OFF\"/></OS>", 1 },            // no tickk
        { "<OS><TICKK namee=\"OFF\"/></OS>", 1 },            // tag names are exact
        { "<OS/>", 1 },                                     // no children
        { "<OS><a><tickk namee=\"OFF\"/></a></OS>", 1 },     // only direct children
        { "not xml", 1 },
        { "", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateFormat::legacyOversamplingIndex (c.xml), c.index) << c.xml;
}

TEST (BoundedXml, LimitsDepthSizeAndDocumentTypes)
{
    auto nestedXml = [] (int levels)
    {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "<e a=\"x>y\">";
        for (int i = 0; i < levels; ++i) s += "</e>";
        return juce::String (s);
    };

    EXPECT_NE (StateFormat::parseBoundedXml (nestedXml (StateFormat::maxXmlDepth)), nullptr);
    EXPECT_EQ (StateFormat::parseBoundedXml (nestedXml (StateFormat::maxXmlDepth + 1)), nullptr);
    EXPECT_EQ (StateFormat::parseBoundedXml (nestedXml (100000)), nullptr);

    // Self-closing siblings, comments, CDATA and processing instructions do
    // not add depth.
    std::string flat ("<?xml version=\"1.0\"?><r><!-- <a><b><c> --><![CDATA[<x><y>]]>");
    for (int i = 0; i < 1000; ++i) flat += "<PARAM id=\"p\" value=\"1\"/>";
    flat += "</r>";
    auto parsed = StateFormat::parseBoundedXml (juce::String (flat));
    ASSERT_NE (parsed, nullptr);
    int params = 0;
    for (auto* e : parsed->getChildWithTagNameIterator ("PARAM"))
        params += e != nullptr ? 1 : 0;
    EXPECT_EQ (params, 1000);

    // A self-referencing entity sends the framework's parser into endless
    // recursion: document type declarations are refused outright.
    EXPECT_EQ (StateFormat::parseBoundedXml ("<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>"), nullptr);

    // Found by the state fuzzer: a processing instruction followed by text
    // inside an element sends the framework's parser into an endless loop.
    EXPECT_EQ (StateFormat::parseBoundedXml ("<r><?x?>a</r>"), nullptr);
    EXPECT_EQ (StateFormat::parseBoundedXml ("<r><PARAM id=\"a\"/<?><PARAM id=\"b\"/></r>"), nullptr);
    EXPECT_NE (StateFormat::parseBoundedXml ("<?xml version=\"1.0\"?>\n<r><a/></r>"), nullptr);
    EXPECT_EQ (StateFormat::parseBoundedXml ("<r><a b=\"<?\"/></r>"), nullptr); // conservative: any "<?" after the root starts

    juce::String huge ("<r a=\"");
    huge << juce::String::repeatedString ("x", StateFormat::maxXmlBytes) << "\"/>";
    EXPECT_EQ (StateFormat::parseBoundedXml (huge), nullptr);

    EXPECT_EQ (StateFormat::parseBoundedXml ("not xml"), nullptr);
}

TEST (StateFormat, XmlReferencesMustBeWellFormed)
{
    // Found by the preset fuzzer: the framework's parser steps past the end
    // of the text on a character reference cut off by the end of the input.
    // Only the predefined entities and terminated references to valid code
    // points are let through, in text and in attribute values alike.
    struct Case { const char* xml; bool accepted; };
    const Case cases[] = {
        { "<r a=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;</r>", true },
        { "<r a=\"&#x41;&#66;\">&#x1F600;&#9;</r>",                 true },
        { "<r>&#x41</r>",                                             false }, // unterminated
        { "<r>&#x41",                                                 false }, // cut off at the end
        { "<r a=\"&#x41\"/>",                                       false },
        { "<r>&#;</r>",                                               false }, // no digits
        { "<r>&#x110000;</r>",                                        false }, // beyond Unicode
        { "<r>&#xD800;</r>",                                          false }, // surrogate
        { "<r>&#0;</r>",                                              false },
        { "<r>&#12345678;</r>",                                       false }, // too many digits
        { "<r>&nbsp;</r>",                                            false }, // undeclared entity
        { "<r>a & b</r>",                                             false }, // bare ampersand
        { "<r><!-- a & b --><![CDATA[&#x41]]></r>",                  true  }, // literal there
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateFormat::parseBoundedXml (juce::String::fromUTF8 (c.xml)) != nullptr, c.accepted) << c.xml;

    // The decoded values are the framework's own.
    auto parsed = StateFormat::parseBoundedXml ("<r a=\"&#x41;&amp;\"/>");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("a"), juce::String ("A&"));
}

TEST (BoundedXml, TextThatIsNotWellFormedNeverReachesTheFrameworkParser)
{
    // The framework's parser reads past the end of its text when a malformed
    // tag leaves it reading text where a scan of the markup would see a
    // comment, a quoted value or a tag, and the text ends in an unterminated
    // reference. Each of these ends that way or breaks another rule of XML;
    // all are refused, and none may be read past its end (the sanitizer
    // build reports any over-read).
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (juce::String (QRV_SOURCE_DIR) + "/tests/fuzz/corpus/preset/regression-reference-after-unclosed-comment")
                     .loadFileAsData (found));
    // The fuzzer's first byte picks the route; the rest is the XML the older
    // preset reader was given.
    const std::string foundByPresetFuzzer (static_cast<const char*> (found.getData()) + 1, found.getSize() - 1);

    struct Case { const char* what; std::string xml; };
    const Case cases[] = {
        { "found by the preset fuzzer", foundByPresetFuzzer },
        { "reference after an unclosed comment", "<PROPERTIES><VALUE n%u=\"a\" v=\"1 /><VALUE w=\"x>t<!--\" c\"/>\r\n&#x200" },
        { "reference after an unclosed comment, in text", "<r>a<!-- b\r\n&#x41" },
        { "reference at the very end", "<r>&#x41" },
        { "reference unterminated in a value", "<r a=\"&#x41\"/>" },
        { "unclosed CDATA", "<r><![CDATA[&#x41" },
        { "unquoted value", "<r a=1/>" },
        { "tag names differ", "<r><a></b></r>" },
        { "attribute twice", "<r a=\"1\" a=\"2\"/>" },
        { "two roots", "<r/><r/>" },
        { "text after the root", "<r/>x" },
        { "'<' in a value", "<r a=\"<\"/>" },
        { "entity names are exact", "<r>&AMP;</r>" },
        { "undeclared entity", "<r>&nbsp;</r>" },
        { "bare ampersand", "<r>a & b</r>" },
        { "reference to NUL", "<r>&#0;</r>" },
        { "reference to a surrogate", "<r>&#xD800;</r>" },
        { "control character", "<r>\x01</r>" },
        // Valid XML, but read as another character by the framework's parser.
        { "reference of 9 hex digits", "<r>&#x000000041;</r>" },
        { "reference of 13 decimal digits", "<r a=\"&#0000000000065;\"/>" },
        { "document type without entities", "<!DOCTYPE r><r/>" },
        { "entity definitions", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>" },
        { "external document type", "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r/>" },
        // Well-formed, yet the framework's parser never returns from it.
        { "instruction inside the root", "<PROPERTIES><?x?>a</PROPERTIES>" },
        { "instruction after the root", "<r/><?x?>" },
        { "nothing", "" },
    };

    for (const auto& c : cases)
    {
        // Decoded as a preset or settings file is.
        juce::String text;
        ASSERT_TRUE (decodeTextBytes (c.xml.data(), c.xml.size(), text)) << c.what;
        EXPECT_EQ (StateFormat::parseBoundedXml (text), nullptr) << c.what;
    }

    // Well-formed text is read, including what only looks like an
    // instruction or a reference inside a comment or a CDATA section, and
    // an XML declaration naming another encoding (the text is already
    // decoded; the framework's parser ignores the declaration too).
    struct Accepted { const char* xml; const char* attribute; const char* value; };
    const Accepted accepted[] = {
        { "<?xml version=\"1.0\"?><?style x?><!-- c --><r a=\"1\"/><!-- after -->\n", "a", "1" },
        { "<r a=\"x\"><![CDATA[<?x?>&#x41]]><!-- <? & --></r>", "a", "x" },
        { "<r a=\"&#x1F600;&lt;&#10;\">\r\n t </r>", "a", "\xf0\x9f\x98\x80<\n" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"caf\xc3\xa9\"/>", "a", "caf\xc3\xa9" },
        { "<r a=\"&#x00000041;&#000000000066;\"><![CDATA[&#x000000041;]]></r>", "a", "AB" },
    };

    for (const auto& c : accepted)
    {
        const auto parsed = StateFormat::parseBoundedXml (juce::String::fromUTF8 (c.xml));
        ASSERT_NE (parsed, nullptr) << c.xml;
        EXPECT_EQ (parsed->getStringAttribute (c.attribute), juce::String::fromUTF8 (c.value)) << c.xml;
    }
}

TEST (PresetNameFromPath, FileNameWithoutLastExtension)
{
    struct Case { const char* path; const char* name; };
    const Case cases[] = {
        { "C:\\Users\\me\\Documents\\Quorvane Presets\\Warm Bus.tlwkqp", "Warm Bus" },
        { "D:\\a.b\\preset", "preset" },                 // the dot belongs to a folder
        { "D:\\x\\My.Preset.tlwkqp", "My.Preset" },
        { "D:\\x\\.hidden", ".hidden" },                 // starts with its only dot
        { "D:\\x\\noext", "noext" },
        { "Plain.tlwkp", "Plain" },
        { "Plain", "Plain" },
        { "/home/me/Quorvane Presets/Warm Bus.tlwkqp", "Warm Bus" },
        { "/home/me.d/preset", "preset" },
        { "/home/me/x/.hidden", ".hidden" },
        { "C:\\mixed/dir\\Tone.tlwkqp", "Tone" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetNameFromPath (c.path), juce::String (c.name)) << c.path;
}

TEST (StrictUtf8, AcceptsOnlyWellFormedText)
{
    struct Case { Bytes bytes; bool ok; const char* what; };
    const Case cases[] = {
        { { 'a', 'b' }, true, "ASCII" },
        { { 0xc3, 0xa9 }, true, "two bytes" },
        { { 0xe2, 0x82, 0xac }, true, "three bytes" },
        { { 0xf0, 0x9f, 0x8e, 0x9b }, true, "four bytes" },
        { { 0xf4, 0x8f, 0xbf, 0xbf }, true, "U+10FFFF" },
        { {}, true, "empty" },
        { { 0xc1, 0x81 }, false, "overlong two bytes" },
        { { 0xe0, 0x81, 0x81 }, false, "overlong three bytes" },
        { { 0xf0, 0x81, 0x81, 0x81 }, false, "overlong four bytes" },
        { { 0xed, 0xa0, 0x80 }, false, "surrogate" },
        { { 0xf4, 0x90, 0x80, 0x80 }, false, "above U+10FFFF" },
        { { 0xf8, 0x88, 0x80, 0x80, 0x80 }, false, "five bytes" },
        { { 0x80 }, false, "stray continuation" },
        { { 0xe2, 0x82 }, false, "cut short" },
        { { 0xc3, 'a' }, false, "missing continuation" },
        { { 0xff }, false, "never a UTF-8 byte" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateFormat::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.ok) << c.what;
}

TEST (BinaryValueTreeCheck, RefusesTextThatIsNotStrictUtf8)
{
    // The framework sizes strings from decoded characters but copies raw
    // bytes: an overlong form writes past the allocation.
    EXPECT_FALSE (valid (Builder().raw ({ 'T', 0xc1, 0x81, 0 }).count (0).count (0).b));
    EXPECT_FALSE (valid (Builder().str ("T").count (1).raw ({ 'p', 0xff, 0 }).count (0).count (0).b));
    EXPECT_FALSE (valid (Builder().str ("T").count (1).str ("p").count (4).byte (5).raw ({ 0xc1, 0x81, 0 }).count (0).b));
    EXPECT_TRUE (valid (Builder().str ("T").count (1).str ("p").count (4).byte (5).raw ({ 0xc3, 0xa9, 0 }).count (0).b));
}

TEST (LegacyChunkFields, TextThatIsNotStrictUtf8ReadsAsEmpty)
{
    // Found by the state fuzzer: an overlong form in an older chunk's text
    // overflowed the decoded string.
    Builder b;
    b.raw ({ 0, 0, 0, 0, 0 }).le32 (0).le32 (0).le32 (0)
     .raw ({ 'A', 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81, 0 }).str ("B \xc3\xa9");
    const auto chunk = StateFormat::parseLegacyChunk (b.b.data(), b.b.size());
    EXPECT_TRUE (chunk.nameA.isEmpty());
    EXPECT_EQ (chunk.nameB, juce::String (juce::CharPointer_UTF8 ("B \xc3\xa9")));
}

TEST (NumberText, FrameworkConversionWithBoundedExponent)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "2.5e1", 25.0 },
        { "  3.5 dB", 3.5 },
        { "-12", -12.0 },
        { "no number", 0.0 },
        { "", 0.0 },
        { "1e0000000000002", 100.0 },          // leading zeros are not significant
        // Found by the state fuzzer: the framework's exponent overflowed an int.
        { "1e9999999999", inf },
        { "-1e+99999999999999", -inf },
        { "1e-9999999999", 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (StateFormat::parseNumberText (c.text), c.expected) << c.text;
        EXPECT_EQ (StateFormat::numberFromVar (juce::var (c.text)), c.expected) << c.text;
    }

    EXPECT_EQ (StateFormat::numberFromVar (juce::var (2.5)), 2.5);
    EXPECT_EQ (StateFormat::numberFromVar (juce::var (true)), 1.0);
    EXPECT_EQ (StateFormat::numberFromVar (juce::var()), 0.0);
}
