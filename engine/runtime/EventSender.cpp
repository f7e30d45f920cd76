/*
 * Routes one queued engine event to the single target call that matches its kind. EventSender
 * handles only clock ticks and MIDI. PatcherEventSender switches on the variant's index, reuses
 * the base for those two kinds and handles the patcher-only kinds itself. Each event goes to its
 * own target when it names one, and otherwise to the sender's fallback. Each time passes through
 * the virtual deliveryTime, which the patcher sender clamps to the block start. An event with no
 * target after the fallback, or of a kind the switch does not list, is dropped without any call.
 */
#include "EventSender.h"
#include <memory>

namespace Kiln
{
// Tests for the two kinds this sender knows with get_if; any other alternative falls through and
// nothing is called.
void EventSender::deliverEvent (const EventVariant& event)
{
    if (const auto* clock = std::get_if<ClockEvent> (&event.base()))
    {
        // The event's own target wins; with none set, the sender's eventTarget is used, and with
        // both null the tick is dropped.
        EventTarget* target = clock->target != nullptr ? clock->target : eventTarget;
        if (target != nullptr)
            target->processClockEvent (deliveryTime (clock->time), clock->eventIndex, clock->hasValue, clock->value);
    }
    else if (const auto* midi = std::get_if<MidiEvent> (&event.base()))
    {
        // MIDI uses the same fallback; its stored 64-bit length is narrowed to Index for the call.
        EventTarget* target = midi->target != nullptr ? midi->target : eventTarget;
        if (target != nullptr)
            target->processMidiEvent (deliveryTime (midi->time), midi->port, midi->data, static_cast<Index> (midi->length));
    }
}

void PatcherEventSender::deliverEvent (const EventVariant& event)
{
    // Patcher-only kinds fall back to patcherEventTarget, not to the base's eventTarget, which
    // clock and MIDI events still use through the base call below.
    auto targetOf = [this] (PatcherEventTarget* own) { return own != nullptr ? own : patcherEventTarget; };

    switch (event.getType())
    {
        case EventVariant::clockKind:
        case EventVariant::midiKind:
            EventSender::deliverEvent (event);   // deliveryTime is ours, so times are raised
            return;

        case EventVariant::dataRefKind:
        {
            const auto& e = std::get<DataRefEvent> (event.base());
            // Only data-ref events of type 1 reach the patcher; an event of any other type is
            // discarded here.
            if (e.type != 1)
                return;
            if (auto* t = targetOf (e.target))
                t->processDataViewUpdate (e.dataRefIndex, deliveryTime (e.time));
            return;
        }

        case EventVariant::outletKind:
        {
            const auto& e = std::get<OutletEvent> (event.base());
            if (auto* t = targetOf (e.target))
                t->processOutletEvent (e.sender, e.outletIndex, e.value, deliveryTime (e.time));
            return;
        }

        case EventVariant::parameterKind:
        {
            const auto& e = std::get<ParameterEvent> (event.base());
            if (auto* t = targetOf (e.target))
                t->processParameterEvent (e.index, e.value, deliveryTime (e.time));
            return;
        }

        case EventVariant::messageKind:
        {
            const auto& e = std::get<MessageEvent> (event.base());
            auto* t = targetOf (e.target);
            if (t == nullptr)
                return;
            // The clamped time is worked out once and shared by all three payload calls. With
            // currentTime 100, an event stamped 95 is delivered at 100 and one stamped 120 is
            // delivered at 120.
            const MillisecondTime when = deliveryTime (e.time);
            switch (e.payloadKind)
            {
                case MessageEvent::payloadNumber:
                    t->processNumMessage (e.tag, e.objectId, when, e.number);
                    break;
                case MessageEvent::payloadList:
                {
                    // Our own share keeps the list alive even if the target
                    // drops the event that carried it during the call.
                    std::shared_ptr<list> held = e.listValue;
                    // A message marked as a list but carrying no list still reaches the target,
                    // with an empty list.
                    if (held != nullptr)
                    {
                        t->processListMessage (e.tag, e.objectId, when, *held);
                    }
                    else
                    {
                        const list empty;
                        t->processListMessage (e.tag, e.objectId, when, empty);
                    }
                    break;
                }
                case MessageEvent::payloadBang:
                    t->processBangMessage (e.tag, e.objectId, when);
                    break;
                // Unset or unknown payload kinds deliver nothing, although the target was found.
                default:
                    break;
            }
            return;
        }

        case EventVariant::tempoKind:
        {
            const auto& e = std::get<TempoEvent> (event.base());
            // Tempo, transport, beat-time and time-signature events have no target field, so they
            // only ever go to patcherEventTarget and are dropped when it is null.
            if (patcherEventTarget != nullptr)
                patcherEventTarget->processTempoEvent (deliveryTime (e.time), e.tempo);
            return;
        }

        case EventVariant::transportKind:
        {
            const auto& e = std::get<TransportEvent> (event.base());
            if (patcherEventTarget != nullptr)
                patcherEventTarget->processTransportEvent (deliveryTime (e.time), e.state);
            return;
        }

        case EventVariant::beatTimeKind:
        {
            const auto& e = std::get<BeatTimeEvent> (event.base());
            if (patcherEventTarget != nullptr)
                patcherEventTarget->processBeatTimeEvent (deliveryTime (e.time), e.beatTime);
            return;
        }

        case EventVariant::timeSignatureKind:
        {
            const auto& e = std::get<TimeSignatureEvent> (event.base());
            if (patcherEventTarget != nullptr)
                patcherEventTarget->processTimeSignatureEvent (deliveryTime (e.time), e.numerator, e.denominator);
            return;
        }

        case EventVariant::parameterBangKind:
        {
            const auto& e = std::get<ParameterBangEvent> (event.base());
            if (auto* t = targetOf (e.target))
                t->processParameterBangEvent (e.index, deliveryTime (e.time));
            return;
        }

        default:   // 0, 6, 8 and 13 are handled by the engine or never built
            return;
    }
}
}
