/*
 * Replaces the global allocation functions, and outside sanitizer builds malloc, calloc and
 * realloc, so that each allocation made while counting is on bumps a per-thread counter. Scope
 * switches counting on for its lifetime, remembering the start count and the earlier on/off state,
 * and count gives the allocations since it began. Frees are never counted; every delete form goes
 * straight to free.
 */
#include "AllocationCounter.h"
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations on other threads never show up in a Scope's count.
thread_local bool countingActive = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (countingActive)
        ++allocations;
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    // Zero is raised to one byte so a zero-size request still gets a distinct non-null pointer, as
    // operator new must provide.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    void* p = nullptr;
    auto a = static_cast<std::size_t> (align);
    // posix_memalign needs a multiple of sizeof(void*), so smaller alignments such as 4 are raised
    // to 8 on a 64-bit build.
    if (a < sizeof (void*)) a = sizeof (void*);
    if (posix_memalign (&p, a, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
}

namespace testsupport
{
AllocationCounter::Scope::Scope() : start (allocations), wasActive (countingActive) { countingActive = true; }
// Restoring the saved flag rather than clearing it keeps an outer Scope counting after a nested
// one ends.
AllocationCounter::Scope::~Scope() { countingActive = wasActive; }
std::size_t AllocationCounter::Scope::count() const { return allocations - start; }
std::size_t AllocationCounter::threadCount() { return allocations; }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// free also releases posix_memalign memory, so aligned and plain blocks share one delete path.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Plain malloc family too, so C-style allocations on the audio thread are
// seen. Sanitizer runtimes own malloc, so only outside those builds.
#if ! QRV_SANITIZER_OWNS_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

// Forwarding to glibc's __libc_ entry points keeps these replacements from calling themselves.
void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
}
#endif
