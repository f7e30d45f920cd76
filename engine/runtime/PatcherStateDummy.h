/*
 * Declares a state object that stores nothing: all sub-state lookups return the object itself,
 * every typed read returns a zero, false, null or empty value, and reads that return references
 * hand out its own empty members.
 */
#pragma once
#include "PatcherStateInterface.h"

namespace Kiln
{
// The empty state the engine core hands to a patcher it initialises: every
// accessor answers "nothing here" and every setter ignores its value.
class PatcherStateDummy : public PatcherStateInterface
{
public:
    PatcherStateDummy() = default;
    ~PatcherStateDummy() override;

    // self() drops const so even the read-only lookups return this same dummy; nested paths of any
    // depth all end at one object.
    PatcherStateInterface& getSubState (const char*) const override { return self(); }
    PatcherStateInterface& getSubState (const char*) override { return *this; }
    PatcherStateInterface& getSubStateAt (const char*, Index) const override { return self(); }
    PatcherStateInterface& getSubStateAt (const char*, Index) override { return *this; }
    bool isEmpty() const override { return true; }

    void add (const char*, const char*) override {}
    void add (const char*, StateHandle) override {}
    void add (const char*, StateBuffer&&) override {}
    void add (const char*, DataRef&&) override {}
    void add (const char*, const list&) override {}
    void add (const char*, std::uint64_t) override {}
    void add (const char*, OwnedPatcherObject) override {}
    void add (const char*, bool) override {}
    void add (const char*, StateWord) override {}
    void add (const char*, std::int32_t) override {}
    void add (const char*, std::int64_t) override {}
    void add (const char*, double) override {}
    void add (const char*, float) override {}

    float getFloat (const char*) override { return 0; }
    double getDouble (const char*) override { return 0; }
    std::int64_t getInt64 (const char*) override { return 0; }
    std::int32_t getInt32 (const char*) override { return 0; }
    StateWord getWord (const char*) override { return StateWord {}; }
    bool getBool (const char*) override { return false; }
    OwnedPatcherObject getObject (const char*) override { return {}; }
    std::uint64_t getUInt64 (const char*) override { return 0; }
    // Returns a copy of the member, so changes to the result never reach the dummy.
    list getList (const char*) override { return emptyList; }
    // The same member answers every key, so a change made through this reference shows up in every
    // later getDataRef call.
    DataRef& getDataRef (const char*) override { return emptyDataRef; }
    // Like getDataRef, one shared empty record answers every key.
    StateBuffer& getBuffer (const char*) override { return emptyBuffer; }
    StateHandle getHandle (const char*) override { return StateHandle {}; }
    // A string literal, which lives for the whole program.
    const char* getString (const char*) override { return ""; }

    bool containsValue (const char*) const override { return false; }

private:
    PatcherStateDummy& self() const noexcept { return const_cast<PatcherStateDummy&> (*this); }

    list emptyList;
    DataRef emptyDataRef;
    StateBuffer emptyBuffer;
};
}
