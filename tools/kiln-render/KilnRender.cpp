// Renders the whole sound engine (core object + top patcher) over a fixed
// table of cases and writes every output sample, or compares a fresh render
// with one written earlier. Used to show that a change to the engine keeps
// its output bit-identical (or within a stated tolerance).
//
//   kiln_render --write FILE
//   kiln_render --compare FILE [--tolerance ABS]
//
// Cases: noise, two sines and DC at several levels; amounts 0 to 100 held
// still, and the amount moving as the audio path moves it (a new value before
// each sub-block of two input-rate frames); rates from 44.1 kHz to 768 kHz.

#include "patcher/TopPatcher.h"
#include "runtime/CoreObject.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Case
{
    std::string name;
    double rate;
    int block;
    int signal; // 0 noise, 1 sines, 2 DC
    double level;
    double amount;
    bool moving;
};

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };
    const double amounts[] = { 0.0, 1.0, 25.0, 50.0, 73.3, 100.0 };
    const char* signalNames[] = { "noise", "sines", "dc" };
    for (double rate : rates)
        for (int signal = 0; signal < 3; ++signal)
            for (double level : { 0.05, 0.5, 1.0, 2.5 })
            {
                for (double amount : amounts)
                    cases.push_back ({ std::string (signalNames[signal]) + " level " + std::to_string (level)
                                           + " amount " + std::to_string (amount) + " @" + std::to_string ((int) rate),
                                       rate, 512, signal, level, amount, false });
                cases.push_back ({ std::string (signalNames[signal]) + " level " + std::to_string (level)
                                       + " moving @" + std::to_string ((int) rate),
                                   rate, 512, signal, level, 0.0, true });
            }
    return cases;
}

// A small deterministic generator, so the noise is the same on every machine.
struct Noise
{
    uint64_t state = 0x9e3779b97f4a7c15ull;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

std::vector<double> render (const Case& c)
{
    Kiln::CoreObject core (Kiln::UniquePatcherPtr (new Kiln::TopPatcher()));
    core.prepareToProcess (c.rate, c.block);
    const auto index = core.getParameterIndexForId ("quorvane");

    const int totalFrames = (int) (c.rate * 0.25); // a quarter of a second
    std::vector<double> inL ((size_t) c.block), inR ((size_t) c.block), outL ((size_t) c.block), outR ((size_t) c.block);
    std::vector<double> result;
    result.reserve ((size_t) totalFrames * 2);
    Noise noise;

    // Moving amount: a ramp from 0 to 100 and back over the render, a new
    // value before every sub-block of 2 x (rate / 48 kHz) frames, as the
    // audio path sends it while its smoother moves.
    const int subBlock = c.moving ? std::max (2, 2 * (int) std::lround (c.rate / 48000.0)) : c.block;

    if (! c.moving)
        core.setParameterValue (index, c.amount, 0.0);

    int done = 0;
    while (done < totalFrames)
    {
        const int n = std::min (c.block, totalFrames - done);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (done + i) / c.rate;
            double l = 0.0, r = 0.0;
            switch (c.signal)
            {
                case 0: l = noise.next(); r = noise.next(); break;
                case 1: l = std::sin (2.0 * M_PI * 110.0 * t) * 0.7 + std::sin (2.0 * M_PI * 3520.0 * t) * 0.3;
                        r = std::sin (2.0 * M_PI * 220.0 * t + 0.5); break;
                default: l = 1.0; r = -0.5; break;
            }
            inL[(size_t) i] = l * c.level;
            inR[(size_t) i] = r * c.level;
        }

        for (int start = 0; start < n; start += subBlock)
        {
            const int m = std::min (subBlock, n - start);
            if (c.moving)
            {
                const double phase = (double) (done + start) / (double) totalFrames;
                core.setParameterValue (index, 100.0 * (phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0), 0.0);
            }
            const double* ins[2] = { inL.data() + start, inR.data() + start };
            double* outs[2] = { outL.data() + start, outR.data() + start };
            core.process (ins, outs, m);
        }

        for (int i = 0; i < n; ++i)
        {
            result.push_back (outL[(size_t) i]);
            result.push_back (outR[(size_t) i]);
        }
        done += n;
    }
    return result;
}

int usage()
{
    std::fprintf (stderr, "usage: kiln_render --write FILE | --compare FILE [--tolerance ABS]\n");
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    double tolerance = 0.0;
    if (argc == 5 && std::strcmp (argv[3], "--tolerance") == 0)
        tolerance = std::strtod (argv[4], nullptr);

    const auto cases = makeCases();

    if (mode == "--write")
    {
        std::ofstream out (path, std::ios::binary);
        for (const auto& c : cases)
        {
            const auto samples = render (c);
            const uint64_t count = samples.size();
            out.write (reinterpret_cast<const char*> (&count), sizeof count);
            out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (count * sizeof (double)));
        }
        std::printf ("wrote %zu cases to %s\n", cases.size(), path.c_str());
        return out ? 0 : 1;
    }

    if (mode != "--compare")
        return usage();

    std::ifstream in (path, std::ios::binary);
    if (! in)
        return usage();

    size_t identicalCases = 0, failedCases = 0;
    double worstAbs = 0.0;
    for (const auto& c : cases)
    {
        uint64_t count = 0;
        in.read (reinterpret_cast<char*> (&count), sizeof count);
        std::vector<double> expected ((size_t) count);
        in.read (reinterpret_cast<char*> (expected.data()), (std::streamsize) (count * sizeof (double)));
        const auto samples = render (c);
        if (! in || samples.size() != expected.size())
        {
            std::printf ("FAIL %s: reference has %llu samples, render %zu\n", c.name.c_str(),
                         (unsigned long long) count, samples.size());
            ++failedCases;
            continue;
        }

        size_t differing = 0;
        double maxAbs = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            if (std::memcmp (&samples[i], &expected[i], sizeof (double)) != 0)
            {
                ++differing;
                const double d = std::fabs (samples[i] - expected[i]);
                maxAbs = std::isnan (d) ? INFINITY : std::max (maxAbs, d);
            }
        }
        worstAbs = std::max (worstAbs, maxAbs);
        if (differing == 0)
            ++identicalCases;
        else if (maxAbs > tolerance)
        {
            std::printf ("FAIL %s: %zu samples differ, max abs %.3g\n", c.name.c_str(), differing, maxAbs);
            ++failedCases;
        }
    }

    std::printf ("%zu cases: %zu bit-identical, %zu beyond tolerance %.3g; largest difference %.3g\n",
                 cases.size(), identicalCases, failedCases, tolerance, worstAbs);
    return failedCases == 0 ? 0 : 1;
}
