#pragma once

#include "EngineCore.h"
#include "EventQueue.h"
#include "ExternalDataEvent.h"
#include "ServiceNotification.h"
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kiln
{
class Engine;

/** The engine's record of one of the patcher's data refs that outside code
    could supply data for. */
struct ExternalDataRef
{
    DataRefIndex index = -1;
    DataRef* dataRef = nullptr;      // the patcher's; null while unregistered
    std::string name;
    std::string source;
    std::string tag;
    char* data = nullptr;            // the last data pointer handed to the data ref
    ExternalDataReleaseCallback releaseCallback;

    /** Hands outside data to the data ref, releasing what it held before. */
    void setData (char* newData, std::uint64_t sizeInBytes);
    /** Withdraws the outside data. */
    void releaseData();
};

/** Outside object that may supply data buffers around each block. Nothing in
    this product attaches one. */
class ExternalDataHandler
{
public:
    virtual ~ExternalDataHandler() = default;
    virtual void processBeginCallback (Engine& engine, Index count, ExternalDataRef* const* refs) = 0;
    virtual void processEndCallback (Engine& engine, Index count, ExternalDataRef* const* refs) = 0;
};

/** The engine the core object drives: EngineCore plus the guards that let a
    patcher be exchanged while another thread processes, ownership of queued
    parameter interfaces, service notifications and external data.

    Threads: the audio thread calls process; the set-up thread calls
    setPatcher, prepareToProcess and the preset operations; any thread may make
    or drop queued parameter interfaces. The set-up side and process meet
    through an atomic flag and an atomic count: setPatcher raises
    patcherChangePending and waits until no block or preset operation runs
    (busy is 0); each of those adds itself to busy and backs off while a
    change is pending.
*/
class Engine : public EngineCore
{
public:
    Engine();
    ~Engine() override;

    void retargetEvents (PatcherEventTarget* oldTarget, PatcherEventTarget* newTarget) override;
    void rescheduleEventsForTarget (PatcherEventTarget* target) override;
    bool prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    bool setPatcher (UniquePatcherPtr newPatcher) override;
    int reservedConstant() const override { return 32; }
    ParameterEventInterfaceUniquePtr createParameterInterface (int type, ParameterEventHandler* handler) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames,
                  const MidiEventList* midiInput, MidiEventList* midiOutput) override;
    void setPresetSync (std::unique_ptr<PatcherState> state) override;
    std::shared_ptr<PatcherState> getPresetSync() override;
    void beginProcessDataRefs() override;
    void endProcessDataRefs() override;

    /** Keeps a queued interface's implementation alive while it is registered. */
    void registerAsyncInterface (std::shared_ptr<ParameterEventInterfaceImpl> implementation);
    /** Queues an add or remove request; safe from any thread. */
    void postServiceNotification (const ServiceNotification& notification);

    /** Queues a request to set or withdraw outside data; applied at the start of the next block. */
    bool postExternalDataEvent (const ExternalDataEvent& request);
    /** The data handler's functions: hand data to the record at `index`, or withdraw it. */
    void setExternalData (Index index, char* data, std::uint64_t sizeInBytes, DataType type);
    void releaseExternalData (Index index);
    void setExternalDataHandler (ExternalDataHandler* handler) noexcept { dataHandler = handler; }
    const std::vector<ExternalDataRef*>& getExternalDataRefs() const noexcept { return externalDataRefList; }

    /** How long setPatcher waits for a running block before giving up (10 s). */
    void setPatcherChangeTimeout (std::chrono::nanoseconds timeout) noexcept { patcherChangeTimeout = timeout; }

    bool isPatcherChangePending() const noexcept { return patcherChangePending.load(); }

    /** Number of implementations the engine still holds (for diagnostics and tests). */
    std::size_t getNumOwnedInterfaces();

private:
    class BusyScope;

    void applyServiceNotifications();
    void registerDataRefs();
    void scheduleDataRefEvent (const ExternalDataRef& entry);
    ExternalDataRef* findExternalDataRef (const char* name);

    std::mutex ownedInterfacesMutex;
    std::vector<std::shared_ptr<ParameterEventInterfaceImpl>> ownedInterfaces;
    std::unordered_multimap<std::uint64_t, std::shared_ptr<ExternalDataRef>> externalDataRefs;
    std::vector<ExternalDataRef*> externalDataRefList;
    SingleProducerEventQueue<ExternalDataEvent> externalDataEvents;
    ExternalDataHandler* dataHandler = nullptr;
    std::mutex notificationMutex;
    SingleProducerEventQueue<ServiceNotification> serviceQueue;
    // Counts notifications handed to the queue (release) so the engine's
    // thread takes only those it has seen published (acquire): the hand-over
    // of the implementation then rests on an atomic, not on the queue's fences.
    std::atomic<std::uint64_t> notificationsPosted { 0 };
    std::uint64_t notificationsApplied = 0;
    std::atomic<bool> patcherChangePending { false };
    std::atomic<int> busy { 0 };   // blocks and preset operations running now
    std::chrono::nanoseconds patcherChangeTimeout { std::chrono::seconds (10) };
};
}
