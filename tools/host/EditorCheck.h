#pragma once
#include <juce_core/juce_core.h>

// Opens the plug-in's editor from the built bundle in a real window (needs an
// X server), plays a signal through it, clicks the main controls with real
// pointer events, checks the layout by pixel probes and saves screenshots.
int editorCheck (const juce::String& bundle, const juce::File& shotsFolder);

/** Where the framework's host asserts that a plug-in asked for a restart
    (here: its new latency) from a thread other than the host's message
    thread. */
inline constexpr const char* restartOffTheMessageThread = "juce_VST3PluginFormat.cpp:3635";
