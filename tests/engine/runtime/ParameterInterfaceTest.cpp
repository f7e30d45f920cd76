/*
 * Tests how parameter interfaces made by engine.createParameterInterface carry values between
 * other threads, the engine's blocks and the patcher, driven by the fixture's install, prepare,
 * processBlock and takeLog helpers. A value set through an interface reads back from the interface
 * straight away but reaches the patcher only at the next block, while the patcher's own reports
 * reach the interface at timed flushes. Adding and removing the queued kind takes effect at block
 * boundaries, and the engine keeps an implementation alive after its front is dropped. Kinds 2 and
 * 3 act at once instead of waiting for a block.
 */
#include "EngineFixture.h"
#include "runtime/PatcherState.h"
#include <sstream>
#include <thread>

namespace
{
using namespace Kiln;
using namespace testkiln;

using ParameterInterfaces = EngineFixture;

TEST_F (ParameterInterfaces, ValueFromAnotherThreadIsReadableAtOnceAndReachesThePatcherAtTheNextBlock)
{
    install ({ "a" });
    prepare();
    auto iface = engine.createParameterInterface (1, nullptr);
    processBlock();
    takeLog();

    // The join makes the write finish before the checks, so the reads below see its effect without
    // racing the setter thread.
    std::thread setter ([&] { iface->setParameterValue (0, 150.0, 0.0); });
    setter.join();

    EXPECT_EQ (iface->getParameterValue (0), 100.0);   // constrained by the patcher at once
    EXPECT_EQ (patcher->getParameterValue (0), 0.0);   // the patcher has not seen it
    // Nothing is logged yet: the request waits until processBlock hands it to the patcher.
    EXPECT_TRUE (takeLog().empty());

    processBlock();
    // The patcher receives the already constrained 100, not the 150 that was requested.
    EXPECT_EQ (takeLog(), (Lines { "p.param 0 100 10" }));
    EXPECT_EQ (patcher->getParameterValue (0), 100.0);
}

TEST_F (ParameterInterfaces, PatcherOwnChangesReachTheShadowAtFlushesFifteenMillisecondsApart)
{
    install ({ "a" });
    prepare (rate, 4);
    auto iface = engine.createParameterInterface (1, nullptr);
    // The patcher stores its process-call count and reports it every block, so each block offers a
    // fresh value for a flush to pick up.
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        p.values[0] = static_cast<double> (p.processCalls);
        p.sendParameter (0, false);
    };

    // Block k starts at 4k ms and sets the value k + 1. Flushes run at the
    // first block and then at the first block starting at least 15 ms after
    // the previous one: 0, 16, 32.
    std::vector<double> seen;
    for (int block = 0; block < 9; ++block)
    {
        processBlock (4);
        seen.push_back (iface->getParameterValue (0));
    }
    // Traced: blocks 0 to 3 (0 to 12 ms) show the flush at 0 ms, value 1; blocks 4 to 7 show the
    // flush at 16 ms, value 5; block 8, at 32 ms, flushes value 9.
    EXPECT_EQ (seen, (std::vector<double> { 1, 1, 1, 1, 5, 5, 5, 5, 9 }));
}

TEST_F (ParameterInterfaces, IndicesOutsideTheTableNeverTouchItAndStillReachThePatcher)
{
    install ({ "a" });
    prepare();
    auto iface = engine.createParameterInterface (1, nullptr);
    // Index 0 is the only entry for the one-parameter patcher, and 30 seeds it so the later checks
    // show the out-of-range writes left it alone.
    iface->setParameterValue (0, 30.0, 0.0);
    processBlock();
    takeLog();

    // -1 is what getParameterIndexForId gives for an unknown id.
    const ParameterIndex unknown = engine.getParameterIndexForId ("nope");
    // Both -1 and 1 lie outside the one-entry table: their writes are passed on to the patcher but
    // not stored, so reading them gives 0.
    iface->setParameterValue (unknown, 50.0, 0.0);
    iface->setParameterValue (1, 60.0, 0.0);
    EXPECT_EQ (iface->getParameterValue (unknown), 0.0);
    EXPECT_EQ (iface->getParameterValue (1), 0.0);
    EXPECT_EQ (iface->getParameterValue (0), 30.0);

    // The patcher reports out-of-range indices too: they must not land
    // before or after the pending and shadow tables either.
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        p.engine().sendParameter (-1, 70.0, false);
        p.engine().sendParameter (3, 80.0, false);
    };
    processBlock();
    // The forwarded requests keep their raw indices, and index 0 still reads 30, so neither
    // out-of-range report from the patcher overwrote it.
    EXPECT_EQ (takeLog(), (Lines { "p.param -1 50 10", "p.param 1 60 10" }));
    EXPECT_EQ (iface->getParameterValue (0), 30.0);
}

TEST_F (ParameterInterfaces, AddAndRemoveTakeEffectAtTheNextBlockAndTheImplementationOutlivesItsRegistration)
{
    install ({ "a" });
    prepare();
    auto first = engine.createParameterInterface (1, nullptr);
    // Creating only queues an add request; the engine's list changes when the next block is
    // processed.
    EXPECT_TRUE (engine.getParameterInterfaces().empty());
    processBlock();
    ASSERT_EQ (engine.getParameterInterfaces().size(), 1u);

    auto second = engine.createParameterInterface (1, nullptr);
    // The cast reaches the implementation, whose address is compared with the engine's list and
    // checked after the front is gone.
    auto& impl = static_cast<ParameterInterfaceAsync&> (*second).getImplementation();
    EXPECT_EQ (engine.getParameterInterfaces().size(), 1u);
    processBlock();
    ASSERT_EQ (engine.getParameterInterfaces().size(), 2u);
    EXPECT_EQ (engine.getParameterInterfaces()[1], &impl);

    // Dropping the front only asks for removal: the engine's thread still
    // calls the implementation until its next block, so it must stay alive.
    second.reset();
    EXPECT_EQ (engine.getParameterInterfaces().size(), 2u);
    EXPECT_TRUE (impl.isRegistered());
    // The count stays at 2 because the engine, not the front, owns the implementation.
    EXPECT_EQ (engine.getNumOwnedInterfaces(), 2u);

    processBlock();
    EXPECT_EQ (engine.getParameterInterfaces().size(), 1u);
    EXPECT_FALSE (impl.isRegistered());              // still alive: the engine holds it
    EXPECT_EQ (engine.getNumOwnedInterfaces(), 2u);

    // Freed when the engine next takes on an interface.
    auto third = engine.createParameterInterface (1, nullptr);
    // Traced: the unregistered implementation is freed (2 to 1) and the third is taken on (1 to
    // 2), so the count is 2 again.
    EXPECT_EQ (engine.getNumOwnedInterfaces(), 2u);
}

// An implementation that records being taken off the engine's list.
struct StubImplementation : ParameterEventInterfaceImpl
{
    ParameterIndex getNumParameters() const override { return 0; }
    const char* getParameterName (ParameterIndex) const override { return ""; }
    const char* getParameterId (ParameterIndex) const override { return ""; }
    void getParameterInfo (ParameterIndex, ParameterInfo*) const override {}
    ParameterValue getParameterValue (ParameterIndex) const override { return 0; }
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex, ParameterValue v) const override { return v; }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex, ParameterValue v) const override { return v; }
    void scheduleEvent (EventVariant) override {}
    void setScheduleCallback (ScheduleCallback) override {}
    void drainOutboundEvents() override {}
    void onPatcherChanged() override {}
    void coalesceParameterChange (const ParameterEvent&, ParameterIndex, ParameterValue) override {}
    void drainInboundEvents (EventSchedule&, MillisecondTime) override {}
    void flushCoalescedChanges (MillisecondTime) override {}
    void handleOutboundEvent (EventVariant) override {}
    void notifyHandler() override {}
    // isRegistered and markUnregistered are the only members with behaviour; the flag starts true
    // so the test can see the engine clear it.
    bool isRegistered() override { return registered; }
    void markUnregistered() override { registered = false; }
    void requestUnregister() override {}
    bool registered = true;
};

TEST_F (ParameterInterfaces, RemovalOfAnImplementationNeverAddedStillMarksItUnregistered)
{
    install();
    prepare();
    StubImplementation stub;
    // The notification is posted directly, so the stub was never on the engine's list.
    engine.postServiceNotification ({ ServiceNotification::removeParameterInterface, &stub });
    EXPECT_TRUE (stub.registered);
    processBlock();
    // The removal runs at the block and still calls markUnregistered although there was nothing to
    // take off the list.
    EXPECT_FALSE (stub.registered);
    EXPECT_TRUE (engine.getParameterInterfaces().empty());
}

TEST_F (ParameterInterfaces, PatcherExchangeRefillsTheShadowTableAndRestartsFlushing)
{
    install ({ "a" });
    prepare (rate, 4);
    auto iface = engine.createParameterInterface (1, nullptr);
    // With 4 ms blocks the first block flushes at 0 ms and the second, at 4 ms, does not.
    processBlock (4);   // first flush at 0
    processBlock (4);

    // The new patcher has two parameters where the old one had one, so the interface's parameter
    // count must change with it.
    auto* next = new TestPatcher ({ "x", "y" }, shared, "q");
    next->values[0] = 11.0;
    next->values[1] = 22.0;
    next->onProcess = [] (TestPatcher& p, Index)
    {
        p.values[1] = 33.0;
        p.sendParameter (1, false);
    };
    // The interface is refilled from the new patcher's values before any block runs: two
    // parameters, reading 11 and 22.
    ASSERT_TRUE (engine.setPatcher (TestPatcher::own (next)));
    EXPECT_EQ (iface->getNumParameters(), 2);
    EXPECT_EQ (iface->getParameterValue (0), 11.0);
    EXPECT_EQ (iface->getParameterValue (1), 22.0);

    // Only 8 ms after the last flush, but the change restarted the interval.
    processBlock (4);
    EXPECT_EQ (iface->getParameterValue (1), 33.0);
}

struct RecordingParameterHandler : ParameterEventHandler
{
    // Counts notices that events are waiting; the events themselves arrive only when
    // drainOutboundEvents is called.
    void eventsAvailable() override { ++available; }
    void handleParameterEvent (const ParameterEvent& e) override
    {
        std::ostringstream s;
        // Each event is kept as "index value" text so the whole sequence can be compared at once.
        s << e.index << ' ' << e.value;
        params.push_back (s.str());
    }
    int available = 0;
    std::vector<std::string> params;
};

TEST_F (ParameterInterfaces, HandlerHearsPatcherChangesButNotTheEchoOfItsOwnRequest)
{
    RecordingParameterHandler handler;
    install ({ "a" });
    prepare (rate, 4);
    auto iface = engine.createParameterInterface (0, &handler);
    // Creating the interface gives the handler a pointer back to it.
    EXPECT_EQ (handler.parameterInterface, iface.get());
    patcher->onParameter = [] (TestPatcher& p, ParameterIndex i, ParameterValue, MillisecondTime)
    {
        // Reports the value it took, as a generated patcher does.
        p.sendParameter (i, false);
    };

    iface->setParameterValue (0, 150.0, 0.0);
    processBlock (4);
    iface->drainOutboundEvents();
    EXPECT_EQ (handler.available, 1);
    // One notice was sent, but the only event was the echo of the handler's own request, so
    // nothing reached handleParameterEvent.
    EXPECT_TRUE (handler.params.empty());

    // A change of the patcher's own, after the flush interval.
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        if (p.processCalls == 5)
        {
            p.values[0] = 42.0;
            p.sendParameter (0, false);
        }
    };
    for (int i = 0; i < 4; ++i)
        processBlock (4);
    iface->drainOutboundEvents();
    EXPECT_EQ (handler.params, (std::vector<std::string> { "0 42" }));
    EXPECT_EQ (iface->getParameterValue (0), 42.0);

    // Its own request, altered by the patcher, is news too.
    patcher->onProcess = nullptr;
    patcher->onParameter = [] (TestPatcher& p, ParameterIndex i, ParameterValue v, MillisecondTime)
    {
        // The patcher stores one more than it was asked for, so its report differs from the
        // request and is delivered: 60 becomes 61.
        p.values[0] = v + 1;
        p.sendParameter (i, false);
    };
    iface->setParameterValue (0, 60.0, 0.0);
    for (int i = 0; i < 4; ++i)
        processBlock (4);
    iface->drainOutboundEvents();
    EXPECT_EQ (handler.params, (std::vector<std::string> { "0 42", "0 61" }));
}

TEST_F (ParameterInterfaces, DirectInterfaceSchedulesAtOnceAndAnswersPresetRequestsAtOnce)
{
    install ({ "a" });
    prepare();
    patcher->values[0] = 12.0;
    auto iface = engine.createParameterInterface (2, nullptr);
    // Unlike kind 1, this interface is on the engine's list before any block is processed.
    ASSERT_EQ (engine.getParameterInterfaces().size(), 1u);   // no notification needed

    iface->setParameterValue (0, 30.0, 4.0);
    // The change is only scheduled, so the interface still reads the patcher's 12 until a block
    // applies it.
    EXPECT_EQ (iface->getParameterValue (0), 12.0);           // the patcher's own value
    processBlock();
    EXPECT_EQ (iface->getParameterValue (0), 30.0);

    std::shared_ptr<PatcherState> answered;
    // The preset request is answered inside scheduleEvent, so the callback has already run when
    // the next line checks it.
    iface->scheduleEvent (EventVariant (PresetEvent { 0.0, PresetEvent::get, nullptr,
                                                      [&] (std::shared_ptr<PatcherState> s) { answered = s; } }));
    ASSERT_NE (answered, nullptr);
    // The answered state holds the 30 applied in the previous block under the key "value".
    EXPECT_EQ (answered->getDouble ("value"), 30.0);

    iface.reset();
    // Dropping this interface takes it off the list at once, with no block needed.
    EXPECT_TRUE (engine.getParameterInterfaces().empty());
}

TEST_F (ParameterInterfaces, TriggerInterfaceDispatchesUpToTheEventAtOnce)
{
    install ({ "a" });
    prepare();
    processBlock();
    takeLog();
    auto iface = engine.createParameterInterface (3, nullptr);
    iface->setParameterValue (0, 25.0, 0.0);
    // The patcher receives the value inside setParameterValue, so the log shows it without any
    // processBlock call.
    EXPECT_EQ (takeLog(), (Lines { "p.param 0 25 10" }));
}
}
