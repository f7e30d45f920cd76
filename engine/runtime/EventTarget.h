/*
 * Declares the two abstract faces that events are delivered through. EventTarget covers clock
 * ticks and MIDI. PatcherEventTarget extends it with parameter, outlet, data-ref, message,
 * transport and timing calls. Senders pass the event's fields as arguments, so targets never see
 * the event objects themselves.
 */
#pragma once
#include "KilnTypes.h"
#include "List.h"
#include <cstdint>

namespace Kiln
{
class EngineLink;

// The face through which the engine delivers clock ticks and MIDI.
class EventTarget
{
public:
    virtual ~EventTarget() = default;

    // Coming from the patcher sender, data points into the event's own three-byte array, so it
    // should not be kept after the call returns.
    virtual void processMidiEvent (MillisecondTime time, MidiPort port, const std::uint8_t* data, Index length) = 0;
    virtual void processClockEvent (MillisecondTime time, ClockEventIndex eventIndex, bool hasValue, ParameterValue value) = 0;
};

// The full event-target face of a patcher: every kind of event the engine's
// sender can hand over turns into exactly one of these calls.
class PatcherEventTarget : public EventTarget
{
public:
    virtual void processNormalizedParameterEvent (ParameterIndex index, ParameterValue value, MillisecondTime time) = 0;
    virtual void processParameterEvent (ParameterIndex index, ParameterValue value, MillisecondTime time) = 0;
    // Unlike processOutletAtCurrentTime below, this call takes an explicit time, which the patcher
    // sender has already clamped.
    virtual void processOutletEvent (EngineLink* sender, OutletIndex index, ParameterValue value, MillisecondTime time) = 0;
    virtual void processOutletAtCurrentTime (EngineLink* sender, OutletIndex index, ParameterValue value) = 0;
    virtual void processDataViewUpdate (DataRefIndex index, MillisecondTime time) = 0;
    virtual void processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue number) = 0;
    // The list is passed by reference; the patcher sender holds its own share of it for the length
    // of the call.
    virtual void processListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& payload) = 0;
    virtual void processBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) = 0;
    virtual void processTempoEvent (MillisecondTime time, double tempo) = 0;
    virtual void processTransportEvent (MillisecondTime time, TransportState state) = 0;
    virtual void processBeatTimeEvent (MillisecondTime time, double beatTime) = 0;
    virtual void processTimeSignatureEvent (MillisecondTime time, std::int32_t numerator, std::int32_t denominator) = 0;
    virtual void processParameterBangEvent (ParameterIndex index, MillisecondTime time) = 0;
};
}
