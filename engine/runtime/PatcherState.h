/*
 * Declares the map-backed state tree: entries are ValueHolders keyed by TextBuffer copies of the
 * key, using the custom hash and equality declared below. Const sub-state lookups return mutable
 * references, which is why the map is mutable.
 */
#pragma once
#include "PatcherStateInterface.h"
#include "TextBuffer.h"
#include "ValueHolder.h"
#include <cstddef>
#include <unordered_map>

namespace Kiln
{
// A patcher's preset tree. Keys are hashed with tagHash and compared with the
// platform's strcmp, so two texts with the same hash stay two entries. Not
// synchronised: filled and read on one thread at a time.
class PatcherState : public PatcherStateInterface
{
public:
    PatcherState();
    ~PatcherState() override;
    PatcherState (const PatcherState&) = delete;
    PatcherState& operator= (const PatcherState&) = delete;

    // Read-only forms throw through existing() when the key is missing; the creating forms insert
    // the key and replace a value of another kind with a fresh sub state.
    PatcherState& getSubState (const char* key) const override;
    PatcherState& getSubState (const char* key) override;
    PatcherState& getSubStateAt (const char* key, Index index) const override;
    PatcherState& getSubStateAt (const char* key, Index index) override;
    bool isEmpty() const override;

    void add (const char* key, const char* text) override;
    void add (const char* key, StateHandle value) override;
    void add (const char* key, StateBuffer&& value) override;
    void add (const char* key, DataRef&& value) override;
    void add (const char* key, const list& value) override;
    void add (const char* key, std::uint64_t value) override;
    void add (const char* key, OwnedPatcherObject value) override;
    void add (const char* key, bool value) override;
    void add (const char* key, StateWord value) override;
    void add (const char* key, std::int32_t value) override;
    void add (const char* key, std::int64_t value) override;
    void add (const char* key, double value) override;
    void add (const char* key, float value) override;

    float getFloat (const char* key) override;
    double getDouble (const char* key) override;
    std::int64_t getInt64 (const char* key) override;
    std::int32_t getInt32 (const char* key) override;
    StateWord getWord (const char* key) override;
    bool getBool (const char* key) override;
    OwnedPatcherObject getObject (const char* key) override;
    std::uint64_t getUInt64 (const char* key) override;
    list getList (const char* key) override;
    DataRef& getDataRef (const char* key) override;
    StateBuffer& getBuffer (const char* key) override;
    StateHandle getHandle (const char* key) override;
    const char* getString (const char* key) override;

    bool containsValue (const char* key) const override;

    // Counts top-level keys only, including those left behind by typed reads of missing keys.
    std::size_t size() const noexcept { return map.size(); }

    struct KeyHash
    {
        std::size_t operator() (const TextBuffer& key) const noexcept;
    };
    // Compares through the platform's strcmp, so an installed replacement platform also decides
    // key equality.
    struct KeyEqual
    {
        bool operator() (const TextBuffer& a, const TextBuffer& b) const noexcept;
    };

private:
    using Map = std::unordered_map<TextBuffer, ValueHolder, KeyHash, KeyEqual>;

    // Constructs the key text only to probe or insert; an existing key keeps its value.
    void insertIfMissing (const char* key, ValueHolder&& value);
    ValueHolder& entry (const char* key);               // creates an empty entry when missing
    ValueHolder& existing (const char* key) const;      // std::out_of_range when missing

    // Mutable so the const lookups can hand out non-const references to entries.
    mutable Map map;
};
}
