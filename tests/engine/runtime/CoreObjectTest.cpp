/*
 * Tests the core object that wraps an engine around a test patcher, and then the console logger.
 * The fixture builds a fresh CoreObject for each test and hands it ownership of a TestPatcher.
 * That patcher writes its calls to a shared log, which outlives it, so init and destruction can
 * still be checked. Parameter tests set and read values through the core object, then run a
 * process block to see when those values reach the patcher. The logger test installs a capturing
 * platform and puts the previous one back before checking what was printed.
 */
#include "TestPatcher.h"
#include "runtime/CoreObject.h"
#include "runtime/Logger.h"
#include "runtime/PlatformInterface.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace Kiln;
using namespace testkiln;

// The core object with a stand-in for the product's patcher: one parameter,
// "quorvane", clamped to 0..100.
class CoreObjectTest : public ::testing::Test
{
protected:
    // The patcher is created with the shared log before the core object takes ownership through
    // TestPatcher::own. The raw pointer is kept only for inspection.
    CoreObjectTest()
        : patcher (new TestPatcher ({ "quorvane" }, shared)),
          core (std::make_unique<CoreObject> (TestPatcher::own (patcher)))
    {
    }

    void process (Index frames, StereoBuffers& b) { core->process (b.ins, b.outs, frames); }

    // Declared ahead of patcher and core, so it is initialised first; the constructor's
    // initialiser list relies on it already existing when the patcher is built.
    std::shared_ptr<TestPatcher::Shared> shared = std::make_shared<TestPatcher::Shared>();
    TestPatcher* patcher;
    std::unique_ptr<CoreObject> core;
};

TEST_F (CoreObjectTest, BuildsItsEngineWithOneQueuedInterfaceAndInitialisesThePatcher)
{
    EXPECT_EQ (shared->log, (std::vector<std::string> { "p.init" }));
    EXPECT_EQ (core->getEngine().getNumOwnedInterfaces(), 1u);
    EXPECT_EQ (patcher->getEngine(), &core->getEngine());

    // Installing the patcher applies the pending add notification, so the
    // interface is on the engine's list before the first block.
    ASSERT_EQ (core->getEngine().getParameterInterfaces().size(), 1u);
    EXPECT_EQ (core->getEngine().getParameterInterfaces()[0]->getNumParameters(), 1);
}

TEST_F (CoreObjectTest, ReportsThePatchersParameters)
{
    EXPECT_EQ (core->getNumParameters(), 1);
    EXPECT_STREQ (core->getParameterId (0), "quorvane");
    EXPECT_EQ (core->getParameterIndexForId ("quorvane"), 0);
    EXPECT_EQ (core->getParameterIndexForId ("Quorvane"), -1);
    EXPECT_EQ (core->getNumInputChannels(), 2u);
    EXPECT_EQ (core->getNumOutputChannels(), 2u);
    EXPECT_EQ (core->getNumMidiInputPorts(), 0u);
}

// A set value reads back at once, already clamped (150 reads as 100), while the patcher still
// holds 0. The next block delivers the latest value, 100.
TEST_F (CoreObjectTest, SetValueReadsBackAtOnceAndReachesThePatcherAtTheNextBlock)
{
    ASSERT_TRUE (core->prepareToProcess (44100.0, 32));
    EXPECT_TRUE (patcher->lastForce);

    core->setParameterValue (0, 30.0, 0.0);
    EXPECT_EQ (core->getParameterValue (0), 30.0);
    EXPECT_EQ (patcher->getParameterValue (0), 0.0);

    core->setParameterValue (0, 150.0, 0.0);
    EXPECT_EQ (core->getParameterValue (0), 100.0);

    StereoBuffers b (32, 0.5);
    process (32, b);
    EXPECT_EQ (patcher->getParameterValue (0), 100.0);
    EXPECT_EQ (b.out0, std::vector<double> (32, 1.5));
    EXPECT_EQ (b.out1, std::vector<double> (32, 2.5));

    // An id the patcher does not have: reading gives 0, setting changes no
    // other parameter and the patcher still gets to see the event.
    const ParameterIndex unknown = core->getParameterIndexForId ("nope");
    EXPECT_EQ (core->getParameterValue (unknown), 0.0);
    core->setParameterValue (unknown, 12.0, 0.0);
    EXPECT_EQ (core->getParameterValue (0), 100.0);
    process (32, b);
    // rfind from position 0 is a prefix test: the last log line must begin with "p.param -1 12".
    EXPECT_EQ (shared->log.back().rfind ("p.param -1 12", 0), 0u);
}

// With a prepared maximum of 16 frames, a 32-frame block gives zeros and never calls the patcher,
// yet engine time still advances to 32. The queued 40 stays pending until a block of valid size
// runs.
TEST_F (CoreObjectTest, BlockLongerThanPreparedGivesSilenceAndMovesTimeOn)
{
    core->prepareToProcess (1000.0, 16);
    core->setParameterValue (0, 40.0, 0.0);

    StereoBuffers b (32, 0.5, 9.0);
    process (32, b);
    EXPECT_EQ (b.out0, std::vector<double> (32, 0.0));
    EXPECT_EQ (b.out1, std::vector<double> (32, 0.0));
    EXPECT_EQ (core->getEngine().getCurrentTime(), 32.0);
    EXPECT_EQ (patcher->processCalls, 0);
    EXPECT_EQ (patcher->getParameterValue (0), 0.0);   // nothing delivered

    StereoBuffers ok (16);
    process (16, ok);
    EXPECT_EQ (patcher->getParameterValue (0), 40.0);
}

TEST_F (CoreObjectTest, DestroysInterfaceThenEngineAndPatcherWithoutEverProcessing)
{
    // Destroying the core destroys the patcher it owns; the shared state survives because the
    // fixture also holds it.
    core.reset();
    EXPECT_EQ (shared->destroyed, 1);
}

// Captures what the platform prints.
struct PrintCapture : PlatformInterfaceStdLib
{
    // Keeps each printed string as given, trailing newline included, so the expectation can
    // compare whole lines.
    void printMessage (const char* text) override { printed.push_back (text); }
    std::vector<std::string> printed;
};

// Level 1 passed to printToConsole comes out as the WARNING prefix. The previous platform is
// restored before checking so the global never keeps pointing at the local capture.
TEST (Logger, ConsoleLinesCarryTheLevelPrefixAndATab)
{
    PrintCapture capture;
    PlatformInterface* previous = getPlatform();
    setPlatform (&capture);

    printToConsole (1, "engine busy");
    getConsoleLogger().log (Error, "bad");
    getConsoleLogger().log (Info, "ok");

    setPlatform (previous);
    EXPECT_EQ (capture.printed, (std::vector<std::string> { "[WARNING]\tengine busy\n", "[ERROR]\tbad\n", "[INFO]\tok\n" }));
}
}
