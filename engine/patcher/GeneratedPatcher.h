#pragma once

// What every generated patcher has in common: its time keeping, its signal
// buffers and how they are prepared, the link to its engine and parent, and
// the answers of a patcher without parameters. Each concrete patcher (the
// top patcher and its subpatchers) derives from this and overrides only what
// its own patch defines.

#include "runtime/EngineInterface.h"
#include "runtime/PatcherInterface.h"

#include <cstdint>
#include <initializer_list>

namespace Kiln
{

class GeneratedPatcher : public PatcherInterfaceImpl
{
public:
    GeneratedPatcher() = default;
    ~GeneratedPatcher() override;

    GeneratedPatcher (const GeneratedPatcher&) = delete;
    GeneratedPatcher& operator= (const GeneratedPatcher&) = delete;

    /** Links a freshly made child: the engine of this patcher, this patcher's
        event-target face as its parent target. */
    void adoptChild (GeneratedPatcher& child) noexcept;

    /** Sets the engine-relative time of the event being handled: current
        time, and the event's sample offset inside the block, clamped to
        [0, vs - 1] (0 when vs is 0). */
    void updateTime (MillisecondTime time) noexcept;
    /** updateTime with the engine's own time, which is always offset 0. */
    void updateTimeToEngine() noexcept
    {
        currentTime = engineTime();
        sampleOffset = 0;
    }

    // Parameters: none unless a patcher says otherwise.
    ParameterIndex getNumParameters() const override { return 0; }
    const char* getParameterName (ParameterIndex) const override { return "bogus"; }
    const char* getParameterId (ParameterIndex) const override { return "bogus"; }
    void getParameterInfo (ParameterIndex, ParameterInfo*) const override {}
    ParameterValue getParameterValue (ParameterIndex) const override { return 0.0; }
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex, ParameterValue value) const override { return value; }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex, ParameterValue value) const override;
    ParameterValue constrainParameterValue (ParameterIndex, ParameterValue value) const override { return value; }

    Index getNumMidiInputPorts() const override { return 0; }
    Index getNumMidiOutputPorts() const override { return 0; }

    void destroy() override { delete this; }
    void extractState (PatcherStateInterface&) override {}
    void getPreset (PatcherStateInterface&) override {}
    void setPreset (MillisecondTime, PatcherStateInterface&) override {}
    DataRefIndex getNumDataRefs() const override { return 0; }
    DataRef* getDataRef (DataRefIndex) override { return nullptr; }
    Index getNumExtraSignalInputs() const override { return 0; }
    Index getNumExtraSignalOutputs() const override { return 0; }
    const char* resolveTag (MessageTag) const override { return nullptr; }
    Index getMaxBlockSize() const override { return static_cast<Index> (maxvs); }
    double getSampleRate() const override { return sampleRate; }
    bool hasFixedBlockSize() const override { return false; }
    /** A subpatcher reports through its parent, its parameters numbered after
        the ones that come before it. */
    void sendParameter (ParameterIndex index, bool ignoreValue) override;

    /** The owning patcher; none for the top patcher. */
    GeneratedPatcher* getPatcher() const noexcept { return parent; }

    // Event-target face: the common answers; patchers override what their
    // patch gives a meaning to.
    void processMidiEvent (MillisecondTime, MidiPort, const std::uint8_t*, Index) override {}
    void processClockEvent (MillisecondTime time, ClockEventIndex, bool, ParameterValue) override { updateTime (time); }
    void processNormalizedParameterEvent (ParameterIndex index, ParameterValue value, MillisecondTime time) override
    {
        setParameterValueNormalized (index, value, time);
    }
    void processParameterEvent (ParameterIndex index, ParameterValue value, MillisecondTime time) override
    {
        setParameterValue (index, value, time);
    }
    void processOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime time) override { updateTime (time); }
    void processOutletAtCurrentTime (EngineLink*, OutletIndex, ParameterValue) override {}
    void processDataViewUpdate (DataRefIndex, MillisecondTime) override {}
    void processNumMessage (MessageTag, MessageTag, MillisecondTime, ParameterValue) override {}
    void processListMessage (MessageTag, MessageTag, MillisecondTime, const list&) override {}
    void processBangMessage (MessageTag, MessageTag, MillisecondTime) override {}
    void processTempoEvent (MillisecondTime, double) override {}
    void processTransportEvent (MillisecondTime, TransportState) override {}
    void processBeatTimeEvent (MillisecondTime, double) override {}
    void processTimeSignatureEvent (MillisecondTime, std::int32_t, std::int32_t) override {}
    void processParameterBangEvent (ParameterIndex index, MillisecondTime time) override
    {
        setParameterValue (index, getParameterValue (index), time);
    }

    // Read-only views of the common members, for owners and tests.
    MillisecondTime getCurrentTimeMs() const noexcept { return currentTime; }
    std::int64_t getSampleOffset() const noexcept { return sampleOffset; }
    std::uint64_t getSampleCounter() const noexcept { return sampleCounter; }
    std::uint64_t getVectorSize() const noexcept { return vs; }
    double getSamplePeriod() const noexcept { return samplePeriod; }
    ParameterIndex getParameterOffset() const noexcept { return parameterOffset; }
    void setParameterOffset (ParameterIndex offset) noexcept { parameterOffset = offset; }

protected:
    /** The common preparing steps: grows the given signal buffers (and, for
        a patcher without a parent, the zero and dummy buffer) to maxBlockSize
        when they are smaller or were never allocated, zeroing the new part;
        stores rate and size when either differs. Returns "changed" (rate or
        size differs, or force). */
    bool prepareCommon (double newSampleRate, Index maxBlockSize, bool force,
                        std::initializer_list<SampleValue**> workBuffers);

    /** Resolves the input/output pointer arrays of `process`: a missing or
        null channel reads the zero buffer or writes the dummy buffer. One
        pair serves a whole tree of patchers: the outermost patcher's, which
        is prepared first and at the size its children get. */
    const SampleValue* inputOrZero (const SampleValue* const* inputs, Index numInputs, Index i) const noexcept
    {
        return (inputs != nullptr && i < numInputs && inputs[i] != nullptr) ? inputs[i] : outermost().zeroBuffer;
    }
    SampleValue* outputOrDummy (SampleValue* const* outputs, Index numOutputs, Index i) const noexcept
    {
        return (outputs != nullptr && i < numOutputs && outputs[i] != nullptr) ? outputs[i] : outermost().dummyBuffer;
    }
    const GeneratedPatcher& outermost() const noexcept
    {
        const GeneratedPatcher* p = this;
        while (p->parent != nullptr)
            p = p->parent;
        return *p;
    }

    /** Releases a buffer made by prepareCommon. */
    static void freeSignalBuffer (SampleValue*& buffer) noexcept;

    /** The engine's current time (0 before the patcher is linked). */
    MillisecondTime engineTime() const noexcept
    {
        auto* e = getEngine();
        return e != nullptr ? e->getCurrentTime() : 0.0;
    }

    GeneratedPatcher* parent = nullptr;
    ParameterIndex parameterOffset = 0;
    MillisecondTime currentTime = 0.0;
    std::uint64_t sampleCounter = 0;
    std::int64_t sampleOffset = 0;
    std::uint64_t vs = 0;
    std::uint64_t maxvs = 0;
    double sampleRate = 44100.0;
    double samplePeriod = 2.267573696e-05;
    bool buffersAllocated = false;
    SampleValue* zeroBuffer = nullptr;
    SampleValue* dummyBuffer = nullptr;
};

} // namespace Kiln
