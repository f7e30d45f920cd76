/*
 * Tests the output clipper's per-channel states and the functions that drive them.
 * initClipperStates sets pass-through filters and the default character; prepareClipperStates sets
 * the rate-dependent shelving filters and DC blocker and clears their memory while keeping mode
 * and softness. clipSample shapes one sample for mode 0, 1 or 2, carrying filter and blocker state
 * from sample to sample. applyClipperSettings clamps the chunk's mode and softness into both the
 * current and previous pairs and starts a crossfade; clipStereoSample then blends previous and
 * current characters with a falling linear weight and applies the dry/wet mix.
 */
#include <gtest/gtest.h>
#include "OutputClipper.h"
#include <cmath>
#include <vector>

// Expected values were computed with a separate python script from the
// clipper's formulas (cookbook shelf, knee curves, 2 Hz DC blocker).

namespace
{
// Coefficients are compared in the order b0, b1, b2, a1, a2, to 1e-12.
void expectShelf (const Biquad& b, const double (&c)[5])
{
    EXPECT_NEAR (b.b0, c[0], 1e-12);
    EXPECT_NEAR (b.b1, c[1], 1e-12);
    EXPECT_NEAR (b.b2, c[2], 1e-12);
    EXPECT_NEAR (b.a1, c[3], 1e-12);
    EXPECT_NEAR (b.a2, c[4], 1e-12);
}

// The samples run in this order through one state, so filter and blocker memory carry from each to
// the next and each expected sequence depends on the whole order.
const std::vector<double> inputs { 0.2, 0.9, 1.5, -1.2, 0.3, 0.0, -0.7, 2.0 };

// Only channel 0 is used, from a freshly prepared pair on every call.
std::vector<double> runCharacter (int mode, float softness, double fs)
{
    ClipperPair pair;
    initClipperStates (pair);
    prepareClipperStates (pair, fs);
    pair[0].mode = mode;
    pair[0].softness = softness;
    std::vector<double> out;
    for (double x : inputs)
        out.push_back (clipSample (pair[0], x));
    return out;
}
}

TEST (OutputClipper, InitialStateIsPassThroughDigitalHalfSoft)
{
    ClipperPair pair;
    // Channel 1 is dirtied first to show that init overwrites every field, not only fresh ones.
    pair[1].mode = 2; pair[1].pre.b0 = 3.0; pair[1].dcY1 = 1.0;
    initClipperStates (pair);
    for (const auto& s : pair)
    {
        EXPECT_EQ (s.pre.b0, 1.0); EXPECT_EQ (s.pre.a1, 0.0); EXPECT_EQ (s.post.b0, 1.0);
        EXPECT_EQ (s.dcCoefficient, 0.9999); EXPECT_EQ (s.dcY1, 0.0);
        EXPECT_EQ (s.mode, 0); EXPECT_EQ (s.softness, 0.5f);
    }
}

TEST (OutputClipper, ShelvesAndDcCoefficientFollowTheRate)
{
    struct Case { double fs; double up[5]; double down[5]; };
    const Case cases[] = {
        { 96000.0, { 1.0028371851886067, -1.9862254576865648, 0.98352348601074757, -1.9862591807997476, 0.98632694808617127 },
                   { 0.99717084165753889, -1.9806397390680976, 0.98353647297259894, -1.9806061113629421, 0.98074094233529363 } },
        { 384000.0, { 1.0007097800349889, -1.9965577150354592, 0.99585642940695029, -1.9965598335946568, 0.99656409088274189 },
                    { 0.99929072339538416, -1.9951437204149722, 0.99585725128807845, -1.9951416033584195, 0.99515009174001567 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        ClipperPair pair;
        initClipperStates (pair);
        // Filter state and blocker memory are set nonzero beforehand to show that preparing clears
        // them.
        pair[0].mode = 1; pair[0].softness = 0.25f; pair[0].pre.z1 = 0.3; pair[1].dcX1 = 0.2;
        prepareClipperStates (pair, c.fs);
        for (const auto& s : pair)
        {
            expectShelf (s.pre, c.up);
            expectShelf (s.post, c.down);
            // exp(-4 pi / fs) is a one-pole corner at 2 Hz; at 96 kHz it is about 0.99987.
            EXPECT_DOUBLE_EQ (s.dcCoefficient, std::exp (-4.0 * M_PI / c.fs));
            EXPECT_EQ (s.pre.z1, 0.0); EXPECT_EQ (s.dcX1, 0.0);
        }
        EXPECT_EQ (pair[0].mode, 1);         // preparing keeps the character
        EXPECT_EQ (pair[0].softness, 0.25f); // and the softness
    }
}

TEST (OutputClipper, DigitalKnee)
{
    struct Case { double x; float softness; double y; };
    // Results are odd-symmetric; at softness 0.5 the input 0.8 is below the knee and passes
    // unchanged, and softness 0 clips hard at plus or minus 1.
    const Case cases[] = {
        { 0.9, 0.5f, 0.893451888568475 }, { -0.9, 0.5f, -0.893451888568475 }, { 0.8, 0.5f, 0.8 },
        { 1.5, 0.5f, 0.998249729271468 }, { 3.0, 0.5f, 0.999999939465367 },
        { 0.99, 0.0f, 0.99 }, { 1.2, 0.0f, 1.0 }, { -7.0, 0.0f, -1.0 },          // hard
        { 0.7079457843841379, 1.0f, 0.7079457843841379 },                         // knee start at -3 dBFS
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        ClipperState s;
        s.softness = c.softness;
        EXPECT_NEAR (clipSample (s, c.x), c.y, 1e-12);
    }
    // The second argument is 1 minus the -3 dBFS knee start, 1 - 0.70794578 = 0.29205422.
    EXPECT_GT (softKnee (0.708, 0.2920542156158621), 0.0); // just past the knee: shaped, still below x
    EXPECT_LT (softKnee (0.72, 0.2920542156158621), 0.72);
}

TEST (OutputClipper, TransformerAndDiodeSequences)
{
    struct Case { int mode; float softness; double expected[8]; };
    // The first input 0.2 comes out as 0.2 in every row; the later values depend on the filter and
    // blocker state left by the earlier samples.
    const Case cases[] = {
        { 1, 0.5f, { 0.2, 0.841655436851299, 0.929608199378686, -0.917804581382846, 0.301951713424795, 0.00193683925104263, -0.698078009606059, 0.952281834158719 } },
        { 1, 0.0f, { 0.2, 0.9, 0.990954588100879, -1, 0.301792401445636, 0.0017787725755433, -0.69823483364899, 0.993365828006557 } },
        { 1, 1.0f, { 0.2, 0.720178529108508, 0.826930141214722, -0.797312918211127, 0.302534031875353, 0.00251468400376079, -0.644180712831396, 0.869839548331832 } },
        { 2, 0.5f, { 0.2, 0.878667689832092, 0.993819335286054, -0.990987072885429, 0.299858441252501, -0.000180807556787732, -0.700180783890683, 0.999415113125827 } },
        { 2, 1.0f, { 0.2, 0.811027200678212, 0.957707975685622, -0.958932967910422, 0.299867825850981, -0.00017142418666849, -0.700171401748763, 0.987841291106113 } },
        { 2, 0.0f, { 0.2, 0.899973821774618, 0.999856023186898, -1, 0.299856078007493, -0.000183170492467466, -0.700183146517075, 0.999908501244015 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " softness " << c.softness);
        const auto out = runCharacter (c.mode, c.softness, 96000.0);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1e-12) << "sample " << i;
    }
}

TEST (OutputClipper, DiodeOffsetIsRemovedByItsDcBlocker)
{
    ClipperPair pair;
    initClipperStates (pair);
    const double fs = 96000.0;
    prepareClipperStates (pair, fs);
    pair[0].mode = 2;
    pair[0].softness = 1.0f;
    // A loud sine: the asymmetric knee squashes positive halves harder, which
    // would leave a negative offset without the blocker.
    double sum = 0.0;
    // Four seconds of a 100 Hz sine; only the last second, 96000 samples or exactly 100 cycles, is
    // summed, so sum / fs is the mean after the blocker has had three seconds to settle.
    const int n = static_cast<int> (fs * 4);
    for (int i = 0; i < n; ++i)
    {
        const double y = clipSample (pair[0], 1.5 * std::sin (2.0 * M_PI * 100.0 * i / fs));
        if (i >= n - static_cast<int> (fs)) sum += y;
    }
    EXPECT_NEAR (sum / fs, 0.0, 2e-3);
}

TEST (OutputClipper, OutputNeverLeavesUnitRange)
{
    ClipperPair pair;
    initClipperStates (pair);
    prepareClipperStates (pair, 384000.0);
    // Mode 7 is written straight into the state, bypassing the clamp in applyClipperSettings.
    for (int mode : { 0, 1, 2, 7 })
        for (float soft : { 0.0f, 0.3f, 1.0f })
        {
            // A copy, so every mode and softness pair starts from the same prepared state.
            ClipperState s = pair[0];
            s.mode = mode;
            s.softness = soft;
            for (int i = 0; i < 20000; ++i)
            {
                // The drive reaches about 11 in magnitude: a sine of amplitude 8 plus a stepped
                // offset running from -3 to 3.
                const double y = clipSample (s, 8.0 * std::sin (i * 0.001) + ((i % 7) - 3));
                ASSERT_LE (std::abs (y), 1.0) << mode << " " << soft << " " << i;
            }
        }
}

TEST (OutputClipper, CharacterChangeCrossfadesLinearly)
{
    // 352800 Hz gives 7056 samples, which is 20 ms; a 10 Hz rate would give 0.2 samples and still
    // yields 1.
    const int length = clipperCrossfadeLength (44100.0 * 8);
    EXPECT_EQ (length, 7056);
    EXPECT_EQ (clipperCrossfadeLength (10.0), 1);

    ClipperPair cur, prev;
    initClipperStates (cur);
    initClipperStates (prev);
    prepareClipperStates (cur, 352800.0);
    int lastMode = -1, count = 0;

    // First chunk after preparing: the mode is set without a crossfade.
    applyClipperSettings (cur, prev, lastMode, count, length, true, 0, 0.0f);
    EXPECT_EQ (count, 0);
    // lastMode takes the requested mode even though no crossfade starts.
    EXPECT_EQ (lastMode, 0);

    // Digital -> Diode (7 is out of range and clamps to Diode).
    applyClipperSettings (cur, prev, lastMode, count, length, false, 7, 0.0f);
    EXPECT_EQ (count, length);
    EXPECT_EQ (lastMode, 7);            // kept unclamped
    EXPECT_EQ (cur[0].mode, 2);         // applied clamped
    EXPECT_EQ (prev[0].mode, 0);

    // A constant 0.5 passes Digital unchanged while the Diode character's DC
    // blocker pulls it towards 0, so the blend shows the weight of each
    // sample; the references run the two characters on their own.
    ClipperPair refCur = cur, refPrev = prev;
    for (int j = 0; j < length + 3; ++j)
    {
        float l = 0.5f, r = -0.5f;
        const double a = clipSample (refCur[0], 0.5), b = clipSample (refCur[1], -0.5);
        double w = 0.0;
        double pa = 0.0, pb = 0.0;
        if (j < length)
        {
            // The previous character's weight falls linearly, from 1 at j = 0 to 1/length on the
            // last fade sample, then 0; with length 7056, j = 3528 gives 0.5. The three extra
            // samples check the output after the fade.
            w = static_cast<double> (length - j) / length;
            pa = clipSample (refPrev[0], 0.5);
            pb = clipSample (refPrev[1], -0.5);
        }
        // Mix 1 gives the fully clipped signal, with no dry part.
        clipStereoSample (cur, prev, count, length, 1.0f, l, r);
        EXPECT_FLOAT_EQ (l, static_cast<float> (pa * w + a * (1.0 - w))) << j;
        EXPECT_FLOAT_EQ (r, static_cast<float> (pb * w + b * (1.0 - w))) << j;
        if (j == 0) { EXPECT_NEAR (l, 0.5f, 1e-6f); } // weight 1: all previous character
    }
    EXPECT_EQ (count, 0);
}

TEST (OutputClipper, ModeChangeWhileOutIsDroppedAndMixBlends)
{
    ClipperPair cur, prev;
    initClipperStates (cur);
    initClipperStates (prev);
    prepareClipperStates (cur, 96000.0);
    int lastMode = 0, count = 0;
    // The last argument is the softness; the mode change to 1 starts a 100-sample fade.
    applyClipperSettings (cur, prev, lastMode, count, 100, false, 1, 0.5f);
    ASSERT_EQ (count, 100);
    float l = 3.0f, r = -3.0f;
    // At mix 0 the input passes dry, and the pending fade is dropped at once instead of counting
    // down.
    clipStereoSample (cur, prev, count, 100, 0.0f, l, r);
    EXPECT_EQ (count, 0);
    EXPECT_EQ (l, 3.0f);
    EXPECT_EQ (r, -3.0f);

    // Half mix of a hard Digital clip: (1 + 3) / 2.
    ClipperPair d;
    initClipperStates (d);
    for (auto& s : d) s.softness = 0.0f;
    l = 3.0f; r = -3.0f;
    // count is 0 here, so the previous pair takes no part.
    clipStereoSample (d, prev, count, 100, 0.5f, l, r);
    EXPECT_FLOAT_EQ (l, 2.0f);
    EXPECT_FLOAT_EQ (r, -2.0f);
}

TEST (OutputClipper, SoftnessIsClampedIntoAllFourStates)
{
    ClipperPair cur, prev;
    initClipperStates (cur);
    initClipperStates (prev);
    int lastMode = 0, count = 0;
    struct Case { float in, applied; };
    // Softness is clamped to [0, 1], NaN becomes 0, and the result goes to both channels of both
    // the current and previous pairs.
    for (auto c : { Case { 1.7f, 1.0f }, Case { -0.2f, 0.0f }, Case { 0.42f, 0.42f }, Case { std::nanf (""), 0.0f } })
    {
        applyClipperSettings (cur, prev, lastMode, count, 10, false, 0, c.in);
        for (const auto& s : cur) EXPECT_EQ (s.softness, c.applied);
        for (const auto& s : prev) EXPECT_EQ (s.softness, c.applied);
    }
}

TEST (OutputClipper, DenormalFlushCutsTinyStates)
{
    ClipperPair pair;
    initClipperStates (pair);
    // Magnitudes of 1e-31 and below, of either sign, are zeroed while 1e-29 is kept, so the cut
    // lies between those sizes.
    pair[0].pre.z1 = 1e-31; pair[0].post.z2 = -5e-31; pair[1].dcY1 = 1e-35; pair[1].pre.z2 = 1e-29;
    flushClipperDenormals (pair);
    EXPECT_EQ (pair[0].pre.z1, 0.0);
    EXPECT_EQ (pair[0].post.z2, 0.0);
    EXPECT_EQ (pair[1].dcY1, 0.0);
    EXPECT_EQ (pair[1].pre.z2, 1e-29);
}
