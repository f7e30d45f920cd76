/*
 * Extends the core engine with the hand-over between a set-up thread and the audio thread, queued
 * parameter interfaces, service notifications and outside data for the patcher's data refs.
 * process and the preset operations each run under a BusyScope, and setPatcher waits until none is
 * running before it exchanges the patcher. The exchange carries the old patcher's state, sample
 * rate and block size over to the new one. Interfaces are added and removed through a notification
 * queue that the engine's thread empties before each block and before a patcher change. Data-ref
 * records are keyed by a hash of their name and rebuilt for each patcher; queued outside-data
 * requests are applied at the start of each block, and the touched marks are cleared at its end.
 */
#include "Engine.h"
#include "NullPatcher.h"
#include "PatcherState.h"
#include "PlatformInterface.h"
#include "TagHash.h"
#include <algorithm>

namespace Kiln
{
//==============================================================================
void ExternalDataRef::setData (char* newData, std::uint64_t sizeInBytes)
{
    auto* platform = getPlatform();
    platform->assertTrue (dataRef != nullptr, "_dataRef must be non null");

    // A pointer equal to newData is not released, so handing the same buffer in again keeps the
    // buffer in use. Storage the runtime allocated goes to the platform's free; outside storage
    // goes back through the release callback, if one is set.
    char* previous = dataRef->data;
    if (dataRef->owned)
    {
        // Storage the runtime made is ours to free; it never goes back to outside code.
        if (previous != nullptr && previous != newData)
            platform->free (previous);
    }
    else if (releaseCallback && previous != nullptr && previous != newData)
    {
        releaseCallback (name.c_str(), previous);
    }

    dataRef->data = newData;
    dataRef->sizeInBytes = sizeInBytes;
    // From here on the ref holds outside data, so a later setData hands it to the release callback
    // instead of the platform's free.
    dataRef->owned = false;
    // Mirrors the pointer so that registerDataRefs and later calls know which buffer was last
    // handed out and must be released.
    data = newData;
}

void ExternalDataRef::releaseData()
{
    // The release callback runs for the old buffer before it is cleared, so the outside code gets
    // its buffer back exactly once and nothing later calls it.
    setData (nullptr, 0);
    releaseCallback = nullptr;
}

//==============================================================================
// Counts the engine busy for the length of a block or a preset operation,
// unless a patcher change is pending. It is a count, not a flag, so that what
// it promises holds even when sections overlap: the patcher outlives every
// running section. Each section adds itself and takes itself off again, and
// setPatcher exchanges the patcher only once the count is back to zero, so a
// section that ends early cannot let a change in under one still running.
// Raising the count and then re-reading the pending flag (both sequentially
// consistent) pairs with setPatcher raising pending and then reading the
// count: at most one side goes ahead.
// That is all it guards. A block and a preset operation must still not run at
// once: the patcher's own state, applyingState and the interface list are not
// made safe to share between two threads, and nothing here orders them.
class Engine::BusyScope
{
public:
    explicit BusyScope (Engine& e) : engine (e)
    {
        if (engine.patcherChangePending.load())
            return;
        engine.busy.fetch_add (1);
        if (engine.patcherChangePending.load())
        {
            engine.busy.fetch_sub (1);
            return;
        }
        entered = true;
    }

    ~BusyScope()
    {
        if (entered)
            engine.busy.fetch_sub (1);
    }

    BusyScope (const BusyScope&) = delete;
    BusyScope& operator= (const BusyScope&) = delete;

    // Callers must test this and skip their work when it is false; the destructor only takes back
    // a count this scope added.
    bool entered = false;

private:
    Engine& engine;
};

//==============================================================================
Engine::Engine()
{
    externalDataRefs.rehash (8);
    externalDataRefs.max_load_factor (1.0f);
}

// Each implementation the engine still holds is marked unregistered before the engine drops its
// share. Other shared owners may keep the object alive past this point.
Engine::~Engine()
{
    std::lock_guard<std::mutex> lock (ownedInterfacesMutex);
    for (auto& impl : ownedInterfaces)
        impl->markUnregistered();
    ownedInterfaces.clear();
}

//==============================================================================
bool Engine::prepareToProcess (double sampleRate, Index maxBlockSize, bool force)
{
    // While a patcher change is pending, preparing is refused with false, so the patcher being
    // replaced is not prepared halfway through the exchange.
    if (patcherChangePending.load())
        return false;
    return EngineCore::prepareToProcess (sampleRate, maxBlockSize, force);
}

bool Engine::setPatcher (UniquePatcherPtr newPatcher)
{
    // The result reports whether a patcher was given, but a null still installs a NullPatcher, so
    // the engine always has a patcher to call.
    const bool result = newPatcher != nullptr;
    if (newPatcher == nullptr)
        newPatcher.reset (new NullPatcher());

    // Raised before busy is read, so a block or preset operation that starts from now on backs
    // off; ones already inside are waited for below.
    patcherChangePending.exchange (true);

    // Spin rather than sleep: a block ends within milliseconds, and the
    // set-up thread must not be parked by the scheduler while audio waits.
    const auto start = std::chrono::steady_clock::now();
    while (busy.load() != 0)
    {
        // On timeout the flag is lowered and the new patcher is destroyed; the old patcher stays
        // installed and keeps running.
        if (std::chrono::steady_clock::now() - start > patcherChangeTimeout)
        {
            patcherChangePending.exchange (false);
            newPatcher.reset();
            return false;
        }
    }

    // Pending add and remove requests are applied first, so onPatcherChanged below reaches exactly
    // the interfaces registered now.
    applyServiceNotifications();

    PatcherState carriedState;
    // The old patcher's state is taken before the exchange and handed to the new patcher's
    // initializeWithState.
    patcher->extractState (carriedState);

    // Read from the old patcher before installPatcher replaces it; a fresh patcher would report
    // its own, unprepared values.
    const double keptSampleRate = patcher->getSampleRate();
    const Index keptBlockSize = patcher->getMaxBlockSize();

    // Events aimed at the old patcher's targets would point at destroyed objects once it is
    // replaced; untargeted events stay scheduled.
    removeTargetedScheduledEvents();
    installPatcher (std::move (newPatcher));

    // The begin and end markers share currentTime, and equal times keep arrival order, so whatever
    // the new patcher schedules while initializing lands between them and is delivered with
    // applyingState set.
    scheduleEvent (StartupEvent { currentTime, StartupEvent::begin });
    patcher->initializeWithState (carriedState);
    scheduleEvent (StartupEvent { currentTime, StartupEvent::end });

    // Parameter ids and data-ref records are rebuilt from the new patcher. Records for refs it no
    // longer has are released and dropped.
    buildParameterIdMap();
    registerDataRefs();

    currentEvents.clear();

    for (auto* iface : parameterInterfaces)
        iface->onPatcherChanged();

    // A patcher arriving after preparation runs at the rate and size the
    // engine already runs at (a NaN rate counts as known, like any non-zero).
    if (keptSampleRate != 0 || keptBlockSize != 0)
    {
        // For example, a kept rate of 48000 gives 1000 / 48000 ≈ 0.0208 ms per sample.
        msPerSample = 1000.0 / keptSampleRate;
        patcher->prepareToProcess (keptSampleRate, keptBlockSize, false);
    }

    // Lowering the flag lets the next block and preset operations enter again.
    patcherChangePending.exchange (false);
    return result;
}

void Engine::process (const SampleValue* const* inputs, Index numInputs,
                      SampleValue* const* outputs, Index numOutputs, Index frames,
                      const MidiEventList* midiInput, MidiEventList* midiOutputList)
{
    // While a patcher change is pending or running, the block is skipped entirely. The caller's
    // output buffers are left as they were.
    BusyScope scope (*this);
    if (! scope.entered)
        return;

    applyServiceNotifications();
    EngineCore::process (inputs, numInputs, outputs, numOutputs, frames, midiInput, midiOutputList);
}

std::shared_ptr<PatcherState> Engine::getPresetSync()
{
    auto state = std::make_shared<PatcherState>();
    BusyScope scope (*this);
    if (scope.entered)
        patcher->getPreset (*state);
    return state;
}

void Engine::setPresetSync (std::unique_ptr<PatcherState> state)
{
    // A preset set while a patcher change is pending is dropped without notice.
    BusyScope scope (*this);
    if (scope.entered)
        EngineCore::setPresetSync (std::move (state));
}

//==============================================================================
void Engine::applyServiceNotifications()
{
    // Only notifications whose count was published (acquire) are taken. notificationsApplied is
    // touched by the engine's thread alone, so a request enqueued after this load waits for the
    // next call.
    const std::uint64_t posted = notificationsPosted.load (std::memory_order_acquire);
    ServiceNotification notification;
    while (notificationsApplied < posted && serviceQueue.try_dequeue (notification))
    {
        ++notificationsApplied;
        if (notification.kind == ServiceNotification::addParameterInterface)
        {
            addParameterInterface (notification.implementation);
        }
        else if (notification.kind == ServiceNotification::removeParameterInterface)
        {
            removeParameterInterface (notification.implementation);
            // Marking it unregistered lets the next registerAsyncInterface prune the engine's
            // share of it.
            notification.implementation->markUnregistered();
        }
    }
}

void Engine::postServiceNotification (const ServiceNotification& notification)
{
    // The mutex makes posts from different threads take turns on the queue. If enqueue fails, the
    // count is not raised and the request is lost.
    std::lock_guard<std::mutex> lock (notificationMutex);
    if (serviceQueue.enqueue (notification))
        notificationsPosted.fetch_add (1, std::memory_order_release);
}

void Engine::registerAsyncInterface (std::shared_ptr<ParameterEventInterfaceImpl> implementation)
{
    std::lock_guard<std::mutex> lock (ownedInterfacesMutex);
    // Each registration first drops the implementations already marked unregistered, so the list
    // holds only live ones plus the new one.
    ownedInterfaces.erase (std::remove_if (ownedInterfaces.begin(), ownedInterfaces.end(),
                                           [] (const auto& impl) { return ! impl->isRegistered(); }),
                           ownedInterfaces.end());
    ownedInterfaces.push_back (std::move (implementation));
}

std::size_t Engine::getNumOwnedInterfaces()
{
    std::lock_guard<std::mutex> lock (ownedInterfacesMutex);
    return ownedInterfaces.size();
}

namespace
{
template <typename Shadow, typename Queue>
ParameterEventInterfaceUniquePtr makeQueuedInterface (Engine& engine, ParameterEventHandler* handler)
{
    // Each interface gets its own pair of queues, one per direction.
    auto outbound = std::make_unique<Queue>();
    auto inbound = std::make_unique<Queue>();
    auto impl = std::make_shared<ParameterInterfaceAsyncImpl<Shadow>> (engine, handler, std::move (outbound),
                                                                         std::move (inbound));
    // The engine holds a share before the front object exists, so the implementation outlives any
    // single holder until it is unregistered.
    engine.registerAsyncInterface (impl);
    auto front = std::make_unique<ParameterInterfaceAsync> (std::move (impl));
    // The handler is given the front object it belongs to.
    if (handler != nullptr)
        handler->parameterInterface = front.get();
    return front;
}
}

ParameterEventInterfaceUniquePtr Engine::createParameterInterface (int type, ParameterEventHandler* handler)
{
    // Types 0 and 1 get queued interfaces owned here; types 2 and 3 fall through to the core; any
    // other type yields null. With type 0, a handler selects ShadowValue and no handler selects
    // AtomicShadowValue.
    switch (type)
    {
        case 0:
            if (handler != nullptr)
                return makeQueuedInterface<ShadowValue, SingleProducerEventQueue<EventVariant>> (*this, handler);
            return makeQueuedInterface<AtomicShadowValue, SingleProducerEventQueue<EventVariant>> (*this, handler);
        case 1:
            // One explicit producer per queue: no allocation on the first
            // value from a thread the queue has not seen (hosts call from a
            // pool of threads); callers take turns, as the audio callback does.
            return makeQueuedInterface<AtomicShadowValue, ExplicitProducerEventQueue<EventVariant>> (*this, handler);
        case 2:
        case 3:
            return EngineCore::createParameterInterface (type, handler);
        default:
            return nullptr;
    }
}

//==============================================================================
void Engine::retargetEvents (PatcherEventTarget* oldTarget, PatcherEventTarget* newTarget)
{
    // Matching events in the current list are retargeted in place, and a copy of each is also
    // inserted into the schedule.
    for (auto& event : currentEvents)
    {
        if (event.getEventTarget() == oldTarget)
        {
            event.setEventTarget (newTarget);
            insertSorted (schedule, event);
        }
    }
}

void Engine::rescheduleEventsForTarget (PatcherEventTarget* target)
{
    // Copies, not moves: the events stay in the current list as well.
    for (const auto& event : currentEvents)
        if (event.getEventTarget() == target)
            insertSorted (schedule, event);
}

//==============================================================================
ExternalDataRef* Engine::findExternalDataRef (const char* name)
{
    auto* platform = getPlatform();
    // Names are kept in a multimap by hash and compared in full, so two names with the same hash
    // stay apart.
    const auto range = externalDataRefs.equal_range (tagHash (name));
    for (auto it = range.first; it != range.second; ++it)
        if (platform->strcmp (it->second->name.c_str(), name) == 0)
            return it->second.get();
    return nullptr;
}

void Engine::registerDataRefs()
{
    auto* platform = getPlatform();
    const DataRefIndex count = patcher->getNumDataRefs();

    // Every record is first marked unregistered. The loop below gives each name the new patcher
    // still has its ref again, and the sweep at the end drops the rest.
    for (auto& entry : externalDataRefs)
        entry.second->dataRef = nullptr;
    externalDataRefList.clear();
    // A negative count reserves nothing and the loop below does not run.
    externalDataRefList.reserve (static_cast<std::size_t> (std::max<DataRefIndex> (count, 0)));

    for (DataRefIndex i = 0; i < count; ++i)
    {
        DataRef* ref = patcher->getDataRef (i);
        // Only named refs that are not internal get a record.
        if (ref == nullptr || ref->internal || ref->name == nullptr)
            continue;

        ExternalDataRef* entry = findExternalDataRef (ref->name);
        if (entry == nullptr)
        {
            auto created = std::make_shared<ExternalDataRef>();
            created->index = i;
            created->dataRef = ref;
            created->name = ref->name;
            created->source = ref->source != nullptr ? ref->source : "";
            created->tag = ref->tag != nullptr ? ref->tag : "";
            created->data = ref->data;
            entry = created.get();
            externalDataRefs.emplace (tagHash (ref->name), std::move (created));
        }
        else
        {
            platform->assertTrue (ref != nullptr, "ref must be non null");
            // An existing record keeps its callback across the change. If the new patcher's ref
            // holds a different buffer, the outside buffer last handed in is returned through the
            // callback.
            if (entry->releaseCallback && entry->data != nullptr && entry->data != ref->data)
                entry->releaseCallback (entry->name.c_str(), entry->data);
            entry->index = i;
            entry->dataRef = ref;
            entry->source = ref->source != nullptr ? ref->source : "";
            entry->tag = ref->tag != nullptr ? ref->tag : "";
        }
        externalDataRefList.push_back (entry);
    }

    // Records left without a ref belong to refs the new patcher lacks. Their outside data is
    // returned before the record is erased.
    for (auto it = externalDataRefs.begin(); it != externalDataRefs.end();)
    {
        auto& entry = *it->second;
        if (entry.dataRef != nullptr)
        {
            ++it;
            continue;
        }
        if (entry.releaseCallback && entry.data != nullptr)
            entry.releaseCallback (entry.name.c_str(), entry.data);
        it = externalDataRefs.erase (it);
    }
}

void Engine::scheduleDataRefEvent (const ExternalDataRef& entry)
{
    PatcherEventTarget* parent = patcherLink != nullptr ? patcherLink->getParentTarget() : nullptr;
    // The patcher learns of the change through an event at the current time, addressed to its
    // parent target.
    scheduleEvent (EventVariant (DataRefEvent { entry.index, currentTime, 1, parent }));
}

bool Engine::postExternalDataEvent (const ExternalDataEvent& request)
{
    return externalDataEvents.enqueue (request);
}

void Engine::setExternalData (Index index, char* newData, std::uint64_t sizeInBytes, DataType type)
{
    // An index past the list is ignored without an event.
    if (index >= externalDataRefList.size())
        return;
    auto& entry = *externalDataRefList[index];
    getPlatform()->assertTrue (entry.dataRef != nullptr, "_dataRef must be non null");

    // Data is accepted only for a typed ref whose type matches. For example, an untyped ref, or a
    // ref given data of another type, has its outside data withdrawn instead, and the event still
    // goes out.
    if (entry.dataRef->dataType.type != DataType::untyped && entry.dataRef->dataType.type == type.type)
    {
        entry.setData (newData, sizeInBytes);
        entry.dataRef->dataType = type;
    }
    else
    {
        entry.releaseData();
    }
    scheduleDataRefEvent (entry);
}

void Engine::releaseExternalData (Index index)
{
    if (index >= externalDataRefList.size())
        return;
    auto& entry = *externalDataRefList[index];
    entry.releaseData();
    scheduleDataRefEvent (entry);
}

void Engine::beginProcessDataRefs()
{
    // The handler sees the records before queued requests run, so a request in the queue overrides
    // what the handler set for the same name.
    if (dataHandler != nullptr && ! externalDataRefList.empty())
        dataHandler->processBeginCallback (*this, externalDataRefList.size(), externalDataRefList.data());

    ExternalDataEvent request;
    while (externalDataEvents.try_dequeue (request))
    {
        // Requests name their ref; a missing name or a name with no record is dropped without an
        // event.
        ExternalDataRef* entry = request.name != nullptr ? findExternalDataRef (request.name->c_str()) : nullptr;
        if (entry == nullptr)
            continue;

        getPlatform()->assertTrue (entry->dataRef != nullptr, "_dataRef must be non null");
        if (request.kind == ExternalDataEvent::setData)
        {
            entry->setData (request.data, request.sizeInBytes);
            entry->dataRef->dataType = request.dataType;
            entry->dataRef->sampleRate = request.sampleRate;
            // The callback sent with the data replaces the old one only after setData, so the
            // previous buffer went back through the previous callback.
            entry->releaseCallback = std::move (request.releaseCallback);
        }
        else if (request.kind == ExternalDataEvent::releaseData)
        {
            entry->releaseData();
        }
        scheduleDataRefEvent (*entry);
    }
}

void Engine::endProcessDataRefs()
{
    if (dataHandler != nullptr && ! externalDataRefList.empty())
        dataHandler->processEndCallback (*this, externalDataRefList.size(), externalDataRefList.data());

    // Cleared after the handler's end callback, so the handler still sees which refs changed
    // during the block.
    for (auto* entry : externalDataRefList)
        if (entry->dataRef != nullptr)
            entry->dataRef->touched = false;
}
}
