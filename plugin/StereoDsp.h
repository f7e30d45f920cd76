#pragma once
#include "DcBlocker.h"
#include "GainMatch.h"
#include "OutputClipper.h"
#include <cassert>
#include <emmintrin.h>

// Left and right run through filters of the same design, so the audio path's
// oversampled loops process both channels at once in the two lanes of an
// SSE2 register (lane 0 left, lane 1 right). Every lane performs exactly
// the scalar operations in the scalar order (no fused multiply-add), so the
// results are bit-identical to Biquad, DcBlocker and clipSample; only the
// instruction count halves. States are loaded at the start of a loop and
// stored back at its end.
namespace stereo
{
inline double lane0 (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
inline double lane1 (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
inline __m128d pair (double l, double r) noexcept { return _mm_set_pd (r, l); }

inline __m128d absolute (__m128d v) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }
inline __m128d signOf (__m128d v) noexcept { return _mm_and_pd (_mm_set1_pd (-0.0), v); }
inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
inline __m128d clampUnit (__m128d v) noexcept { return _mm_min_pd (_mm_max_pd (v, _mm_set1_pd (-1.0)), _mm_set1_pd (1.0)); }

struct BiquadPair
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    // Coefficients from the left section; the right one has the same design.
    BiquadPair (const Biquad& l, const Biquad& r) noexcept
        : b0 (_mm_set1_pd (l.b0)), b1 (_mm_set1_pd (l.b1)), b2 (_mm_set1_pd (l.b2)),
          a1 (_mm_set1_pd (l.a1)), a2 (_mm_set1_pd (l.a2)),
          z1 (pair (l.z1, r.z1)), z2 (pair (l.z2, r.z2)) {}

    __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    void store (Biquad& l, Biquad& r) const noexcept
    {
        l.z1 = lane0 (z1); r.z1 = lane1 (z1);
        l.z2 = lane0 (z2); r.z2 = lane1 (z2);
    }
};

struct DcBlockerPair
{
    __m128d coefficient, x1, y1;

    DcBlockerPair (const DcBlocker& l, const DcBlocker& r) noexcept
        : coefficient (_mm_set1_pd (l.coefficient)), x1 (pair (l.x1, r.x1)), y1 (pair (l.y1, r.y1)) {}

    __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (coefficient, y1));
        x1 = x;
        y1 = y;
        return y;
    }

    void store (DcBlocker& l, DcBlocker& r) const noexcept
    {
        l.x1 = lane0 (x1); r.x1 = lane1 (x1);
        l.y1 = lane0 (y1); r.y1 = lane1 (y1);
    }
};

struct KWeightingPair
{
    BiquadPair shelf, highPass;

    KWeightingPair (const KWeightingFilter& l, const KWeightingFilter& r) noexcept
        : shelf (l.shelf, r.shelf), highPass (l.highPass, r.highPass) {}

    __m128d process (__m128d x) noexcept { return highPass.process (shelf.process (x)); }

    void store (KWeightingFilter& l, KWeightingFilter& r) const noexcept
    {
        shelf.store (l.shelf, r.shelf);
        highPass.store (l.highPass, r.highPass);
    }
};

// The current clipper character over both channels (both states share mode,
// softness and filter design). Mirrors clipSample lane by lane.
struct ClipperPairVec
{
    BiquadPair pre, post;
    __m128d dcCoefficient, dcX1, dcY1;
    int mode;
    double softness;

    explicit ClipperPairVec (const ClipperPair& s) noexcept
        : pre (s[0].pre, s[1].pre), post (s[0].post, s[1].post),
          dcCoefficient (_mm_set1_pd (s[0].dcCoefficient)),
          dcX1 (pair (s[0].dcX1, s[1].dcX1)), dcY1 (pair (s[0].dcY1, s[1].dcY1)),
          mode (s[0].mode), softness ((double) s[0].softness)
    {
        // Both channels are always set together; one lane's settings serve both.
        assert (s[0].mode == s[1].mode && s[0].softness == s[1].softness && s[0].pre.b0 == s[1].pre.b0);
    }

    void store (ClipperPair& s) const noexcept
    {
        pre.store (s[0].pre, s[1].pre);
        post.store (s[0].post, s[1].post);
        s[0].dcX1 = lane0 (dcX1); s[1].dcX1 = lane1 (dcX1);
        s[0].dcY1 = lane0 (dcY1); s[1].dcY1 = lane1 (dcY1);
    }

    // softKnee on both lanes; the exponential runs only for lanes past the knee.
    static __m128d knee (__m128d x, double widthL, double widthR) noexcept
    {
        const __m128d t = pair (1.0 - widthL, 1.0 - widthR);
        if (_mm_movemask_pd (_mm_cmpgt_pd (absolute (x), t)) == 0)
            return x;
        return pair (softKnee (lane0 (x), widthL), softKnee (lane1 (x), widthR));
    }

    __m128d process (__m128d x) noexcept
    {
        __m128d y;
        if (mode == 1)
        {
            const __m128d v = pre.process (x);
            const double e = 1.0 - clipper::transformerThreshold * softness;
            const __m128d m = absolute (v);
            const __m128d ev = _mm_set1_pd (e);
            const __m128d above = _mm_cmpgt_pd (m, ev);
            __m128d shaped = v;
            if (_mm_movemask_pd (above) != 0)
            {
                __m128d magnitude;
                if (1.0 - e <= clipper::degenerateWidth)
                {
                    magnitude = _mm_set1_pd (1.0);
                }
                else
                {
                    const __m128d width = _mm_set1_pd (1.0 - e);
                    const __m128d u = _mm_div_pd (_mm_sub_pd (m, ev), width);
                    magnitude = _mm_add_pd (ev, _mm_div_pd (_mm_mul_pd (width, u), _mm_add_pd (u, _mm_set1_pd (1.0))));
                }
                shaped = select (above, _mm_or_pd (magnitude, signOf (v)), v);
            }
            y = post.process (shaped);
        }
        else if (mode == 2)
        {
            // The knee is wider for positive samples: the asymmetry that
            // gives the character its even harmonics.
            const double wPos = softness * clipper::diodeWidthPositive;
            const double wNeg = softness * clipper::diodeWidthNegative;
            const __m128d positive = _mm_cmpge_pd (x, _mm_setzero_pd());
            const __m128d t = select (positive, _mm_set1_pd (1.0 - wPos), _mm_set1_pd (1.0 - wNeg));
            __m128d v = x;
            if (_mm_movemask_pd (_mm_cmpgt_pd (absolute (x), t)) != 0)
            {
                const double xl = lane0 (x), xr = lane1 (x);
                v = pair (softKnee (xl, xl >= 0.0 ? wPos : wNeg), softKnee (xr, xr >= 0.0 ? wPos : wNeg));
            }
            y = _mm_add_pd (_mm_sub_pd (v, dcX1), _mm_mul_pd (dcCoefficient, dcY1));
            dcX1 = v;
            dcY1 = y;
        }
        else
        {
            const double w = softness * clipper::digitalWidth;
            y = knee (x, w, w);
        }
        return clampUnit (y);
    }
};
}
