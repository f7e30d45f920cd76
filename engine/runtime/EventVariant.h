#pragma once
#include "EventTarget.h"
#include "KilnTypes.h"
#include "List.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace Kiln
{
class PatcherState;
class ParameterInterface;
class EngineLink;

// Kind 0: never built; only keeps the numbering of the other kinds.
struct EmptyEvent
{
    EventTarget* target = nullptr;
};

// Kind 1: a tick a patcher scheduled for one of its own objects.
struct ClockEvent
{
    ClockEventIndex eventIndex = 0;
    MillisecondTime time = 0;
    ParameterValue value = 0;
    bool hasValue = false;
    EventTarget* target = nullptr;
};

// Kind 2: a data buffer changed (type 1 is the only one built).
struct DataRefEvent
{
    DataRefIndex dataRefIndex = 0;
    MillisecondTime time = 0;
    std::int32_t type = 0;
    PatcherEventTarget* target = nullptr;
};

// Kind 3.
struct MidiEvent
{
    MillisecondTime time = 0;
    MidiPort port = 0;
    std::int64_t length = 0;   // 1 to 3
    std::uint8_t data[3] = { 0, 0, 0 };
    EventTarget* target = nullptr;
};

// Kind 4: a value from a subpatcher's outlet.
struct OutletEvent
{
    MillisecondTime time = 0;
    EngineLink* sender = nullptr;
    OutletIndex outletIndex = 0;
    ParameterValue value = 0;
    PatcherEventTarget* target = nullptr;
};

// Kind 5. The source lets a parameter interface recognise its own changes;
// it is never passed on to the patcher.
struct ParameterEvent
{
    ParameterIndex index = -1;
    MillisecondTime time = 0;
    ParameterValue value = 0;
    ParameterInterface* source = nullptr;
    PatcherEventTarget* target = nullptr;
};

// Kind 6: never built; the sender ignores it.
struct ReservedEvent
{
    MillisecondTime time = 0;
    std::int64_t word1 = 0;
    std::int64_t word2 = 0;
    PatcherEventTarget* target = nullptr;
};

// Kind 7. Payload kind: 0 number, 1 list, 2 bang, -1 unset.
struct MessageEvent
{
    enum PayloadKind : std::int32_t { payloadUnset = -1, payloadNumber = 0, payloadList = 1, payloadBang = 2 };

    MessageTag tag = 0;
    MessageTag objectId = 0;
    MillisecondTime time = 0;
    std::int32_t payloadKind = payloadUnset;
    ParameterValue number = 0;
    std::shared_ptr<list> listValue;
    PatcherEventTarget* target = nullptr;
};

using PresetCallback = std::function<void (std::shared_ptr<PatcherState>)>;

// Kind 8. Type: 0 set, 1 touched, 2 get, 3 about to be set, 4 has been set.
struct PresetEvent
{
    enum Type : std::int32_t { unset = -1, set = 0, touched = 1, get = 2, settingBegin = 3, settingEnd = 4 };

    MillisecondTime time = 0;
    std::int32_t type = unset;
    std::shared_ptr<PatcherState> state;
    PresetCallback callback;
};

struct TempoEvent           // kind 9
{
    MillisecondTime time = 0;
    double tempo = 0;
};

struct TransportEvent       // kind 10
{
    MillisecondTime time = 0;
    TransportState state = 0;
};

struct BeatTimeEvent        // kind 11
{
    MillisecondTime time = 0;
    double beatTime = 0;
};

struct TimeSignatureEvent   // kind 12
{
    MillisecondTime time = 0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

// Kind 13: markers around a patcher's initialisation. Phase 0 begin, 1 end.
struct StartupEvent
{
    enum Phase : std::int32_t { unset = -1, begin = 0, end = 1 };

    MillisecondTime time = 0;
    std::int32_t phase = unset;
};

// Kind 14: re-applies a parameter's current value at its time.
struct ParameterBangEvent
{
    ParameterIndex index = -1;
    MillisecondTime time = 0;
    PatcherEventTarget* target = nullptr;
};

using EventVariantBase = std::variant<EmptyEvent, ClockEvent, DataRefEvent, MidiEvent, OutletEvent,
                                      ParameterEvent, ReservedEvent, MessageEvent, PresetEvent, TempoEvent,
                                      TransportEvent, BeatTimeEvent, TimeSignatureEvent, StartupEvent,
                                      ParameterBangEvent>;

// Everything that happens inside the engine at a moment in time. The kind is
// the alternative's index. A variant left valueless by a failed assignment
// makes every accessor throw BadVariantAccess.
class EventVariant : public EventVariantBase
{
public:
    enum Kind : int
    {
        emptyKind = 0, clockKind, dataRefKind, midiKind, outletKind, parameterKind, reservedKind,
        messageKind, presetKind, tempoKind, transportKind, beatTimeKind, timeSignatureKind,
        startupKind, parameterBangKind
    };

    using EventVariantBase::EventVariantBase;
    using EventVariantBase::operator=;
    EventVariant() noexcept = default;

    int getType() const;
    MillisecondTime getTime() const;
    void setTime (MillisecondTime time);
    // Targets of kinds 0 to 7 and 14; kinds 8 to 13 have none (null).
    EventTarget* getEventTarget() const;
    void setEventTarget (PatcherEventTarget* target);

    EventVariantBase& base() noexcept { return *this; }
    const EventVariantBase& base() const noexcept { return *this; }
};
}
