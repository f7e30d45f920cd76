/*
 * Implements the process-wide platform pointer and its C-library backend. getPlatform returns
 * whatever setPlatform last installed, falling back to the static standard-library object. Every
 * forwarding method maps straight onto the C or C++ library. The list-index report keeps its
 * once-only flag on the installed object when that object is the standard-library type, and
 * otherwise on a file-level flag.
 */
#include "PlatformInterface.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace Kiln
{
namespace
{
// Constant-initialised: valid before any dynamic initialiser in the process.
PlatformInterfaceStdLib stdLibPlatform;
PlatformInterface* currentPlatform = &stdLibPlatform;

// Used only when someone installs a platform that is not a
// PlatformInterfaceStdLib, so the report still happens once.
std::atomic<bool> foreignPlatformListIndexReported { false };
}

PlatformInterface::~PlatformInterface() = default;
PlatformInterfaceStdLib::~PlatformInterfaceStdLib() = default;

PlatformInterface* getPlatform() noexcept { return currentPlatform; }

void setPlatform (PlatformInterface* platform) noexcept
{
    // Passing null restores the built-in object, so getPlatform never returns null.
    currentPlatform = platform != nullptr ? platform : &stdLibPlatform;
}

PlatformInterfaceStdLib& getStdLibPlatform() noexcept { return stdLibPlatform; }

void reportListIndexOutOfRange() noexcept
{
    PlatformInterface* platform = getPlatform();
    // A replacement platform of another type uses the single file-level flag, so the once-only
    // rule holds for it too.
    auto* stdLib = dynamic_cast<PlatformInterfaceStdLib*> (platform);
    std::atomic<bool>& flag = stdLib != nullptr ? stdLib->listIndexReported : foreignPlatformListIndexReported;

    // exchange sets the flag and returns its old value in one atomic step, so of several
    // concurrent callers only one prints.
    if (! flag.exchange (true))
    {
        try
        {
            platform->printErrorMessage ("list index out of range");
        }
        catch (...)
        {
            // A report must never turn a harmless read into a failure.
        }
    }
}

void PlatformInterfaceStdLib::printMessage (const char* text)
{
    std::cout << text << std::endl;
}

void PlatformInterfaceStdLib::printErrorMessage (const char* text)
{
    // Error text goes to standard output through printMessage, not to standard error.
    printMessage (text);
}

void* PlatformInterfaceStdLib::malloc (std::size_t size) { return std::malloc (size); }
void* PlatformInterfaceStdLib::calloc (std::size_t count, std::size_t size) { return std::calloc (count, size); }

void* PlatformInterfaceStdLib::realloc (void* ptr, std::size_t size)
{
    // C leaves realloc(p, 0) implementation-defined; here it always frees.
    if (size == 0)
    {
        if (ptr != nullptr)
            std::free (ptr);
        return nullptr;
    }
    return std::realloc (ptr, size);
}

void PlatformInterfaceStdLib::free (void* ptr) { std::free (ptr); }

void* PlatformInterfaceStdLib::memcpy (void* dest, const void* src, std::size_t count)
{
    // Callers shift list elements within one array, so overlap must be safe.
    return std::memmove (dest, src, count);
}

void* PlatformInterfaceStdLib::memmove (void* dest, const void* src, std::size_t count)
{
    // Calls the member memcpy, which already uses memmove, so both entries are overlap-safe here.
    return memcpy (dest, src, count);
}

void* PlatformInterfaceStdLib::memset (void* dest, int value, std::size_t count)
{
    return std::memset (dest, value, count);
}

std::size_t PlatformInterfaceStdLib::strlen (const char* text) { return std::strlen (text); }

// Compares bytes as unsigned and returns only -1, 0 or 1; for "a" against "ab" the second bytes
// are 0 and 'b', so the result is -1, and a byte above 127 sorts after 'a' even where char is
// signed.
int PlatformInterfaceStdLib::strcmp (const char* a, const char* b)
{
    const auto* ua = reinterpret_cast<const unsigned char*> (a);
    const auto* ub = reinterpret_cast<const unsigned char*> (b);
    for (;; ++ua, ++ub)
    {
        if (*ua != *ub)
            return *ua < *ub ? -1 : 1;
        if (*ua == 0)
            return 0;
    }
}

char* PlatformInterfaceStdLib::strcpy (char* dest, const char* src)
{
    return std::strcpy (dest, src);
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, const void* value)
{
    // Like every toString here, returns snprintf's count of characters the full text needs, so a
    // result of size or more means the text was cut short.
    return std::snprintf (buffer, size, "%p", value);
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, unsigned long long value)
{
    return std::snprintf (buffer, size, "%llu", value);
}

// `long` is 32 bits wide on the engine's reference platform; keep printing
// only the low 32 bits so texts are the same everywhere.
int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, unsigned long value)
{
    // For example 4294967297 (2^32 + 1) prints as "1" where long is 64 bits.
    return std::snprintf (buffer, size, "%lu", static_cast<unsigned long> (static_cast<std::uint32_t> (value)));
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, long long value)
{
    return std::snprintf (buffer, size, "%lld", value);
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, long value)
{
    // Keeps the low 32 bits and reads them as signed: 4294967295 prints as "-1" where long is 64
    // bits.
    return std::snprintf (buffer, size, "%ld", static_cast<long> (static_cast<std::int32_t> (static_cast<std::uint32_t> (value))));
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, std::uint32_t value)
{
    return std::snprintf (buffer, size, "%u", value);
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, std::int32_t value)
{
    return std::snprintf (buffer, size, "%d", value);
}

int PlatformInterfaceStdLib::toString (char* buffer, std::size_t size, double value)
{
    // %f gives six decimals, so 0.5 prints as "0.500000".
    return std::snprintf (buffer, size, "%f", value);
}

void PlatformInterfaceStdLib::abort() { std::abort(); }

void PlatformInterfaceStdLib::error (std::int32_t kind, const char* text)
{
    if (kind == 0)
        throw std::out_of_range (text);
    throw std::runtime_error (text);
}

void PlatformInterfaceStdLib::assertTrue (bool condition, const char* text)
{
    // A failed assertion throws instead of calling abort, so callers can catch it.
    if (! condition)
        throw std::runtime_error (text);
}
}
