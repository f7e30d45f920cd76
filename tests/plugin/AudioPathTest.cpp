#include "AudioPath.h"
#include "RecordingSoundEngine.h"
#include "AllocationCounter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <thread>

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

// One path prepared again and again through the table: each preparation
// builds the oversampler for the index (exact latency per stage count),
// prepares the engine for the oversampled rate and chunk and looks up the
// amount.
TEST (AudioPath, PrepareBuildsTheOversamplerAndPreparesTheEngine)
{
    struct Case { double rate; int index; int chunk; int stages; int chunkUsed; };
    const Case table[] = {
        { 44100.0, -1, 512, 0, 512 }, { 44100.0, 0, 512, 0, 512 }, { 44100.0, 1, 256, 1, 256 },
        { 48000.0, 2, 100, 2, 100 }, { 48000.0, 3, 512, 3, 512 }, { 44100.0, 4, 64, 4, 64 },
        { 44100.0, 7, 64, 4, 64 }, { 48000.0, 2, 8, 2, 16 }, { 44100.0, 3, 256, 3, 256 },
    };
    RecordedPath r;
    std::map<int, int> latencyByStages;
    for (auto c : table)
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", chunk " + juce::String (c.chunk));
        r.engine->clearCalls();
        r.path->prepareAudioPath (c.rate, c.chunk, c.index);
        EXPECT_EQ (r.path->getStages(), c.stages);
        EXPECT_EQ (r.path->getFactor(), 1 << c.stages);
        EXPECT_EQ (r.path->getMaxBlock(), c.chunkUsed);
        EXPECT_EQ (r.path->getLatency(), ownOversamplerLatency (c.stages));
        latencyByStages[c.stages] = r.path->getLatency();

        const auto& calls = r.engine->getCalls();
        ASSERT_EQ (calls.size(), 2u);
        EXPECT_EQ (calls[0].kind, Kind::prepare);
        EXPECT_DOUBLE_EQ (calls[0].sampleRate, c.rate * (1 << c.stages));
        EXPECT_EQ (calls[0].maxBlockSize, c.chunkUsed * (1 << c.stages));
        EXPECT_TRUE (calls[0].force);
        EXPECT_EQ (calls[1].kind, Kind::lookUp);
        EXPECT_EQ (r.engine->getLookedUpIds().back(), "quorvane");
    }

    // None without oversampling; more stages, more latency.
    EXPECT_EQ (latencyByStages[0], 0);
    for (int stages = 1; stages <= 4; ++stages)
        EXPECT_GT (latencyByStages[stages], latencyByStages[stages - 1]) << stages;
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

// The first chunk after preparing sends the amount (clamped) once, at time
// 0, before one engine call over the whole oversampled chunk; a steady chunk
// after it sends nothing and calls the engine once.
TEST (AudioPath, FirstChunkSendsTheAmountOnceAndRunsTheEngineOnce)
{
    struct Case { int index; int maxChunk; int chunk; float amount; double sent; int frames; };
    const Case table[] = {
        { 2, 128, 100, 42.0f, 42.0, 400 },
        { 3, 512, 512, 42.0f, 42.0, 4096 },
        { 0, 128, 128, 250.0f, 100.0, 128 },
        { 1, 64, 64, -3.0f, 0.0, 128 },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", amount " + juce::String (c.amount));
        RecordedPath r;
        r.path->prepareAudioPath (48000.0, c.maxChunk, c.index);
        r.engine->clearCalls();

        juce::AudioBuffer<float> chunk (2, c.chunk);
        chunk.clear();
        r.path->renderBlock (chunk, plainParams (c.amount));

        const auto& calls = r.engine->getCalls();
        ASSERT_EQ (calls.size(), 2u);
        EXPECT_EQ (calls[0].kind, Kind::setValue);
        EXPECT_EQ (calls[0].index, RecordingSoundEngine::amountIndex);
        EXPECT_EQ (calls[0].value, c.sent);
        EXPECT_EQ (calls[0].time, 0.0);
        EXPECT_EQ (calls[1].kind, Kind::process);
        EXPECT_EQ (calls[1].numFrames, c.frames);

        r.engine->clearCalls();
        r.path->renderBlock (chunk, plainParams (c.amount));
        ASSERT_EQ (r.engine->getCalls().size(), 1u);
        EXPECT_EQ (r.engine->getCalls()[0].kind, Kind::process);
        EXPECT_EQ (r.engine->getCalls()[0].numFrames, c.frames);
    }
}

// 0 -> 100 at 48 kHz: a send before each sub-block of two host samples
// (2 x factor engine frames) along the 50 ms curve: 10240 sends (computed
// independently, float steps), the first ones given below, the last exactly
// 100; the rest of the arriving chunk still in sub-blocks without sends;
// then one call per chunk and no sends.
TEST (AudioPath, AMovingAmountFollowsTheSmoothingCurveInSubBlocks)
{
    struct Case { int index; int chunk; int subBlock; int chunksToArrive; };
    const Case table[] = {
        { 1, 512, 4, 40 },    // 20480 host samples: exactly 40 chunks
        { 3, 500, 16, 41 },   // the 41st chunk still has sub-blocks left after the last send
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", chunk " + juce::String (c.chunk));
        RecordedPath r;
        r.path->prepareAudioPath (48000.0, 512, c.index);
        const int framesPerChunk = c.chunk << c.index;
        juce::AudioBuffer<float> chunk (2, c.chunk);
        chunk.clear();
        r.path->renderBlock (chunk, plainParams (0.0f));

        std::vector<double> sends;
        int chunks = 0;
        bool arrived = false;
        while (! arrived && chunks < 100)
        {
            r.engine->clearCalls();
            r.path->renderBlock (chunk, plainParams (100.0f));
            ++chunks;
            const auto& calls = r.engine->getCalls();
            ASSERT_EQ (r.engine->getDroppedCalls(), 0u);
            int frames = 0;
            bool sentInThisChunk = false;
            for (size_t i = 0; i < calls.size(); ++i)
            {
                if (calls[i].kind == Kind::setValue)
                {
                    ASSERT_FALSE (arrived) << "a send after the amount arrived";
                    ASSERT_LT (i + 1, calls.size());
                    ASSERT_EQ (calls[i + 1].kind, Kind::process) << "each send goes before its sub-block";
                    sends.push_back (calls[i].value);
                    sentInThisChunk = true;
                    arrived = calls[i].value == 100.0;
                }
                else
                {
                    ASSERT_EQ (calls[i].kind, Kind::process);
                    ASSERT_EQ (calls[i].numFrames, c.subBlock);
                    frames += calls[i].numFrames;
                }
            }
            ASSERT_TRUE (sentInThisChunk);
            ASSERT_EQ (frames, framesPerChunk);
        }
        ASSERT_TRUE (arrived);
        EXPECT_EQ (chunks, c.chunksToArrive);
        EXPECT_EQ (sends.size(), 10240u);
        EXPECT_NEAR (sends[0], 0.08329862356185913, 1e-9);
        EXPECT_NEAR (sends[1], 0.1665278673171997, 1e-9);
        for (size_t i = 1; i < sends.size(); ++i)
            ASSERT_GT (sends[i], sends[i - 1]);
        EXPECT_EQ (sends.back(), 100.0);

        r.engine->clearCalls();
        r.path->renderBlock (chunk, plainParams (100.0f));
        ASSERT_EQ (r.engine->getCalls().size(), 1u);
        EXPECT_EQ (r.engine->getCalls()[0].kind, Kind::process);
        EXPECT_EQ (r.engine->getCalls()[0].numFrames, framesPerChunk);
    }
}

// Preparing again, at another factor or rate, forgets the amount sent: the
// next chunk sends it again before one call over the new chunk size.
TEST (AudioPath, PreparingAgainForgetsTheAmountSent)
{
    struct Case { double rate; int chunk; int fromIndex; int toIndex; float amount; };
    const Case table[] = {
        { 48000.0, 64, 0, 3, 30.0f },
        { 44100.0, 256, 3, 4, 64.0f },
        { 96000.0, 128, 2, 2, 17.0f },   // same settings again still forgets
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE ("from " + juce::String (c.fromIndex) + " to " + juce::String (c.toIndex));
        RecordedPath r;
        r.path->prepareAudioPath (c.rate, c.chunk, c.fromIndex);
        juce::AudioBuffer<float> chunk (2, c.chunk);
        chunk.clear();
        r.path->renderBlock (chunk, plainParams (c.amount));
        r.path->renderBlock (chunk, plainParams (c.amount));

        r.path->prepareAudioPath (c.rate, c.chunk, c.toIndex);
        r.engine->clearCalls();
        r.path->renderBlock (chunk, plainParams (c.amount));
        const auto& calls = r.engine->getCalls();
        ASSERT_EQ (calls.size(), 2u);
        EXPECT_EQ (calls[0].kind, Kind::setValue);
        EXPECT_EQ (calls[0].value, (double) c.amount);
        EXPECT_EQ (calls[1].kind, Kind::process);
        EXPECT_EQ (calls[1].numFrames, c.chunk << c.toIndex);
    }
}

// Bypassed from the first chunk, the output is the raw input (before the
// input gain, whatever the processing would do) delayed by exactly the
// reported latency, bit for bit, each side on its own; chunk sizes that do
// not divide the dry ring included.
TEST (AudioPath, BypassIsTheInputDelayedByTheLatency)
{
    struct Case { int index; int maxChunk; int chunk; int total; };
    const Case table[] = {
        { -1, 512, 300, 24000 }, { 0, 512, 300, 24000 }, { 1, 512, 300, 24000 }, { 2, 512, 300, 24000 },
        { 3, 512, 300, 24000 }, { 4, 512, 300, 24000 }, { 0, 32, 32, 256 }, { 2, 32, 32, 256 }, { 4, 32, 32, 256 },
    };
    EngineParams p = plainParams (70.0f);
    p.bypass = true;
    p.inputGainDb = 12.0f;
    p.clip = true;
    p.gainMatch = true;

    for (const auto& c : table)
    {
        SCOPED_TRACE ("index " + juce::String (c.index) + ", chunk " + juce::String (c.chunk));
        RecordedPath r;
        r.path->prepareAudioPath (48000.0, c.maxChunk, c.index);
        const auto latency = (size_t) r.path->getLatency();

        std::vector<float> inL, inR, outL, outR;
        juce::Random random (7);
        juce::AudioBuffer<float> chunk (2, c.chunk);
        for (int done = 0; done < c.total; done += c.chunk)
        {
            const int n = std::min (c.chunk, c.total - done);
            chunk.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                inL.push_back (random.nextFloat() * 2.0f - 1.0f);
                inR.push_back (random.nextFloat() - 0.5f);
                chunk.setSample (0, i, inL.back());
                chunk.setSample (1, i, inR.back());
            }
            r.path->renderBlock (chunk, p);
            for (int i = 0; i < n; ++i)
            {
                outL.push_back (chunk.getSample (0, i));
                outR.push_back (chunk.getSample (1, i));
            }
        }
        for (size_t t = 0; t < outL.size(); ++t)
        {
            ASSERT_EQ (outL[t], t >= latency ? inL[t - latency] : 0.0f) << t;
            ASSERT_EQ (outR[t], t >= latency ? inR[t - latency] : 0.0f) << t;
        }
    }
}

namespace
{
    // Passes audio through like the recorder, but throws from one chosen
    // process call, as the engine does when its patch fails.
    class ThrowingOnceEngine : public RecordingSoundEngine
    {
    public:
        struct Failure {};

        void process (const double* const* inputs, int numInputs, double* const* outputs, int numOutputs,
                      int numFrames) override
        {
            if (processCallsSeen++ == failOnCall)
            {
                // Output written before failing, as an engine leaves it when
                // it fails midway: the path must not pass any of it on.
                for (int c = 0; c < numOutputs; ++c)
                    std::fill (outputs[c], outputs[c] + numFrames, 1.0e9);
                throw Failure {};
            }
            RecordingSoundEngine::process (inputs, numInputs, outputs, numOutputs, numFrames);
        }

        int failOnCall = -1;
        int processCallsSeen = 0;
    };

    // What a failed block must sound like: an engine that passes audio
    // through, but whose output is silence while `silent` is set.
    class SilencedEngine : public RecordingSoundEngine
    {
    public:
        void process (const double* const* inputs, int numInputs, double* const* outputs, int numOutputs,
                      int numFrames) override
        {
            RecordingSoundEngine::process (inputs, numInputs, outputs, numOutputs, numFrames);
            if (silent)
                for (int c = 0; c < numOutputs; ++c)
                    std::fill (outputs[c], outputs[c] + numFrames, 0.0);
        }

        bool silent = false;
    };

    // A sine of 0.5 on the left and a cosine of 0.25 on the right, running on
    // from chunk to chunk.
    struct SineSource
    {
        double phase = 0.0;

        void fill (juce::AudioBuffer<float>& chunk)
        {
            for (int i = 0; i < chunk.getNumSamples(); ++i, phase += 0.05)
            {
                chunk.setSample (0, i, (float) (0.5 * std::sin (phase)));
                chunk.setSample (1, i, (float) (0.25 * std::cos (phase)));
            }
        }
    };

    std::array<float, 5> meterFields (const MeterData& m)
    {
        return { m.rmsDbL.load(), m.rmsDbR.load(), m.peakDbL.load(), m.peakDbR.load(), m.truePeakMaxDb.load() };
    }
}

// A throwing engine costs only its own contribution to the block: the path
// runs on as if the engine had put out silence, so the dry signal and the
// bypass crossfade are untouched. Each run goes side by side with a twin whose
// engine is silent for that block instead of throwing; output and all meter
// fields must match the twin bit for bit, in the failed block and after it.
// Against values worked out here: bypassed, the failed block is the input
// delayed by the latency; mid-fade, it is the crossfade law (20 ms one-pole
// at the host rate) between that dry signal and the unbypassed run's output;
// with no oversampling and nothing after the engine, unbypassed, it is silent.
TEST (AudioPath, AnEngineThatThrowsLosesOnlyItsOwnContribution)
{
    constexpr int chunkSize = 256, chunks = 5, failingChunk = 2;
    enum Mode { unbypassed, bypassed, fading, numModes };   // fading: Bypass on from chunk 1
    const char* modeNames[] = { "not bypassed", "bypassed", "mid-fade" };

    struct Case { const char* what; int index; int latency; bool gainMatchAndClip; };
    const Case table[] = {
        { "no oversampling", -1, 0, false },
        { "8x", 3, 65, false },
        { "8x, gain match and clipper", 3, 65, true },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        EngineParams params = plainParams (50.0f);
        params.gainMatch = c.gainMatchAndClip;
        params.clip = c.gainMatchAndClip;
        params.clipMode = 1;

        struct Run
        {
            ThrowingOnceEngine* throwing;
            SilencedEngine* silenced;
            std::unique_ptr<AudioPath> path, twin;
            std::vector<float> outL, outR;   // the failed chunk as the host gets it
        };
        std::array<Run, numModes> runs;
        for (auto& run : runs)
        {
            auto throwing = std::make_unique<ThrowingOnceEngine>();
            auto silenced = std::make_unique<SilencedEngine>();
            run.throwing = throwing.get();
            run.silenced = silenced.get();
            run.path = std::make_unique<AudioPath> (std::move (throwing));
            run.twin = std::make_unique<AudioPath> (std::move (silenced));
            run.path->prepareAudioPath (48000.0, chunkSize, c.index);
            run.twin->prepareAudioPath (48000.0, chunkSize, c.index);
            ASSERT_EQ (run.path->getLatency(), c.latency);
        }

        std::vector<float> inL, inR;
        SineSource source;
        juce::AudioBuffer<float> input (2, chunkSize), chunk (2, chunkSize), twinChunk (2, chunkSize);
        for (int k = 0; k < chunks; ++k)
        {
            source.fill (input);
            for (int i = 0; i < chunkSize; ++i)
            {
                inL.push_back (input.getSample (0, i));
                inR.push_back (input.getSample (1, i));
            }

            for (int m = 0; m < numModes; ++m)
            {
                SCOPED_TRACE (::testing::Message() << modeNames[m] << ", chunk " << k);
                auto& run = runs[(size_t) m];
                EngineParams p = params;
                p.bypass = m == bypassed || (m == fading && k >= 1);

                const int callsBefore = run.throwing->processCallsSeen;
                run.throwing->failOnCall = k == failingChunk ? callsBefore : -1;
                run.silenced->silent = k == failingChunk;
                chunk.makeCopyOf (input, true);
                twinChunk.makeCopyOf (input, true);
                run.path->renderBlock (chunk, p);
                run.twin->renderBlock (twinChunk, p);
                EXPECT_EQ (run.throwing->processCallsSeen - callsBefore, 1);   // after the failure, as before it

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < chunkSize; ++i)
                        ASSERT_EQ (chunk.getSample (ch, i), twinChunk.getSample (ch, i)) << "channel " << ch << ", sample " << i;
                EXPECT_EQ (meterFields (run.path->inputMeter), meterFields (run.twin->inputMeter));
                EXPECT_EQ (meterFields (run.path->outputMeter), meterFields (run.twin->outputMeter));
                EXPECT_LT (run.path->outputMeter.truePeakMaxDb.load(), 0.0f);   // nothing of the failed call's output

                if (k == failingChunk)
                {
                    run.outL.assign (chunk.getReadPointer (0), chunk.getReadPointer (0) + chunkSize);
                    run.outR.assign (chunk.getReadPointer (1), chunk.getReadPointer (1) + chunkSize);
                }
            }
        }

        // The dry signal of the failed chunk: the raw input, `latency` samples late.
        const auto dry = [&] (const std::vector<float>& in, int i)
        {
            const int t = failingChunk * chunkSize + i - c.latency;
            return t >= 0 ? in[(size_t) t] : 0.0f;
        };

        // The wet weight along the fade, which starts with chunk 1.
        const float coefficient = (float) std::exp (-1.0 / (48000.0 * 0.02));
        float w = 1.0f;
        for (int i = 0; i < chunkSize * (failingChunk - 1); ++i)
            w = 0.0f + (w - 0.0f) * coefficient;

        for (int i = 0; i < chunkSize; ++i)
        {
            w = 0.0f + (w - 0.0f) * coefficient;
            const auto& off = runs[unbypassed];
            const auto& on = runs[bypassed];
            const auto& mid = runs[fading];
            ASSERT_EQ (on.outL[(size_t) i], dry (inL, i)) << i;
            ASSERT_EQ (on.outR[(size_t) i], dry (inR, i)) << i;
            ASSERT_NEAR (mid.outL[(size_t) i], (1.0f - w) * dry (inL, i) + w * off.outL[(size_t) i], 1.0e-6f) << i;
            ASSERT_NEAR (mid.outR[(size_t) i], (1.0f - w) * dry (inR, i) + w * off.outR[(size_t) i], 1.0e-6f) << i;
            if (c.index < 0 && ! c.gainMatchAndClip)
            {
                ASSERT_EQ (off.outL[(size_t) i], 0.0f) << i;
                ASSERT_EQ (off.outR[(size_t) i], 0.0f) << i;
            }
        }
        // The fade really was under way: neither end of it.
        EXPECT_GT (w, 0.05f);
        EXPECT_LT (w, 0.95f);
    }
}

// The engine catches nothing; the path's engine stage does, so a failing
// engine costs one block of its output instead of the host's process. The
// block that failed does not call the engine again, and the next block runs
// the engine as usual. The failed block allocates nothing beyond what the
// throw itself takes (the runtime's exception object, made by the thrower),
// whether it is the first block after preparing or comes on another thread.
TEST (AudioPath, AFailedBlockAllocatesNothingAndTheNextRunsTheEngine)
{
    struct Case { const char* what; int index; float firstAmount; float amount; bool firstBlockFails; bool otherThread; int failingCall; int callsInFailedBlock; };
    const Case table[] = {
        { "the first block after preparing fails", 0, 50.0f, 50.0f, true, false, 0, 1 },
        { "amount still, 8x, on a second thread", 3, 50.0f, 50.0f, false, true, 0, 1 },
        { "amount moving, 4x, on a second thread: the fourth sub-block fails", 2, 0.0f, 100.0f, false, true, 3, 4 },
    };

    std::size_t throwCost = 0;
    {
        testsupport::AllocationCounter::Scope scope;
        try { throw ThrowingOnceEngine::Failure {}; } catch (...) {}
        throwCost = scope.count();
    }

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        auto owned = std::make_unique<ThrowingOnceEngine>();
        auto* engine = owned.get();
        AudioPath path (std::move (owned));
        path.prepareAudioPath (48000.0, 256, c.index);

        juce::AudioBuffer<float> chunk (2, 256);
        SineSource source;
        const auto largest = [&] { return std::max (chunk.getMagnitude (0, 0, 256), chunk.getMagnitude (1, 0, 256)); };

        if (! c.firstBlockFails)
        {
            source.fill (chunk);
            path.renderBlock (chunk, plainParams (c.firstAmount));
            ASSERT_GT (largest(), 0.05f);
        }

        engine->failOnCall = engine->processCallsSeen + c.failingCall;
        const int callsBefore = engine->processCallsSeen;
        source.fill (chunk);
        std::size_t allocations = 0;
        // Each thread counts its own allocations; joining orders the calls.
        const auto failingBlock = [&]
        {
            testsupport::AllocationCounter::Scope scope;
            path.renderBlock (chunk, plainParams (c.amount));
            allocations = scope.count();
        };
        if (c.otherThread)
            std::thread (failingBlock).join();
        else
            failingBlock();
        EXPECT_EQ (allocations, throwCost);
        EXPECT_EQ (engine->processCallsSeen - callsBefore, c.callsInFailedBlock);
        EXPECT_LT (largest(), 2.0f);                                 // nothing of the failed call's output
        EXPECT_LT (path.outputMeter.truePeakMaxDb.load(), 0.0f);   // nor in the meters

        source.fill (chunk);
        path.renderBlock (chunk, plainParams (c.amount));
        EXPECT_GT (engine->processCallsSeen, callsBefore + c.callsInFailedBlock);
        EXPECT_GT (largest(), 0.05f);
        EXPECT_LT (largest(), 2.0f);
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
