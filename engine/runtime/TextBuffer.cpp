/*
 * Implements TextBuffer's storage: the text lives in a new[] array freed with delete[], while
 * measuring and copying go through the platform. Copies re-append the source text; moves take over
 * the array and zero the source.
 */
#include "TextBuffer.h"
#include "PlatformInterface.h"
#include <utility>

namespace Kiln
{
TextBuffer::TextBuffer (const char* text)
{
    if (text != nullptr)
        append (text);
}

TextBuffer::TextBuffer (const TextBuffer& other)
{
    if (other.data != nullptr)
        append (other.data);
}

TextBuffer::TextBuffer (TextBuffer&& other) noexcept
    : data (std::exchange (other.data, nullptr)),
      length (std::exchange (other.length, 0)),
      capacity (std::exchange (other.capacity, 0))
{
}

TextBuffer& TextBuffer::operator= (const TextBuffer& other)
{
    if (this != &other)
    {
        // Copying first and then moving in leaves this buffer unchanged if the copy throws.
        TextBuffer copy (other);
        *this = std::move (copy);
    }
    return *this;
}

TextBuffer& TextBuffer::operator= (TextBuffer&& other) noexcept
{
    if (this != &other)
    {
        delete[] data;
        data = std::exchange (other.data, nullptr);
        length = std::exchange (other.length, 0);
        capacity = std::exchange (other.capacity, 0);
    }
    return *this;
}

TextBuffer::~TextBuffer() { delete[] data; }

void TextBuffer::append (const char* text)
{
    auto* platform = getPlatform();
    const std::size_t n = platform->strlen (text);
    const std::size_t newLength = length + n;

    // The >= keeps room for the terminator: appending 16 characters to an empty buffer gives
    // length 16, so the loop doubles 16 to 32.
    if (newLength >= capacity)
    {
        std::size_t newCapacity = capacity < 16 ? 16 : capacity;
        while (newCapacity <= newLength)
            newCapacity *= 2;

        char* grown = new char[newCapacity];
        if (data != nullptr)
            platform->memcpy (grown, data, length);
        delete[] data;
        data = grown;
        capacity = newCapacity;
    }

    platform->memcpy (data + length, text, n);
    data[newLength] = 0;
    length = newLength;
}
}
