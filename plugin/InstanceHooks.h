#pragma once

// Test builds only (QRV_INSTANCE_HOOKS, set with QRV_LOG_ASSERTIONS): points
// inside the building and the tearing down of a processor where a test can
// stall the thread doing it, so what the plug-in's message thread does
// meanwhile shows the same way on every run, however loaded the machine is.
// The shipped plug-in compiles every call to nothing.

namespace qrv
{

enum class InstancePoint
{
    fillingParameterTable, // the parameter-state object is adding its parameters
    tearingDown            // the destructor has begun
};

#ifdef QRV_INSTANCE_HOOKS
using InstanceHook = void (*) (InstancePoint);

// Install before the instance is built; nullptr removes it.
void setInstanceHook (InstanceHook hook) noexcept;
void reachInstancePoint (InstancePoint point);
#else
inline void reachInstancePoint (InstancePoint) noexcept {}
#endif

} // namespace qrv
