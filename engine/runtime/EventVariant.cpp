/*
 * Implements the time and target accessors of EventVariant generically. Two detection traits check
 * whether an alternative has a time or target member. Each accessor then visits the active
 * alternative, reading or writing that member where it exists. Alternatives lacking the member
 * read as 0 or null and ignore writes.
 */
#include "EventVariant.h"
#include "VariantErrors.h"
#include <type_traits>

namespace Kiln
{
namespace
{
template <typename E, typename = void>
struct HasTarget : std::false_type {};
template <typename E>
struct HasTarget<E, std::void_t<decltype (std::declval<E&>().target)>> : std::true_type {};

template <typename E, typename = void>
struct HasTime : std::false_type {};
template <typename E>
struct HasTime<E, std::void_t<decltype (std::declval<E&>().time)>> : std::true_type {};

// Checks for the valueless state first, so that failure goes through throwBadVariantAccess before
// std::visit is reached.
template <typename Visitor>
decltype (auto) visitEvent (const EventVariantBase& v, Visitor&& visitor)
{
    if (v.valueless_by_exception())
        throwBadVariantAccess();
    return std::visit (std::forward<Visitor> (visitor), v);
}

template <typename Visitor>
decltype (auto) visitEvent (EventVariantBase& v, Visitor&& visitor)
{
    if (v.valueless_by_exception())
        throwBadVariantAccess();
    return std::visit (std::forward<Visitor> (visitor), v);
}
}

int EventVariant::getType() const
{
    if (valueless_by_exception())
        throwBadVariantAccess();
    // The index matches the Kind enumerators because both list the alternatives in the same order.
    return static_cast<int> (index());
}

MillisecondTime EventVariant::getTime() const
{
    return visitEvent (base(), [] (const auto& e) -> MillisecondTime {
        if constexpr (HasTime<std::decay_t<decltype (e)>>::value)
            return e.time;
        else
            return 0;
    });
}

void EventVariant::setTime (MillisecondTime time)
{
    visitEvent (base(), [time] (auto& e) {
        if constexpr (HasTime<std::decay_t<decltype (e)>>::value)
            e.time = time;
    });
}

EventTarget* EventVariant::getEventTarget() const
{
    return visitEvent (base(), [] (const auto& e) -> EventTarget* {
        if constexpr (HasTarget<std::decay_t<decltype (e)>>::value)
            return e.target;
        else
            return nullptr;
    });
}

void EventVariant::setEventTarget (PatcherEventTarget* target)
{
    // A PatcherEventTarget pointer converts to the EventTarget pointer stored by empty, clock and
    // MIDI events, so every kind with a target can take it.
    visitEvent (base(), [target] (auto& e) {
        if constexpr (HasTarget<std::decay_t<decltype (e)>>::value)
            e.target = target;
    });
}
}
