/*
 * Forwards the engine's parameter and channel queries, each a one-line call. The constructor
 * builds the engine and its single queued parameter interface, then hands over the patcher. Names,
 * ids and info are asked of the engine itself. Values, value conversions and constraining go
 * through the parameter interface, and port and channel counts are whatever the engine's installed
 * patcher reports. The destructor releases the interface before the engine, and createEngine keeps
 * the same order.
 */
#include "CoreObject.h"

namespace Kiln
{
CoreObject::CoreObject (UniquePatcherPtr patcher)
{
    // The engine and its interface must exist before the patcher arrives, so
    // the interface sees the patcher's parameters when it changes.
    createEngine();
    installPatcher (std::move (patcher));
}

CoreObject::~CoreObject()
{
    // The interface first: its implementation is still registered and posts
    // its removal; the engine then marks it unregistered, releases it and
    // destroys the patcher.
    parameterInterface.reset();
    engine.reset();
}

void CoreObject::createEngine()
{
    // Any earlier interface is dropped while the engine that made it still exists, matching the
    // order in the destructor.
    parameterInterface.reset();
    engine = std::make_unique<Engine>();
    parameterInterface = engine->createParameterInterface (1, nullptr);
}

bool CoreObject::installPatcher (UniquePatcherPtr patcher)
{
    // The result is the engine's answer; the constructor does not look at it.
    return engine->setPatcher (std::move (patcher));
}

ParameterIndex CoreObject::getParameterIndexForId (const char* id) const
{
    return engine->getParameterIndexForId (id);
}

// These four skip the parameter interface and read the patcher's fixed description through the
// engine.
ParameterIndex CoreObject::getNumParameters() const { return engine->getNumParameters(); }
const char* CoreObject::getParameterName (ParameterIndex index) const { return engine->getParameterName (index); }
const char* CoreObject::getParameterId (ParameterIndex index) const { return engine->getParameterId (index); }
void CoreObject::getParameterInfo (ParameterIndex index, ParameterInfo* info) const { engine->getParameterInfo (index, info); }

ParameterValue CoreObject::getParameterValue (ParameterIndex index) const
{
    // Read from the interface rather than the engine, because the engine's patcher only receives
    // queued values at the next process.
    return parameterInterface->getParameterValue (index);
}

void CoreObject::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    parameterInterface->setParameterValue (index, value, time);
}

// Forwarded whole instead of using the base class default, so the interface does both the
// conversion and the queueing in one call.
void CoreObject::setParameterValueNormalized (ParameterIndex index, ParameterValue normalizedValue, MillisecondTime time)
{
    parameterInterface->setParameterValueNormalized (index, normalizedValue, time);
}

ParameterValue CoreObject::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const
{
    return parameterInterface->convertToNormalizedParameterValue (index, value);
}

ParameterValue CoreObject::convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue normalizedValue) const
{
    return parameterInterface->convertFromNormalizedParameterValue (index, normalizedValue);
}

ParameterValue CoreObject::constrainParameterValue (ParameterIndex index, ParameterValue value) const
{
    return parameterInterface->constrainParameterValue (index, value);
}

// These dereference the installed patcher, so they assume installPatcher has already run, as the
// constructor ensures.
Index CoreObject::getNumMidiInputPorts() const { return engine->getPatcher()->getNumMidiInputPorts(); }
Index CoreObject::getNumMidiOutputPorts() const { return engine->getPatcher()->getNumMidiOutputPorts(); }
Index CoreObject::getNumInputChannels() const { return engine->getPatcher()->getNumInputChannels(); }
Index CoreObject::getNumOutputChannels() const { return engine->getPatcher()->getNumOutputChannels(); }
}
