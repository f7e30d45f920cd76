/*
 * Top-level stereo patcher with one parameter, "quorvane", an amount from 0 to 100. Audio passes
 * through the width stage "ms", then "toneShaping", then the soft clipper into the outputs, using
 * work1 to work4 between stages, while "fill-the-buffer" takes no audio. setAmount clamps the
 * amount, reports it and fans it out through four scales to the tone stage's mid and low/high
 * gains, the clipper's wet amount and the width stage. initialize creates the children, allocates
 * the one-channel "poke" table and schedules a start-up clock event. That event's handler fills
 * the table and runs the trim, ramp and clipper dials from their message boxes. Each incoming
 * message is handled here where it names one of this patcher's objects and is then forwarded to
 * all four children.
 */
#include "patcher/TopPatcher.h"

#include "patcher/Crossover.h"
#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/TableFill.h"
#include "patcher/ToneShaping.h"
#include "runtime/PlatformInterface.h"

#include <algorithm>
#include <cmath>

namespace Kiln
{

// Children are torn down through destroy; an empty pointer is skipped.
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

namespace
{
// Every scale made here has exponent 1; only the input and output ranges differ.
Scale makeScale (double inLo, double inHi, double outLo, double outHi)
{
    Scale s;
    s.inputLow = inLo;
    s.inputHigh = inHi;
    s.outputLow = outLo;
    s.outputHigh = outHi;
    s.exponent = 1.0;
    return s;
}

NumberBox makeBox (const char* id)
{
    NumberBox b;
    b.id = tagHash (id);
    return b;
}

MessageBox makeMessageBox (const char* id)
{
    MessageBox b;
    b.id = tagHash (id);
    return b;
}

Dial makeDial (const char* id)
{
    Dial d;
    d.id = tagHash (id);
    return d;
}

// The amount as every setter and the constrain answer take it: NaN carries
// no position at all and would travel down to the width stage's table index,
// so it becomes 0; infinities clamp like any other value.
double clampAmount (double v) noexcept
{
    // v != v holds only for NaN; any other value is clamped, so 150 gives 100 and -5 gives 0.
    if (v != v)
        return 0.0;
    return std::min (100.0, std::max (0.0, v));
}
} // namespace

void TopPatcher::initialize()
{
    poke.setName ("poke");
    poke.setTag ("data");
    // Index -1 until the children exist; it becomes 0 just before the views are made, matching
    // data ref 0 used below.
    poke.index = -1;
    // The table is this patcher's own: never offered to outside data.
    poke.internal = true;

    // Amount and lastReported both start at 0, so a first setAmount(0) does not mark the preset as
    // touched.
    amount = 0.0;
    lastReported = 0.0;
    fanOut = FanOut {};
    number24 = makeBox ("number_obj-24");
    number17 = makeBox ("number_obj-17");
    number19 = makeBox ("number_obj-19");
    number7 = makeBox ("number_obj-7");
    // Amount ranges: mid 0 to 2 dB, wet 0 to 80, width 64 to 80, low/high 0 to 3 dB; the trim
    // scale maps the trim dial's 0 to 3 onto 0 to 0.3 dB.
    midScale = makeScale (0.0, 100.0, 0.0, 2.0);
    wetScale = makeScale (0.0, 100.0, 0.0, 80.0);
    widthScale = makeScale (0.0, 100.0, 64.0, 80.0);
    lowHighScale = makeScale (0.0, 100.0, 0.0, 3.0);
    trimScale = makeScale (0.0, 3.0, 0.0, 0.3);
    trimDb = trimGain = 0.0;
    message11 = makeMessageBox ("message_obj-11");
    message30 = makeMessageBox ("message_obj-30");
    message16 = makeMessageBox ("message_obj-16");
    dial14 = makeDial ("dial_obj-14");
    dial27 = makeDial ("dial_obj-27");
    dial15 = makeDial ("dial_obj-15");
    buttonId = tagHash ("button_obj-33");
    loadbangId = tagHash ("loadbang_obj-5");
    tableWriter.index = 0.0;
    tableWriter.channel = 0.0;
    tableWriter.mix = 0.0;
    tableWriter.valueInput = 0.0;
    dataObjectSetUp = false;

    // One start-up parameter bang: index 0, with sort order 0.
    startupIndices.assign (indexlist());
    startupIndices.push (0);
    startupOrders.assign (indexlist());
    startupOrders.push (0);

    releaseChildren();
    // Each child's parameter offset is 1 because index 0 is this patcher's own parameter.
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

    // Object start-up, in the patch's order.
    number24.announce (*this);
    // These contents feed the dials when banged: message16 goes to the clipper dial, message30 to
    // the ramp dial and message11 to the trim dial.
    message16.setNumber (*this, 20.0);
    message30.setNumber (*this, 101.0);
    message11.setNumber (*this, 3.0);
    number17.announce (*this);
    number19.announce (*this);
    number7.announce (*this);
    ms->announceBoxes();
    toneShaping->announceBoxes();
    softClipper->announceBoxes();

    // Table allocation: at least 512 doubles in one channel, zeroed.
    poke.requestedSizeInBytes = std::max<std::uint64_t> (poke.requestedSizeInBytes, 4096);
    dataObjectView->requestedChannels = 1;
    poke.sampleRate = sampleRate;
    dataObjectView->allocateIfNeeded();
    // Zeroing needs allocated data; the engine is told that data ref 0 changed whenever a size was
    // requested.
    if (poke.requestedSizeInBytes != 0)
    {
        if (poke.data != nullptr)
            getPlatform()->memset (poke.data, 0, static_cast<std::size_t> (poke.sizeInBytes));
        if (auto* e = getEngine())
            e->sendDataRefUpdated (0);
    }

    updateTimeToEngine();
    toneShaping->updateTimeToEngine();

    // Start-up events: nothing is delivered during initialize, so the first
    // block begins with the data-view update, this clock event and the
    // parameter bang, in that order.
    if (auto* e = getEngine())
    {
        e->scheduleClockEvent (this, startupClockIndex, currentTime);

        const auto n = static_cast<std::int64_t> (startupOrders.size());
        // The sort takes inclusive bounds, so an empty order list skips it; the bangs then follow
        // the sorted index order.
        if (n > 0)
            sortStartupOrder (startupOrders, startupIndices, 0, n - 1);
        for (std::size_t i = 0; i < startupIndices.size(); ++i)
            e->scheduleParameterBang (static_cast<ParameterIndex> (startupIndices[i]), 0.0);
    }
}

void TopPatcher::sortStartupOrder (indexlist& orders, indexlist& indices, std::int64_t lo, std::int64_t hi)
{
    // Quicksort, Lomuto partition around the last element; equal elements go
    // before the pivot. The index list moves in step with the orders.
    if (lo >= hi)
        return;
    // Example: orders {2, 0, 1} with indices {a, b, c}: pivot 1, the 0 swaps to the front, the
    // pivot lands in slot 1, giving orders {0, 1, 2} and indices {b, c, a}.
    const std::int64_t pivot = orders[static_cast<std::size_t> (hi)];
    std::int64_t i = lo;
    for (std::int64_t j = lo; j < hi; ++j)
    {
        if (orders[static_cast<std::size_t> (j)] <= pivot)
        {
            std::swap (orders[static_cast<std::size_t> (i)], orders[static_cast<std::size_t> (j)]);
            std::swap (indices[static_cast<std::size_t> (i)], indices[static_cast<std::size_t> (j)]);
            ++i;
        }
    }
    std::swap (orders[static_cast<std::size_t> (i)], orders[static_cast<std::size_t> (hi)]);
    std::swap (indices[static_cast<std::size_t> (i)], indices[static_cast<std::size_t> (hi)]);
    sortStartupOrder (orders, indices, lo, i - 1);
    sortStartupOrder (orders, indices, i + 1, hi);
}

// --- the parameter ---------------------------------------------------------------

const char* TopPatcher::getParameterName (ParameterIndex index) const
{
    // Any index but 0 gets the name "bogus".
    return index == 0 ? "quorvane" : "bogus";
}

const char* TopPatcher::getParameterId (ParameterIndex index) const
{
    return index == 0 ? "quorvane" : "bogus";
}

void TopPatcher::getParameterInfo (ParameterIndex index, ParameterInfo* info) const
{
    if (index != 0 || info == nullptr)
        return;
    // Only index 0 is described (range 0 to 100, initial 0, exponent 1, no steps); a null info is
    // left untouched.
    info->type = 0;
    info->ioType = 2;
    info->min = 0.0;
    info->max = 100.0;
    info->initialValue = 0.0;
    info->exponent = 1.0;
    info->steps = 0;
    info->debug = false;
    info->saveable = true;
    info->transmittable = true;
    info->initialized = true;
    info->visible = true;
    info->displayName = "";
    info->unit = "";
    info->signalIndex = -1;
}

ParameterValue TopPatcher::getParameterValue (ParameterIndex index) const
{
    return index == 0 ? amount : 0.0;
}

void TopPatcher::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    updateTime (time);
    // Other indices only advance time.
    if (index == 0)
        setAmount (value);
}

ParameterValue TopPatcher::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    // Example: 50 normalises to 0.5; NaN becomes 0 through clampAmount.
    return index == 0 ? clampAmount (value) / 100.0 : value;
}

ParameterValue TopPatcher::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    // The normalised value is clamped to 0..1 for any index, so for index 0 an input of 1.5 gives
    // 100 and -0.2 gives 0.
    value = std::min (1.0, std::max (0.0, value));
    return index == 0 ? clampAmount (value * 100.0) : value;
}

ParameterValue TopPatcher::constrainParameterValue (ParameterIndex index, ParameterValue value) const
{
    return index == 0 ? clampAmount (value) : value;
}

void TopPatcher::sendParameter (ParameterIndex index, bool ignoreValue)
{
    // With ignoreValue the engine is sent 0 in place of the value.
    if (auto* e = getEngine())
        e->sendParameter (index, ignoreValue ? 0.0 : getParameterValue (index), ignoreValue);
}

void TopPatcher::setAmount (double x)
{
    // The clamped value is stored and sent to the engine on every call, but the preset is marked
    // touched only when it differs from the last reported value.
    const double v = clampAmount (x);
    amount = v;
    sendParameter (0, false);
    if (v != lastReported)
    {
        if (auto* e = getEngine())
            e->presetTouched();
        lastReported = v;
    }
    // The fan-out takes what the display box number24 returns, not v itself.
    runFanOut (number24.set (*this, v));
}

void TopPatcher::runFanOut (double v)
{
    // Each branch takes its own one-element list; the scales keep their list
    // storage, so a change allocates nothing once each has been used.
    const double m = midScale.receiveNumber (v);
    fanOut.midDb = m;
    // dB to linear as 10^(dB/20): the mid scale's top, 2 dB, gives about 1.259.
    fanOut.midGain = std::pow (10.0, m * 0.05);
    // Each child's time is brought to currentTime right before it is written.
    toneShaping->updateTime (currentTime);
    toneShaping->setMidGains (fanOut.midGain);

    const double w = wetScale.receiveNumber (v);
    fanOut.wet = w;
    softClipper->updateTime (currentTime);
    softClipper->setWetAmount (w);

    const double s = widthScale.receiveNumber (v);
    fanOut.width = s;
    ms->updateTime (currentTime);
    ms->setWidth (s);

    const double l = lowHighScale.receiveNumber (v);
    fanOut.lowHighDb = l;
    // The low/high scale's top, 3 dB, gives about 1.413.
    fanOut.lowHighGain = std::pow (10.0, l * 0.05);
    toneShaping->updateTime (currentTime);
    toneShaping->setLowHighGains (fanOut.lowHighGain);
}

// --- start-up chain ------------------------------------------------------------

void TopPatcher::runStartupChain()
{
    if (auto* e = getEngine())
        e->sendBangMessage (patcherTags().bangout, buttonId, currentTime);
    runTableFill();
    bangTrimMessage();
    bangRampMessage();
    bangClipperMessage();
}

void TopPatcher::bangTrimMessage()
{
    // The message box's first number, or 0 if it has none, goes through the dial, and the dial's
    // output drives the trim chain.
    trimDialOutput (dial14.input (*this, firstOrZero (message11.content)));
}

void TopPatcher::bangRampMessage()
{
    rampDialOutput (dial27.input (*this, firstOrZero (message30.content)));
}

void TopPatcher::bangClipperMessage()
{
    clipperDialOutput (dial15.input (*this, firstOrZero (message16.content)));
}

void TopPatcher::trimDialOutput (double o)
{
    trimDb = trimScale.receiveNumber (o);
    // The largest trim, 0.3 dB, gives 10^0.015 ≈ 1.035; number17 shows this linear gain.
    trimGain = std::pow (10.0, trimDb * 0.05);
    number17.set (*this, trimGain);
    toneShaping->updateTime (currentTime);
    toneShaping->setTrim (trimGain);
}

void TopPatcher::rampDialOutput (double o)
{
    ms->updateTime (currentTime);
    ms->setRampTime (o);
}

void TopPatcher::clipperDialOutput (double o)
{
    softClipper->updateTime (currentTime);
    softClipper->setDial (o);
}

void TopPatcher::processClockEvent (MillisecondTime time, ClockEventIndex index, bool, ParameterValue)
{
    updateTime (time);
    // Other clock events only advance time.
    if (index == startupClockIndex)
        runStartupChain(); // loadbang -> button
}

// --- messages --------------------------------------------------------------------

void TopPatcher::processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value)
{
    updateTime (time);
    const auto& tags = patcherTags();
    if (tag == tags.valin)
    {
        // Dial values reach the same output chains as the message bangs; number19 and number7
        // drive the table writer's value and index, while number17 only takes its value.
        if (objectId == number24.id)
            runFanOut (number24.set (*this, value));
        else if (objectId == dial15.id)
            clipperDialOutput (dial15.set (*this, value));
        else if (objectId == dial27.id)
            rampDialOutput (dial27.set (*this, value));
        else if (objectId == dial14.id)
            trimDialOutput (dial14.set (*this, value));
        else if (objectId == number17.id)
            number17.set (*this, value);
        else if (objectId == number19.id)
            setTableValue (value);
        else if (objectId == number7.id)
            setTableIndex (value);
    }
    else if (tag == tags.format)
    {
        for (NumberBox* box : { &number24, &number17, &number19, &number7 })
            if (objectId == box->id)
            {
                box->format = clampFormat (value);
                break;
            }
    }
    else if (tag == tags.listin)
    {
        // Only the first message box whose id matches takes the number.
        for (MessageBox* box : { &message16, &message30, &message11 })
            if (objectId == box->id)
            {
                box->setNumber (*this, value);
                break;
            }
    }
    // Children see every message, including those handled above; their boxes hash their own id
    // strings (the clipper's "number_obj-7" carries its patcher's name as a prefix), so the
    // strings differ from the ones used here.
    ms->processNumMessage (tag, objectId, time, value);
    toneShaping->processNumMessage (tag, objectId, time, value);
    softClipper->processNumMessage (tag, objectId, time, value);
    fill->processNumMessage (tag, objectId, time, value);
}

void TopPatcher::processListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& payload)
{
    updateTime (time);
    if (tag == patcherTags().listin)
    {
        for (MessageBox* box : { &message16, &message30, &message11 })
            if (objectId == box->id)
            {
                box->set (*this, payload);
                break;
            }
    }
    ms->processListMessage (tag, objectId, time, payload);
    toneShaping->processListMessage (tag, objectId, time, payload);
    softClipper->processListMessage (tag, objectId, time, payload);
    fill->processListMessage (tag, objectId, time, payload);
}

void TopPatcher::processBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    updateTime (time);
    const auto& tags = patcherTags();
    if (tag == tags.listin)
    {
        // A bang on a message box re-runs only its own dial chain; the button or loadbang runs the
        // whole start-up chain.
        if (objectId == message16.id)
            bangClipperMessage();
        else if (objectId == message30.id)
            bangRampMessage();
        else if (objectId == message11.id)
            bangTrimMessage();
    }
    else if ((tag == tags.bangin && objectId == buttonId) || (tag == tags.startupbang && objectId == loadbangId))
    {
        runStartupChain();
    }
    ms->processBangMessage (tag, objectId, time);
    toneShaping->processBangMessage (tag, objectId, time);
    softClipper->processBangMessage (tag, objectId, time);
    fill->processBangMessage (tag, objectId, time);
}

// --- preset tree -------------------------------------------------------------------

void TopPatcher::getPreset (PatcherStateInterface& state)
{
    // Only the amount is stored for this patcher; child presets go under "__sps", each named after
    // its child.
    state.add ("__presetid", "kiln");
    state.getSubState ("quorvane").add ("value", amount);
    auto& children = state.getSubState ("__sps");
    ms->getPreset (children.getSubState ("ms"));
    toneShaping->getPreset (children.getSubState ("toneShaping"));
    softClipper->getPreset (children.getSubState ("Quorvane_Pl_SoftClippingOverdrive"));
    fill->getPreset (children.getSubState ("fill-the-buffer"));
}

void TopPatcher::setPreset (MillisecondTime time, PatcherStateInterface& state)
{
    updateTime (time);
    // Read without creating: a state that lacks the sub-state (or its
    // value) leaves the amount as it is.
    if (! state.containsValue ("quorvane"))
        return;
    const PatcherStateInterface& readOnly = state;
    auto& sub = readOnly.getSubState ("quorvane");
    if (! sub.isEmpty() && sub.containsValue ("value"))
        setAmount (sub.getDouble ("value"));
}

void TopPatcher::prepareToProcess (double newSampleRate, Index maxBlockSize, bool force)
{
    const bool changed = prepareCommon (newSampleRate, maxBlockSize, force, { &work1, &work2, &work3, &work4 });
    // The data object keeps the table as it is (size mode 1): preparing
    // only marks it set up.
    if (changed || ! dataObjectSetUp)
        dataObjectSetUp = true;

    // Children are null-checked here, but process and the message handlers call them without a
    // check, so initialize must come first.
    if (ms) ms->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (toneShaping) toneShaping->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (softClipper) softClipper->prepareToProcess (newSampleRate, maxBlockSize, force);
    if (fill) fill->prepareToProcess (newSampleRate, maxBlockSize, force);
}

void TopPatcher::process (const SampleValue* const* inputs, Index numInputs,
                          SampleValue* const* outputs, Index numOutputs, Index frames)
{
    vs = frames;
    updateTimeToEngine();

    // Missing channels become zeros on input and a dummy on output.
    const SampleValue* ins[2] = { inputOrZero (inputs, numInputs, 0), inputOrZero (inputs, numInputs, 1) };
    SampleValue* outs[2] = { outputOrDummy (outputs, numOutputs, 0), outputOrDummy (outputs, numOutputs, 1) };

    SampleValue* widthOut[2] = { work1, work2 };
    // Stage order: width writes work1 and work2, the tone stage reads them into work3 and work4,
    // and the clipper writes the real outputs.
    ms->process (ins, 2, widthOut, 2, frames);

    const SampleValue* toneIn[2] = { work1, work2 };
    SampleValue* toneOut[2] = { work3, work4 };
    toneShaping->process (toneIn, 2, toneOut, 2, frames);

    const SampleValue* clipIn[2] = { work3, work4 };
    softClipper->process (clipIn, 2, outs, 2, frames);

    // The table stage gets no channels; its process only advances its time.
    fill->process (nullptr, 0, nullptr, 0, frames);
    sampleCounter += vs;
}

void TopPatcher::processDataViewUpdate (DataRefIndex index, MillisecondTime time)
{
    updateTime (time);
    // Only data ref 0, the poke table, rebuilds the two views; every index still goes to the
    // children.
    if (index == 0)
    {
        // Refreshed in place (the views were made when initialising): a
        // block allocates nothing.
        dataObjectView->rebuild();
        tableWriter.view->rebuild();
    }
    ms->processDataViewUpdate (index, time);
    toneShaping->processDataViewUpdate (index, time);
    softClipper->processDataViewUpdate (index, time);
    fill->processDataViewUpdate (index, time);
}

const char* TopPatcher::resolveTag (MessageTag tag) const
{
    static const char* const own[] = {
        "dial_obj-14", "dial_obj-15", "dial_obj-27", "setup", "valin", "button_obj-33", "format",
        "number_obj-7", "listout", "message_obj-11", "message_obj-16", "message_obj-30", "listin",
        "bangin", "bangout", "number_obj-17", "number_obj-19", "number_obj-24", "valout",
        "loadbang_obj-5", "startupbang"
    };
    for (const char* text : own)
        if (tagHash (text) == tag)
            return text;
    // Children are asked in order; a null or empty answer moves on to the next child, and an
    // unknown tag gives an empty string.
    const GeneratedPatcher* children[] = { ms.get(), toneShaping.get(), softClipper.get(), fill.get() };
    for (const auto* child : children)
        if (child != nullptr)
            if (const char* s = child->resolveTag (tag); s != nullptr && s[0] != '\0')
                return s;
    return "";
}

void TopPatcher::setTableValue (double v)
{
    // The writer receives the box's returned value; the fill stage writes a value before moving
    // the index.
    tableWriter.setValue (number19.set (*this, v));
}

void TopPatcher::setTableIndex (double v)
{
    tableWriter.setIndex (number7.set (*this, v));
}

void TopPatcher::runTableFill()
{
    // The fill stage's time is synced before its 513 writes, which all come back through
    // setTableValue and setTableIndex.
    fill->updateTime (currentTime);
    fill->bang();
}

} // namespace Kiln
