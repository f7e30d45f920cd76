#include <gtest/gtest.h>
#include "AudioPath.h"
#include "RecordingSoundEngine.h"
#include <cmath>
#include <random>
#include <vector>

namespace
{
using Kind = RecordingSoundEngine::CallKind;

std::unique_ptr<SoundEngine> makeRecorder (RecordingSoundEngine*& out)
{
    auto e = std::make_unique<RecordingSoundEngine>();
    out = e.get();
    return e;
}

struct Signal
{
    std::vector<float> l, r;
};

Signal noise (int n, float level, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    Signal s;
    for (int i = 0; i < n; ++i) { s.l.push_back (d (rng)); s.r.push_back (d (rng)); }
    return s;
}

Signal sine (int n, double hz, double fs, float level, double phase = 0.0)
{
    Signal s;
    for (int i = 0; i < n; ++i)
    {
        const auto v = level * (float) std::sin (2.0 * M_PI * hz * i / fs + phase);
        s.l.push_back (v);
        s.r.push_back (v);
    }
    return s;
}

// An audio path with the recording pass-through engine, fed in chunks.
struct Rig
{
    RecordingSoundEngine* engine = nullptr;
    AudioPath path { makeRecorder (engine) };
    juce::AudioBuffer<float> chunk;

    void prepare (double fs, int maxBlock, int index)
    {
        path.prepareAudioPath (fs, maxBlock, index);
        chunk.setSize (2, path.getMaxBlock());
    }

    // Renders [from, from + count) of `in` into the same range of `out`.
    void render (const Signal& in, Signal& out, int from, int count, int chunkSize, const EngineParams& p)
    {
        out.l.resize (in.l.size());
        out.r.resize (in.r.size());
        for (int done = 0; done < count; done += chunkSize)
        {
            const int n = std::min (chunkSize, count - done);
            chunk.setSize (2, n, false, false, true);
            chunk.copyFrom (0, 0, in.l.data() + from + done, n);
            chunk.copyFrom (1, 0, in.r.data() + from + done, n);
            path.renderBlock (chunk, p);
            std::copy (chunk.getReadPointer (0), chunk.getReadPointer (0) + n, out.l.begin() + from + done);
            std::copy (chunk.getReadPointer (1), chunk.getReadPointer (1) + n, out.r.begin() + from + done);
        }
    }

    // One chunk of silence; returns the engine calls it caused.
    std::vector<RecordingSoundEngine::Call> chunkCalls (int n, const EngineParams& p)
    {
        engine->clearCalls();
        chunk.setSize (2, n, false, false, true);
        chunk.clear();
        path.renderBlock (chunk, p);
        return engine->getCalls();
    }
};

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}

const int allIndices[] = { -1, 0, 1, 2, 3, 4 };
}

//==============================================================================
// Switched on later, the 20 ms fade must arrive exactly at the dry signal;
// switched off again it must arrive exactly at the wet path (the float
// one-pole would otherwise stall at about 0.99997 and keep mixing dry in).
TEST (AudioPathChunk, BypassFadesToExactDryAndBackToTheUntouchedWetPath)
{
    const double fs = 48000.0;
    const int half = 24000, twoSeconds = 96000;
    const Signal in = noise (half + twoSeconds + half, 0.5f, 7);
    EngineParams wet;
    wet.amount = 20.0f;
    wet.clip = true;
    wet.clipMode = 1;
    EngineParams bypassed = wet;
    bypassed.bypass = true;

    for (int index : allIndices)
    {
        SCOPED_TRACE (index);
        Rig rig, reference;
        rig.prepare (fs, 512, index);
        reference.prepare (fs, 512, index);
        const int lat = rig.path.getLatency();
        Signal out, ref;
        rig.render (in, out, 0, half, 512, wet);
        rig.render (in, out, half, twoSeconds, 512, bypassed);
        rig.render (in, out, half + twoSeconds, half, 512, wet);
        reference.render (in, ref, 0, (int) in.l.size(), 512, wet);

        // The last second of the bypassed stretch: exactly the delayed input.
        for (int t = half + twoSeconds / 2; t < half + twoSeconds; ++t)
        {
            ASSERT_EQ (out.l[(size_t) t], in.l[(size_t) (t - lat)]) << t;
            ASSERT_EQ (out.r[(size_t) t], in.r[(size_t) (t - lat)]) << t;
        }
        // During the fade back both signals mix ...
        EXPECT_NE (out.l[(size_t) (half + twoSeconds + 100)], ref.l[(size_t) (half + twoSeconds + 100)]);
        // ... and after it the wet path is left exactly as it would be.
        for (int t = half + twoSeconds + half / 2; t < (int) in.l.size(); ++t)
        {
            ASSERT_EQ (out.l[(size_t) t], ref.l[(size_t) t]) << t;
            ASSERT_EQ (out.r[(size_t) t], ref.r[(size_t) t]) << t;
        }
    }
}

//==============================================================================
// Above about 210 kHz the float step near the target rounds to nothing
// before the 0.02 snap is reached (at 384 kHz the plain recursion stalls at
// 99.9634); the amount must still arrive and the engine leave sub-blocks.
TEST (AudioPathChunk, AmountArrivesAtHighHostRates)
{
    for (double fs : { 220500.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        Rig rig;
        rig.prepare (fs, 512, 0);
        EngineParams p;
        rig.chunkCalls (512, p);
        p.amount = 100.0f;
        double lastSent = -1.0;
        int chunks = 0;
        for (; chunks < 1000; ++chunks)
        {
            const auto calls = rig.chunkCalls (512, p);
            for (const auto& c : calls)
                if (c.kind == Kind::setValue)
                    lastSent = c.value;
            if (calls.size() == 1)
                break;
        }
        EXPECT_LT (chunks, 1000) << "the amount never arrived";
        EXPECT_EQ (lastSent, 100.0);
    }
}

//==============================================================================
TEST (AudioPathChunk, MetersReadAFullScaleSine)
{
    Rig rig;
    rig.prepare (48000.0, 512, 3);
    EngineParams p;
    p.gainMatch = false;
    const Signal in = sine (72000, 997.0, 48000.0, 1.0f);
    Signal out;
    rig.render (in, out, 0, (int) in.l.size(), 512, p);
    for (auto* m : { &rig.path.inputMeter, &rig.path.outputMeter })
    {
        EXPECT_NEAR (MeterData::read (m->peakDbL), 0.0f, 0.05f);
        EXPECT_NEAR (MeterData::read (m->peakDbR), 0.0f, 0.05f);
        EXPECT_NEAR (MeterData::read (m->rmsDbL), -3.0103f, 0.05f);
        EXPECT_NEAR (MeterData::read (m->rmsDbR), -3.0103f, 0.05f);
    }
}

TEST (AudioPathChunk, MetersStayAtTheFloorInSilence)
{
    Rig rig;
    rig.prepare (48000.0, 512, 3);
    const Signal in { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
    Signal out;
    rig.render (in, out, 0, 48000, 512, EngineParams{});
    for (auto* m : { &rig.path.inputMeter, &rig.path.outputMeter })
        for (auto* f : { &m->rmsDbL, &m->rmsDbR, &m->peakDbL, &m->peakDbR, &m->truePeakMaxDb })
            EXPECT_EQ (MeterData::read (*f), -120.0f);
}

// A sine at a quarter of the rate with a 45 degree phase has all its samples
// at +-0.7071 (-3.01 dB) while the wave itself peaks at 1.0 between them.
TEST (AudioPathChunk, TruePeakSeesBetweenTheSamplesWithOversampling)
{
    struct Case { int index; float truePeak; };
    for (const auto c : { Case { 3, 0.0f }, Case { 1, 0.0f }, Case { -1, -3.0103f } })
    {
        SCOPED_TRACE (c.index);
        Rig rig;
        rig.prepare (48000.0, 512, c.index);
        EngineParams p;
        p.gainMatch = false;
        const Signal in = sine (9600, 12000.0, 48000.0, 1.0f, M_PI / 4.0);
        Signal out;
        rig.render (in, out, 0, (int) in.l.size(), 512, p);
        EXPECT_NEAR (MeterData::read (rig.path.inputMeter.peakDbL), -3.0103f, 0.01f);
        EXPECT_NEAR (MeterData::read (rig.path.inputMeter.truePeakMaxDb), c.truePeak, 0.15f);
        EXPECT_NEAR (MeterData::read (rig.path.outputMeter.truePeakMaxDb), c.truePeak, 0.15f);

        // Reset while silent: the hold stays at the floor until a louder chunk.
        const Signal quiet { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
        rig.render (quiet, out, 0, 24000, 512, p); // let the oversampling filters ring out
        EXPECT_NEAR (rig.path.inputMeter.resetTruePeak(), c.truePeak, 0.15f);
        EXPECT_EQ (MeterData::read (rig.path.inputMeter.truePeakMaxDb), -120.0f);
        rig.render (quiet, out, 24000, 24000, 512, p);
        EXPECT_EQ (MeterData::read (rig.path.inputMeter.truePeakMaxDb), -120.0f);
        rig.render (in, out, 0, 512, 512, p);
        EXPECT_GT (MeterData::read (rig.path.inputMeter.truePeakMaxDb), -4.0f);
    }
}

//==============================================================================
// With the pass-through engine the output is the input, so the correction
// must take back the static make-up: fully while 1/make-up is within the
// +-3 dB limits (amounts up to 30), and up to +2.9998 dB above that.
TEST (AudioPathChunk, GainMatchRestoresTheInputLoudnessWithinItsLimits)
{
    struct Case { float amount; double gain; };
    const Case cases[] = {
        { 0.0f, 1.0 }, { 30.0f, 1.0 },
        { 55.0f, 1.4125 * 0.639734835 }, { 100.0f, 1.4125 * 0.537031796 },
    };
    const Signal in = noise (48000 * 8, 0.3f, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        Rig rig;
        rig.prepare (48000.0, 512, 0);
        EngineParams p;
        p.amount = c.amount;
        Signal out;
        rig.render (in, out, 0, (int) in.l.size(), 512, p);
        const size_t from = in.l.size() - 48000, to = in.l.size();
        EXPECT_NEAR (rms (out.l, from, to) / rms (in.l, from, to), c.gain, 0.003);
    }
}

TEST (AudioPathChunk, GainMatchStartsAtTheStaticMakeup)
{
    Rig rig;
    rig.prepare (48000.0, 512, 0);
    EngineParams p;
    p.amount = 55.0f;
    const Signal in = sine (512, 1000.0, 48000.0, 0.5f);
    Signal out;
    rig.render (in, out, 0, 512, 512, p);
    // The pass-through engine sees the signal after the 5 Hz DC blocker.
    DcBlocker dc;
    dc.prepare (5.0, 48000.0);
    std::vector<float> blocked;
    for (float x : in.l)
        blocked.push_back ((float) dc.process (x));

    // The first update runs at the 32nd sample, before its gain step; until
    // then only the static make-up applies.
    for (size_t i = 0; i < 31; ++i)
        EXPECT_NEAR (out.l[i], blocked[i] * 0.639734835f, 1e-6f) << i;

    Rig off;
    off.prepare (48000.0, 512, 0);
    p.gainMatch = false;
    off.render (in, out, 0, 512, 512, p);
    for (size_t i = 0; i < 512; ++i)
        EXPECT_NEAR (out.l[i], blocked[i], 1e-6f) << i;
}

//==============================================================================
TEST (AudioPathChunk, ClipKeepsEverySampleWithinFullScaleFromTheFirstChunk)
{
    const Signal in = sine (24000, 997.0, 48000.0, 0.95f);
    for (int index : { 0, 2, 3, 4 })
        for (int mode : { 0, 1, 2 })
        {
            SCOPED_TRACE (::testing::Message() << "index " << index << " mode " << mode);
            Rig rig;
            rig.prepare (48000.0, 512, index);
            EngineParams p;
            p.clip = true;
            p.clipMode = mode;
            p.inputGainDb = 12.0f;
            p.gainMatch = false;
            Signal out;
            rig.render (in, out, 0, (int) in.l.size(), 512, p);
            float peak = 0.0f;
            for (size_t t = 0; t < out.l.size(); ++t)
                peak = std::max ({ peak, std::abs (out.l[t]), std::abs (out.r[t]) });
            EXPECT_LE (peak, 1.0f);
            EXPECT_GT (peak, 0.9f);
        }
}

TEST (AudioPathChunk, ParameterValuesAreMadeFiniteInTheSnapshot)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (sanitiseParameterValue (nan, 0.0f, 100.0f), 0.0f);
    EXPECT_EQ (sanitiseParameterValue (nan, -42.0f, 42.0f), -42.0f);
    EXPECT_EQ (sanitiseParameterValue (inf, -42.0f, 42.0f), 42.0f);
    EXPECT_EQ (sanitiseParameterValue (-inf, -42.0f, 42.0f), -42.0f);
    EXPECT_EQ (sanitiseParameterValue (17.5f, 0.0f, 100.0f), 17.5f);
}

// The path runs both channels' clipper filters side by side; every sample
// must still be exactly what the one-channel clipper gives (no oversampling,
// pass-through engine, gains at unity, clip mix in from the first chunk).
TEST (AudioPathChunk, ClipperInThePathMatchesTheOneChannelClipperExactly)
{
    const Signal in = noise (12000, 2.0f, 21);
    for (int mode : { 0, 1, 2 })
        for (float softness : { 0.0f, 0.35f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " softness " << softness);
            Rig rig;
            rig.prepare (48000.0, 512, 0);
            EngineParams p;
            p.gainMatch = false;
            p.clip = true;
            p.clipMode = mode;
            p.clipSoftness = softness;
            Signal out;
            rig.render (in, out, 0, (int) in.l.size(), 512, p);

            ClipperPair ref;
            initClipperStates (ref);
            prepareClipperStates (ref, 48000.0);
            DcBlocker dcL, dcR;
            dcL.prepare (5.0, 48000.0);
            dcR.prepare (5.0, 48000.0);
            for (auto& s : ref) { s.mode = mode; s.softness = softness; }
            for (size_t t = 0; t < in.l.size(); ++t)
            {
                float l = (float) dcL.process (in.l[t]);
                float r = (float) dcR.process (in.r[t]);
                l = (float) clipSample (ref[0], (double) l) * 1.0f + l * 0.0f;
                r = (float) clipSample (ref[1], (double) r) * 1.0f + r * 0.0f;
                ASSERT_EQ (out.l[t], juce::jlimit (-1.0f, 1.0f, l)) << t;
                ASSERT_EQ (out.r[t], juce::jlimit (-1.0f, 1.0f, r)) << t;
            }
        }
}

// A character change fades from the old character to the new one over
// 20 ms at the oversampled rate, and then runs the new one alone.
TEST (AudioPathChunk, CharacterChangeCrossfadesInThePath)
{
    const Signal in = noise (4800, 1.5f, 4);
    EngineParams p;
    p.gainMatch = false;
    p.clip = true;
    p.clipMode = 0;
    p.clipSoftness = 0.0f;
    Rig rig;
    rig.prepare (48000.0, 480, 0);
    Signal out;
    rig.render (in, out, 0, 960, 480, p);
    p.clipMode = 1;
    rig.render (in, out, 960, 3840, 480, p);

    // 20 ms at 48 kHz: 960 samples of fade. Digital hard clip is a plain
    // clamp, so during the fade the output lies between the clamp and the
    // Transformer, and it starts at the clamp.
    DcBlocker dc;
    dc.prepare (5.0, 48000.0);
    std::vector<float> blocked;
    for (float x : in.l) blocked.push_back ((float) dc.process (x));
    EXPECT_EQ (out.l[960], juce::jlimit (-1.0f, 1.0f, blocked[960]));
    int differing = 0;
    for (size_t t = 960 + 960; t < 4800; ++t)
        differing += out.l[t] != juce::jlimit (-1.0f, 1.0f, blocked[t]) ? 1 : 0;
    EXPECT_GT (differing, 1000); // the Transformer alone after the fade
}
