// The complete top patcher: its parameter, the fan-out of the amount into
// the three audio stages, the start-up work of the first block, the preset
// tree, and the whole chain end to end inside the real engine and core
// object. Expected values come from top_patcher_values.py.

#include "FakeEngine.h"

#include "AllocationCounter.h"
#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/ToneShaping.h"
#include "runtime/CoreObject.h"
#include "runtime/Engine.h"
#include "runtime/EventQueue.h"
#include "runtime/PatcherState.h"
#include "runtime/TagHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Kiln;
using testsupport::FakeEngine;

// How many values may wait for one block: the room of the core object's
// queue, which the engine's lists and the patch's lines share.
constexpr std::size_t roomForWaitingValues = ExplicitProducerEventQueue<EventVariant>::defaultRoom;

namespace
{
// A top patcher on the recording engine stand-in, initialised as the engine
// would, with the start-up chain already run.
struct LinkedTop
{
    FakeEngine engine;
    TopPatcher* top = new TopPatcher();

    LinkedTop()
    {
        top->setEngineAndParent (&engine, nullptr);
        top->initialize();
        top->prepareToProcess (48000.0, 64, true);
        top->processDataViewUpdate (0, 0.0);
        top->processClockEvent (0.0, TopPatcher::startupClockIndex, false, 0.0);
    }
    ~LinkedTop() { top->destroy(); }
};

struct FanOutCase
{
    double amount, midGain, lowHighGain, wet, dry, widthBox, position;
};

// top_patcher_values.py, "fan-out".
const FanOutCase fanOutCases[] = {
    { 0.0, 1.0, 1.0, 0.0, 1.0, 64.0, 0.25196850393700787 },
    { 50.0, 1.1220184543019633, 1.1885022274370185, 0.4, 0.6, 72.0, 0.28346456692913385 },
    { 100.0, 1.2589254117941673, 1.4125375446227544, 0.8, 0.2, 80.0, 0.31496062992125984 },
};

void expectStagesAt (TopPatcher& top, const FanOutCase& c)
{
    const auto& gains = top.getToneStage().getGains();
    EXPECT_DOUBLE_EQ (gains.midLeft, c.midGain);
    EXPECT_DOUBLE_EQ (gains.midRight, c.midGain);
    EXPECT_DOUBLE_EQ (gains.lowLeft, c.lowHighGain);
    EXPECT_DOUBLE_EQ (gains.lowRight, c.lowHighGain);
    EXPECT_DOUBLE_EQ (gains.highLeft, c.lowHighGain);
    EXPECT_DOUBLE_EQ (gains.highRight, c.lowHighGain);
    EXPECT_DOUBLE_EQ (top.getClipperStage().getLeft().wet, c.wet);
    EXPECT_DOUBLE_EQ (top.getClipperStage().getRight().dry, c.dry);
    EXPECT_DOUBLE_EQ (top.getWidthStage().getWidthBox().value, c.widthBox);
    // The width ramps to the new position over its 100 ms ramp: the last
    // segment's target is where it settles.
    const auto& seg = top.getWidthStage().getLine().segments;
    ASSERT_GE (seg.size(), 3u);
    EXPECT_DOUBLE_EQ (seg[seg.size() - 3], c.position);
}
} // namespace

TEST (TopPatcher, FanOutDrivesEveryStageAndClampsWithANotice)
{
    LinkedTop t;
    for (const auto& c : fanOutCases)
    {
        SCOPED_TRACE (c.amount);
        t.engine.parameterNotices.clear();
        t.top->setParameterValue (0, c.amount, 0.0);
        expectStagesAt (*t.top, c);
        ASSERT_EQ (t.engine.parameterNotices.size(), 1u);
        EXPECT_EQ (t.engine.parameterNotices[0].value, c.amount);
    }

    // Above the range: stored as 100, the notice carries 100, and setting
    // 100 again notifies again but does not touch the preset.
    t.top->setParameterValue (0, 50.0, 0.0);
    const int touchesBefore = t.engine.presetTouches;
    t.engine.parameterNotices.clear();
    t.top->setParameterValue (0, 150.0, 0.0);
    EXPECT_EQ (t.top->getParameterValue (0), 100.0);
    ASSERT_EQ (t.engine.parameterNotices.size(), 1u);
    EXPECT_EQ (t.engine.parameterNotices[0].value, 100.0);
    EXPECT_EQ (t.engine.presetTouches, touchesBefore + 1);
    expectStagesAt (*t.top, fanOutCases[2]);
    t.top->setParameterValue (0, 100.0, 0.0);
    EXPECT_EQ (t.engine.parameterNotices.size(), 2u);
    EXPECT_EQ (t.engine.presetTouches, touchesBefore + 1);
}

TEST (TopPatcher, NonFiniteAmountsNeverReachTheStages)
{
    LinkedTop t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (t.top->constrainParameterValue (0, nan), 0.0);
    EXPECT_EQ (t.top->constrainParameterValue (0, inf), 100.0);
    EXPECT_EQ (t.top->constrainParameterValue (0, -inf), 0.0);
    EXPECT_EQ (t.top->convertToNormalizedParameterValue (0, nan), 0.0);

    t.top->setParameterValue (0, 100.0, 0.0);
    t.top->setParameterValue (0, nan, 0.0);
    EXPECT_EQ (t.top->getParameterValue (0), 0.0);
    expectStagesAt (*t.top, fanOutCases[0]);
    t.top->setParameterValue (0, inf, 0.0);
    expectStagesAt (*t.top, fanOutCases[2]);
}

TEST (TopPatcher, ParameterFaceAndTags)
{
    LinkedTop t;
    TopPatcher& top = *t.top;
    EXPECT_EQ (top.getNumParameters(), 1);
    EXPECT_STREQ (top.getParameterName (0), "quorvane");
    EXPECT_STREQ (top.getParameterId (0), "quorvane");
    EXPECT_STREQ (top.getParameterName (1), "bogus");
    EXPECT_STREQ (top.getParameterId (1), "bogus");
    EXPECT_EQ (top.getParameterValue (1), 0.0);
    EXPECT_EQ (top.convertFromNormalizedParameterValue (0, 1.5), 100.0);
    EXPECT_EQ (top.convertFromNormalizedParameterValue (0, 0.25), 25.0);
    EXPECT_EQ (top.convertToNormalizedParameterValue (0, -10.0), 0.0);
    EXPECT_EQ (top.convertToNormalizedParameterValue (0, 42.0), 0.42);
    EXPECT_EQ (top.convertFromNormalizedParameterValue (1, 1.5), 1.0);

    ParameterInfo info;
    info.max = -1.0;
    top.getParameterInfo (0, &info);
    EXPECT_EQ (info.ioType, 2);
    EXPECT_EQ (info.min, 0.0);
    EXPECT_EQ (info.max, 100.0);
    EXPECT_EQ (info.initialValue, 0.0);
    EXPECT_EQ (info.signalIndex, -1);
    ParameterInfo untouched;
    untouched.max = -7.0;
    top.getParameterInfo (1, &untouched);
    EXPECT_EQ (untouched.max, -7.0);

    for (const char* name : { "dial_obj-14", "dial_obj-15", "dial_obj-27", "setup", "valin", "button_obj-33", "format",
                              "number_obj-7", "listout", "message_obj-11", "message_obj-16", "message_obj-30",
                              "listin", "bangin", "bangout", "number_obj-17", "number_obj-19", "number_obj-24",
                              "valout", "loadbang_obj-5", "startupbang", "ms/number_obj-13",
                              "Quorvane_Pl_SoftClippingOverdrive/number_obj-35" })
        EXPECT_STREQ (top.resolveTag (tagHash (name)), name);
    EXPECT_STREQ (top.resolveTag (tagHash ("no such object anywhere")), "");
}

TEST (TopPatcher, StartUpChainSetsTrimRampAndClipperDial)
{
    LinkedTop t;
    TopPatcher& top = *t.top;
    EXPECT_DOUBLE_EQ (top.getTrimGain(), 1.0351421666793437);
    EXPECT_DOUBLE_EQ (top.getToneStage().getGains().trimLeft, 1.0351421666793437);
    EXPECT_DOUBLE_EQ (top.getToneStage().getTrimBox().value, 1.0351421666793437);
    EXPECT_EQ (top.getWidthStage().getRampTimeBox().value, 100.0);
    EXPECT_EQ (top.getClipperStage().getBox (9).value, 20.0);
    EXPECT_EQ (top.getClipperStage().getLeft().k, 10.0);

    // The button reports its bang first, then the table fill writes.
    ASSERT_FALSE (t.engine.bangMessages.empty());
    EXPECT_EQ (t.engine.bangMessages[0].tag, tagHash ("bangout"));
    EXPECT_EQ (t.engine.bangMessages[0].objectId, tagHash ("button_obj-33"));

    // initialize scheduled exactly: the data-view update, the start-up clock
    // event on this patcher, one parameter bang for parameter 0.
    EXPECT_EQ (t.engine.dataRefUpdates, std::vector<std::int64_t> { 0 });
    ASSERT_EQ (t.engine.clocks.size(), 1u);
    EXPECT_EQ (t.engine.clocks[0].index, TopPatcher::startupClockIndex);
    EXPECT_EQ (t.engine.parameterBangs, std::vector<std::int64_t> { 0 });

    // Start-up announcements in the patch's order.
    std::vector<std::uint32_t> setups;
    for (const auto& m : t.engine.numMessages)
        if (m.tag == tagHash ("setup"))
            setups.push_back (m.objectId);
    const char* order[] = { "number_obj-24", "number_obj-17", "number_obj-19", "number_obj-7", "ms/number_obj-13",
                            "ms/number_obj-21", "toneShaping/number_obj-22",
                            "Quorvane_Pl_SoftClippingOverdrive/number_obj-35",
                            "Quorvane_Pl_SoftClippingOverdrive/number_obj-7",
                            "Quorvane_Pl_SoftClippingOverdrive/number_obj-13",
                            "Quorvane_Pl_SoftClippingOverdrive/number_obj-9" };
    ASSERT_EQ (setups.size(), std::size (order));
    for (std::size_t i = 0; i < setups.size(); ++i)
        EXPECT_EQ (setups[i], tagHash (order[i])) << order[i];
}

TEST (TopPatcher, ValinOnTheAmountBoxDrivesStagesButKeepsTheParameter)
{
    LinkedTop t;
    t.top->setParameterValue (0, 50.0, 0.0);
    t.top->processNumMessage (tagHash ("valin"), tagHash ("number_obj-24"), 0.0, 100.0);
    expectStagesAt (*t.top, fanOutCases[2]);
    EXPECT_EQ (t.top->getParameterValue (0), 50.0);
}

TEST (TopPatcher, PresetTreeRoundTripsTheAmount)
{
    LinkedTop t;
    t.top->setParameterValue (0, 37.5, 0.0);
    PatcherState saved;
    t.top->getPreset (saved);
    EXPECT_STREQ (saved.getString ("__presetid"), "kiln");
    EXPECT_EQ (saved.getSubState ("quorvane").getDouble ("value"), 37.5);
    const PatcherState& readOnly = saved;
    auto& children = readOnly.getSubState ("__sps");
    for (const char* child : { "ms", "toneShaping", "Quorvane_Pl_SoftClippingOverdrive", "fill-the-buffer" })
        EXPECT_TRUE (children.containsValue (child)) << child;

    LinkedTop other;
    other.top->setPreset (0.0, saved);
    EXPECT_EQ (other.top->getParameterValue (0), 37.5);

    PatcherState fortyTwo;
    fortyTwo.getSubState ("quorvane").add ("value", 42.0);
    other.top->setPreset (0.0, fortyTwo);
    EXPECT_EQ (other.top->getParameterValue (0), 42.0);
    EXPECT_DOUBLE_EQ (other.top->getWidthStage().getWidthBox().value, 64.0 + 16.0 * 0.42);

    // No "quorvane" sub-state: the amount stays.
    PatcherState empty;
    other.top->setPreset (0.0, empty);
    EXPECT_EQ (other.top->getParameterValue (0), 42.0);
}

// --- inside the real engine --------------------------------------------------------

namespace
{
// Records what reaches a directly attached interface during a block, and
// what the width readers saw at that moment.
struct StartupRecorder : ParameterEventHandler
{
    TopPatcher* top = nullptr;
    std::vector<std::string> seen;

    void handleMessageEvent (const MessageEvent& m) override
    {
        std::string name = top->resolveTag (m.objectId);
        if (m.tag == tagHash ("bangout"))
            seen.push_back ("bang " + name + " frames " + std::to_string (top->getWidthStage().getSideReader().lastFrameIndex + 1));
        else if (m.tag == tagHash ("valout") && name.rfind ("dial", 0) == 0)
            seen.push_back ("dial " + name);
        else if (m.tag == tagHash ("valout") && name == "number_obj-24")
            seen.push_back ("amount " + std::to_string (static_cast<int> (m.number)));
    }
};

std::vector<double> runEngine (Engine& engine, const std::vector<double>& inL, const std::vector<double>& inR,
                               std::vector<double>& outR, int block)
{
    std::vector<double> outL (inL.size());
    outR.assign (inR.size(), 0.0);
    for (std::size_t start = 0; start < inL.size(); start += static_cast<std::size_t> (block))
    {
        const std::size_t n = std::min<std::size_t> (static_cast<std::size_t> (block), inL.size() - start);
        const double* ins[2] = { inL.data() + start, inR.data() + start };
        double* outs[2] = { outL.data() + start, outR.data() + start };
        engine.process (ins, 2, outs, 2, n, nullptr, nullptr);
    }
    return outL;
}
} // namespace

// The core object with the product's patcher, and stereo block buffers.
class TopPatcherInEngine : public ::testing::Test
{
protected:
    void make() { core = std::make_unique<CoreObject> (UniquePatcherPtr (new TopPatcher())); }

    void prepare (double rate, Index block, double levelL = 0.0, double levelR = 0.0)
    {
        core->prepareToProcess (rate, block);
        inL.assign (block, levelL);
        inR.assign (block, levelR);
        outL.assign (block, 0.0);
        outR.assign (block, 0.0);
    }

    void makeAndPrepare (double rate, Index block, double levelL = 0.0, double levelR = 0.0)
    {
        make();
        prepare (rate, block, levelL, levelR);
    }

    void process (Index frames)
    {
        const double* ins[2] = { inL.data(), inR.data() };
        double* outs[2] = { outL.data(), outR.data() };
        core->process (ins, outs, frames);
    }

    PatcherInterface& patcher() const { return *core->getEngine().getPatcher(); }

    std::unique_ptr<CoreObject> core;
    std::vector<double> inL, inR, outL, outR;
};

TEST_F (TopPatcherInEngine, FirstBlockDeliversStartUpWorkInOrderBeforeTheAudio)
{
    Engine engine;
    StartupRecorder recorder;
    auto direct = engine.createParameterInterface (2, &recorder);
    auto* top = new TopPatcher();
    recorder.top = top;
    ASSERT_TRUE (engine.setPatcher (UniquePatcherPtr (top)));
    ASSERT_TRUE (engine.prepareToProcess (48000.0, 64, false));
    // Queued before the first block: applied after the start-up bang.
    engine.scheduleParameterChange (0, 60.0, 0.0);

    std::vector<double> in (64, 0.25), outR;
    const auto outL = runEngine (engine, in, in, outR, 64);

    const std::vector<std::string> expected = {
        "bang button_obj-33 frames 512", // the data-view update came first
        "dial dial_obj-14", "dial dial_obj-27", "dial dial_obj-15",
        "amount 0",  // the parameter bang
        "amount 60", // then what was queued
    };
    EXPECT_EQ (recorder.seen, expected);
    // The first block already carries the effect.
    EXPECT_NE (outL[0], 0.0);
    EXPECT_TRUE (std::isfinite (outL[63]));
    EXPECT_EQ (top->getParameterValue (0), 60.0);
}

struct DcCase
{
    double rate, amount, inL, inR, outL, outR;
};

// top_patcher_values.py, "settled DC".
const DcCase dcCases[] = {
    { 44100.0, 0.0, 0.5, 0.5, 0.6050825692477481, 0.6050825692477481 },
    { 44100.0, 0.0, 0.5, -0.5, 0.6122296956491671, -0.6122296956491671 },
    { 44100.0, 50.0, 0.5, 0.5, 0.7048476487511675, 0.7048476487511675 },
    { 44100.0, 50.0, 0.5, -0.5, 0.7914137670385251, -0.7914137670385251 },
    { 44100.0, 100.0, 0.5, 0.5, 0.7875735430388928, 0.7875735430388928 },
    { 44100.0, 100.0, 0.5, -0.5, 0.9372133650086729, -0.9372133650086729 },
    { 48000.0, 50.0, 0.5, 0.5, 0.7048476487511675, 0.7048476487511675 },
    { 48000.0, 100.0, 0.5, -0.5, 0.9372133650086729, -0.9372133650086729 },
    { 96000.0, 0.0, 0.5, -0.5, 0.6122296956491671, -0.6122296956491671 },
    { 96000.0, 100.0, 0.5, 0.5, 0.7875735430388928, 0.7875735430388928 },
    { 384000.0, 50.0, 0.5, -0.5, 0.7914137670385251, -0.7914137670385251 },
};

TEST_F (TopPatcherInEngine, SettledDcMatchesTheFormulas)
{
    for (const auto& c : dcCases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, amount " << c.amount << ", R " << c.inR);
        makeAndPrepare (c.rate, 512, c.inL, c.inR);
        core->setParameterValue (0, c.amount, 0.0);

        // One second settles the 100 ms width ramp and the crossover.
        const auto frames = static_cast<std::size_t> (c.rate);
        for (std::size_t done = 0; done < frames; done += 512)
            process (512);
        // The reference takes the low band's exact DC gain; the third-order
        // recursion settles slightly away from it, the more the higher the
        // rate (poles nearer 1): ~3e-12 at 44.1 kHz, ~1.5e-9 at 384 kHz.
        EXPECT_NEAR (outL[511], c.outL, 1e-8);
        EXPECT_NEAR (outR[511], c.outR, 1e-8);
    }
}

TEST_F (TopPatcherInEngine, OutputDoesNotDependOnHowFramesAreCut)
{
    const std::size_t frames = 48000 / 2;
    std::vector<double> inL (frames), inR (frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        inL[n] = 0.8 * std::sin (0.031 * static_cast<double> (n));
        inR[n] = 0.5 * std::sin (0.0071 * static_cast<double> (n) + 1.0);
    }

    auto render = [&] (int block, std::vector<double>& outR)
    {
        Engine engine;
        engine.setPatcher (UniquePatcherPtr (new TopPatcher()));
        engine.prepareToProcess (48000.0, 64, true);
        engine.scheduleParameterChange (0, 85.0, 0.0);
        return runEngine (engine, inL, inR, outR, block);
    };
    std::vector<double> r64, r37;
    const auto l64 = render (64, r64);
    const auto l37 = render (37, r37);
    std::size_t differing = 0;
    for (std::size_t n = 0; n < frames; ++n)
        differing += (l64[n] != l37[n]) + (r64[n] != r37[n]);
    EXPECT_EQ (differing, 0u);
    EXPECT_GT (std::abs (l64[frames - 1]), 0.0);
}

TEST_F (TopPatcherInEngine, CoreObjectReadsBackAtOnceAndThePatcherFollowsAtTheNextBlock)
{
    make();
    EXPECT_STREQ (core->getParameterId (0), "quorvane");
    EXPECT_EQ (core->getNumInputChannels(), 2u);
    core->setParameterValue (0, 30.0, 0.0);
    EXPECT_EQ (core->getParameterValue (0), 30.0);
    EXPECT_EQ (patcher().getParameterValue (0), 0.0);

    prepare (44100.0, 32, 0.1, 0.1);
    process (32);
    EXPECT_EQ (patcher().getParameterValue (0), 30.0);
}

TEST_F (TopPatcherInEngine, CoreObjectTurnsANanAmountIntoZero)
{
    make();
    EXPECT_EQ (core->getNumParameters(), 1);
    EXPECT_EQ (core->getParameterIndexForId ("quorvane"), 0);
    EXPECT_EQ (core->getParameterIndexForId ("amount"), -1);
    prepare (48000.0, 64, 0.3, 0.3);
    core->setParameterValue (0, 70.0, 0.0);
    process (64);

    core->setParameterValue (0, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_EQ (core->getParameterValue (0), 0.0);
    for (int i = 0; i < 200; ++i)
    {
        process (64);
        for (int n = 0; n < 64; ++n)
            ASSERT_TRUE (std::isfinite (outL[n]) && std::isfinite (outR[n])) << "block " << i;
    }
    EXPECT_EQ (patcher().getParameterValue (0), 0.0);
}

// From the very first block after preparing, on whichever thread the host
// calls: nothing allocates. Each case is run at every oversampling factor
// (48 kHz times the factor, a 2048-sample host block times the factor).
TEST_F (TopPatcherInEngine, NoAllocationFromTheFirstBlockOnAtEveryFactor)
{
    enum class Step { firstBlock, threeThreadsInTurn, manyQueuedValues, fullRoom, amountMovingInSubBlocks, firstBlockAfterRepreparing };
    const std::pair<Step, const char*> steps[] = {
        { Step::firstBlock, "first block, a value set before it" },
        { Step::threeThreadsInTurn, "values and blocks from a second and a third thread in turn" },
        { Step::manyQueuedValues, "200 values queued before one block" },
        { Step::fullRoom, "as many values as the queue has room for, queued before one block" },
        { Step::amountMovingInSubBlocks, "a value before each sub-block of two host frames" },
        { Step::firstBlockAfterRepreparing, "first block after preparing again at another rate" },
    };

    for (int factor : { 1, 2, 4, 8, 16 })
    {
        const double rate = 48000.0 * factor;
        const Index hostBlock = static_cast<Index> (2048 * factor);
        makeAndPrepare (rate, hostBlock, 0.4, -0.3);

        for (const auto& [step, what] : steps)
        {
            SCOPED_TRACE (testing::Message() << factor << "x: " << what);
            std::size_t allocations = 0;
            const auto counted = [&] (auto&& work)
            {
                testsupport::AllocationCounter::Scope scope;
                work();
                allocations += scope.count();
            };

            switch (step)
            {
                case Step::firstBlock:
                    counted ([&] { core->setParameterValue (0, 40.0, 0.0); process (hostBlock); });
                    break;
                case Step::threeThreadsInTurn:
                    // The allocation counter counts per thread: each thread
                    // counts its own calls. Joining orders the calls, as the
                    // host's callback lock does.
                    for (double value : { 55.0, 65.0 })
                    {
                        std::thread other ([&] { counted ([&] { core->setParameterValue (0, value, 0.0); process (hostBlock); }); });
                        other.join();
                        EXPECT_EQ (patcher().getParameterValue (0), value);
                    }
                    counted ([&] { core->setParameterValue (0, 75.0, 0.0); process (hostBlock); });
                    break;
                case Step::manyQueuedValues:
                    counted ([&]
                    {
                        for (int i = 0; i < 200; ++i)
                            core->setParameterValue (0, static_cast<double> (i % 101), 0.0);
                        process (hostBlock);
                    });
                    EXPECT_EQ (patcher().getParameterValue (0), 199.0 - 101.0);
                    break;
                case Step::fullRoom:
                    // The queue's room, the engine's event lists and the
                    // line's segment lists are one figure: filling the queue
                    // grows none of them (the queue's ring does not start at
                    // a block boundary here, after the steps above).
                    counted ([&]
                    {
                        for (std::size_t i = 0; i < roomForWaitingValues; ++i)
                            core->setParameterValue (0, static_cast<double> (i % 101), 0.0);
                        process (hostBlock);
                    });
                    EXPECT_EQ (patcher().getParameterValue (0), static_cast<double> ((roomForWaitingValues - 1) % 101));
                    break;
                case Step::amountMovingInSubBlocks:
                    counted ([&]
                    {
                        double amount = 0.0;
                        for (int i = 0; i < 4000; ++i)
                        {
                            amount = std::fmod (amount + 0.037, 100.0);
                            core->setParameterValue (0, amount, 0.0);
                            process (static_cast<Index> (2 * factor));
                        }
                    });
                    break;
                case Step::firstBlockAfterRepreparing:
                    prepare (rate * 2.0, hostBlock, 0.4, -0.3);
                    counted ([&] { core->setParameterValue (0, 10.0, 0.0); process (hostBlock); });
                    break;
            }
            EXPECT_EQ (allocations, 0u);
            EXPECT_TRUE (std::isfinite (outL[0]) && std::isfinite (outR[static_cast<std::size_t> (hostBlock - 1)]));
        }
    }
}

// One value more than the room: not a case of the audio path, which sends
// at most one value per sub-block; shown so that the limit is known. The
// block still takes every value, in order, but it allocates four times: the
// engine's schedule and dispatch list and the line's two segment lists each
// grow once. (The queue itself takes the extra value without allocating here:
// its blocks leave slack for a ring that stands mid-block.)
TEST_F (TopPatcherInEngine, OneValuePastTheRoomStillArrivesButAllocates)
{
    makeAndPrepare (48000.0, 512, 0.4, -0.3);
    core->setParameterValue (0, 40.0, 0.0);
    process (512);

    std::size_t allocations = 0;
    {
        testsupport::AllocationCounter::Scope scope;
        for (std::size_t i = 0; i <= roomForWaitingValues; ++i)
            core->setParameterValue (0, static_cast<double> (i % 101), 0.0);
        process (512);
        allocations = scope.count();
    }
    // The line's lists grow through the platform's malloc, which the counter
    // sees only outside the sanitizer builds (their runtimes own malloc).
#if QRV_SANITIZER_OWNS_MALLOC
    EXPECT_EQ (allocations, 2u);
#else
    EXPECT_EQ (allocations, 4u);
#endif
    EXPECT_EQ (patcher().getParameterValue (0), static_cast<double> (roomForWaitingValues % 101));
    EXPECT_TRUE (std::isfinite (outL[0]) && std::isfinite (outR[511]));

    // Grown once, the lists keep their room: the next such block allocates
    // nothing.
    {
        testsupport::AllocationCounter::Scope scope;
        for (std::size_t i = 0; i <= roomForWaitingValues; ++i)
            core->setParameterValue (0, static_cast<double> ((i + 7) % 101), 0.0);
        process (512);
        EXPECT_EQ (scope.count(), 0u);
    }
}

namespace
{
// Lets a test see whether the engine still points at a dispatch frame.
struct ProbedEngine : Engine
{
    bool dispatching() const noexcept { return dispatchContext != nullptr; }
};

// Counts the amount reports ("number_obj-24") per value.
struct AmountReports : ParameterEventHandler
{
    std::vector<double> values;
    void handleMessageEvent (const MessageEvent& m) override
    {
        if (m.tag == tagHash ("valout") && m.objectId == tagHash ("number_obj-24"))
            values.push_back (m.number);
    }
};
} // namespace

// A preset whose "quorvane" is a number, not a sub-state, makes the patcher's
// read throw inside dispatch. The exception reaches the caller; the engine
// must come out of it clean: no dispatch frame, not applying state, and what
// was delivered before is not delivered again.
TEST_F (TopPatcherInEngine, ThrowingPresetInDispatchLeavesTheEngineClean)
{
    ProbedEngine engine;
    AmountReports reports;
    auto direct = engine.createParameterInterface (2, &reports);
    ASSERT_TRUE (engine.setPatcher (UniquePatcherPtr (new TopPatcher())));
    ASSERT_TRUE (engine.prepareToProcess (48000.0, 64, true));
    std::vector<double> in (64, 0.25), outR;
    runEngine (engine, in, in, outR, 64);
    reports.values.clear();

    auto wrongKind = std::make_shared<PatcherState>();
    wrongKind->add ("quorvane", 5.0);
    engine.scheduleParameterChange (0, 30.0, 0.0);
    engine.scheduleEvent (EventVariant (PresetEvent { engine.getCurrentTime(), PresetEvent::set, wrongKind, {} }));
    EXPECT_ANY_THROW (runEngine (engine, in, in, outR, 64));

    EXPECT_FALSE (engine.dispatching());
    EXPECT_FALSE (engine.isApplyingState());
    EXPECT_EQ (reports.values, std::vector<double> { 30.0 });

    EXPECT_NO_THROW (runEngine (engine, in, in, outR, 64));
    EXPECT_EQ (reports.values, std::vector<double> { 30.0 });   // not again
    EXPECT_EQ (engine.getPatcher()->getParameterValue (0), 30.0);
    EXPECT_TRUE (std::isfinite (outR[63]));

    // A later change still gets through as usual.
    engine.scheduleParameterChange (0, 70.0, 0.0);
    runEngine (engine, in, in, outR, 64);
    EXPECT_EQ (engine.getPatcher()->getParameterValue (0), 70.0);
}

// The table is the patcher's own: never offered to outside data, so a
// request naming it changes nothing and blocks do not walk it.
TEST_F (TopPatcherInEngine, PokeTableIsNotOfferedToOutsideData)
{
    makeAndPrepare (48000.0, 64, 0.2, 0.2);
    process (64);
    auto& top = static_cast<TopPatcher&> (patcher());
    EXPECT_TRUE (core->getEngine().getExternalDataRefs().empty());

    const std::vector<double> table (reinterpret_cast<const double*> (top.getPokeDataRef().data),
                                     reinterpret_cast<const double*> (top.getPokeDataRef().data) + 512);
    ExternalDataEvent release;
    release.kind = ExternalDataEvent::releaseData;
    release.name = std::make_shared<TextBuffer> ("poke");
    ASSERT_TRUE (core->getEngine().postExternalDataEvent (release));
    process (64);

    ASSERT_NE (top.getPokeDataRef().data, nullptr);
    EXPECT_EQ (top.getPokeDataRef().sizeInBytes, 4096u);
    EXPECT_EQ (std::vector<double> (reinterpret_cast<const double*> (top.getPokeDataRef().data),
                                    reinterpret_cast<const double*> (top.getPokeDataRef().data) + 512),
               table);
}

// A missing channel reads silence and a missing output is written nowhere:
// the same output as with an explicit silent input or a present output. The
// stand-in buffers live only in the outermost patcher; every stage shares them.
TEST_F (TopPatcherInEngine, MissingChannelsReadSilenceAndWriteNowhere)
{
    struct Case
    {
        const char* what;
        bool inLeft, inRight, outLeft, outRight;
    };
    const Case cases[] = {
        { "left input missing", false, true, true, true },
        { "right input missing", true, false, true, true },
        { "both inputs missing", false, false, true, true },
        { "left output missing", true, true, false, true },
        { "right output missing", true, true, true, false },
    };
    const Index block = 256;
    std::vector<double> noise (block);
    for (Index n = 0; n < block; ++n)
        noise[n] = 0.7 * std::sin (0.37 * static_cast<double> (n)) + 0.2 * std::cos (1.3 * static_cast<double> (n));
    const std::vector<double> silence (block, 0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<double> refL (block), refR (block), gotL (block, 9.0), gotR (block, 9.0);
        for (int run = 0; run < 2; ++run)
        {
            makeAndPrepare (96000.0, block);
            core->setParameterValue (0, 80.0, 0.0);
            const bool reference = run == 0;
            const double* ins[2] = { c.inLeft ? noise.data() : (reference ? silence.data() : nullptr),
                                     c.inRight ? noise.data() : (reference ? silence.data() : nullptr) };
            double* outs[2] = { reference ? refL.data() : (c.outLeft ? gotL.data() : nullptr),
                                reference ? refR.data() : (c.outRight ? gotR.data() : nullptr) };
            for (int i = 0; i < 6; ++i)
                core->process (ins, outs, block);
        }
        if (c.outLeft)
        {
            EXPECT_EQ (gotL, refL);
        }
        if (c.outRight)
        {
            EXPECT_EQ (gotR, refR);
        }
        if (c.inLeft || c.inRight)
        {
            EXPECT_NE (refL, silence);
        }
    }
}

namespace
{
// Every "valout" of the amount box and of the soft clipper's wet box, in
// the order they arrive.
struct ValueReports : ParameterEventHandler
{
    std::vector<std::string> seen;
    void handleMessageEvent (const MessageEvent& m) override
    {
        if (m.tag != tagHash ("valout"))
            return;
        if (m.objectId == tagHash ("number_obj-24"))
            seen.push_back ("amount " + std::to_string (m.number));
        else if (m.objectId == tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-7"))
            seen.push_back ("wet " + std::to_string (m.number));
    }
};
} // namespace

// The amount moving in two-frame blocks, as the audio path sends it, with
// the core object's own interface (no handler) always present: an interface
// with a handler, whichever kind and whenever it joins, hears every report
// of every change, in the order of the changes.
TEST_F (TopPatcherInEngine, ValueReportsReachEveryHandlerWhileTheAmountMoves)
{
    struct Case
    {
        const char* what;
        int type;          // 0 queued, 2 direct
        int blocksBefore;  // blocks run before the handler's interface exists
    };
    const Case cases[] = {
        { "direct, from the start", 2, 0 },
        { "queued, from the start", 0, 0 },
        { "queued, joining later", 0, 50 },
        { "direct, joining later", 2, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeAndPrepare (48000.0, 64, 0.2, -0.1);
        const auto index = core->getParameterIndexForId ("quorvane");
        for (int b = 0; b < c.blocksBefore; ++b)
            process (2);

        ValueReports reports;
        auto listening = core->getEngine().createParameterInterface (c.type, &reports);
        process (2);
        listening->drainOutboundEvents();
        reports.seen.clear();

        // The clipper's wet box shows the amount mapped from 0..100 onto
        // 0..80; reports are compared to six decimals.
        std::vector<std::string> expected;
        for (int v = 20; v < 30; ++v)
        {
            core->setParameterValue (index, v, 0.0);
            process (2);
            listening->drainOutboundEvents();
            expected.push_back ("amount " + std::to_string ((double) v));
            expected.push_back ("wet " + std::to_string (v * 0.8));
        }
        EXPECT_EQ (reports.seen, expected);

        // Without the listener nothing is reported, and the engine goes on.
        listening.reset();
        core->setParameterValue (index, 40.0, 0.0);
        process (2);
        EXPECT_EQ (reports.seen.size(), expected.size());
    }
}

// No interface with a handler: the value reports are not made, but the
// patcher's own parameter changes still reach the value the core object
// reads back.
TEST_F (TopPatcherInEngine, ParameterNoticesReachTheReadBackWithoutAHandler)
{
    makeAndPrepare (48000.0, 64, 0.2, 0.2);
    process (64);
    ASSERT_EQ (core->getParameterValue (0), 0.0);

    // Scheduled on the engine itself: the interface learns the value only
    // from the patcher's notice, which it receives at most every 15 ms.
    for (const double v : { 35.0, 80.0, 12.5 })
    {
        core->getEngine().scheduleParameterChange (0, v, 0.0);
        for (int b = 0; b < 13; ++b)   // 13 x 64 frames at 48 kHz > 15 ms
            process (64);
        EXPECT_EQ (core->getParameterValue (0), v);
        EXPECT_EQ (patcher().getParameterValue (0), v);
    }
}

// Events a throwing delivery left undelivered stay in the block's list; a
// change scheduled afterwards for an earlier time still comes first.
TEST_F (TopPatcherInEngine, EventsLeftByAThrowMergeInTimeOrderWithNewOnes)
{
    Engine engine;
    AmountReports reports;
    auto direct = engine.createParameterInterface (2, &reports);
    ASSERT_TRUE (engine.setPatcher (UniquePatcherPtr (new TopPatcher())));
    ASSERT_TRUE (engine.prepareToProcess (48000.0, 512, true));
    std::vector<double> in (512, 0.25), outR;
    runEngine (engine, in, in, outR, 512);
    reports.values.clear();

    auto wrongKind = std::make_shared<PatcherState>();
    wrongKind->add ("quorvane", 5.0);
    const double failedBlockStart = engine.getCurrentTime();
    engine.scheduleEvent (EventVariant (PresetEvent { failedBlockStart, PresetEvent::set, wrongKind, {} }));
    engine.scheduleParameterChange (0, 30.0, 3.0);
    EXPECT_ANY_THROW (runEngine (engine, in, in, outR, 512));
    ASSERT_TRUE (reports.values.empty());
    // Time moved past the failed block; the event left in it is overdue now.
    EXPECT_EQ (engine.getCurrentTime(), failedBlockStart + 512 * (1000.0 / 48000.0));

    // Scheduled for 1 ms into the failed block, before the event left over.
    engine.scheduleParameterChange (0, 10.0, failedBlockStart + 1.0 - engine.getCurrentTime());
    runEngine (engine, in, in, outR, 512);
    EXPECT_EQ (reports.values, (std::vector<double> { 10.0, 30.0 }));
    EXPECT_EQ (engine.getPatcher()->getParameterValue (0), 30.0);
}
