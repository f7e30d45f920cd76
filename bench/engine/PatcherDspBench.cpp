// Cost of the patcher's per-sample kernels at the engine's highest rate
// (48 kHz x 16 = 768 kHz), one block of 8192 frames (512 host frames x 16).
// Reported as ns per stereo frame ("ns/sample").

#include "patcher/PatcherDsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Kiln;

namespace
{
// Every kernel is timed at this rate, the engine's rate at a 16x factor; the crossover calls take
// it as their sample rate.
constexpr double rate = 768000.0;
constexpr size_t block = 8192;

// Linear congruential noise: with a 32-bit unsigned, s >> 8 keeps the top 24 bits, dividing by
// 2^24 gives [0, 1), and the shift and scale give [-0.8, 0.8). A seed gives the same block on
// every run.
std::vector<double> noise (unsigned seed)
{
    std::vector<double> v (block);
    unsigned s = seed;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = ((double) (s >> 8) / 16777216.0 - 0.5) * 1.6;
    }
    return v;
}

void setRate (benchmark::State& state)
{
    // Rate-inverted counter over (frames / 1e9) reads as nanoseconds per frame.
    state.counters["ns/sample"] = benchmark::Counter ((double) block * (double) state.iterations() * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_CrossoverKernel (benchmark::State& state)
{
    auto l = noise (1), r = noise (2);
    std::vector<double> lo (block), lo2 (block), rem (block), rem2 (block), mid (block), mid2 (block), hi (block), hi2 (block);
    SplitStage a, b, c, d;
    a.reset(); b.reset(); c.reset(); d.reset();
    for (auto _ : state)
    {
        // The first pair splits both channels at 180 Hz into lo and rem; rem then feeds the second
        // pair, split at 6000 Hz, so the calls must stay in this order. The stages are reset once,
        // so their state carries across iterations.
        processSplitStagePair (a, b, 180.0, rate, l.data(), r.data(), lo.data(), lo2.data(), rem.data(), rem2.data(), block);
        processSplitStagePair (c, d, 6000.0, rate, rem.data(), rem2.data(), mid.data(), mid2.data(), hi.data(), hi2.data(), block);
        benchmark::DoNotOptimize (hi2.data());
    }
    setRate (state);
}
BENCHMARK (BM_CrossoverKernel);

static void BM_OverdriveKernel (benchmark::State& state)
{
    auto l = noise (3), r = noise (4);
    std::vector<double> ol (block), orr (block);
    // Arg 80 gives wet 0.8 and dry 0.2; Arg 0 a fully dry pass.
    const double wet = state.range (0) / 100.0;
    for (auto _ : state)
    {
        processOverdriveChannel (l.data(), ol.data(), block, 10.0, 1.2589254117941673, wet, 1.0 - wet);
        processOverdriveChannel (r.data(), orr.data(), block, 10.0, 1.2589254117941673, wet, 1.0 - wet);
        benchmark::DoNotOptimize (orr.data());
    }
    setRate (state);
}
BENCHMARK (BM_OverdriveKernel)->Arg (0)->Arg (80);

static void BM_MidSideKernel (benchmark::State& state)
{
    auto l = noise (5), r = noise (6);
    std::vector<double> table (512), pos (block), ol (block), orr (block);
    // Square roots of a triangle: the factor runs 1 up to 256 at k = 255, then 255 down to 0 at k
    // = 511.
    for (size_t k = 0; k < 512; ++k)
        table[k] = std::sqrt ((double) ((k + 1) <= 256 ? k + 1 : 511 - k) * 0.003906);
    // Positions rise from 0.25 to just under 0.31 over the block; with Arg 0 a null pointer goes
    // in their place.
    for (size_t i = 0; i < block; ++i)
        pos[i] = 0.25 + 0.06 * (double) i / (double) block;
    const bool ramping = state.range (0) != 0;
    for (auto _ : state)
    {
        processMidSide (l.data(), r.data(), ramping ? pos.data() : nullptr, 0.28, TableSource { table.data(), 511, 1 }, TableSource { table.data(), 511, 1 }, ol.data(), orr.data(), block);
        benchmark::DoNotOptimize (orr.data());
    }
    setRate (state);
}
BENCHMARK (BM_MidSideKernel)->Arg (0)->Arg (1);


