#pragma once

// A one-pole glide in single precision: each step moves `current` towards
// `target` by the fraction (1 - coefficient). A time constant T at rate r
// gives coefficient exp(-1 / (r T)).
struct OnePoleSmoother
{
    double sampleRate = 48000.0;
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;

    // Sets rate and time constant and places current and target at `start`.
    void prepare (double rate, double timeConstantSeconds, float start) noexcept;

    void jumpToTarget() noexcept { current = target; }

    float step() noexcept
    {
        const float stepped = target + (current - target) * coefficient;
        // Close to the target the float step rounds back onto the value it
        // started from and the glide would stall forever a hair short of the
        // target (a bypass fade stuck at 0.99997 still mixes in the dry
        // signal). When a step no longer moves, the glide is over.
        current = (stepped == current) ? target : stepped;
        return current;
    }
};

// exp(-1 / (rate x seconds)), as float.
float onePoleCoefficient (double rate, double timeConstantSeconds) noexcept;
