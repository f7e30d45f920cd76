/*
 * Declares a patcher that satisfies the whole patcher interface while doing nothing. Parameter and
 * data-ref queries report none, every event and preset call is discarded, and processing only
 * clears the outputs. Only the sample rate and block size passed to prepareToProcess are kept, and
 * the getters hand them back.
 */
#pragma once
#include "PatcherInterface.h"

namespace Kiln
{
// The empty patcher the engine runs when it has no other: no parameters, no
// inputs, two channels of silence.
class NullPatcher : public PatcherInterfaceImpl
{
public:
    NullPatcher() = default;
    ~NullPatcher() override = default;

    ParameterIndex getNumParameters() const override { return 0; }
    // Names and ids come back as empty strings rather than null.
    const char* getParameterName (ParameterIndex) const override { return ""; }
    const char* getParameterId (ParameterIndex) const override { return ""; }
    void getParameterInfo (ParameterIndex, ParameterInfo*) const override {}
    // Any index, valid or not, reads as 0, and both conversions also give 0.
    ParameterValue getParameterValue (ParameterIndex) const override { return 0; }
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex, ParameterValue) const override { return 0; }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex, ParameterValue) const override { return 0; }

    void initialize() override {}
    Index getNumMidiInputPorts() const override { return 0; }
    Index getNumMidiOutputPorts() const override { return 0; }
    Index getNumInputChannels() const override { return 0; }
    // Two outputs are reported, but process zeroes as many channels as it is given.
    Index getNumOutputChannels() const override { return 2; }

    void prepareToProcess (double newSampleRate, Index newMaxBlockSize, bool force) override;
    void process (const SampleValue* const* inputs, Index numInputs,
                  SampleValue* const* outputs, Index numOutputs, Index frames) override;

    // Deletes the object itself, so an instance must come from new and must not be touched after
    // this call.
    void destroy() override;
    void extractState (PatcherStateInterface&) override {}
    void getPreset (PatcherStateInterface&) override {}
    void setPreset (MillisecondTime, PatcherStateInterface&) override {}
    DataRefIndex getNumDataRefs() const override { return 0; }
    // With no data refs, every index gives null.
    DataRef* getDataRef (DataRefIndex) override { return nullptr; }
    Index getNumExtraSignalInputs() const override { return 0; }
    Index getNumExtraSignalOutputs() const override { return 0; }
    const char* resolveTag (MessageTag) const override { return ""; }
    // Both values read 0 until prepareToProcess has run once.
    Index getMaxBlockSize() const override { return maxBlockSize; }
    double getSampleRate() const override { return sampleRate; }
    bool hasFixedBlockSize() const override { return false; }
    void sendParameter (ParameterIndex, bool) override {}

    // Every event call from here on is empty, so anything a sender delivers to this patcher is
    // dropped.
    void processMidiEvent (MillisecondTime, MidiPort, const std::uint8_t*, Index) override {}
    void processClockEvent (MillisecondTime, ClockEventIndex, bool, ParameterValue) override {}
    void processNormalizedParameterEvent (ParameterIndex, ParameterValue, MillisecondTime) override {}
    void processParameterEvent (ParameterIndex, ParameterValue, MillisecondTime) override {}
    void processOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime) override {}
    void processOutletAtCurrentTime (EngineLink*, OutletIndex, ParameterValue) override {}
    void processDataViewUpdate (DataRefIndex, MillisecondTime) override {}
    void processNumMessage (MessageTag, MessageTag, MillisecondTime, ParameterValue) override {}
    void processListMessage (MessageTag, MessageTag, MillisecondTime, const list&) override {}
    void processBangMessage (MessageTag, MessageTag, MillisecondTime) override {}
    void processTempoEvent (MillisecondTime, double) override {}
    void processTransportEvent (MillisecondTime, TransportState) override {}
    void processBeatTimeEvent (MillisecondTime, double) override {}
    void processTimeSignatureEvent (MillisecondTime, std::int32_t, std::int32_t) override {}
    void processParameterBangEvent (ParameterIndex, MillisecondTime) override {}

private:
    // Set only by prepareToProcess and read only by the two getters.
    double sampleRate = 0;
    Index maxBlockSize = 0;
};
}
