#pragma once
#include "DataRef.h"
#include "List.h"
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Kiln
{
class PatcherInterface;

// Kinds 13 and 15 of a state value: opaque 64-bit words stored and returned
// bit for bit. Distinct types so that add() picks the kind unambiguously.
enum class StateHandle : std::uint64_t {};
enum class StateWord : std::uint64_t {};

// Kind 12: a record of four words whose third is a buffer from the platform
// allocator, owned by the record (freed with it, cleared when moved from).
struct StateBuffer
{
    StateBuffer() noexcept = default;
    StateBuffer (std::uint64_t first, std::uint64_t second, void* buffer, std::uint64_t fourth) noexcept
        : first (first), second (second), buffer (buffer), fourth (fourth) {}
    StateBuffer (const StateBuffer&) = delete;
    StateBuffer& operator= (const StateBuffer&) = delete;
    StateBuffer (StateBuffer&& other) noexcept;
    StateBuffer& operator= (StateBuffer&& other) noexcept;
    ~StateBuffer();

    std::uint64_t first = 0;
    std::uint64_t second = 0;
    void* buffer = nullptr;
    std::uint64_t fourth = 0;
};

// An owned object stored in a state (kind 6), released through the patcher
// interface's virtual destructor.
struct PatcherObjectDeleter
{
    void operator() (PatcherInterface* object) const noexcept;
};
using OwnedPatcherObject = std::unique_ptr<PatcherInterface, PatcherObjectDeleter>;

// The keyed tree of typed values a patcher writes its preset into and reads
// it back from. Typed reads of a missing key or of another kind throw
// BadVariantAccess; the read-only sub-state accessors report a missing key
// with std::out_of_range("invalid unordered_map<K, T> key").
class PatcherStateInterface
{
public:
    virtual ~PatcherStateInterface() = default;

    virtual PatcherStateInterface& getSubState (const char* key) const = 0;  // read-only form
    virtual PatcherStateInterface& getSubState (const char* key) = 0;        // creating form
    virtual PatcherStateInterface& getSubStateAt (const char* key, Index index) const = 0;
    virtual PatcherStateInterface& getSubStateAt (const char* key, Index index) = 0;
    virtual bool isEmpty() const = 0;

    // add() never overwrites: an existing key keeps its value, and a value
    // handed over by move is consumed and released.
    virtual void add (const char* key, const char* text) = 0;              // 14
    virtual void add (const char* key, StateHandle value) = 0;             // 13
    virtual void add (const char* key, StateBuffer&& value) = 0;           // 12
    virtual void add (const char* key, DataRef&& value) = 0;               // 11
    virtual void add (const char* key, const list& value) = 0;             // 10
    virtual void add (const char* key, std::uint64_t value) = 0;           // 8
    virtual void add (const char* key, OwnedPatcherObject value) = 0;      // 6
    virtual void add (const char* key, bool value) = 0;                    // 5
    virtual void add (const char* key, StateWord value) = 0;               // 15
    virtual void add (const char* key, std::int32_t value) = 0;            // 4
    virtual void add (const char* key, std::int64_t value) = 0;            // 3
    virtual void add (const char* key, double value) = 0;                  // 2
    virtual void add (const char* key, float value) = 0;                   // 1

    virtual float getFloat (const char* key) = 0;                          // 1
    virtual double getDouble (const char* key) = 0;                        // 2
    virtual std::int64_t getInt64 (const char* key) = 0;                   // 3
    virtual std::int32_t getInt32 (const char* key) = 0;                   // 4
    virtual StateWord getWord (const char* key) = 0;                       // 15
    virtual bool getBool (const char* key) = 0;                            // 5
    virtual OwnedPatcherObject getObject (const char* key) = 0;            // 6: moved out
    virtual std::uint64_t getUInt64 (const char* key) = 0;                 // 8
    virtual list getList (const char* key) = 0;                            // 10: a copy
    virtual DataRef& getDataRef (const char* key) = 0;                     // 11
    virtual StateBuffer& getBuffer (const char* key) = 0;                  // 12
    virtual StateHandle getHandle (const char* key) = 0;                   // 13
    virtual const char* getString (const char* key) = 0;                   // 14

    virtual bool containsValue (const char* key) const = 0;
};
}
