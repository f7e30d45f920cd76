#pragma once
#include "DataRef.h"
#include "TextBuffer.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace Kiln
{
// Called with a data ref's name and the data it held when an outside buffer
// is replaced or withdrawn.
using ExternalDataReleaseCallback = std::function<void (const char* name, char* data)>;

// A request to set or withdraw the outside data behind one data ref, queued
// to the engine and applied at the start of a block.
struct ExternalDataEvent
{
    enum Kind : std::int32_t { none = 0, setData = 1, releaseData = 2 };

    std::shared_ptr<TextBuffer> name;
    std::uint64_t sizeInBytes = 0;
    char* data = nullptr;
    DataType dataType;
    double sampleRate = 0;
    std::int32_t kind = none;
    ExternalDataReleaseCallback releaseCallback;
};
}
