#pragma once

// Per-sample arithmetic of the patcher's audio stages, kept apart from the
// patcher classes so that the loops stay small enough for the compiler to
// keep everything in registers. The operations inside a sample follow the
// patch's order literally (the saturation's sound is defined by it; the
// library is built with -ffp-contract=off so nothing gets fused); only the
// grouping of samples and channels is free.

#include <cstddef>
#include <cstdint>

namespace Kiln
{

// ---------------------------------------------------------------------------
// Crossover: one split point as a third-order Butterworth low-pass and a
// (polarity-inverted) high-pass sharing the input history and denominator.
struct SplitStage
{
    double lastFrequency = 0.0;
    bool recompute = false;
    bool setupDone = false;

    double a1 = 0.0, c2 = 0.0, a3 = 0.0, gL = 0.0, gH = 0.0;

    double x0 = 0.0, x1 = 0.0, x2 = 0.0, x3 = 0.0;
    double lowY1 = 0.0, lowY2 = 0.0, lowY3 = 0.0;
    double highY1 = 0.0, highY2 = 0.0, highY3 = 0.0;

    /** Clears the histories (coefficients and last frequency stay), asks for
        a new design at the next sample and marks the stage as set up. */
    void reset() noexcept;

    // One sample (in processSplitStagePair), with x0 the new input:
    //   low  = ((a1 lowY1 + c2 lowY2) + a3 lowY3) + gL (3 (x1 + x2) + (x0 + x3))
    //   high = ((a1 highY1 + c2 highY2) + a3 highY3) + gH (3 (x1 - x2) + (x3 - x0))
    // then the histories shift by one.
};

/** Designs a split at frequency f for the given sample rate into the stage's
    a1, c2, a3, gL and gH (bilinear transform with prewarping). */
void crossoverDesign (SplitStage& stage, double f, double sampleRate) noexcept;

/** Runs two split stages over n samples, both at frequency f (a constant
    frequency signal): a over inA into lowA/highA, b over inB into lowB/highB.
    The two channels share no state, so they run side by side in one loop;
    each produces exactly what it would produce alone. A stage redesigns at
    the first sample when f differs from its last frequency (NaN counts as
    different) or its recompute flag is set. */
void processSplitStagePair (SplitStage& a, SplitStage& b, double f, double sampleRate,
                            const double* inA, const double* inB,
                            double* lowA, double* lowB, double* highA, double* highB,
                            size_t n) noexcept;

/** The whole crossover over n samples: stages[0] and [1] split the left and
    right input at firstFrequency into low (outputs[0], [1]) and a remainder,
    stages[2] and [3] split the remainders at secondFrequency into mid
    (outputs[2], [3]) and high (outputs[4], [5]). Exactly what two calls of
    processSplitStagePair through remainder buffers produce, in one loop. */
void processCrossover (SplitStage (&stages)[4], double firstFrequency, double secondFrequency, double sampleRate,
                       const double* inL, const double* inR, double* const (&outputs)[6], size_t n) noexcept;

// ---------------------------------------------------------------------------
// Soft-clipping overdrive.

/** sign(a) * (1 - (1 - |a|)^k), with (1 - |a|) held at 1e-10 or above,
    clamped to [0, 1] before the sign. A whole exponent from 1 to 64 is
    raised by repeated squaring (m^10 = m^2 * m^8); any other is taken as
    e^(k ln m). Both forms agree to a few units in the last place of the
    power (m <= 1, so well below 1e-15 absolute). */
double shapeSample (double a, double k) noexcept;

/** One channel: out = x * dry + ((shapeSample(x * 0.13, k) * makeUp) * wet).
    Runs 256-bit vector steps where the CPU has AVX2, else the baseline
    loop; both give the same bits. */
void processOverdriveChannel (const double* in, double* out, size_t n,
                              double k, double makeUp, double wet, double dry) noexcept;

/** The same, always with the baseline instruction set. */
void processOverdriveChannelBaseline (const double* in, double* out, size_t n,
                                      double k, double makeUp, double wet, double dry) noexcept;

/** Whether this CPU runs the 256-bit vector build (x86 with AVX2). */
bool overdriveHasWideVectors() noexcept;

/** The same, always with the 256-bit vector build. Only where
    overdriveHasWideVectors() is true: elsewhere its instructions may not exist. */
void processOverdriveChannelWide (const double* in, double* out, size_t n,
                                  double k, double makeUp, double wet, double dry) noexcept;

// ---------------------------------------------------------------------------
// Table reading (the width stage's gains).

/** Reads the table at position o, wrapped into [0, 1), interpolating
    linearly between frames; the frame after the last wraps to frame 0.
    lastFrame < 0 (no frames) or a table without storage reads 0. */
double readTable (const double* data, int32_t lastFrame, size_t channels, double o) noexcept;

/** Mid/side weighting of one block: with M = L + R, S = L - R, gS read at
    p and gM read at p + 0.5,
    outL = (M gM + S gS) * 0.707107 and outR = (M gM - S gS) * 0.707107.
    position == nullptr means the position is the constant `constantPosition`
    for the whole block, so the two table reads happen once. The side gain is
    read from sideTable, the mid gain from midTable (two readers of one table). Outputs may
    alias the inputs. */
struct TableSource
{
    const double* data = nullptr;
    int32_t lastFrame = -1;
    size_t channels = 0;

    double read (double o) const noexcept { return readTable (data, lastFrame, channels, o); }
};

void processMidSide (const double* inL, const double* inR,
                     const double* position, double constantPosition,
                     const TableSource& sideTable, const TableSource& midTable,
                     double* outL, double* outR, size_t n) noexcept;

/** out = ((low * gLow + high * gHigh) + mid * gMid) * trim, per sample. */
void sumBands (const double* low, const double* mid, const double* high,
               double gLow, double gMid, double gHigh, double trim,
               double* out, size_t n) noexcept;

/** out = in * gain, per sample. */
void applyGain (const double* in, double gain, double* out, size_t n) noexcept;

} // namespace Kiln
