/*
 * Designs and runs the gain match's loudness pieces. designKWeighting sets both biquads for a
 * rate, and PowerFollower smooths the squared K-weighted signal. gainMatchCorrection compares
 * input and output power against the static make-up from amountMakeupDb. The table is read by
 * linear interpolation, and the correction is clamped so a measurement moves the level by about 3
 * dB at most.
 */
#include "GainMatch.h"
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Make-up in dB at amounts 0, 10, ... 100, measured on the sound engine.
constexpr float makeupTable[11] = { 1.69f, 2.12f, 2.54f, 2.94f, 3.33f, 3.70f, 4.06f, 4.42f, 4.75f, 5.08f, 5.40f };
}

void PowerFollower::prepare (double rate, double timeConstantSeconds) noexcept
{
    // Equal rise and fall coefficients make step() skip its data-dependent choice; at 48 kHz and 3
    // s the coefficient is exp(-1/144000).
    riseCoefficient = fallCoefficient = static_cast<float> (std::exp (-1.0 / (timeConstantSeconds * rate)));
    power = 0.0;
}

void designKWeighting (KWeightingFilter& filter, double fs) noexcept
{
    // High shelf of BS.1770, +4 dB above about 1.68 kHz.
    {
        const double A = std::pow (10.0, 0.09999609634933368);
        const double w = 10568.157157295256 / fs;
        const double c = std::cos (w);
        const double s = std::sin (w);
        const double k = (s / 1.4143504739108392) * 2.0 * std::sqrt (A);
        const double d = (A + 1.0) - (A - 1.0) * c + k;
        auto& b = filter.shelf;
        b.b0 = A * ((A + 1.0) + (A - 1.0) * c + k) / d;
        b.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / d;
        b.b2 = A * ((A + 1.0) + (A - 1.0) * c - k) / d;
        b.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / d;
        b.a2 = ((A + 1.0) - (A - 1.0) * c - k) / d;
        b.reset();
    }
    // High-pass at about 38 Hz.
    {
        // fmin keeps the corner below half the sample rate, where 2 pi f0 / fs stays under pi.
        const double f0 = std::fmin (0.49 * fs, 38.13547087602444);
        const double w = 2.0 * pi * f0 / fs;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / 1.0006540746477546;
        const double d = 1.0 + alpha;
        auto& b = filter.highPass;
        b.b0 = (1.0 + c) / 2.0 / d;
        b.b1 = -(1.0 + c) / d;
        b.b2 = (1.0 + c) / 2.0 / d;
        b.a1 = -2.0 * c / d;
        b.a2 = (1.0 - alpha) / d;
        b.reset();
    }
}

void flushDenormals (KWeightingFilter& filter) noexcept
{
    filter.shelf.flushDenormals();
    filter.highPass.flushDenormals();
}

float amountMakeupDb (float amount) noexcept
{
    // Written so that NaN lands on the lower end as well.
    const float a = amount > 0.0f ? (amount < 100.0f ? amount : 100.0f) : 0.0f;
    const float x = a / 10.0f;
    // Example: amount 25 gives x 2.5 and i 2, so 2.54 + (2.94 - 2.54) x 0.5 = 2.74 dB. At 100, i
    // would be 10 and is held at 9 so i + 1 stays inside the table, giving 5.40.
    int i = static_cast<int> (x);
    if (i > 9) i = 9;
    return makeupTable[i] + (makeupTable[i + 1] - makeupTable[i]) * (x - static_cast<float> (i));
}

float amountMakeupGain (float amount) noexcept
{
    return std::pow (10.0f, -amountMakeupDb (amount) * 0.05f);
}

float gainMatchCorrection (double inputPower, double outputPower, float g) noexcept
{
    if (! (inputPower > 1.0e-6 && outputPower > 1.0e-9))
        return 1.0f;
    const double gd = static_cast<double> (g);
    // Example: input power 0.01, output 0.04 and g 1 give sqrt(0.25) = 0.5, which the next line
    // raises to correctionMin.
    auto corr = static_cast<float> (std::sqrt (inputPower / (outputPower * gd * gd)));
    // The negated test also sends NaN to correctionMin.
    if (! (corr > gainmatch::correctionMin)) corr = gainmatch::correctionMin;
    if (corr > gainmatch::correctionMax) corr = gainmatch::correctionMax;
    return corr;
}
