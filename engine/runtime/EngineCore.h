#pragma once

#include "BaseInterfaces.h"
#include "EngineInterface.h"
#include "EventVariant.h"
#include "KilnTypes.h"
#include "ParameterInterfaces.h"
#include "PatcherInterface.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kiln
{
class PatcherState;
class PatcherEventSender;

/** Releases a patcher the only way the engine may: through its destroy(). */
struct PatcherDestroyer
{
    void operator() (PatcherInterface* patcher) const noexcept
    {
        if (patcher != nullptr)
            patcher->destroy();
    }
};

using UniquePatcherPtr = std::unique_ptr<PatcherInterface, PatcherDestroyer>;

/** MIDI records in and out of a block, sorted by time. */
using MidiEventList = std::vector<MidiEvent>;

/** The engine's time base and event scheduler.

    Every pending event sits in one time-sorted schedule (equal times in the
    order they were scheduled). A block collects the events due up to its end,
    delivers them in order, then calls the patcher's audio processing once for
    the whole block and advances time. Blocks are never split at event times:
    the patcher turns event times into sample offsets itself.

    Nothing here is guarded against concurrent calls; Engine adds the guards.
*/
class EngineCore : public EngineInterface,
                   public ParameterEventInterface,
                   public ProbingInterface
{
public:
    EngineCore();
    ~EngineCore() override;

    EngineCore (const EngineCore&) = delete;
    EngineCore& operator= (const EngineCore&) = delete;

    // Services for patchers -------------------------------------------------
    void scheduleClockEvent (EventTarget* target, ClockEventIndex eventIndex, MillisecondTime time) override;
    void scheduleClockEventWithValue (EventTarget* target, ClockEventIndex eventIndex, MillisecondTime time, ParameterValue value) override;
    void flushClockEvents (EventTarget* target, ClockEventIndex eventIndex, bool execute) override;
    void flushClockEventsWithValue (EventTarget* target, ClockEventIndex eventIndex, ParameterValue value, bool execute) override;
    void sendMidiEvent (MidiPort port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, MillisecondTime time) override;
    void sendMidiEventList (MidiPort port, const list& data, MillisecondTime time) override;
    void sendOutlet (EngineLink* sender, OutletIndex outletIndex, ParameterValue value, std::int32_t sampleOffset) override;
    void sendDataRefUpdated (DataRefIndex dataRefIndex) override;
    void sendTempoEvent (double tempo) override;
    void sendTransportEvent (TransportState state) override;
    void sendBeatTimeEvent (double beatTime) override;
    void sendTimeSignatureEvent (std::int32_t numerator, std::int32_t denominator) override;
    void sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue number, MillisecondTime time) override;
    void sendListMessage (MessageTag tag, MessageTag objectId, const list& payload, MillisecondTime time) override;
    void sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    void sendParameter (ParameterIndex index, ParameterValue value, bool ignoreValue) override;
    void scheduleParameterChange (ParameterIndex index, ParameterValue value, MillisecondTime offset) override;
    void scheduleParameterBang (ParameterIndex index, MillisecondTime offset) override;
    void retargetEvents (PatcherEventTarget* oldTarget, PatcherEventTarget* newTarget) override;
    void rescheduleEventsForTarget (PatcherEventTarget* target) override;
    MillisecondTime getCurrentTime() override { return currentTime; }
    void presetTouched() override;

    // Host side --------------------------------------------------------------
    virtual PatcherInterface* getPatcher() const noexcept { return patcher.get(); }
    virtual bool prepareToProcess (double sampleRate, Index maxBlockSize, bool force);
    virtual bool setPatcher (UniquePatcherPtr newPatcher);
    /** A constant nothing in this product reads; kept so the operation order matches generated code. */
    virtual int reservedConstant() const { return 4; }
    virtual ParameterEventInterfaceUniquePtr createParameterInterface (int type, ParameterEventHandler* handler);
    virtual void process (const SampleValue* const* inputs, Index numInputs,
                          SampleValue* const* outputs, Index numOutputs, Index frames,
                          const MidiEventList* midiInput, MidiEventList* midiOutput);
    virtual void setPresetSync (std::unique_ptr<PatcherState> state);
    virtual std::shared_ptr<PatcherState> getPresetSync();
    virtual void beginProcessDataRefs() {}
    virtual void endProcessDataRefs() {}

    // The engine's own parameter-event face: answers from the current patcher.
    ParameterIndex getNumParameters() const override;
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue (ParameterIndex index) const override;
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;
    /** The entry for all scheduling. */
    void scheduleEvent (EventVariant event) override;
    void setScheduleCallback (ScheduleCallback callback) override;
    void drainOutboundEvents() override {}

    /** The patcher's index for a parameter id, -1 when no parameter has it. */
    ParameterIndex getParameterIndexForId (const char* id) const;

    bool isApplyingState() const noexcept { return applyingState; }
    bool isInProcess() const noexcept { return inProcess; }
    /** Registered interfaces in order of registration (engine thread only). */
    const std::vector<ParameterEventInterfaceImpl*>& getParameterInterfaces() const noexcept { return parameterInterfaces; }

    /** Direct interfaces join and leave the list at once, on the engine's thread. */
    void addParameterInterface (ParameterEventInterfaceImpl* iface);
    void removeParameterInterface (ParameterEventInterfaceImpl* iface);

protected:
    // The direct and trigger interfaces run these on the engine's thread.
    friend class ParameterInterfaceSync;
    friend class ParameterInterfaceTrigger;

    /** Delivers every event due up to `endTime` (never earlier than now). */
    void dispatchEventsUntil (MillisecondTime endTime);
    /** Applies a preset set or get request at once. */
    void applyPresetEvent (PresetEvent event);

    struct DispatchContext
    {
        EngineCore* engine;
        MillisecondTime windowEnd;
        Index* position;
    };

    /** Hands one event of the block's list to its receiver (or handles it here). */
    void deliverDispatchedEvent (PatcherEventSender& sender, EventVariant& event);
    /** The patcher's setPreset; on an exception the state flag is lowered before it goes on. */
    void setPresetOrClearFlag (MillisecondTime time, PatcherState& state);
    /** Installs `newPatcher` (never null): links it and caches its faces. */
    void installPatcher (UniquePatcherPtr newPatcher);
    void removeTargetedScheduledEvents();
    void moveDueEvents (MillisecondTime windowEnd);
    void notifyParameterInterfaces (const EventVariant& event);
    /** True when a registered interface has a handler: only then do notices
        other than parameter changes reach anyone. */
    bool anyInterfaceHasHandler() const noexcept { return interfacesWithHandler > 0; }
    void countInterfacesWithHandler();
    void buildParameterIdMap();
    /** Block duration in ms per frame for the current patcher; falls back to
        the engine's own figure while the patcher reports no rate. */
    double patcherSamplePeriod() const;
    /** Inserts after every event of equal or earlier time. */
    static void insertSorted (EventSchedule& events, EventVariant event);
    void insertMidiOutput (const MidiEvent& record);
    void flushMatchingClockEvents (EventTarget* target, ClockEventIndex eventIndex,
                                   bool matchValue, ParameterValue value, bool execute);

    UniquePatcherPtr patcher;
    PatcherEventTarget* patcherTarget = nullptr;  // the current patcher's event-target face
    EngineLink* patcherLink = nullptr;            // its engine link
    MillisecondTime currentTime = 0;
    EventSchedule currentEvents;
    EventSchedule schedule;
    bool inProcess = false;
    std::vector<ParameterEventInterfaceImpl*> parameterInterfaces;
    Index interfacesWithHandler = 0;
    std::map<std::string, ParameterIndex> parameterIdMap;
    double msPerSample = 0.02267573696;
    DispatchContext* dispatchContext = nullptr;
    bool applyingState = false;
    MidiEventList* midiOutput = nullptr;
    ScheduleCallback scheduleCallback;
};
}
