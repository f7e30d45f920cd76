#pragma once

#include <juce_core/juce_core.h>

namespace tlwk::ui
{

/** Milliseconds from now until `deadlineMs` (a juce::Time::getMillisecondCounter
    value), 0 or less once it has passed; right across the counter's wrap. */
inline int millisecondsUntil (juce::uint32 deadlineMs) noexcept
{
    return (int) (juce::int32) (deadlineMs - juce::Time::getMillisecondCounter());
}

} // namespace tlwk::ui
