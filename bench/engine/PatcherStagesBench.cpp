// Cost of each audio stage of the generated patcher, called as the engine
// calls it: one process() per block of 8192 frames at 768 kHz (48 kHz x 16,
// 512 host frames). "ns/sample" is nanoseconds per stereo frame.

#include "patcher/Crossover.h"
#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/TableFill.h"
#include "patcher/ToneShaping.h"
#include "runtime/EngineInterface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Kiln;

namespace
{
constexpr double rate = 768000.0;
constexpr Index block = 8192;

// Answers the services with nothing; time stands still.
struct QuietEngine : EngineInterface
{
    // Every service is a no-op and getCurrentTime returns 0, so a stage that schedules events,
    // sends messages or reads the clock gets nothing back and the timing covers only its audio
    // work.
    void scheduleClockEvent (EventTarget*, int64_t, double) override {}
    void scheduleClockEventWithValue (EventTarget*, int64_t, double, double) override {}
    void flushClockEvents (EventTarget*, int64_t, bool) override {}
    void flushClockEventsWithValue (EventTarget*, int64_t, double, bool) override {}
    void sendMidiEvent (int32_t, uint8_t, uint8_t, uint8_t, double) override {}
    void sendMidiEventList (int32_t, const listbase<double>&, double) override {}
    void sendOutlet (EngineLink*, OutletIndex, double, int32_t) override {}
    void sendDataRefUpdated (int64_t) override {}
    void sendTempoEvent (double) override {}
    void sendTransportEvent (int32_t) override {}
    void sendBeatTimeEvent (double) override {}
    void sendTimeSignatureEvent (int32_t, int32_t) override {}
    void sendNumMessage (uint32_t, uint32_t, double, double) override {}
    void sendListMessage (uint32_t, uint32_t, const listbase<double>&, double) override {}
    void sendBangMessage (uint32_t, uint32_t, double) override {}
    void sendParameter (int64_t, double, bool) override {}
    void scheduleParameterChange (int64_t, double, double) override {}
    void scheduleParameterBang (int64_t, double) override {}
    void retargetEvents (PatcherEventTarget*, PatcherEventTarget*) override {}
    void rescheduleEventsForTarget (PatcherEventTarget*) override {}
    double getCurrentTime() override { return 0.0; }
    void presetTouched() override {}
};

// A started-up patcher at the given amount (what the top patcher's start-up
// and fan-out write into the stages).
struct Rig
{
    // The member initializers run before this body, so top already exists for the start-up calls
    // and the vectors already hold block frames when the noise is written; the stage setters come
    // only after the start-up steps.
    explicit Rig (double amount)
    {
        top->setEngineAndParent (&engine, nullptr);
        top->initialize();
        top->prepareToProcess (rate, block, false);
        top->processDataViewUpdate (0, 0.0);
        top->runTableFill();
        top->getToneStage().setTrim (1.035142166679344);
        top->getClipperStage().setDial (20.0);
        // 10^(x * 0.05) turns x decibels into a gain: amount 50 gives mid 10^0.05 ≈ 1.122 and
        // low/high 10^0.075 ≈ 1.189, amount 100 gives 1.259 and 1.413, amount 0 leaves both at 1.
        const double mid = std::pow (10.0, (2.0 * (amount / 100.0)) * 0.05);
        const double lowHigh = std::pow (10.0, (3.0 * (amount / 100.0)) * 0.05);
        top->getToneStage().setMidGains (mid);
        top->getToneStage().setLowHighGains (lowHigh);
        // Amount 50 gives a wet amount of 40 and a width of 72; amount 100 gives 80 and 80; amount
        // 0 gives 0 and 64.
        top->getClipperStage().setWetAmount (0.8 * amount);
        top->getWidthStage().setWidth (64.0 + 0.16 * amount);

        // Same linear congruential noise in [-0.8, 0.8), left and right drawn alternately from one
        // sequence.
        unsigned s = 12345;
        for (Index i = 0; i < block; ++i)
        {
            s = s * 1664525u + 1013904223u;
            inL[i] = ((double) (s >> 8) / 16777216.0 - 0.5) * 1.6;
            s = s * 1664525u + 1013904223u;
            inR[i] = ((double) (s >> 8) / 16777216.0 - 0.5) * 1.6;
        }
    }
    // The patcher made with new in the member initializer is handed back through destroy(); the
    // Rig never deletes it itself.
    ~Rig() { top->destroy(); }

    // Feeds the stereo noise to any stage with this process() signature; numOut tells it how many
    // of the six output buffers to use, two by default.
    template <typename Stage>
    void run (Stage& stage, Index numOut = 2)
    {
        const double* ins[2] = { inL.data(), inR.data() };
        double* outs[6] = { outL.data(), outR.data(), o2.data(), o3.data(), o4.data(), o5.data() };
        stage.process (ins, 2, outs, numOut, block);
    }

    QuietEngine engine;
    TopPatcher* top = new TopPatcher();
    std::vector<double> inL = std::vector<double> (block), inR = std::vector<double> (block);
    std::vector<double> outL = std::vector<double> (block), outR = std::vector<double> (block);
    std::vector<double> o2 = std::vector<double> (block), o3 = std::vector<double> (block);
    std::vector<double> o4 = std::vector<double> (block), o5 = std::vector<double> (block);
};

void perFrame (benchmark::State& state)
{
    // A rate-inverted counter over frames / 1e9 reads as ns per frame.
    state.counters["ns/sample"] = benchmark::Counter ((double) block * (double) state.iterations() * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_Stage_MidSideWidth (benchmark::State& state)
{
    // The first argument is the amount; a non-zero second one turns on the ramp below.
    Rig rig ((double) state.range (0));
    auto& ms = rig.top->getWidthStage();
    for (auto _ : state)
    {
        if (state.range (1) != 0)
        {
            // Keep a ramp running: a fresh 100 ms target every block.
            state.PauseTiming();
            // Pausing keeps both setters out of the figure, so only process() is measured; the
            // target flips to 80 whenever the width box reads 64, else to 64.
            ms.setRampTime (100.0);
            ms.setWidth (ms.getWidthBox().value == 64.0 ? 80.0 : 64.0);
            state.ResumeTiming();
        }
        rig.run (ms);
        benchmark::DoNotOptimize (rig.outR.data());
    }
    perFrame (state);
}
BENCHMARK (BM_Stage_MidSideWidth)->ArgNames ({ "amount", "ramping" })->Args ({ 50, 0 })->Args ({ 50, 1 });

static void BM_Stage_Crossover (benchmark::State& state)
{
    Rig rig (50.0);
    // The crossover is timed apart from the rest of the tone stage, with all six outputs; o5, the
    // last, is kept from the optimizer.
    auto& xo = rig.top->getToneStage().getCrossover();
    for (auto _ : state)
    {
        rig.run (xo, 6);
        benchmark::DoNotOptimize (rig.o5.data());
    }
    perFrame (state);
}
BENCHMARK (BM_Stage_Crossover);

static void BM_Stage_ToneShaping (benchmark::State& state)
{
    Rig rig (50.0);
    auto& tone = rig.top->getToneStage();
    for (auto _ : state)
    {
        rig.run (tone);
        benchmark::DoNotOptimize (rig.outR.data());
    }
    perFrame (state);
}
BENCHMARK (BM_Stage_ToneShaping);

static void BM_Stage_SoftClippingOverdrive (benchmark::State& state)
{
    // Amounts 0, 50 and 100 give wet amounts of 0, 40 and 80 through the Rig.
    Rig rig ((double) state.range (0));
    auto& clip = rig.top->getClipperStage();
    for (auto _ : state)
    {
        rig.run (clip);
        benchmark::DoNotOptimize (rig.outR.data());
    }
    perFrame (state);
}
BENCHMARK (BM_Stage_SoftClippingOverdrive)->ArgName ("amount")->Arg (0)->Arg (50)->Arg (100);

static void BM_Stage_WholeChain (benchmark::State& state)
{
    Rig rig ((double) state.range (0));
    for (auto _ : state)
    {
        // Times the top patcher's own process() at both ends of the amount range.
        rig.run (*rig.top);
        benchmark::DoNotOptimize (rig.outR.data());
    }
    perFrame (state);
}
BENCHMARK (BM_Stage_WholeChain)->ArgName ("amount")->Arg (0)->Arg (100);
