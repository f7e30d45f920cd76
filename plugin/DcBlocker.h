#pragma once
#include <cmath>

// First-order DC blocker: y = x - x1 + coefficient y1.
struct DcBlocker
{
    double coefficient = 0.9995;
    double x1 = 0.0;
    double y1 = 0.0;

    // Corner frequency f at rate fs: coefficient exp(-2 pi f / fs), states cleared.
    void prepare (double cornerHz, double fs) noexcept
    {
        coefficient = std::exp (-2.0 * 3.14159265358979323846 * cornerHz / fs);
        x1 = y1 = 0.0;
    }

    double process (double x) noexcept
    {
        const double y = x - x1 + coefficient * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void flushDenormals() noexcept
    {
        if (std::abs (y1) < 1.0e-30) y1 = 0.0;
    }
};
