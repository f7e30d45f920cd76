#include "patcher/TopPatcher.h"

#include "patcher/Crossover.h"
#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/TableFill.h"
#include "patcher/ToneShaping.h"
#include "runtime/PlatformInterface.h"

#include <algorithm>

namespace Kiln
{

void TopPatcher::ChildDeleter::operator() (GeneratedPatcher* p) const noexcept
{
    if (p != nullptr)
        p->destroy();
}

TopPatcher::TopPatcher() = default;

TopPatcher::~TopPatcher()
{
    releaseChildren();
    // The views go before the data ref they look at.
    dataObjectView.reset (nullptr);
    tableWriter.view.reset (nullptr);
    freeSignalBuffer (work1);
    freeSignalBuffer (work2);
    freeSignalBuffer (work3);
    freeSignalBuffer (work4);
}

void TopPatcher::releaseChildren() noexcept
{
    // Child order: "ms", "toneShaping", the clipper, "fill-the-buffer".
    ms.reset();
    toneShaping.reset();
    softClipper.reset();
    fill.reset();
}

void TopPatcher::initialize()
{
    poke.setName ("poke");
    poke.setTag ("data");
    poke.index = -1;

    const auto& tags = patcherTags();
    (void) tags;
    number19 = NumberBox {};
    number19.id = tagHash ("number_obj-19");
    number7 = NumberBox {};
    number7.id = tagHash ("number_obj-7");
    tableWriter.index = 0.0;
    tableWriter.channel = 0.0;
    tableWriter.mix = 0.0;
    tableWriter.valueInput = 0.0;

    releaseChildren();
    ms.reset (new Subpatcher_39 (*this));
    adoptChild (*ms);
    ms->initialize();
    ms->setParameterOffset (1);

    toneShaping.reset (new Subpatcher_40());
    adoptChild (*toneShaping);
    toneShaping->initialize();
    toneShaping->setParameterOffset (1);

    softClipper.reset (new Subpatcher_41());
    adoptChild (*softClipper);
    softClipper->initialize();
    softClipper->setParameterOffset (1);

    fill.reset (new Subpatcher_42 (*this));
    adoptChild (*fill);
    fill->initialize();
    fill->setParameterOffset (1);

    poke.index = 0;
    dataObjectView = new Float64Buffer (&poke);
    tableWriter.view = new Float64Buffer (&poke);

    // Start-up announcements of the boxes built here; the remaining boxes
    // of the patch take their places in this order as they are added.
    number19.announce (*this);
    number7.announce (*this);

    // Table allocation: at least 512 doubles in one channel, zeroed.
    poke.requestedSizeInBytes = std::max<std::uint64_t> (poke.requestedSizeInBytes, 4096);
    dataObjectView->requestedChannels = 1;
    poke.sampleRate = sampleRate;
    dataObjectView->allocateIfNeeded();
    if (poke.requestedSizeInBytes != 0)
    {
        if (poke.data != nullptr)
            getPlatform()->memset (poke.data, 0, static_cast<std::size_t> (poke.sizeInBytes));
        if (auto* e = getEngine())
            e->sendDataRefUpdated (0);
    }

    updateTime (engineTime());
    toneShaping->updateTime (engineTime());
}

void TopPatcher::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    const bool changed = prepareCommon (newSampleRate, maxBlockSize, force, { &work1, &work2, &work3, &work4 });
    // The data object keeps the table as it is (size mode 1): preparing
    // only marks it set up.
    if (changed || ! dataObjectSetUp)
        dataObjectSetUp = true;

    if (ms) ms->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (toneShaping) toneShaping->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (softClipper) softClipper->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (fill) fill->prepareToProcess (newSampleRate, maxBlockSize, force);
}

void TopPatcher::process (const SampleValue* const* inputs, Index numInputs,
                          SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTime (engineTime());

    const SampleValue* ins[2] = { inputOrZero (inputs, numInputs, 0), inputOrZero (inputs, numInputs, 1) };
    SampleValue* outs[2] = { outputOrDummy (outputs, numOutputs, 0), outputOrDummy (outputs, numOutputs, 1) };

    SampleValue* widthOut[2] = { work1, work2 };
    ms->process (ins, 2, widthOut, 2, frames);

    const SampleValue* toneIn[2] = { work1, work2 };
    SampleValue* toneOut[2] = { work3, work4 };
    toneShaping->process (toneIn, 2, toneOut, 2, frames);

    const SampleValue* clipIn[2] = { work3, work4 };
    softClipper->process (clipIn, 2, outs, 2, frames);

    fill->process (nullptr, 0, nullptr, 0, frames);
    sampleCounter += vs;
}

void TopPatcher::processDataViewUpdate (DataRefIndex index, MillisecondTime time)
{
    updateTime (time);
    if (index == 0)
    {
        dataObjectView = new Float64Buffer (&poke);
        tableWriter.view = new Float64Buffer (&poke);
    }
    ms->processDataViewUpdate (index, time);
    toneShaping->processDataViewUpdate (index, time);
    softClipper->processDataViewUpdate (index, time);
    fill->processDataViewUpdate (index, time);
}

const char* TopPatcher::resolveTag (MessageTag tag) const
{
    static const char* const own[] = { "setup", "valin", "format", "number_obj-7", "number_obj-19", "valout" };
    for (const char* text : own)
        if (tagHash (text) == tag)
            return text;
    const GeneratedPatcher* children[] = { ms.get(), toneShaping.get(), softClipper.get(), fill.get() };
    for (const auto* child : children)
        if (child != nullptr)
            if (const char* s = child->resolveTag (tag); s != nullptr && s[0] != '\0')
                return s;
    return "";
}

void TopPatcher::setTableValue (double v)
{
    tableWriter.setValue (number19.set (*this, v));
}

void TopPatcher::setTableIndex (double v)
{
    tableWriter.setIndex (number7.set (*this, v));
}

void TopPatcher::runTableFill()
{
    fill->updateTime (currentTime);
    fill->bang();
}

} // namespace Kiln
