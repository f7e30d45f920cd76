#pragma once
#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>
#include <cstddef>
#include <utility>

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
// caller, never at once. The consumer side is unchanged.
template <typename T>
class ExplicitProducerEventQueue : public EventQueueBase<T>
{
public:
    using Queue = moodycamel::ConcurrentQueue<T>;

    // Room for 512 waiting elements: sixteen blocks of 32, with the producer's
    // block index (32 entries) large enough to hold them all.
    static constexpr std::size_t defaultRoom = 512;

    explicit ExplicitProducerEventQueue (std::size_t room = defaultRoom) : queue (room), producer (queue) {}

    bool enqueue (const T& element) override { return queue.enqueue (producer, element); }
    // Every element came in through the one producer: take it from there
    // directly instead of looking through the queue's producer list.
    bool try_dequeue (T& element) override { return queue.try_dequeue_from_producer (producer, element); }

    Queue& getQueue() noexcept { return queue; }

private:
    Queue queue;
    moodycamel::ProducerToken producer;   // released before the queue
};
}
