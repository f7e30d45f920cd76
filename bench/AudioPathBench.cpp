// Cost of the audio path at 48 kHz stereo in 512-sample blocks, for every
// oversampling choice, gain match off and on, and the clipper out or in with
// each character; beside it the floor: a bare round trip through the
// framework's oversampler with the same stages and settings.
#include "QuorvaneProcessor.h"
#include "RecordingSoundEngine.h"
#include "SoundEngine.h"
#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmupBlocks = 94;   // about 1 s
constexpr int measuredBlocks = 938; // about 10 s
constexpr int repeats = 5;

using Clock = std::chrono::steady_clock;

struct Figures
{
    double nsPerSample = 0.0; // best mean of the repeats
    double worstBlockNs = 0.0; // worst single block over all repeats
};

struct Input
{
    std::vector<juce::AudioBuffer<float>> blocks;
    Input()
    {
        std::mt19937 rng (1);
        std::normal_distribution<float> d (0.0f, 0.25f);
        for (int b = 0; b < 64; ++b)
        {
            juce::AudioBuffer<float> buf (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buf.setSample (ch, i, d (rng));
            blocks.push_back (std::move (buf));
        }
    }
};

// Times two processes block by block in alternation, so that both see the
// same machine load (the build machine is shared); returns each one's figures
// and the median over the repeats of their paired ratio.
template <typename FloorFn, typename PluginFn>
void measurePaired (const Input& input, FloorFn&& floorProcess, PluginFn&& pluginProcess,
                    Figures& floorFigures, Figures& pluginFigures, double& ratio)
{
    floorFigures = pluginFigures = Figures{};
    floorFigures.nsPerSample = pluginFigures.nsPerSample = 1e300;
    std::vector<double> ratios;
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    auto timeBlock = [&] (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& src, auto&& fn) {
        work.copyFrom (0, 0, src, 0, 0, blockSize);
        work.copyFrom (1, 0, src, 1, 0, blockSize);
        const auto t0 = Clock::now();
        fn (work);
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - t0).count();
    };
    for (int r = 0; r < repeats; ++r)
    {
        double floorTotal = 0.0, pluginTotal = 0.0;
        for (int k = 0; k < warmupBlocks + measuredBlocks; ++k)
        {
            const auto& src = input.blocks[(size_t) k % input.blocks.size()];
            const double fns = timeBlock (a, src, floorProcess);
            const double pns = timeBlock (b, src, pluginProcess);
            if (k >= warmupBlocks)
            {
                floorTotal += fns;
                pluginTotal += pns;
                floorFigures.worstBlockNs = std::max (floorFigures.worstBlockNs, fns);
                pluginFigures.worstBlockNs = std::max (pluginFigures.worstBlockNs, pns);
            }
        }
        const double samples = (double) measuredBlocks * blockSize;
        floorFigures.nsPerSample = std::min (floorFigures.nsPerSample, floorTotal / samples);
        pluginFigures.nsPerSample = std::min (pluginFigures.nsPerSample, pluginTotal / samples);
        ratios.push_back (pluginTotal / std::max (1.0, floorTotal));
    }
    std::sort (ratios.begin(), ratios.end());
    ratio = ratios[ratios.size() / 2];
}

double percentOfCore (double nsPerSample) { return nsPerSample * sampleRate * 1e-9 * 100.0; }

void setParam (QuorvaneProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Row
{
    Figures floor, plugin;
    double ratio = 0.0;
};

// realEngine: the Kiln engine (the processor's default) or the pass-through
// stand-in. sweep: the amount target flips between 0 and 100 every five
// blocks, so its 50 ms glide never comes to rest and the engine always runs
// in sub-blocks with a new value for each.
Row measureConfig (const Input& input, int choice, bool gainMatch, int clipMode, bool realEngine = false, bool sweep = false)
{
    if (realEngine)
        setSoundEngineFactory ({});
    else
        setSoundEngineFactory ([] { return std::unique_ptr<SoundEngine> (std::make_unique<RecordingSoundEngine> (16)); });
    QuorvaneProcessor proc;
    setParam (proc, "Oversampling", (float) choice);
    setParam (proc, "AutoGainComp", gainMatch ? 1.0f : 0.0f);
    setParam (proc, "Clip", clipMode >= 0 ? 1.0f : 0.0f);
    setParam (proc, "ClipMode", (float) std::max (0, clipMode));
    setParam (proc, "quorvane", 50.0f);
    proc.setRateAndBufferSizeDetails (sampleRate, blockSize);
    proc.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    // The floor: the framework's oversampler alone, same stages and settings.
    std::unique_ptr<juce::dsp::Oversampling<float>> os;
    if (choice > 0)
    {
        os = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) choice,
                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os->initProcessing (blockSize);
    }
    Row row;
    measurePaired (input,
        [&] (juce::AudioBuffer<float>& b) {
            if (os == nullptr) return;
            juce::dsp::AudioBlock<float> block (b);
            os->processSamplesUp (block);
            os->processSamplesDown (block);
        },
        [&, block = 0] (juce::AudioBuffer<float>& b) mutable {
            if (sweep && block++ % 5 == 0)
                setParam (proc, "quorvane", (block / 5) % 2 == 0 ? 0.0f : 100.0f);
            proc.processBlock (b, midi);
        },
        row.floor, row.plugin, row.ratio);
    setSoundEngineFactory ({});
    return row;
}
}

// Optional arguments narrow the run: an oversampling choice (0-4), then
// gain match (0/1) and clip (-1 off, 0-2 character).
int main (int argc, char* argv[])
{
    // "engine": only the whole plug-in with the real engine per factor,
    // clipper out and in (Digital), amount still and sweeping, beside the
    // oversampler floor.
    const bool engineOnly = argc > 1 && std::strcmp (argv[1], "engine") == 0;
    if (engineOnly)
        --argc, ++argv;
    const int onlyChoice = argc > 1 ? std::atoi (argv[1]) : -1;
    const int onlyGm = argc > 2 ? std::atoi (argv[2]) : -1;
    const int onlyClip = argc > 3 ? std::atoi (argv[3]) : -9;
    juce::ScopedJuceInitialiser_GUI gui;
    const Input input;
    const char* choiceNames[] = { "Off", "2x", "4x", "8x", "16x" };
    const char* clipNames[] = { "off", "Digital", "Transformer", "Diode" };

    std::printf ("Whole plug-in, real engine: 48 kHz stereo, %d-sample blocks, %d blocks measured (best mean of %d runs; ratio: median of the runs, floor timed in alternation), gain match on\n\n",
                 blockSize, measuredBlocks, repeats);
    std::printf ("%-5s %-8s %-9s %12s %9s %11s %13s %11s %12s\n", "OS", "clip", "amount", "ns/sample", "%core",
                 "worst us", "floor ns/s", "floor worst", "ratio/floor");
    for (int choice = 0; choice <= 4; ++choice)
    {
        if (onlyChoice >= 0 && choice != onlyChoice)
            continue;
        for (int clip = -1; clip <= 0; ++clip)
        for (int sweep = 0; sweep <= 1; ++sweep)
        {
            const auto row = measureConfig (input, choice, true, clip, true, sweep == 1);
            char ratio[32] = "-", floorNs[32] = "-", floorWorst[32] = "-";
            if (choice > 0)
            {
                std::snprintf (ratio, sizeof ratio, "%.2f", row.ratio);
                std::snprintf (floorNs, sizeof floorNs, "%.2f", row.floor.nsPerSample);
                std::snprintf (floorWorst, sizeof floorWorst, "%.1f", row.floor.worstBlockNs * 1e-3);
            }
            std::printf ("%-5s %-8s %-9s %12.2f %9.3f %11.1f %13s %11s %12s\n", choiceNames[choice], clipNames[clip + 1], sweep ? "sweeping" : "still 50",
                         row.plugin.nsPerSample, percentOfCore (row.plugin.nsPerSample),
                         row.plugin.worstBlockNs * 1e-3, floorNs, floorWorst, ratio);
            std::fflush (stdout);
        }
    }
    if (engineOnly)
        return 0;

    std::printf ("\nAudio path alone, stand-in engine: 48 kHz stereo, %d-sample blocks, %d blocks measured (best mean of %d runs; ratio: median of the runs, floor timed in alternation), amount 50\n\n",
                 blockSize, measuredBlocks, repeats);

    std::printf ("%-5s %-9s %-12s %12s %9s %11s %13s %11s %12s\n", "OS", "gainmatch", "clip", "ns/sample", "%core",
                 "worst us", "floor ns/s", "floor worst", "ratio/floor");
    for (int choice = 0; choice <= 4; ++choice)
    {
        if (onlyChoice >= 0 && choice != onlyChoice)
            continue;
        for (int gm = 0; gm <= 1; ++gm)
            for (int clip = -1; clip <= 2; ++clip)
            {
                if ((onlyGm >= 0 && gm != onlyGm) || (onlyClip > -9 && clip != onlyClip))
                    continue;
                const auto row = measureConfig (input, choice, gm == 1, clip);
                char ratio[32] = "-", floorNs[32] = "-", floorWorst[32] = "-";
                if (choice > 0)
                {
                    std::snprintf (ratio, sizeof ratio, "%.2f", row.ratio);
                    std::snprintf (floorNs, sizeof floorNs, "%.2f", row.floor.nsPerSample);
                    std::snprintf (floorWorst, sizeof floorWorst, "%.1f", row.floor.worstBlockNs * 1e-3);
                }
                std::printf ("%-5s %-9s %-12s %12.2f %9.3f %11.1f %13s %11s %12s\n", choiceNames[choice], gm ? "on" : "off",
                             clipNames[clip + 1], row.plugin.nsPerSample, percentOfCore (row.plugin.nsPerSample),
                             row.plugin.worstBlockNs * 1e-3, floorNs, floorWorst, ratio);
                std::fflush (stdout);
            }
    }
    return 0;
}
