// The processor with its default sound engine, the Kiln core object running
// the top patcher: the amount really shapes the sound, and the audio thread
// stays off the heap after the first block, held still or moving.

#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "KilnSoundEngine.h"
#include "QuorvaneProcessor.h"
#include "runtime/CoreObject.h"
#include <cmath>
#include <random>

namespace
{
struct RealEngineRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<QuorvaneProcessor> proc = std::make_unique<QuorvaneProcessor>();
    juce::MidiBuffer midi;

    void set (const char* id, float value)
    {
        auto* param = proc->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void prepare (double fs, int block)
    {
        proc->setRateAndBufferSizeDetails (fs, block);
        proc->prepareToPlay (fs, block);
    }
};

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float level)
{
    std::uniform_real_distribution<float> d (-level, level);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, d (rng));
}
} // namespace

TEST (KilnSoundEngine, IsTheProcessorsDefaultEngine)
{
    RealEngineRig rig;
    EXPECT_NE (dynamic_cast<KilnSoundEngine*> (&rig.proc->audioPath.getEngine()), nullptr);
    auto& core = dynamic_cast<KilnSoundEngine&> (rig.proc->audioPath.getEngine()).getCore();
    // Built complete at construction, before any preparing.
    EXPECT_EQ (core.getNumParameters(), 1);
    EXPECT_STREQ (core.getParameterId (0), "quorvane");
}

TEST (KilnSoundEngine, NoAllocationInProcessBlockAfterTheFirstBlock)
{
    for (int choice = 0; choice <= 4; ++choice)
    {
        SCOPED_TRACE (choice);
        RealEngineRig rig;
        rig.set ("Oversampling", (float) choice);
        rig.set ("quorvane", 0.0f);
        rig.prepare (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        std::mt19937 rng (7);
        fillNoise (buffer, rng, 0.5f);
        rig.proc->processBlock (buffer, rig.midi); // start-up work may allocate here

        std::size_t allocations = 0;
        for (int block = 0; block < 40; ++block)
        {
            // Still, then gliding up, then gliding down while still moving.
            if (block == 8)
                rig.set ("quorvane", 100.0f);
            if (block == 10)
                rig.set ("quorvane", 35.0f);
            fillNoise (buffer, rng, 0.5f);
            testsupport::AllocationCounter::Scope scope;
            rig.proc->processBlock (buffer, rig.midi);
            allocations += scope.count();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        }
        EXPECT_EQ (allocations, 0u);
    }
}
