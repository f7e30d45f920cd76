/*
 * Manages a data ref's memory, all of it from the platform allocator. Its three texts are copied
 * on set and freed on release. A move hands storage and texts to the target and leaves the source
 * empty. allocateIfNeeded turns requestedSizeInBytes into zero-filled storage that only ever
 * grows, carrying over the bytes already recorded.
 */
#include "DataRef.h"
#include "PlatformInterface.h"
#include <utility>

namespace Kiln
{
namespace
{
// A null text gives null. Otherwise strlen plus 1 bytes are taken for the terminator, so "abc"
// takes 4. If the allocation fails, the result is null and the field ends up cleared.
char* copyText (const char* text)
{
    if (text == nullptr)
        return nullptr;
    auto* platform = getPlatform();
    auto* copy = static_cast<char*> (platform->malloc (platform->strlen (text) + 1));
    if (copy != nullptr)
        platform->strcpy (copy, text);
    return copy;
}

void replaceText (char*& field, const char* text)
{
    // The copy is made before the old text is freed, so passing a field its own current text still
    // works.
    char* copy = copyText (text);
    if (field != nullptr)
        getPlatform()->free (field);
    field = copy;
}
}

DataRef::DataRef (DataRef&& other) noexcept { takeFrom (other); }

DataRef& DataRef::operator= (DataRef&& other) noexcept
{
    // Without this guard a self-move would free its own storage and texts, then take back the
    // nulls.
    if (this != &other)
    {
        releaseAll();
        takeFrom (other);
    }
    return *this;
}

DataRef::~DataRef() { releaseAll(); }

void DataRef::takeFrom (DataRef& other) noexcept
{
    name = std::exchange (other.name, nullptr);
    source = std::exchange (other.source, nullptr);
    tag = std::exchange (other.tag, nullptr);
    sizeInBytes = std::exchange (other.sizeInBytes, 0);
    requestedSizeInBytes = std::exchange (other.requestedSizeInBytes, 0);
    data = std::exchange (other.data, nullptr);
    touched = other.touched;
    owned = std::exchange (other.owned, false);
    fresh = false;
    internal = other.internal;
    index = std::exchange (other.index, -1);
    dataType = other.dataType;
    sampleRate = other.sampleRate;
}

void DataRef::releaseAll() noexcept
{
    auto* platform = getPlatform();
    // Storage that isn't owned is left alone, and data keeps pointing at it; only the texts are
    // always cleared.
    if (owned && data != nullptr)
        platform->free (data);
    if (owned)
    {
        data = nullptr;
        owned = false;
    }
    for (char** text : { &name, &source, &tag })
    {
        if (*text != nullptr)
            platform->free (*text);
        *text = nullptr;
    }
}

void DataRef::setName (const char* text) { replaceText (name, text); }
void DataRef::setSource (const char* text) { replaceText (source, text); }
void DataRef::setTag (const char* text) { replaceText (tag, text); }

void DataRef::allocateIfNeeded()
{
    const std::uint64_t r = requestedSizeInBytes;
    // A zero request changes nothing, not even the recorded size.
    if (r == 0)
        return;

    // Example: with 64 owned bytes, a request of 32 only sets sizeInBytes to 32. A later request
    // of 128 makes a new zeroed block and copies min(32, 128) = 32 bytes.
    if (r <= sizeInBytes && owned)
    {
        // Storage never shrinks; only the recorded size follows the request.
        sizeInBytes = r;
        return;
    }

    auto* platform = getPlatform();
    // calloc zero-fills, so the grown part reads as zeros.
    auto* fresher = static_cast<char*> (platform->calloc (r, 1));
    if (owned && data != nullptr)
    {
        // Only the recorded size is carried over: after a shrinking request
        // the bytes past it are treated as gone.
        platform->memcpy (fresher, data, sizeInBytes < r ? sizeInBytes : r);
        platform->free (data);
        fresh = false;
    }
    else
    {
        // No storage yet, or outside storage, which is not ours to free.
        fresh = true;
    }
    data = fresher;
    sizeInBytes = r;
    owned = true;
}
}
