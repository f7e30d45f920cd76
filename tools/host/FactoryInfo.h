#pragma once
#include <juce_core/juce_core.h>

// Reads the bundle's VST3 factory directly, as a host's scanner does, and
// describes it: vendor, then each class with its category, name,
// sub-categories, version and SDK version. The module must already be
// loaded and initialised (a plug-in instance alive) when this runs.
bool describeFactory (const juce::File& bundle, juce::String& text, juce::String& error);
