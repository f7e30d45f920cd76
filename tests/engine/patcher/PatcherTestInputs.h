#pragma once

// Inputs shared by the plain-function and the stage tests of the patcher.

#include <cmath>
#include <limits>
#include <vector>

namespace testsupport
{

// The width stage's 512-frame table built directly from its formula (a
// square-root triangle, 0 at the last frame), independently of the engine's
// own table fill.
inline std::vector<double> makeSquareRootTriangle()
{
    std::vector<double> t (512);
    for (int k = 0; k < 512; ++k)
    {
        const int j = k + 1;
        const double fold = j <= 256 ? j : 512 - j;
        const double x = fold * 0.003906;
        t[(size_t) k] = x > 0 ? std::sqrt (x) : 0.0;
    }
    return t;
}

// Signed zeros, subnormals, the extremes and infinities, then magnitudes
// from 1e-12 to 1e4 in steps of 1.37 %, each with both signs.
inline std::vector<double> overdriveSweepInputs()
{
    std::vector<double> xs = { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(), 1e300, -1e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    for (double m = 1e-12; m < 1e4; m *= 1.0137)
    {
        xs.push_back (m);
        xs.push_back (-m);
    }
    return xs;
}

} // namespace testsupport
