#pragma once
#include <atomic>

// Level figures of one direction (input or output) of the audio path, in dB
// relative to full scale. The audio thread stores them once per chunk; the
// editor's timer loads them without a lock. Each field is atomic on its own:
// the five need not form a consistent set, they only must never tear.
struct MeterData
{
    static constexpr float floorDb = -120.0f;

    std::atomic<float> rmsDbL { floorDb };        // 300 ms RMS, left
    std::atomic<float> rmsDbR { floorDb };        // 300 ms RMS, right
    std::atomic<float> peakDbL { floorDb };       // sample peak of the last chunk, left
    std::atomic<float> peakDbR { floorDb };       // sample peak of the last chunk, right
    std::atomic<float> truePeakMaxDb { floorDb }; // highest oversampled peak since the last reset

    MeterData() = default;
    MeterData (const MeterData&) = delete;
    MeterData& operator= (const MeterData&) = delete;

    static float read (const std::atomic<float>& field) noexcept { return field.load (std::memory_order_relaxed); }

    // The editor's reset (click on a meter or readout, A/B switch): an exchange,
    // so a reset never tears against the audio thread's store. Returns the
    // value it replaced.
    float resetTruePeak() noexcept { return truePeakMaxDb.exchange (floorDb, std::memory_order_relaxed); }
};

// dB of a magnitude with the meters' floor: 20 log10(x), at least -120, and
// -120 for 0 (single precision, as the meters compute).
float meterDb (float magnitude) noexcept;

// RMS (300 ms one-pole mean square) and chunk peaks of n samples per channel:
// writes the first four fields of `meter` and the two mean squares. fs is the
// host sample rate of the audio path. Leaves truePeakMaxDb alone.
void updateMeterEnvelopes (MeterData& meter, const float* left, const float* right, int n,
                           float& meanSquareL, float& meanSquareR, double fs) noexcept;

// Raises the true-peak hold with the largest oversampled magnitude of a chunk;
// the audio thread never lowers it.
void raiseTruePeak (MeterData& meter, float peak) noexcept;
