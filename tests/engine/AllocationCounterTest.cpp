#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include <cstdlib>
#include <memory>
#include <vector>

// The counter is what the real-time tests stand on: make sure it sees both
// kinds of allocation and nothing outside its scope.
TEST (AllocationCounter, SeesNewAndVectorGrowthOnlyInsideScope)
{
    auto outside = std::make_unique<int> (1);
    testsupport::AllocationCounter::Scope scope;
    EXPECT_EQ (scope.count(), 0u);
    auto p = std::make_unique<double> (2.0);
    std::vector<int> v;
    v.push_back (1);
    EXPECT_GE (scope.count(), 2u);
}

TEST (AllocationCounter, SeesMalloc)
{
    if (QRV_SANITIZER_OWNS_MALLOC)
        GTEST_SKIP() << "the sanitizer runtime owns malloc in this build: only operator new is counted";
    testsupport::AllocationCounter::Scope scope;
    void* volatile p = std::malloc (16);
    std::free (p);
    EXPECT_EQ (scope.count(), 1u);
}
