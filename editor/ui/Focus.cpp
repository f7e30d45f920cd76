/*
 * Gates keyboard-focus grabs on the native window: a component takes the keys only while it shows
 * in a focused window.
 */
#include "ui/Focus.h"

namespace tlwk::ui
{

bool windowHasFocus (const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr && c.isShowing() && peer->isFocused();
}

bool grabKeyboardFocusIfWindowFocused (juce::Component& c)
{
    if (! windowHasFocus (c))
        return false;
    c.grabKeyboardFocus();
    return true;
}

} // namespace tlwk::ui
