#pragma once

// "fill-the-buffer": computes the "poke" table (a square-root triangle) at
// start-up and writes it through the top patcher's number boxes.

#include "patcher/TopPatcher.h"

namespace Kiln
{

class TopPatcher::Subpatcher_42 : public GeneratedPatcher
{
public:
    explicit Subpatcher_42 (TopPatcher& top) : top (top) {}

    void initialize() override;
    Index getNumInputChannels() const override { return 0; }
    Index getNumOutputChannels() const override { return 0; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;
    void processClockEvent (MillisecondTime, ClockEventIndex, bool, ParameterValue) override {}

    /** The counter's bang: 513 steps, each writing one value and then
        moving the writer's index. */
    void bang();

private:
    TopPatcher& top;
    Counter counter;
    double subtractConstant = 1.0;
    double rangeLow = 0.0, rangeHigh = 256.0;
    double reverseSubtractConstant = 512.0;
    double multiplyConstant = 0.003906;
};

} // namespace Kiln
