#include "patcher/PatcherDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Kiln
{

void SplitStage::reset() noexcept
{
    x0 = x1 = x2 = x3 = 0.0;
    lowY1 = lowY2 = lowY3 = 0.0;
    highY1 = highY2 = highY3 = 0.0;
    recompute = true;
    setupDone = true;
}

void crossoverDesign (SplitStage& s, double f, double sampleRate) noexcept
{
    const double sr = sampleRate;
    const double fc = f > sr / 2.0 ? sr / 2.0 : std::max (1.0, f);
    const double w = fc * 3.141592653589793 / sr;
    const double t = std::sin (w) / std::cos (w);

    // The pole pair comes from a true complex division (libgcc's scaled
    // algorithm, as std::complex does it); the 12-decimal constant is the
    // one the filter was tuned with, not sqrt(3)/2.
    const std::complex<double> num (1.0 - t * 0.5, t * 0.866025403784);
    const std::complex<double> den (1.0 + t * 0.5, -(t * 0.866025403784));
    const std::complex<double> p = num / den;
    const double r = (1.0 - t) / (1.0 + t);

    const double pr = p.real();
    const double pi = p.imag();
    const double a1 = r + 2.0 * pr;
    const double a2 = pr * pr + pi * pi + 2.0 * r * pr;
    const double a3 = ((r * std::conj (p)) * p).real();

    s.a1 = a1;
    s.c2 = 0.0 - a2;
    s.a3 = a3;
    s.gL = (1.0 - a1 + a2 - a3) * 0.125;
    s.gH = (1.0 + a1 + a2 + a3) * 0.125;
}

namespace
{
// Two lanes, one per channel. Lane arithmetic is plain IEEE double, so each
// lane is bit-identical to the scalar recursion.
typedef double V2 __attribute__ ((vector_size (16)));

inline void redesignIfNeeded (SplitStage& s, double f, double sampleRate) noexcept
{
    if (f != s.lastFrequency || s.recompute)
    {
        crossoverDesign (s, f, sampleRate);
        s.lastFrequency = f;
        s.recompute = false;
    }
}

// Two split stages side by side (lane 0 and lane 1), held in registers for
// the length of a loop.
struct SplitLanes
{
    V2 a1, c2, a3, gL, gH;
    V2 x1, x2, x3;
    V2 ly1, ly2, ly3, hy1, hy2, hy3;

    SplitLanes (const SplitStage& a, const SplitStage& b) noexcept
        : a1 { a.a1, b.a1 }, c2 { a.c2, b.c2 }, a3 { a.a3, b.a3 }, gL { a.gL, b.gL }, gH { a.gH, b.gH },
          x1 { a.x1, b.x1 }, x2 { a.x2, b.x2 }, x3 { a.x3, b.x3 },
          ly1 { a.lowY1, b.lowY1 }, ly2 { a.lowY2, b.lowY2 }, ly3 { a.lowY3, b.lowY3 },
          hy1 { a.highY1, b.highY1 }, hy2 { a.highY2, b.highY2 }, hy3 { a.highY3, b.highY3 } {}

    // One sample; x0 is the new input.
    inline void step (V2 x0, V2& low, V2& high) noexcept
    {
        const V2 three = { 3.0, 3.0 };
        low = ((a1 * ly1 + c2 * ly2) + a3 * ly3) + gL * (three * (x1 + x2) + (x0 + x3));
        high = ((a1 * hy1 + c2 * hy2) + a3 * hy3) + gH * (three * (x1 - x2) + (x3 - x0));
        ly3 = ly2; ly2 = ly1; ly1 = low;
        hy3 = hy2; hy2 = hy1; hy1 = high;
        x3 = x2; x2 = x1; x1 = x0;
    }

    // x0 is the last input seen (the stage keeps it as part of its history).
    void store (SplitStage& a, SplitStage& b, V2 x0) const noexcept
    {
        a.x0 = x0[0]; b.x0 = x0[1];
        a.x1 = x1[0]; b.x1 = x1[1];
        a.x2 = x2[0]; b.x2 = x2[1];
        a.x3 = x3[0]; b.x3 = x3[1];
        a.lowY1 = ly1[0]; b.lowY1 = ly1[1];
        a.lowY2 = ly2[0]; b.lowY2 = ly2[1];
        a.lowY3 = ly3[0]; b.lowY3 = ly3[1];
        a.highY1 = hy1[0]; b.highY1 = hy1[1];
        a.highY2 = hy2[0]; b.highY2 = hy2[1];
        a.highY3 = hy3[0]; b.highY3 = hy3[1];
    }
};
} // namespace

void processSplitStagePair (SplitStage& a, SplitStage& b, double f, double sampleRate,
                            const double* inA, const double* inB,
                            double* lowA, double* lowB, double* highA, double* highB,
                            size_t n) noexcept
{
    if (n == 0)
        return;

    // The frequency is the same for every sample of the block, so only the
    // first sample can trigger a design.
    redesignIfNeeded (a, f, sampleRate);
    redesignIfNeeded (b, f, sampleRate);

    SplitLanes lanes (a, b);
    V2 x0 = { a.x0, b.x0 };
    for (size_t i = 0; i < n; ++i)
    {
        x0 = V2 { inA[i], inB[i] };
        V2 low, high;
        lanes.step (x0, low, high);
        // Outputs may alias the inputs of the same sample: stored last.
        lowA[i] = low[0];
        lowB[i] = low[1];
        highA[i] = high[0];
        highB[i] = high[1];
    }
    lanes.store (a, b, x0);
}

void processCrossover (SplitStage (&stages)[4], double firstFrequency, double secondFrequency, double sampleRate,
                       const double* inL, const double* inR, double* const (&outputs)[6], size_t n) noexcept
{
    if (n == 0)
        return;

    redesignIfNeeded (stages[0], firstFrequency, sampleRate);
    redesignIfNeeded (stages[1], firstFrequency, sampleRate);
    redesignIfNeeded (stages[2], secondFrequency, sampleRate);
    redesignIfNeeded (stages[3], secondFrequency, sampleRate);

    // Each recursion is bound by the latency of its own chain of additions;
    // running the second split in the same loop lets the four chains of a
    // sample overlap. The second split takes the first one's high output of
    // the same sample, exactly as it would from a buffer.
    SplitLanes first (stages[0], stages[1]);
    SplitLanes second (stages[2], stages[3]);
    V2 x0 = { stages[0].x0, stages[1].x0 };
    V2 remainder = { stages[2].x0, stages[3].x0 };
    double* const lowL = outputs[0];
    double* const lowR = outputs[1];
    double* const midL = outputs[2];
    double* const midR = outputs[3];
    double* const highL = outputs[4];
    double* const highR = outputs[5];
    for (size_t i = 0; i < n; ++i)
    {
        x0 = V2 { inL[i], inR[i] };
        V2 low, mid, high;
        first.step (x0, low, remainder);
        second.step (remainder, mid, high);
        // Outputs may alias the inputs of the same sample: stored last.
        lowL[i] = low[0];
        lowR[i] = low[1];
        midL[i] = mid[0];
        midR[i] = mid[1];
        highL[i] = high[0];
        highR[i] = high[1];
    }
    first.store (stages[0], stages[1], x0);
    second.store (stages[2], stages[3], remainder);
}

namespace
{
// Exponents from 1 to this bound are raised by multiplication.
constexpr double largestWholeExponent = 64.0;

bool isSmallWholeExponent (double k) noexcept
{
    return k >= 1.0 && k <= largestWholeExponent && k == std::trunc (k);
}

// m^k by binary powering: the squares m, m^2, m^4, ... multiplied together
// for the bits of k, lowest first. A few roundings instead of the
// logarithm's and exponential's; the two forms differ by a few units in the
// last place of a value no larger than 1.
inline double wholePower (double m, unsigned k) noexcept
{
    double result = 1.0;
    bool first = true;
    for (double square = m; k != 0; k >>= 1)
    {
        if ((k & 1u) != 0)
        {
            result = first ? square : result * square;
            first = false;
        }
        if (k > 1)
            square = square * square;
    }
    return result;
}

// wholePower (m, 10) spelt out, so that the loop below is free of calls and
// branches: the bits 2 and 8 of 10 give m^2 * m^8.
inline double tenthPower (double m) noexcept
{
    const double m2 = m * m;
    const double m4 = m2 * m2;
    const double m8 = m4 * m4;
    return m2 * m8;
}

// With s = sign(a) (-1, 0 for either zero, +1 otherwise, NaN included):
// m = max(1e-10, 1 - s a), p = m^k, b = s min(1, max(0, 1 - p)).
// Written without s, as selects the compiler can run on whole vectors:
// s a is |a| bit for bit (a zero or NaN gives the same m either way), and
// s t is t with the sign of a negative a (a zero gives t = +0 and s t = +0).
template <typename Power>
inline double shapeWith (double a, Power&& power) noexcept
{
    const double m = std::max (1e-10, 1.0 - std::fabs (a));
    const double p = power (m);
    const double t = std::min (1.0, std::max (0.0, 1.0 - p));
    return a < 0.0 ? -t : t;
}

template <typename Power>
inline void overdriveLoop (const double* in, double* out, size_t n,
                           double makeUp, double wet, double dry, Power&& power) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const double x = in[i];
        const double a = x * 0.13;
        const double b = shapeWith (a, power);
        const double c = b * makeUp;
        const double wetPart = c * wet;
        const double dryPart = x * dry;
        out[i] = dryPart + wetPart;
    }
}
} // namespace

double shapeSample (double a, double k) noexcept
{
    if (isSmallWholeExponent (k))
        return shapeWith (a, [k] (double m) { return wholePower (m, (unsigned) k); });
    return shapeWith (a, [k] (double m) { return std::exp (k * std::log (m)); });
}

namespace
{
inline void overdriveChannel (const double* in, double* out, size_t n,
                              double k, double makeUp, double wet, double dry) noexcept
{
    if (wet == 0.0 && std::isfinite (makeUp))
    {
        // No wet share (amount 0): the shaped part is a zero whose sign is
        // sign(x) * sign(makeUp) * sign(wet), which (s * 0) * makeUp * wet
        // reproduces bit for bit without the power.
        for (size_t i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double a = x * 0.13;
            const double s = a < 0.0 ? -1.0 : (a == 0.0 ? 0.0 : 1.0);
            const double wetPart = ((s * 0.0) * makeUp) * wet;
            out[i] = x * dry + wetPart;
        }
        return;
    }

    // The curve's exponent box holds 10, so that case gets a loop of its own.
    if (k == 10.0)
        overdriveLoop (in, out, n, makeUp, wet, dry, [] (double m) { return tenthPower (m); });
    else if (isSmallWholeExponent (k))
        overdriveLoop (in, out, n, makeUp, wet, dry, [u = (unsigned) k] (double m) { return wholePower (m, u); });
    else
        overdriveLoop (in, out, n, makeUp, wet, dry, [k] (double m) { return std::exp (k * std::log (m)); });
}

#if defined(__x86_64__) || defined(__i386__)
#define KILN_WIDE_VECTORS 1
// The same loops compiled for 256-bit vectors (four doubles a step). Only
// the width of the steps differs: no fused multiply-adds (AVX2 alone does
// not bring them, and the library forbids contraction), so every lane
// computes exactly what the baseline loop computes.
__attribute__ ((target ("avx2"))) void overdriveChannelWide (const double* in, double* out, size_t n,
                                                            double k, double makeUp, double wet, double dry) noexcept
{
    overdriveChannel (in, out, n, k, makeUp, wet, dry);
}

bool detectWideVectors() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

// Asked once when the library loads, so the audio thread never meets a
// guarded first-time initialisation.
const bool cpuHasWideVectors = detectWideVectors();
#endif
} // namespace

void processOverdriveChannelBaseline (const double* in, double* out, size_t n,
                                      double k, double makeUp, double wet, double dry) noexcept
{
    overdriveChannel (in, out, n, k, makeUp, wet, dry);
}

bool overdriveHasWideVectors() noexcept
{
#if KILN_WIDE_VECTORS
    return cpuHasWideVectors;
#else
    return false;
#endif
}

void processOverdriveChannelWide (const double* in, double* out, size_t n,
                                  double k, double makeUp, double wet, double dry) noexcept
{
#if KILN_WIDE_VECTORS
    overdriveChannelWide (in, out, n, k, makeUp, wet, dry);
#else
    overdriveChannel (in, out, n, k, makeUp, wet, dry);
#endif
}

void processOverdriveChannel (const double* in, double* out, size_t n,
                              double k, double makeUp, double wet, double dry) noexcept
{
#if KILN_WIDE_VECTORS
    if (cpuHasWideVectors)
    {
        overdriveChannelWide (in, out, n, k, makeUp, wet, dry);
        return;
    }
#endif
    overdriveChannel (in, out, n, k, makeUp, wet, dry);
}

double readTable (const double* data, int32_t lastFrame, size_t channels, double o) noexcept
{
    double x = o;
    if (! (x >= 0.0 && x < 1.0))
    {
        x = x - (std::trunc (x) - (x < 0.0 ? 1.0 : 0.0));
        if (x >= 1.0)
            x = x - 1.0;
    }

    const int32_t m = lastFrame;
    if (m < 0)
        return 0.0;

    // A position that is not a number (or infinite) has no frame to read;
    // converting it to an index would be undefined, so it reads silence.
    if (! (x >= 0.0 && x < 1.0))
        return 0.0;

    const double y = static_cast<double> (m) * x;
    const double kf = std::floor (y);
    const int64_t k = static_cast<int64_t> (kf);
    if (data == nullptr)
        return 0.0;
    const double av = data[static_cast<size_t> (k) * channels];
    const int64_t next = k + 1 <= m ? k + 1 : 0;
    const double bv = data[static_cast<size_t> (next) * channels];
    return (y - kf) * (bv - av) + av;
}

namespace
{
// readTable for a table with frames and a position already known to lie in
// (0, 1): no wrapping, and the frame index comes from an exact conversion
// (for y >= 0 truncation and floor agree).
inline double readInside (const TableSource& t, double x) noexcept
{
    const double y = static_cast<double> (t.lastFrame) * x;
    const int64_t k = static_cast<int64_t> (y);
    const double kf = static_cast<double> (k);
    const double av = t.data[static_cast<size_t> (k) * t.channels];
    const int64_t next = k + 1 <= t.lastFrame ? k + 1 : 0;
    const double bv = t.data[static_cast<size_t> (next) * t.channels];
    return (y - kf) * (bv - av) + av;
}

// True when both tables have frames and every position p of the block has
// 0 < p and p + 0.5 < 1, so that neither read wraps. (A position of exactly
// zero takes the general path: its sign would matter there.)
bool rampStaysInsideTables (const double* position, const TableSource& a, const TableSource& b, size_t n) noexcept
{
    if (a.data == nullptr || b.data == nullptr || a.lastFrame < 0 || b.lastFrame < 0)
        return false;
    bool inside = true;
    for (size_t i = 0; i < n; ++i)
    {
        const double p = position[i];
        inside &= (p > 0.0) & (p + 0.5 < 1.0);
    }
    return inside;
}
} // namespace

void processMidSide (const double* inL, const double* inR,
                     const double* position, double constantPosition,
                     const TableSource& sideTable, const TableSource& midTable,
                     double* outL, double* outR, size_t n) noexcept
{
    if (position == nullptr)
    {
        const double gS = sideTable.read (constantPosition);
        const double gM = midTable.read (constantPosition + 0.5);
        for (size_t i = 0; i < n; ++i)
        {
            const double l = inL[i], r = inR[i];
            const double side = l - r;
            const double mid = l + r;
            const double sideW = side * gS;
            const double midW = mid * gM;
            outL[i] = (midW + sideW) * 0.707107;
            outR[i] = (midW - sideW) * 0.707107;
        }
        return;
    }

    if (rampStaysInsideTables (position, sideTable, midTable, n))
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double l = inL[i], r = inR[i];
            const double side = l - r;
            const double mid = l + r;
            const double p = position[i];
            const double gS = readInside (sideTable, p);
            const double sideW = side * gS;
            const double q = p + 0.5;
            const double gM = readInside (midTable, q);
            const double midW = mid * gM;
            outL[i] = (midW + sideW) * 0.707107;
            outR[i] = (midW - sideW) * 0.707107;
        }
        return;
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double l = inL[i], r = inR[i];
        const double side = l - r;
        const double mid = l + r;
        const double p = position[i];
        const double gS = sideTable.read (p);
        const double sideW = side * gS;
        const double q = p + 0.5;
        const double gM = midTable.read (q);
        const double midW = mid * gM;
        outL[i] = (midW + sideW) * 0.707107;
        outR[i] = (midW - sideW) * 0.707107;
    }
}

void sumBands (const double* low, const double* mid, const double* high,
               double gLow, double gMid, double gHigh, double trim,
               double* out, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        out[i] = ((low[i] * gLow + high[i] * gHigh) + mid[i] * gMid) * trim;
}

void applyGain (const double* in, double gain, double* out, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] * gain;
}

} // namespace Kiln
