/*
 * Checks that the processor constructs and reports the name Quorvane.
 */
#include <gtest/gtest.h>
#include "QuorvaneProcessor.h"
TEST (Processor, Constructs)
{
    juce::ScopedJuceInitialiser_GUI init;
    QuorvaneProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Quorvane"));
}
