#include "AudioPath.h"
#include "RecordingSoundEngine.h"
#include "AllocationCounter.h"
#include <gtest/gtest.h>

namespace
{
    using Kind = RecordingSoundEngine::CallKind;

    struct RecordedPath
    {
        RecordedPath()
        {
            auto owned = std::make_unique<RecordingSoundEngine>();
            engine = owned.get();
            path = std::make_unique<AudioPath> (std::move (owned));
        }
        RecordingSoundEngine* engine;
        std::unique_ptr<AudioPath> path;
    };

    int ownOversamplerLatency (int stages)
    {
        if (stages == 0)
            return 0;
        juce::dsp::Oversampling<float> os (2, (size_t) stages,
                                           juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os.initProcessing (64);
        return (int) os.getLatencyInSamples();
    }

    EngineParams plainParams (float amount = 0.0f)
    {
        EngineParams p;
        p.amount = amount;
        p.gainMatch = false;
        return p;
    }
}

TEST (AudioPath, ConstructionPlaceholders)
{
    RecordedPath r;
    EXPECT_DOUBLE_EQ (r.path->getSampleRate(), 48000.0);
    EXPECT_EQ (r.path->getMaxBlock(), 512);
    EXPECT_EQ (r.path->getStages(), 3);
    EXPECT_EQ (r.path->getFactor(), 8);
    EXPECT_EQ (r.path->getLatency(), 0);
    EXPECT_TRUE (r.engine->getCalls().empty()); // built, not yet prepared
    for (auto* m : { &r.path->inputMeter, &r.path->outputMeter })
        for (auto* v : { &m->rmsDbL, &m->rmsDbR, &m->peakDbL, &m->peakDbR, &m->truePeakMaxDb })
            EXPECT_EQ (v->load(), -120.0f);
}

TEST (AudioPath, PrepareBuildsTheOversamplerAndPreparesTheEngine)
{
    struct Case { int index; int chunk; int stages; int chunkUsed; };
    const Case table[] = {
        { -1, 512, 0, 512 }, { 0, 512, 0, 512 }, { 1, 256, 1, 256 }, { 2, 100, 2, 100 },
        { 3, 512, 3, 512 }, { 4, 64, 4, 64 }, { 7, 64, 4, 64 }, { 2, 8, 2, 16 },
    };
    for (auto c : table)
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", chunk " + juce::String (c.chunk));
        RecordedPath r;
        r.path->prepareAudioPath (44100.0, c.chunk, c.index);
        EXPECT_EQ (r.path->getStages(), c.stages);
        EXPECT_EQ (r.path->getFactor(), 1 << c.stages);
        EXPECT_EQ (r.path->getMaxBlock(), c.chunkUsed);
        EXPECT_EQ (r.path->getLatency(), ownOversamplerLatency (c.stages));

        const auto& calls = r.engine->getCalls();
        ASSERT_EQ (calls.size(), 2u);
        EXPECT_EQ (calls[0].kind, Kind::prepare);
        EXPECT_DOUBLE_EQ (calls[0].sampleRate, 44100.0 * (1 << c.stages));
        EXPECT_EQ (calls[0].maxBlockSize, c.chunkUsed * (1 << c.stages));
        EXPECT_TRUE (calls[0].force);
        EXPECT_EQ (calls[1].kind, Kind::lookUp);
        EXPECT_EQ (r.engine->getLookedUpIds().back(), "quorvane");
    }
}

TEST (AudioPath, ImpulseComesOutLargestAtTheLatency)
{
    // Rates around both oversampling reduction thresholds; the stand-in
    // engine passes the audio through, so only the path's own delay shows.
    for (double rate : { 44100.0, 48000.0, 66000.0, 66001.0, 88200.0, 96000.0, 130000.0, 130001.0, 176400.0, 192000.0 })
    for (int index = 0; index <= 4; ++index)
    {
        SCOPED_TRACE ("rate " + juce::String (rate) + " index " + juce::String (index));
        RecordedPath r;
        r.path->prepareAudioPath (rate, 64, index);
        const int latency = r.path->getLatency();

        // Several chunks, the impulse in the middle of the first, so the
        // peak is found across chunk boundaries.
        const int offset = 10;
        int peakAt = -1;
        float peak = 0.0f;
        juce::AudioBuffer<float> chunk (2, 64);
        for (int c = 0; c < 4; ++c)
        {
            chunk.clear();
            if (c == 0)
                chunk.setSample (0, offset, 1.0f), chunk.setSample (1, offset, 1.0f);
            r.path->renderBlock (chunk, plainParams());
            for (int i = 0; i < 64; ++i)
                if (std::abs (chunk.getSample (0, i)) > peak)
                    peak = std::abs (chunk.getSample (0, i)), peakAt = c * 64 + i;
        }
        EXPECT_EQ (peakAt, offset + latency);
        EXPECT_GT (peak, 0.5f);
    }
}

TEST (AudioPath, FirstChunkSendsTheAmountOnceAndRunsTheEngineOnce)
{
    RecordedPath r;
    r.path->prepareAudioPath (48000.0, 128, 2);
    r.engine->clearCalls();

    juce::AudioBuffer<float> chunk (2, 100);
    chunk.clear();
    r.path->renderBlock (chunk, plainParams (42.0f));

    const auto& calls = r.engine->getCalls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].kind, Kind::setValue);
    EXPECT_EQ (calls[0].index, RecordingSoundEngine::amountIndex);
    EXPECT_DOUBLE_EQ (calls[0].value, 42.0);
    EXPECT_DOUBLE_EQ (calls[0].time, 0.0);
    EXPECT_EQ (calls[1].kind, Kind::process);
    EXPECT_EQ (calls[1].numFrames, 400);

    // Steady: one process call per chunk and nothing sent.
    r.engine->clearCalls();
    r.path->renderBlock (chunk, plainParams (42.0f));
    ASSERT_EQ (r.engine->getCalls().size(), 1u);
    EXPECT_EQ (r.engine->getCalls()[0].kind, Kind::process);

    // Out-of-range amounts are clamped before they are sent.
    RecordedPath clamped;
    clamped.path->prepareAudioPath (48000.0, 128, 0);
    clamped.path->renderBlock (chunk, plainParams (250.0f));
    EXPECT_DOUBLE_EQ (clamped.engine->getCalls()[2].value, 100.0);
}

TEST (AudioPath, AMovingAmountFollowsTheSmoothingCurveInSubBlocks)
{
    RecordedPath r;
    r.path->prepareAudioPath (48000.0, 512, 1); // 2x: sub-blocks of 4 frames
    juce::AudioBuffer<float> chunk (2, 512);
    chunk.clear();
    r.path->renderBlock (chunk, plainParams (0.0f));
    r.engine->clearCalls();

    // 50 ms one-pole steps every two host samples from 0 to 100 take 10240
    // steps (float arithmetic) before they snap to the target; every step
    // differs from the last, so each one is sent.
    int chunks = 0;
    for (; chunks < 100; ++chunks)
    {
        r.path->renderBlock (chunk, plainParams (100.0f));
        if (r.engine->getCurrentValue() == 100.0)
            break;
    }
    ASSERT_LT (chunks, 100);

    int sends = 0;
    double last = 0.0;
    bool sentBeforeEachSubBlock = true;
    Kind previous = Kind::process;
    for (const auto& c : r.engine->getCalls())
    {
        if (c.kind == Kind::setValue)
        {
            ++sends;
            EXPECT_GT (c.value, last);
            last = c.value;
            sentBeforeEachSubBlock &= (previous == Kind::process);
        }
        else if (c.kind == Kind::process)
        {
            EXPECT_EQ (c.numFrames, 4);
        }
        previous = c.kind;
    }
    EXPECT_EQ (sends, 10240);
    EXPECT_DOUBLE_EQ (last, 100.0);
    EXPECT_TRUE (sentBeforeEachSubBlock);
    EXPECT_EQ (r.engine->getDroppedCalls(), 0u);

    // Settled: whole chunks, nothing sent.
    r.engine->clearCalls();
    r.path->renderBlock (chunk, plainParams (100.0f));
    r.engine->clearCalls();
    r.path->renderBlock (chunk, plainParams (100.0f));
    ASSERT_EQ (r.engine->getCalls().size(), 1u);
    EXPECT_EQ (r.engine->getCalls()[0].numFrames, 1024);
}

TEST (AudioPath, PreparingAgainForgetsTheAmountSent)
{
    RecordedPath r;
    r.path->prepareAudioPath (48000.0, 64, 0);
    juce::AudioBuffer<float> chunk (2, 64);
    chunk.clear();
    r.path->renderBlock (chunk, plainParams (30.0f));
    r.path->prepareAudioPath (48000.0, 64, 3);
    r.engine->clearCalls();
    r.path->renderBlock (chunk, plainParams (30.0f));
    ASSERT_GE (r.engine->getCalls().size(), 2u);
    EXPECT_EQ (r.engine->getCalls()[0].kind, Kind::setValue);
    EXPECT_DOUBLE_EQ (r.engine->getCalls()[0].value, 30.0);
    EXPECT_EQ (r.engine->getCalls()[1].numFrames, 512);
}

TEST (AudioPath, BypassIsTheInputDelayedByTheLatency)
{
    for (int index : { 0, 2, 4 })
    {
        SCOPED_TRACE ("index " + juce::String (index));
        RecordedPath r;
        r.path->prepareAudioPath (48000.0, 32, index);
        const int latency = r.path->getLatency();
        EngineParams p = plainParams();
        p.bypass = true;
        p.inputGainDb = 12.0f; // the dry signal is taken before any gain

        std::vector<float> in, out;
        juce::Random random (7);
        juce::AudioBuffer<float> chunk (2, 32);
        for (int c = 0; c < 8; ++c)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float v = random.nextFloat() - 0.5f;
                in.push_back (v);
                chunk.setSample (0, i, v);
                chunk.setSample (1, i, -v);
            }
            r.path->renderBlock (chunk, p);
            for (int i = 0; i < 32; ++i)
            {
                out.push_back (chunk.getSample (0, i));
                ASSERT_EQ (chunk.getSample (1, i), -chunk.getSample (0, i));
            }
        }
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i >= (size_t) latency ? in[i - (size_t) latency] : 0.0f) << i;
    }
}

TEST (RecordingSoundEngine, PassesAudioAndNeverGrowsItsLog)
{
    RecordingSoundEngine engine (4);
    engine.prepareToProcess (96000.0, 64, true);
    EXPECT_EQ (engine.getParameterIndexForId ("quorvane"), 0);
    EXPECT_EQ (engine.getParameterIndexForId ("other"), -1);
    double inL[3] = { 1, 2, 3 }, inR[3] = { -1, -2, -3 }, outL[3] {}, outR[3] {};
    const double* in[] = { inL, inR };
    double* out[] = { outL, outR };

    testsupport::AllocationCounter::Scope scope;
    engine.process (in, 2, out, 2, 3);
    engine.setParameterValue (0, 150.0, 0.0);
    engine.process (in, 2, out, 2, 3);
    EXPECT_EQ (scope.count(), 0u);

    EXPECT_EQ (outL[2], 3.0);
    EXPECT_EQ (outR[1], -2.0);
    EXPECT_EQ (engine.getCalls().size(), 4u);
    EXPECT_EQ (engine.getDroppedCalls(), 2u);
    EXPECT_EQ (engine.getCurrentValue(), 100.0);
}
