/*
 * Runs the mid/side width stage: number-box messages set a width and a ramp time, the width is
 * scaled to a table position and handed to the line object, and process weights side and mid by
 * gains read from the shared poke table at that position and half a table further on. initialize
 * must run first, since it creates both table views; prepareToProcess then sizes bufP, the
 * per-sample position buffer that process fills only while the line ramps.
 */
#include "patcher/MidSideWidth.h"

#include "patcher/PatcherDsp.h"

namespace Kiln
{

TopPatcher::Subpatcher_39::~Subpatcher_39()
{
    readerA.view.reset (nullptr);
    readerB.view.reset (nullptr);
    freeSignalBuffer (bufP);
}

void TopPatcher::Subpatcher_39::initialize()
{
    number13 = NumberBox {};
    // The ids are hashes of the box names; processNumMessage matches objectId against them.
    number13.id = tagHash ("ms/number_obj-13");
    number21 = NumberBox {};
    number21.id = tagHash ("ms/number_obj-21");

    // A linear map from 0..127 to 0..0.5, e.g. a width of 64 gives 64 * 0.5 / 127 ≈ 0.252, so the
    // mid read lands near 0.752.
    positionScale.inputLow = 0.0;
    positionScale.inputHigh = 127.0;
    positionScale.outputLow = 0.0;
    positionScale.outputHigh = 0.5;
    positionScale.exponent = 1.0;

    line.currentValue = 0.0;
    line.rampTime = 0.0;
    line.keepRamp = 0.0;

    positionScale.reserveLists();
    line.reserveLists();

    // Both readers view the same poke table; their frame counts are filled in by updateFrames
    // during preparation.
    readerA.lastFrameIndex = 0;
    readerB.lastFrameIndex = 0;
    readerA.view = new Float64Buffer (&top.getPokeDataRef());
    readerB.view = new Float64Buffer (&top.getPokeDataRef());
}

void TopPatcher::Subpatcher_39::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    const bool changed = prepareCommon (newSampleRate, maxBlockSize, force, { &bufP });
    // A reader re-reads its table's frames when rate, size or force changed, or on its first
    // preparation.
    for (TableReader* reader : { &readerA, &readerB })
        if (changed || ! reader->setUp)
            reader->updateFrames();
}

void TopPatcher::Subpatcher_39::processDataViewUpdate (DataRefIndex index, MillisecondTime time)
{
    updateTime (time);
    // Only data ref 0 concerns these readers; after rebuilding the views, the frame counts are
    // re-read so reads stay inside the new table.
    if (index == 0)
    {
        // In place: the views were made when initialising.
        readerA.view->rebuild();
        readerB.view->rebuild();
        readerA.updateFrames();
        readerB.updateFrames();
    }
}

void TopPatcher::Subpatcher_39::processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value)
{
    updateTime (time);
    const auto& tags = patcherTags();
    if (tag == tags.valin)
    {
        if (objectId == number13.id)
            setWidth (value);
        else if (objectId == number21.id)
            setRampTime (value);
    }
    else if (tag == tags.format)
    {
        if (objectId == number13.id)
            number13.format = clampFormat (value);
        else if (objectId == number21.id)
            number21.format = clampFormat (value);
    }
}

const char* TopPatcher::Subpatcher_39::resolveTag (MessageTag tag) const
{
    static const char* const known[] = { "setup", "valin", "format", "valout", "ms/number_obj-13", "ms/number_obj-21" };
    for (const char* text : known)
        if (tagHash (text) == tag)
            return text;
    return nullptr;
}

void TopPatcher::Subpatcher_39::setWidth (double value)
{
    const double v = number13.set (*this, value);
    // The value passes through the box, then the scale, then the line, which ramps or jumps to it.
    line.receive (*this, positionScale.receiveOne (v));
}

void TopPatcher::Subpatcher_39::setRampTime (double value)
{
    line.rampTime = number21.set (*this, value);
}

void TopPatcher::Subpatcher_39::process (const SampleValue* const* inputs, Index numInputs,
                                         SampleValue* const* outputs, Index numOutputs, Index frames)
{
    // vs becomes this block's length, so sampleCounter advances by it and later event offsets
    // clamp to it.
    vs = frames;
    updateTimeToEngine();
    const SampleValue* inL = inputOrZero (inputs, numInputs, 0);
    const SampleValue* inR = inputOrZero (inputs, numInputs, 1);
    SampleValue* outL = outputOrDummy (outputs, numOutputs, 0);
    SampleValue* outR = outputOrDummy (outputs, numOutputs, 1);

    const TableSource side { readerA.tableData(), readerA.lastFrameIndex, readerA.tableChannels() };
    const TableSource mid { readerB.tableData(), readerB.lastFrameIndex, readerB.tableChannels() };

    // While no ramp runs the position is one value for the whole block, so
    // both gains are read once; the per-sample arithmetic is unchanged.
    if (line.isIdle())
    {
        // A null position array tells processMidSide to use the single constant position.
        processMidSide (inL, inR, nullptr, line.currentValue, side, mid, outL, outR, frames);
    }
    else
    {
        // The line writes one position per sample into bufP, which prepareCommon sized to
        // maxBlockSize.
        line.process (*this, bufP, frames);
        processMidSide (inL, inR, bufP, 0.0, side, mid, outL, outR, frames);
    }

    sampleCounter += vs;
}

} // namespace Kiln
