/*
 * Exercises the services a patcher calls on its engine during a block: MIDI bytes and lists sent
 * into the caller's MIDI list, outlets to a parent target, flushing of scheduled ticks, scheduled
 * parameter changes and bangs, data-reference updates, and the parameter and preset notices that
 * flow out to an interface's handler. RecordingHandler turns each outbound event into a text line;
 * the tests call drainOutboundEvents to pull queued events through it before comparing. Times
 * follow the fixture's 1000 Hz rate, so one frame is one millisecond.
 */
#include "EngineFixture.h"
#include "RecordingTarget.h"
#include "runtime/PatcherState.h"
#include <cmath>
#include <limits>
#include <sstream>

namespace
{
using namespace Kiln;
using namespace testkiln;

// Writes what reaches the owner's side of a parameter interface.
struct RecordingHandler : ParameterEventHandler
{
    void handleParameterEvent (const ParameterEvent& e) override { add ("param", e.index, e.value); }
    void handlePresetEvent (const PresetEvent& e) override { add ("preset", e.type); }
    void handleStartupEvent (const StartupEvent& e) override { add ("startup", e.phase); }
    void handleMidiEvent (const MidiEvent& e) override { add ("midi", e.length); }
    void handleMessageEvent (const MessageEvent& e) override { add ("message", e.payloadKind); }

    // Joins the operation name and each argument with single spaces through a fold expression, so
    // add ("param", 0, 41) records "param 0 41".
    template <typename... Args>
    void add (const char* op, const Args&... args)
    {
        std::ostringstream s;
        s << op;
        ((s << ' ' << args), ...);
        lines.push_back (s.str());
    }

    // Hands over the recorded lines and leaves the recorder empty; clear is needed because a
    // moved-from vector is only in a valid but unspecified state.
    std::vector<std::string> take()
    {
        auto out = std::move (lines);
        lines.clear();
        return out;
    }

    std::vector<std::string> lines;
};

class EngineServices : public EngineFixture
{
protected:
    // Runs one block of silent stereo with out as the MIDI output list, so MIDI the patcher sends
    // during the block is appended to out.
    void processWithMidi (MidiEventList& out, Index frames = blockSize)
    {
        StereoBuffers b (frames);
        engine.process (b.ins, 2, b.outs, 2, frames, nullptr, &out);
    }
};

struct MidiLengthCase
{
    // Status byte sent; the two data bytes are always 60 and 100.
    int status;
    // Expected message length for that status.
    std::int64_t length;
};

TEST_F (EngineServices, MidiMessageLengthFollowsTheStatusByte)
{
    // Program change and channel pressure carry one data byte, as do MTC
    // quarter frame and song select; tune request and real-time messages none.
    const std::vector<MidiLengthCase> cases {
        { 0x90, 3 }, { 0x80, 3 }, { 0xB3, 3 }, { 0xE0, 3 }, { 0xC5, 2 }, { 0xD0, 2 }, { 0xF1, 2 }, { 0xF3, 2 },
        { 0xF2, 3 }, { 0xF0, 3 }, { 0xF7, 3 }, { 0xF6, 1 }, { 0xF8, 1 }, { 0xFA, 1 }, { 0xFE, 1 }, { 0xFF, 1 },
    };
    install();
    prepare();
    patcher->onProcess = [&] (TestPatcher& p, Index)
    {
        for (const auto& c : cases)
            p.engine().sendMidiEvent (1, static_cast<std::uint8_t> (c.status), 60, 100, 4.0);
    };
    MidiEventList out;
    processWithMidi (out);

    ASSERT_EQ (out.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].status);
        EXPECT_EQ (out[i].length, cases[i].length);
        EXPECT_EQ (out[i].data[0], cases[i].status);
        EXPECT_EQ (out[i].data[1], 60);
        EXPECT_EQ (out[i].data[2], 100);
        EXPECT_EQ (out[i].port, 1);
        EXPECT_EQ (out[i].time, 4.0);
    }
}

TEST_F (EngineServices, MidiTimeIsNeverBeforeTheBlockStart)
{
    install();
    prepare();
    processBlock();
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        p.engine().sendMidiEvent (0, 0x90, 1, 2, 15.0);
        // Stamp 3 lies before this block's start at 10, so it is raised to 10, and the output is
        // ordered by time, putting the 0x80 message first although it was sent second.
        p.engine().sendMidiEvent (0, 0x80, 1, 2, 3.0);
    };
    MidiEventList out;
    processWithMidi (out);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].time, 10.0);
    EXPECT_EQ (out[0].data[0], 0x80);
    EXPECT_EQ (out[1].time, 15.0);
}

TEST_F (EngineServices, MidiListIsCutIntoGroupsOfThree)
{
    install();
    prepare();
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        // 144.9 is truncated to 144; five numbers give one full message and one of two bytes,
        // whose length follows the count rather than the status; the empty list adds nothing and
        // unused bytes are zero.
        p.engine().sendMidiEventList (2, list { 144.9, 60.0, 100.0, 128.0, 64.0 }, 1.0);
        p.engine().sendMidiEventList (2, list {}, 1.0);
        p.engine().sendMidiEventList (2, list { 192.0 }, 2.0);
    };
    MidiEventList out;
    processWithMidi (out);

    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].length, 3);
    EXPECT_EQ ((std::vector<int> { out[0].data[0], out[0].data[1], out[0].data[2] }), (std::vector<int> { 144, 60, 100 }));
    EXPECT_EQ (out[1].length, 2);
    EXPECT_EQ ((std::vector<int> { out[1].data[0], out[1].data[1], out[1].data[2] }), (std::vector<int> { 128, 64, 0 }));
    EXPECT_EQ (out[2].length, 1);
    EXPECT_EQ ((std::vector<int> { out[2].data[0], out[2].data[1], out[2].data[2] }), (std::vector<int> { 192, 0, 0 }));
    EXPECT_EQ (out[2].time, 2.0);
}

TEST_F (EngineServices, OutletArrivesAtOnceFromEventsAndOneMaximumBlockLaterFromAudio)
{
    testkiln::RecordingTarget parent ("parent");
    // Links the engine to parent, so outlets sent for child are reported on parent.
    EngineLink child;
    child.setEngineAndParent (&engine, &parent);

    install ({ "a" }, [] (TestPatcher& p) { p.engine().scheduleClockEvent (&p, 1, 3.0); });
    prepare();
    patcher->onClock = [&] (TestPatcher& p, MillisecondTime, ClockEventIndex)
    {
        p.engine().sendOutlet (&child, 3, 0.5, 0);
        EXPECT_EQ (parent.calls, (std::vector<std::string> { "parent.outletNow 3 0.5" }));
    };
    patcher->onProcess = [&] (TestPatcher& p, Index)
    {
        if (p.processCalls == 1)
            p.engine().sendOutlet (&child, 1, 0.25, 2);
    };
    processBlock();   // [0, 10]
    // Only the immediate outlet so far: the one sent from the audio call of this block has not
    // reached the parent yet.
    EXPECT_EQ (parent.calls.size(), 1u);
    processBlock();   // [10, 20]: 0 + (2 + 10) frames at 1 ms
    EXPECT_EQ (parent.calls, (std::vector<std::string> { "parent.outletNow 3 0.5", "parent.outlet sender 1 0.25 12" }));
}

// Pending ticks: on the patcher, clock 1 at 20 (value 2), 25 (NaN), 30
// (value 1); clock 2 at 22 (value 1); on another target, clock 1 at 21.
struct FlushCase
{
    const char* name;
    // Chooses flushClockEventsWithValue, which removes only ticks whose value equals value, over
    // flushClockEvents, which removes every tick of the clock.
    bool withValue;
    double value;
    // Whether removed ticks are delivered during the flush call or dropped.
    bool execute;
    // Lines logged during the flush call itself.
    std::vector<std::string> deliveredAtFlush;
    // Lines logged by the next three blocks, which carry time from 10 to 40.
    std::vector<std::string> deliveredLater;
};

class EngineFlush : public EngineFixture, public ::testing::WithParamInterface<FlushCase> {};

TEST_P (EngineFlush, RemovesMatchingTicksAndDeliversThemOnceWhenAsked)
{
    const auto c = GetParam();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testkiln::RecordingTarget other ("o");
    install ({ "a" }, [&] (TestPatcher& p)
    {
        auto& e = p.engine();
        // Scheduled in the order 30, 20, 25, yet executeAll delivers them as 20, 25, 30.
        e.scheduleClockEventWithValue (&p, 1, 30.0, 1.0);
        e.scheduleClockEventWithValue (&p, 1, 20.0, 2.0);
        e.scheduleClockEventWithValue (&p, 1, 25.0, nan);
        e.scheduleClockEventWithValue (&p, 2, 22.0, 1.0);
        e.scheduleClockEventWithValue (&other, 1, 21.0, 1.0);
    });
    prepare();
    // The first block, [0, 10], runs none of the ticks, so all five are still pending at the
    // flush.
    processBlock();
    takeLog();

    if (c.withValue)
        engine.flushClockEventsWithValue (patcher, 1, c.value, c.execute);
    else
        engine.flushClockEvents (patcher, 1, c.execute);
    EXPECT_EQ (takeLog(), c.deliveredAtFlush);

    for (int i = 0; i < 3; ++i)
        processBlock();
    EXPECT_EQ (takeLog(), c.deliveredLater);
    EXPECT_EQ (other.calls, (std::vector<std::string> { "o.clock 21 1 1 1" }));
}

// NaN never compares equal, not even to the NaN-valued tick at 25, so nanMatchesNothing removes
// nothing; clock 2 and the other target are left alone by every flush of clock 1.
INSTANTIATE_TEST_SUITE_P (Cases, EngineFlush, ::testing::Values (
    FlushCase { "executeAll", false, 0.0, true,
                { "p.clock 20 1 2", "p.clock 25 1 nan", "p.clock 30 1 1" }, { "p.clock 22 2 1" } },
    FlushCase { "dropAll", false, 0.0, false, {}, { "p.clock 22 2 1" } },
    FlushCase { "executeValue", true, 1.0, true,
                { "p.clock 30 1 1" }, { "p.clock 20 1 2", "p.clock 22 2 1", "p.clock 25 1 nan" } },
    FlushCase { "nanMatchesNothing", true, std::numeric_limits<double>::quiet_NaN(), true,
                {}, { "p.clock 20 1 2", "p.clock 22 2 1", "p.clock 25 1 nan", "p.clock 30 1 1" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EngineServices, FlushDuringDispatchRemovesTicksAlreadyDueInThisBlock)
{
    install ({ "a" }, [] (TestPatcher& p)
    {
        p.engine().scheduleClockEvent (&p, 1, 2.0);
        p.engine().scheduleClockEvent (&p, 5, 6.0);
        p.engine().scheduleClockEvent (&p, 6, 7.0);
    });
    prepare();
    takeLog();
    patcher->onClock = [] (TestPatcher& p, MillisecondTime, ClockEventIndex i)
    {
        if (i == 1)
            p.engine().flushClockEvents (&p, 5, false);
    };
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.clock 2 1", "p.clock 7 6" }));
}

TEST_F (EngineServices, ParameterNoticesCoalescePerFifteenMillisecondsOutsideStateChanges)
{
    RecordingHandler handler;
    install ({ "a" });
    prepare (rate, 4);
    auto iface = engine.createParameterInterface (0, &handler);
    patcher->onProcess = [] (TestPatcher& p, Index)
    {
        // Two notices per block; block k starts at 4k ms.
        const double k = p.processCalls - 1;
        p.values[0] = k * 10;
        p.sendParameter (0, false);
        p.values[0] = k * 10 + 1;
        p.sendParameter (0, false);
    };

    std::vector<std::string> params;
    for (int block = 0; block < 9; ++block)
    {
        // Blocks are 4 ms, starting at 0, 4, …, 32; a flush passes only the latest value, k * 10 +
        // 1, such as 41 for the block at 16 ms, and the notices of blocks in between are not
        // passed on.
        processBlock (4);
        iface->drainOutboundEvents();
        // Only param lines count; startup and preset notices are left out.
        for (auto& line : handler.take())
            if (line.rfind ("param", 0) == 0)
                params.push_back (line);
    }
    // Flushes at the first block (0 ms), then at 16 ms and 32 ms: the first
    // blocks starting at least 15 ms after the previous flush.
    EXPECT_EQ (params, (Lines { "param 0 1", "param 0 41", "param 0 81" }));
}

TEST_F (EngineServices, ParameterNoticesAreImmediateWhileStateIsApplied)
{
    RecordingHandler handler;
    install ({ "a" }, [] (TestPatcher& p) { p.engine().scheduleClockEvent (&p, 1, p.engine().getCurrentTime()); });
    prepare();
    auto iface = engine.createParameterInterface (0, &handler);
    patcher->onClock = [] (TestPatcher& p, MillisecondTime, ClockEventIndex)
    {
        p.values[0] = 7;
        p.sendParameter (0, false);
        p.values[0] = 8;
        p.sendParameter (0, false);
        p.engine().presetTouched();   // ignored while starting up
    };
    // Touched from the audio call after start-up has ended, so it yields a preset notice.
    patcher->onProcess = [] (TestPatcher& p, Index) { p.engine().presetTouched(); };
    processBlock();
    iface->drainOutboundEvents();
    // During start-up both values pass, 7 then 8, between startup 0 and startup 1; the touch from
    // the audio call then appears as preset 1.
    EXPECT_EQ (handler.take(), (Lines { "startup 0", "param 0 7", "param 0 8", "startup 1", "preset 1" }));

    // A preset applied by the set-up thread: notices pass at once, between
    // the about-to-set and has-been-set notices.
    patcher->onProcess = nullptr;
    patcher->onSetPreset = [] (TestPatcher& p)
    {
        p.values[0] = 3;
        p.sendParameter (0, false);
        p.engine().presetTouched();
    };
    // The touch inside the patcher's setPreset adds no notice of its own: only preset 3 and preset
    // 4 bracket the parameter.
    engine.setPresetSync (std::make_unique<PatcherState>());
    iface->drainOutboundEvents();
    EXPECT_EQ (handler.take(), (Lines { "preset 3", "param 0 3", "preset 4" }));
}

TEST_F (EngineServices, ScheduledParameterChangesAndBangsReachThePatcherAtTheirTime)
{
    install ({ "a" });
    prepare();
    processBlock();
    takeLog();
    // Times count from the current time of 10: the change at 4 arrives at 14 in the next block,
    // and the bang at 12 arrives at 22, one block later.
    engine.scheduleParameterChange (0, 55.0, 4.0);
    engine.scheduleParameterBang (0, 12.0);
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.param 0 55 14" }));
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.paramBang 0 22" }));
}

TEST_F (EngineServices, DataRefUpdateIsImmediateDuringDispatchAndScheduledOtherwise)
{
    install ({ "a" }, [] (TestPatcher& p)
    {
        p.engine().sendDataRefUpdated (0);                 // not dispatching: scheduled
        p.engine().scheduleClockEvent (&p, 1, 4.0);
    });
    // Called while clock 1 is dispatched at 4, so the update reaches the patcher at once, stamped
    // 4.
    patcher->onClock = [] (TestPatcher& p, MillisecondTime, ClockEventIndex) { p.engine().sendDataRefUpdated (2); };
    prepare();
    takeLog();
    processBlock();
    // The update scheduled during initialisation is delivered first, at 0, ahead of clock 1.
    EXPECT_EQ (takeLog(), (Lines { "p.dataView 0 0", "p.clock 4 1", "p.dataView 2 4" }));
}
}
