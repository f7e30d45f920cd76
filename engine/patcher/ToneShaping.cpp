/*
 * Stereo tone stage that owns two children: "fixed.gain" (Subpatcher_38), a constant gain on both
 * channels, and "Crossover" (Subpatcher_37), which splits each channel into three bands. process
 * runs the input through the fixed gain into w[0] and w[1], splits those into the six buffers w[2]
 * to w[7], then weights each band by its gain, sums them and applies the trim per channel. The
 * band gains and the trim start at zero after initialize and are written by the top patcher
 * through setMidGains, setLowHighGains and setTrim. Messages are checked against the trim box
 * first, then passed to both children, as are data-view updates, unknown tags and presets.
 */
#include "patcher/ToneShaping.h"

#include "patcher/Crossover.h"
#include "patcher/PatcherDsp.h"

namespace Kiln
{

void TopPatcher::Subpatcher_40::ChildDeleter::operator() (GeneratedPatcher* p) const noexcept
{
    // Children are torn down through destroy rather than delete; an empty pointer, as after
    // releaseChildren, is skipped.
    if (p != nullptr)
        p->destroy();
}

TopPatcher::Subpatcher_40::Subpatcher_40() = default;

TopPatcher::Subpatcher_40::~Subpatcher_40()
{
    // Children go first, then the eight work buffers handed to prepareCommon.
    releaseChildren();
    for (auto*& buffer : w)
        freeSignalBuffer (buffer);
}

void TopPatcher::Subpatcher_40::releaseChildren() noexcept
{
    crossover.reset();
    fixedGain.reset();
}

void TopPatcher::Subpatcher_40::initialize()
{
    gains = Gains {};
    number22 = NumberBox {};
    number22.id = tagHash ("toneShaping/number_obj-22");

    // Resetting first destroys the children of any earlier initialize before new ones take their
    // place.
    releaseChildren();
    crossover.reset (new Subpatcher_37());
    adoptChild (*crossover);
    crossover->initialize();
    // Parameter offsets: the crossover's parameters start at 0 and the fixed gain's right after
    // them.
    crossover->setParameterOffset (0);

    fixedGain.reset (new Subpatcher_38());
    adoptChild (*fixedGain);
    fixedGain->initialize();
    fixedGain->setParameterOffset (crossover->getNumParameters());
}

void TopPatcher::Subpatcher_40::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    // The eight work-buffer slots that process uses are handed over here; each child then prepares
    // with the same rate and block size.
    prepareCommon (newSampleRate, maxBlockSize, force, { &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7] });
    crossover->prepareToProcess (newSampleRate, maxBlockSize, force);
    fixedGain->prepareToProcess (newSampleRate, maxBlockSize, force);
}

void TopPatcher::Subpatcher_40::process (const SampleValue* const* inputs, Index numInputs,
                                         SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTimeToEngine();
    SampleValue* outL = outputOrDummy (outputs, numOutputs, 0);
    SampleValue* outR = outputOrDummy (outputs, numOutputs, 1);
    const SampleValue* ins[2] = { inputOrZero (inputs, numInputs, 0), inputOrZero (inputs, numInputs, 1) };

    SampleValue* gained[2] = { w[0], w[1] };
    // The fixed-gain output in w[0] and w[1] is also the crossover's input, so these two calls
    // must keep this order.
    fixedGain->process (ins, 2, gained, 2, frames);

    const SampleValue* split[2] = { w[0], w[1] };
    SampleValue* bands[6] = { w[2], w[3], w[4], w[5], w[6], w[7] };
    // Six band outputs: the sums below read w[2], w[4], w[6] for the left channel and w[3], w[5],
    // w[7] for the right.
    crossover->process (split, 2, bands, 6, frames);

    // Per sample: ((low * gLow + high * gHigh) + mid * gMid) * trim.
    sumBands (w[2], w[4], w[6], gains.lowLeft, gains.midLeft, gains.highLeft, gains.trimLeft, outL, frames);
    // With every gain still zero from initialize, the output is silent until the top patcher
    // writes the gains and the trim.
    sumBands (w[3], w[5], w[7], gains.lowRight, gains.midRight, gains.highRight, gains.trimRight, outR, frames);

    sampleCounter += frames;
}

void TopPatcher::Subpatcher_40::setParameterValue (ParameterIndex, ParameterValue, MillisecondTime time)
{
    // Neither child has parameters: every index falls through to nothing.
    updateTime (time);
}

void TopPatcher::Subpatcher_40::getPreset (PatcherStateInterface& state)
{
    auto& children = state.getSubState ("__sps");
    // Child presets nest under "__sps", each in a sub-state named after the child.
    crossover->getPreset (children.getSubState ("Crossover"));
    fixedGain->getPreset (children.getSubState ("fixed.gain"));
}

const char* TopPatcher::Subpatcher_40::resolveTag (MessageTag tag) const
{
    static const char* const known[] = { "setup", "valin", "format", "valout", "toneShaping/number_obj-22" };
    for (const char* text : known)
        if (tagHash (text) == tag)
            return text;
    // Own tags first, then the crossover; the fixed gain's answer is returned as it is, null
    // included.
    if (const char* s = crossover->resolveTag (tag))
        return s;
    return fixedGain->resolveTag (tag);
}

void TopPatcher::Subpatcher_40::processDataViewUpdate (DataRefIndex index, MillisecondTime time)
{
    crossover->processDataViewUpdate (index, time);
    fixedGain->processDataViewUpdate (index, time);
}

void TopPatcher::Subpatcher_40::processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value)
{
    updateTime (time);
    const auto& tags = patcherTags();
    // The trim box is handled first, but the message still goes on to both children.
    if (objectId == number22.id)
    {
        if (tag == tags.valin)
            number22.set (*this, value);
        else if (tag == tags.format)
            number22.format = clampFormat (value);
    }
    crossover->processNumMessage (tag, objectId, time, value);
    fixedGain->processNumMessage (tag, objectId, time, value);
}

void TopPatcher::Subpatcher_40::processListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& payload)
{
    updateTime (time);
    crossover->processListMessage (tag, objectId, time, payload);
    fixedGain->processListMessage (tag, objectId, time, payload);
}

void TopPatcher::Subpatcher_40::processBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    updateTime (time);
    crossover->processBangMessage (tag, objectId, time);
    fixedGain->processBangMessage (tag, objectId, time);
}

void TopPatcher::Subpatcher_40::setMidGains (double gain) noexcept
{
    gains.midRight = gain;
    gains.midLeft = gain;
}

void TopPatcher::Subpatcher_40::setLowHighGains (double gain) noexcept
{
    gains.highRight = gain;
    gains.highLeft = gain;
    gains.lowRight = gain;
    gains.lowLeft = gain;
}

void TopPatcher::Subpatcher_40::setTrim (double gain)
{
    // The display box is set before the gains, and the gains take the given value, not what the
    // box returns.
    number22.set (*this, gain);
    gains.trimRight = gain;
    gains.trimLeft = gain;
}

// --- "fixed.gain" ------------------------------------------------------------

TopPatcher::Subpatcher_40::Subpatcher_38::~Subpatcher_38() = default;

void TopPatcher::Subpatcher_40::Subpatcher_38::initialize()
{
    // +1.40000 dB as the patch states it (10^(1.4/20) would be 1.1748976).
    ramp = LineObject {};
    ramp.currentValue = 1.174898;
}

void TopPatcher::Subpatcher_40::Subpatcher_38::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    prepareCommon (newSampleRate, maxBlockSize, force, {});
}

void TopPatcher::Subpatcher_40::Subpatcher_38::process (const SampleValue* const* inputs, Index numInputs,
                                                         SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTimeToEngine();
    SampleValue* outL = outputOrDummy (outputs, numOutputs, 0);
    SampleValue* outR = outputOrDummy (outputs, numOutputs, 1);
    const SampleValue* inL = inputOrZero (inputs, numInputs, 0);
    const SampleValue* inR = inputOrZero (inputs, numInputs, 1);

    // The ramp never receives a target (nothing in the patch sends it one):
    // its signal is one constant, so it needs no signal buffer.
    applyGain (inR, ramp.currentValue, outR, frames);
    // Right is written before left; both use the same constant gain.
    applyGain (inL, ramp.currentValue, outL, frames);
    sampleCounter += frames;
}

} // namespace Kiln
