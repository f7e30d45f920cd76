#pragma once

// The generated top-level patcher: two audio inputs and outputs, the "poke"
// table and four children. The stereo chain runs through "ms" (width),
// "toneShaping" (fixed gain, three-band crossover, band gains, trim) and
// "Quorvane_Pl_SoftClippingOverdrive"; "fill-the-buffer" fills the table at
// start-up through this patcher's number boxes and table writer.

#include "patcher/GeneratedPatcher.h"
#include "patcher/PatcherObjects.h"
#include "runtime/DataRef.h"

#include <memory>

namespace Kiln
{

class TopPatcher : public GeneratedPatcher
{
public:
    class Subpatcher_39; // "ms"
    class Subpatcher_40; // "toneShaping"
    class Subpatcher_41; // "Quorvane_Pl_SoftClippingOverdrive"
    class Subpatcher_42; // "fill-the-buffer"

    TopPatcher();
    ~TopPatcher() override;

    void initialize() override;
    void initializeWithState (PatcherStateInterface&) override { initialize(); }

    // The one parameter, "quorvane" (the effect amount, 0..100).
    ParameterIndex getNumParameters() const override { return 1; }
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue (ParameterIndex index) const override;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;
    void sendParameter (ParameterIndex index, bool ignoreValue) override;

    void getPreset (PatcherStateInterface& state) override;
    void setPreset (MillisecondTime time, PatcherStateInterface& state) override;

    void processClockEvent (MillisecondTime time, ClockEventIndex index, bool hasValue, ParameterValue value) override;
    void processNumMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue value) override;
    void processListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& payload) override;
    void processBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;

    /** The clock event index of the start-up bang. */
    static constexpr ClockEventIndex startupClockIndex = -871642103;

    Index getNumInputChannels() const override { return 2; }
    Index getNumOutputChannels() const override { return 2; }
    void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;

    DataRefIndex getNumDataRefs() const override { return 1; }
    DataRef* getDataRef (DataRefIndex index) override { return index == 0 ? &poke : nullptr; }
    void processDataViewUpdate (DataRefIndex index, MillisecondTime time) override;
    const char* resolveTag (MessageTag tag) const override;

    // The objects the table fill writes through.
    /** "number_obj-19": stored, reported, then written by the table writer at its index. */
    void setTableValue (double v);
    /** "number_obj-7": stored, reported, then the table writer's index. */
    void setTableIndex (double v);
    /** Start-up chain, first step: the fill's counter is banged. */
    void runTableFill();

    /** The whole start-up chain ("button_obj-33" banged). */
    void runStartupChain();

    /** What the fan-out last computed, for owners and tests. */
    struct FanOut
    {
        double midDb = 0, midGain = 0, wet = 0, width = 0, lowHighDb = 0, lowHighGain = 0;
    };
    const FanOut& getFanOut() const noexcept { return fanOut; }
    double getTrimGain() const noexcept { return trimGain; }

    DataRef& getPokeDataRef() noexcept { return poke; }
    const TableWriter& getTableWriter() const noexcept { return tableWriter; }

    Subpatcher_39& getWidthStage() const noexcept { return *ms; }
    Subpatcher_40& getToneStage() const noexcept { return *toneShaping; }
    Subpatcher_41& getClipperStage() const noexcept { return *softClipper; }
    Subpatcher_42& getTableFill() const noexcept { return *fill; }

private:
    struct ChildDeleter
    {
        void operator() (GeneratedPatcher* p) const noexcept;
    };
    template <typename T> using ChildPtr = std::unique_ptr<T, ChildDeleter>;

    void releaseChildren() noexcept;
    void setAmount (double x);
    void runFanOut (double v);
    void bangTrimMessage();
    void bangRampMessage();
    void bangClipperMessage();
    void trimDialOutput (double o);
    void rampDialOutput (double o);
    void clipperDialOutput (double o);
    static void sortStartupOrder (indexlist& orders, indexlist& indices, std::int64_t lo, std::int64_t hi);

    double amount = 0.0;
    double lastReported = 0.0;
    FanOut fanOut;
    NumberBox number24;  // the amount, into the fan-out
    NumberBox number17;  // trim gain display
    Scale midScale, wetScale, widthScale, lowHighScale, trimScale;
    double trimDb = 0.0, trimGain = 0.0;
    MessageBox message11, message30, message16;
    Dial dial14, dial27, dial15;
    MessageTag buttonId = 0, loadbangId = 0;
    indexlist startupIndices, startupOrders;

    ChildPtr<Subpatcher_39> ms;
    ChildPtr<Subpatcher_40> toneShaping;
    ChildPtr<Subpatcher_41> softClipper;
    ChildPtr<Subpatcher_42> fill;

    DataRef poke;
    DataViewRef<double, Float64Buffer> dataObjectView;
    bool dataObjectSetUp = false;
    TableWriter tableWriter;
    NumberBox number19; // table value
    NumberBox number7;  // table index

    SampleValue* work1 = nullptr;
    SampleValue* work2 = nullptr;
    SampleValue* work3 = nullptr;
    SampleValue* work4 = nullptr;
};

} // namespace Kiln
