#pragma once
#include "BaseInterfaces.h"
#include "DataRef.h"
#include "EngineLink.h"
#include "EventTarget.h"
#include "KilnTypes.h"
#include "PatcherStateInterface.h"

namespace Kiln
{
// The record answered by the pair of reserved accessors every patcher carries.
struct ReservedRecord
{
    const char* text = "";
    std::int32_t number = 2;
};

// The contract between the engine and every patch it runs: the generated top
// patcher, each of its subpatchers and the null patcher.
class PatcherInterface : public ProcessInterface
{
public:
    // The engine never deletes a patcher directly; it calls destroy().
    virtual void destroy() = 0;
    virtual void reserved() = 0;                                   // never called
    virtual void extractState (PatcherStateInterface& state) = 0;
    virtual void initializeWithState (PatcherStateInterface& state) { initialize(); }
    virtual void getPreset (PatcherStateInterface& state) = 0;
    virtual void setPreset (MillisecondTime time, PatcherStateInterface& state) = 0;
    virtual DataRefIndex getNumDataRefs() const = 0;
    virtual DataRef* getDataRef (DataRefIndex index) = 0;
    virtual Index getNumExtraSignalInputs() const = 0;
    virtual Index getNumExtraSignalOutputs() const = 0;
    virtual const char* resolveTag (MessageTag tag) const = 0;
    virtual Index getNumReservedRecords() const = 0;               // never called
    virtual const ReservedRecord& getReservedRecord (Index index) const = 0;  // never called
    virtual Index getMaxBlockSize() const = 0;
    virtual double getSampleRate() const = 0;
    virtual bool hasFixedBlockSize() const = 0;
    virtual void sendParameter (ParameterIndex index, bool ignoreValue) = 0;
    virtual ParameterValue getInstanceParameterValue (void* instance, ParameterIndex index) const = 0;
    virtual void setInstanceParameterValue (void* instance, ParameterIndex index, ParameterValue value,
                                            MillisecondTime time) = 0;
};

// The base every concrete patcher derives from: the patcher contract, the
// event-target face the engine delivers to, the engine link and the probing
// face. It answers the operations no patcher here gives a meaning to.
class PatcherInterfaceImpl : public PatcherInterface,
                             public PatcherEventTarget,
                             public EngineLink,
                             public ProbingInterface
{
public:
    PatcherInterfaceImpl() = default;
    ~PatcherInterfaceImpl() override = default;

    void reserved() override {}
    Index getNumReservedRecords() const override { return 0; }
    const ReservedRecord& getReservedRecord (Index index) const override;

    ParameterValue getInstanceParameterValue (void* instance, ParameterIndex index) const override
    {
        return getParameterValue (index);
    }

    void setInstanceParameterValue (void* instance, ParameterIndex index, ParameterValue value,
                                    MillisecondTime time) override
    {
        setParameterValue (index, value, time);
    }

    // The engine passes this face as the target of events.
    PatcherEventTarget* getEventTarget() noexcept { return this; }
};
}
