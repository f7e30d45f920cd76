// Building and tearing down an instance on the host's thread while the
// plug-in's own message thread runs, as the framework's VST3 client does on
// Linux. The building or tearing-down thread is stalled at fixed points of
// the processor, so the message thread always gets its chance to run the
// instance's timers and callbacks in the middle, however loaded the machine
// is. Only test builds have those points: elsewhere the tests that need them
// skip themselves. The CI runs these under ThreadSanitizer too
// (scripts/ci.d/25-core-tsan.sh).
#include <gtest/gtest.h>
#include "InstanceHooks.h"
#include "QuorvaneProcessor.h"
#include "AssertionLogger.h"

#include <atomic>
#include <memory>
#include <thread>

// The tests that stall a thread inside the processor, in a build without the
// points to stall at: skipped, with the reason, rather than passed untested.
#define SKIP_WITHOUT_INSTANCE_HOOKS()                                                                   \
    do                                                                                                  \
    {                                                                                                   \
        if (! qrv::instanceHooksAvailable())                                                            \
            GTEST_SKIP() << "this build has no instance hooks (test builds, QRV_LOG_ASSERTIONS, have "  \
                            "them): nothing can hold the building or tearing-down thread at a fixed point"; \
    } while (false)

namespace juce
{
// The framework's Linux message queue, as its VST3 client's message thread
// drives it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The plug-in's message thread as the framework's VST3 client runs it on
// Linux: a thread of its own that dispatches the message queue (timers,
// async updates), while the test's thread plays the host's.
class PluginMessageThread : private juce::Thread
{
public:
    PluginMessageThread() : juce::Thread ("JUCE Plugin Message Thread")
    {
        startThread();
        running.wait (-1);
    }

    ~PluginMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);
        // The test's thread is the message thread again for what follows.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        running.signal();
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent running;
};

// A one-shot timer of the test's own: the framework calls due timers in the
// order they fall due, so once this one has fired, every instance timer due
// earlier has had its turn on the message thread.
class LaterTimer : public juce::Timer
{
public:
    ~LaterTimer() override { stopTimer(); }
    void timerCallback() override
    {
        stopTimer();
        fired.signal();
    }
    juce::WaitableEvent fired;
};

// What one stall saw. The stall posts a probe message and starts the later
// timer (due after the parameter state's first tick, 100 ms), then waits:
// - while this thread holds the message thread, nothing can run there, so a
//   short wait shows the probe held back;
// - otherwise until the later timer has fired, so the instance's own timer
//   and pending callbacks have certainly run.
struct Stall
{
    QuorvaneProcessor* instance = nullptr;
    std::atomic<bool> armed { false };
    std::atomic<bool> reached { false };
    std::atomic<bool> heldMessageThread { false };
    std::atomic<bool> probeRan { false };
    std::atomic<bool> probeRanDuringStall { false };
    std::atomic<int> oversamplingBefore { -2 }, oversamplingAfter { -2 };
    std::atomic<int> assertionsDuringStall { 0 };
    LaterTimer later;

    void run (bool changeOversampling)
    {
        reached = true;
        const int assertionsBefore = testsupport::AssertionLogger::installed()->count();
        heldMessageThread = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();

        if (changeOversampling)
        {
            // A change still on its way (a host's last automation, a
            // restore) when the host lets go of the instance.
            oversamplingBefore = instance->getLastOversamplingIndex();
            auto* param = instance->apvts.getParameter ("Oversampling");
            param->setValueNotifyingHost (param->convertTo0to1 (2.0f));
        }

        juce::MessageManager::callAsync ([this] { probeRan = true; });
        later.startTimer (250);
        later.fired.wait (heldMessageThread ? 400 : 60000);

        probeRanDuringStall = probeRan.load();
        if (changeOversampling)
            oversamplingAfter = instance->getLastOversamplingIndex();
        assertionsDuringStall = testsupport::AssertionLogger::installed()->count() - assertionsBefore;
    }
};

Stall* currentStall = nullptr;
std::atomic<qrv::InstancePoint> stallPoint { qrv::InstancePoint::fillingParameterTable };

void stallOnce (qrv::InstancePoint point)
{
    if (point == stallPoint.load() && currentStall != nullptr && currentStall->armed.exchange (false))
        currentStall->run (point == qrv::InstancePoint::tearingDown);
}

struct ScopedStall
{
    ScopedStall (Stall& s, qrv::InstancePoint point)
    {
        currentStall = &s;
        stallPoint = point;
        s.armed = true;
        qrv::setInstanceHook (stallOnce);
    }
    ~ScopedStall()
    {
        qrv::setInstanceHook (nullptr);
        currentStall = nullptr;
    }
};

// What a building thread saw at each point.
struct Seen
{
    std::atomic<bool> busyEnded { false };
    std::atomic<bool> atTheDoor { false };
    std::atomic<bool> reachedTable { false };
    std::atomic<bool> heldMessageThreadAtTable { false };
    std::atomic<bool> busyEndedAtTable { false };
};

std::atomic<Seen*> currentSeen { nullptr };

void recordWhatTheBuildingSaw (qrv::InstancePoint point)
{
    auto* seen = currentSeen.load();
    if (seen == nullptr)
        return;
    if (point == qrv::InstancePoint::waitingForMessageThread)
        seen->atTheDoor = true;
    if (point == qrv::InstancePoint::fillingParameterTable && ! seen->reachedTable)
    {
        seen->heldMessageThreadAtTable = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        seen->busyEndedAtTable = seen->busyEnded.load();
        seen->reachedTable = true;
    }
}

bool waitFor (const std::atomic<bool>& flag)
{
    for (int i = 0; i < 60000 && ! flag.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return flag.load();
}
} // namespace

// The host's thread builds the instance and stalls while the parameter
// state is filling its table, its timer already started and its tree not
// yet made: no flush into the missing tree (a framework assertion), no
// message of the plug-in's message thread meanwhile; afterwards the message
// thread goes on.
TEST (InstanceThreads, NothingRunsOnTheMessageThreadWhileTheHostBuildsTheInstance)
{
    SKIP_WITHOUT_INSTANCE_HOOKS();
    juce::ScopedJuceInitialiser_GUI gui;
    Stall stall;
    std::unique_ptr<QuorvaneProcessor> p;
    {
        PluginMessageThread messageThread;
        {
            ScopedStall scoped (stall, qrv::InstancePoint::fillingParameterTable);
            p = std::make_unique<QuorvaneProcessor>();
        }
        ASSERT_TRUE (stall.reached.load());
        EXPECT_TRUE (stall.heldMessageThread.load());
        EXPECT_FALSE (stall.probeRanDuringStall.load());
        EXPECT_EQ (stall.assertionsDuringStall.load(), 0);

        // Built, the instance lets the message thread go.
        EXPECT_TRUE (waitFor (stall.probeRan));
        EXPECT_FALSE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
        EXPECT_TRUE (p->apvts.state.isValid());
        p.reset();
    }
}

// The host's thread lets go of the instance last (the order the VST3 edit
// controller's terminate() gives) and stalls as the teardown begins, with an
// "Oversampling" change on its way: the asynchronous update must not run on
// the message thread in the middle of the teardown, nor anything else.
TEST (InstanceThreads, NothingRunsOnTheMessageThreadWhileTheHostTearsTheInstanceDown)
{
    SKIP_WITHOUT_INSTANCE_HOOKS();
    juce::ScopedJuceInitialiser_GUI gui;
    Stall stall;
    {
        PluginMessageThread messageThread;
        auto p = std::make_unique<QuorvaneProcessor>();
        auto* oversampling = p->apvts.getParameter ("Oversampling");
        oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (0.0f));
        p->setRateAndBufferSizeDetails (48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        ASSERT_EQ (p->getLastOversamplingIndex(), 0);

        stall.instance = p.get();
        {
            ScopedStall scoped (stall, qrv::InstancePoint::tearingDown);
            p.reset();
        }
        ASSERT_TRUE (stall.reached.load());
        EXPECT_TRUE (stall.heldMessageThread.load());
        EXPECT_FALSE (stall.probeRanDuringStall.load());
        EXPECT_EQ (stall.oversamplingBefore.load(), 0);
        EXPECT_EQ (stall.oversamplingAfter.load(), 0) << "the asynchronous update ran during the teardown";
        EXPECT_EQ (stall.assertionsDuringStall.load(), 0);

        EXPECT_TRUE (waitFor (stall.probeRan));
        EXPECT_FALSE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
    }
}

// The framework's client deletes the processor while it already holds the
// message thread (the component dropping its reference last), and builds it
// from the message thread itself under some hosts: neither may wait for the
// lock again, and the caller's lock must still be held afterwards.
TEST (InstanceThreads, BuildingAndTearingDownUnderTheCallersLockOrOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        PluginMessageThread messageThread;
        const juce::MessageManagerLock callersLock;
        ASSERT_TRUE (callersLock.lockWasGained());
        auto p = std::make_unique<QuorvaneProcessor>();
        EXPECT_TRUE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
        p.reset();
        EXPECT_TRUE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
    }

    // This thread is the message thread again.
    auto p = std::make_unique<QuorvaneProcessor>();
    p.reset();
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

// The plug-in's message thread is busy waiting for the host (a call into the
// host that the host answers from another thread) when the host's thread
// starts building: the building waits for the message thread and then
// finishes, and none of the instance is built before the busy callback has
// ended. The host answers only once the building thread is at the door, and
// what decides is what that thread held when it reached the parameter table,
// not how soon it got there: a broken exclusion fails however slow the
// thread is.
TEST (InstanceThreads, BuildingWaitsForABusyMessageThreadAndThenFinishes)
{
    SKIP_WITHOUT_INSTANCE_HOOKS();
    juce::ScopedJuceInitialiser_GUI gui;
    PluginMessageThread messageThread;

    Seen seen;
    currentSeen = &seen;
    juce::WaitableEvent messageThreadBusy, hostAnswers;
    juce::MessageManager::callAsync ([&] {
        messageThreadBusy.signal();
        hostAnswers.wait (-1);
        seen.busyEnded = true;
    });
    messageThreadBusy.wait (-1);

    std::atomic<bool> built { false };
    std::unique_ptr<QuorvaneProcessor> p;
    qrv::setInstanceHook (recordWhatTheBuildingSaw);
    std::thread host ([&] {
        p = std::make_unique<QuorvaneProcessor>();
        built = true;
    });

    // A working exclusion stops at the door; a broken one may run on into
    // the table (or never come to the door): either way the host answers.
    for (int i = 0; i < 60000 && ! seen.atTheDoor.load() && ! seen.reachedTable.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (seen.atTheDoor.load()) << "the building did not wait for the message thread";

    hostAnswers.signal();
    host.join();
    qrv::setInstanceHook (nullptr);
    currentSeen = nullptr;

    ASSERT_TRUE (seen.reachedTable.load());
    EXPECT_TRUE (seen.heldMessageThreadAtTable.load()) << "the parameter table was filled without the message thread";
    EXPECT_TRUE (seen.busyEndedAtTable.load()) << "the parameter table was filled while the message thread was busy";
    EXPECT_TRUE (built.load());
    ASSERT_NE (p, nullptr);

    // Torn down from yet another thread that is not the message thread.
    std::thread ([&] { p.reset(); }).join();
    EXPECT_EQ (p, nullptr);
}
