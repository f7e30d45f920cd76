#pragma once

#include "BaseInterfaces.h"
#include "EventQueue.h"
#include "EventVariant.h"
#include "KilnTypes.h"
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Kiln
{
class Engine;
class EngineCore;

using ScheduleCallback = std::function<void (MillisecondTime)>;
using EventSchedule = std::vector<EventVariant>;

/** A parameter face that also takes and hands out events. The engine itself
    and every parameter interface it makes have this face. */
class ParameterEventInterface : public ParameterInterface
{
public:
    virtual ~ParameterEventInterface() = default;
    virtual void scheduleEvent (EventVariant event) = 0;
    virtual void setScheduleCallback (ScheduleCallback callback) = 0;
    /** Hands queued outbound events to the handler; the owner calls it on its own thread. */
    virtual void drainOutboundEvents() = 0;
};

using ParameterEventInterfaceUniquePtr = std::unique_ptr<ParameterEventInterface>;

/** The side of a parameter interface that the engine drives on its own
    thread, block by block. */
class ParameterEventInterfaceImpl : public ParameterEventInterface
{
public:
    virtual void onPatcherChanged() = 0;
    virtual void coalesceParameterChange (const ParameterEvent& trigger, ParameterIndex index, ParameterValue value) = 0;
    virtual void drainInboundEvents (EventSchedule& schedule, MillisecondTime now) = 0;
    virtual void flushCoalescedChanges (MillisecondTime now) = 0;
    virtual void handleOutboundEvent (EventVariant event) = 0;
    virtual void notifyHandler() = 0;
    virtual bool isRegistered() = 0;
    virtual void markUnregistered() = 0;
    virtual void requestUnregister() = 0;
    /** Whether anything receives the events handed to handleOutboundEvent
        other than parameter changes (which also keep the shadow values). */
    virtual bool hasHandler() const { return true; }
};

/** Optional receiver of what the patcher sends out. Nothing in this product
    installs one; the queued interface supports it for completeness of the
    runtime. */
class ParameterEventHandler
{
public:
    virtual ~ParameterEventHandler() = default;
    virtual void eventsAvailable() {}
    virtual void handleParameterEvent (const ParameterEvent&) {}
    virtual void handleMidiEvent (const MidiEvent&) {}
    virtual void handleMessageEvent (const MessageEvent&) {}
    virtual void handlePresetEvent (const PresetEvent&) {}
    virtual void handleTempoEvent (const TempoEvent&) {}
    virtual void handleTransportEvent (const TransportEvent&) {}
    virtual void handleBeatTimeEvent (const BeatTimeEvent&) {}
    virtual void handleTimeSignatureEvent (const TimeSignatureEvent&) {}
    virtual void handleStartupEvent (const StartupEvent&) {}

    /** Filled by the interface that was constructed with this handler. */
    ParameterEventInterface* parameterInterface = nullptr;
};

/** Shadow value read and written from several threads: every store is an
    exchange, every read a load (both sequentially consistent). Copyable so
    that the table can be resized, which only the engine's thread does. */
class AtomicShadowValue
{
public:
    AtomicShadowValue (double v = 0) noexcept : value (v) {}
    AtomicShadowValue (const AtomicShadowValue& other) noexcept : value (other.load()) {}
    AtomicShadowValue& operator= (const AtomicShadowValue& other) noexcept { store (other.load()); return *this; }
    double load() const noexcept { return value.load(); }
    void store (double v) noexcept { value.exchange (v); }
private:
    std::atomic<double> value;
};

/** Shadow value used only together with a handler, when a single owner
    thread does every shadow access. */
class ShadowValue
{
public:
    ShadowValue (double v = 0) noexcept : value (v) {}
    double load() const noexcept { return value; }
    void store (double v) noexcept { value = v; }
private:
    double value;
};

/** The work of a queued parameter interface. Owned jointly by its front and
    by the engine, so that it is freed only after the engine's thread has
    stopped calling it. */
template <typename Shadow>
class ParameterInterfaceAsyncImpl : public ParameterEventInterfaceImpl
{
public:
    ParameterInterfaceAsyncImpl (Engine& engine, ParameterEventHandler* handler,
                                 std::unique_ptr<EventQueueBase<EventVariant>> outboundQueue,
                                 std::unique_ptr<EventQueueBase<EventVariant>> inboundQueue);
    ~ParameterInterfaceAsyncImpl() override;

    ParameterIndex getNumParameters() const override;
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue (ParameterIndex index) const override;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;

    void scheduleEvent (EventVariant event) override;
    void setScheduleCallback (ScheduleCallback) override {}
    void drainOutboundEvents() override;

    void onPatcherChanged() override;
    void coalesceParameterChange (const ParameterEvent& trigger, ParameterIndex index, ParameterValue value) override;
    void drainInboundEvents (EventSchedule& schedule, MillisecondTime now) override;
    void flushCoalescedChanges (MillisecondTime now) override;
    void handleOutboundEvent (EventVariant event) override;
    void notifyHandler() override;
    bool isRegistered() override { return registered.load(); }
    void markUnregistered() override { registered.exchange (false); }
    void requestUnregister() override;
    bool hasHandler() const override { return handler != nullptr; }

private:
    bool inShadowRange (ParameterIndex index) const noexcept
    {
        return index >= 0 && index < static_cast<ParameterIndex> (shadowValues.size());
    }
    void readValuesFromPatcher();

    bool outboundPending = false;
    Engine* engine;
    std::unique_ptr<EventQueueBase<EventVariant>> inboundQueue;
    std::unique_ptr<EventQueueBase<EventVariant>> outboundQueue;
    ParameterEventHandler* handler;
    std::atomic<bool> registered { false };
    std::vector<Shadow> shadowValues;
    std::vector<ParameterEvent> pendingChanges;
    double flushInterval = 15.0;
    double lastFlushTime = -1.0;
    ParameterInterface* lastOutboundSource;
};

extern template class ParameterInterfaceAsyncImpl<AtomicShadowValue>;
extern template class ParameterInterfaceAsyncImpl<ShadowValue>;

/** The queued parameter interface: usable from a thread other than the
    engine's. Its producers may be any threads but take turns, never calling
    at once: with the single-producer queues that is the queue's own rule, and
    the multi-producer queue is fed through one producer. A thin front over
    its shared implementation. */
class ParameterInterfaceAsync : public ParameterEventInterface
{
public:
    explicit ParameterInterfaceAsync (std::shared_ptr<ParameterEventInterfaceImpl> implementation);
    ~ParameterInterfaceAsync() override;

    ParameterIndex getNumParameters() const override { return impl->getNumParameters(); }
    const char* getParameterName (ParameterIndex i) const override { return impl->getParameterName (i); }
    const char* getParameterId (ParameterIndex i) const override { return impl->getParameterId (i); }
    void getParameterInfo (ParameterIndex i, ParameterInfo* info) const override { impl->getParameterInfo (i, info); }
    ParameterValue getParameterValue (ParameterIndex i) const override { return impl->getParameterValue (i); }
    void setParameterValue (ParameterIndex i, ParameterValue v, MillisecondTime t) override { impl->setParameterValue (i, v, t); }
    ParameterValue getParameterNormalized (ParameterIndex i) const override { return impl->getParameterNormalized (i); }
    void setParameterValueNormalized (ParameterIndex i, ParameterValue v, MillisecondTime t) override
    {
        impl->setParameterValueNormalized (i, v, t);
    }
    ParameterValue convertToNormalizedParameterValue (ParameterIndex i, ParameterValue v) const override
    {
        return impl->convertToNormalizedParameterValue (i, v);
    }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex i, ParameterValue v) const override
    {
        return impl->convertFromNormalizedParameterValue (i, v);
    }
    ParameterValue constrainParameterValue (ParameterIndex i, ParameterValue v) const override
    {
        return impl->constrainParameterValue (i, v);
    }

    void scheduleEvent (EventVariant event) override { impl->scheduleEvent (std::move (event)); }
    void setScheduleCallback (ScheduleCallback) override {}
    void drainOutboundEvents() override { impl->drainOutboundEvents(); }

    ParameterEventInterfaceImpl& getImplementation() const noexcept { return *impl; }

private:
    std::shared_ptr<ParameterEventInterfaceImpl> impl;
};

/** The direct interface: used only on the engine's thread; talks to the
    patcher and the engine's schedule without queues. */
class ParameterInterfaceSync : public ParameterEventInterfaceImpl
{
public:
    ParameterInterfaceSync (EngineCore& engine, ParameterEventHandler* handler);
    ~ParameterInterfaceSync() override;

    ParameterIndex getNumParameters() const override;
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue (ParameterIndex index) const override;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;

    void scheduleEvent (EventVariant event) override;
    void setScheduleCallback (ScheduleCallback) override {}
    void drainOutboundEvents() override {}

    void onPatcherChanged() override;
    void coalesceParameterChange (const ParameterEvent& trigger, ParameterIndex index, ParameterValue value) override;
    void drainInboundEvents (EventSchedule&, MillisecondTime) override {}
    void flushCoalescedChanges (MillisecondTime) override {}
    void handleOutboundEvent (EventVariant event) override;
    void notifyHandler() override {}
    bool isRegistered() override { return true; }
    void markUnregistered() override {}
    void requestUnregister() override {}
    bool hasHandler() const override { return handler != nullptr; }

protected:
    bool unusedFlag = false;
    EngineCore* engine;
    ParameterEventHandler* handler;
    std::vector<double> shadowValues;
};

/** A direct interface whose every scheduled event runs the engine's dispatch
    at once, up to that event's time. */
class ParameterInterfaceTrigger : public ParameterInterfaceSync
{
public:
    using ParameterInterfaceSync::ParameterInterfaceSync;
    void scheduleEvent (EventVariant event) override;
    void setScheduleCallback (ScheduleCallback callback) override;
};

/** Hands an outbound event to a handler by its kind. */
void deliverToHandler (ParameterEventHandler& handler, const EventVariant& event);
}
