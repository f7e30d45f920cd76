#pragma once
#include "KilnTypes.h"
#include <cstdint>

namespace Kiln
{
// The record a patcher fills for getParameterInfo, field by field in order.
struct ParameterInfo
{
    std::int32_t type = 0;
    std::int32_t ioType = 0;
    ParameterValue min = 0;
    ParameterValue max = 1;
    ParameterValue initialValue = 0;
    ParameterValue exponent = 1;
    std::int32_t steps = 0;
    bool debug = false;
    bool saveable = true;
    bool transmittable = true;
    bool initialized = true;
    bool visible = true;
    const char** enumValues = nullptr;
    const char* displayName = "";
    const char* unit = "";
    std::int64_t signalIndex = -1;
};

// Reading and setting parameters by index: shared by patchers, the engine's
// parameter side, the parameter interfaces and the core object.
class ParameterInterface
{
public:
    virtual ParameterIndex getNumParameters() const = 0;
    virtual const char* getParameterName (ParameterIndex index) const = 0;
    virtual const char* getParameterId (ParameterIndex index) const = 0;
    virtual void getParameterInfo (ParameterIndex index, ParameterInfo* info) const = 0;
    virtual ParameterValue getParameterValue (ParameterIndex index) const = 0;
    virtual void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) = 0;

    virtual ParameterValue getParameterNormalized (ParameterIndex index) const
    {
        return convertToNormalizedParameterValue (index, getParameterValue (index));
    }

    virtual void setParameterValueNormalized (ParameterIndex index, ParameterValue normalizedValue, MillisecondTime time)
    {
        setParameterValue (index, convertFromNormalizedParameterValue (index, normalizedValue), time);
    }

    virtual ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const = 0;
    virtual ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue normalizedValue) const = 0;
    virtual ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const { return value; }

protected:
    ~ParameterInterface() = default;
};

// What every processing object reports about itself.
class BaseInterface : public ParameterInterface
{
public:
    virtual void initialize() = 0;
    virtual Index getNumMidiInputPorts() const = 0;
    virtual Index getNumMidiOutputPorts() const = 0;
    virtual Index getNumInputChannels() const = 0;
    virtual Index getNumOutputChannels() const = 0;
    virtual ~BaseInterface() = default;
};

class ProcessInterface : public BaseInterface
{
public:
    virtual void prepareToProcess (double sampleRate, Index maxBlockSize, bool force) = 0;
    virtual void process (const SampleValue* const* inputs, Index numInputs,
                          SampleValue* const* outputs, Index numOutputs, Index frames) = 0;
};

// Kept for layout compatibility with external code; nothing in this system
// probes, so the default answers nothing.
class ProbingInterface
{
public:
    virtual ~ProbingInterface() = default;
    virtual void* getProbingData() { return nullptr; }
};
}
