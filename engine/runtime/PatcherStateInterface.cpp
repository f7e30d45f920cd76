/*
 * Implements move-only ownership for StateBuffer: moves hand the buffer pointer over and null the
 * source, so exactly one record frees it through the platform allocator; also defines how a stored
 * object is deleted.
 */
#include "PatcherStateInterface.h"
#include "PatcherInterface.h"
#include "PlatformInterface.h"
#include <utility>

namespace Kiln
{
StateBuffer::StateBuffer (StateBuffer&& other) noexcept
    : first (other.first), second (other.second), buffer (std::exchange (other.buffer, nullptr)), fourth (other.fourth)
{
}

StateBuffer& StateBuffer::operator= (StateBuffer&& other) noexcept
{
    // A self-move would otherwise free the buffer it keeps.
    if (this != &other)
    {
        if (buffer != nullptr)
            getPlatform()->free (buffer);
        first = other.first;
        second = other.second;
        buffer = std::exchange (other.buffer, nullptr);
        fourth = other.fourth;
    }
    return *this;
}

StateBuffer::~StateBuffer()
{
    if (buffer != nullptr)
        getPlatform()->free (buffer);
}

void PatcherObjectDeleter::operator() (PatcherInterface* object) const noexcept
{
    delete object;
}
}
