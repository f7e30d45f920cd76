/*
 * Declares a scripted patcher and a pair of buffers for engine tests. Engine calls reach
 * TestPatcher through the overridden interface methods. Each event handler formats one line
 * through write, prefixed with the patcher's name, into a log kept in a Shared block. Several
 * patchers and the test can hold that block at once, and it outlives each patcher's destroy. Tests
 * set the public fields and std::function hooks before handing the patcher over with own, then
 * read the log, the counters and the atomic values afterwards. StereoBuffers supplies two input
 * and two output channels as the pointer arrays that process expects.
 */
#pragma once
#include "runtime/EngineCore.h"
#include "runtime/EngineInterface.h"
#include "runtime/PatcherInterface.h"
#include "runtime/PatcherStateInterface.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testkiln
{
// A small patcher for driving the engine: it writes every event it receives
// as one line ("clock 12 7"), lets a test hook into clock ticks, parameter
// events and the audio call, and keeps its parameter values in atomics so a
// second thread may read them while the engine runs.
class TestPatcher : public Kiln::PatcherInterfaceImpl
{
public:
    // Size of the atomic value array. Values are kept for indices 0 to 3 whatever the number of
    // ids; any other index reads as 0.0 and ignores writes.
    static constexpr std::size_t maxParameters = 4;

    // State that outlives a single patcher. destroy deletes the patcher, so a test keeps this
    // block through its own shared_ptr to count destructions and read the log afterwards.
    struct Shared
    {
        int destroyed = 0;
        std::vector<std::string> log;   // shared across patchers of one test
    };

    // Each patcher gets its own Shared block unless the test passes one in. Passing the same block
    // to several patchers interleaves their lines in one log, told apart by name.
    explicit TestPatcher (std::vector<std::string> parameterIds = {}, std::shared_ptr<Shared> shared = std::make_shared<Shared>(),
                          std::string name = "p")
        : ids (std::move (parameterIds)), shared (std::move (shared)), name (std::move (name))
    {
        // Stores 0.0 in each slot explicitly, because before C++20 std::atomic's default
        // constructor leaves the value uninitialized.
        for (auto& v : values)
            v.store (0.0);
    }

    // Wraps a patcher built with new in the engine's owning pointer type, so it can be handed
    // over.
    static Kiln::UniquePatcherPtr own (TestPatcher* p) { return Kiln::UniquePatcherPtr (p); }

    // Dereferences getEngine() without a check, so it may only be called once getEngine() returns
    // non-null.
    Kiln::EngineInterface& engine() { return *getEngine(); }

    // Parameters ----------------------------------------------------------------
    Kiln::ParameterIndex getNumParameters() const override { return static_cast<Kiln::ParameterIndex> (ids.size()); }
    const char* getParameterName (Kiln::ParameterIndex i) const override { return getParameterId (i); }
    const char* getParameterId (Kiln::ParameterIndex i) const override
    {
        // An out-of-range index gives an empty string rather than a null pointer, so the result
        // can be printed directly.
        return i >= 0 && i < getNumParameters() ? ids[static_cast<std::size_t> (i)].c_str() : "";
    }
    void getParameterInfo (Kiln::ParameterIndex, Kiln::ParameterInfo*) const override {}
    Kiln::ParameterValue getParameterValue (Kiln::ParameterIndex i) const override
    {
        return i >= 0 && i < static_cast<Kiln::ParameterIndex> (maxParameters) ? values[static_cast<std::size_t> (i)].load() : 0.0;
    }
    void setParameterValue (Kiln::ParameterIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime) override
    {
        // Values pass through constrainParameterValue before they are stored, so setting 150
        // stores 100 and setting -3 stores 0.
        if (i >= 0 && i < static_cast<Kiln::ParameterIndex> (maxParameters))
            values[static_cast<std::size_t> (i)].store (constrainParameterValue (i, v));
    }
    // Treats 0..100 as the full range: 25 normalizes to 0.25, and 0.25 converts back to 25.
    Kiln::ParameterValue convertToNormalizedParameterValue (Kiln::ParameterIndex, Kiln::ParameterValue v) const override { return v / 100.0; }
    Kiln::ParameterValue convertFromNormalizedParameterValue (Kiln::ParameterIndex, Kiln::ParameterValue v) const override { return v * 100.0; }
    // Like the product's parameter: clamped to 0..100.
    Kiln::ParameterValue constrainParameterValue (Kiln::ParameterIndex, Kiln::ParameterValue v) const override
    {
        return std::min (100.0, std::max (0.0, v));
    }

    // Processing ----------------------------------------------------------------
    void initialize() override
    {
        // Logged before the hook runs, so anything the hook logs appears after the init line.
        write ("init");
        if (onInitialize)
            onInitialize (*this);
    }
    Kiln::Index getNumMidiInputPorts() const override { return 0; }
    Kiln::Index getNumMidiOutputPorts() const override { return 0; }
    Kiln::Index getNumInputChannels() const override { return numInputs; }
    Kiln::Index getNumOutputChannels() const override { return numOutputs; }

    // Records the arguments for later assertions. The line reads like "p.prepare 48000 64 1",
    // since a bool prints as 0 or 1.
    void prepareToProcess (double rate, Kiln::Index maxBlock, bool force) override
    {
        sampleRate = rate;
        maxBlockSize = maxBlock;
        lastForce = force;
        write ("prepare", rate, maxBlock, force);
    }

    void process (const Kiln::SampleValue* const* inputs, Kiln::Index nIn,
                  Kiln::SampleValue* const* outputs, Kiln::Index nOut, Kiln::Index frames) override
    {
        // Counted on every call, even when logProcess is off.
        ++processCalls;
        lastInputCount = nIn;
        lastOutputCount = nOut;
        if (logProcess)
            write ("process", frames);
        // Output channel c carries input c (when there is one) plus c + 1, so
        // a test sees that the call happened and which channels it reached.
        for (Kiln::Index c = 0; c < nOut; ++c)
            for (Kiln::Index s = 0; s < frames; ++s)
                outputs[c][s] = (c < nIn ? inputs[c][s] : 0.0) + static_cast<double> (c + 1);
        // Runs after the outputs are written, so the hook can inspect or overwrite them.
        if (onProcess)
            onProcess (*this, frames);
    }

    void destroy() override
    {
        // Both steps run before delete this, because write reads name, logging and shared. The log
        // then lives on in Shared for as long as any other owner holds it.
        ++shared->destroyed;
        write ("destroy");
        delete this;
    }
    void extractState (Kiln::PatcherStateInterface&) override { write ("extract"); }
    // Saves only the first parameter value, under the key "value". setPreset logs the time but
    // reads nothing back from the state.
    void getPreset (Kiln::PatcherStateInterface& state) override { state.add ("value", values[0].load()); }
    void setPreset (Kiln::MillisecondTime t, Kiln::PatcherStateInterface&) override
    {
        write ("setPreset", t);
        if (onSetPreset)
            onSetPreset (*this);
    }
    Kiln::DataRefIndex getNumDataRefs() const override { return static_cast<Kiln::DataRefIndex> (dataRefs.size()); }
    Kiln::DataRef* getDataRef (Kiln::DataRefIndex i) override
    {
        // An index outside dataRefs gives nullptr.
        return i >= 0 && i < getNumDataRefs() ? dataRefs[static_cast<std::size_t> (i)] : nullptr;
    }
    Kiln::Index getNumExtraSignalInputs() const override { return 0; }
    Kiln::Index getNumExtraSignalOutputs() const override { return 0; }
    const char* resolveTag (Kiln::MessageTag) const override { return ""; }
    Kiln::Index getMaxBlockSize() const override { return maxBlockSize; }
    double getSampleRate() const override { return sampleRate; }
    bool hasFixedBlockSize() const override { return fixedBlockSize; }
    void sendParameter (Kiln::ParameterIndex i, bool ignoreValue) override
    {
        // When ignoreValue is set, the engine receives 0.0 in place of the current value.
        getEngine()->sendParameter (i, ignoreValue ? 0.0 : getParameterValue (i), ignoreValue);
    }

    // Events ----------------------------------------------------------------------
    void processMidiEvent (Kiln::MillisecondTime t, Kiln::MidiPort port, const std::uint8_t* data, Kiln::Index length) override
    {
        // Logs only the first data byte and the length, e.g. "p.midi 5 0 144 3" for a three-byte
        // message starting with 144 at 5 ms.
        write ("midi", t, port, int (data[0]), length);
    }
    void processClockEvent (Kiln::MillisecondTime t, Kiln::ClockEventIndex i, bool hasValue, Kiln::ParameterValue v) override
    {
        // With a value the line carries three fields after the op ("p.clock 12 7 0.5"), without
        // one it carries two. The hook gets the time and index but not the value.
        if (hasValue)
            write ("clock", t, i, v);
        else
            write ("clock", t, i);
        if (onClock)
            onClock (*this, t, i);
    }
    void processNormalizedParameterEvent (Kiln::ParameterIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override
    {
        // Goes through the base class's setParameterValueNormalized and writes no line itself,
        // unlike processParameterEvent.
        setParameterValueNormalized (i, v, t);
    }
    void processParameterEvent (Kiln::ParameterIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override
    {
        // The line records the value as received, before clamping: an event of 150 logs "p.param 0
        // 150 …" while the stored value becomes 100.
        write ("param", i, v, t);
        setParameterValue (i, v, t);
        if (onParameter)
            onParameter (*this, i, v, t);
    }
    void processOutletEvent (Kiln::EngineLink*, Kiln::OutletIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override
    {
        write ("outlet", i, v, t);
    }
    void processOutletAtCurrentTime (Kiln::EngineLink*, Kiln::OutletIndex i, Kiln::ParameterValue v) override
    {
        write ("outletNow", i, v);
    }
    void processDataViewUpdate (Kiln::DataRefIndex i, Kiln::MillisecondTime t) override { write ("dataView", i, t); }
    void processNumMessage (Kiln::MessageTag, Kiln::MessageTag, Kiln::MillisecondTime, Kiln::ParameterValue) override {}
    void processListMessage (Kiln::MessageTag, Kiln::MessageTag, Kiln::MillisecondTime, const Kiln::list&) override {}
    void processBangMessage (Kiln::MessageTag, Kiln::MessageTag, Kiln::MillisecondTime) override {}
    void processTempoEvent (Kiln::MillisecondTime, double) override {}
    void processTransportEvent (Kiln::MillisecondTime, Kiln::TransportState) override {}
    void processBeatTimeEvent (Kiln::MillisecondTime, double) override {}
    void processTimeSignatureEvent (Kiln::MillisecondTime, std::int32_t, std::int32_t) override {}
    void processParameterBangEvent (Kiln::ParameterIndex i, Kiln::MillisecondTime t) override
    {
        write ("paramBang", i, t);
        // Stores the current value again, so the value is unchanged apart from clamping.
        setParameterValue (i, getParameterValue (i), t);
    }

    // Puts one space before each argument through a fold expression, after the name and a dot.
    // write("clock", 12.0, 7) on a patcher named p gives "p.clock 12 7". With logging off, nothing
    // is formatted or stored.
    template <typename... Args>
    void write (const char* op, const Args&... args)
    {
        if (! logging)
            return;
        std::ostringstream s;
        s << name << '.' << op;
        ((s << ' ' << args), ...);
        shared->log.push_back (s.str());
    }

    // Parameter ids. Their count is the parameter count the engine sees, and each id also serves
    // as the name.
    std::vector<std::string> ids;
    std::vector<Kiln::DataRef*> dataRefs;   // not owned
    std::shared_ptr<Shared> shared;
    std::string name;
    // Atomic so that a second thread can read parameter values while the engine's thread writes
    // them.
    std::array<std::atomic<double>, maxParameters> values;
    double sampleRate = 0;
    Kiln::Index maxBlockSize = 0;
    bool lastForce = false;
    bool fixedBlockSize = false;
    // Off by default, because process runs once per block and would fill the log.
    bool logProcess = false;
    bool logging = true;
    // Reported through getNumInputChannels and getNumOutputChannels. process itself uses the
    // counts it is given, which it records in lastInputCount and lastOutputCount.
    Kiln::Index numInputs = 2;
    Kiln::Index numOutputs = 2;
    int processCalls = 0;
    Kiln::Index lastInputCount = 0;
    Kiln::Index lastOutputCount = 0;

    // Optional hooks, each called after the matching line is logged and any value stored; an empty
    // hook is skipped.
    std::function<void (TestPatcher&)> onInitialize;
    std::function<void (TestPatcher&, Kiln::MillisecondTime, Kiln::ClockEventIndex)> onClock;
    std::function<void (TestPatcher&, Kiln::ParameterIndex, Kiln::ParameterValue, Kiln::MillisecondTime)> onParameter;
    std::function<void (TestPatcher&, Kiln::Index)> onProcess;
    std::function<void (TestPatcher&)> onSetPreset;
};

// Two channels of a fixed length, for the engine's process call.
struct StereoBuffers
{
    // Inputs are filled with inputValue and outputs with outputFill, so a test can tell which
    // output samples process overwrote.
    explicit StereoBuffers (std::size_t frames, double inputValue = 0.0, double outputFill = 0.0)
        : in0 (frames, inputValue), in1 (frames, inputValue), out0 (frames, outputFill), out1 (frames, outputFill) {}

    std::vector<double> in0, in1, out0, out1;
    // Declared after the four vectors, so these initializers run once the vectors hold their
    // storage. The pointers stay valid only while the vectors are not resized.
    const double* ins[2] { in0.data(), in1.data() };
    double* outs[2] { out0.data(), out1.data() };
};
}
