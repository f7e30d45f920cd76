/*
 * Tests PatcherState, a keyed store of typed values and nested states, and PatcherStateDummy,
 * which accepts everything and keeps nothing. Each key is added once and read back by typed
 * getters that throw std::bad_variant_access on a kind mismatch; non-const sub-state lookups
 * create entries, while const lookups only find them. Owned objects, data references and buffers
 * are moved in, and the tests count when owned objects are destroyed. Two helpers pin the exact
 * exception type and message each failure raises.
 */
#include "runtime/NullPatcher.h"
#include "runtime/PatcherState.h"
#include "runtime/PatcherStateDummy.h"
#include "runtime/PlatformInterface.h"
#include "runtime/TagHash.h"
#include <gtest/gtest.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace
{
using namespace Kiln;

template <typename F>
void expectBadVariantAccess (F&& call)
{
    // Fails the test if the call returns normally, and compares the exception text exactly, so a
    // change of message is caught as well as a change of type.
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::bad_variant_access& e)
    {
        EXPECT_STREQ (e.what(), "bad_variant_access");
    }
}

template <typename F>
void expectMapKeyError (F&& call)
{
    // Used for the const lookups, which report an absent key as std::out_of_range with this text.
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid unordered_map<K, T> key");
    }
}

TEST (PatcherState, SubStateCreatedThenReadOnly)
{
    PatcherState state;
    EXPECT_TRUE (state.isEmpty());
    // The non-const form inserts an empty sub-state, so the parent is no longer empty.
    PatcherState& created = state.getSubState ("quorvane");
    EXPECT_FALSE (state.isEmpty());
    EXPECT_TRUE (state.containsValue ("quorvane"));
    EXPECT_TRUE (created.isEmpty());
    // std::as_const selects the read-only overload, which must return the very object created
    // above.
    EXPECT_EQ (&std::as_const (state).getSubState ("quorvane"), &created);
    EXPECT_EQ (&state.getSubState ("quorvane"), &created);   // the creating form keeps it
    created.add ("value", 42.0);
    EXPECT_EQ (std::as_const (state).getSubState ("quorvane").getDouble ("value"), 42.0);
}

TEST (PatcherState, AddNeverOverwrites)
{
    PatcherState state;
    state.add ("value", 1.5);
    state.add ("value", 2.5);
    // A float under an existing key is ignored too, so the key keeps its double and reads back as
    // a double.
    state.add ("value", 7.0f);        // another kind does not replace it either
    EXPECT_EQ (state.getDouble ("value"), 1.5);
    EXPECT_EQ (state.size(), 1u);
}

TEST (PatcherState, EveryKindRoundTrips)
{
    PatcherState state;
    state.add ("f", 1.25f);
    state.add ("d", 2.5);
    // -2^40 needs more than 32 bits, which checks the 64-bit kind is not narrowed.
    state.add ("i64", -(std::int64_t { 1 } << 40));
    state.add ("i32", std::int32_t { -7 });
    state.add ("word", StateWord { 0xFEDCBA9876543210ull });
    state.add ("b", true);
    state.add ("u64", std::uint64_t { 0xFFFFFFFFFFFFFFFFull });
    state.add ("l", list { 1.0, 2.0 });
    state.add ("handle", StateHandle { 0x8000000000000001ull });
    state.add ("__presetid", "kiln");

    EXPECT_EQ (state.getFloat ("f"), 1.25f);
    EXPECT_EQ (state.getDouble ("d"), 2.5);
    EXPECT_EQ (state.getInt64 ("i64"), -(std::int64_t { 1 } << 40));
    EXPECT_EQ (state.getInt32 ("i32"), -7);
    EXPECT_EQ (state.getWord ("word"), StateWord { 0xFEDCBA9876543210ull });
    EXPECT_TRUE (state.getBool ("b"));
    EXPECT_EQ (state.getUInt64 ("u64"), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ (state.getHandle ("handle"), StateHandle { 0x8000000000000001ull });
    EXPECT_STREQ (state.getString ("__presetid"), "kiln");

    list copy = state.getList ("l");
    copy[0] = 9.0;                    // a copy: the stored list is untouched
    EXPECT_EQ (state.getList ("l")[0], 1.0);
    EXPECT_EQ (state.getList ("l").size(), 2u);
}

TEST (PatcherState, WrongKindThrowsAndMissingKeyLeavesAnEmptyEntry)
{
    PatcherState state;
    state.add ("value", 1.5);
    expectBadVariantAccess ([&] { state.getFloat ("value"); });
    expectBadVariantAccess ([&] { state.getString ("value"); });
    EXPECT_EQ (state.getDouble ("value"), 1.5);       // unchanged by the failed reads

    EXPECT_FALSE (state.containsValue ("missing"));
    // Reading a missing key inserts an empty entry and then throws, which is why containsValue is
    // true afterwards.
    expectBadVariantAccess ([&] { state.getDouble ("missing"); });
    EXPECT_TRUE (state.containsValue ("missing"));
    // The left-behind empty entry does not stop a later add.
    state.add ("missing", 3.0);
    // add never overwrites, so the 3.0 is dropped and the empty entry still throws.
    expectBadVariantAccess ([&] { state.getDouble ("missing"); });
}

TEST (PatcherState, CreatingSubStateReplacesAnotherValue)
{
    PatcherState state;
    state.add ("value", 2.0);
    // The creating form replaces the double with an empty sub-state, so reading the double
    // afterwards throws.
    PatcherState& sub = state.getSubState ("value");
    EXPECT_TRUE (sub.isEmpty());
    expectBadVariantAccess ([&] { state.getDouble ("value"); });
    EXPECT_EQ (&std::as_const (state).getSubState ("value"), &sub);
}

TEST (PatcherState, ReadOnlySubStateErrors)
{
    PatcherState state;
    // The const form throws out_of_range for an absent key and bad_variant_access for a key
    // holding another kind.
    expectMapKeyError ([&] { std::as_const (state).getSubState ("nothing"); });
    EXPECT_TRUE (state.isEmpty());    // the read-only form adds nothing
    state.add ("number", 1.0);
    expectBadVariantAccess ([&] { std::as_const (state).getSubState ("number"); });
}

TEST (PatcherState, IndexedSubStates)
{
    PatcherState state;
    PatcherState& third = state.getSubStateAt ("voices", 3);
    // Repeated lookups of the same name and index return the same object in both forms.
    EXPECT_EQ (&state.getSubStateAt ("voices", 3), &third);
    EXPECT_EQ (&std::as_const (state).getSubStateAt ("voices", 3), &third);
    third.add ("gain", 0.5);
    EXPECT_EQ (std::as_const (state).getSubStateAt ("voices", 3).getDouble ("gain"), 0.5);

    PatcherState& first = state.getSubStateAt ("voices", 1);
    EXPECT_NE (&first, &third);
    EXPECT_EQ (&state.getSubStateAt ("voices", 3), &third);   // stable as others are added

    // Index 4 was never created, so the const form reports it as a missing key; the same holds for
    // a name that was never used.
    expectMapKeyError ([&] { std::as_const (state).getSubStateAt ("voices", 4); });
    expectMapKeyError ([&] { std::as_const (state).getSubStateAt ("other", 0); });
    state.add ("plain", 1.0);
    expectBadVariantAccess ([&] { std::as_const (state).getSubStateAt ("plain", 0); });

    // The creating form turns a plain value into an indexed list.
    PatcherState& made = state.getSubStateAt ("plain", 0);
    EXPECT_TRUE (made.isEmpty());
}

TEST (PatcherState, KeysAreComparedByText)
{
    PatcherState state;
    state.add ("", 1.0);
    state.add ("a", 2.0);
    // Same tagHash, different texts: two entries.
    ASSERT_EQ (tagHash ("yictiexy"), tagHash ("znlhayrh"));
    state.add ("yictiexy", 3.0);
    state.add ("znlhayrh", 4.0);
    EXPECT_EQ (state.size(), 4u);
    EXPECT_EQ (state.getDouble (""), 1.0);
    EXPECT_EQ (state.getDouble ("a"), 2.0);
    EXPECT_EQ (state.getDouble ("yictiexy"), 3.0);
    EXPECT_EQ (state.getDouble ("znlhayrh"), 4.0);
    // Keys are case-sensitive: "A" does not find "a".
    EXPECT_FALSE (state.containsValue ("A"));
}

TEST (PatcherState, ManyEntriesSurviveRehashing)
{
    PatcherState state;
    // 200 inserts make the table grow several times, and every value must still be found
    // afterwards.
    for (int i = 0; i < 200; ++i)
        state.add (("k" + std::to_string (i)).c_str(), static_cast<double> (i));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (state.getDouble (("k" + std::to_string (i)).c_str()), static_cast<double> (i));
}

struct CountingPatcher : NullPatcher
{
    // Bumps the counter it was given from its destructor, so tests can count how many owned
    // objects were destroyed.
    explicit CountingPatcher (int* deleted) : deleted (deleted) {}
    ~CountingPatcher() override { ++*deleted; }
    int* deleted;
};

TEST (PatcherState, OwnedObjects)
{
    int deleted = 0;
    {
        PatcherState state;
        state.add ("obj", OwnedPatcherObject (new CountingPatcher (&deleted)));
        OwnedPatcherObject second (new CountingPatcher (&deleted));
        // add never overwrites, and an owned value it does not store is destroyed at once rather
        // than handed back to the caller.
        state.add ("obj", std::move (second));           // key exists: released at once
        EXPECT_EQ (second, nullptr);
        EXPECT_EQ (deleted, 1);

        // getObject moves ownership out, leaving the entry in place but empty.
        OwnedPatcherObject taken = state.getObject ("obj");
        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (state.getObject ("obj"), nullptr);     // kind 6 left holding nothing
        expectBadVariantAccess ([&] { state.getDouble ("obj"); });
        taken.reset();
        EXPECT_EQ (deleted, 2);

        state.add ("kept", OwnedPatcherObject (new CountingPatcher (&deleted)));
    }
    // The third object is destroyed together with the state.
    EXPECT_EQ (deleted, 3);                               // released with the state
}

TEST (PatcherState, DataRefsAndBuffersAreMovedIn)
{
    PatcherState state;
    DataRef ref;
    ref.setName ("poke");
    ref.requestedSizeInBytes = 32;
    ref.allocateIfNeeded();
    ref.index = 0;
    state.add ("table", std::move (ref));
    // The move empties the source: no name, no data, and index -1.
    EXPECT_EQ (ref.name, nullptr);
    EXPECT_EQ (ref.data, nullptr);
    EXPECT_EQ (ref.index, -1);
    EXPECT_STREQ (state.getDataRef ("table").name, "poke");
    EXPECT_EQ (state.getDataRef ("table").sizeInBytes, 32u);

    DataRef another;
    another.setName ("other");
    // The key exists, so the new reference is dropped, yet the source is still emptied by the
    // move.
    state.add ("table", std::move (another));             // consumed even though the key exists
    EXPECT_EQ (another.name, nullptr);
    EXPECT_STREQ (state.getDataRef ("table").name, "poke");

    void* block = getPlatform()->malloc (16);
    // The block comes from the platform allocator; after the move the source's pointer is null and
    // the stored buffer holds it.
    StateBuffer buffer { 1, 2, block, 4 };
    state.add ("buffer", std::move (buffer));
    EXPECT_EQ (buffer.buffer, nullptr);
    StateBuffer& stored = state.getBuffer ("buffer");
    EXPECT_EQ (stored.buffer, block);
    EXPECT_EQ (stored.first, 1u);
    EXPECT_EQ (stored.fourth, 4u);
}

TEST (PatcherStateDummy, AnswersNothing)
{
    PatcherStateDummy dummy;
    EXPECT_TRUE (dummy.isEmpty());
    // Every sub-state lookup returns the dummy itself, so nested writes into a dummy also go
    // nowhere.
    EXPECT_EQ (&dummy.getSubState ("x"), &dummy);
    EXPECT_EQ (&std::as_const (dummy).getSubState ("x"), &dummy);
    EXPECT_EQ (&dummy.getSubStateAt ("x", 2), &dummy);
    dummy.add ("value", 1.5);
    dummy.add ("name", "text");
    EXPECT_FALSE (dummy.containsValue ("value"));
    EXPECT_EQ (dummy.getDouble ("value"), 0.0);
    EXPECT_EQ (dummy.getFloat ("value"), 0.0f);
    EXPECT_FALSE (dummy.getBool ("value"));
    EXPECT_STREQ (dummy.getString ("name"), "");
    EXPECT_EQ (dummy.getList ("l").size(), 0u);
    EXPECT_EQ (dummy.getObject ("o"), nullptr);
    EXPECT_EQ (dummy.getDataRef ("r").data, nullptr);
    EXPECT_EQ (dummy.getBuffer ("b").buffer, nullptr);

    int deleted = 0;
    dummy.add ("obj", OwnedPatcherObject (new CountingPatcher (&deleted)));
    // Even when the value is ignored, the owned object is destroyed at once, so adding to a dummy
    // cannot keep it alive.
    EXPECT_EQ (deleted, 1);                               // an ignored owned value is still released
}
}
