#pragma once

#include "KilnTypes.h"
#include "List.h"
#include <cstdint>

namespace Kiln
{
class EventTarget;
class PatcherEventTarget;
class EngineLink;

/** The services a patcher reaches through its engine link.

    Everything here runs on the engine's processing thread: inside `process`
    (while events are dispatched or during the audio call) or inside the
    set-up calls that the engine makes on the patcher (installing, preparing,
    presets). Nothing takes a lock; values leave the engine only through the
    registered parameter interfaces.

    Times are engine milliseconds. The order of the operations is part of the
    contract with generated patchers: new services go at the end.
*/
class EngineInterface
{
public:
    virtual ~EngineInterface() = default;

    /** Schedules a tick of the target's clock `eventIndex` at `time`. */
    virtual void scheduleClockEvent (EventTarget* target, ClockEventIndex eventIndex, MillisecondTime time) = 0;
    /** The same with a value that travels with the tick. */
    virtual void scheduleClockEventWithValue (EventTarget* target, ClockEventIndex eventIndex, MillisecondTime time, ParameterValue value) = 0;
    /** Removes pending ticks of that clock, delivering them first when `execute` is set. */
    virtual void flushClockEvents (EventTarget* target, ClockEventIndex eventIndex, bool execute) = 0;
    /** The same, matching only ticks that carry exactly `value` (a NaN never matches). */
    virtual void flushClockEventsWithValue (EventTarget* target, ClockEventIndex eventIndex, ParameterValue value, bool execute) = 0;

    virtual void sendMidiEvent (MidiPort port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, MillisecondTime time) = 0;
    /** Sends the list as MIDI messages of three bytes each (a shorter last one for a remainder). */
    virtual void sendMidiEventList (MidiPort port, const list& data, MillisecondTime time) = 0;
    /** A value from a subpatcher's outlet to its parent. */
    virtual void sendOutlet (EngineLink* sender, OutletIndex outletIndex, ParameterValue value, std::int32_t sampleOffset) = 0;
    /** Tells the patcher that the data buffer with this index changed. */
    virtual void sendDataRefUpdated (DataRefIndex dataRefIndex) = 0;

    virtual void sendTempoEvent (double tempo) = 0;
    virtual void sendTransportEvent (TransportState state) = 0;
    virtual void sendBeatTimeEvent (double beatTime) = 0;
    virtual void sendTimeSignatureEvent (std::int32_t numerator, std::int32_t denominator) = 0;

    virtual void sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue number, MillisecondTime time) = 0;
    virtual void sendListMessage (MessageTag tag, MessageTag objectId, const list& payload, MillisecondTime time) = 0;
    virtual void sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) = 0;

    /** Reports that the patcher's parameter `index` now has `value`. */
    virtual void sendParameter (ParameterIndex index, ParameterValue value, bool ignoreValue) = 0;
    /** A parameter change for the patcher itself, `offset` ms from now. */
    virtual void scheduleParameterChange (ParameterIndex index, ParameterValue value, MillisecondTime offset) = 0;
    /** Re-applies the parameter's current value `offset` ms from now. */
    virtual void scheduleParameterBang (ParameterIndex index, MillisecondTime offset) = 0;

    virtual void retargetEvents (PatcherEventTarget* oldTarget, PatcherEventTarget* newTarget) = 0;
    virtual void rescheduleEventsForTarget (PatcherEventTarget* target) = 0;

    /** Engine time at the start of the block being processed. */
    virtual MillisecondTime getCurrentTime() = 0;
    /** Tells the parameter interfaces that the patcher's state changed. */
    virtual void presetTouched() = 0;
};
}
