#pragma once
#include "KilnTypes.h"
#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>
#include <cstddef>
#include <utility>
#if KILN_CHECK_PRODUCER_TURNS
#include <atomic>
#include <functional>
#include <stdexcept>
#endif

namespace Kiln
{
// One virtual face over the two lock-free queues the engine uses, so the
// parameter interfaces can hold either kind.
template <typename T>
class EventQueueBase
{
public:
    virtual ~EventQueueBase() = default;
    // Copies the element in; never blocks. May grow the queue; false only when
    // no memory (or, for the multi-producer queue, no producer slot) was had.
    virtual bool enqueue (const T& element) = 0;
    // Moves the oldest element out; false (element untouched) when empty.
    virtual bool try_dequeue (T& element) = 0;
};

// The room each queue kind is made with: the multi-producer queue gets four
// blocks of 32 at once, the single-producer queue a first block of 256 slots
// (room for 255).
template <typename Q>
struct EventQueueInitialCapacity;

template <typename T, typename Traits>
struct EventQueueInitialCapacity<moodycamel::ConcurrentQueue<T, Traits>>
{
    static constexpr std::size_t value = 4 * Traits::BLOCK_SIZE;
};

template <typename T, std::size_t MaxBlockSize>
struct EventQueueInitialCapacity<moodycamel::ReaderWriterQueue<T, MaxBlockSize>>
{
    static constexpr std::size_t value = 255;
};

template <typename T, typename Q>
class EventQueue : public EventQueueBase<T>
{
public:
    EventQueue() : queue (EventQueueInitialCapacity<Q>::value) {}
    explicit EventQueue (std::size_t capacity) : queue (capacity) {}

    bool enqueue (const T& element) override { return queue.enqueue (element); }
    bool try_dequeue (T& element) override { return queue.try_dequeue (element); }

    Q& getQueue() noexcept { return queue; }

private:
    Q queue;
};

// The two queue types of the engine, for any element type.
template <typename T>
using ConcurrentEventQueue = EventQueue<T, moodycamel::ConcurrentQueue<T>>;

template <typename T>
using SingleProducerEventQueue = EventQueue<T, moodycamel::ReaderWriterQueue<T, 512>>;

// The multi-producer queue fed through one explicit producer, made with the
// queue. Its blocks come from a pool made at construction and are reused in a
// ring, so a producer call allocates only once more elements wait than the
// queue was made for, and never the first time a new thread produces (an
// implicit producer would be made for each new thread, on that thread).
// Producers may be any thread but must take turns: calls ordered by the
// caller, never at once (the shipped build trusts its callers to; test builds
// check it, below). The consumer side is unchanged.
template <typename T>
class ExplicitProducerEventQueue : public EventQueueBase<T>
{
public:
    using Queue = moodycamel::ConcurrentQueue<T>;

    // Room for the elements that may wait for one block (512), wherever in
    // its ring of blocks the producer stands: the waiting elements may start
    // anywhere in a block, so they can touch one block more than room / 32.
    // Seventeen blocks of 32, with the producer's block index (32 entries)
    // large enough to hold them all.
    static constexpr std::size_t defaultRoom = waitingEventRoom;

    explicit ExplicitProducerEventQueue (std::size_t room = defaultRoom)
        : queue (room + Queue::BLOCK_SIZE - 1), producer (queue) {}

#if KILN_CHECK_PRODUCER_TURNS
    // Test and sanitizer builds make two producers at once fail loudly: the
    // queue's own races would otherwise go unseen (the thread checker is told
    // to ignore the producer's internals, which it cannot model).
    bool enqueue (const T& element) override
    {
        // Relaxed: the flag only detects an overlap; it must not order the
        // producers for them, or the thread checker would stop seeing callers
        // that fail to order their own turns.
        if (producing.exchange (true, std::memory_order_relaxed))
            throw std::logic_error ("ExplicitProducerEventQueue: two producers at once; producers must take turns");

        struct EndTurn
        {
            std::atomic<bool>& flag;
            ~EndTurn() { flag.store (false, std::memory_order_relaxed); }
        } endTurn { producing };

        if (whileProducing)
            whileProducing();
        return queue.enqueue (producer, element);
    }

    // Called inside a producer's turn, before the element goes in; lets a
    // test hold one producer there while another tries to enqueue.
    std::function<void()> whileProducing;
#else
    bool enqueue (const T& element) override { return queue.enqueue (producer, element); }
#endif

    // Every element came in through the one producer: take it from there
    // directly instead of looking through the queue's producer list.
    bool try_dequeue (T& element) override { return queue.try_dequeue_from_producer (producer, element); }

    Queue& getQueue() noexcept { return queue; }

private:
    Queue queue;
    moodycamel::ProducerToken producer;   // released before the queue
#if KILN_CHECK_PRODUCER_TURNS
    std::atomic<bool> producing { false };
#endif
};
}
