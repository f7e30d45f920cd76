/*
 * Connects parameter owners to the engine in three ways. The queued implementation keeps a shadow
 * table that callers can read at once. Values set or scheduled go into that table and onto an
 * inbound queue, which the engine's thread moves into its schedule. Patcher changes sit in one
 * pending slot per index and are flushed onto the outbound queue at most every flushInterval
 * milliseconds. A notification then tells the handler, which drains the queue on its owner's
 * thread. The direct interface calls the engine and the handler immediately, and the trigger
 * variant also dispatches each event as soon as it is scheduled.
 */
#include "ParameterInterfaces.h"
#include "Engine.h"
#include <algorithm>
#include <cmath>

namespace Kiln
{
namespace
{
// Returns null when the event holds a different kind, so callers test the kind and get access in
// one step.
template <typename T>
const T* eventAs (const EventVariant& event) noexcept
{
    return std::get_if<T> (&event.base());
}

template <typename T>
T* eventAs (EventVariant& event) noexcept
{
    return std::get_if<T> (&event.base());
}
}

// Each case reads the alternative that matches getType(). Kinds not listed here are dropped
// without a call.
void deliverToHandler (ParameterEventHandler& handler, const EventVariant& event)
{
    const auto& e = event.base();
    switch (event.getType())
    {
        case EventVariant::parameterKind:     handler.handleParameterEvent (std::get<ParameterEvent> (e)); break;
        case EventVariant::midiKind:          handler.handleMidiEvent (std::get<MidiEvent> (e)); break;
        case EventVariant::messageKind:       handler.handleMessageEvent (std::get<MessageEvent> (e)); break;
        case EventVariant::presetKind:        handler.handlePresetEvent (std::get<PresetEvent> (e)); break;
        case EventVariant::tempoKind:         handler.handleTempoEvent (std::get<TempoEvent> (e)); break;
        case EventVariant::transportKind:     handler.handleTransportEvent (std::get<TransportEvent> (e)); break;
        case EventVariant::beatTimeKind:      handler.handleBeatTimeEvent (std::get<BeatTimeEvent> (e)); break;
        case EventVariant::timeSignatureKind: handler.handleTimeSignatureEvent (std::get<TimeSignatureEvent> (e)); break;
        case EventVariant::startupKind:       handler.handleStartupEvent (std::get<StartupEvent> (e)); break;
        default: break;
    }
}

//==============================================================================
template <typename Shadow>
ParameterInterfaceAsyncImpl<Shadow>::ParameterInterfaceAsyncImpl (Engine& e, ParameterEventHandler* h,
                                                                  std::unique_ptr<EventQueueBase<EventVariant>> outbound,
                                                                  std::unique_ptr<EventQueueBase<EventVariant>> inbound)
    : engine (&e),
      inboundQueue (std::move (inbound)),
      outboundQueue (std::move (outbound)),
      handler (h),
      lastOutboundSource (this)
{
    // Must be true before the engine can see this object, because the front's destructor only asks
    // for removal while it is set.
    registered.exchange (true);
    readValuesFromPatcher();
    // A negative time lets the first flushCoalescedChanges run without waiting for the interval.
    lastFlushTime = -1.0;
    engine->postServiceNotification ({ ServiceNotification::addParameterInterface, this });
}

template <typename Shadow>
ParameterInterfaceAsyncImpl<Shadow>::~ParameterInterfaceAsyncImpl()
{
    // Freed in this order: pending slots, shadows, then the two queues.
    pendingChanges.clear();
    pendingChanges.shrink_to_fit();
    shadowValues.clear();
    shadowValues.shrink_to_fit();
    outboundQueue.reset();
    inboundQueue.reset();
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::readValuesFromPatcher()
{
    // A negative count from the engine gives empty tables. Resetting the slots discards changes
    // not yet flushed.
    const auto count = static_cast<std::size_t> (std::max<ParameterIndex> (engine->getNumParameters(), 0));
    shadowValues.resize (count);
    pendingChanges.resize (count);
    for (auto& slot : pendingChanges)
        slot = ParameterEvent {};
    for (std::size_t i = 0; i < count; ++i)
        shadowValues[i].store (engine->getParameterValue (static_cast<ParameterIndex> (i)));
}

template <typename Shadow>
ParameterIndex ParameterInterfaceAsyncImpl<Shadow>::getNumParameters() const { return engine->getNumParameters(); }

template <typename Shadow>
const char* ParameterInterfaceAsyncImpl<Shadow>::getParameterName (ParameterIndex index) const
{
    return engine->getParameterName (index);
}

template <typename Shadow>
const char* ParameterInterfaceAsyncImpl<Shadow>::getParameterId (ParameterIndex index) const
{
    return engine->getParameterId (index);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::getParameterInfo (ParameterIndex index, ParameterInfo* info) const
{
    engine->getParameterInfo (index, info);
}

template <typename Shadow>
ParameterValue ParameterInterfaceAsyncImpl<Shadow>::getParameterValue (ParameterIndex index) const
{
    // An index the table does not have (an unknown id's -1, say) reads as 0
    // instead of reading outside the table.
    return inShadowRange (index) ? shadowValues[static_cast<std::size_t> (index)].load() : 0.0;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    // The constrained value goes into the shadow table, so getParameterValue on the caller's side
    // returns it before the engine's thread has run.
    const ParameterValue constrained = constrainParameterValue (index, value);
    if (inShadowRange (index))
        shadowValues[static_cast<std::size_t> (index)].store (constrained);

    // Queued even for an unknown index: what it means is the patcher's call.
    inboundQueue->enqueue (EventVariant (ParameterEvent { index, time, constrained, this, nullptr }));
}

template <typename Shadow>
ParameterValue ParameterInterfaceAsyncImpl<Shadow>::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->convertToNormalizedParameterValue (index, value);
}

template <typename Shadow>
ParameterValue ParameterInterfaceAsyncImpl<Shadow>::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->convertFromNormalizedParameterValue (index, value);
}

template <typename Shadow>
ParameterValue ParameterInterfaceAsyncImpl<Shadow>::constrainParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->constrainParameterValue (index, value);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::scheduleEvent (EventVariant event)
{
    // Unlike setParameterValue, this stores the event's value as given, without constraining it.
    if (const auto* parameter = eventAs<ParameterEvent> (event))
        if (inShadowRange (parameter->index))
            shadowValues[static_cast<std::size_t> (parameter->index)].store (parameter->value);

    inboundQueue->enqueue (event);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::drainOutboundEvents()
{
    if (handler == nullptr)
        return;

    EventVariant event;
    while (outboundQueue->try_dequeue (event))
    {
        const auto* parameter = eventAs<ParameterEvent> (event);
        // Events other than parameter changes are delivered as they are and leave
        // lastOutboundSource alone.
        if (parameter == nullptr)
        {
            deliverToHandler (*handler, event);
            continue;
        }

        const bool inRange = inShadowRange (parameter->index);
        bool deliver = true;
        if (parameter->source == this)
        {
            // Our own request coming back unchanged, or a repeat of it, tells
            // the owner nothing new.
            const bool sameAsShadow = inRange && parameter->value == shadowValues[static_cast<std::size_t> (parameter->index)].load();
            // Because lastOutboundSource starts as this, an own event taken before any event from
            // another source is not delivered.
            if (sameAsShadow || lastOutboundSource == this)
                deliver = false;
        }

        if (deliver)
        {
            if (inRange)
                shadowValues[static_cast<std::size_t> (parameter->index)].store (parameter->value);
            handler->handleParameterEvent (*parameter);
        }
        // Updated for every parameter event, whether it was delivered or not, so the repeat test
        // compares with the event just before it.
        lastOutboundSource = parameter->source;
    }
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::onPatcherChanged()
{
    readValuesFromPatcher();
    lastFlushTime = -1.0;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::coalesceParameterChange (const ParameterEvent& trigger,
                                                                  ParameterIndex index, ParameterValue value)
{
    // Out-of-range indexes are dropped. Within range, a later change overwrites an earlier one
    // that has not been flushed yet, so only the last value per index goes out.
    if (index < 0 || index >= static_cast<ParameterIndex> (pendingChanges.size()))
        return;
    pendingChanges[static_cast<std::size_t> (index)] = ParameterEvent { index, trigger.time, value, trigger.source, nullptr };
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::drainInboundEvents (EventSchedule& schedule, MillisecondTime now)
{
    EventVariant event;
    while (inboundQueue->try_dequeue (event))
    {
        // Events stamped in the past run now rather than being inserted before events already due.
        if (now > event.getTime())
            event.setTime (now);
        // The schedule must already be sorted by time. upper_bound places the event after existing
        // events with an equal time. Example: times [5,10,10,20] with a new 10 gives
        // [5,10,10,10,20].
        const auto pos = std::upper_bound (schedule.begin(), schedule.end(), event.getTime(),
                                           [] (MillisecondTime t, const EventVariant& e) { return t < e.getTime(); });
        schedule.insert (pos, std::move (event));
    }
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::flushCoalescedChanges (MillisecondTime now)
{
    // With flushInterval 15 and a last flush at 100, a call at 110 returns early, while a call at
    // 115 flushes.
    if (lastFlushTime >= 0 && now < lastFlushTime + flushInterval)
        return;

    for (auto& slot : pendingChanges)
    {
        // Index -1 marks a slot that is empty or has already been sent.
        if (slot.index == -1)
            continue;
        handleOutboundEvent (EventVariant (slot));
        slot.index = -1;
    }
    lastFlushTime = now;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::handleOutboundEvent (EventVariant event)
{
    // With a handler, the event is only queued for the owner's thread. The shadow update happens
    // later, in drainOutboundEvents.
    if (handler != nullptr)
    {
        outboundQueue->enqueue (event);
        outboundPending = true;
        return;
    }

    // Without a handler, parameter changes still update the shadow table so reads stay current.
    // All other events are discarded.
    if (const auto* parameter = eventAs<ParameterEvent> (event))
        if (inShadowRange (parameter->index))
            shadowValues[static_cast<std::size_t> (parameter->index)].store (parameter->value);
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::notifyHandler()
{
    // At most one eventsAvailable per call, however many events were queued. The flag is cleared
    // even when there is no handler.
    if (outboundPending && handler != nullptr)
        handler->eventsAvailable();
    outboundPending = false;
}

template <typename Shadow>
void ParameterInterfaceAsyncImpl<Shadow>::requestUnregister()
{
    // Only posts the request. The engine's thread handles the removal, and this call does not
    // clear registered.
    engine->postServiceNotification ({ ServiceNotification::removeParameterInterface, this });
}

// Both shadow types are compiled here, matching the extern declarations in the header.
template class ParameterInterfaceAsyncImpl<AtomicShadowValue>;
template class ParameterInterfaceAsyncImpl<ShadowValue>;

//==============================================================================
ParameterInterfaceAsync::ParameterInterfaceAsync (std::shared_ptr<ParameterEventInterfaceImpl> implementation)
    : impl (std::move (implementation))
{
}

ParameterInterfaceAsync::~ParameterInterfaceAsync()
{
    // The engine's own reference keeps the implementation alive until its
    // thread has taken it off the list.
    if (impl->isRegistered())
        impl->requestUnregister();
}

//==============================================================================
ParameterInterfaceSync::ParameterInterfaceSync (EngineCore& e, ParameterEventHandler* h)
    : engine (&e), handler (h)
{
    // The engine registers the interface first, and the shadow table is filled last.
    engine->addParameterInterface (this);
    if (handler != nullptr)
        handler->parameterInterface = this;
    onPatcherChanged();
}

ParameterInterfaceSync::~ParameterInterfaceSync()
{
    engine->removeParameterInterface (this);
}

ParameterIndex ParameterInterfaceSync::getNumParameters() const { return engine->getNumParameters(); }
const char* ParameterInterfaceSync::getParameterName (ParameterIndex index) const { return engine->getParameterName (index); }
const char* ParameterInterfaceSync::getParameterId (ParameterIndex index) const { return engine->getParameterId (index); }
void ParameterInterfaceSync::getParameterInfo (ParameterIndex index, ParameterInfo* info) const { engine->getParameterInfo (index, info); }
// Reads the engine's live value, not this interface's shadow table.
ParameterValue ParameterInterfaceSync::getParameterValue (ParameterIndex index) const { return engine->getParameterValue (index); }

ParameterValue ParameterInterfaceSync::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->convertToNormalizedParameterValue (index, value);
}

ParameterValue ParameterInterfaceSync::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->convertFromNormalizedParameterValue (index, value);
}

ParameterValue ParameterInterfaceSync::constrainParameterValue (ParameterIndex index, ParameterValue value) const
{
    return engine->constrainParameterValue (index, value);
}

void ParameterInterfaceSync::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    // The value is not constrained here. The event goes through the same path as any scheduled
    // event.
    scheduleEvent (EventVariant (ParameterEvent { index, time, value, this, nullptr }));
}

void ParameterInterfaceSync::scheduleEvent (EventVariant event)
{
    const MillisecondTime now = engine->getCurrentTime();
    if (event.getTime() < now)
        event.setTime (now);

    // A preset request of type get is applied at once instead of being placed in the schedule.
    if (auto* preset = eventAs<PresetEvent> (event); preset != nullptr && preset->type == PresetEvent::get)
    {
        engine->applyPresetEvent (std::move (*preset));
        return;
    }
    engine->scheduleEvent (std::move (event));
}

void ParameterInterfaceSync::onPatcherChanged()
{
    const auto count = static_cast<std::size_t> (std::max<ParameterIndex> (engine->getNumParameters(), 0));
    // Assigning first resizes the table to the patcher's current count before it is filled.
    shadowValues.assign (count, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        shadowValues[i] = engine->getParameterValue (static_cast<ParameterIndex> (i));
}

void ParameterInterfaceSync::coalesceParameterChange (const ParameterEvent& trigger, ParameterIndex index, ParameterValue value)
{
    const bool inRange = index >= 0 && index < static_cast<ParameterIndex> (shadowValues.size());
    // NaN counts as equal to NaN here, so a NaN set and echoed back still matches.
    const bool sameValue = trigger.value == value || (std::isnan (trigger.value) && std::isnan (value));

    // The patcher confirming exactly the change this interface asked for.
    const bool ownEcho = trigger.source == this && trigger.index == index && ! std::isnan (trigger.time)
                         && sameValue && trigger.target == nullptr
                         && inRange && shadowValues[static_cast<std::size_t> (index)] == value;
    if (ownEcho)
        return;

    // Changes with no source are reported as coming from this interface.
    ParameterInterface* source = trigger.source != nullptr ? trigger.source : this;
    // No coalescing happens here: every change that is not an echo reaches the handler
    // immediately.
    handleOutboundEvent (EventVariant (ParameterEvent { index, trigger.time, value, source, nullptr }));
}

void ParameterInterfaceSync::handleOutboundEvent (EventVariant event)
{
    // Without a handler, nothing happens, not even a shadow update, unlike the queued
    // implementation.
    if (handler == nullptr)
        return;
    if (const auto* parameter = eventAs<ParameterEvent> (event))
        if (parameter->index >= 0 && parameter->index < static_cast<ParameterIndex> (shadowValues.size()))
            shadowValues[static_cast<std::size_t> (parameter->index)] = parameter->value;
    deliverToHandler (*handler, event);
}

//==============================================================================
void ParameterInterfaceTrigger::scheduleEvent (EventVariant event)
{
    // The time is read before the event is moved away. It uses the same clamping to the current
    // time that the base scheduleEvent applies.
    const MillisecondTime time = std::max (event.getTime(), engine->getCurrentTime());
    ParameterInterfaceSync::scheduleEvent (std::move (event));
    // Dispatch runs between the begin and end data-ref calls, in that order.
    engine->beginProcessDataRefs();
    engine->dispatchEventsUntil (time);
    engine->endProcessDataRefs();
}

void ParameterInterfaceTrigger::setScheduleCallback (ScheduleCallback callback)
{
    // Unlike the direct and queued interfaces, this one passes the callback to the engine.
    engine->setScheduleCallback (std::move (callback));
}
}
