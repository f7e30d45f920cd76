#pragma once

#include <juce_core/juce_core.h>

namespace tlwk::platform
{

/** The desktop's opener program ("xdg-open") found on PATH; a
    non-existent file when none is installed. */
juce::File findDesktopOpener();

/** Hands a folder, file or web address to the desktop's opener, started with
    an argument list (no shell sees the text) and detached, so it is neither
    waited for nor left behind as a zombie. False, doing nothing, when no
    opener is installed or it could not be started. */
bool openWithDesktop (const juce::String& target);

} // namespace tlwk::platform
