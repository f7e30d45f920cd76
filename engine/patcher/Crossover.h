#pragma once

// "Crossover": splits each channel at 180 Hz and 6 kHz into low, mid and
// high bands with pairs of third-order Butterworth filters.

#include "patcher/PatcherDsp.h"
#include "patcher/ToneShaping.h"

namespace Kiln
{

class TopPatcher::Subpatcher_40::Subpatcher_37 : public GeneratedPatcher
{
public:
    Subpatcher_37() = default;

    void initialize() override;
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 6; }
    /** Clears the filter histories on the first call, when the rate or the
        block size changes and when forced; keeps them otherwise. */
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    /** Outputs: low left, low right, mid left, mid right, high left, high right. */
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;

    /** Split stages A (left, first split), B (right, first), C (left
        remainder, second), D (right remainder, second). */
    const SplitStage& getStage (int i) const noexcept { return stages[i]; }

    static constexpr double firstFrequency = 180.0;
    static constexpr double secondFrequency = 6000.0;

private:
    // The two frequency ramps never receive a target, so each stage's
    // frequency is its ramp's start value for every sample.
    SplitStage stages[4];
};

} // namespace Kiln
