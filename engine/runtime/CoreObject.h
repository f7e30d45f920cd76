#pragma once

#include "BaseInterfaces.h"
#include "Engine.h"
#include "KilnTypes.h"
#include "ParameterInterfaces.h"
#include <memory>

namespace Kiln
{
/** The single entry of the sound engine: owns the engine and its one queued
    parameter interface, and hands the engine the patcher it runs.

    Set-up (construction, prepareToProcess, destruction) and process never
    overlap; process and setParameterValue run on the audio thread (whichever
    thread the host calls on, one call at a time) and take no lock and
    allocate nothing, from the first block after preparing on.
*/
class CoreObject : public BaseInterface, public ProbingInterface
{
public:
    /** Builds the engine with its interface, then installs `patcher`, which the
        engine initialises at once on this thread. */
    explicit CoreObject (UniquePatcherPtr patcher);
    ~CoreObject() override;

    CoreObject (const CoreObject&) = delete;
    CoreObject& operator= (const CoreObject&) = delete;

    // Parameter face -----------------------------------------------------------
    ParameterIndex getNumParameters() const override;
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    /** The value the interface last knows: a value just set reads back at once. */
    ParameterValue getParameterValue (ParameterIndex index) const override;
    /** Queued without blocking or allocating; the patcher gets it at the start
        of the next process. One caller at a time: the queue has one producer. */
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    void setParameterValueNormalized (ParameterIndex index, ParameterValue normalizedValue, MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue normalizedValue) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;

    void initialize() override {}
    Index getNumMidiInputPorts() const override;
    Index getNumMidiOutputPorts() const override;
    Index getNumInputChannels() const override;
    Index getNumOutputChannels() const override;

    void* getProbingData() override { return engine->getProbingData(); }

    // Audio path ---------------------------------------------------------------
    bool prepareToProcess (double sampleRate, Index maxBlockSize)
    {
        return engine->prepareToProcess (sampleRate, maxBlockSize, true);
    }

    /** Processes one block of two input and two output channels. */
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index frames)
    {
        engine->process (inputs, 2, outputs, 2, frames, nullptr, nullptr);
    }

    /** The patcher's index for a parameter id, -1 when no parameter has it. */
    ParameterIndex getParameterIndexForId (const char* id) const;

    Engine& getEngine() const noexcept { return *engine; }

private:
    // Run once, by the constructor: a second engine would drop the patcher.
    /** A fresh engine with its one queued interface (type 1, no handler). */
    void createEngine();
    /** Hands the patcher to the engine, which owns it from then on. */
    bool installPatcher (UniquePatcherPtr patcher);

    std::unique_ptr<Engine> engine;
    ParameterEventInterfaceUniquePtr parameterInterface;
};
}
