#pragma once
#include <cmath>

// One second-order section in double precision, transposed direct form II.
// Coefficients are already divided by a0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0; }

    // Recursive states that decay into the subnormal range cost a lot on
    // some CPUs and carry nothing audible; they are cut at 1e-30.
    void flushDenormals() noexcept
    {
        if (std::abs (z1) < 1.0e-30) z1 = 0.0;
        if (std::abs (z2) < 1.0e-30) z2 = 0.0;
    }
};
