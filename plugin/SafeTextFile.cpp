#include "SafeTextFile.h"
#include "StateFormat.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace platform = tlwk::platform;

namespace
{
constexpr int readTries = 4;
constexpr int readPauseMs = 15;
constexpr int writeTries = 6;
constexpr int writePauseMs = 25;
constexpr int maxNameDraws = 16;

bool hasFolderBit (const juce::String& path)
{
    // A missing path reports every bit set, so it tests as a folder too.
    return (platform::getFileAttributes (path) & platform::fileAttributeDirectory) != 0;
}

// One generator per thread: the writer thread and the message thread draw
// names without sharing state or taking a lock.
std::unique_ptr<juce::Random>& temporaryNameRandom()
{
    thread_local std::unique_ptr<juce::Random> random;
    return random;
}

juce::String temporaryNameFor (const juce::File& target)
{
    auto& random = temporaryNameRandom();

    if (random == nullptr)
    {
        random = std::make_unique<juce::Random>();
        random->setSeedRandomly();
    }

    const auto number = static_cast<juce::uint64> (random->nextInt64());
    return target.getFullPathName() + "." + juce::String::toHexString (number) + ".tmp";
}

bool writeAll (platform::WriteHandle& handle, const juce::String& text)
{
    return handle.write (text.toRawUTF8(), text.getNumBytesAsUTF8()) && handle.flush();
}

enum class TemporaryWrite { complete, nameTaken, failed };

// Writes the temporary file, which must not exist yet, and reads it back:
// only a file that holds exactly the intended bytes may replace the target.
TemporaryWrite writeTemporary (const juce::String& path, const juce::String& text)
{
    platform::WriteHandle handle;
    const auto opened = handle.open (path, platform::WriteHandle::Mode::createNew);

    if (opened == platform::WriteHandle::OpenResult::alreadyExists)
        return TemporaryWrite::nameTaken;

    if (opened != platform::WriteHandle::OpenResult::opened)
        return TemporaryWrite::failed;

    const bool written = writeAll (handle, text);

    if (! (handle.close() && written))
        return TemporaryWrite::failed;

    const auto size = text.getNumBytesAsUTF8();
    juce::MemoryBlock back;

    if (! platform::readFile (path, back, size + 1) || back.getSize() != size
        || (size > 0 && std::memcmp (back.getData(), text.toRawUTF8(), size) != 0))
        return TemporaryWrite::failed;

    return TemporaryWrite::complete;
}

bool targetVerifies (const juce::File& target, const juce::String& text)
{
    juce::String back;

    if (readTextFileWithRetry (target, back))
        return back == text;

    // A blank file never reads back, so an empty text is accepted when the
    // target exists as a file.
    return text.isEmpty() && target.getFullPathName().isNotEmpty()
           && ! hasFolderBit (target.getFullPathName());
}

void removeLeftover (const juce::String& path)
{
    const auto attributes = platform::getFileAttributes (path);

    if (attributes == platform::invalidFileAttributes)
        return;

    if ((attributes & platform::fileAttributeDirectory) != 0)
        platform::removeDirectory (path);
    else
        platform::deleteFile (path);
}

// UTF-16 after its byte-order mark, decoded strictly: a surrogate pair gives
// its one character, and a lone surrogate makes the text malformed, so it is
// refused, as malformed UTF-8 is. The framework's own conversion would keep
// each half of a pair as a character of its own, which is no longer valid
// text. As the framework reads UTF-16, an odd last byte is dropped and the
// text ends at its first zero unit: zero units that only pad the end are
// dropped too, while a zero unit with anything else after it refuses the
// text. Two passes: the first checks every unit and counts the UTF-8 bytes,
// so the UTF-8 buffer is reserved once at exactly its size (never more than
// one and a half times the input); the framework's encoder then makes the
// string from it, the second allocation.
bool decodeUtf16 (const juce::uint8* units, std::size_t size, bool bigEndian, juce::String& text)
{
    const auto unitAt = [units, bigEndian] (std::size_t i) -> juce::uint32
    {
        const juce::uint32 first = units[2 * i], second = units[2 * i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    std::size_t count = size / 2;

    while (count > 0 && unitAt (count - 1) == 0)
        --count;

    const auto isHigh = [] (juce::uint32 u) { return u >= 0xd800 && u <= 0xdbff; };
    const auto isLow = [] (juce::uint32 u) { return u >= 0xdc00 && u <= 0xdfff; };

    // Calls back with each character in turn; false at the first fault.
    const auto forEachCharacter = [&] (auto&& use)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto unit = unitAt (i);

            if (unit == 0 || isLow (unit))
                return false;

            if (! isHigh (unit))
            {
                use (unit);
                continue;
            }

            if (i + 1 >= count || ! isLow (unitAt (i + 1)))
                return false;

            use (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 1) - 0xdc00));
            ++i;
        }

        return true;
    };

    // Only characters checked above reach the framework's UTF-8 encoder.
    std::size_t utf8Bytes = 0;

    if (! forEachCharacter ([&utf8Bytes] (juce::uint32 c) { utf8Bytes += juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c); }))
        return false;

    if (utf8Bytes > (std::size_t) std::numeric_limits<int>::max())
        return false;

    std::string utf8;
    utf8.reserve (utf8Bytes);
    forEachCharacter ([&utf8] (juce::uint32 c)
    {
        char encoded[4] {};
        juce::CharPointer_UTF8 end (encoded);
        end.write ((juce::juce_wchar) c);
        utf8.append (encoded, (std::size_t) (end.getAddress() - encoded));
    });

    text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    return true;
}
} // namespace

bool decodeTextBytes (const void* data, std::size_t size, juce::String& text)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return false;

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return decodeUtf16 (bytes + 2, size - 2, juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes), text);

    const auto* start = bytes;
    auto length = size;

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        length -= 3;
    }

    // Zeros that only pad the end are no part of the text. A zero with
    // anything else after it refuses the text: the framework's strings end
    // at the first zero, so what follows would be dropped without a word,
    // and its UTF-8 check also stops there and lets malformed forms after it
    // through.
    const auto available = length;

    while (length > 0 && start[length - 1] == 0)
        --length;

    if (length > 0 && std::memchr (start, 0, length) != nullptr)
        return false;

    if (StateFormat::isStrictUtf8 (start, length))
    {
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
        return true;
    }

    // The framework reads text that fails its UTF-8 check byte by byte, which
    // is safe. Some malformed forms pass its check; those would be copied
    // unchecked, so they are refused.
    if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (start), (int) length))
        return false;

    // The framework's own reading of the bytes, cut just after the first
    // padding zero (where its text ends) rather than at it: a single byte
    // alone would be read as Latin-1, not as the framework reads the file.
    const auto read = (std::size_t) (start - bytes) + std::min (length + 1, available);
    text = juce::String::createStringFromData (bytes, (int) read);
    return true;
}

bool readTextFileWithRetry (const juce::File& file, juce::String& text, std::size_t maxBytes)
{
    const auto path = file.getFullPathName();

    for (int tries = 0;;)
    {
        if (path.isEmpty() || hasFolderBit (path))
            return false;

        juce::MemoryBlock bytes;

        if (platform::readFile (path, bytes, maxBytes))
        {
            juce::String decoded;

            if (decodeTextBytes (bytes.getData(), bytes.getSize(), decoded))
            {
                text = decoded;

                if (text.trim().isNotEmpty())
                    return true;
            }
        }

        platform::sleep (readPauseMs);

        if (++tries >= readTries)
            return false;
    }
}

bool writeTextFileDirect (const juce::File& file, const juce::String& text)
{
    platform::WriteHandle handle;

    if (handle.open (file.getFullPathName(), platform::WriteHandle::Mode::openOrCreate)
        != platform::WriteHandle::OpenResult::opened)
        return false;

    const bool written = handle.truncate (0) && writeAll (handle, text);
    return handle.close() && written;
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text)
{
    auto temporary = temporaryNameFor (target);

    for (int attempt = 0; attempt < writeTries; ++attempt)
    {
        auto written = writeTemporary (temporary, text);

        // Something else already sits at that name: never write through or
        // remove what we did not create; draw another name instead.
        for (int draw = 0; written == TemporaryWrite::nameTaken && draw < maxNameDraws; ++draw)
        {
            temporary = temporaryNameFor (target);
            written = writeTemporary (temporary, text);
        }

        bool moveFailed = false;

        if (written == TemporaryWrite::complete)
        {
            if (platform::moveFileReplacing (temporary, target.getFullPathName()))
            {
                if (targetVerifies (target, text))
                    return true;
            }
            else
            {
                moveFailed = true;
            }
        }

        if (written != TemporaryWrite::nameTaken)
            removeLeftover (temporary);

        // Writing the target in place can leave it cut short, so it is only
        // worth the risk when the text is known to be writable in full and the
        // replacing move was the one step that failed.
        if (moveFailed && writeTextFileDirect (target, text) && targetVerifies (target, text))
            return true;

        platform::sleep (writePauseMs);
    }

    return false;
}

void seedTemporaryNames (juce::int64 seed)
{
    temporaryNameRandom() = std::make_unique<juce::Random> (seed);
}
