/*
 * Converts magnitudes to dB with a -120 floor and feeds MeterData with per-chunk RMS and peaks
 * from two channels, plus a true-peak hold that only rises.
 */
#include "Meters.h"
#include <cmath>

float meterDb (float magnitude) noexcept
{
    // The negated test sends zero, negatives and NaN to the floor; a magnitude of 0.5 gives about
    // -6.02 dB.
    if (! (magnitude > 0.0f))
        return MeterData::floorDb;
    const float db = 20.0f * std::log10 (magnitude);
    return db < MeterData::floorDb ? MeterData::floorDb : db;
}

void updateMeterEnvelopes (MeterData& meter, const float* left, const float* right, int n,
                           float& meanSquareL, float& meanSquareR, double fs) noexcept
{
    // A 300 ms time constant: at 48 kHz the coefficient is exp(-1/14400).
    const auto coefficient = static_cast<float> (std::exp (-1.0 / (fs * 0.3)));
    // The loop works on local copies, and the follower state is written back once after it.
    float msL = meanSquareL, msR = meanSquareR;
    // Peaks start at zero, so they cover this chunk only.
    float peakL = 0.0f, peakR = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float xl = left[i], xr = right[i];
        const float sl = xl * xl, sr = xr * xr;
        msL = sl + (msL - sl) * coefficient;
        msR = sr + (msR - sr) * coefficient;
        peakL = std::fmax (peakL, std::fabs (xl));
        peakR = std::fmax (peakR, std::fabs (xr));
    }

    // Below this the RMS reads the floor anyway; zeroing keeps silence from
    // leaving a long subnormal tail in the follower.
    if (msL < 1.0e-20f) msL = 0.0f;
    if (msR < 1.0e-20f) msR = 0.0f;
    meanSquareL = msL;
    meanSquareR = msR;

    meter.rmsDbL.store (meterDb (std::sqrt (msL)), std::memory_order_relaxed);
    meter.rmsDbR.store (meterDb (std::sqrt (msR)), std::memory_order_relaxed);
    meter.peakDbL.store (meterDb (peakL), std::memory_order_relaxed);
    meter.peakDbR.store (meterDb (peakR), std::memory_order_relaxed);
}

void raiseTruePeak (MeterData& meter, float peak) noexcept
{
    const float candidate = meterDb (peak);
    // A plain load and then a store, writing only when the new value is higher.
    if (candidate > meter.truePeakMaxDb.load (std::memory_order_relaxed))
        meter.truePeakMaxDb.store (candidate, std::memory_order_relaxed);
}
