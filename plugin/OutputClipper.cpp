#include "OutputClipper.h"
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

double clampUnit (double x) noexcept { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }
}

void initClipperStates (ClipperPair& pair) noexcept
{
    for (auto& s : pair)
        s = ClipperState{};
}

void designLowShelf (Biquad& b, double fs, double f0, double q, double gainDb) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * f0 / fs;
    const double c = std::cos (w);
    const double k = 2.0 * std::sqrt (A) * std::sin (w) / (2.0 * q);
    const double d = (A + 1.0) + (A - 1.0) * c + k;
    b.b0 = A * ((A + 1.0) - (A - 1.0) * c + k) / d;
    b.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / d;
    b.b2 = A * ((A + 1.0) - (A - 1.0) * c - k) / d;
    b.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / d;
    b.a2 = ((A + 1.0) + (A - 1.0) * c - k) / d;
}

double softKnee (double x, double width) noexcept
{
    const double t = 1.0 - width;
    const double m = std::abs (x);
    if (m <= t)
        return x;
    const double w = 1.0 - t;
    const double shaped = w <= clipper::degenerateWidth ? 1.0 : t + w * (1.0 - std::exp (-(m - t) / w));
    return std::copysign (shaped, x);
}

double clipSample (ClipperState& s, double x) noexcept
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
    return clampUnit (y);
}

void prepareClipperStates (ClipperPair& pair, double fs) noexcept
{
    for (auto& s : pair)
    {
        designLowShelf (s.pre, fs, clipper::shelfHz, clipper::shelfQ, clipper::shelfDb);
        designLowShelf (s.post, fs, clipper::shelfHz, clipper::shelfQ, -clipper::shelfDb);
        s.pre.reset();
        s.post.reset();
        s.dcCoefficient = std::exp (-2.0 * pi * clipper::dcBlockerHz / fs);
        s.dcX1 = s.dcY1 = 0.0;
    }
}

int clipperCrossfadeLength (double fs) noexcept
{
    const auto n = static_cast<int> (clipper::crossfadeSeconds * fs);
    return n < 1 ? 1 : n;
}

void applyClipperSettings (ClipperPair& current, ClipperPair& previous, int& lastClipMode, int& crossfadeCount,
                           int crossfadeLength, bool firstBlock, int clipMode, float softness) noexcept
{
    if (clipMode != lastClipMode)
    {
        if (lastClipMode >= 0 && ! firstBlock)
        {
            previous = current;
            crossfadeCount = crossfadeLength;
        }
        const int mode = clipMode < 0 ? 0 : (clipMode > 2 ? 2 : clipMode);
        for (auto& s : current)
            s.mode = mode;
        lastClipMode = clipMode;
    }
    // Written so that NaN lands on the lower end as well.
    const float soft = softness > 0.0f ? (softness < 1.0f ? softness : 1.0f) : 0.0f;
    for (auto& s : current) s.softness = soft;
    for (auto& s : previous) s.softness = soft;
}

void clipStereoSample (ClipperPair& current, ClipperPair& previous, int& crossfadeCount, int crossfadeLength,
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

void flushClipperDenormals (ClipperPair& pair) noexcept
{
    for (auto& s : pair)
    {
        s.pre.flushDenormals();
        s.post.flushDenormals();
        if (std::abs (s.dcY1) < 1.0e-30) s.dcY1 = 0.0;
    }
}
