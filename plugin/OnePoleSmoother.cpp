/*
 * Prepares OnePoleSmoother: the coefficient comes from rate and time constant, and current and
 * target both start at the start value, so no glide begins.
 */
#include "OnePoleSmoother.h"
#include <cmath>

float onePoleCoefficient (double rate, double timeConstantSeconds) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (rate * timeConstantSeconds)));
}

void OnePoleSmoother::prepare (double rate, double timeConstantSeconds, float start) noexcept
{
    sampleRate = rate;
    coefficient = onePoleCoefficient (rate, timeConstantSeconds);
    current = target = start;
}
