// Expected values come from tests/engine/patcher/expected_values.py, which
// evaluates the stages' formulas step by step with Python doubles.

#include "PatcherTestInputs.h"
#include "patcher/PatcherDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace Kiln;

namespace
{
constexpr double relTol = 1e-12;

// Within 1e-12 relative. None of these values goes through the overdrive's
// power, so small values keep their precision; an expected zero must come
// out exactly.
void expectRel (double actual, double expected, double tol = relTol)
{
    if (expected == 0.0)
        EXPECT_EQ (actual, 0.0);
    else
        EXPECT_NEAR (actual, expected, std::abs (expected) * tol) << "expected " << expected;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

std::vector<double> makeTable() { return testsupport::makeSquareRootTriangle(); }
} // namespace

// ---------------------------------------------------------------------------
// Crossover design

TEST (CrossoverDesign, CoefficientsMatchTheDesignFormula)
{
    struct Case { double sr, f, a1, c2, a3, gL, gH; };
    const Case cases[] = {
        { 48000.0, 180.0, 2.952877199701409, -2.906858140814843, 0.9539681631798306, 1.5972417004156414e-06, 0.9767129379620103 },
        { 48000.0, 6000.0, 1.4590290622283109, -0.910369000290129, 0.19782518726430154, 0.03168934384968958, 0.4459029062228427 },
        { 44100.0, 180.0, 2.948710096112555, -2.8987270898067816, 0.9500005509352005, 2.0553448782656414e-06, 0.9746797171068171 },
        { 44100.0, 6000.0, 1.3271950516296935, -0.8087276367485252, 0.16915568299949435, 0.039047112764917166, 0.4131347964222141 },
        { 96000.0, 180.0, 2.9764381913384113, -2.9531531446260737, 0.9767133372850837, 2.0200032234407583e-07, 0.9882880841561961 },
        { 96000.0, 6000.0, 2.219168618311752, -1.715117830033452, 0.45354593336552507, 0.005300409794521885, 0.6734790477138412 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sr << " Hz, split " << c.f);
        SplitStage s;
        crossoverDesign (s, c.f, c.sr);
        expectRel (s.a1, c.a1);
        expectRel (s.c2, c.c2);
        expectRel (s.a3, c.a3);
        expectRel (s.gL, c.gL);
        expectRel (s.gH, c.gH);
    }
}

TEST (CrossoverDesign, FrequencyIsClampedToNyquistAndOneHertz)
{
    SplitStage high, one, below;
    crossoverDesign (high, 1e9, 48000.0);
    EXPECT_NEAR (high.a1, -3.0, 1e-12);
    EXPECT_NEAR (high.gL, 1.0, 1e-12);

    crossoverDesign (one, 1.0, 48000.0);
    crossoverDesign (below, 0.2, 48000.0);
    expectRel (below.a1, 2.999738200612388);
    expectRel (below.gL, 2.803174359300442e-13, 1e-9);
    EXPECT_TRUE (sameBits (one.a1, below.a1));
    EXPECT_TRUE (sameBits (one.gL, below.gL));
}

namespace
{
// Steady-state complex response of the three bands of one channel at
// frequency f: lane A is driven with cos, lane B with sin, so
// (yA + j yB) e^{-j w n} is the response to e^{j w n}.
struct Bands { std::complex<double> low, mid, high; };

Bands measureBands (double f, double sr)
{
    SplitStage a, b, c, d;
    a.reset(); b.reset(); c.reset(); d.reset();
    const size_t n = (size_t) (0.25 * sr);
    std::vector<double> inC (n), inS (n), lowC (n), lowS (n), remC (n), remS (n), midC (n), midS (n), hiC (n), hiS (n);
    const double w = 2.0 * M_PI * f / sr;
    for (size_t i = 0; i < n; ++i)
    {
        inC[i] = std::cos (w * (double) i);
        inS[i] = std::sin (w * (double) i);
    }
    processSplitStagePair (a, b, 180.0, sr, inC.data(), inS.data(), lowC.data(), lowS.data(), remC.data(), remS.data(), n);
    processSplitStagePair (c, d, 6000.0, sr, remC.data(), remS.data(), midC.data(), midS.data(), hiC.data(), hiS.data(), n);
    const size_t k = n - 1;
    const std::complex<double> rot = std::polar (1.0, -w * (double) k);
    return { std::complex<double> (lowC[k], lowS[k]) * rot,
             std::complex<double> (midC[k], midS[k]) * rot,
             std::complex<double> (hiC[k], hiS[k]) * rot };
}

double dB (std::complex<double> z) { return 20.0 * std::log10 (std::abs (z)); }
} // namespace

TEST (Crossover, BandsSumFlatWithinQuarterDecibelAcrossCommonRates)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        double worst = 0.0, worstF = 0.0;
        for (double f = 20.0; f <= 20000.0; f *= 1.05)
        {
            const auto b = measureBands (f, sr);
            const double d = dB (b.low + b.mid + b.high);
            if (std::abs (d) > std::abs (worst)) { worst = d; worstF = f; }
        }
        SCOPED_TRACE (testing::Message() << sr << " Hz: worst " << worst << " dB at " << worstF);
        EXPECT_LT (std::abs (worst), 0.27);
        EXPECT_GT (worst, 0.2); // the known bump just above the low split
        EXPECT_GT (worstF, 150.0);
        EXPECT_LT (worstF, 260.0);

        const auto at180 = measureBands (180.0, sr);
        EXPECT_NEAR (dB (at180.low), -3.0103, 0.002);
        EXPECT_NEAR (dB (at180.mid), -3.0103, 0.002);
        const auto at6k = measureBands (6000.0, sr);
        EXPECT_NEAR (dB (at6k.mid), -3.0103, 0.002);
        EXPECT_NEAR (dB (at6k.high), -3.0103, 0.002);
    }
}

TEST (Crossover, PassbandsHaveUnityGainAndTheMidBandIsInverted)
{
    const double sr = 48000.0;
    const auto at1k = measureBands (1000.0, sr);
    EXPECT_NEAR (std::abs (at1k.mid), 1.0, 0.01);
    EXPECT_LT (std::abs (std::abs (std::arg (at1k.mid)) - M_PI), 3.0 * M_PI / 180.0);
    const auto at20 = measureBands (20.0, sr);
    EXPECT_NEAR (std::abs (at20.low), 1.0, 0.01);
    EXPECT_LT (std::abs (std::arg (at20.low)), 15.0 * M_PI / 180.0);
    const auto at20k = measureBands (20000.0, sr);
    EXPECT_NEAR (std::abs (at20k.high), 1.0, 0.01);
    EXPECT_LT (std::abs (std::arg (at20k.high)), 15.0 * M_PI / 180.0);
}

TEST (Crossover, ImpulseResponseFollowsTheRecursion)
{
    // First outputs of the 180 Hz split at 48 kHz for a unit impulse,
    // from the recursion evaluated in Python.
    SplitStage a, b;
    a.reset(); b.reset();
    std::vector<double> in (6, 0.0), zero (6, 0.0), low (6), high (6), l2 (6), h2 (6);
    in[0] = 1.0;
    processSplitStagePair (a, b, 180.0, 48000.0, in.data(), zero.data(), low.data(), l2.data(), high.data(), h2.data(), 3);
    processSplitStagePair (a, b, 180.0, 48000.0, in.data() + 3, zero.data(), low.data() + 3, l2.data(), high.data() + 3, h2.data(), 3);
    const double expLow[] = { 1.5972417004156414e-06, 9.50818370081658e-06, 2.8225268922258616e-05, 5.8827771292411935e-05, 0.00010073483635550105, 0.0001533796235514941 };
    const double expHigh[] = { -0.9767129379620103, 0.046025448724633655, 0.0449346392130181, 0.043856911879488036, 0.042792266116680786, 0.041740700844804114 };
    for (int i = 0; i < 6; ++i)
    {
        expectRel (low[(size_t) i], expLow[i]);
        expectRel (high[(size_t) i], expHigh[i]);
        EXPECT_EQ (l2[(size_t) i % 3], 0.0);
    }
}

TEST (Crossover, LongRunFollowsTheRecursionSampleForSample)
{
    // Low band of the first split and mid/high of the second over 2000
    // samples of x[n] = sin(0.1 n) + 0.3 cos(0.37 n), processed in uneven
    // blocks; the right lane gets the same signal and must match bit for bit.
    const size_t n = 2000;
    std::vector<double> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin (0.1 * (double) i) + 0.3 * std::cos (0.37 * (double) i);
    std::vector<double> lo (n), lo2 (n), rem (n), rem2 (n), mid (n), mid2 (n), hi (n), hi2 (n);
    SplitStage a, b, c, d;
    a.reset(); b.reset(); c.reset(); d.reset();
    for (size_t done = 0, step = 1; done < n; done += step, step = step * 3 % 97 + 1)
    {
        const size_t m = std::min (step, n - done);
        processSplitStagePair (a, b, 180.0, 48000.0, x.data() + done, x.data() + done, lo.data() + done, lo2.data() + done, rem.data() + done, rem2.data() + done, m);
        processSplitStagePair (c, d, 6000.0, 48000.0, rem.data() + done, rem2.data() + done, mid.data() + done, mid2.data() + done, hi.data() + done, hi2.data() + done, m);
    }
    struct Case { size_t i; double low, mid, high; };
    const Case cases[] = {
        { 1, 3.458658840860192e-06, -0.05271342423865541, -0.04220028059056405 },
        { 100, 0.09025679843518362, 0.6535504099316211, -0.026284512722344645 },
        { 1000, 0.013071021363662958, 0.278891083589369, -0.029202729282828438 },
        { 1999, 0.010167941285849224, 1.0568067276787394, -0.01524522388965879 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.i);
        expectRel (lo[k.i], k.low);
        expectRel (mid[k.i], k.mid);
        expectRel (hi[k.i], k.high);
    }
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE (sameBits (hi[i], hi2[i]) && sameBits (lo[i], lo2[i]) && sameBits (mid[i], mid2[i])) << i;
}

TEST (Crossover, WholeCrossoverInOneLoopEqualsTheTwoSplitsBitForBit)
{
    // The stage runs both splits in one loop; it must give the very bits of
    // the first split into remainder buffers and the second split over them,
    // across uneven blocks (histories carried between calls), with different
    // left and right signals, and again after a reset.
    const size_t n = 3000;
    std::vector<double> l (n), r (n);
    for (size_t i = 0; i < n; ++i)
    {
        l[i] = std::sin (0.05 * (double) i) + 0.5 * std::sin (1.3 * (double) i);
        r[i] = (i % 7 == 0 ? 0.9 : -0.1) + 0.2 * std::cos (0.21 * (double) i);
    }
    std::vector<std::vector<double>> ref (6, std::vector<double> (n)), fused (6, std::vector<double> (n));
    std::vector<double> remL (n), remR (n);
    SplitStage two[4], one[4];
    for (int round = 0; round < 2; ++round)
    {
        for (int k = 0; k < 4; ++k)
        {
            two[k].reset();
            one[k].reset();
        }
        for (size_t done = 0, step = 1; done < n; done += step, step = step * 5 % 131 + 1)
        {
            const size_t m = std::min (step, n - done);
            processSplitStagePair (two[0], two[1], 180.0, 44100.0, l.data() + done, r.data() + done,
                                   ref[0].data() + done, ref[1].data() + done, remL.data() + done, remR.data() + done, m);
            processSplitStagePair (two[2], two[3], 6000.0, 44100.0, remL.data() + done, remR.data() + done,
                                   ref[2].data() + done, ref[3].data() + done, ref[4].data() + done, ref[5].data() + done, m);
            double* const outs[6] = { fused[0].data() + done, fused[1].data() + done, fused[2].data() + done,
                                      fused[3].data() + done, fused[4].data() + done, fused[5].data() + done };
            processCrossover (one, 180.0, 6000.0, 44100.0, l.data() + done, r.data() + done, outs, m);
        }
        for (size_t o = 0; o < 6; ++o)
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (fused[o][i], ref[o][i])) << "round " << round << " output " << o << " sample " << i;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_TRUE (sameBits (one[k].x0, two[k].x0) && sameBits (one[k].x3, two[k].x3)) << k;
            EXPECT_TRUE (sameBits (one[k].lowY1, two[k].lowY1) && sameBits (one[k].highY3, two[k].highY3)) << k;
            EXPECT_EQ (one[k].lastFrequency, two[k].lastFrequency) << k;
        }
    }
}

TEST (Crossover, DcSettlesOnTheLowBandOnly)
{
    const double sr = 48000.0;
    SplitStage a, b, c, d;
    a.reset(); b.reset(); c.reset(); d.reset();
    const size_t n = 48000;
    std::vector<double> in (n, 0.5), lo (n), lo2 (n), rem (n), rem2 (n), mid (n), mid2 (n), hi (n), hi2 (n);
    processSplitStagePair (a, b, 180.0, sr, in.data(), in.data(), lo.data(), lo2.data(), rem.data(), rem2.data(), n);
    processSplitStagePair (c, d, 6000.0, sr, rem.data(), rem2.data(), mid.data(), mid2.data(), hi.data(), hi2.data(), n);
    EXPECT_NEAR (lo[n - 1], 0.5, 1e-9);
    EXPECT_NEAR (mid[n - 1], 0.0, 1e-9);
    EXPECT_NEAR (hi[n - 1], 0.0, 1e-9);
    EXPECT_TRUE (sameBits (lo[n - 1], lo2[n - 1]));
}

// ---------------------------------------------------------------------------
// Overdrive

TEST (Overdrive, ShapeHoldsAtUnityBeyondTheKnee)
{
    EXPECT_EQ (shapeSample (0.0, 10.0), 0.0);
    EXPECT_EQ (shapeSample (1.0, 10.0), 1.0);
    EXPECT_EQ (shapeSample (-5.0, 10.0), -1.0);
    EXPECT_NEAR (shapeSample (1e-9, 10.0) / 1e-9, 10.0, 1e-5); // slope k at 0
    EXPECT_EQ (shapeSample (0.5, 0.0), 0.0); // k = 0 before start-up
}

namespace
{
std::vector<double> sweepInputs() { return testsupport::overdriveSweepInputs(); }
} // namespace

namespace
{
// The curve as the patch states it: s = sign(a), m = max(1e-10, 1 - s a),
// p = e^(k ln m), b = s min(1, max(0, 1 - p)).
double statedCurve (double a, double k)
{
    const double s = a < 0.0 ? -1.0 : (a == 0.0 ? 0.0 : 1.0);
    const double m = std::max (1e-10, 1.0 - s * a);
    const double p = std::exp (k * std::log (m));
    return s * std::min (1.0, std::max (0.0, 1.0 - p));
}
} // namespace

TEST (Overdrive, WholeExponentsStayWithinAHairOfTheLogarithmicForm)
{
    // Whole exponents are raised by multiplication: the result stays within
    // 1e-15 of e^(k ln m) at the patch's exponent 10 and within 1e-14 at any
    // other (the logarithm's own rounding grows with k), and keeps the sign
    // of the stated form (zeros included); any other exponent keeps the
    // logarithmic form bit for bit.
    const auto xs = sweepInputs();
    const double makeUp = 1.2589254117941673;
    for (double k : { 10.0, 1.0, 2.0, 3.0, 7.0, 36.0, 10.4, 0.5, 65.0 })
        for (double wet : { 0.4, 0.8, -0.3 })
        {
            const double dry = 1.0 - wet;
            std::vector<double> out (xs.size());
            processOverdriveChannel (xs.data(), out.data(), xs.size(), k, makeUp, wet, dry);
            for (size_t i = 0; i < xs.size(); ++i)
            {
                const double x = xs[i];
                const double stated = statedCurve (x * 0.13, k);
                const double expected = x * dry + (stated * makeUp) * wet;
                SCOPED_TRACE (testing::Message() << "k " << k << " wet " << wet << " x " << x);
                const double shaped = shapeSample (x * 0.13, k);
                const bool whole = k >= 1.0 && k <= 64.0 && k == std::floor (k);
                const double bound = k == 10.0 ? 1e-15 : 1e-14;
                if (whole)
                {
                    EXPECT_LE (std::abs (shaped - stated), bound);
                    EXPECT_EQ (std::signbit (shaped), std::signbit (stated));
                }
                else
                {
                    EXPECT_TRUE (sameBits (shaped, stated));
                }
                if (std::isnan (expected) || std::isinf (expected))
                {
                    EXPECT_TRUE (sameBits (out[i], expected) || (std::isnan (out[i]) && std::isnan (expected)));
                    continue;
                }
                // The block loop and the single-sample curve agree bit for bit.
                EXPECT_TRUE (sameBits (out[i], x * dry + (shaped * makeUp) * wet));
                EXPECT_LE (std::abs (out[i] - expected), whole ? bound * std::max (1.0, std::abs (x)) : 0.0);
                EXPECT_EQ (std::signbit (out[i]), std::signbit (expected));
            }
        }
}

TEST (Overdrive, WideVectorLoopGivesTheBaselineBits)
{
    // Where the CPU has 256-bit vectors the stage runs a wider build of the
    // same loop; it must give the baseline build's bits for every input,
    // in blocks of every length (vector bodies and their scalar tails).
    if (! overdriveHasWideVectors())
        GTEST_SKIP() << "this CPU has no AVX2: the 256-bit build cannot run here, and the stage uses the baseline loop";
    auto xs = sweepInputs();
    xs.push_back (std::nan (""));
    xs.push_back (-std::nan (""));
    for (double k : { 10.0, 3.0, 10.4 })
        for (double wet : { 0.0, 0.4, 0.8 })
            for (size_t len : { xs.size(), (size_t) 1, (size_t) 3, (size_t) 5, (size_t) 7 })
            {
                std::vector<double> wide (xs.size(), 7.0), baseline (xs.size(), 7.0);
                for (size_t start = 0; start < xs.size(); start += len)
                {
                    const size_t m = std::min (len, xs.size() - start);
                    processOverdriveChannelWide (xs.data() + start, wide.data() + start, m, k, 1.2589254117941673, wet, 1.0 - wet);
                    processOverdriveChannelBaseline (xs.data() + start, baseline.data() + start, m, k, 1.2589254117941673, wet, 1.0 - wet);
                }
                for (size_t i = 0; i < xs.size(); ++i)
                    ASSERT_TRUE (sameBits (wide[i], baseline[i])) << "k " << k << " wet " << wet << " len " << len << " x " << xs[i];
            }
}

TEST (Overdrive, DryOnlyShortcutMatchesTheFullFormBitForBit)
{
    // Without a wet share the stage skips the logarithm and exponential;
    // the result must be the very bits the full sequence of steps gives.
    const auto xs = sweepInputs();
    std::vector<double> out (xs.size());
    for (double makeUp : { 1.2589254117941673, 0.0, -2.0 })
        for (double wet : { 0.0, -0.0 })
            for (double dry : { 1.0, 0.25, -1.0 })
            {
                processOverdriveChannel (xs.data(), out.data(), xs.size(), 10.0, makeUp, wet, dry);
                for (size_t i = 0; i < xs.size(); ++i)
                {
                    const double x = xs[i];
                    const double full = x * dry + (shapeSample (x * 0.13, 10.0) * makeUp) * wet;
                    EXPECT_TRUE (sameBits (out[i], full) || (std::isnan (out[i]) && std::isnan (full)))
                        << "x " << x << " makeUp " << makeUp << " wet " << wet << " dry " << dry;
                }
            }
}

// ---------------------------------------------------------------------------
// Table reading and mid/side

TEST (TableRead, WrapsAndInterpolates)
{
    const auto table = makeTable();
    struct Case { double o, y; };
    const Case cases[] = {
        { 0.5, 0.99899051272754 },     // between frames 255 and 256
        { 0.999, 0.031936477983648986 }, // between frames 510 and 511
        { 1.25, 0.7091516587730168 },  // as 0.25
        { -0.25, 0.7063922875888915 }, // as 0.75
        { 0.25, 0.7091516587730168 },
        { 0.75, 0.7063922875888915 },
        { 0.0, 0.06249799996799898 },
        { 1.0, 0.06249799996799898 },
        { -1.0, 0.06249799996799898 },
    };
    for (const auto& c : cases)
        expectRel (readTable (table.data(), 511, 1, c.o), c.y);
    EXPECT_TRUE (sameBits (readTable (table.data(), 511, 1, 1.25), readTable (table.data(), 511, 1, 0.25)));
    EXPECT_TRUE (sameBits (readTable (table.data(), 511, 1, -0.25), readTable (table.data(), 511, 1, 0.75)));
}

TEST (TableRead, EmptyTableAndUnreadablePositionsGiveZero)
{
    const auto table = makeTable();
    EXPECT_EQ (readTable (table.data(), -1, 1, 0.3), 0.0);
    EXPECT_EQ (readTable (nullptr, 511, 1, 0.3), 0.0);
    EXPECT_EQ (readTable (table.data(), 511, 1, std::nan ("")), 0.0);
    EXPECT_EQ (readTable (table.data(), 511, 1, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (readTable (table.data(), 0, 1, 0.7), table[0]); // one frame: always frame 0
}

TEST (MidSide, SideAndMidGainsKeepTheirPowerSumAtEveryAmount)
{
    // The table is a shifted square-root triangle, so gS^2 + gM^2 stays
    // almost constant over the whole width range (widths 64..80).
    const auto table = makeTable();
    for (double width = 64.0; width <= 80.0; width += 0.01)
    {
        const double p = (0.5 - 0.0) * ((width - 0.0) * (1.0 / 127.0)) + 0.0;
        const double gS = readTable (table.data(), 511, 1, p);
        const double gM = readTable (table.data(), 511, 1, p + 0.5);
        const double sum = gS * gS + gM * gM;
        EXPECT_GT (sum, 1.001885) << width;
        EXPECT_LT (sum, 1.001888) << width;
        EXPECT_GT (gS, 0.7119) << width;
        EXPECT_LT (gM, 0.70361) << width;
    }
}

TEST (MidSide, RampingPositionsReadAsTheGeneralTableReadDoes)
{
    // While the width ramps, every sample reads both tables at its own
    // position. Positions well inside the table take a path without the
    // per-sample range checks; blocks that touch zero, cross 0.5 (the mid
    // read wraps), run out of range or hold NaN take the general one. All
    // must equal the per-sample formula with the general read bit for bit.
    const auto table = makeTable();
    const TableSource t { table.data(), 511, 1 };
    const size_t n = 40;
    std::vector<double> l (n), r (n);
    for (size_t i = 0; i < n; ++i)
    {
        l[i] = std::sin (0.7 * (double) i);
        r[i] = 0.3 - 0.05 * (double) i;
    }
    auto ramp = [n] (double from, double to) {
        std::vector<double> p (n);
        for (size_t i = 0; i < n; ++i)
            p[i] = from + (to - from) * (double) i / (double) (n - 1);
        return p;
    };
    std::vector<std::vector<double>> ramps = { ramp (0.2519685, 0.3149606), ramp (0.3149606, 0.2519685),
                                               ramp (1e-9, 0.01), ramp (0.0, 0.3), ramp (-0.0, 0.3),
                                               ramp (0.45, 0.55), ramp (0.49999999999999994, 0.4999999),
                                               ramp (-0.2, 0.1), ramp (0.9, 1.3), ramp (0.3, 0.3) };
    ramps.back()[17] = std::nan ("");
    // Also tables without frames yet, or without storage: those read 0.
    const TableSource noFrames { table.data(), -1, 1 }, noData { nullptr, 511, 1 };
    const std::pair<TableSource, TableSource> tablePairs[] = { { t, t }, { noFrames, t }, { t, noData } };
    for (const auto& tables : tablePairs)
        for (const auto& pos : ramps)
        {
            SCOPED_TRACE (testing::Message() << "from " << pos.front() << " to " << pos.back() << " frames "
                                             << tables.first.lastFrame << " data " << (tables.second.data != nullptr));
            std::vector<double> outL (n), outR (n);
            processMidSide (l.data(), r.data(), pos.data(), 0.0, tables.first, tables.second, outL.data(), outR.data(), n);
            for (size_t i = 0; i < n; ++i)
            {
                const double side = l[i] - r[i], mid = l[i] + r[i];
                const double sideW = side * tables.first.read (pos[i]);
                const double midW = mid * tables.second.read (pos[i] + 0.5);
                EXPECT_TRUE (sameBits (outL[i], (midW + sideW) * 0.707107)) << i;
                EXPECT_TRUE (sameBits (outR[i], (midW - sideW) * 0.707107)) << i;
            }
        }
}

TEST (MidSide, InPlaceProcessingReadsEachSampleBeforeWritingIt)
{
    const auto table = makeTable();
    std::vector<double> l = { 0.3, -0.2, 0.9 }, r = { 0.1, 0.4, -0.9 };
    std::vector<double> outL (3), outR (3);
    processMidSide (l.data(), r.data(), nullptr, 0.3, TableSource { table.data(), 511, 1 }, TableSource { table.data(), 511, 1 }, outL.data(), outR.data(), 3);
    processMidSide (l.data(), r.data(), nullptr, 0.3, TableSource { table.data(), 511, 1 }, TableSource { table.data(), 511, 1 }, l.data(), r.data(), 3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (sameBits (l[i], outL[i]));
        EXPECT_TRUE (sameBits (r[i], outR[i]));
    }
}

TEST (ToneBands, SumIsWeightedInTheStatedOrder)
{
    // Inputs for which the order shows in the last bit: (low + high) + mid
    // gives -0.5216152352760862, while (low + mid) + high and (mid + high) + low
    // both give -0.5216152352760863 (worked out in Python from the formula).
    const double low[] = { 0.21 }, mid[] = { 0.25 }, high[] = { -0.87 };
    double out = 0.0;
    sumBands (low, mid, high, 1.1885022274370185, 1.1220184543019633, 1.1885022274370185, 1.035142166679344, &out, 1);
    EXPECT_EQ (out, -0.5216152352760862);
}
