// main() of the plug-in and editor test programs.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "TestMain.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return testsupport::runTestsFailingOnAssertions();
}
