// The order of the audio path's steps and its time constants, seen from
// outside: output samples, meter readings and the gain match's effect. Each
// row renders through the path with the pass-through engine and no
// oversampling (so nothing but the path's own arithmetic shapes the output)
// and compares with values worked out here from the path's formulas: the
// one-pole glide, the 5 Hz DC blocker, the soft knee, the 300 ms meter
// follower. Swapping two steps or changing a constant moves the output of at
// least one row far beyond its tolerance.
#include <gtest/gtest.h>
#include "AudioPath.h"
#include "RecordingSoundEngine.h"
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int chunkSize = 480;

using Samples = std::vector<float>;

Samples noise (int n, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    Samples s ((size_t) n);
    for (auto& v : s)
        v = d (rng);
    return s;
}

Samples sine (int n, double hz, float level)
{
    Samples s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = level * (float) std::sin (2.0 * M_PI * hz * i / fs);
    return s;
}

// 10^(dB / 20) in single precision.
float gainOf (float db) { return std::pow (10.0f, db * 0.05f); }

// One-pole glide: each step current = target + (current - target) x c,
// c = exp(-1 / (rate x T)) as float.
struct Glide
{
    Glide (double seconds, float start) : c ((float) std::exp (-1.0 / (fs * seconds))), current (start), target (start) {}
    float step()
    {
        const float next = target + (current - target) * c;
        current = next == current ? target : next;
        return current;
    }
    float c, current, target;
};

// The 5 Hz blocker in front of the engine: y = x - x1 + c y1, in double.
std::vector<double> dcBlocked (const Samples& x)
{
    const double c = std::exp (-2.0 * M_PI * 5.0 / fs);
    std::vector<double> y (x.size());
    double x1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        y[i] = (double) x[i] - x1 + c * y1;
        x1 = (double) x[i];
        y1 = y[i];
    }
    return y;
}

// The Digital clipper's knee: width = softness x (1 - 10^(-3/20)).
double digitalKnee (double x, double softness)
{
    const double t = 1.0 - softness * (1.0 - std::pow (10.0, -3.0 / 20.0));
    if (std::abs (x) <= t)
        return x;
    const double w = 1.0 - t;
    const double m = w <= 1e-9 ? 1.0 : t + w * (1.0 - std::exp (-(std::abs (x) - t) / w));
    return std::clamp (std::copysign (m, x), -1.0, 1.0);
}

float db (double magnitude) { return std::max (-120.0f, 20.0f * std::log10 ((float) magnitude)); }

double peakOf (const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max (p, std::abs (v));
    return p;
}

double rmsRatio (const Samples& out, const Samples& in, size_t from)
{
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < out.size(); ++i)
    {
        a += (double) out[i] * out[i];
        b += (double) in[i] * in[i];
    }
    return std::sqrt (a / b);
}

// The path with the pass-through engine, prepared without oversampling.
struct PathRun
{
    RecordingSoundEngine* engine = nullptr;
    std::unique_ptr<AudioPath> path;

    PathRun()
    {
        auto owned = std::make_unique<RecordingSoundEngine>();
        engine = owned.get();
        path = std::make_unique<AudioPath> (std::move (owned));
        path->prepareAudioPath (fs, chunkSize, 0);
    }

    // The same signal on both sides; parameters from `change` on are `after`.
    Samples render (const Samples& in, const EngineParams& before, int change = -1, EngineParams after = {})
    {
        Samples out (in.size());
        juce::AudioBuffer<float> chunk (2, chunkSize);
        for (size_t done = 0; done < in.size(); done += chunkSize)
        {
            const int n = (int) std::min ((size_t) chunkSize, in.size() - done);
            chunk.setSize (2, n, false, false, true);
            chunk.copyFrom (0, 0, in.data() + done, n);
            chunk.copyFrom (1, 0, in.data() + done, n);
            path->renderBlock (chunk, change >= 0 && (int) done >= change ? after : before);
            std::copy (chunk.getReadPointer (0), chunk.getReadPointer (0) + n, out.begin() + (long) done);
        }
        return out;
    }
};

EngineParams plain()
{
    EngineParams p;
    p.gainMatch = false;
    return p;
}

void expectSamples (const Samples& out, const std::vector<double>& expected, size_t from, size_t to, double tolerance)
{
    for (size_t t = from; t < to; ++t)
        ASSERT_NEAR (out[t], expected[t], tolerance) << "sample " << t;
}

struct Row
{
    const char* step;
    std::function<void()> check;
};
} // namespace

TEST (AudioPathOrder, EachStepInItsPlaceWithItsTimeConstant)
{
    const std::vector<Row> rows {
        { "input gain glides over 25 ms at the host rate, before the DC blocker", [] {
              const auto in = noise (4800, 0.5f, 1);
              auto down = plain();
              down.inputGainDb = -20.0f;
              const auto out = PathRun().render (in, plain(), 960, down);
              Glide g (0.025, 1.0f);
              Samples scaled (in.size());
              for (size_t t = 0; t < in.size(); ++t)
              {
                  if (t == 960)
                      g.target = gainOf (-20.0f);
                  scaled[t] = in[t] * g.step();
              }
              expectSamples (out, dcBlocked (scaled), 0, in.size(), 1e-6);
          } },

        { "output gain glides over 25 ms after the engine", [] {
              const auto in = noise (4800, 0.5f, 2);
              auto down = plain();
              down.outputGainDb = -20.0f;
              const auto out = PathRun().render (in, plain(), 960, down);
              const auto y = dcBlocked (in);
              Glide g (0.025, 1.0f);
              std::vector<double> expected (in.size());
              for (size_t t = 0; t < in.size(); ++t)
              {
                  if (t == 960)
                      g.target = gainOf (-20.0f);
                  expected[t] = (float) y[t] * g.step();
              }
              expectSamples (out, expected, 0, in.size(), 1e-6);
          } },

        { "bypass: dry copy taken before the input gain, crossfade of 20 ms", [] {
              const auto in = noise (4800, 0.5f, 3);
              auto quiet = plain();
              quiet.inputGainDb = -42.0f;
              auto bypassed = quiet;
              bypassed.bypass = true;
              const auto out = PathRun().render (in, quiet, 960, bypassed);
              Samples wetIn (in.size());
              for (size_t t = 0; t < in.size(); ++t)
                  wetIn[t] = in[t] * gainOf (-42.0f);
              const auto wet = dcBlocked (wetIn);
              Glide w (0.02, 1.0f);
              std::vector<double> expected (in.size());
              for (size_t t = 0; t < in.size(); ++t)
              {
                  if (t == 960)
                      w.target = 0.0f;
                  const float k = t < 960 ? 1.0f : w.step();
                  expected[t] = (1.0f - k) * in[t] + k * (float) wet[t];
              }
              expectSamples (out, expected, 0, in.size(), 1e-6);
          } },

        { "hard limit of the Clip switch before the bypass crossfade", [] {
              const auto in = noise (4800, 2.0f, 4);
              auto p = plain();
              p.clip = true;
              p.bypass = true;
              const auto out = PathRun().render (in, p);
              for (size_t t = 0; t < in.size(); ++t)
                  ASSERT_EQ (out[t], in[t]) << "bypassed output is the raw input, limit or not; sample " << t;
          } },

        { "gain match glides over 400 ms", [] {
              // So quiet that the measured correction stays 1: the gain is the
              // static make-up of amount 0 (-1.69 dB), then glides to 1.
              const auto in = sine (48000, 1000.0, 0.0005f);
              EngineParams on;
              const auto out = PathRun().render (in, on, 4800, plain());
              const auto y = dcBlocked (in);
              Glide g (0.4, gainOf (-1.69f));
              std::vector<double> expected (in.size());
              for (size_t t = 0; t < in.size(); ++t)
              {
                  if (t == 4800)
                      g.target = 1.0f;
                  expected[t] = (float) y[t] * (t < 4800 ? g.current : g.step());
              }
              expectSamples (out, expected, 0, in.size(), 1e-9);
          } },

        { "gain match measures the raw input, before the input gain", [] {
              // A raised or lowered input gain counts as a louder or quieter
              // output: the settled output is back at the input's loudness.
              const auto in = noise (48000 * 8, 0.3f, 5);
              for (float gainDb : { 2.0f, -1.0f }) // corrections of 0.965 and 1.363, within the limits
              {
                  SCOPED_TRACE (gainDb);
                  EngineParams p;
                  p.inputGainDb = gainDb;
                  const auto out = PathRun().render (in, p);
                  EXPECT_NEAR (rmsRatio (out, in, in.size() - 48000), 1.0, 0.003);
              }
          } },

        { "clip mix fades in over 20 ms, after the output gain", [] {
              const auto in = noise (4800, 0.5f, 6);
              auto boosted = plain();
              boosted.outputGainDb = 6.0f;
              boosted.clipSoftness = 1.0f;
              auto clipped = boosted;
              clipped.clip = true;
              const auto out = PathRun().render (in, boosted, 960, clipped);
              const auto y = dcBlocked (in);
              const float og = gainOf (6.0f);
              Glide mix (0.02, 0.0f);
              std::vector<double> expected (in.size());
              for (size_t t = 0; t < in.size(); ++t)
              {
                  if (t == 960)
                      mix.target = 1.0f;
                  const float m = mix.step();
                  const float l = (float) y[t] * 1.0f * og;
                  float v = m > 0.0f ? (float) digitalKnee (l, 1.0) * m + l * (1.0f - m) : l;
                  if (t >= 960)
                      v = std::clamp (v, -1.0f, 1.0f);
                  expected[t] = v;
              }
              expectSamples (out, expected, 0, in.size(), 2e-6);
          } },

        { "input meters: after the input gain; true peak before the DC blocker", [] {
              // A 1 Hz wave: the blocker would take it down by about 14 dB.
              const auto in = sine (48000, 1.0, 0.5f);
              auto p = plain();
              p.inputGainDb = 6.0f;
              PathRun r;
              r.render (in, p);
              double peakLast = 0.0, peakAll = 0.0;
              for (size_t t = 0; t < in.size(); ++t)
              {
                  const double v = std::abs ((double) (in[t] * gainOf (6.0f)));
                  peakAll = std::max (peakAll, v);
                  if (t >= in.size() - chunkSize)
                      peakLast = std::max (peakLast, v);
              }
              EXPECT_NEAR (MeterData::read (r.path->inputMeter.peakDbL), db (peakLast), 1e-4);
              EXPECT_NEAR (MeterData::read (r.path->inputMeter.truePeakMaxDb), db (peakAll), 1e-4);
          } },

        { "output meters: levels after the bypass crossfade, true peak before it", [] {
              const auto in = noise (4800, 0.25f, 7);
              auto p = plain();
              p.bypass = true;
              p.inputGainDb = 12.0f;
              PathRun r;
              r.render (in, p);
              Samples processedIn (in.size());
              double dryPeak = 0.0;
              for (size_t t = 0; t < in.size(); ++t)
              {
                  processedIn[t] = in[t] * gainOf (12.0f);
                  if (t >= in.size() - chunkSize)
                      dryPeak = std::max (dryPeak, std::abs ((double) in[t]));
              }
              std::vector<double> processed;
              for (double v : dcBlocked (processedIn))
                  processed.push_back ((float) v);
              EXPECT_NEAR (MeterData::read (r.path->outputMeter.peakDbL), db (dryPeak), 1e-4);
              EXPECT_NEAR (MeterData::read (r.path->outputMeter.truePeakMaxDb), db (peakOf (processed)), 1e-4);
          } },

        { "meter RMS follows a 300 ms mean square", [] {
              // A steady 0.5 for 300 ms: mean square 0.25 (1 - c^14400).
              const Samples in (14400, 0.5f);
              PathRun r;
              r.render (in, plain());
              const float c = (float) std::exp (-1.0 / (fs * 0.3));
              float ms = 0.0f;
              for (size_t t = 0; t < in.size(); ++t)
                  ms = 0.25f + (ms - 0.25f) * c;
              EXPECT_NEAR (MeterData::read (r.path->inputMeter.rmsDbL), 10.0f * std::log10 (ms), 1e-3);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.step);
        row.check();
    }
}
