#pragma once
#include "KilnTypes.h"
#include <cstdint>

namespace Kiln
{
// Type of the samples a data ref holds: code 0 untyped, 2 interleaved doubles.
struct DataType
{
    enum Code : std::int32_t { untyped = 0, float64 = 2 };

    std::int32_t type = untyped;
    std::uint64_t channels = 0;
};

// A named block of sample data owned by a patcher (the top patcher's "poke"
// table). Views read and write it; its storage grows on request and never
// shrinks. All memory comes from the platform allocator.
class DataRef
{
public:
    DataRef() noexcept = default;
    DataRef (const DataRef&) = delete;
    DataRef& operator= (const DataRef&) = delete;
    // Moves every field but `fresh`, which starts false; the source is left
    // without texts or storage, sizes 0 and index -1.
    DataRef (DataRef&& other) noexcept;
    DataRef& operator= (DataRef&& other) noexcept;
    ~DataRef();

    // Copy the text into platform memory, replacing the old one (null clears).
    void setName (const char* text);
    void setSource (const char* text);
    void setTag (const char* text);

    // Applies requestedSizeInBytes: grows zero-filled, keeping the old bytes.
    void allocateIfNeeded();

    char* name = nullptr;
    char* source = nullptr;
    char* tag = nullptr;
    std::uint64_t sizeInBytes = 0;
    std::uint64_t requestedSizeInBytes = 0;
    char* data = nullptr;
    bool touched = false;
    bool owned = false;
    bool fresh = false;
    bool internal = false;
    DataRefIndex index = -1;
    DataType dataType;
    double sampleRate = 0;

private:
    void takeFrom (DataRef& other) noexcept;
    void releaseAll() noexcept;
};
}
