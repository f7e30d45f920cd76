/*
 * Tests how PatcherEventSender and the base EventSender route each event kind to a target, and at
 * what time. A fixture holds three RecordingTarget objects, named own, clk and pat. Their recorded
 * call strings are cleared before each case and then gathered in a fixed order for comparison. An
 * event with its own target goes there; otherwise clock and midi events fall back to clk and the
 * other kinds to pat, and some kinds produce no call at all. The patcher sender raises times
 * earlier than its block start to that start, while the base sender delivers only clock and midi,
 * at their own times.
 */
#include "runtime/EventSender.h"
#include "runtime/EngineLink.h"
#include "RecordingTarget.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Kiln;
using testkiln::RecordingTarget;

// Which of the three targets an event names: its own ("own"), or none.
struct Delivery
{
    // Label streamed with a failing expectation, so the failing row of the table can be told
    // apart.
    const char* what;
    EventVariant event;
    // Listed in the order allCalls gathers them (own, then clk, then pat); an empty list means the
    // event must be dropped.
    std::vector<std::string> expected;   // calls seen across all targets
};

// Each test gets fresh targets, and each target prefixes its recorded calls with its name, e.g.
// "own.clock ...".
struct SenderFixture : testing::Test
{
    RecordingTarget own { "own" };
    RecordingTarget fallbackClock { "clk" };   // the sender's eventTarget
    RecordingTarget fallback { "pat" };        // the sender's patcherEventTarget

    // Concatenates the targets in a fixed order, so expectations follow target order, not delivery
    // order. In the base-sender test, the clock sent second to own is listed before the clock sent
    // first to clk.
    std::vector<std::string> allCalls() const
    {
        std::vector<std::string> all;
        for (const auto* t : { &own, &fallbackClock, &fallback })
            all.insert (all.end(), t->calls.begin(), t->calls.end());
        return all;
    }

    // Needed between table rows: one fixture and one sender serve every case, and the recorded
    // calls would otherwise pile up.
    void clear()
    {
        own.calls.clear();
        fallbackClock.calls.clear();
        fallback.calls.clear();
    }
};

// Two data bytes on port 1; the recorded strings print the bytes in decimal, so 0xC5 shows as 197
// in "197,7".
MidiEvent midi (double t, EventTarget* target)
{
    MidiEvent m;
    m.time = t;
    m.port = 1;
    m.length = 2;
    m.data[0] = 0xC5;
    m.data[1] = 7;
    m.target = target;
    return m;
}

// Fills both the number and the list, so payloadKind alone decides what the target receives. Tag
// 11 and objectId 22 appear as the first two numbers of each recorded message call.
MessageEvent message (std::int32_t kind, double t, PatcherEventTarget* target)
{
    MessageEvent m;
    m.tag = 11;
    m.objectId = 22;
    m.time = t;
    m.payloadKind = kind;
    m.number = 0.5;
    m.listValue = std::make_shared<list> (list { 4.0, 5.0 });
    m.target = target;
    return m;
}

// All rows share one sender with block start 100. Example: a clock at 50 with no target becomes
// "clk.clock 100 4 0 0", and midi at 90 to own is delivered at 100. A DataRefEvent is dropped for
// types 0 and 2, even when it names a target.
TEST_F (SenderFixture, PatcherSenderDeliveryRules)
{
    EngineLink link;
    // The block starts at 100 ms: earlier times are raised to it.
    const Delivery cases[] = {
        { "clock, own target, late", ClockEvent { 3, 150, 0.25, true, &own }, { "own.clock 150 3 1 0.25" } },
        { "clock, early, fallback", ClockEvent { 4, 50, 0, false, nullptr }, { "clk.clock 100 4 0 0" } },
        { "dataRef type 1", DataRefEvent { 0, 20, 1, nullptr }, { "pat.dataView 0 100" } },
        { "dataRef type 0 dropped", DataRefEvent { 0, 120, 0, &own }, {} },
        { "dataRef type 2 dropped", DataRefEvent { 0, 120, 2, nullptr }, {} },
        { "midi, fallback", midi (101, nullptr), { "clk.midi 101 1 197,7 2" } },
        { "midi, own", midi (90, &own), { "own.midi 100 1 197,7 2" } },
        { "outlet", OutletEvent { 130, &link, 2, 0.75, nullptr }, { "pat.outlet sender 2 0.75 130" } },
        { "parameter, no target", ParameterEvent { 0, 99, 42, nullptr, nullptr }, { "pat.param 0 42 100" } },
        { "parameter, own", ParameterEvent { 1, 140, 7, nullptr, &own }, { "own.param 1 7 140" } },
        { "number message", message (0, 110, nullptr), { "pat.num 11 22 110 0.5" } },
        { "list message", message (1, 110, &own), { "own.list 11 22 110 [4,5]" } },
        { "bang message", message (2, 10, nullptr), { "pat.bang 11 22 100" } },
        { "unset payload dropped", message (-1, 110, nullptr), {} },
        { "odd payload dropped", message (3, 110, nullptr), {} },
        { "tempo", TempoEvent { 105, 120 }, { "pat.tempo 105 120" } },
        { "transport", TransportEvent { 0, 1 }, { "pat.transport 100 1" } },
        { "beat time", BeatTimeEvent { 101, 4.5 }, { "pat.beatTime 101 4.5" } },
        { "time signature", TimeSignatureEvent { 102, 3, 4 }, { "pat.timeSig 102 3 4" } },
        { "parameter bang", ParameterBangEvent { 0, 60, nullptr }, { "pat.paramBang 0 100" } },
        { "parameter bang, own", ParameterBangEvent { 2, 160, &own }, { "own.paramBang 2 160" } },
        { "empty kind", EmptyEvent { &own }, {} },
        { "reserved kind", ReservedEvent { 120, 1, 2, &own }, {} },
        { "preset", PresetEvent { 120, 0, nullptr, nullptr }, {} },
        { "startup", StartupEvent { 120, 0 }, {} },
    };

    // The clk target is the fallback for clock and midi, and pat is the fallback for every other
    // deliverable kind.
    PatcherEventSender sender (&fallbackClock, &fallback, 100.0);
    for (const auto& c : cases)
    {
        clear();
        sender.deliverEvent (c.event);
        EXPECT_EQ (allCalls(), c.expected) << c.what;
    }
}

TEST_F (SenderFixture, ClockAndMidiWithoutAnyTargetAreDropped)
{
    // With no clock fallback, targetless clock and midi events vanish; they are not redirected to
    // the patcher target.
    PatcherEventSender sender (nullptr, &fallback, 0.0);
    sender.deliverEvent (ClockEvent { 1, 5, 0, false, nullptr });
    sender.deliverEvent (midi (5, nullptr));
    EXPECT_TRUE (allCalls().empty());
}

// The recorded call carries only index, value and time ("0 1 5"; time 5 is already past block
// start 0), and delivery leaves the event's source pointer as it was.
TEST_F (SenderFixture, ParameterSourceNeverReachesThePatcher)
{
    // The target's call has no place for a source; check the event keeps it.
    ParameterEvent p { 0, 5, 1, reinterpret_cast<ParameterInterface*> (&own), nullptr };
    EventVariant e = p;
    PatcherEventSender sender (&fallbackClock, &fallback, 0.0);
    sender.deliverEvent (e);
    EXPECT_EQ (fallback.calls, (std::vector<std::string> { "pat.param 0 1 5" }));
    EXPECT_EQ (std::get<ParameterEvent> (e).source, reinterpret_cast<ParameterInterface*> (&own));
}

TEST_F (SenderFixture, ListStaysAliveWhileTheTargetDropsTheEvent)
{
    // The event the engine dispatches from can be released during the call;
    // the sender's own share keeps the list valid for the target.
    auto holder = std::make_unique<EventVariant> (message (1, 0, nullptr));
    std::weak_ptr<list> watch = std::get<MessageEvent> (*holder).listValue;
    bool stillAlive = false;
    // The callback frees the very event being delivered, then records whether the list outlived
    // that.
    fallback.onList = [&] {
        holder.reset();
        stillAlive = ! watch.expired();
    };
    PatcherEventSender sender (&fallbackClock, &fallback, 0.0);
    // A reference into holder, so the event itself is destroyed inside the target's call.
    const EventVariant& ref = *holder;
    sender.deliverEvent (ref);
    EXPECT_TRUE (stillAlive);
    // After delivery the sender's share is gone too, so the freed event left no other owner.
    EXPECT_TRUE (watch.expired());      // and released once afterwards
    EXPECT_EQ (fallback.calls, (std::vector<std::string> { "pat.list 11 22 0 [4,5]" }));
}

// The base sender applies no block start, so times 3, 4 and 2 pass through unchanged; the
// parameter, message and tempo events produce no call, even with an own target.
TEST_F (SenderFixture, BaseSenderKnowsOnlyClockAndMidiAtTheirOwnTime)
{
    EventSender sender (&fallbackClock);
    sender.deliverEvent (ClockEvent { 9, 3, 0, false, nullptr });
    sender.deliverEvent (ClockEvent { 8, 4, 1.5, true, &own });
    sender.deliverEvent (midi (2, nullptr));
    sender.deliverEvent (ParameterEvent { 0, 1, 1, nullptr, &own });
    sender.deliverEvent (message (0, 1, &own));
    sender.deliverEvent (TempoEvent { 1, 90 });
    EXPECT_EQ (allCalls(), (std::vector<std::string> { "own.clock 4 8 1 1.5", "clk.clock 3 9 0 0", "clk.midi 2 1 197,7 2" }));

    // A default-constructed sender has no fallback target, and deliveryTime returns its input
    // unchanged, even a negative one.
    EventSender noTarget;
    noTarget.deliverEvent (ClockEvent { 1, 1, 0, false, nullptr });   // dropped, no crash
    EXPECT_EQ (noTarget.deliveryTime (-5.0), -5.0);
}

TEST (PatcherEventSender, DeliveryTimeIsNeverBeforeTheBlockStart)
{
    PatcherEventSender sender (nullptr, nullptr, 40.0);
    EXPECT_EQ (sender.deliveryTime (10.0), 40.0);
    EXPECT_EQ (sender.deliveryTime (40.0), 40.0);
    EXPECT_EQ (sender.deliveryTime (40.5), 40.5);
}
}
