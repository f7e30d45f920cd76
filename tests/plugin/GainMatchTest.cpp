/*
 * Checks the gain-matching building blocks one at a time. The K-weighting shelf and high-pass are
 * designed at several rates and compared with fixed coefficients, then run on DC and on a 10 kHz
 * sine. The makeup table is probed at its ends, between its points and beyond its range, and the
 * correction at its clamps and silence thresholds. Last, the power follower's coefficient and its
 * response after one time constant are checked.
 */
#include <gtest/gtest.h>
#include "GainMatch.h"
#include <cmath>

// Expected coefficients and values were computed with a separate python
// script straight from the BS.1770 / cookbook formulas.

namespace
{
// Five coefficients per section, in the order b0, b1, b2, a1, a2 that expectCoefficients compares
// them.
struct KwCase { double fs; double shelf[5]; double hp[5]; };

const KwCase kwCases[] = {
    { 44100.0, { 1.5245497507424821, -2.5910067542593858, 1.126819073893832, -1.6237063834520935, 0.68406845382902193 },
               { 0.9945921773542088, -1.9891843547084176, 0.9945921773542088, -1.9891696736297959, 0.98919903578703927 } },
    { 48000.0, { 1.5293049414745241, -2.6361232439818227, 1.1584848684248286, -1.6537779324599324, 0.70544449837746293 },
               { 0.9950299263000475, -1.990059852600095, 0.9950299263000475, -1.9900474548339799, 0.99007225036620994 } },
    { 352800.0, { 1.5771389633258408, -3.0947427521280089, 1.5187070597799861, -1.9524822010324785, 0.95358547201029664 },
                { 0.99932161612311732, -1.9986432322462346, 0.99932161612311732, -1.9986430017647039, 0.99864346272776516 } },
};

void expectCoefficients (const Biquad& b, const double (&c)[5])
{
    EXPECT_NEAR (b.b0, c[0], 1e-12);
    EXPECT_NEAR (b.b1, c[1], 1e-12);
    EXPECT_NEAR (b.b2, c[2], 1e-12);
    EXPECT_NEAR (b.a1, c[3], 1e-12);
    EXPECT_NEAR (b.a2, c[4], 1e-12);
}
}

TEST (GainMatch, KWeightingCoefficientsAtHostAndOversampledRates)
{
    for (const auto& c : kwCases)
    {
        SCOPED_TRACE (c.fs);
        KWeightingFilter f;
        f.shelf.z1 = 0.5; f.highPass.z2 = -0.25; // design must clear old states
        designKWeighting (f, c.fs);
        expectCoefficients (f.shelf, c.shelf);
        expectCoefficients (f.highPass, c.hp);
        EXPECT_EQ (f.shelf.z1, 0.0);
        EXPECT_EQ (f.highPass.z2, 0.0);
    }
}

TEST (GainMatch, KWeightingRunsShelfThenHighPass)
{
    // The K-weighting has about +4 dB at high frequencies and blocks DC.
    KWeightingFilter f;
    designKWeighting (f, 48000.0);
    double last = 0.0;
    // One second of constant input lets the high-pass settle, so the last output is close to zero.
    for (int i = 0; i < 48000; ++i)
        last = f.process (1.0);
    EXPECT_NEAR (last, 0.0, 1e-6);

    // Designing again clears the state left by the DC run, so the sine starts from rest.
    designKWeighting (f, 48000.0);
    double peak = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const double y = f.process (std::sin (2.0 * M_PI * 10000.0 * i / 48000.0));
        // Skipping the first 4800 samples (0.1 s) keeps the start-up transient out of the peak.
        if (i > 4800) peak = std::fmax (peak, std::abs (y));
    }
    EXPECT_NEAR (20.0 * std::log10 (peak), 4.0, 0.3);
}

TEST (GainMatch, MakeupTableInterpolatesAndClamps)
{
    struct Case { float amount; float db; float gain; };
    // The gain is the makeup in dB applied as a cut: 1.69 dB gives 10^(-1.69/20) ≈ 0.8232. Amounts
    // of -20 and 250 clamp to the values at 0 and 100.
    const Case cases[] = {
        { 0.0f, 1.69f, 0.823189837f },   { 10.0f, 2.12f, 0.783429643f }, { 37.5f, 3.2325f, 0.689247183f },
        { 55.0f, 3.88f, 0.639734835f },  { 99.0f, 5.368f, 0.539013951f }, { 100.0f, 5.40f, 0.537031796f },
        { -20.0f, 1.69f, 0.823189837f }, { 250.0f, 5.40f, 0.537031796f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        EXPECT_NEAR (amountMakeupDb (c.amount), c.db, 2e-6f);
        EXPECT_NEAR (amountMakeupGain (c.amount), c.gain, 2e-7f);
    }
    EXPECT_NEAR (amountMakeupDb (std::nanf ("")), 1.69f, 1e-6f);
}

TEST (GainMatch, CorrectionIsClampedAndSilenceGivesUnity)
{
    struct Case { double in, out; float g; float corr; };
    // The correction is sqrt(in/out)/g, held between 0.7079 and 1.4125. For example,
    // sqrt(1e-2/1.1e-2)/0.9 ≈ 0.9535/0.9 ≈ 1.0594. With an input power of 2e-6, the ratio's square
    // root is about 0.014, so the result clamps to 0.7079.
    const Case cases[] = {
        { 1e-2, 1e-2, 1.0f, 1.0f },
        { 1e-2, 1e-2, 0.5f, 1.4125f },      // wants +6 dB: upper limit
        { 1e-2, 4e-2, 1.0f, 0.7079f },      // wants -6 dB: lower limit
        { 1e-2, 1.1e-2, 0.9f, 1.05940282f },
        { 1e-6, 1e-2, 1.0f, 1.0f },         // input power not above 1e-6
        { 1e-2, 1e-9, 1.0f, 1.0f },         // output power not above 1e-9
        { 2e-6, 1e-2, 1.0f, 0.7079f },
        { 1e-2, 0.0, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_FLOAT_EQ (gainMatchCorrection (c.in, c.out, c.g), c.corr);
    }
}

TEST (GainMatch, PowerFollowerIsAThreeSecondOnePole)
{
    PowerFollower p;
    p.prepare (48000.0, 3.0);
    // 48000 Hz times 3 s gives 144000 samples, so the coefficient is exp(-1/144000).
    EXPECT_FLOAT_EQ (p.riseCoefficient, static_cast<float> (std::exp (-1.0 / 144000.0)));
    EXPECT_EQ (p.riseCoefficient, p.fallCoefficient);
    // 144000 steps of unit input are one time constant, so the power should reach about 1 - 1/e ≈
    // 0.632.
    for (int i = 0; i < 144000; ++i)
        p.step (1.0);
    // One time constant, with the coefficient rounded to float as stored.
    EXPECT_NEAR (p.power, 1.0 - std::pow (static_cast<double> (p.riseCoefficient), 144000.0), 1e-9);
    EXPECT_NEAR (p.power, 1.0 - std::exp (-1.0), 2e-3);
    p.power = 1e-31;
    p.flushDenormals();
    EXPECT_EQ (p.power, 0.0);
}
