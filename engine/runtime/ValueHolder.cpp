/*
 * Implements ValueHolder as a variant over the state kinds plus sub-state and indexed sub-state
 * pointers. Constructors select the alternative by index. Typed getters check the active
 * alternative through expect and throw on any mismatch. The sub-state helpers either demand the
 * pointer kind or replace whatever was held with a freshly made one. Nested states are held
 * through shared pointers, so references to them stay valid when the holder itself is moved.
 */
#include "ValueHolder.h"
#include "PatcherInterface.h"
#include "PatcherState.h"
#include "VariantErrors.h"
#include <memory>
#include <utility>

namespace Kiln
{
namespace
{
template <typename T>
T& expect (ValueHolder::Storage& value)
{
    // get_if by type requires each T to occur once in Storage, which is why handles and words are
    // distinct enum types.
    if (auto* p = std::get_if<T> (&value))
        return *p;
    throwBadVariantAccess();
}

template <typename T>
const T& expect (const ValueHolder::Storage& value)
{
    if (const auto* p = std::get_if<T> (&value))
        return *p;
    throwBadVariantAccess();
}
}

ValueHolder::ValueHolder() noexcept = default;
ValueHolder::ValueHolder (float v) : value (std::in_place_index<floatKind>, v) {}
ValueHolder::ValueHolder (double v) : value (std::in_place_index<doubleKind>, v) {}
ValueHolder::ValueHolder (std::int64_t v) : value (std::in_place_index<int64Kind>, v) {}
ValueHolder::ValueHolder (std::int32_t v) : value (std::in_place_index<int32Kind>, v) {}
ValueHolder::ValueHolder (bool v) : value (std::in_place_index<boolKind>, v) {}
ValueHolder::ValueHolder (OwnedPatcherObject v) : value (std::in_place_index<objectKind>, std::move (v)) {}
ValueHolder::ValueHolder (std::uint64_t v) : value (std::in_place_index<uint64Kind>, v) {}
ValueHolder::ValueHolder (const list& v) : value (std::in_place_index<listKind>, v) {}
ValueHolder::ValueHolder (DataRef&& v) : value (std::in_place_index<dataRefKind>, std::move (v)) {}
ValueHolder::ValueHolder (StateBuffer&& v) : value (std::in_place_index<bufferKind>, std::move (v)) {}
ValueHolder::ValueHolder (StateHandle v) : value (std::in_place_index<handleKind>, v) {}
// getString reads this kind back as a TextBuffer, so the caller's text is copied and the caller
// keeps its own string.
ValueHolder::ValueHolder (const char* text) : value (std::in_place_index<stringKind>, text) {}
ValueHolder::ValueHolder (StateWord v) : value (std::in_place_index<wordKind>, v) {}
ValueHolder::ValueHolder (ValueHolder&&) noexcept = default;
ValueHolder& ValueHolder::operator= (ValueHolder&&) noexcept = default;
ValueHolder::~ValueHolder() = default;

float ValueHolder::getFloat() const { return expect<float> (value); }
double ValueHolder::getDouble() const { return expect<double> (value); }
std::int64_t ValueHolder::getInt64() const { return expect<std::int64_t> (value); }
std::int32_t ValueHolder::getInt32() const { return expect<std::int32_t> (value); }
bool ValueHolder::getBool() const { return expect<bool> (value); }
// Moving out leaves a null pointer in the same alternative, so a second take succeeds but returns
// null.
OwnedPatcherObject ValueHolder::takeObject() { return std::move (expect<OwnedPatcherObject> (value)); }
std::uint64_t ValueHolder::getUInt64() const { return expect<std::uint64_t> (value); }
list ValueHolder::getList() const { return expect<list> (value); }
DataRef& ValueHolder::getDataRef() { return expect<DataRef> (value); }
StateBuffer& ValueHolder::getBuffer() { return expect<StateBuffer> (value); }
StateHandle ValueHolder::getHandle() const { return expect<StateHandle> (value); }
const char* ValueHolder::getString() const { return expect<TextBuffer> (value).c_str(); }
StateWord ValueHolder::getWord() const { return expect<StateWord> (value); }

PatcherState& ValueHolder::getSubState() const
{
    const auto& sub = expect<std::shared_ptr<PatcherState>> (value);
    return *sub;
}

PatcherState& ValueHolder::makeSubState()
{
    auto sub = std::make_shared<PatcherState>();
    // emplace destroys whatever the holder held before, including an owned object or buffer.
    value.emplace<subStateKind> (sub);
    return *sub;
}

PatcherState& ValueHolder::ensureSubState()
{
    // Any other kind is replaced: asking for a sub state under a key that holds a float discards
    // the float.
    if (auto* sub = std::get_if<std::shared_ptr<PatcherState>> (&value); sub != nullptr && *sub != nullptr)
        return **sub;
    return makeSubState();
}

IndexedSubStates& ValueHolder::makeIndexedSubStates()
{
    auto entries = std::make_shared<IndexedSubStates>();
    value.emplace<indexedSubStatesKind> (entries);
    return *entries;
}

IndexedSubStates& ValueHolder::ensureIndexedSubStates()
{
    if (auto* entries = std::get_if<std::shared_ptr<IndexedSubStates>> (&value); entries != nullptr && *entries != nullptr)
        return **entries;
    return makeIndexedSubStates();
}

// Only the pointer is const, so this read-only form still fills a null slot and may turn its
// holder into a sub state; a missing index throws through throwMapKeyError.
PatcherState& ValueHolder::getSubStateAt (Index index) const
{
    const auto& entries = expect<std::shared_ptr<IndexedSubStates>> (value);
    auto found = entries->find (index);
    if (found == entries->end())
        throwMapKeyError();
    if (found->second == nullptr)
        found->second = std::make_shared<ValueHolder>();
    return found->second->ensureSubState();
}

PatcherState& ValueHolder::getOrCreateSubStateAt (Index index)
{
    auto& entries = ensureIndexedSubStates();
    // operator[] inserts an empty slot for a new index, which is filled on the next line.
    auto& slot = entries[index];
    if (slot == nullptr)
        slot = std::make_shared<ValueHolder>();
    return slot->ensureSubState();
}
}
