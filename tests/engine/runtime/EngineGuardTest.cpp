#include "EngineFixture.h"
#include "runtime/PatcherState.h"
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace Kiln;
using namespace testkiln;
using namespace std::chrono_literals;

// Holds the engine inside a block (its patcher's audio call waits) so the
// set-up side can be tried against a running block.
class EngineGuards : public EngineFixture
{
protected:
    void startBlockedBlock()
    {
        patcher->onProcess = [this] (TestPatcher&, Index)
        {
            inBlock.store (true);
            while (! release.load())
                std::this_thread::yield();
        };
        audio = std::thread ([this] { processBlock(); });
        while (! inBlock.load())
            std::this_thread::yield();
    }

    void finishBlockedBlock()
    {
        release.store (true);
        audio.join();   // later blocks pass straight through: release stays set
    }

    std::atomic<bool> inBlock { false };
    std::atomic<bool> release { false };
    std::thread audio;
};

TEST_F (EngineGuards, PatcherChangeWaitsForTheRunningBlockAndRefusesWorkMeanwhile)
{
    install ({ "a" });
    prepare();
    startBlockedBlock();

    auto otherShared = std::make_shared<TestPatcher::Shared>();
    std::atomic<bool> changed { false };
    std::thread setup ([&]
    {
        changed.store (engine.setPatcher (TestPatcher::own (new TestPatcher ({ "b" }, otherShared, "q"))));
    });
    while (! engine.isPatcherChangePending())
        std::this_thread::yield();

    // While the change is pending, a block leaves outputs alone and time
    // stands still; preparing and preset reads are refused.
    StereoBuffers b (blockSize, 0.0, 7.0);
    engine.process (b.ins, 2, b.outs, 2, blockSize, nullptr, nullptr);
    EXPECT_EQ (b.out0, std::vector<double> (blockSize, 7.0));
    EXPECT_EQ (b.out1, std::vector<double> (blockSize, 7.0));
    EXPECT_FALSE (engine.prepareToProcess (rate, blockSize, true));
    EXPECT_TRUE (engine.getPresetSync()->isEmpty());

    finishBlockedBlock();
    setup.join();

    EXPECT_TRUE (changed.load());
    EXPECT_EQ (engine.getCurrentTime(), 10.0);          // only the blocked block counted
    EXPECT_EQ (shared->destroyed, 1);
    // Re-prepared at the old rate and size, without forcing.
    EXPECT_EQ (otherShared->log, (Lines { "q.init", "q.prepare 1000 10 0" }));
    EXPECT_EQ (engine.getParameterIndexForId ("b"), 0);
}

TEST_F (EngineGuards, PatcherChangeGivesUpAfterItsTimeoutAndKeepsTheOldPatcher)
{
    auto& old = install ({ "a" });
    prepare();
    startBlockedBlock();

    engine.setPatcherChangeTimeout (50ms);
    auto otherShared = std::make_shared<TestPatcher::Shared>();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (engine.setPatcher (TestPatcher::own (new TestPatcher ({ "b" }, otherShared, "q"))));
    EXPECT_GE (std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ (otherShared->destroyed, 1);
    EXPECT_FALSE (engine.isPatcherChangePending());

    finishBlockedBlock();
    EXPECT_EQ (engine.getPatcher(), &old);
    EXPECT_EQ (shared->destroyed, 0);
    processBlock();
    EXPECT_EQ (engine.getCurrentTime(), 20.0);
}

// A test of the patcher's lifetime only. The busy count promises that the
// patcher outlives every running section, so a preset operation that starts
// and ends while a block runs must not count the engine idle: a patcher
// change from a third thread still has to wait for the block, or it would
// destroy the patcher under it. The overlap is made on purpose here (the
// blocked block does nothing meanwhile); callers must not run a block and a
// preset operation at once, as their state is not made safe to share.
TEST_F (EngineGuards, PresetEndingDuringABlockDoesNotLetAPatcherChangeIn)
{
    auto& old = install ({ "a" });
    prepare();
    startBlockedBlock();

    std::thread preset ([&] { engine.setPresetSync (std::make_unique<PatcherState>()); });
    preset.join();
    EXPECT_EQ (takeLog().back(), "p.setPreset 0");   // it ran, while the block still runs

    engine.setPatcherChangeTimeout (50ms);
    auto otherShared = std::make_shared<TestPatcher::Shared>();
    bool changed = true;
    std::thread exchange ([&] { changed = engine.setPatcher (TestPatcher::own (new TestPatcher ({ "b" }, otherShared, "q"))); });
    exchange.join();
    EXPECT_FALSE (changed);                  // waited for the block, then gave up
    EXPECT_EQ (shared->destroyed, 0);        // the running block's patcher lives on
    EXPECT_EQ (otherShared->destroyed, 1);

    finishBlockedBlock();
    EXPECT_EQ (engine.getPatcher(), &old);
    engine.setPatcherChangeTimeout (std::chrono::seconds (10));
    EXPECT_TRUE (engine.setPatcher (TestPatcher::own (new TestPatcher ({ "b" }, otherShared, "q"))));
    EXPECT_EQ (shared->destroyed, 1);
}

TEST_F (EngineGuards, ExchangeKeepsUntargetedEventsAndDropsTheOldPatchersTicks)
{
    install ({ "a" }, [] (TestPatcher& p) { p.engine().scheduleClockEvent (&p, 1, 50.0); });
    prepare();
    auto iface = engine.createParameterInterface (1, nullptr);
    iface->setParameterValue (0, 40.0, 30.0);
    processBlock();   // the queued event moves into the schedule, due at 30
    takeLog();

    auto* next = new TestPatcher ({ "a" }, shared, "q");
    ASSERT_TRUE (engine.setPatcher (TestPatcher::own (next)));
    EXPECT_EQ (takeLog(), (Lines { "p.extract", "p.destroy", "q.init", "q.prepare 1000 10 0" }));

    for (int i = 0; i < 6; ++i)
        processBlock();
    EXPECT_EQ (takeLog(), (Lines { "q.param 0 40 30" }));
}

TEST_F (EngineGuards, PatcherInstalledBeforePreparingStaysUnprepared)
{
    install ({ "a" });
    auto* next = new TestPatcher ({ "a" }, shared, "q");
    ASSERT_TRUE (engine.setPatcher (TestPatcher::own (next)));
    EXPECT_EQ (next->sampleRate, 0.0);
    EXPECT_EQ (next->maxBlockSize, 0u);
}

TEST_F (EngineGuards, EmptyPatcherInstallsTheNullPatcherAndReportsFalse)
{
    install ({ "a" });
    prepare (48000.0, 32);
    EXPECT_FALSE (engine.setPatcher (nullptr));
    EXPECT_EQ (shared->destroyed, 1);
    EXPECT_EQ (engine.getNumParameters(), 0);
    EXPECT_EQ (engine.getPatcher()->getSampleRate(), 48000.0);

    StereoBuffers b (32, 0.5, 9.0);
    engine.process (b.ins, 2, b.outs, 2, 32, nullptr, nullptr);
    EXPECT_EQ (b.out0, std::vector<double> (32, 0.0));
    EXPECT_EQ (b.out1, std::vector<double> (32, 0.0));
}
}
