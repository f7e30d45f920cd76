#pragma once
#include "EventTarget.h"
#include "EventVariant.h"

namespace Kiln
{
// Turns one event into one call on its target. The base sender knows only
// clock ticks and MIDI and delivers them at their own time.
class EventSender
{
public:
    explicit EventSender (EventTarget* eventTarget = nullptr) noexcept : eventTarget (eventTarget) {}
    virtual ~EventSender() = default;

    virtual void deliverEvent (const EventVariant& event);
    virtual MillisecondTime deliveryTime (MillisecondTime t) const { return t; }

    EventTarget* eventTarget = nullptr;
};

// The engine's sender for one dispatch run: every kind but presets and
// start-up markers, never earlier than the block start, falling back to the
// current patcher when the event names no target.
class PatcherEventSender : public EventSender
{
public:
    PatcherEventSender (EventTarget* eventTarget, PatcherEventTarget* patcherEventTarget,
                        MillisecondTime currentTime) noexcept
        : EventSender (eventTarget), patcherEventTarget (patcherEventTarget), currentTime (currentTime) {}

    void deliverEvent (const EventVariant& event) override;
    MillisecondTime deliveryTime (MillisecondTime t) const override { return t > currentTime ? t : currentTime; }

    PatcherEventTarget* patcherEventTarget = nullptr;
    MillisecondTime currentTime = 0;
};
}
