// The processor with its default sound engine, the Kiln core object running
// the top patcher: the amount really shapes the sound. (Its allocation check
// is in the processor's real-time table, first block included.)

#include <gtest/gtest.h>
#include "KilnSoundEngine.h"
#include "QuorvaneProcessor.h"
#include "runtime/CoreObject.h"
#include <cmath>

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


