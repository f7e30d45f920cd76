#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

// Talks to a loaded VST3 plug-in's audio processor interface directly, past
// the framework's hosting class (which never forwards a block before it has
// activated the plug-in): the main buses switched on, setupProcessing, then
// process, without setActive, as some hosts do. Returns false when the interface is missing or a call
// fails; peaks receives each block's largest output magnitude.
bool processWithoutActivation (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize,
                               int numBlocks, juce::Array<float>& peaks, juce::String& error);
