#pragma once

// The body of every test program's main: runs the GoogleTest checks with a
// framework assertion failing the check that is running (or, outside any
// test, the run). Include after the JUCE headers and <gtest/gtest.h>.

#include "AssertionLogger.h"

namespace testsupport
{

/** Call after testing::InitGoogleTest; returns main's result. */
inline int runTestsFailingOnAssertions()
{
    auto& logger = AssertionLogger::install ([] (const juce::String& message)
    {
        ADD_FAILURE() << message;
    });
    const int result = RUN_ALL_TESTS();
    logger.checksFinished();
    return result;
}

} // namespace testsupport
