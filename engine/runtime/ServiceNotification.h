#pragma once
#include <cstdint>

namespace Kiln
{
class ParameterEventInterfaceImpl;

// A request, applied on the engine thread at the start of a block, to add a
// parameter interface to the engine's list or to take it off again.
struct ServiceNotification
{
    enum Kind : std::int32_t { none = 0, addParameterInterface = 1, removeParameterInterface = 2 };

    std::int32_t kind = none;
    ParameterEventInterfaceImpl* implementation = nullptr;
};
}
