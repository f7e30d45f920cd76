#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tlwk::ui
{

/** Milliseconds from now until `deadlineMs` (a juce::Time::getMillisecondCounter
    value), 0 or less once it has passed; right across the counter's wrap. */
inline int millisecondsUntil (juce::uint32 deadlineMs) noexcept
{
    return (int) (juce::int32) (deadlineMs - juce::Time::getMillisecondCounter());
}

/** Calls `fn` on the message thread once `deadlineMs` has really passed.
    The framework's delayed calls can come early (its timer thread counts from
    its own last tick, the more so on a busy machine): an early one waits out
    the rest instead of calling. */
inline void callWhenDue (juce::uint32 deadlineMs, std::function<void()> fn)
{
    juce::Timer::callAfterDelay (juce::jmax (1, millisecondsUntil (deadlineMs)), [deadlineMs, fn = std::move (fn)]
    {
        if (millisecondsUntil (deadlineMs) > 0)
            callWhenDue (deadlineMs, fn);
        else
            fn();
    });
}

} // namespace tlwk::ui
