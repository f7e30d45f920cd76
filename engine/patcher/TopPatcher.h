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
