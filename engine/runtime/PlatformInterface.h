#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kiln
{
// Every engine and patcher call for memory, text, number formatting, printing
// and error reporting goes through one process-wide object of this type, so a
// host could swap the C library underneath without touching patcher code.
class PlatformInterface
{
public:
    virtual ~PlatformInterface();

    virtual void printMessage (const char* text) = 0;
    virtual void printErrorMessage (const char* text) = 0;

    virtual void* malloc (std::size_t size) = 0;
    virtual void* calloc (std::size_t count, std::size_t size) = 0;
    virtual void* realloc (void* ptr, std::size_t size) = 0;
    virtual void free (void* ptr) = 0;

    virtual void* memcpy (void* dest, const void* src, std::size_t count) = 0;
    virtual void* memmove (void* dest, const void* src, std::size_t count) = 0;
    virtual void* memset (void* dest, int value, std::size_t count) = 0;

    virtual std::size_t strlen (const char* text) = 0;
    virtual int strcmp (const char* a, const char* b) = 0;
    virtual char* strcpy (char* dest, const char* src) = 0;

    virtual int toString (char* buffer, std::size_t size, const void* value) = 0;
    virtual int toString (char* buffer, std::size_t size, unsigned long long value) = 0;
    virtual int toString (char* buffer, std::size_t size, unsigned long value) = 0;
    virtual int toString (char* buffer, std::size_t size, long long value) = 0;
    virtual int toString (char* buffer, std::size_t size, long value) = 0;
    virtual int toString (char* buffer, std::size_t size, std::uint32_t value) = 0;
    virtual int toString (char* buffer, std::size_t size, std::int32_t value) = 0;
    virtual int toString (char* buffer, std::size_t size, double value) = 0;

    virtual void abort() = 0;
    // kind 0 throws std::out_of_range, any other kind std::runtime_error.
    virtual void error (std::int32_t kind, const char* text) = 0;
    virtual void assertTrue (bool condition, const char* text) = 0;
};

// The C-library implementation this system installs. Its only state is the
// flag that keeps "list index out of range" to one line per process.
class PlatformInterfaceStdLib : public PlatformInterface
{
public:
    constexpr PlatformInterfaceStdLib() noexcept = default;
    ~PlatformInterfaceStdLib() override;

    void printMessage (const char* text) override;
    void printErrorMessage (const char* text) override;

    void* malloc (std::size_t size) override;
    void* calloc (std::size_t count, std::size_t size) override;
    void* realloc (void* ptr, std::size_t size) override;
    void free (void* ptr) override;

    void* memcpy (void* dest, const void* src, std::size_t count) override;
    void* memmove (void* dest, const void* src, std::size_t count) override;
    void* memset (void* dest, int value, std::size_t count) override;

    std::size_t strlen (const char* text) override;
    int strcmp (const char* a, const char* b) override;
    char* strcpy (char* dest, const char* src) override;

    int toString (char* buffer, std::size_t size, const void* value) override;
    int toString (char* buffer, std::size_t size, unsigned long long value) override;
    int toString (char* buffer, std::size_t size, unsigned long value) override;
    int toString (char* buffer, std::size_t size, long long value) override;
    int toString (char* buffer, std::size_t size, long value) override;
    int toString (char* buffer, std::size_t size, std::uint32_t value) override;
    int toString (char* buffer, std::size_t size, std::int32_t value) override;
    int toString (char* buffer, std::size_t size, double value) override;

    void abort() override;
    void error (std::int32_t kind, const char* text) override;
    void assertTrue (bool condition, const char* text) override;

    std::atomic<bool> listIndexReported { false };
};

// The process-wide platform pointer. It is constant-initialised to the one
// static PlatformInterfaceStdLib, so it is valid before any other static
// constructor runs; setPlatform exists for the generated code's factory entry
// and for tests that need a fresh object.
PlatformInterface* getPlatform() noexcept;
void setPlatform (PlatformInterface* platform) noexcept;
PlatformInterfaceStdLib& getStdLibPlatform() noexcept;

// Called by every list read or write past the end: prints
// "list index out of range" through the platform at most once per platform
// object (that is, once per process).
void reportListIndexOutOfRange() noexcept;
}
