#pragma once
#include <juce_core/juce_core.h>

// The one rule that turns a preset file's path into a preset name: the file
// name without its last extension. Both '\' and '/' separate folders, so
// Windows-style paths stored in old settings and native paths here give the
// same names. A name that would be empty (a file name starting with its only
// dot) keeps its extension instead.
juce::String presetNameFromPath (const juce::String& fullPath);
