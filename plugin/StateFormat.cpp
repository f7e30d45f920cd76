#include "StateFormat.h"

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

    // A conservative count of element nesting, and a refusal of document type
    // declarations and of processing instructions inside elements. It over-counts rather than under-counts on malformed
    // text, which at worst refuses text that is not XML anyway. One pass
    // over the UTF-8 bytes: the markup characters are all ASCII.
    bool isWithinXmlLimits (const juce::String& text)
    {
        if (text.getNumBytesAsUTF8() > (size_t) maxXmlBytes)
            return false;

        const std::string s = text.toStdString();
        const size_t n = s.size();
        size_t i = 0;
        int depth = 0;
        bool rootStarted = false;

        auto skipPast = [&] (const char* terminator)
        {
            const size_t found = s.find (terminator, i);
            i = (found == std::string::npos) ? n : found + std::strlen (terminator);
        };

        while (i < n)
        {
            if (s[i] != '<')
            {
                ++i;
                continue;
            }

            if (s.compare (i, 4, "<!--") == 0)       { skipPast ("-->"); continue; }
            if (s.compare (i, 9, "<![CDATA[") == 0)  { skipPast ("]]>"); continue; }
            if (s.compare (i, 2, "<!") == 0)         return false; // <!DOCTYPE and its entities
            if (s.compare (i, 2, "<?") == 0)
            {
                // Inside an element the framework's parser skips a processing
                // instruction as white space, then rolls back to read text
                // and stops at the same '<' again: it loops for ever. Only
                // the prolog may carry one (the XML declaration); once the
                // root has begun, any "<?" at all refuses the text, since a
                // malformed tag can leave the parser in content where this
                // scan still sees a tag.
                if (rootStarted)
                    return false;
                skipPast ("?>");
                continue;
            }
            if (s.compare (i, 2, "</") == 0)         { --depth; skipPast (">"); continue; }

            // An opening tag: find its end, stepping over quoted values.
            if (++depth > maxXmlDepth)
                return false;

            if (! rootStarted)
            {
                rootStarted = true;
                if (s.find ("<?", i) != std::string::npos)
                    return false;
            }

            ++i;
            char quote = 0, previous = 0;

            while (i < n)
            {
                const char ch = s[i++];

                if (quote != 0)
                {
                    if (ch == quote)
                        quote = 0;
                }
                else if (ch == '"' || ch == '\'')
                {
                    quote = ch;
                }
                else if (ch == '>')
                {
                    if (previous == '/')
                        --depth;
                    break;
                }

                previous = ch;
            }
        }

        return true;
    }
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
    if (! isWithinXmlLimits (text))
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
