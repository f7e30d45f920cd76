#pragma once
#include "Biquad.h"
#include <array>
#include <cmath>

// The 0 dBFS output clipper with three characters: Digital (symmetric
// exponential knee), Transformer (rational soft curve between a 150 Hz
// pre-emphasis and the matching de-emphasis) and Diode (asymmetric knee
// followed by a 2 Hz DC blocker). Each channel has its own state.
struct ClipperState
{
    Biquad pre;                   // Transformer pre-emphasis
    Biquad post;                  // Transformer de-emphasis
    double dcCoefficient = 0.9999;
    double dcX1 = 0.0;
    double dcY1 = 0.0;
    int mode = 0;                 // 0 Digital, 1 Transformer, 2 Diode (others behave as Digital)
    float softness = 0.5f;        // 0 hard to 1 softest
};

using ClipperPair = std::array<ClipperState, 2>; // left, right

namespace clipper
{
constexpr double digitalWidth = 0.2920542156158621; // 1 - 10^(-3/20): full softness starts the knee at -3 dBFS
constexpr double diodeWidthPositive = 0.4;
constexpr double diodeWidthNegative = 0.25;
constexpr double transformerThreshold = 0.5;
constexpr double shelfHz = 150.0;
constexpr double shelfQ = 0.6;
constexpr double shelfDb = 6.0;
constexpr double dcBlockerHz = 2.0;
constexpr double degenerateWidth = 1.0e-9;
constexpr double crossfadeSeconds = 0.02;
}

// Pass-through filters, DC coefficient 0.9999, states cleared, Digital, softness 0.5.
void initClipperStates (ClipperPair& pair) noexcept;

// Audio EQ Cookbook low shelf; the states are left alone.
void designLowShelf (Biquad& biquad, double fs, double f0, double q, double gainDb) noexcept;

// Identity up to 1 - width, then an exponential knee reaching 1 asymptotically.
inline double softKnee (double x, double width) noexcept;

// One sample through the state's character; advances its filters. The result
// is always within [-1, 1].
inline double clipSample (ClipperState& state, double x) noexcept;

// Designs the filters of both states for the oversampled rate fs and clears
// their states; mode and softness keep their values.
void prepareClipperStates (ClipperPair& pair, double fs) noexcept;

// Length of the character crossfade at the oversampled rate fs (20 ms, at least 1).
int clipperCrossfadeLength (double fs) noexcept;

// Per chunk, before any sample: a change of character snapshots the current
// pair into `previous` and starts a crossfade (not on the first chunk after
// preparing, nor when no character was applied yet); then the new mode and
// the softness are applied.
void applyClipperSettings (ClipperPair& current, ClipperPair& previous, int& lastClipMode, int& crossfadeCount,
                           int crossfadeLength, bool firstBlock, int clipMode, float softness) noexcept;

// Per oversampled sample: the clipper blended in by `mix`, with the character
// crossfade while one runs. At mix 0 or below the samples pass and any
// pending crossfade is dropped, so a character change made while the clipper
// was out is not heard later.
inline void clipStereoSample (ClipperPair& current, ClipperPair& previous, int& crossfadeCount, int crossfadeLength,
                              float mix, float& l, float& r) noexcept;

// End of chunk: filter and DC states below 1e-30 become 0.
void flushClipperDenormals (ClipperPair& pair) noexcept;

//==============================================================================
// Per-sample work stays inline: it runs once per channel and oversampled
// sample inside the audio path's loop.
namespace clipper::detail
{
inline double clampUnit (double x) noexcept { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }
}

inline double softKnee (double x, double width) noexcept
{
    const double t = 1.0 - width;
    const double m = std::abs (x);
    if (m <= t)
        return x;
    const double w = 1.0 - t;
    const double shaped = w <= clipper::degenerateWidth ? 1.0 : t + w * (1.0 - std::exp (-(m - t) / w));
    return std::copysign (shaped, x);
}

inline double clipSample (ClipperState& s, double x) noexcept
{
    double y;
    if (s.mode == 1)
    {
        const double v = s.pre.process (x);
        const double e = 1.0 - clipper::transformerThreshold * static_cast<double> (s.softness);
        double shaped = v;
        const double m = std::abs (v);
        if (m > e)
        {
            if (1.0 - e <= clipper::degenerateWidth)
                shaped = std::copysign (1.0, v);
            else
            {
                const double u = (m - e) / (1.0 - e);
                shaped = std::copysign (e + (1.0 - e) * u / (u + 1.0), v);
            }
        }
        y = s.post.process (shaped);
    }
    else if (s.mode == 2)
    {
        const double width = static_cast<double> (s.softness) * (x >= 0.0 ? clipper::diodeWidthPositive : clipper::diodeWidthNegative);
        const double v = softKnee (x, width);
        y = v - s.dcX1 + s.dcCoefficient * s.dcY1;
        s.dcX1 = v;
        s.dcY1 = y;
    }
    else
    {
        y = softKnee (x, static_cast<double> (s.softness) * clipper::digitalWidth);
    }
    return clipper::detail::clampUnit (y);
}

inline void clipStereoSample (ClipperPair& current, ClipperPair& previous, int& crossfadeCount, int crossfadeLength,
                       float mix, float& l, float& r) noexcept
{
    if (! (mix > 0.0f))
    {
        crossfadeCount = 0;
        return;
    }
    const double xl = static_cast<double> (l), xr = static_cast<double> (r);
    double cl = clipSample (current[0], xl);
    double cr = clipSample (current[1], xr);
    if (crossfadeCount > 0)
    {
        const double weight = static_cast<double> (crossfadeCount) / static_cast<double> (crossfadeLength);
        --crossfadeCount;
        cl = clipSample (previous[0], xl) * weight + cl * (1.0 - weight);
        cr = clipSample (previous[1], xr) * weight + cr * (1.0 - weight);
    }
    l = static_cast<float> (cl) * mix + l * (1.0f - mix);
    r = static_cast<float> (cr) * mix + r * (1.0f - mix);
}
