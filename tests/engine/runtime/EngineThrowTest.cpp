#include "EngineFixture.h"
#include "runtime/DataRef.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
using namespace Kiln;
using namespace testkiln;

// The engine catches nothing: an exception from the patcher reaches the
// caller of process. On its way out the engine must still end the block as a
// block ends, or the next block (and anything outside one) would run on a
// half-finished state: inside the patcher's audio call, writing MIDI into a
// list the caller has long dropped, with the data-reference hooks unpaired
// and time standing still.
class EngineThrows : public EngineFixture
{
protected:
    enum class Where { dispatch, patcherProcess };

    void run (Where where)
    {
        table.setName ("table");
        auto* p = new TestPatcher ({ "a" }, shared);
        p->dataRefs = { &table };
        patcher = p;
        engine.setPatcher (TestPatcher::own (p));
        prepare();
        processBlock();   // start-up
        ASSERT_EQ (engine.getExternalDataRefs().size(), 1u);

        bool armed = true;
        auto failOnce = [&armed]
        {
            if (armed)
            {
                armed = false;
                throw std::runtime_error ("patch failed");
            }
        };
        if (where == Where::dispatch)
        {
            p->onParameter = [&] (TestPatcher&, ParameterIndex, ParameterValue, MillisecondTime) { failOnce(); };
            engine.scheduleParameterChange (0, 30.0, 0.0);   // due in the next block
        }
        else
        {
            p->onProcess = [&] (TestPatcher&, Index) { failOnce(); };
        }

        table.touched = true;   // as the patcher marks a buffer it wrote
        const int callsBefore = p->processCalls;
        StereoBuffers b (blockSize);
        MidiEventList midiOut;
        EXPECT_THROW (engine.process (b.ins, 2, b.outs, 2, blockSize, nullptr, &midiOut), std::runtime_error);

        EXPECT_FALSE (engine.isInProcess());
        EXPECT_EQ (engine.getCurrentTime(), 20.0);   // moved past the failed block
        EXPECT_FALSE (table.touched);                // the end-of-block hook ran
        // Outside a block, MIDI has nowhere to go: not into the caller's list.
        p->engine().sendMidiEvent (0, 0x90, 60, 100, 0.0);
        EXPECT_TRUE (midiOut.empty());

        // The next block runs as usual, from where the failed one ended.
        processBlock();
        EXPECT_EQ (engine.getCurrentTime(), 30.0);
        EXPECT_FALSE (engine.isInProcess());
        EXPECT_EQ (p->processCalls, callsBefore + (where == Where::dispatch ? 1 : 2));
        if (where == Where::dispatch)
        {
            EXPECT_EQ (p->getParameterValue (0), 30.0);   // taken before it threw
        }
    }

    DataRef table;
};

TEST_F (EngineThrows, AThrowInDispatchLeavesTheBlockAsABlockEnds)
{
    run (Where::dispatch);
}

TEST_F (EngineThrows, AThrowFromThePatchersAudioCallLeavesTheBlockAsABlockEnds)
{
    run (Where::patcherProcess);
}
}
