/*
 * Tests EventVariant, a std::variant of fifteen event kinds with helpers for the kind, time and
 * target. getType returns the alternative's index, and the time and target accessors ignore writes
 * and report defaults on kinds without that field. A variant left valueless by a throwing emplace
 * makes every helper throw std::bad_variant_access. The last two tests check that copies share a
 * list or a state through shared_ptr and release it once the last holder goes.
 */
#include "runtime/EventVariant.h"
#include "runtime/PatcherState.h"
#include "RecordingTarget.h"
#include <gtest/gtest.h>
#include <memory>
#include <variant>

namespace
{
using namespace Kiln;

// The array order fixes the expected index of each kind, from EmptyEvent at 0 to
// ParameterBangEvent at 14. A default-constructed variant holds EmptyEvent, so its kind is 0.
TEST (EventVariant, KindsAreTheAlternativeIndices)
{
    const EventVariant events[] = {
        EmptyEvent {}, ClockEvent {}, DataRefEvent {}, MidiEvent {}, OutletEvent {}, ParameterEvent {},
        ReservedEvent {}, MessageEvent {}, PresetEvent {}, TempoEvent {}, TransportEvent {}, BeatTimeEvent {},
        TimeSignatureEvent {}, StartupEvent {}, ParameterBangEvent {},
    };
    for (int kind = 0; kind < 15; ++kind)
        EXPECT_EQ (events[kind].getType(), kind);
    EXPECT_EQ (EventVariant().getType(), 0);
}

// In each of these fields, -1 marks a value that has not been set.
TEST (EventVariant, UnsetFieldsStartAsThePartsSay)
{
    EXPECT_EQ (MessageEvent {}.payloadKind, -1);
    EXPECT_EQ (PresetEvent {}.type, -1);
    EXPECT_EQ (StartupEvent {}.phase, -1);
    EXPECT_EQ (ParameterEvent {}.index, -1);
}

// Kinds 1 to 14 all carry a time, so the value written must read back, e.g. 25.5 for kind 13.
TEST (EventVariant, TimeAccessors)
{
    for (int kind = 1; kind < 15; ++kind)
    {
        EventVariant e;
        // Build each kind through emplace by index so every alternative is covered.
        switch (kind)
        {
            case 1: e = ClockEvent {}; break;
            case 2: e = DataRefEvent {}; break;
            case 3: e = MidiEvent {}; break;
            case 4: e = OutletEvent {}; break;
            case 5: e = ParameterEvent {}; break;
            case 6: e = ReservedEvent {}; break;
            case 7: e = MessageEvent {}; break;
            case 8: e = PresetEvent {}; break;
            case 9: e = TempoEvent {}; break;
            case 10: e = TransportEvent {}; break;
            case 11: e = BeatTimeEvent {}; break;
            case 12: e = TimeSignatureEvent {}; break;
            case 13: e = StartupEvent {}; break;
            case 14: e = ParameterBangEvent {}; break;
        }
        e.setTime (12.5 + kind);
        EXPECT_EQ (e.getTime(), 12.5 + kind) << "kind " << kind;
    }

    // EmptyEvent has no time field: setTime(99) is ignored and getTime reports 0.
    EventVariant empty = EmptyEvent {};
    empty.setTime (99);
    EXPECT_EQ (empty.getTime(), 0.0);
}

// The nine kinds in the first array start with a null target and keep what setEventTarget gives
// them. The six in the second array have no target field, so the write is ignored and the read
// stays null.
TEST (EventVariant, TargetAccessors)
{
    testkiln::RecordingTarget target;
    const EventVariant withTarget[] = {
        EmptyEvent {}, ClockEvent {}, DataRefEvent {}, MidiEvent {}, OutletEvent {}, ParameterEvent {},
        ReservedEvent {}, MessageEvent {}, ParameterBangEvent {},
    };
    // Taken by value because the array is const; setEventTarget acts on the copy.
    for (auto e : withTarget)
    {
        EXPECT_EQ (e.getEventTarget(), nullptr);
        e.setEventTarget (&target);
        EXPECT_EQ (e.getEventTarget(), static_cast<EventTarget*> (&target)) << "kind " << e.getType();
    }

    const EventVariant withoutTarget[] = {
        PresetEvent {}, TempoEvent {}, TransportEvent {}, BeatTimeEvent {}, TimeSignatureEvent {}, StartupEvent {},
    };
    for (auto e : withoutTarget)
    {
        e.setEventTarget (&target);
        EXPECT_EQ (e.getEventTarget(), nullptr) << "kind " << e.getType();
    }

    // Confirms that the helper writes the alternative's own target field, not some separate slot.
    EventVariant clock = ClockEvent {};
    clock.setEventTarget (&target);
    EXPECT_EQ (std::get<ClockEvent> (clock).target, static_cast<EventTarget*> (&target));
}

// A callable whose copy can be made to throw: the only way to leave an event
// variant without an alternative.
struct ThrowingCallback
{
    // The flag is held by pointer, so the test can arm it after the callback is already stored in
    // the preset.
    explicit ThrowingCallback (bool* armed) : armed (armed) {}
    ThrowingCallback (const ThrowingCallback& other) : armed (other.armed)
    {
        if (*armed)
            throw 42;
    }
    void operator() (std::shared_ptr<PatcherState>) const {}
    bool* armed;
};

// emplace destroys the held TempoEvent first; copying the preset's callback then throws, so no
// alternative is left.
TEST (EventVariant, ValuelessVariantThrowsBadVariantAccess)
{
    bool armed = false;
    PresetEvent preset;
    preset.callback = ThrowingCallback (&armed);

    EventVariant e = TempoEvent { 1.0, 120.0 };
    armed = true;
    EXPECT_THROW (e.emplace<PresetEvent> (preset), int);
    ASSERT_TRUE (e.valueless_by_exception());

    // Each helper must throw bad_variant_access rather than act on the missing value; the message
    // text is checked as well.
    auto expectBadAccess = [] (auto&& call) {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::bad_variant_access& error)
        {
            EXPECT_STREQ (error.what(), "bad_variant_access");
        }
    };
    expectBadAccess ([&] { e.getType(); });
    expectBadAccess ([&] { e.getTime(); });
    expectBadAccess ([&] { e.setTime (1); });
    expectBadAccess ([&] { e.getEventTarget(); });
    expectBadAccess ([&] { e.setEventTarget (nullptr); });
    armed = false;
}

// After m drops its share, only first holds the list. A copy raises the use count to 2, leaving
// the scope brings it back to 1, and replacing first with a TempoEvent frees the list.
TEST (EventVariant, CopiedListMessageSharesItsListAndFreesItOnce)
{
    auto payload = std::make_shared<list> (list { 1.0, 2.0, 3.0 });
    std::weak_ptr<list> watch = payload;

    MessageEvent m;
    m.payloadKind = MessageEvent::payloadList;
    m.listValue = std::move (payload);
    EventVariant first = m;
    m.listValue.reset();
    {
        EventVariant copy = first;
        EXPECT_EQ (std::get<MessageEvent> (copy).listValue.get(), std::get<MessageEvent> (first).listValue.get());
        EXPECT_EQ (watch.use_count(), 2);
    }
    ASSERT_FALSE (watch.expired());
    EXPECT_EQ ((*std::get<MessageEvent> (first).listValue)[2], 3.0);
    first = TempoEvent {};
    EXPECT_TRUE (watch.expired());
}

// The count of 4 comes from state, p, a and b each holding a share. Both callback copies capture
// the same counter by reference, so the two calls give 2.
TEST (EventVariant, PresetEventSharesItsStateAndCopiesTheCallback)
{
    auto state = std::make_shared<PatcherState>();
    int calls = 0;
    PresetEvent p;
    p.type = PresetEvent::get;
    p.state = state;
    p.callback = [&calls] (std::shared_ptr<PatcherState>) { ++calls; };
    EventVariant a = p;
    EventVariant b = a;
    EXPECT_EQ (std::get<PresetEvent> (b).state, state);
    std::get<PresetEvent> (a).callback (nullptr);
    std::get<PresetEvent> (b).callback (nullptr);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (state.use_count(), 4);
}
}
