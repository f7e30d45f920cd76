/*
 * Tests NullPatcher, a patcher with no parameters, no inputs and two outputs that it fills with
 * silence. Its queries return zero, empty strings or null, and prepareToProcess records the sample
 * rate and block size. process writes zeros to the first frames samples of each output without
 * allocating. State, presets and events are accepted and ignored, and setEngineAndParent stores
 * both pointers as given.
 */
#include "runtime/NullPatcher.h"
#include "runtime/PatcherState.h"
#include "RecordingTarget.h"
#include "AllocationCounter.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
using namespace Kiln;

TEST (NullPatcher, NoParametersTwoSilentOutputs)
{
    // Allocated with new because destroy, at the end of this test, deletes the object itself.
    auto* patcher = new NullPatcher();
    EXPECT_EQ (patcher->getNumParameters(), 0);
    EXPECT_STREQ (patcher->getParameterName (0), "");
    EXPECT_STREQ (patcher->getParameterId (0), "");
    EXPECT_EQ (patcher->getParameterValue (0), 0.0);
    EXPECT_EQ (patcher->getParameterNormalized (0), 0.0);
    // With no parameters there is nothing to constrain against, so the value comes back as given.
    EXPECT_EQ (patcher->constrainParameterValue (0, 12.5), 12.5);
    EXPECT_EQ (patcher->getNumInputChannels(), 0u);
    EXPECT_EQ (patcher->getNumOutputChannels(), 2u);
    EXPECT_EQ (patcher->getNumMidiInputPorts(), 0u);
    EXPECT_EQ (patcher->getNumMidiOutputPorts(), 0u);
    EXPECT_EQ (patcher->getNumDataRefs(), 0);
    EXPECT_EQ (patcher->getDataRef (0), nullptr);
    EXPECT_STREQ (patcher->resolveTag (123), "");
    EXPECT_EQ (patcher->getNumReservedRecords(), 0u);
    EXPECT_STREQ (patcher->getReservedRecord (5).text, "");
    EXPECT_EQ (patcher->getReservedRecord (5).number, 2);
    EXPECT_FALSE (patcher->hasFixedBlockSize());

    ParameterInfo info;
    info.max = 77;
    // Writes nothing into info, so the preset max of 77 survives.
    patcher->getParameterInfo (0, &info);
    EXPECT_EQ (info.max, 77.0);                           // left unchanged

    EXPECT_EQ (patcher->getSampleRate(), 0.0);
    EXPECT_EQ (patcher->getMaxBlockSize(), 0u);
    patcher->prepareToProcess (96000.0, 256, true);
    EXPECT_EQ (patcher->getSampleRate(), 96000.0);
    EXPECT_EQ (patcher->getMaxBlockSize(), 256u);

    std::vector<double> left (64, 0.7), right (64, -0.3), spare (64, 0.9);
    const double in[4] = { 1, 1, 1, 1 };
    const double* inputs[] = { in, in };
    double* outputs[] = { left.data(), right.data() };
    {
        testsupport::AllocationCounter::Scope noAllocations;
        // Forty-eight frames into 64-sample buffers, so the untouched tail shows where writing
        // stops.
        patcher->process (inputs, 2, outputs, 2, 48);
        EXPECT_EQ (noAllocations.count(), 0u);
    }
    for (int i = 0; i < 48; ++i)
    {
        ASSERT_EQ (left[static_cast<std::size_t> (i)], 0.0);
        ASSERT_EQ (right[static_cast<std::size_t> (i)], 0.0);
    }
    EXPECT_EQ (left[48], 0.7);                            // only `frames` samples are written

    double* three[] = { left.data(), right.data(), spare.data() };
    // Zero frames with three outputs: the third buffer's first sample must still hold 0.9.
    patcher->process (nullptr, 0, three, 3, 0);           // zero frames: nothing written
    EXPECT_EQ (spare[0], 0.9);

    patcher->destroy();                                   // deletes itself (checked by ASan)
}

TEST (NullPatcher, StateAndEventsAreIgnored)
{
    NullPatcher patcher;
    PatcherState state;
    patcher.initializeWithState (state);
    patcher.getPreset (state);
    EXPECT_TRUE (state.isEmpty());
    state.add ("value", 3.0);
    patcher.setPreset (0, state);
    // extractState neither clears nor fills the state, so the one added entry is still the only
    // one.
    patcher.extractState (state);
    EXPECT_EQ (state.size(), 1u);

    PatcherEventTarget* face = patcher.getEventTarget();
    face->processParameterEvent (0, 1, 0);
    face->processNumMessage (1, 2, 0, 3);
    face->processParameterBangEvent (0, 0);
    EXPECT_EQ (patcher.getParameterValue (0), 0.0);
}

TEST (NullPatcher, EngineLinkStartsEmpty)
{
    NullPatcher patcher;
    EXPECT_EQ (patcher.getEngine(), nullptr);
    EXPECT_EQ (patcher.getParentTarget(), nullptr);
    testkiln::RecordingTarget parent;
    // Only an address for the pointer round trip; the test never calls through it.
    auto* fakeEngine = reinterpret_cast<EngineInterface*> (&parent);
    patcher.setEngineAndParent (fakeEngine, &parent);
    EXPECT_EQ (patcher.getEngine(), fakeEngine);
    EXPECT_EQ (patcher.getParentTarget(), &parent);
}
}
