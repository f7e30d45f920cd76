#pragma once

// "ms": mid/side width. Mid and side are weighted by two gains read from
// the "poke" table at a position that follows the effect amount (through a
// ramp) and at the opposite position.

#include "patcher/TopPatcher.h"

namespace Kiln
{

class TopPatcher::Subpatcher_39 : public GeneratedPatcher
{
public:
    explicit Subpatcher_39 (TopPatcher& top) : top (top) {}
    ~Subpatcher_39() override;

    void initialize() override;
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;
    const char* resolveTag (MessageTag tag) const override;

    void processDataViewUpdate (DataRefIndex index, MillisecondTime time) override;
    void processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value) override;

    /** "ms/number_obj-13": the width value (64..80), which becomes the
        position value * 0.5 / 127 and ramps or jumps there. */
    /** Start-up: "ms/number_obj-13", then "ms/number_obj-21" (format 6, "setup"). */
    void announceBoxes() { number13.announce (*this); number21.announce (*this); }
    void setWidth (double value);
    /** "ms/number_obj-21": the ramp time in milliseconds. */
    void setRampTime (double value);

    double getPosition() const noexcept { return line.currentValue; }
    const LineObject& getLine() const noexcept { return line; }
    const TableReader& getSideReader() const noexcept { return readerA; }
    const TableReader& getMidReader() const noexcept { return readerB; }
    const NumberBox& getWidthBox() const noexcept { return number13; }
    const NumberBox& getRampTimeBox() const noexcept { return number21; }

private:
    TopPatcher& top;
    NumberBox number13;
    NumberBox number21;
    Scale positionScale;
    LineObject line;
    TableReader readerA; // side gain at p
    TableReader readerB; // mid gain at p + 0.5

    SampleValue* bufS = nullptr;
    SampleValue* bufM = nullptr;
    SampleValue* bufP = nullptr;
    SampleValue* bufQ = nullptr;
    SampleValue* bufR = nullptr;
};

} // namespace Kiln
