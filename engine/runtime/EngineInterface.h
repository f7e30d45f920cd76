#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln
{
class EventTarget;
class EngineLink;
template <typename T> class listbase;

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
    virtual void scheduleClockEvent (EventTarget* target, int64_t eventIndex, double time) = 0;
    /** The same with a value that travels with the tick. */
    virtual void scheduleClockEventWithValue (EventTarget* target, int64_t eventIndex, double time, double value) = 0;
    /** Removes pending ticks of that clock, delivering them first when `execute` is set. */
    virtual void flushClockEvents (EventTarget* target, int64_t eventIndex, bool execute) = 0;
    /** The same, matching only ticks that carry exactly `value` (a NaN never matches). */
    virtual void flushClockEventsWithValue (EventTarget* target, int64_t eventIndex, double value, bool execute) = 0;

    virtual void sendMidiEvent (int32_t port, uint8_t status, uint8_t data1, uint8_t data2, double time) = 0;
    /** Sends the list as MIDI messages of three bytes each (a shorter last one for a remainder). */
    virtual void sendMidiEventList (int32_t port, const listbase<double>& data, double time) = 0;
    /** A value from a subpatcher's outlet to its parent. */
    virtual void sendOutlet (EngineLink* sender, size_t outletIndex, double value, int32_t sampleOffset) = 0;
    /** Tells the patcher that the data buffer with this index changed. */
    virtual void sendDataRefUpdated (int64_t dataRefIndex) = 0;

    virtual void sendTempoEvent (double tempo) = 0;
    virtual void sendTransportEvent (int32_t state) = 0;
    virtual void sendBeatTimeEvent (double beatTime) = 0;
    virtual void sendTimeSignatureEvent (int32_t numerator, int32_t denominator) = 0;

    virtual void sendNumMessage (uint32_t tag, uint32_t objectId, double number, double time) = 0;
    virtual void sendListMessage (uint32_t tag, uint32_t objectId, const listbase<double>& list, double time) = 0;
    virtual void sendBangMessage (uint32_t tag, uint32_t objectId, double time) = 0;

    /** Reports that the patcher's parameter `index` now has `value`. */
    virtual void sendParameter (int64_t index, double value, bool ignoreValue) = 0;
    /** A parameter change for the patcher itself, `offset` ms from now. */
    virtual void scheduleParameterChange (int64_t index, double value, double offset) = 0;
    /** Re-applies the parameter's current value `offset` ms from now. */
    virtual void scheduleParameterBang (int64_t index, double offset) = 0;

    virtual void retargetEvents (EventTarget* oldTarget, EventTarget* newTarget) = 0;
    virtual void rescheduleEventsForTarget (EventTarget* target) = 0;

    /** Engine time at the start of the block being processed. */
    virtual double getCurrentTime() = 0;
    /** Tells the parameter interfaces that the patcher's state changed. */
    virtual void presetTouched() = 0;
};
}
