#include "AllocationCounter.h"
#include "runtime/EventQueue.h"
#include "runtime/EventVariant.h"
#include "runtime/ExternalDataEvent.h"
#include "runtime/ServiceNotification.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace Kiln;

using MultiQueue = ConcurrentEventQueue<EventVariant>;
using SingleQueue = SingleProducerEventQueue<EventVariant>;

EventVariant parameterEvent (std::int64_t index, double value)
{
    return ParameterEvent { index, 0.0, value, nullptr, nullptr };
}

TEST (EventQueue, ConstructionSizesPerQueueKind)
{
    EXPECT_EQ ((EventQueueInitialCapacity<moodycamel::ConcurrentQueue<EventVariant>>::value), 128u);
    EXPECT_EQ ((EventQueueInitialCapacity<moodycamel::ReaderWriterQueue<EventVariant, 512>>::value), 255u);
    SingleQueue single;
    EXPECT_EQ (single.getQueue().max_capacity(), 255u);   // a first block of 256 slots
}

template <typename Queue>
void expectFifoAcrossGrowth (std::size_t count)
{
    Queue q;
    EventQueueBase<EventVariant>& face = q;     // used through the virtual face
    EventVariant out = TempoEvent { 7.0, 99.0 };
    EXPECT_FALSE (face.try_dequeue (out));
    EXPECT_EQ (out.getType(), EventVariant::tempoKind);   // left as it was
    EXPECT_EQ (std::get<TempoEvent> (out).tempo, 99.0);

    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE (face.enqueue (parameterEvent (static_cast<std::int64_t> (i), i * 0.5)));
    for (std::size_t i = 0; i < count; ++i)
    {
        ASSERT_TRUE (face.try_dequeue (out));
        ASSERT_EQ (std::get<ParameterEvent> (out).index, static_cast<std::int64_t> (i));
        ASSERT_EQ (std::get<ParameterEvent> (out).value, i * 0.5);
    }
    EXPECT_FALSE (face.try_dequeue (out));
}

TEST (EventQueue, SingleProducerKeepsOrderPastItsFirstBlock)
{
    expectFifoAcrossGrowth<SingleQueue> (256);    // the 256th element makes it grow
    expectFifoAcrossGrowth<SingleQueue> (3000);   // several more blocks of at most 512
}

TEST (EventQueue, MultiProducerKeepsOrderPastItsFirstBlocks)
{
    expectFifoAcrossGrowth<MultiQueue> (129);
    expectFifoAcrossGrowth<MultiQueue> (3000);
}

TEST (EventQueue, QueuedListMessagesShareTheirListAndReleaseItOnce)
{
    std::weak_ptr<list> watch;
    {
        SingleQueue q;
        MessageEvent m;
        m.payloadKind = MessageEvent::payloadList;
        m.listValue = std::make_shared<list> (list { 1.0 });
        watch = m.listValue;
        q.enqueue (m);
        q.enqueue (m);
        m.listValue.reset();
        EXPECT_EQ (watch.use_count(), 2);
        EventVariant out;
        ASSERT_TRUE (q.try_dequeue (out));
        EXPECT_EQ (watch.use_count(), 2);       // one in `out`, one still queued
        out = EmptyEvent {};
        EXPECT_EQ (watch.use_count(), 1);
    }
    // Elements still queued are destroyed with the queue.
    EXPECT_TRUE (watch.expired());
}

TEST (EventQueue, TwoProducerThreadsKeepTheirOwnOrder)
{
    constexpr int perThread = 20000;
    MultiQueue q;
    std::atomic<int> ready { 0 };

    auto produce = [&] (std::int64_t producer) {
        ++ready;
        while (ready.load() < 3)
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i)
            EXPECT_TRUE (q.enqueue (parameterEvent (producer, static_cast<double> (i))));
    };

    std::thread a (produce, 0);
    std::thread b (produce, 1);

    double next[2] = { 0, 0 };
    int received = 0;
    ++ready;
    EventVariant out;
    while (received < 2 * perThread)
    {
        if (! q.try_dequeue (out))
        {
            std::this_thread::yield();
            continue;
        }
        const auto& p = std::get<ParameterEvent> (out);
        ASSERT_TRUE (p.index == 0 || p.index == 1);
        ASSERT_EQ (p.value, next[p.index]) << "producer " << p.index;
        next[p.index] += 1;
        ++received;
    }
    a.join();
    b.join();
    EXPECT_EQ (next[0], perThread);
    EXPECT_EQ (next[1], perThread);
    EXPECT_FALSE (q.try_dequeue (out));
}

// The value queue holds its full room without taking memory wherever the
// producer stands in its ring of blocks: the waiting values may start at any
// slot of a block (each round below moves the start on by one slot).
TEST (EventQueue, ExplicitProducerHoldsItsRoomWithoutAllocatingFromAnySlot)
{
    using Queue = ExplicitProducerEventQueue<EventVariant>;
    ASSERT_EQ (Queue::defaultRoom, 512u);
    Queue q;
    EventVariant out;
    for (std::size_t round = 0; round < Queue::Queue::BLOCK_SIZE; ++round)
    {
        SCOPED_TRACE (round);
        std::size_t allocations = 0;
        {
            testsupport::AllocationCounter::Scope scope;
            for (std::size_t i = 0; i < Queue::defaultRoom; ++i)
                ASSERT_TRUE (q.enqueue (parameterEvent (static_cast<std::int64_t> (i), 0.0)));
            allocations = scope.count();
        }
        EXPECT_EQ (allocations, 0u);
        for (std::size_t i = 0; i < Queue::defaultRoom; ++i)
        {
            ASSERT_TRUE (q.try_dequeue (out));
            ASSERT_EQ (std::get<ParameterEvent> (out).index, static_cast<std::int64_t> (i));
        }
        ASSERT_TRUE (q.enqueue (parameterEvent (-1, 0.0)));   // one slot further for the next round
        ASSERT_TRUE (q.try_dequeue (out));
    }
}

// The queue of the engine's queued parameter values is fed through one
// producer: callers must take turns. Test builds make a second producer that
// arrives while another is inside its enqueue fail loudly instead of racing
// on the producer's state. The first producer is held inside its turn, so the
// overlap is certain, not a matter of timing.
#if KILN_CHECK_PRODUCER_TURNS
TEST (EventQueue, TwoProducersAtOnceFailLoudlyAndTakingTurnsStillWorks)
{
    ExplicitProducerEventQueue<EventVariant> q;
    std::atomic<bool> inside { false };
    std::atomic<bool> release { false };
    q.whileProducing = [&]
    {
        if (inside.exchange (true))
            return;   // only the first producer is held
        while (! release.load())
            std::this_thread::yield();
    };

    bool firstResult = false;
    std::thread first ([&] { firstResult = q.enqueue (parameterEvent (1, 1.0)); });
    while (! inside.load())
        std::this_thread::yield();

    // Another thread arrives during the first one's turn.
    bool secondThrew = false;
    std::thread second ([&]
    {
        try
        {
            q.enqueue (parameterEvent (2, 2.0));
        }
        catch (const std::logic_error&)
        {
            secondThrew = true;
        }
    });
    second.join();
    EXPECT_TRUE (secondThrew);

    release.store (true);
    first.join();
    EXPECT_TRUE (firstResult);

    // Once the first turn has ended, another thread may take its own.
    std::thread third ([&] { EXPECT_TRUE (q.enqueue (parameterEvent (3, 3.0))); });
    third.join();

    EventVariant out;
    std::vector<std::int64_t> received;
    while (q.try_dequeue (out))
        received.push_back (std::get<ParameterEvent> (out).index);
    EXPECT_EQ (received, (std::vector<std::int64_t> { 1, 3 }));   // the refused element never went in
}
#else
TEST (EventQueue, TwoProducersAtOnceFailLoudlyAndTakingTurnsStillWorks)
{
    GTEST_SKIP() << "the producer-turn check is compiled out of this build (the shipped configuration)";
}
#endif

// Several threads post through one single-producer queue, serialised by a
// mutex the way the engine posts service notifications, while the engine
// thread takes them off.
TEST (EventQueue, ServiceNotificationsFromSeveralThreadsUnderAMutex)
{
    constexpr int threads = 4;
    constexpr int perThread = 5000;
    SingleProducerEventQueue<ServiceNotification> serviceQueue;
    std::mutex notificationMutex;
    std::vector<char> fakeImplementations (threads);
    auto implementationOf = [&] (int t) {
        return reinterpret_cast<ParameterEventInterfaceImpl*> (&fakeImplementations[static_cast<std::size_t> (t)]);
    };

    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back ([&, t] {
            for (int i = 0; i < perThread; ++i)
            {
                const ServiceNotification n { (i % 2) == 0 ? ServiceNotification::addParameterInterface
                                                           : ServiceNotification::removeParameterInterface,
                                              implementationOf (t) };
                std::lock_guard<std::mutex> lock (notificationMutex);
                EXPECT_TRUE (serviceQueue.enqueue (n));
            }
        });

    std::vector<int> seen (threads, 0);
    int received = 0;
    ServiceNotification n;
    while (received < threads * perThread)
    {
        if (! serviceQueue.try_dequeue (n))
        {
            std::this_thread::yield();
            continue;
        }
        int t = 0;
        while (t < threads && n.implementation != implementationOf (t))
            ++t;
        ASSERT_LT (t, threads);
        // Each thread's notifications alternate add, remove, add ...
        ASSERT_EQ (n.kind, (seen[static_cast<std::size_t> (t)] % 2) == 0 ? 1 : 2);
        ++seen[static_cast<std::size_t> (t)];
        ++received;
    }
    for (auto& p : producers)
        p.join();
    for (int count : seen)
        EXPECT_EQ (count, perThread);
}

TEST (EventQueue, ExternalDataRequestsReleaseTheirNameAndCallback)
{
    auto name = std::make_shared<TextBuffer> ("poke");
    std::weak_ptr<TextBuffer> watch = name;
    int released = 0;
    {
        SingleProducerEventQueue<ExternalDataEvent> q;
        ExternalDataEvent e;
        e.name = std::move (name);
        e.kind = ExternalDataEvent::setData;
        e.releaseCallback = [&released] (const char*, char*) { ++released; };
        q.enqueue (e);
        e = ExternalDataEvent {};
        ExternalDataEvent out;
        ASSERT_TRUE (q.try_dequeue (out));
        EXPECT_STREQ (out.name->c_str(), "poke");
        out.releaseCallback ("poke", nullptr);
    }
    EXPECT_EQ (released, 1);
    EXPECT_TRUE (watch.expired());
}
}
