#pragma once
#include <cstddef>

namespace Kiln
{
// Growable zero-terminated text used for state keys and data-ref names.
// Capacity starts at 16 and doubles; the array never shrinks.
class TextBuffer
{
public:
    TextBuffer() noexcept = default;
    explicit TextBuffer (const char* text);
    TextBuffer (const TextBuffer& other);
    TextBuffer (TextBuffer&& other) noexcept;
    TextBuffer& operator= (const TextBuffer& other);
    TextBuffer& operator= (TextBuffer&& other) noexcept;
    ~TextBuffer();

    void append (const char* text);

    // Never null: an empty buffer reads as "".
    const char* c_str() const noexcept { return data != nullptr ? data : ""; }
    std::size_t size() const noexcept { return length; }
    std::size_t getCapacity() const noexcept { return capacity; }
    const char* rawData() const noexcept { return data; }

private:
    char* data = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
};
}
