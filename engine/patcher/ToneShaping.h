#pragma once

// "toneShaping": a fixed +1.4 dB gain ("fixed.gain"), a three-band split per
// channel ("Crossover"), one gain per band and channel, the band sum and a
// trim. The band gains and the trim are written by the top patcher.

#include "patcher/TopPatcher.h"

namespace Kiln
{

class TopPatcher::Subpatcher_40 : public GeneratedPatcher
{
public:
    class Subpatcher_37; // "Crossover"
    class Subpatcher_38; // "fixed.gain"

    Subpatcher_40();
    ~Subpatcher_40() override;

    void initialize() override;
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;

    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    void getPreset (PatcherStateInterface& state) override;
    const char* resolveTag (MessageTag tag) const override;

    void processClockEvent (MillisecondTime, ClockEventIndex, bool, ParameterValue) override {}
    void processDataViewUpdate (DataRefIndex index, MillisecondTime time) override;
    void processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value) override;
    void processListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& payload) override;
    void processBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;

    // What the top patcher writes (after running this stage's updateTime).
    /** Mid band gains: right, then left. */
    /** Start-up: "toneShaping/number_obj-22" (format 6, "setup"). */
    void announceBoxes() { number22.announce (*this); }
    void setMidGains (double gain) noexcept;
    /** Low and high band gains: high right, high left, low right, low left. */
    void setLowHighGains (double gain) noexcept;
    /** The trim: the display box "toneShaping/number_obj-22", then right and left. */
    void setTrim (double gain);

    struct Gains
    {
        double lowLeft = 0, lowRight = 0, midLeft = 0, midRight = 0, highLeft = 0, highRight = 0, trimLeft = 0, trimRight = 0;
    };
    const Gains& getGains() const noexcept { return gains; }
    const NumberBox& getTrimBox() const noexcept { return number22; }
    Subpatcher_37& getCrossover() const noexcept { return *crossover; }
    Subpatcher_38& getFixedGain() const noexcept { return *fixedGain; }

private:
    struct ChildDeleter
    {
        void operator() (GeneratedPatcher* p) const noexcept;
    };
    void releaseChildren() noexcept;

    std::unique_ptr<Subpatcher_37, ChildDeleter> crossover;
    std::unique_ptr<Subpatcher_38, ChildDeleter> fixedGain;
    Gains gains;
    NumberBox number22;
    SampleValue* w[8] = {};
};

class TopPatcher::Subpatcher_40::Subpatcher_38 : public GeneratedPatcher
{
public:
    Subpatcher_38() = default;
    ~Subpatcher_38() override;

    void initialize() override;
    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;

    double getGain() const noexcept { return ramp.currentValue; }

private:
    LineObject ramp;   // holds the gain; never given a target
};

} // namespace Kiln
