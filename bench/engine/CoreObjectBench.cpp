// The whole engine (core object and top patcher) called as the audio path
// calls it while the amount moves: sub-blocks of two host-rate frames, each
// after a new amount value. "ns/call" is nanoseconds per process() call,
// value change included. The argument is the oversampling factor (the
// engine runs at 48 kHz times it, sub-blocks of 2 x factor frames).

#include "patcher/TopPatcher.h"
#include "runtime/CoreObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Kiln;

static void BM_Core_MovingAmountSubBlocks (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const double rate = 48000.0 * factor;
    const Index frames = 2 * factor;

    CoreObject core (UniquePatcherPtr (new TopPatcher()));
    core.prepareToProcess (rate, 512 * factor);
    const auto index = core.getParameterIndexForId ("quorvane");

    std::vector<double> inL ((size_t) frames), inR ((size_t) frames), outL ((size_t) frames), outR ((size_t) frames);
    unsigned s = 12345;
    for (Index i = 0; i < frames; ++i)
    {
        s = s * 1664525u + 1013904223u;
        inL[(size_t) i] = ((double) (s >> 8) / 16777216.0 - 0.5) * 1.6;
        s = s * 1664525u + 1013904223u;
        inR[(size_t) i] = ((double) (s >> 8) / 16777216.0 - 0.5) * 1.6;
    }
    const double* ins[2] = { inL.data(), inR.data() };
    double* outs[2] = { outL.data(), outR.data() };

    // Past the start-up ramp, so every call is a plain value change.
    core.setParameterValue (index, 50.0, 0.0);
    for (int i = 0; i < 48000 / 4; ++i)
        core.process (ins, outs, frames);

    // Small steps up and down, as the audio path's 50 ms glide sends them.
    double amount = 50.0, step = 0.0417;
    for (auto _ : state)
    {
        amount += step;
        if (amount > 90.0 || amount < 10.0)
            step = -step;
        core.setParameterValue (index, amount, 0.0);
        core.process (ins, outs, frames);
        benchmark::DoNotOptimize (outR.data());
    }
    state.counters["ns/call"] = benchmark::Counter ((double) state.iterations() * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Core_MovingAmountSubBlocks)->ArgName ("factor")->Arg (1)->Arg (16);
