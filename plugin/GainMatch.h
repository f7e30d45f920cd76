#pragma once
#include "Biquad.h"

// The loudness measurement and make-up of the gain match: K-weighting
// (a high shelf, then a high-pass), 3-second power followers, the static
// make-up that follows the effect amount and the clamped correction.

struct KWeightingFilter
{
    Biquad shelf;
    Biquad highPass;

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }
};

struct PowerFollower
{
    double power = 0.0;
    float riseCoefficient = 0.0f;
    float fallCoefficient = 0.0f;

    // Both coefficients exp(-1 / (rate x seconds)); power cleared.
    void prepare (double rate, double timeConstantSeconds) noexcept;

    void step (double e) noexcept
    {
        // The gain match uses equal coefficients; testing that first keeps a
        // data-dependent (and so unpredictable) branch out of the per-sample loop.
        const float c = riseCoefficient == fallCoefficient ? riseCoefficient
                                                           : (power < e ? riseCoefficient : fallCoefficient);
        power = e + (power - e) * static_cast<double> (c);
    }

    void flushDenormals() noexcept
    {
        if (power < 1.0e-30) power = 0.0;
    }
};

namespace gainmatch
{
constexpr float correctionMin = 0.7079f; // -3.0006 dB
constexpr float correctionMax = 1.4125f; // +2.9998 dB
constexpr double powerTimeConstant = 3.0;     // seconds
constexpr double smootherTimeConstant = 0.4;  // seconds
constexpr int updateInterval = 32;            // host-rate samples between corrections
}

// Designs both sections for sample rate fs and clears their states.
void designKWeighting (KWeightingFilter& filter, double fs) noexcept;

void flushDenormals (KWeightingFilter& filter) noexcept;

// The static make-up in dB for an effect amount (0 to 100, clamped), linear
// between the table's points every 10 %.
float amountMakeupDb (float amount) noexcept;

// 10^(-amountMakeupDb(amount) x 0.05) in single precision.
float amountMakeupGain (float amount) noexcept;

// The measured correction on top of the static make-up g: the ratio of the
// input's to the made-up output's loudness, clamped to about +-3 dB; 1 when
// either side is (near) silent, so nothing ever divides by a vanishing power.
float gainMatchCorrection (double inputPower, double outputPower, float g) noexcept;
