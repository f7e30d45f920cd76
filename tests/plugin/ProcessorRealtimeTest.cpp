#include <gtest/gtest.h>
#include "QuorvaneProcessor.h"
#include "RecordingSoundEngine.h"
#include "AllocationCounter.h"
#include <cmath>
#include <random>
#include <thread>

namespace
{
using Kind = RecordingSoundEngine::CallKind;

struct ProcessorRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingSoundEngine* engine = nullptr;
    std::unique_ptr<QuorvaneProcessor> proc;
    juce::MidiBuffer midi;

    // With the recording stand-in, or (kiln) with the product's own engine.
    explicit ProcessorRig (bool kiln = false)
    {
        if (! kiln)
            setSoundEngineFactory ([this] {
                auto e = std::make_unique<RecordingSoundEngine>();
                engine = e.get();
                return std::unique_ptr<SoundEngine> (std::move (e));
            });
        proc = std::make_unique<QuorvaneProcessor>();
    }

    ~ProcessorRig()
    {
        proc.reset();
        setSoundEngineFactory ({});
    }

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

    void process (juce::AudioBuffer<float>& buffer) { proc->processBlock (buffer, midi); }
};

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float level)
{
    std::uniform_real_distribution<float> d (-level, level);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, d (rng));
}
}

// From the first block after prepareToPlay on, the audio thread never touches
// the heap: for the stand-in engine and the product's engine, at every
// factor, with the host calling from a second and a third thread in turn,
// with 200 values waiting in the engine's queue, with the amount gliding, the
// gain match measuring and a clipper character crossfade running.
TEST (ProcessorRealtime, NoAllocationInProcessBlock)
{
    for (bool kiln : { false, true })
        for (int choice = 0; choice <= 4; ++choice)
        {
            SCOPED_TRACE (::testing::Message() << (kiln ? "Kiln" : "stand-in") << ", oversampling choice " << choice);
            ProcessorRig rig (kiln);
            rig.set ("Oversampling", (float) choice);
            rig.set ("AutoGainComp", 1.0f);
            rig.set ("Clip", 1.0f);
            rig.set ("quorvane", 0.0f);
            rig.prepare (48000.0, 512);
            ASSERT_EQ (rig.proc->audioPath.getFactor(), 1 << choice);

            juce::AudioBuffer<float> buffer (2, 512);
            std::mt19937 rng (5);
            // Each thread counts its own allocations; joining orders the
            // threads' calls as the host's callback lock does.
            std::size_t allocations = 0;
            auto block = [&]
            {
                fillNoise (buffer, rng, 0.5f);
                testsupport::AllocationCounter::Scope scope;
                rig.process (buffer);
                allocations += scope.count();
            };

            block(); // the first block counts
            EXPECT_EQ (allocations, 0u) << "first block";

            for (float amount : { 40.0f, 70.0f })
            {
                std::thread host ([&] { rig.set ("quorvane", amount); block(); block(); });
                host.join();
            }
            EXPECT_EQ (allocations, 0u) << "second and third thread";

            auto& engine = rig.proc->audioPath.getEngine();
            const auto index = engine.getParameterIndexForId ("quorvane");
            {
                testsupport::AllocationCounter::Scope scope;
                for (int i = 0; i < 200; ++i)
                    engine.setParameterValue (index, (double) (i % 101), 0.0);
                allocations += scope.count();
            }
            block();
            EXPECT_EQ (allocations, 0u) << "200 queued values";

            rig.set ("quorvane", 100.0f);
            rig.set ("ClipMode", 1.0f);
            for (int n = 0; n < 24; ++n)
            {
                if (n == 12)
                    rig.set ("ClipMode", 2.0f); // a second crossfade while the amount still moves
                block();
            }
            EXPECT_EQ (allocations, 0u);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));

            // The glide was really running: sub-blocks and sends in those blocks.
            if (! kiln)
            {
                std::size_t sends = 0;
                for (const auto& c : rig.engine->getCalls())
                    sends += c.kind == Kind::setValue ? 1 : 0;
                EXPECT_GT (sends, 300u);
            }
        }
}

// Noise, silence after a loud signal, and DC, at three rates and block sizes
// from 1 to 4096 (also changing from call to call): never a NaN, an infinity
// or a subnormal sample.
TEST (ProcessorRealtime, OutputStaysFiniteAndNormal)
{
    const std::vector<std::vector<int>> plans { { 1 }, { 33 }, { 512 }, { 4096 }, { 1, 4096, 17, 511, 2048, 3, 256, 1000 } };
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& plan : plans)
        {
            SCOPED_TRACE (::testing::Message() << fs << " Hz, first block " << plan[0] << ", " << plan.size() << " sizes");
            ProcessorRig rig;
            rig.set ("quorvane", 60.0f);
            rig.set ("Clip", 1.0f);
            rig.set ("ClipMode", 1.0f);
            rig.set ("InputGain", 18.0f);
            rig.prepare (fs, *std::max_element (plan.begin(), plan.end()));

            // Short blocks cost a full oversampler pass each: keep their stretch short.
            const int segment = plan.size() == 1 && plan[0] < 64 ? 4000 : 24000;
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> d (-1.0f, 1.0f);
            auto input = [&] (long t) -> float {
                if (t < segment) return d (rng);                 // noise
                if (t < 2 * segment) return t % 2 ? 1.0f : -1.0f; // loud
                if (t < 5 * segment) return 0.0f;               // silence after it
                return 0.25f;                                    // DC
            };
            const long total = 6L * segment;
            long t = 0;
            size_t next = 0;
            juce::AudioBuffer<float> buffer (2, 4096);
            long bad = 0;
            while (t < total)
            {
                const int n = (int) std::min<long> (plan[next++ % plan.size()], total - t);
                buffer.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const float x = input (t + i);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, -x);
                }
                rig.process (buffer);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float y = buffer.getSample (ch, i);
                        if (! std::isfinite (y) || std::fpclassify (y) == FP_SUBNORMAL)
                            ++bad;
                    }
                t += n;
            }
            EXPECT_EQ (bad, 0);
        }
}

TEST (ProcessorRealtime, OversamplingChangeReprepares)
{
    ProcessorRig rig;
    rig.set ("quorvane", 37.0f);
    rig.prepare (48000.0, 512);
    ASSERT_EQ (rig.proc->audioPath.getFactor(), 8);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    rig.process (buffer);

    rig.engine->clearCalls();
    rig.set ("Oversampling", 4.0f);
    rig.proc->handleUpdateNowIfNeeded();
    const auto setup = rig.engine->getCalls();
    ASSERT_EQ (setup.size(), 2u);
    EXPECT_EQ (setup[0].kind, Kind::prepare);
    EXPECT_EQ (setup[0].sampleRate, 48000.0 * 16);
    EXPECT_EQ (setup[0].maxBlockSize, 512 * 16);
    EXPECT_TRUE (setup[0].force);
    EXPECT_EQ (setup[1].kind, Kind::lookUp);
    EXPECT_EQ (rig.proc->getLatencySamples(), rig.proc->audioPath.getLatency());

    rig.engine->clearCalls();
    rig.process (buffer);
    const auto calls = rig.engine->getCalls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].kind, Kind::setValue);
    EXPECT_EQ (calls[0].value, 37.0);
    EXPECT_EQ (calls[1].kind, Kind::process);
    EXPECT_EQ (calls[1].numFrames, 512 * 16);
}

// A host that hands over NaN or infinity must not poison the chain: NaN
// counts as the lower bound, infinities as the bounds, and the amount is
// sent once, not again on every sub-block.
TEST (ProcessorRealtime, NonFiniteParameterValuesAreContained)
{
    ProcessorRig rig;
    rig.set ("AutoGainComp", 0.0f);
    rig.prepare (48000.0, 256);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rig.proc->apvts.getRawParameterValue ("quorvane")->store (nan);
    rig.proc->apvts.getRawParameterValue ("InputGain")->store (nan);
    rig.proc->apvts.getRawParameterValue ("OutputGain")->store (inf);
    rig.proc->apvts.getRawParameterValue ("ClipKnee")->store (nan);
    rig.proc->apvts.getRawParameterValue ("ClipMode")->store (inf);

    juce::AudioBuffer<float> buffer (2, 256);
    rig.engine->clearCalls();
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 256; ++i)
        {
            const float x = 0.5f * (float) std::sin (0.05 * (block * 256 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        rig.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    // -42 dB in and +42 dB out: unity overall once past the latency.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 256), 0.5f, 0.02f);

    std::size_t sends = 0, processes = 0;
    for (const auto& c : rig.engine->getCalls())
    {
        if (c.kind == Kind::setValue) { ++sends; EXPECT_EQ (c.value, 0.0); }
        if (c.kind == Kind::process) ++processes;
    }
    EXPECT_EQ (sends, 1u);
    EXPECT_EQ (processes, 40u);
}
