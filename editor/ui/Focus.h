#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** True while the native window that holds `c` has the window system's
    keyboard focus: the user has not gone to another window since. False
    while `c` is not on screen. */
bool windowHasFocus (const juce::Component& c);

/** Gives `c` the keys, as grabKeyboardFocus does, but only while its own
    native window still has the window system's focus. For a grab that comes
    after the user's action (posted, or on a timer): by then the user may have
    gone to another application, and on X11 the framework's grab takes the
    focus back from it unasked. Returns whether it grabbed. */
bool grabKeyboardFocusIfWindowFocused (juce::Component& c);

} // namespace tlwk::ui
