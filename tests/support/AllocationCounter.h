#pragma once
#include <cstddef>

// Counts heap allocations made by the calling thread while a Scope is alive.
// The replaced global operator new/delete (and, outside sanitizer builds,
// malloc/calloc/realloc) live in AllocationCounter.cpp, linked into every test
// executable that includes this header's library.

// 1 where a sanitizer runtime owns malloc (AddressSanitizer, also in the
// fuzz builds, or ThreadSanitizer): the counter then sees operator new only.
// GCC names the sanitizer with a macro, clang answers through __has_feature.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QRV_SANITIZER_OWNS_MALLOC 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define QRV_SANITIZER_OWNS_MALLOC 1
 #endif
#endif
#ifndef QRV_SANITIZER_OWNS_MALLOC
 #define QRV_SANITIZER_OWNS_MALLOC 0
#endif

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
