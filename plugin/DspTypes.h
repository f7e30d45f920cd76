#pragma once
#include <atomic>

// Small value types shared by the audio path and its stages. They carry data
// only; the stages own the code that designs and runs them.

// One second-order section, transposed direct form II, coefficients already
// divided by a0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// current = target + (current - target) * coefficient, once per sample.
struct OnePoleSmoother
{
    double sampleRate = 48000.0;
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;

    float step() noexcept
    {
        current = target + (current - target) * coefficient;
        return current;
    }
};

// First-order DC blocker in front of the sound engine.
struct DcBlocker
{
    double coefficient = 0.9995;
    double x1 = 0.0;
    double y1 = 0.0;

    double process (double x) noexcept
    {
        const double y = x - x1 + coefficient * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// Level readings in dB (floor -120), written by the audio thread once per
// chunk and read by the editor's timer without a lock.
struct MeterData
{
    static constexpr float floorDb = -120.0f;

    std::atomic<float> rmsDbL { floorDb };
    std::atomic<float> rmsDbR { floorDb };
    std::atomic<float> peakDbL { floorDb };
    std::atomic<float> peakDbR { floorDb };
    std::atomic<float> truePeakMaxDb { floorDb };
};

// K-weighting of the loudness measurement: high shelf, then high-pass.
// Pass-through until designed.
struct KWeightingFilter
{
    Biquad shelf;
    Biquad highPass;
};

struct PowerFollower
{
    double power = 0.0;
    float riseCoefficient = 0.0f;
    float fallCoefficient = 0.0f;
};

// One channel of the output clipper.
struct ClipperState
{
    Biquad pre;
    Biquad post;
    double dcCoefficient = 0.9999;
    double dcX1 = 0.0;
    double dcY1 = 0.0;
    int mode = 0;
    float softness = 0.5f;
};
