#pragma once

// "Quorvane_Pl_SoftClippingOverdrive": per channel, the input scaled by 0.13
// is bent by sign(a)(1 - (1 - |a|)^k), given a make-up gain and mixed (wet)
// with the untouched input (dry).

#include "patcher/TopPatcher.h"

namespace Kiln
{

class TopPatcher::Subpatcher_41 : public GeneratedPatcher
{
public:
    Subpatcher_41() = default;
    ~Subpatcher_41() override;

    void initialize() override;
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;
    const char* resolveTag (MessageTag tag) const override;

    void processClockEvent (MillisecondTime, ClockEventIndex, bool, ParameterValue) override {}
    void processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value) override;

    // What the top patcher writes (after running this stage's updateTime).
    /** The wet amount w (0..80): wet scale, "number_obj-7", 100 - w, "number_obj-35" (dry). */
    /** Start-up: number_obj-35, -7, -13, -9 (format 6, "setup"). */
    void announceBoxes()
    {
        for (NumberBox* box : { &number35, &number7, &number13, &number9 })
            box->announce (*this);
    }
    void setWetAmount (double w);
    /** The start-up dial's output d: make-up scale, "number_obj-9", curve-exponent scale. */
    void setDial (double d);

    struct Factors
    {
        double k = 0, makeUp = 0, wet = 0, dry = 0;
    };
    const Factors& getLeft() const noexcept { return left; }
    const Factors& getRight() const noexcept { return right; }
    const NumberBox& getBox (int number) const noexcept;

private:
    void setDryBox (double v);
    void setExponentBox (double v);

    Factors left, right;
    Scale wetScale, dryScale, makeUpScale, curveScale;
    NumberBox number7, number35, number9, number13;
    double reverseSubtractInput = 0.0, reverseSubtractOutput = 0.0;
    double makeUpDb = 0.0, makeUpGain = 0.0;
};

} // namespace Kiln
