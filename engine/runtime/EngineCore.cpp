/*
 * Runs the patcher one block at a time and keeps two time-ordered event lists: schedule for events
 * not yet due, and currentEvents for those being delivered in the running block. process moves due
 * events into currentEvents and delivers them in order through dispatchEventsUntil. It then runs
 * the patcher's audio and has each parameter interface flush coalesced changes and notify its
 * handler. While an event is delivered, dispatchContext points at its list position, so events the
 * patcher schedules meanwhile can still join the block, and the flush and parameter calls know
 * which event is being handled. applyingState, set by startup markers and preset operations, sends
 * parameter changes out at once instead of coalescing them.
 */
#include "EngineCore.h"
#include "EventSender.h"
#include "NullPatcher.h"
#include "PatcherState.h"
#include "PatcherStateDummy.h"
#include <algorithm>
#include <cmath>
#include <iterator>

namespace Kiln
{
namespace
{
template <typename T>
T* eventAs (EventVariant& event) noexcept
{
    return std::get_if<T> (&event.base());
}

template <typename T>
const T* eventAs (const EventVariant& event) noexcept
{
    return std::get_if<T> (&event.base());
}

// First position whose time is greater than `time`: inserting there keeps
// events of equal time in the order they arrived.
EventSchedule::iterator upperBoundByTime (EventSchedule& events, MillisecondTime time)
{
    // Equal times compare as not less, so the bound passes every event at that time. For example,
    // at times {1, 2, 2, 3} a new event at 2 goes to index 3.
    return std::upper_bound (events.begin(), events.end(), time,
                             [] (MillisecondTime t, const EventVariant& e) { return t < e.getTime(); });
}

void fillZeros (SampleValue* const* outputs, Index from, Index to, Index frames)
{
    // A null output array is left alone, and so is each null channel in it.
    if (outputs == nullptr)
        return;
    for (Index ch = from; ch < to; ++ch)
        if (outputs[ch] != nullptr)
            std::fill (outputs[ch], outputs[ch] + frames, 0.0);
}

std::uint8_t midiByteFrom (double x) noexcept
{
    // Truncated towards zero; bytes keep the low eight bits like the C
    // conversion through an integer would. Non-numbers become 0.
    if (! std::isfinite (x) || std::fabs (x) >= 9.2e18)
        return 0;
    // The 64-bit step keeps the low bits, so 300.7 gives 300 and then 44 as a byte.
    return static_cast<std::uint8_t> (static_cast<std::int64_t> (x));
}
}

EngineCore::EngineCore()
{
    // The engine always starts with a patcher, so calls through patcher never meet null.
    installPatcher (UniquePatcherPtr (new NullPatcher()));
    // As many as the parameter queues hold without growing, so a block that
    // takes all their waiting values allocates nothing here either.
    currentEvents.reserve (waitingEventRoom);
    schedule.reserve (waitingEventRoom);
    // Reserved up front so that the first few add calls allocate nothing.
    parameterInterfaces.reserve (4);
}

EngineCore::~EngineCore() = default;

//==============================================================================
void EngineCore::installPatcher (UniquePatcherPtr newPatcher)
{
    patcher = std::move (newPatcher);
    // Either cast may give null for a patcher that is not that kind of object; every later use of
    // these pointers checks for null.
    patcherTarget = dynamic_cast<PatcherEventTarget*> (patcher.get());
    patcherLink = dynamic_cast<EngineLink*> (patcher.get());
    if (patcherLink != nullptr)
        patcherLink->setEngineAndParent (this, nullptr);
}

void EngineCore::insertSorted (EventSchedule& events, EventVariant event)
{
    const auto pos = upperBoundByTime (events, event.getTime());
    events.insert (pos, std::move (event));
}

void EngineCore::scheduleEvent (EventVariant event)
{
    if (dispatchContext != nullptr)
    {
        // The position of the event being delivered.
        const Index position = *dispatchContext->position;

        // A clock that ticks again less than one sample after a tick of the
        // same clock would land on the same sample; keep ticks one sample apart.
        if (auto* clock = eventAs<ClockEvent> (event))
        {
            const MillisecondTime newTime = clock->time;
            // For example, at 48000 Hz msPerSample is about 0.0208 ms. A tick of a clock at 10.0
            // ms followed by one at 10.01 ms is moved to about 10.0208 ms.
            if (newTime - currentEvents[position].getTime() < msPerSample)
            {
                // The walk runs back from the event being delivered to the list start. It stops at
                // the first event more than one sample older, or at the nearest earlier tick of
                // the same clock.
                for (Index i = position + 1; i-- > 0;)
                {
                    const auto& walked = currentEvents[i];
                    if (newTime - walked.getTime() > msPerSample)
                        break;
                    if (auto* earlier = eventAs<ClockEvent> (walked);
                        earlier != nullptr && earlier->target == clock->target && earlier->eventIndex == clock->eventIndex)
                    {
                        clock->time = earlier->time + msPerSample;
                        break;
                    }
                }
            }
        }

        // Events due within this block's window join the current list; later ones go to the
        // schedule.
        if (event.getTime() <= dispatchContext->windowEnd)
        {
            // Never before the event being dispatched: an earlier time is
            // delivered next (at the block start at the earliest) instead of
            // being skipped or delivering the current event twice.
            auto index = static_cast<Index> (upperBoundByTime (currentEvents, event.getTime()) - currentEvents.begin());
            // For example, while the event at position 3 is delivered, an event whose upper bound
            // is index 1 is placed at index 4, so it runs right after the current one.
            index = std::max (index, position + 1);
            currentEvents.insert (currentEvents.begin() + static_cast<std::ptrdiff_t> (index), std::move (event));
            return;
        }
    }

    insertSorted (schedule, std::move (event));
}

void EngineCore::moveDueEvents (MillisecondTime windowEnd)
{
    // Events at exactly windowEnd count as due.
    const auto due = upperBoundByTime (schedule, windowEnd);
    if (due == schedule.begin())
        return;

    // Into an empty list, events already in time order (no NaN among them)
    // would each be inserted at the end: append them in one go.
    const auto inOrder = [&]
    {
        // A NaN time makes the comparison fail, so such a list takes the sorted path.
        for (auto it = schedule.begin() + 1; it < due; ++it)
            if (! ((it - 1)->getTime() <= it->getTime()))
                return false;
        return true;
    };

    if (currentEvents.empty() && inOrder())
        currentEvents.insert (currentEvents.end(), std::make_move_iterator (schedule.begin()), std::make_move_iterator (due));
    else
        for (auto it = schedule.begin(); it != due; ++it)
            insertSorted (currentEvents, std::move (*it));
    // The moved-from slots are erased in one step once all have been moved.
    schedule.erase (schedule.begin(), due);
}

void EngineCore::dispatchEventsUntil (MillisecondTime endTime)
{
    // Never before currentTime, so events due earlier than now are still delivered in this pass.
    const MillisecondTime windowEnd = std::max (endTime, currentTime);
    moveDueEvents (windowEnd);

    PatcherEventSender sender (patcherTarget, patcherTarget, currentTime);
    Index position = 0;
    DispatchContext context { this, windowEnd, &position };
    DispatchContext* const outerContext = dispatchContext;
    const bool applyingStateBefore = applyingState;

    try
    {
        // The size is read again on every turn, so events inserted during delivery are delivered
        // in this same pass.
        for (; position < currentEvents.size(); ++position)
        {
            // Set for the delivery and cleared right after it, so a call made between deliveries,
            // or after the loop, schedules into the plain schedule.
            dispatchContext = &context;
            deliverDispatchedEvent (sender, currentEvents[position]);
            dispatchContext = nullptr;
        }
    }
    catch (...)
    {
        // The exception is the caller's; the engine stays usable: no context
        // pointing into this frame, the state flag as it was, and neither the
        // events already delivered nor the one that threw delivered again.
        dispatchContext = outerContext;
        applyingState = applyingStateBefore;
        // The event at position threw, so it counts as delivered as well.
        const Index delivered = std::min<Index> (position + 1, currentEvents.size());
        currentEvents.erase (currentEvents.begin(), currentEvents.begin() + static_cast<std::ptrdiff_t> (delivered));
        throw;
    }

    // Everything in the list has been delivered, so the list starts empty for the next block.
    dispatchContext = nullptr;
    currentEvents.clear();
}

void EngineCore::deliverDispatchedEvent (PatcherEventSender& sender, EventVariant& event)
{
    switch (event.getType())
    {
        case EventVariant::presetKind:
        {
            // Moved out, because the list is cleared after the pass and the event is never read
            // again.
            PresetEvent preset = std::move (std::get<PresetEvent> (event.base()));
            applyPresetEvent (std::move (preset));
            break;
        }
        case EventVariant::startupKind:
        {
            const StartupEvent marker = std::get<StartupEvent> (event.base());
            for (auto* iface : parameterInterfaces)
                iface->handleOutboundEvent (EventVariant (marker));
            // The begin marker raises applyingState and the end marker lowers it, so events
            // delivered between them count as state being applied.
            applyingState = (marker.phase == StartupEvent::begin);
            break;
        }
        default:
        {
            // The target may schedule while handling the event, which can
            // move the list's storage: deliver a copy.
            const EventVariant copy = event;
            sender.deliverEvent (copy);
            break;
        }
    }
}

double EngineCore::patcherSamplePeriod() const
{
    const double rate = patcher->getSampleRate();
    // Falls back to the engine's own period when the patcher reports no positive rate.
    return rate > 0 ? 1000.0 / rate : msPerSample;
}

void EngineCore::process (const SampleValue* const* inputs, Index numInputs,
                          SampleValue* const* outputs, Index numOutputs, Index frames,
                          const MidiEventList* midiInput, MidiEventList* midiOutputList)
{
    // For example, 128 frames at 48000 Hz move time on by about 2.667 ms.
    const MillisecondTime end = currentTime + static_cast<double> (frames) * patcherSamplePeriod();
    const Index maxBlockSize = patcher->getMaxBlockSize();

    // A block the patcher was not prepared for (too long, before preparing, or
    // of another size when its size is fixed) would run past its buffers:
    // silence, with time still moving on.
    if (frames > maxBlockSize || (frames != maxBlockSize && patcher->hasFixedBlockSize()))
    {
        fillZeros (outputs, 0, numOutputs, frames);
        currentTime = end;
        midiOutput = nullptr;
        return;
    }

    try
    {
        // Outside data is installed before any event is delivered, so events in this block see the
        // new buffers.
        beginProcessDataRefs();

        // Incoming MIDI joins the schedule, and anything due within the block is delivered in time
        // order with the other events.
        if (midiInput != nullptr)
            for (const auto& record : *midiInput)
                insertSorted (schedule, EventVariant (record));

        midiOutput = midiOutputList;

        // Values the interfaces received from other threads join the schedule at the current time
        // or later, before the due events are moved.
        for (auto* iface : parameterInterfaces)
            iface->drainInboundEvents (schedule, currentTime);

        dispatchEventsUntil (end);

        // Marks the audio call so that sendOutlet defers outlet values to a later block.
        inProcess = true;
        const Index inCount = patcher->getNumExtraSignalInputs() + patcher->getNumInputChannels();
        const Index outCount = patcher->getNumExtraSignalOutputs() + patcher->getNumOutputChannels();
        // The patcher gets no more channels than it has; host channels past its outputs are
        // silenced on the next line.
        patcher->process (inputs, std::min (numInputs, inCount), outputs, std::min (numOutputs, outCount), frames);
        fillZeros (outputs, outCount, numOutputs, frames);
        inProcess = false;

        // Coalesced parameter changes from this block go out only after the audio call.
        for (auto* iface : parameterInterfaces)
        {
            iface->flushCoalescedChanges (currentTime);
            iface->notifyHandler();
        }
    }
    catch (...)
    {
        // The exception is the caller's; the engine leaves the block as a
        // block ends: not inside the patcher's audio call, no pointer kept to
        // the caller's MIDI list, the data-reference hooks paired, and time
        // moved past the block, so the next block starts where it should.
        inProcess = false;
        currentTime = end;
        midiOutput = nullptr;
        endProcessDataRefs();
        throw;
    }

    endProcessDataRefs();

    currentTime = end;
    midiOutput = nullptr;
}

bool EngineCore::prepareToProcess (double sampleRate, Index maxBlockSize, bool force)
{
    // For example, 44100 Hz gives about 0.02268 ms per sample.
    msPerSample = 1000.0 / sampleRate;
    patcher->prepareToProcess (sampleRate, maxBlockSize, force);
    return true;
}

void EngineCore::removeTargetedScheduledEvents()
{
    // Events with a target belong to the old patcher's objects; untargeted ones, such as MIDI
    // records, stay.
    schedule.erase (std::remove_if (schedule.begin(), schedule.end(),
                                    [] (const EventVariant& e) { return e.getEventTarget() != nullptr; }),
                    schedule.end());
}

bool EngineCore::setPatcher (UniquePatcherPtr newPatcher)
{
    if (newPatcher == nullptr)
        newPatcher.reset (new NullPatcher());

    removeTargetedScheduledEvents();
    installPatcher (std::move (newPatcher));

    // Scheduled at currentTime, so outside a dispatch they wait in the schedule. They are
    // delivered with the next block and bracket what the new patcher schedules while it
    // initializes.
    scheduleEvent (StartupEvent { currentTime, StartupEvent::begin });
    // The core starts each new patcher from an empty state; the derived engine carries the old
    // patcher's state over.
    PatcherStateDummy emptyState;
    patcher->initializeWithState (emptyState);
    scheduleEvent (StartupEvent { currentTime, StartupEvent::end });

    buildParameterIdMap();

    for (auto* iface : parameterInterfaces)
        iface->onPatcherChanged();

    return true;
}

ParameterEventInterfaceUniquePtr EngineCore::createParameterInterface (int type, ParameterEventHandler* handler)
{
    // Type 3 builds a trigger interface; every other type builds a synchronous one.
    if (type == 3)
        return std::make_unique<ParameterInterfaceTrigger> (*this, handler);
    return std::make_unique<ParameterInterfaceSync> (*this, handler);
}

//==============================================================================
void EngineCore::applyPresetEvent (PresetEvent event)
{
    if (event.type == PresetEvent::set)
    {
        applyingState = true;
        // Interfaces see settingBegin and settingEnd around the change. In between, applyingState
        // makes parameter changes go out at once.
        notifyParameterInterfaces (EventVariant (PresetEvent { event.time, PresetEvent::settingBegin, nullptr, {} }));
        const std::shared_ptr<PatcherState> state = event.state;
        if (state != nullptr)
            setPresetOrClearFlag (event.time, *state);
        notifyParameterInterfaces (EventVariant (PresetEvent { event.time, PresetEvent::settingEnd, nullptr, {} }));
        applyingState = false;
    }
    else if (event.type == PresetEvent::get)
    {
        auto state = std::make_shared<PatcherState>();
        patcher->getPreset (*state);
        // A get request with no callback still reads the preset, but the result is dropped.
        if (event.callback)
            event.callback (state);
    }
}

void EngineCore::setPresetOrClearFlag (MillisecondTime time, PatcherState& state)
{
    // A preset the patcher cannot read throws; the exception goes on to the
    // caller, but the engine must not stay "applying state" for good.
    try
    {
        patcher->setPreset (time, state);
    }
    catch (...)
    {
        applyingState = false;
        throw;
    }
}

void EngineCore::setPresetSync (std::unique_ptr<PatcherState> state)
{
    applyingState = true;
    notifyParameterInterfaces (EventVariant (PresetEvent { currentTime, PresetEvent::settingBegin, nullptr, {} }));
    if (state != nullptr)
        setPresetOrClearFlag (currentTime, *state);
    notifyParameterInterfaces (EventVariant (PresetEvent { currentTime, PresetEvent::settingEnd, nullptr, {} }));
    applyingState = false;
}

std::shared_ptr<PatcherState> EngineCore::getPresetSync()
{
    auto state = std::make_shared<PatcherState>();
    patcher->getPreset (*state);
    return state;
}

void EngineCore::notifyParameterInterfaces (const EventVariant& event)
{
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (event);
}

void EngineCore::buildParameterIdMap()
{
    parameterIdMap.clear();
    for (ParameterIndex i = 0; i < patcher->getNumParameters(); ++i)
    {
        const char* id = patcher->getParameterId (i);
        // A null id is stored under the empty string.
        parameterIdMap.emplace (id != nullptr ? id : "", i);
    }
}

ParameterIndex EngineCore::getParameterIndexForId (const char* id) const
{
    // A null id or one the map does not hold gives -1.
    if (id == nullptr)
        return -1;
    const auto found = parameterIdMap.find (id);
    return found != parameterIdMap.end() ? found->second : -1;
}

void EngineCore::addParameterInterface (ParameterEventInterfaceImpl* iface)
{
    parameterInterfaces.push_back (iface);
    // Recounted on each change, so the count tracks the list after every add and remove.
    countInterfacesWithHandler();
}

void EngineCore::removeParameterInterface (ParameterEventInterfaceImpl* iface)
{
    // Removes every entry for the interface, including duplicates.
    parameterInterfaces.erase (std::remove (parameterInterfaces.begin(), parameterInterfaces.end(), iface),
                               parameterInterfaces.end());
    countInterfacesWithHandler();
}

void EngineCore::countInterfacesWithHandler()
{
    interfacesWithHandler = static_cast<Index> (std::count_if (parameterInterfaces.begin(), parameterInterfaces.end(),
                                                               [] (const ParameterEventInterfaceImpl* i) { return i->hasHandler(); }));
}

void EngineCore::setScheduleCallback (ScheduleCallback callback)
{
    scheduleCallback = std::move (callback);
}

//==============================================================================
// Services for patchers

void EngineCore::scheduleClockEvent (EventTarget* target, ClockEventIndex eventIndex, MillisecondTime time)
{
    // The scheduled time is reported to the callback after the event is queued.
    scheduleEvent (EventVariant (ClockEvent { eventIndex, time, 0.0, false, target }));
    if (scheduleCallback)
        scheduleCallback (time);
}

void EngineCore::scheduleClockEventWithValue (EventTarget* target, ClockEventIndex eventIndex,
                                              MillisecondTime time, ParameterValue value)
{
    scheduleEvent (EventVariant (ClockEvent { eventIndex, time, value, true, target }));
    if (scheduleCallback)
        scheduleCallback (time);
}

void EngineCore::flushMatchingClockEvents (EventTarget* target, ClockEventIndex eventIndex,
                                           bool matchValue, ParameterValue value, bool execute)
{
    PatcherEventSender sender (patcherTarget, patcherTarget, getCurrentTime());

    const auto matches = [&] (const EventVariant& e)
    {
        const auto* clock = eventAs<ClockEvent> (e);
        // With matchValue false, every tick of this clock matches whatever its value.
        return clock != nullptr && clock->target == target && clock->eventIndex == eventIndex
               && (! matchValue || clock->value == value);
    };

    const auto flushFrom = [&] (EventSchedule& events, Index start)
    {
        // i does not advance after an erase, because the next event has moved into slot i.
        for (Index i = start; i < events.size();)
        {
            if (! matches (events[i]))
            {
                ++i;
                continue;
            }
            // Erased before delivery, so a target that schedules or flushes during delivery works
            // on a list that no longer holds this event.
            const EventVariant removed = std::move (events[i]);
            events.erase (events.begin() + static_cast<std::ptrdiff_t> (i));
            if (execute)
                sender.deliverEvent (removed);
        }
    };

    if (dispatchContext != nullptr)
        flushFrom (currentEvents, *dispatchContext->position + 1);
    flushFrom (schedule, 0);
}

void EngineCore::flushClockEvents (EventTarget* target, ClockEventIndex eventIndex, bool execute)
{
    flushMatchingClockEvents (target, eventIndex, false, 0.0, execute);
}

void EngineCore::flushClockEventsWithValue (EventTarget* target, ClockEventIndex eventIndex,
                                            ParameterValue value, bool execute)
{
    flushMatchingClockEvents (target, eventIndex, true, value, execute);
}

void EngineCore::insertMidiOutput (const MidiEvent& record)
{
    // Records keep time order, and equal times keep the order in which they were sent. midiOutput
    // must be non-null, which every caller checks.
    const auto pos = std::upper_bound (midiOutput->begin(), midiOutput->end(), record.time,
                                       [] (MillisecondTime t, const MidiEvent& e) { return t < e.time; });
    midiOutput->insert (pos, record);
}

void EngineCore::sendMidiEvent (MidiPort port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                MillisecondTime time)
{
    MidiEvent record;
    // A time in the past is raised to the current time.
    record.time = std::max (currentTime, time);
    record.port = port;
    const int high = status & 0xF0;
    // For example, a status of 0xC5 gives length 2, 0xF8 gives 1, and 0x90 gives 3.
    if (high == 0xC0 || high == 0xD0 || status == 0xF1 || status == 0xF3)
        record.length = 2;
    else if (status == 0xF6 || status >= 0xF8)
        record.length = 1;
    else
        record.length = 3;
    record.data[0] = status;
    record.data[1] = data1;
    record.data[2] = data2;

    if (midiOutput != nullptr)
        insertMidiOutput (record);
    // Interfaces get the record even when no MIDI output list was given for this block.
    notifyParameterInterfaces (EventVariant (record));
}

void EngineCore::sendMidiEventList (MidiPort port, const list& data, MillisecondTime time)
{
    const MillisecondTime t = std::max (currentTime, time);
    const Index count = data.size();

    // The list is cut into records of up to three bytes; for example, seven values give records of
    // 3, 3 and 1 bytes, all at the same time.
    for (Index start = 0; start < count; start += 3)
    {
        MidiEvent record;
        record.time = t;
        record.port = port;
        record.length = static_cast<std::int64_t> (std::min<Index> (3, count - start));
        for (Index b = 0; b < static_cast<Index> (record.length); ++b)
            record.data[b] = midiByteFrom (data[start + b]);

        if (midiOutput != nullptr)
            insertMidiOutput (record);
        notifyParameterInterfaces (EventVariant (record));
    }
}

void EngineCore::sendOutlet (EngineLink* sender, OutletIndex outletIndex, ParameterValue value, std::int32_t sampleOffset)
{
    PatcherEventTarget* target = sender != nullptr ? sender->getParentTarget() : nullptr;

    // Outside the audio call, the value goes straight to the parent target; with no sender or no
    // parent it is dropped.
    if (! inProcess)
    {
        if (target != nullptr)
            target->processOutletAtCurrentTime (sender, outletIndex, value);
        return;
    }

    // From inside the audio call the value can only take effect in a later
    // block: one maximum block after this one, plus the sample offset.
    const double samples = static_cast<double> (sampleOffset) + static_cast<double> (patcher->getMaxBlockSize());
    const MillisecondTime time = currentTime + samples * (1000.0 / patcher->getSampleRate());
    scheduleEvent (EventVariant (OutletEvent { time, sender, outletIndex, value, target }));
}

void EngineCore::sendDataRefUpdated (DataRefIndex dataRefIndex)
{
    // During a dispatch, the patcher is told at once, at the time of the event being delivered;
    // otherwise a DataRefEvent is queued at the current time.
    if (dispatchContext != nullptr)
    {
        if (patcherTarget != nullptr)
            patcherTarget->processDataViewUpdate (dataRefIndex, currentEvents[*dispatchContext->position].getTime());
        return;
    }

    PatcherEventTarget* parent = patcherLink != nullptr ? patcherLink->getParentTarget() : nullptr;
    scheduleEvent (EventVariant (DataRefEvent { dataRefIndex, currentTime, 1, parent }));
}

void EngineCore::sendTempoEvent (double tempo)
{
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (EventVariant (TempoEvent { currentTime, tempo }));
}

void EngineCore::sendTransportEvent (TransportState state)
{
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (EventVariant (TransportEvent { currentTime, state }));
}

void EngineCore::sendBeatTimeEvent (double beatTime)
{
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (EventVariant (BeatTimeEvent { currentTime, beatTime }));
}

void EngineCore::sendTimeSignatureEvent (std::int32_t numerator, std::int32_t denominator)
{
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (EventVariant (TimeSignatureEvent { currentTime, numerator, denominator }));
}

// A message notice is an event only a handler can receive: with none
// registered it is not built at all.

void EngineCore::sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue number, MillisecondTime time)
{
    if (! anyInterfaceHasHandler())
        return;
    PatcherEventTarget* parent = patcherLink != nullptr ? patcherLink->getParentTarget() : nullptr;
    notifyParameterInterfaces (EventVariant (MessageEvent { tag, objectId, time, MessageEvent::payloadNumber,
                                                            number, nullptr, parent }));
}

void EngineCore::sendListMessage (MessageTag tag, MessageTag objectId, const list& payload, MillisecondTime time)
{
    if (! anyInterfaceHasHandler())
        return;
    PatcherEventTarget* parent = patcherLink != nullptr ? patcherLink->getParentTarget() : nullptr;
    // Each interface gets its own copy: the receivers may live on other
    // threads and must not share a list that nobody synchronises.
    for (auto* iface : parameterInterfaces)
        iface->handleOutboundEvent (EventVariant (MessageEvent { tag, objectId, time, MessageEvent::payloadList, 0.0,
                                                                 std::make_shared<list> (payload), parent }));
}

void EngineCore::sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    if (! anyInterfaceHasHandler())
        return;
    PatcherEventTarget* parent = patcherLink != nullptr ? patcherLink->getParentTarget() : nullptr;
    notifyParameterInterfaces (EventVariant (MessageEvent { tag, objectId, time, MessageEvent::payloadBang,
                                                            0.0, nullptr, parent }));
}

void EngineCore::sendParameter (ParameterIndex index, ParameterValue value, bool ignoreValue)
{
    // When the change answers a parameter event being dispatched, pass that
    // event on as the cause so its interface recognises its own request.
    ParameterEvent cause;
    // With ignoreValue set, or outside a dispatch, the cause stays default-constructed.
    if (dispatchContext != nullptr && ! ignoreValue)
        if (const auto* dispatched = eventAs<ParameterEvent> (currentEvents[*dispatchContext->position]))
            cause = *dispatched;

    for (auto* iface : parameterInterfaces)
    {
        // While state is applied, each change goes out at once as its own event; otherwise the
        // interface merges it with other changes until the block's flush.
        if (applyingState)
            iface->handleOutboundEvent (EventVariant (ParameterEvent { index, currentTime, value, cause.source, nullptr }));
        else
            iface->coalesceParameterChange (cause, index, value);
    }
}

void EngineCore::scheduleParameterChange (ParameterIndex index, ParameterValue value, MillisecondTime offset)
{
    // The offset counts from the engine's current time; scheduleEvent decides whether the change
    // joins the running block.
    scheduleEvent (EventVariant (ParameterEvent { index, getCurrentTime() + offset, value, nullptr, nullptr }));
}

void EngineCore::scheduleParameterBang (ParameterIndex index, MillisecondTime offset)
{
    scheduleEvent (EventVariant (ParameterBangEvent { index, getCurrentTime() + offset, nullptr }));
}

void EngineCore::retargetEvents (PatcherEventTarget*, PatcherEventTarget*) {}
void EngineCore::rescheduleEventsForTarget (PatcherEventTarget*) {}

void EngineCore::presetTouched()
{
    // Changes made while a preset is applied are not reported as touches, and with no handler
    // registered the notice is not built.
    if (! applyingState && anyInterfaceHasHandler())
        notifyParameterInterfaces (EventVariant (PresetEvent { currentTime, PresetEvent::touched, nullptr, {} }));
}

//==============================================================================
// The engine's parameter face answers from the current patcher.

ParameterIndex EngineCore::getNumParameters() const { return patcher->getNumParameters(); }
const char* EngineCore::getParameterName (ParameterIndex index) const { return patcher->getParameterName (index); }
const char* EngineCore::getParameterId (ParameterIndex index) const { return patcher->getParameterId (index); }
void EngineCore::getParameterInfo (ParameterIndex index, ParameterInfo* info) const { patcher->getParameterInfo (index, info); }
ParameterValue EngineCore::getParameterValue (ParameterIndex index) const { return patcher->getParameterValue (index); }

ParameterValue EngineCore::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return patcher->convertToNormalizedParameterValue (index, value);
}

ParameterValue EngineCore::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return patcher->convertFromNormalizedParameterValue (index, value);
}

ParameterValue EngineCore::constrainParameterValue (ParameterIndex index, ParameterValue value) const
{
    return patcher->constrainParameterValue (index, value);
}
}
