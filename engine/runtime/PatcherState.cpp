/*
 * Implements the preset tree as an unordered map from copied key text to ValueHolder entries.
 * Writes go through insertIfMissing, which only fills absent keys. Typed reads and the creating
 * sub-state accessors go through entry(), which inserts a default holder for a missing key. The
 * const accessors go through existing(), which throws instead. Each kind-specific call forwards to
 * the matching ValueHolder accessor, and that accessor checks the stored kind.
 */
#include "PatcherState.h"
#include "PatcherInterface.h"
#include "PlatformInterface.h"
#include "TagHash.h"
#include "VariantErrors.h"
#include <utility>

namespace Kiln
{
std::size_t PatcherState::KeyHash::operator() (const TextBuffer& key) const noexcept
{
    // The 32-bit hash widens to size_t; keys that KeyEqual calls equal have identical bytes and so
    // identical hashes, which the map requires.
    return tagHash (key.c_str());
}

bool PatcherState::KeyEqual::operator() (const TextBuffer& a, const TextBuffer& b) const noexcept
{
    return getPlatform()->strcmp (a.c_str(), b.c_str()) == 0;
}

// Starts with at least 8 buckets; with a maximum load factor of 1 the first 8 keys never trigger a
// rehash, and later rehashes keep references to entries valid.
PatcherState::PatcherState() : map (8)
{
    map.max_load_factor (1.0f);
}

PatcherState::~PatcherState() = default;

ValueHolder& PatcherState::entry (const char* key)
{
    // operator[] inserts a default ValueHolder for a missing key, and that entry stays even if the
    // caller's typed read then throws, so containsValue reports true for it afterwards.
    return map[TextBuffer (key)];
}

ValueHolder& PatcherState::existing (const char* key) const
{
    // A temporary TextBuffer copies the key just for the lookup; nothing is inserted.
    auto found = map.find (TextBuffer (key));
    if (found == map.end())
        throwMapKeyError();
    return found->second;
}

void PatcherState::insertIfMissing (const char* key, ValueHolder&& value)
{
    // try_emplace leaves `value` alone when the key exists; it is then
    // released by the caller's temporary, which is what add() promises.
    map.try_emplace (TextBuffer (key), std::move (value));
}

PatcherState& PatcherState::getSubState (const char* key) const
{
    return existing (key).getSubState();
}

PatcherState& PatcherState::getSubState (const char* key)
{
    return entry (key).ensureSubState();
}

PatcherState& PatcherState::getSubStateAt (const char* key, Index index) const
{
    return existing (key).getSubStateAt (index);
}

PatcherState& PatcherState::getSubStateAt (const char* key, Index index)
{
    return entry (key).getOrCreateSubStateAt (index);
}

bool PatcherState::isEmpty() const { return map.empty(); }

void PatcherState::add (const char* key, const char* text) { insertIfMissing (key, ValueHolder (text)); }
void PatcherState::add (const char* key, StateHandle value) { insertIfMissing (key, ValueHolder (value)); }

void PatcherState::add (const char* key, StateBuffer&& value)
{
    // Moving into a local first leaves the caller's record with a null buffer whether or not the
    // key already exists; an unused value is freed with the temporary holder.
    StateBuffer taken (std::move (value));
    insertIfMissing (key, ValueHolder (std::move (taken)));
}

void PatcherState::add (const char* key, DataRef&& value)
{
    DataRef taken (std::move (value));
    insertIfMissing (key, ValueHolder (std::move (taken)));
}

void PatcherState::add (const char* key, const list& value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, std::uint64_t value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, OwnedPatcherObject value) { insertIfMissing (key, ValueHolder (std::move (value))); }
void PatcherState::add (const char* key, bool value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, StateWord value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, std::int32_t value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, std::int64_t value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, double value) { insertIfMissing (key, ValueHolder (value)); }
void PatcherState::add (const char* key, float value) { insertIfMissing (key, ValueHolder (value)); }

float PatcherState::getFloat (const char* key) { return entry (key).getFloat(); }
double PatcherState::getDouble (const char* key) { return entry (key).getDouble(); }
std::int64_t PatcherState::getInt64 (const char* key) { return entry (key).getInt64(); }
std::int32_t PatcherState::getInt32 (const char* key) { return entry (key).getInt32(); }
StateWord PatcherState::getWord (const char* key) { return entry (key).getWord(); }
bool PatcherState::getBool (const char* key) { return entry (key).getBool(); }
// The pointer is moved out of the entry, which keeps the object kind but holds null, so a second
// call returns an empty pointer.
OwnedPatcherObject PatcherState::getObject (const char* key) { return entry (key).takeObject(); }
std::uint64_t PatcherState::getUInt64 (const char* key) { return entry (key).getUInt64(); }
list PatcherState::getList (const char* key) { return entry (key).getList(); }
DataRef& PatcherState::getDataRef (const char* key) { return entry (key).getDataRef(); }
StateBuffer& PatcherState::getBuffer (const char* key) { return entry (key).getBuffer(); }
StateHandle PatcherState::getHandle (const char* key) { return entry (key).getHandle(); }
// Points into the entry's stored text and stays valid as long as that entry lives.
const char* PatcherState::getString (const char* key) { return entry (key).getString(); }

bool PatcherState::containsValue (const char* key) const
{
    return map.find (TextBuffer (key)) != map.end();
}
}
