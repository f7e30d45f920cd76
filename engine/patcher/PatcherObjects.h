#pragma once

// The object kinds generated patchers are built from. A patcher holds them
// as plain members and wires them by direct calls in its own fixed order; an
// object that reports to the outside does so through its owner's engine
// link at the owner's current time.

#include "patcher/GeneratedPatcher.h"
#include "runtime/DataView.h"
#include "runtime/KilnTypes.h"
#include "runtime/List.h"
#include "runtime/TagHash.h"

#include <cstdint>

namespace Kiln
{

/** The message tags the objects speak, hashed once. */
struct PatcherTags
{
    MessageTag valin, format, listin, bangin, startupbang, valout, setup, listout, bangout;
};
const PatcherTags& patcherTags() noexcept;

/** First element of a list, 0 when it is empty (how a number inlet takes a list). */
inline double firstOrZero (const list& l) noexcept { return l.size() > 0 ? l[0] : 0.0; }

/** Format as a "format" message sets it: clamped to [0, 6], truncated. */
std::int64_t clampFormat (double value) noexcept;

struct NumberBox
{
    MessageTag id = 0;
    double value = 0.0;
    std::int64_t format = 6;
    bool hasMinimum = false, hasMaximum = false;
    double minimum = 0.0, maximum = 0.0;

    /** Stores v (clamped, whole when the format is not 6), reports "valout"
        and returns what goes on to the box's target. */
    double set (GeneratedPatcher& owner, double v);
    /** Start-up: format 6 and the "setup" announcement. */
    void announce (GeneratedPatcher& owner);
};

struct Scale
{
    double inputLow = 0.0, inputHigh = 1.0, outputLow = 0.0, outputHigh = 1.0, exponent = 1.0;
    list lastInput, lastOutput;

    /** Maps every element; the result is also kept as the last output. */
    const list& receive (const list& input);
    /** One element of the mapping: no clamping at either end. */
    double map (double x) const noexcept;
    /** One number as a one-element list; returns the kept output list. */
    const list& receiveOne (double x);
    /** One number whose result is used as a number: mapped without touching
        the kept lists. */
    double receiveNumber (double x);
    /** Room for a short list in both kept lists, so a number never grows them. */
    void reserveLists();
};

/** A ramp generator: jumps or ramps to targets given as (target, ms) pairs. */
struct LineObject
{
    list lastInput;
    double rampTime = 0.0;
    double keepRamp = 0.0;
    double currentValue = 0.0;
    list segments;               // triples: target, step per sample, end position in samples
    Index segmentHead = 0;       // segments before this index have run out
    list scratch;                // kept storage for building the next segments
    list numberInput;            // kept storage for a single number as a list

    void receive (GeneratedPatcher& owner, const list& input);
    void receiveNumber (GeneratedPatcher& owner, double x);
    /** Writes n samples. Allocates nothing. */
    void process (GeneratedPatcher& owner, SampleValue* output, Index n) noexcept;
    /** No segment is pending: the output is currentValue for a whole block. */
    bool isIdle() const noexcept { return segmentHead + 2 >= segments.size(); }

    /** Changes one block may bring before the segment lists must grow: every
        change before the block's audio adds one segment, and a block takes
        in at most as many values as the engine holds waiting. */
    static constexpr Index reservedChanges = waitingEventRoom;
    /** Room in every kept list for that many changes, taken when initialising. */
    void reserveLists();
};

struct MessageBox
{
    MessageTag id = 0;
    list content;

    void set (GeneratedPatcher& owner, const list& newContent);
    void setNumber (GeneratedPatcher& owner, double v);
};

struct Dial
{
    MessageTag id = 0;
    double value = 0.0;

    /** Stores v, reports it, returns the output v scaled 0..128 -> 0..156, rounded. */
    double set (GeneratedPatcher& owner, double v);
    /** From a message box: clamped to 0..157 and scaled to 0..128, then set. */
    double input (GeneratedPatcher& owner, double x);
};

struct Counter
{
    double count = 0.0;
    double startValue = 0.0;
    double lastOutput = 0.0;
};

/** Writes one value at a time into a table view ("poke"). */
struct TableWriter
{
    double valueInput = 0.0;
    double index = 0.0;
    double channel = 0.0;
    double mix = 0.0;
    DataViewRef<double, Float64Buffer> view;

    void setIndex (double v) noexcept { index = v; }
    void setValue (double v) noexcept;
};

/** Reads a table view at a position in [0, 1) (wrapped), interpolating. */
struct TableReader
{
    DataViewRef<double, Float64Buffer> view;
    std::int32_t lastFrameIndex = 0;
    bool setUp = false;

    /** Takes the view's current frame count (the view is built or refreshed). */
    void updateFrames() noexcept;
    double read (double position) const noexcept;
    const double* tableData() const noexcept;
    Index tableChannels() const noexcept;
};

} // namespace Kiln
