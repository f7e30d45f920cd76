/*
 * Tests the meter helpers: the dB conversion with its -120 floor, the chunked envelope follower
 * that sets peak and RMS readings, and the true-peak hold that only rises and is reset by
 * returning its old reading. Follower drives updateMeterEnvelopes over a full-scale sine and
 * silence in 512-sample chunks, carrying the mean-square state msL and msR from call to call so
 * the ballistics can be checked over many seconds. A last test runs resets on one thread against
 * true-peak writes on another.
 */
#include <gtest/gtest.h>
#include "Meters.h"
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Meter and mean-square state live on between run calls, so a later run continues the same
// envelope instead of restarting it.
struct Follower
{
    MeterData meter;
    float msL = 0.0f, msR = 0.0f;
    double fs = 48000.0;

    // Feeds `seconds` of a signal in chunks of 512.
    template <typename Fn>
    void run (double seconds, Fn&& signal, long& t)
    {
        std::vector<float> l (512), r (512);
        // The last chunk may be short: 0.5 s at 48 kHz is 24000 samples, which is 46 full chunks
        // and one of 448.
        const long total = static_cast<long> (seconds * fs);
        for (long done = 0; done < total; done += 512)
        {
            const int n = static_cast<int> (std::min<long> (512, total - done));
            for (int i = 0; i < n; ++i, ++t)
            {
                l[(size_t) i] = signal (t);
                // The right channel is at half amplitude, so its readings sit 20 log10 0.5, about
                // 6.02 dB, below the left ones.
                r[(size_t) i] = 0.5f * signal (t);
            }
            updateMeterEnvelopes (meter, l.data(), r.data(), n, msL, msR, fs);
        }
    }
};

// The caller's t keeps counting across run calls, so the sine's phase continues from one run to
// the next.
float fullScaleSine (long t) { return static_cast<float> (std::sin (2.0 * M_PI * 997.0 * static_cast<double> (t) / 48000.0)); }
float silence (long) { return 0.0f; }
}

TEST (Meters, StartAtTheFloor)
{
    MeterData m;
    for (auto* f : { &m.rmsDbL, &m.rmsDbR, &m.peakDbL, &m.peakDbR, &m.truePeakMaxDb })
        EXPECT_EQ (MeterData::read (*f), -120.0f);
}

TEST (Meters, DbConversionHasAFloor)
{
    EXPECT_EQ (meterDb (0.0f), -120.0f);
    EXPECT_EQ (meterDb (1e-7f), -120.0f); // -140 dB
    EXPECT_NEAR (meterDb (1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (meterDb (0.5f), -6.0206f, 1e-4f);
    EXPECT_EQ (meterDb (std::nanf ("")), -120.0f);
}

TEST (Meters, FullScaleSineReadsZeroPeakAndMinus3RmsAndFallsOverSeconds)
{
    Follower f;
    long t = 0;
    f.run (2.0, fullScaleSine, t);
    EXPECT_NEAR (MeterData::read (f.meter.peakDbL), 0.0f, 0.01f);
    EXPECT_NEAR (MeterData::read (f.meter.peakDbR), -6.02f, 0.01f);
    // A full-scale sine has an RMS of 1/sqrt 2, about -3.01 dB; the right channel adds the 6.02 dB
    // drop, giving -9.03.
    EXPECT_NEAR (MeterData::read (f.meter.rmsDbL), -3.0103f, 0.05f);
    EXPECT_NEAR (MeterData::read (f.meter.rmsDbR), -9.0309f, 0.05f);
    EXPECT_EQ (MeterData::read (f.meter.truePeakMaxDb), -120.0f); // not the follower's job

    // Silence: chunk peaks drop at once; the 300 ms mean square loses about
    // 14.48 dB per second (10 log10 e / 0.3).
    f.run (1.0, silence, t);
    EXPECT_EQ (MeterData::read (f.meter.peakDbL), -120.0f);
    EXPECT_NEAR (MeterData::read (f.meter.rmsDbL), -3.0103f - 14.476f, 0.2f);
    // The mean square reaches 1e-20 after about 13.6 s and is then cut to 0.
    f.run (14.0, silence, t);
    EXPECT_EQ (MeterData::read (f.meter.rmsDbL), -120.0f);
    // The stored mean square itself is zeroed, not only its reading.
    EXPECT_EQ (f.msL, 0.0f);
}

TEST (Meters, SilenceFromTheStartReadsTheFloor)
{
    Follower f;
    long t = 0;
    f.run (0.5, silence, t);
    EXPECT_EQ (MeterData::read (f.meter.rmsDbL), -120.0f);
    EXPECT_EQ (MeterData::read (f.meter.rmsDbR), -120.0f);
    EXPECT_EQ (MeterData::read (f.meter.peakDbL), -120.0f);
    EXPECT_EQ (MeterData::read (f.meter.peakDbR), -120.0f);
}

TEST (Meters, TruePeakHoldRisesOnlyAndResetsAtomically)
{
    MeterData m;
    raiseTruePeak (m, 0.0f);
    EXPECT_EQ (MeterData::read (m.truePeakMaxDb), -120.0f);
    raiseTruePeak (m, 0.5f);
    EXPECT_NEAR (MeterData::read (m.truePeakMaxDb), -6.0206f, 1e-4f);
    raiseTruePeak (m, 0.25f);
    EXPECT_NEAR (MeterData::read (m.truePeakMaxDb), -6.0206f, 1e-4f);
    // 1.4142 is about sqrt 2, so the hold may read above full scale, here +3.01 dB.
    raiseTruePeak (m, 1.4142f);
    EXPECT_NEAR (MeterData::read (m.truePeakMaxDb), 3.0102f, 1e-3f);

    EXPECT_NEAR (m.resetTruePeak(), 3.0102f, 1e-3f);
    EXPECT_EQ (MeterData::read (m.truePeakMaxDb), -120.0f);
    raiseTruePeak (m, 0.0f); // silence after a reset keeps the floor
    EXPECT_EQ (MeterData::read (m.truePeakMaxDb), -120.0f);
}

TEST (Meters, ResetRacesWithTheAudioThreadWithoutTearing)
{
    // Run under ThreadSanitizer by scripts/ci.d/25-core-tsan.sh, where it also
    // proves the fields are race-free.
    MeterData m;
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        float p = 0.001f;
        while (! stop.load())
        {
            raiseTruePeak (m, p);
            // p climbs by 1.1 from 0.001 (-60 dB) until it passes 1.0, then restarts, so every
            // written peak lies between -60 dB and under +1 dB; each reset must return the floor
            // or a value in that span.
            p = p > 1.0f ? 0.001f : p * 1.1f;
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        const float old = m.resetTruePeak();
        EXPECT_TRUE (old == -120.0f || (old >= -60.0f && old <= 1.0f)) << old;
    }
    stop = true;
    audio.join();
}
