#include "QuorvaneProcessor.h"

// The host state chunk. Kept in a file of its own: its format is versioned
// separately from the processor.
void QuorvaneProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void QuorvaneProcessor::setStateInformation (const void*, int)
{
}
