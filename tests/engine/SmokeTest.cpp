/*
 * Checks that the engine library links and reports version 1.
 */
#include <gtest/gtest.h>
namespace Kiln { int engineLibraryVersion(); }
TEST (KilnLibrary, Links) { EXPECT_EQ (Kiln::engineLibraryVersion(), 1); }
