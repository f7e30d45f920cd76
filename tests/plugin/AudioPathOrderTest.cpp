// The order of the audio path's steps and its time constants, seen from
// outside: output samples, meter readings and the gain match's effect. The
// first table's rows render through the path with the pass-through engine
// and no oversampling (so nothing but the path's own arithmetic shapes the
// output) and compare with values worked out here from the path's formulas:
// the one-pole glide, the 5 Hz DC blocker, the soft knee, the 300 ms meter
// follower. Swapping two steps or changing a constant moves the output of at
// least one row far beyond its tolerance. The second table does the same
// with oversampling, where the host rate and the oversampled rate differ.
#include <gtest/gtest.h>
#include "AudioPath.h"
#include "RecordingSoundEngine.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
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
// c = exp(-1 / (rate x T)) as float; the rate is the host rate unless given.
struct Glide
{
    Glide (double seconds, float start, double rate = fs)
        : c ((float) std::exp (-1.0 / (rate * seconds))), current (start), target (start) {}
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

// ---------------------------------------------------------------------------
// The same path oversampled: which stages run at the host rate and which at
// the oversampled rate, and how often the gain match updates. The expected
// values come from the path's formulas at the rate each stage is meant for;
// the framework's oversampling filters are in none of them, so each row looks
// where the filters do not enter: the host-rate input side and its meter,
// the engine's boundary (a stand-in engine that records its input and plays
// a signal of its own), the oversampled output's peak (taken before the
// downsampling), and the bypass fade over an engine that plays silence
// (whose downsampled form is exact silence). At these factors the stages'
// coefficients at the two rates lie far apart: a stage at the wrong rate
// misses by orders of magnitude more than the tolerances.
namespace
{
struct Rates
{
    double fs;
    int index;  // oversampling index; factor 2^index
    int factor;
    double oversampled() const { return fs * factor; }
};

// Sound engine stand-in: records the left input it is given and plays
// `play` (channel, frame counted from preparation), or its input without it.
class StandInEngine : public SoundEngine
{
public:
    std::function<double (int, long)> play;
    std::vector<double> heardLeft;

    void prepareToProcess (double, int, bool) override
    {
        heardLeft.clear();
        heardLeft.reserve (1 << 20);
        frame = 0;
    }
    ParameterIndex getParameterIndexForId (const char*) override { return 0; }
    void setParameterValue (ParameterIndex, double, double) override {}
    void process (const double* const* inputs, int, double* const* outputs, int numOutputs, int n) override
    {
        heardLeft.insert (heardLeft.end(), inputs[0], inputs[0] + n);
        for (int ch = 0; ch < numOutputs; ++ch)
            for (int i = 0; i < n; ++i)
                outputs[ch][i] = play ? play (ch, frame + i) : inputs[ch][i];
        frame += n;
    }

private:
    long frame = 0;
};

struct OversampledRun
{
    StandInEngine* engine = nullptr;
    std::unique_ptr<AudioPath> path;
    int chunk;

    OversampledRun (const Rates& r, int chunkSize) : chunk (chunkSize)
    {
        auto owned = std::make_unique<StandInEngine>();
        engine = owned.get();
        path = std::make_unique<AudioPath> (std::move (owned));
        path->prepareAudioPath (r.fs, chunk, r.index);
    }

    // Renders `total` host samples of `in` (both channels alike) in chunks;
    // `paramsAt` gives each chunk's parameters from its index, `after` is
    // called after each chunk with its index. The output true peak is reset
    // before every chunk, so afterwards it holds that chunk's peak.
    Samples render (int total, const std::function<float (int)>& in,
                    const std::function<EngineParams (int)>& paramsAt,
                    const std::function<void (int)>& after = {})
    {
        Samples out ((size_t) total);
        juce::AudioBuffer<float> buffer (2, chunk);
        for (int c = 0; c * chunk < total; ++c)
        {
            const int n = std::min (chunk, total - c * chunk);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, in (c * chunk + i));
                buffer.setSample (1, i, in (c * chunk + i));
            }
            path->outputMeter.resetTruePeak();
            path->renderBlock (buffer, paramsAt (c));
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + c * chunk);
            if (after)
                after (c);
        }
        return out;
    }
};

// The 300 ms mean-square follower of the meters, in single precision.
struct MeanSquare
{
    explicit MeanSquare (double fs) : c ((float) std::exp (-1.0 / (fs * 0.3))) {}
    void step (float x) { ms = x * x + (ms - x * x) * c; }
    float rmsDb() const { return db (std::sqrt (ms < 1.0e-20f ? 0.0f : ms)); }
    float c, ms = 0.0f;
};

// The loudness filter: cookbook high shelf (+4 dB at 1681.97 Hz), then
// cookbook high-pass at 38.135 Hz, designed for rate fs.
struct KWeighting
{
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    } shelf {}, highPass {};

    explicit KWeighting (double fs)
    {
        const double A = std::pow (10.0, 3.999843853973347 / 40.0);
        double w = 2.0 * M_PI * 1681.974450955533 / fs, c = std::cos (w);
        const double k = std::sin (w) / (2.0 * 0.7071752369554196) * 2.0 * std::sqrt (A);
        double d = (A + 1.0) - (A - 1.0) * c + k;
        shelf = { A * ((A + 1.0) + (A - 1.0) * c + k) / d, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / d,
                  A * ((A + 1.0) + (A - 1.0) * c - k) / d, 2.0 * ((A - 1.0) - (A + 1.0) * c) / d,
                  ((A + 1.0) - (A - 1.0) * c - k) / d };
        w = 2.0 * M_PI * std::min (0.49 * fs, 38.13547087602444) / fs;
        c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * 0.5003270373238773);
        d = 1.0 + alpha;
        highPass = { (1.0 + c) / 2.0 / d, -(1.0 + c) / d, (1.0 + c) / 2.0 / d, -2.0 * c / d, (1.0 - alpha) / d };
    }
    double process (double x) { return highPass.process (shelf.process (x)); }
};

// 3-second power follower at rate r: power = e + (power - e) c.
struct Power
{
    explicit Power (double rate) : c ((float) std::exp (-1.0 / (3.0 * rate))) {}
    void step (double e) { power = e + (power - e) * (double) c; }
    float c;
    double power = 0.0;
};

EngineParams oversampledPlain (int)
{
    return plain();
}
} // namespace

TEST (AudioPathOrder, EachStageAtItsRateWithOversampling)
{
    using Check = std::function<void (const Rates&)>;
    const std::vector<std::pair<const char*, Check>> rows {
        { "input gain glides over 25 ms at the host rate; the input meter follows at the host rate", [] (const Rates& r) {
              OversampledRun run (r, 96);
              Glide g (0.025, 1.0f, r.fs);
              MeanSquare ms (r.fs);
              run.render (96 * 40, [] (int) { return 1.0f; }, [] (int c) {
                  auto p = plain();
                  p.inputGainDb = c < 2 ? 0.0f : -20.0f;
                  return p;
              }, [&] (int c) {
                  g.target = c < 2 ? 1.0f : gainOf (-20.0f);
                  float peak = 0.0f;
                  for (int i = 0; i < 96; ++i)
                  {
                      const float x = 1.0f * g.step();
                      ms.step (x);
                      peak = std::max (peak, x);
                  }
                  ASSERT_NEAR (MeterData::read (run.path->inputMeter.peakDbL), db (peak), 1e-5) << "chunk " << c;
                  ASSERT_NEAR (MeterData::read (run.path->inputMeter.rmsDbL), ms.rmsDb(), 1e-5) << "chunk " << c;
              });
          } },

        { "DC blocker of 5 Hz at the oversampled rate, in front of the engine", [] (const Rates& r) {
              // A steady input. Once the upsampling filters have settled, the
              // blocker's input repeats with the factor's period (the filters'
              // phases differ by their ripple), so over one period the
              // blocker's output only decays: y[j + F] = c^F y[j], whatever the
              // filters' gain at DC, to within the ripple times (1 - c^F).
              OversampledRun run (r, 96);
              run.render (96 * 50, [] (int) { return 0.5f; }, oversampledPlain);
              const double c = std::exp (-2.0 * M_PI * 5.0 / r.oversampled());
              const double perPeriod = std::pow (c, r.factor);
              const auto& y = run.engine->heardLeft;
              ASSERT_EQ (y.size(), (size_t) (96 * 50 * r.factor));
              for (size_t j = y.size() / 4; j + (size_t) r.factor < y.size(); ++j)
                  ASSERT_NEAR (y[j + (size_t) r.factor], perPeriod * y[j], 1e-6) << "oversampled sample " << j;
          } },

        { "output gain glides over 25 ms at the oversampled rate, on the engine's output", [] (const Rates& r) {
              OversampledRun run (r, 96);
              run.engine->play = [] (int, long) { return 0.5; };
              Glide og (0.025, 1.0f, r.oversampled());
              run.render (96 * 40, [] (int) { return 0.0f; }, [] (int c) {
                  auto p = plain();
                  p.outputGainDb = c < 2 ? 0.0f : -20.0f;
                  return p;
              }, [&] (int c) {
                  og.target = c < 2 ? 1.0f : gainOf (-20.0f);
                  float peak = 0.0f;
                  for (int j = 0; j < 96 * r.factor; ++j)
                      peak = std::max (peak, (float) 0.5 * 1.0f * og.step());
                  ASSERT_NEAR (MeterData::read (run.path->outputMeter.truePeakMaxDb), db (peak), 1e-5) << "chunk " << c;
              });
          } },

        { "clip mix fades in over 20 ms at the oversampled rate, after the output gain", [] (const Rates& r) {
              OversampledRun run (r, 96);
              run.engine->play = [] (int, long) { return 0.6; };
              auto at = [] (int c) {
                  auto p = plain();
                  p.outputGainDb = 3.5f;
                  p.clipSoftness = 1.0f;
                  p.clip = c >= 2;
                  return p;
              };
              const float l = (float) 0.6 * 1.0f * gainOf (3.5f);
              const float clipped = (float) digitalKnee (l, 1.0);
              Glide mix (0.02, 0.0f, r.oversampled());
              run.render (96 * 40, [] (int) { return 0.0f; }, at, [&] (int c) {
                  mix.target = c < 2 ? 0.0f : 1.0f;
                  float peak = 0.0f;
                  for (int j = 0; j < 96 * r.factor; ++j)
                  {
                      const float m = mix.step();
                      peak = std::max (peak, m > 0.0f ? clipped * m + l * (1.0f - m) : l);
                  }
                  ASSERT_NEAR (MeterData::read (run.path->outputMeter.truePeakMaxDb), db (peak), 1e-5) << "chunk " << c;
              });
          } },

        { "gain match: input loudness at the host rate, output loudness at the oversampled rate, "
          "an update every 32 host-rate samples, a 400 ms glide at the oversampled rate", [] (const Rates& r) {
              // The engine plays a 5 kHz tone of its own, the input is a 3 kHz
              // tone that grows after 200 ms: the correction keeps moving, so
              // every update shows in the gain the output is multiplied by.
              const int chunk = 100; // not a multiple of 32: the count runs across chunks
              const int total = (int) (0.5 * r.fs);
              auto in = [fs = r.fs] (int i) {
                  return (i < (int) (0.2 * fs) ? 0.2f : 0.3f) * (float) std::sin (2.0 * M_PI * 3000.0 * i / fs);
              };
              auto tone = [os = r.oversampled()] (long j) { return 0.25 * std::sin (2.0 * M_PI * 5000.0 * (double) j / os); };
              OversampledRun run (r, chunk);
              run.engine->play = [tone] (int, long j) { return tone (j); };

              const float g = std::pow (10.0f, -1.69f * 0.05f); // static make-up at amount 0
              KWeighting kwInL (r.fs), kwInR (r.fs), kwOutL (r.oversampled()), kwOutR (r.oversampled());
              Power inPower (r.fs), outPower (r.oversampled());
              Glide gm (0.4, g, r.oversampled());
              int counter = 0, updates = 0, limited = 0;
              long frame = 0;
              run.render (total, in, [] (int) { return EngineParams {}; }, [&] (int c) {
                  const int n = std::min (chunk, total - c * chunk);
                  std::vector<float> level ((size_t) n);
                  for (int i = 0; i < n; ++i)
                  {
                      const double kl = kwInL.process ((double) in (c * chunk + i));
                      const double kr = kwInR.process ((double) in (c * chunk + i));
                      level[(size_t) i] = (float) std::sqrt ((kl * kl + kr * kr) * 0.5);
                  }
                  float peak = 0.0f;
                  for (int j = 0; j < n * r.factor; ++j, ++frame)
                  {
                      if (j % r.factor == 0)
                      {
                          const double e = (double) level[(size_t) (j / r.factor)];
                          inPower.step (e * e);
                      }
                      const double x = tone (frame);
                      const double kl = kwOutL.process (x), kr = kwOutR.process (x);
                      outPower.step ((kl * kl + kr * kr) * 0.5);
                      if (++counter == 32 * r.factor)
                      {
                          counter = 0;
                          ++updates;
                          float corr = 1.0f;
                          if (inPower.power > 1e-6 && outPower.power > 1e-9)
                          {
                              const float measured = (float) std::sqrt (inPower.power / (outPower.power * (double) g * (double) g));
                              corr = std::clamp (measured, 0.7079f, 1.4125f);
                          }
                          limited += corr == 1.0f || corr == 0.7079f || corr == 1.4125f ? 1 : 0;
                          gm.target = corr * g;
                      }
                      peak = std::max (peak, std::abs ((float) x * gm.step() * 1.0f));
                  }
                  ASSERT_NEAR (MeterData::read (run.path->outputMeter.truePeakMaxDb), db (peak), 2e-5)
                      << "chunk " << c << ", gain " << gm.current / g << " of the make-up";
              });
              // Measured and within the limits at every update, so each
              // update's value shows in the gain.
              EXPECT_EQ (limited, 0);
              EXPECT_EQ (updates, total / 32);
          } },

        { "bypass crossfade over 20 ms at the host rate; the output meter follows at the host rate", [] (const Rates& r) {
              // The engine plays silence, so the downsampled wet side is exact
              // silence and the output is (1 - w) times the dry input.
              OversampledRun run (r, 96);
              run.engine->play = [] (int, long) { return 0.0; };
              ASSERT_LT (run.path->getLatency(), 3 * 96);
              Glide w (0.02, 1.0f, r.fs);
              MeanSquare ms (r.fs);
              std::vector<double> expected;
              const auto out = run.render (96 * 30, [] (int) { return 1.0f; }, [] (int c) {
                  auto p = plain();
                  p.bypass = c >= 3;
                  return p;
              }, [&] (int c) {
                  w.target = c < 3 ? 1.0f : 0.0f;
                  float peak = 0.0f;
                  for (int i = 0; i < 96; ++i)
                  {
                      const float k = w.step();
                      const bool dryThere = c * 96 + i >= run.path->getLatency();
                      const float y = k < 1.0f ? (1.0f - k) * (dryThere ? 1.0f : 0.0f) + k * 0.0f : 0.0f;
                      expected.push_back (y);
                      ms.step (y);
                      peak = std::max (peak, std::abs (y));
                  }
                  ASSERT_NEAR (MeterData::read (run.path->outputMeter.peakDbL), db (peak), 1e-5) << "chunk " << c;
                  ASSERT_NEAR (MeterData::read (run.path->outputMeter.rmsDbL), ms.rmsDb(), 1e-5) << "chunk " << c;
              });
              expectSamples (out, expected, 0, out.size(), 1e-7);
          } },
    };

    for (const Rates rates : { Rates { 48000.0, 2, 4 }, Rates { 44100.0, 3, 8 } })
        for (const auto& [step, check] : rows)
        {
            SCOPED_TRACE (testing::Message() << rates.factor << "x at " << rates.fs << " Hz: " << step);
            check (rates);
        }
}
