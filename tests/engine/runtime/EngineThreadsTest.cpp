#include "AllocationCounter.h"
#include "TestPatcher.h"
#include "runtime/CoreObject.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace Kiln;
using namespace testkiln;

constexpr Index blockSize = 64;

TestPatcher* quietPatcher (std::shared_ptr<TestPatcher::Shared> shared)
{
    auto* p = new TestPatcher ({ "quorvane", "other" }, std::move (shared));
    p->logging = false;   // logging allocates; this patcher must not
    return p;
}

// One thread processes blocks while another sets values and makes and drops
// interfaces. Run under ThreadSanitizer by the CI's engine suite.
TEST (EngineThreads, ProcessingWhileAnotherThreadSetsValuesAndChangesInterfaces)
{
    auto shared = std::make_shared<TestPatcher::Shared>();
    auto* patcher = quietPatcher (shared);
    CoreObject core (TestPatcher::own (patcher));
    core.prepareToProcess (48000.0, blockSize);

    // The patcher reports every change it takes, so notices flow back out
    // through every registered interface while they come and go.
    patcher->onParameter = [] (TestPatcher& p, ParameterIndex i, ParameterValue, MillisecondTime)
    {
        p.sendParameter (i, false);
    };

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        StereoBuffers b (blockSize, 0.25);
        while (! done.load() || blocks.load() < 200)
        {
            core.process (b.ins, b.outs, blockSize);
            blocks.fetch_add (1);
        }
    });

    std::thread control ([&]
    {
        std::vector<ParameterEventInterfaceUniquePtr> extra;
        for (int i = 0; i < 3000; ++i)
        {
            core.setParameterValue (0, static_cast<double> (i % 101), 0.0);
            (void) core.getParameterValue (0);
            if (i % 40 == 0)
                extra.push_back (core.getEngine().createParameterInterface (1, nullptr));
            if (! extra.empty())
            {
                extra.back()->setParameterValue (1, static_cast<double> (i % 7), 0.0);
                (void) extra.back()->getParameterValue (1);
            }
            if (i % 40 == 20 && extra.size() > 2)
                extra.erase (extra.begin());
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        extra.clear();
        done.store (true);
    });

    control.join();
    audio.join();

    // Once both threads are quiet and their events are drained, a value set
    // from this thread afterwards is the one the patcher holds: each queue
    // keeps the order of its one producer, whichever thread takes the turn.
    StereoBuffers b (blockSize);
    core.process (b.ins, b.outs, blockSize);
    core.setParameterValue (0, 77.0, 0.0);
    core.process (b.ins, b.outs, blockSize);
    EXPECT_EQ (patcher->getParameterValue (0), 77.0);
    EXPECT_EQ (core.getParameterValue (0), 77.0);
    EXPECT_EQ (core.getEngine().getParameterInterfaces().size(), 1u);
    EXPECT_GE (blocks.load(), 200);
}

// After warm-up a block allocates nothing: not with an idle parameter, and
// not with a value set before each block.
TEST (EngineThreads, SteadyStateBlocksDoNotAllocate)
{
    auto shared = std::make_shared<TestPatcher::Shared>();
    auto* patcher = quietPatcher (shared);
    CoreObject core (TestPatcher::own (patcher));
    core.prepareToProcess (48000.0, blockSize);
    StereoBuffers b (blockSize, 0.5);

    for (int i = 0; i < 8; ++i)
    {
        core.setParameterValue (0, static_cast<double> (i), 0.0);
        core.process (b.ins, b.outs, blockSize);
    }

    {
        testsupport::AllocationCounter::Scope scope;
        for (int i = 0; i < 200; ++i)
            core.process (b.ins, b.outs, blockSize);
        EXPECT_EQ (scope.count(), 0u);
    }
    {
        testsupport::AllocationCounter::Scope scope;
        for (int i = 0; i < 200; ++i)
        {
            core.setParameterValue (0, static_cast<double> (i % 101), 0.0);
            core.process (b.ins, b.outs, blockSize);
        }
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_EQ (patcher->getParameterValue (0), 98.0);   // 199 % 101
}
}
