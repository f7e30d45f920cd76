/*
 * Checks how the engine orders and times events against its block clock: ticks the patcher
 * schedules, parameter changes queued through an interface, ticks scheduled during dispatch or
 * from the audio call, and blocks the patcher cannot take. Each test installs a TestPatcher
 * through the fixture, prepares at 1000 Hz with 10-frame blocks so one frame is one millisecond,
 * runs blocks with processBlock and compares the patcher's log lines. takeLog empties the log, so
 * calling it after set-up keeps start-up lines out of the comparison.
 */
#include "EngineFixture.h"
#include "RecordingTarget.h"
#include "runtime/PatcherState.h"
#include <cmath>
#include <sstream>

namespace
{
using namespace Kiln;
using namespace testkiln;

using EngineScheduling = EngineFixture;

TEST_F (EngineScheduling, EqualTimesKeepArrivalOrderAcrossQueueAndPatcher)
{
    // Both ticks are scheduled during initialisation, so they enter the schedule before anything
    // the interface queues later.
    install ({ "a" }, [] (TestPatcher& p)
    {
        p.engine().scheduleClockEvent (&p, 1, 12.0);
        p.engine().scheduleClockEvent (&p, 3, 15.0);
    });
    prepare();
    auto iface = engine.createParameterInterface (1, nullptr);
    processBlock();   // [0, 10]: takes the interface on
    takeLog();

    // Queued after the patcher's tick at 15, so delivered after it; the tick
    // that clock 1 schedules for 15 while being dispatched comes after both.
    patcher->onClock = [] (TestPatcher& p, MillisecondTime, ClockEventIndex i)
    {
        if (i == 1)
            p.engine().scheduleClockEvent (&p, 2, 15.0);
    };
    iface->setParameterValue (0, 40.0, 15.0);
    processBlock();   // [10, 20]

    EXPECT_EQ (takeLog(), (Lines { "p.clock 12 1", "p.clock 15 3", "p.param 0 40 15", "p.clock 15 2" }));
}

// Block [0, 10] includes its end: the tick at exactly 10 runs in the first block, while 10.001, a
// microsecond later, waits for [10, 20].
TEST_F (EngineScheduling, EventAtBlockEndBelongsToThatBlock)
{
    install ({ "a" }, [] (TestPatcher& p)
    {
        p.engine().scheduleClockEvent (&p, 1, 10.0);
        p.engine().scheduleClockEvent (&p, 2, 10.001);
    });
    prepare();
    takeLog();

    processBlock();   // [0, 10]
    EXPECT_EQ (takeLog(), (Lines { "p.clock 10 1" }));
    processBlock();   // [10, 20]
    EXPECT_EQ (takeLog(), (Lines { "p.clock 10.001 2" }));
}

TEST_F (EngineScheduling, LateQueuedEventsArriveAtBlockStartAfterDueEventsInQueueOrder)
{
    install();
    prepare();
    auto iface = engine.createParameterInterface (1, nullptr);
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        // Scheduled from the audio call, so it waits in the schedule for the
        // next block, which starts exactly at 20.
        if (p.processCalls == 2)
            p.engine().scheduleClockEvent (&p, 9, 20.0);
    };
    // processCalls reaches 2 during the second block, [10, 20], which is when clock 9 is scheduled
    // for the third block's start.
    processBlock();
    processBlock();
    takeLog();
    ASSERT_EQ (engine.getCurrentTime(), 20.0);

    // Both stamps lie before the block start of 20, so each is delivered at 20, after clock 9 that
    // was already due there, and in queue order rather than stamp order: 6 at 1 still follows 5 at
    // 3.
    iface->setParameterValue (0, 5.0, 3.0);
    iface->setParameterValue (0, 6.0, 1.0);
    processBlock();

    EXPECT_EQ (takeLog(), (Lines { "p.clock 20 9", "p.param 0 5 20", "p.param 0 6 20" }));
}

TEST_F (EngineScheduling, ClockTickWithinOneSampleOfItsOwnPreviousTickMovesToOneSampleLater)
{
    testkiln::RecordingTarget other ("o");
    install ({ "a" }, [] (TestPatcher& p) { p.engine().scheduleClockEvent (&p, 7, 12.0); });
    prepare();
    takeLog();

    // Makes the handler reschedule only on the first tick of clock 7, not on the tick it creates.
    bool first = true;
    patcher->onClock = [&] (TestPatcher& p, MillisecondTime t, ClockEventIndex i)
    {
        if (i != 7 || ! first)
            return;
        first = false;
        p.engine().scheduleClockEvent (&p, 7, t + 0.5);      // same clock: moved to t + 1
        p.engine().scheduleClockEvent (&p, 8, t + 0.5);      // another clock: stays
        p.engine().scheduleClockEvent (&other, 7, t + 0.25); // another target: stays
        p.engine().scheduleClockEvent (&p, 6, t + 1.0);
    };
    processBlock();
    processBlock();

    // Clock 7 asked for 12.5 lands at 13, one sample after its previous tick at 12; clock 6 for 13
    // was scheduled after it, so at equal times it follows, while clock 8 keeps 12.5.
    EXPECT_EQ (takeLog(), (Lines { "p.clock 12 7", "p.clock 12.5 8", "p.clock 13 7", "p.clock 13 6" }));
    EXPECT_EQ (other.calls, (std::vector<std::string> { "o.clock 12.25 7 0 0" }));
}

TEST_F (EngineScheduling, EventsScheduledDuringDispatchBeyondTheWindowWaitForTheNextBlock)
{
    install ({ "a" }, [] (TestPatcher& p) { p.engine().scheduleClockEvent (&p, 1, 2.0); });
    prepare();
    takeLog();
    patcher->onClock = [] (TestPatcher& p, MillisecondTime, ClockEventIndex i)
    {
        if (i == 1)
        {
            p.engine().scheduleClockEvent (&p, 2, 10.0);   // inside [0, 10]
            p.engine().scheduleClockEvent (&p, 3, 10.5);   // next block
        }
    };
    // Clock 1 runs at 2; the tick it adds for 10 still falls inside the first block's window, and
    // the one for 10.5 does not.
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.clock 2 1", "p.clock 10 2" }));
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.clock 10.5 3" }));
}

TEST_F (EngineScheduling, ScheduledTickBeforeNowIsDeliveredAtTheNextBlockStart)
{
    install();
    prepare();
    processBlock();
    processBlock();
    takeLog();
    // Scheduled from the test thread after two blocks, when time is already 20; the tick at 3 is
    // not dropped but delivered at the next block's start, 20.
    engine.scheduleClockEvent (patcher, 4, 3.0);
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.clock 20 4" }));
}

// Blocks the patcher cannot take produce silence on every output, advance
// time and deliver nothing; the rest are processed.
struct BlockCase
{
    const char* name;
    // Whether the test prepares the engine before the block; unprepared, time runs at the initial
    // rate.
    bool prepared;
    // Copied into the patcher's fixedBlockSize: with it set, the 6-frame case is refused while the
    // 10-frame case is taken.
    bool fixedBlockSize;
    // Frames passed to process; the prepared maximum is 10.
    Index frames;
    // Whether the patcher is expected to run; otherwise outputs must be silence and no event
    // delivered.
    bool processed;
};

class EngineBlockSize : public EngineFixture, public ::testing::WithParamInterface<BlockCase> {};

TEST_P (EngineBlockSize, SilenceOrProcessing)
{
    const auto c = GetParam();
    // Clock 1 due at 0 is scheduled on install; whether it reaches the patcher is how the test
    // tells a processed block from a refused one.
    auto& p = install ({ "a" }, [] (TestPatcher& tp) { tp.engine().scheduleClockEvent (&tp, 1, 0.0); });
    p.fixedBlockSize = c.fixedBlockSize;
    if (c.prepared)
        prepare (rate, blockSize);
    takeLog();

    StereoBuffers b (c.frames, 0.5, 9.0);
    engine.process (b.ins, 2, b.outs, 2, c.frames, nullptr, nullptr);

    // 1000 Hz: one frame is 1 ms; before preparing the engine counts at its
    // initial 44.1 kHz figure.
    const double expectedTime = c.prepared ? static_cast<double> (c.frames) : static_cast<double> (c.frames) * 0.02267573696;
    EXPECT_DOUBLE_EQ (engine.getCurrentTime(), expectedTime);

    if (c.processed)
    {
        EXPECT_EQ (p.processCalls, 1);
        EXPECT_EQ (takeLog(), (Lines { "p.clock 0 1" }));
        EXPECT_EQ (b.out0, std::vector<double> (c.frames, 1.5));
        EXPECT_EQ (b.out1, std::vector<double> (c.frames, 2.5));
    }
    else
    {
        EXPECT_EQ (p.processCalls, 0);
        EXPECT_TRUE (takeLog().empty());
        EXPECT_EQ (b.out0, std::vector<double> (c.frames, 0.0));
        EXPECT_EQ (b.out1, std::vector<double> (c.frames, 0.0));

        // The waiting events are not lost: a proper block delivers them, at
        // its start.
        if (! c.prepared)
        {
            prepare();
            takeLog();
        }
        // The follow-up block runs with fixedBlockSize off and the full prepared size, so each
        // refused case gets a block the patcher takes.
        p.fixedBlockSize = false;
        // The tick due at 0 was held while time moved through the refused block, so it arrives at
        // that block's end time, for example 6 in fixedSizeShortBlock or 12 in longerThanPrepared.
        const double start = engine.getCurrentTime();
        processBlock (blockSize);
        const auto lines = takeLog();
        ASSERT_EQ (lines.size(), 1u);
        std::ostringstream expected;
        expected << "p.clock " << start << " 1";
        EXPECT_EQ (lines[0], expected.str());
    }
}

// longerThanPrepared passes 12 frames against a prepared maximum of 10 and is refused; a 6-frame
// block passes unless the patcher asks for fixed-size blocks.
INSTANTIATE_TEST_SUITE_P (Cases, EngineBlockSize, ::testing::Values (
    BlockCase { "fullBlock", true, false, 10, true },
    BlockCase { "shortBlock", true, false, 6, true },
    BlockCase { "fixedSizeShortBlock", true, true, 6, false },
    BlockCase { "fixedSizeFullBlock", true, true, 10, true },
    BlockCase { "longerThanPrepared", true, false, 12, false },
    BlockCase { "beforePreparing", false, false, 8, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EngineScheduling, PatcherSeesOnlyItsOwnChannelCountsAndExtraOutputsAreZero)
{
    auto& p = install();
    p.numInputs = 1;
    p.numOutputs = 1;
    prepare();

    std::vector<double> in0 (blockSize, 0.25), in1 (blockSize, 0.75);
    std::vector<double> out0 (blockSize, 9.0), out1 (blockSize, 9.0), out2 (blockSize, 9.0);
    const double* ins[] = { in0.data(), in1.data() };
    double* outs[] = { out0.data(), out1.data(), out2.data() };
    // The host offers two inputs and three outputs but the patcher declared one of each, so it
    // sees only the first of each; the engine zeroes out1 and out2, which started at 9.
    engine.process (ins, 2, outs, 3, blockSize, nullptr, nullptr);

    EXPECT_EQ (p.lastInputCount, 1u);
    EXPECT_EQ (p.lastOutputCount, 1u);
    EXPECT_EQ (out0, std::vector<double> (blockSize, 1.25));
    EXPECT_EQ (out1, std::vector<double> (blockSize, 0.0));
    EXPECT_EQ (out2, std::vector<double> (blockSize, 0.0));
}

TEST_F (EngineScheduling, ParameterIdsMapToTheirFirstIndex)
{
    // gain appears twice and maps to its first index, 0; unknown, empty and null ids all give -1.
    install ({ "gain", "mix", "gain" });
    EXPECT_EQ (engine.getParameterIndexForId ("gain"), 0);
    EXPECT_EQ (engine.getParameterIndexForId ("mix"), 1);
    EXPECT_EQ (engine.getParameterIndexForId ("quorvane"), -1);
    EXPECT_EQ (engine.getParameterIndexForId (""), -1);
    EXPECT_EQ (engine.getParameterIndexForId (nullptr), -1);
}

TEST (EngineWithoutPatcher, TwoChannelsOfSilenceAndNoParameters)
{
    // A default-constructed engine has no installed patcher yet prepares, plays two silent outputs
    // and returns an empty preset; time still advances by 64 frames at 48 kHz, about 1.333 ms.
    Engine engine;
    EXPECT_EQ (engine.getNumParameters(), 0);
    EXPECT_TRUE (engine.prepareToProcess (48000.0, 64, true));
    StereoBuffers b (64, 0.5, 9.0);
    engine.process (b.ins, 2, b.outs, 2, 64, nullptr, nullptr);
    EXPECT_EQ (b.out0, std::vector<double> (64, 0.0));
    EXPECT_EQ (b.out1, std::vector<double> (64, 0.0));
    EXPECT_DOUBLE_EQ (engine.getCurrentTime(), 64.0 * 1000.0 / 48000.0);
    EXPECT_TRUE (engine.getPresetSync()->isEmpty());
}

TEST_F (EngineScheduling, StartupMarkersBracketTheInitialisationEvents)
{
    bool applyingDuringInit = false;
    bool applyingLater = true;
    install ({ "a" }, [] (TestPatcher& p)
    {
        // Clock 1 is due at the current time, so it runs among the initialisation events where
        // isApplyingState is true; clock 2 at 5 runs in the same first block but after start-up
        // has ended.
        p.engine().scheduleClockEvent (&p, 1, p.engine().getCurrentTime());
        p.engine().scheduleClockEvent (&p, 2, 5.0);
    });
    patcher->onClock = [&] (TestPatcher&, MillisecondTime, ClockEventIndex i)
    {
        if (i == 1)
            applyingDuringInit = engine.isApplyingState();
        else
            applyingLater = engine.isApplyingState();
    };
    prepare();
    processBlock();
    EXPECT_TRUE (applyingDuringInit);
    EXPECT_FALSE (applyingLater);
}
}
