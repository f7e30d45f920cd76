#pragma once
#include "DataRef.h"
#include "List.h"
#include "PatcherStateInterface.h"
#include "TextBuffer.h"
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <variant>

namespace Kiln
{
class PatcherState;
class ValueHolder;

// Kind 9: sub-states by index.
using IndexedSubStates = std::unordered_map<std::uint64_t, std::shared_ptr<ValueHolder>>;

// One typed value of a patcher state. The kind is the index of the held
// alternative (0 empty). Reading another kind throws BadVariantAccess.
class ValueHolder
{
public:
    enum Kind : std::uint32_t
    {
        none = 0, floatKind = 1, doubleKind = 2, int64Kind = 3, int32Kind = 4, boolKind = 5,
        objectKind = 6, subStateKind = 7, uint64Kind = 8, indexedSubStatesKind = 9, listKind = 10,
        dataRefKind = 11, bufferKind = 12, handleKind = 13, stringKind = 14, wordKind = 15
    };

    using Storage = std::variant<std::monostate, float, double, std::int64_t, std::int32_t, bool,
                                 OwnedPatcherObject, std::shared_ptr<PatcherState>, std::uint64_t,
                                 std::shared_ptr<IndexedSubStates>, list, DataRef, StateBuffer,
                                 StateHandle, TextBuffer, StateWord>;

    ValueHolder() noexcept;
    explicit ValueHolder (float v);
    explicit ValueHolder (double v);
    explicit ValueHolder (std::int64_t v);
    explicit ValueHolder (std::int32_t v);
    explicit ValueHolder (bool v);
    explicit ValueHolder (OwnedPatcherObject v);
    explicit ValueHolder (std::uint64_t v);
    explicit ValueHolder (const list& v);
    explicit ValueHolder (DataRef&& v);
    explicit ValueHolder (StateBuffer&& v);
    explicit ValueHolder (StateHandle v);
    explicit ValueHolder (const char* text);
    explicit ValueHolder (StateWord v);
    ValueHolder (ValueHolder&&) noexcept;
    ValueHolder& operator= (ValueHolder&&) noexcept;
    ValueHolder (const ValueHolder&) = delete;
    ValueHolder& operator= (const ValueHolder&) = delete;
    ~ValueHolder();

    std::uint32_t getKind() const noexcept { return static_cast<std::uint32_t> (value.index()); }

    float getFloat() const;
    double getDouble() const;
    std::int64_t getInt64() const;
    std::int32_t getInt32() const;
    bool getBool() const;
    OwnedPatcherObject takeObject();          // leaves kind 6 holding nothing
    std::uint64_t getUInt64() const;
    list getList() const;
    DataRef& getDataRef();
    StateBuffer& getBuffer();
    StateHandle getHandle() const;
    const char* getString() const;
    StateWord getWord() const;
    PatcherState& getSubState() const;        // kind 7 only

    // Releases the value and holds a new empty sub-state.
    PatcherState& makeSubState();
    // Keeps an existing sub-state, otherwise makes a new empty one.
    PatcherState& ensureSubState();
    // Releases the value and holds a new empty indexed list.
    IndexedSubStates& makeIndexedSubStates();
    IndexedSubStates& ensureIndexedSubStates();
    // Read-only form: the index must exist (std::out_of_range otherwise) and
    // this must hold an indexed list (BadVariantAccess otherwise).
    PatcherState& getSubStateAt (Index index) const;
    // Creating form: makes the indexed list and the entry as needed.
    PatcherState& getOrCreateSubStateAt (Index index);

private:
    Storage value;
};
}
