/*
 * Holds the soft-clip stage's per-channel factors (curve exponent k, make-up gain, wet and dry)
 * and runs each input channel through processOverdriveChannel with them. Both channels get the
 * same values because every setter writes right and left together. The top patcher drives the
 * stage through setWetAmount and setDial. setWetAmount also derives the dry level as 100 minus the
 * wet amount. setDial derives both the make-up gain and the curve exponent from one dial value.
 * "valin" messages for the four number boxes either reach these setters or only store the box
 * value, and initialize must run first because it builds the scales and box ids.
 */
#include "patcher/SoftClippingOverdrive.h"

#include "patcher/PatcherDsp.h"

#include <cmath>

namespace Kiln
{

TopPatcher::Subpatcher_41::~Subpatcher_41()
{
}

void TopPatcher::Subpatcher_41::initialize()
{
    // Every factor restarts at zero, so wet, dry, make-up and k all stay 0 until the top patcher
    // writes them.
    left = Factors {};
    right = Factors {};

    auto setScale = [] (Scale& s, double inLo, double inHi, double outLo, double outHi)
    {
        s = Scale {};
        s.inputLow = inLo;
        s.inputHigh = inHi;
        s.outputLow = outLo;
        s.outputHigh = outHi;
        s.exponent = 1.0;
    };
    setScale (wetScale, 0.0, 100.0, 0.0, 1.0);
    setScale (dryScale, 0.0, 100.0, 0.0, 1.0);
    // The make-up range runs downward: the low end of the input maps to +4 dB and the high end to
    // -6 dB.
    setScale (makeUpScale, 0.0, 100.0, 4.0, -6.0);
    setScale (curveScale, 0.0, 100.0, 4.0, 36.0);

    number7 = NumberBox {};
    number7.id = tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-7");
    number35 = NumberBox {};
    number35.id = tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-35");
    number9 = NumberBox {};
    number9.id = tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-9");
    number13 = NumberBox {};
    number13.id = tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-13");
    // Minimum and maximum are both 10, so this box's permitted range is the single value 10;
    // setExponentBox takes k from what this box's set returns, not from the number it was given.
    number13.value = 10.0;
    number13.hasMinimum = number13.hasMaximum = true;
    number13.minimum = number13.maximum = 10.0;

    reverseSubtractInput = reverseSubtractOutput = 0.0;
    makeUpDb = makeUpGain = 0.0;
}

const NumberBox& TopPatcher::Subpatcher_41::getBox (int number) const noexcept
{
    switch (number)
    {
        case 7: return number7;
        case 35: return number35;
        case 9: return number9;
        // Any number other than 7, 35 or 9, not only 13, returns the exponent box.
        default: return number13;
    }
}

void TopPatcher::Subpatcher_41::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    // No work buffers are requested: each channel goes straight from input to output.
    prepareCommon (newSampleRate, maxBlockSize, force, {});
}

void TopPatcher::Subpatcher_41::process (const SampleValue* const* inputs, Index numInputs,
                                         SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTimeToEngine();
    // Missing outputs become a dummy and missing inputs become zeros, so a call with fewer than
    // two channels still processes both.
    SampleValue* outL = outputOrDummy (outputs, numOutputs, 0);
    SampleValue* outR = outputOrDummy (outputs, numOutputs, 1);
    const SampleValue* inL = inputOrZero (inputs, numInputs, 0);
    const SampleValue* inR = inputOrZero (inputs, numInputs, 1);

    processOverdriveChannel (inL, outL, frames, left.k, left.makeUp, left.wet, left.dry);
    processOverdriveChannel (inR, outR, frames, right.k, right.makeUp, right.wet, right.dry);

    sampleCounter += frames;
}

const char* TopPatcher::Subpatcher_41::resolveTag (MessageTag tag) const
{
    static const char* const known[] = {
        "format", "setup", "valin", "valout",
        "Quorvane_Pl_SoftClippingOverdrive/number_obj-7", "Quorvane_Pl_SoftClippingOverdrive/number_obj-35",
        "Quorvane_Pl_SoftClippingOverdrive/number_obj-9", "Quorvane_Pl_SoftClippingOverdrive/number_obj-13"
    };
    for (const char* text : known)
        if (tagHash (text) == tag)
            return text;
    // Unknown tags give nullptr; the top patcher skips such answers and falls back to an empty
    // string.
    return nullptr;
}

void TopPatcher::Subpatcher_41::processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value)
{
    updateTime (time);
    const auto& tags = patcherTags();
    if (tag == tags.valin)
    {
        // Only number35 (dry) and number13 (exponent) feed the factors; number7 and number9 just
        // take the value.
        if (objectId == number35.id)
            setDryBox (value);
        else if (objectId == number7.id)
            number7.set (*this, value);
        else if (objectId == number13.id)
            setExponentBox (value);
        else if (objectId == number9.id)
            number9.set (*this, value);
    }
    else if (tag == tags.format)
    {
        // Only the first box whose id matches takes the clamped format.
        for (NumberBox* box : { &number35, &number7, &number13, &number9 })
            if (objectId == box->id)
            {
                box->format = clampFormat (value);
                break;
            }
    }
}

void TopPatcher::Subpatcher_41::setDryBox (double v)
{
    const double shown = number35.set (*this, v);
    // The dry factor is scaled from the box's returned value, not the raw input.
    const double dry = dryScale.receiveNumber (shown);
    right.dry = dry;
    left.dry = dry;
}

void TopPatcher::Subpatcher_41::setExponentBox (double v)
{
    const double k = number13.set (*this, v);
    right.k = k;
    left.k = k;
}

void TopPatcher::Subpatcher_41::setWetAmount (double w)
{
    const double wet = wetScale.receiveNumber (w);
    right.wet = wet;
    left.wet = wet;
    number7.set (*this, w);
    reverseSubtractInput = w;
    // Dry is the complement of wet: the top patcher's wet scale tops out at 80, which gives a dry
    // input of 20; this runs after the wet factor and number7 are already set.
    reverseSubtractOutput = 100.0 - w;
    setDryBox (reverseSubtractOutput);
}

void TopPatcher::Subpatcher_41::setDial (double d)
{
    makeUpDb = makeUpScale.receiveNumber (d);
    // Decibels to linear gain as 10^(dB/20): -6 dB gives about 0.501 and +4 dB about 1.585.
    makeUpGain = std::pow (10.0, makeUpDb * 0.05);
    right.makeUp = makeUpGain;
    left.makeUp = makeUpGain;
    number9.set (*this, d);
    // The same dial value also feeds the curve scale (4 to 36), but the result passes through
    // number13 before it becomes k.
    setExponentBox (curveScale.receiveNumber (d));
}

} // namespace Kiln
