#include "StateFormat.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace StateFormat
{
namespace
{
    // The type markers the framework writes in front of each property value.
    enum : uint8_t
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    // Walks the binary form exactly as the framework's reader consumes it,
    // but measures before it takes: the first thing that does not fit ends
    // the walk with a refusal.
    class TreeChecker
    {
    public:
        TreeChecker (const uint8_t* d, size_t n, int depthLimit) noexcept
            : data (d), size (n), maxDepth (depthLimit) {}

        bool checkWhole() noexcept
        {
            return checkTree (1) && pos == size;
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t pos = 0;
        int maxDepth;

        size_t left() const noexcept { return size - pos; }

        // A count as OutputStream::writeCompressedInt writes it: a size byte
        // (bit 7 = negative, low bits = number of little-endian bytes, at most
        // 4) and then the bytes. Counts and lengths here are never negative.
        bool readCount (int64_t& value) noexcept
        {
            if (left() < 1)
                return false;

            const uint8_t sizeByte = data[pos++];
            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4 || left() < (size_t) numBytes)
                return false;

            uint32_t u = 0;
            for (int i = 0; i < numBytes; ++i)
                u |= (uint32_t) data[pos++] << (8 * i);

            // The reader turns the bytes into a signed int: anything that
            // does not stay a non-negative int is corrupt.
            if ((sizeByte & 0x80) != 0 && u != 0)
                return false;
            if (u > 0x7fffffffu)
                return false;

            value = (int64_t) u;
            return true;
        }

        // A zero-terminated UTF-8 string; the terminator must lie inside the
        // data (the reader would otherwise run to the end and stop there).
        bool readString (bool mustBeNonEmpty) noexcept
        {
            const void* zero = std::memchr (data + pos, 0, left());
            if (zero == nullptr)
                return false;

            const size_t length = (size_t) ((const uint8_t*) zero - (data + pos));
            if (mustBeNonEmpty && length == 0)
                return false;
            if (! isStrictUtf8 (data + pos, length))
                return false;

            pos += length + 1;
            return true;
        }

        bool skip (size_t n) noexcept
        {
            if (left() < n)
                return false;
            pos += n;
            return true;
        }

        bool checkVar (int depth) noexcept
        {
            int64_t numBytes = 0;
            if (! readCount (numBytes))
                return false;

            if (numBytes == 0)
                return true; // a void value

            if (left() < 1)
                return false;

            const uint8_t marker = data[pos++];
            const int64_t payload = numBytes - 1;

            switch (marker)
            {
                // Fixed-width values: the reader takes the width of the type
                // whatever the length says, so the two must agree.
                case markerInt:        return payload == 4 && skip (4);
                case markerInt64:
                case markerDouble:     return payload == 8 && skip (8);
                case markerBoolTrue:
                case markerBoolFalse:
                case markerUndefined:  return payload == 0;

                case markerString:
                {
                    // The writer always includes the terminator; without it
                    // the text decoder would read beyond the value.
                    if (payload < 1 || (uint64_t) payload > left())
                        return false;
                    if (data[pos + (size_t) payload - 1] != 0)
                        return false;
                    if (! isStrictUtf8 (data + pos, (size_t) payload - 1))
                        return false;
                    pos += (size_t) payload;
                    return true;
                }

                case markerBinary:
                    return (uint64_t) payload <= left() && skip ((size_t) payload);

                case markerArray:
                {
                    if (depth + 1 > maxDepth || (uint64_t) payload > left())
                        return false;

                    const size_t end = pos + (size_t) payload;
                    int64_t count = 0;
                    if (! readCount (count))
                        return false;

                    // Each element takes at least one byte.
                    if ((uint64_t) count > left())
                        return false;

                    for (int64_t i = 0; i < count; ++i)
                        if (! checkVar (depth + 1))
                            return false;

                    // The declared length must cover the elements exactly.
                    return pos == end;
                }

                default:
                    return false; // not a type this form has
            }
        }

        bool checkTree (int depth) noexcept
        {
            if (depth > maxDepth)
                return false;

            // An empty type ends the reader's tree early, leaving a partial
            // tree: never part of a complete chunk.
            if (! readString (true))
                return false;

            int64_t numProperties = 0;
            if (! readCount (numProperties))
                return false;

            // A property takes at least a one-character name, its terminator
            // and one byte of value.
            if ((uint64_t) numProperties > left() / 3)
                return false;

            for (int64_t i = 0; i < numProperties; ++i)
            {
                // The reader skips the value of an empty name, which would
                // put it out of step with the data.
                if (! readString (true) || ! checkVar (depth))
                    return false;
            }

            int64_t numChildren = 0;
            if (! readCount (numChildren))
                return false;

            // The reader reserves storage for the declared count before
            // reading: the smallest child (one-character type, terminator,
            // two zero counts) takes four bytes.
            if ((uint64_t) numChildren > left() / 4)
                return false;

            for (int64_t i = 0; i < numChildren; ++i)
                if (! checkTree (depth + 1))
                    return false;

            return true;
        }
    };

    // Sequential reader for the older chunk, with the framework stream's
    // rules: a number that does not fit in what is left reads as 0 and
    // consumes the rest.
    class LegacyReader
    {
    public:
        LegacyReader (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

        void skip (size_t n) noexcept { pos += std::min (n, size - pos); }

        uint8_t readByte() noexcept
        {
            return pos < size ? data[pos++] : 0;
        }

        int readInt() noexcept
        {
            if (size - pos < 4)
            {
                pos = size;
                return 0;
            }

            uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u |= (uint32_t) data[pos++] << (8 * i);

            int32_t value;
            std::memcpy (&value, &u, sizeof value);
            return value;
        }

        juce::String readText()
        {
            const size_t start = pos;
            while (pos < size && data[pos] != 0)
                ++pos;

            const size_t length = pos - start;

            if (pos < size)
                ++pos; // the terminator

            if (! isStrictUtf8 (data + start, length))
                return {};

            return juce::String::fromUTF8 (reinterpret_cast<const char*> (data + start), (int) length);
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t pos = 0;
    };

    // Outside XML is read by expat first: a parser built for hostile input
    // that checks well-formedness fully (every reference terminated and
    // valid, every tag closed, quotes matched). The framework's parser does
    // none of that and reads past the end of its text on malformed input, so
    // only text expat accepts whole goes on to it; the framework then builds
    // the element tree, so every value reads exactly as it always did.
    class ExpatGate
    {
    public:
        ExpatGate()
        {
            // The text is a decoded string handed over as UTF-8: that
            // encoding overrides whatever the XML declaration names, as the
            // framework's parser ignores the declaration too.
            parser = XML_ParserCreate ("UTF-8");

            if (parser == nullptr)
                return;

            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, onStart, onEnd);
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
            XML_SetProcessingInstructionHandler (parser, onInstruction);
            XML_SetStartDoctypeDeclHandler (parser, onDoctype);
            XML_SetEntityDeclHandler (parser, onEntity);
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
        }

        ~ExpatGate()
        {
            if (parser != nullptr)
                XML_ParserFree (parser);
        }

        ExpatGate (const ExpatGate&) = delete;
        ExpatGate& operator= (const ExpatGate&) = delete;

        bool accepts (const char* utf8, size_t size)
        {
            if (parser == nullptr || size > (size_t) maxXmlBytes)
                return false;

            input = utf8;
            inputSize = size;
            return XML_Parse (parser, utf8, (int) size, XML_TRUE) == XML_STATUS_OK && ! refused;
        }

    private:
        static ExpatGate& self (void* user) { return *static_cast<ExpatGate*> (user); }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        // The framework's parser decodes a character reference of at most
        // 8 hex or 12 decimal digits; a longer one (only leading zeros make
        // it valid XML) it cuts short and reads as another character. Such a
        // reference is refused, so every reference reads as the character
        // it names. The raw text of the event is checked: a start tag, or a
        // run of text or a single reference in content. There, and outside
        // CDATA sections, "&#" can only begin a character reference.
        void checkReferences()
        {
            const auto at = XML_GetCurrentByteIndex (parser);
            const auto count = XML_GetCurrentByteCount (parser);

            if (at < 0 || count <= 0 || (size_t) at + (size_t) count > inputSize)
                return;

            const char* p = input + at;
            const char* end = p + count;

            for (; p + 1 < end; ++p)
            {
                if (p[0] != '&' || p[1] != '#')
                    continue;

                p += 2;
                const bool hex = p < end && *p == 'x';
                if (hex)
                    ++p;

                int digits = 0;
                for (; p < end && *p != ';'; ++p)
                    ++digits;

                if (digits > (hex ? 8 : 12))
                {
                    refuse();
                    return;
                }
            }
        }

        static void XMLCALL onStart (void* user, const XML_Char*, const XML_Char**)
        {
            auto& g = self (user);
            g.rootStarted = true;

            if (++g.depth > maxXmlDepth)
                g.refuse();
            else
                g.checkReferences();
        }

        static void XMLCALL onText (void* user, const XML_Char*, int)
        {
            auto& g = self (user);

            if (! g.inCdata)
                g.checkReferences();
        }

        static void XMLCALL onCdataStart (void* user) { self (user).inCdata = true; }
        static void XMLCALL onCdataEnd (void* user)   { self (user).inCdata = false; }

        static void XMLCALL onEnd (void* user, const XML_Char*)
        {
            --self (user).depth;
        }

        // Inside an element the framework's parser skips a processing
        // instruction as white space, then rolls back to read text and stops
        // at the same '<' again: it loops for ever on well-formed text. Only
        // the prolog may carry one; from the root on, any refuses the text.
        static void XMLCALL onInstruction (void* user, const XML_Char*, const XML_Char*)
        {
            auto& g = self (user);

            if (g.rootStarted)
                g.refuse();
        }

        // No document type at all: the framework's parser expands entity
        // definitions recursively without a bound and would follow external
        // ones to other files.
        static void XMLCALL onDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            self (user).refuse();
        }

        static void XMLCALL onEntity (void* user, const XML_Char*, int, const XML_Char*, int,
                                      const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            self (user).refuse();
        }

        XML_Parser parser = nullptr;
        const char* input = nullptr;
        size_t inputSize = 0;
        int depth = 0;
        bool rootStarted = false;
        bool inCdata = false;
        bool refused = false;
    };
}

double parseNumberText (const juce::String& text)
{
    std::string s = text.toStdString();
    std::string bounded;
    bounded.reserve (s.size());

    for (size_t i = 0; i < s.size();)
    {
        const char c = s[i];
        bounded.push_back (c);
        ++i;

        if (c != 'e' && c != 'E')
            continue;

        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            bounded.push_back (s[i++]);

        size_t start = i;
        while (i < s.size() && s[i] == '0')
            ++i;
        size_t digits = i;
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
            ++digits;

        if (digits - i > 9)
        {
            bounded.append ("999999999");
        }
        else
        {
            bounded.append (s, start, digits - start);
        }
        i = digits;
    }

    return juce::String (bounded).getDoubleValue();
}

double numberFromVar (const juce::var& value)
{
    if (value.isString())
        return parseNumberText (value.toString());

    return (double) value;
}

bool isStrictUtf8 (const void* bytes, size_t size) noexcept
{
    const auto* p = static_cast<const uint8_t*> (bytes);
    size_t i = 0;

    auto continuation = [&] (size_t at, uint8_t low = 0x80, uint8_t high = 0xbf)
    {
        return at < size && p[at] >= low && p[at] <= high;
    };

    while (i < size)
    {
        const uint8_t b = p[i];

        if (b < 0x80)
        {
            i += 1;
        }
        else if (b >= 0xc2 && b <= 0xdf)
        {
            if (! continuation (i + 1)) return false;
            i += 2;
        }
        else if (b >= 0xe0 && b <= 0xef)
        {
            const uint8_t low = b == 0xe0 ? 0xa0 : 0x80;
            const uint8_t high = b == 0xed ? 0x9f : 0xbf;
            if (! continuation (i + 1, low, high) || ! continuation (i + 2)) return false;
            i += 3;
        }
        else if (b >= 0xf0 && b <= 0xf4)
        {
            const uint8_t low = b == 0xf0 ? 0x90 : 0x80;
            const uint8_t high = b == 0xf4 ? 0x8f : 0xbf;
            if (! continuation (i + 1, low, high) || ! continuation (i + 2) || ! continuation (i + 3)) return false;
            i += 4;
        }
        else
        {
            return false;
        }
    }

    return true;
}

bool isValidBinaryValueTree (const void* data, size_t size, int maxDepth) noexcept
{
    if (data == nullptr || size == 0)
        return false;

    TreeChecker checker (static_cast<const uint8_t*> (data), size, maxDepth);
    return checker.checkWhole();
}

LegacyChunk parseLegacyChunk (const void* data, size_t size)
{
    LegacyReader in (static_cast<const uint8_t*> (data), data != nullptr ? size : 0);
    LegacyChunk chunk;

    in.skip (4);
    chunk.bypass = in.readByte() != 0;
    (void) in.readInt();
    chunk.d = in.readInt();
    chunk.c = in.readInt();
    chunk.nameA = in.readText();
    chunk.nameB = in.readText();
    (void) in.readText();
    (void) in.readText();
    chunk.oversamplingXml = in.readText();
    (void) in.readText();
    (void) in.readText();
    chunk.paramsA = in.readText();
    chunk.paramsB = in.readText();
    return chunk;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    // Measured before anything is converted or parsed.
    const size_t size = text.getNumBytesAsUTF8();

    if (size > (size_t) maxXmlBytes)
        return nullptr;

    ExpatGate gate;

    if (! gate.accepts (text.toRawUTF8(), size))
        return nullptr;

    return juce::XmlDocument::parse (text);
}

int legacyOversamplingIndex (const juce::String& xmlText)
{
    auto root = parseBoundedXml (xmlText);
    int index = 1;

    if (root == nullptr)
        return index;

    for (auto* child : root->getChildIterator())
    {
        // Exact tag match: the framework's hasTagName ignores case.
        if (child->getTagName() != "tickk")
            continue;

        const auto name = child->getStringAttribute ("namee");

        if (name == "OFF")      index = 0;
        else if (name == "2X")  index = 1;
        else if (name == "4X")  index = 2;
        else if (name == "8X")  index = 3;
        else                    index = 4;
    }

    return index;
}
}
