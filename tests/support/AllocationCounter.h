#pragma once
#include <cstddef>

// Counts heap allocations made by the calling thread while a Scope is alive.
// The replaced global operator new/delete (and, outside sanitizer builds,
// malloc/calloc/realloc) live in AllocationCounter.cpp, linked into every test
// executable that includes this header's library.
namespace testsupport
{
struct AllocationCounter
{
    class Scope
    {
    public:
        Scope();
        ~Scope();
        std::size_t count() const;
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    private:
        std::size_t start;
        bool wasActive;
    };

    // Allocations counted on this thread so far (only while a Scope is active).
    static std::size_t threadCount();
};
}
