/*
 * Sets up and switches the clipper's two per-channel states: mirrored low shelves around the clip
 * stage, a DC-blocker coefficient, and the host's mode and softness. On a mode change the old pair
 * is copied aside, so the caller can crossfade it out over clipperCrossfadeLength samples.
 */
#include "OutputClipper.h"
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

}

void initClipperStates (ClipperPair& pair) noexcept
{
    for (auto& s : pair)
        s = ClipperState{};
}

void designLowShelf (Biquad& b, double fs, double f0, double q, double gainDb) noexcept
{
    // Low-shelf coefficients are already divided by a0 (d); states are left as they are, and the
    // caller resets them.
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

void prepareClipperStates (ClipperPair& pair, double fs) noexcept
{
    for (auto& s : pair)
    {
        designLowShelf (s.pre, fs, clipper::shelfHz, clipper::shelfQ, clipper::shelfDb);
        // The post shelf uses the negated gain, undoing the pre shelf's tilt.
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
    // Truncation could give 0 at tiny rates; the floor keeps the length at one sample or more.
    return n < 1 ? 1 : n;
}

void applyClipperSettings (ClipperPair& current, ClipperPair& previous, int& lastClipMode, int& crossfadeCount,
                           int crossfadeLength, bool firstBlock, int clipMode, float softness) noexcept
{
    if (clipMode != lastClipMode)
    {
        // lastClipMode starts at -1, so the first setting switches instantly, and any switch on
        // the first block also has no crossfade.
        if (lastClipMode >= 0 && ! firstBlock)
        {
            previous = current;
            crossfadeCount = crossfadeLength;
        }
        // Out-of-range modes clamp to 0..2, while lastClipMode keeps the raw value.
        const int mode = clipMode < 0 ? 0 : (clipMode > 2 ? 2 : clipMode);
        for (auto& s : current)
            s.mode = mode;
        lastClipMode = clipMode;
    }
    // Written so that NaN lands on the lower end as well.
    const float soft = softness > 0.0f ? (softness < 1.0f ? softness : 1.0f) : 0.0f;
    for (auto& s : current) s.softness = soft;
    // Softness goes to both pairs, so the fading-out state follows the knob too.
    for (auto& s : previous) s.softness = soft;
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
