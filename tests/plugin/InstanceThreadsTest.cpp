// Building and tearing down an instance on the host's thread while the
// plug-in's own message thread runs, as the framework's VST3 client does on
// Linux. The building or tearing-down thread is stalled at fixed points of
// the processor (test builds only), so the message thread always gets its
// chance to run the instance's timers and callbacks in the middle, however
// loaded the machine is. The CI runs these under ThreadSanitizer too
// (scripts/ci.d/25-core-tsan.sh).
#include <gtest/gtest.h>
#include "InstanceHooks.h"
#include "QuorvaneProcessor.h"
#include "AssertionLogger.h"

#include <atomic>
#include <memory>
#include <thread>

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
// finishes, and meanwhile none of the instance is built.
TEST (InstanceThreads, BuildingWaitsForABusyMessageThreadAndThenFinishes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PluginMessageThread messageThread;

    juce::WaitableEvent messageThreadBusy, hostAnswers;
    juce::MessageManager::callAsync ([&] {
        messageThreadBusy.signal();
        hostAnswers.wait (-1);
    });
    messageThreadBusy.wait (-1);

    Stall stall;
    std::atomic<bool> built { false };
    std::unique_ptr<QuorvaneProcessor> p;
    std::thread host;
    {
        // Only the hook's reach is of interest here: no stall.
        struct Reached
        {
            static void hook (qrv::InstancePoint point)
            {
                if (point == qrv::InstancePoint::fillingParameterTable && currentStall != nullptr)
                    currentStall->reached = true;
            }
        };
        currentStall = &stall;
        qrv::setInstanceHook (Reached::hook);
        host = std::thread ([&] {
            p = std::make_unique<QuorvaneProcessor>();
            built = true;
        });

        // The host's thread stays at the door while the message thread is
        // busy, whatever the wait (a broken exclusion gets in at once).
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_FALSE (stall.reached.load());
        EXPECT_FALSE (built.load());

        hostAnswers.signal();
        host.join();
        qrv::setInstanceHook (nullptr);
        currentStall = nullptr;
    }
    EXPECT_TRUE (stall.reached.load());
    EXPECT_TRUE (built.load());
    ASSERT_NE (p, nullptr);

    // Torn down from yet another thread that is not the message thread.
    std::thread ([&] { p.reset(); }).join();
    EXPECT_EQ (p, nullptr);
}
