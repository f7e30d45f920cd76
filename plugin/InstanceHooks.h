#pragma once

// Points inside the building and the tearing down of a processor where a
// test can stall the thread doing it, so what the plug-in's message thread
// does meanwhile shows the same way on every run, however loaded the machine
// is. Only test builds (QRV_INSTANCE_HOOKS, set with QRV_LOG_ASSERTIONS)
// have the points; everywhere else the same declarations exist, installing
// a hook does nothing and instanceHooksAvailable() says so, so one test
// source compiles in every configuration and skips what it cannot test.
// The shipped plug-in compiles every call to nothing.

namespace qrv
{

enum class InstancePoint
{
    waitingForMessageThread, // about to wait for the message thread, to keep it out
    fillingParameterTable,   // the parameter-state object is adding its parameters
    tearingDown              // the destructor has begun
};

using InstanceHook = void (*) (InstancePoint);

#ifdef QRV_INSTANCE_HOOKS
constexpr bool instanceHooksAvailable() noexcept { return true; }

// Install before the instance is built; nullptr removes it.
void setInstanceHook (InstanceHook hook) noexcept;
void reachInstancePoint (InstancePoint point);
#else
constexpr bool instanceHooksAvailable() noexcept { return false; }

inline void setInstanceHook (InstanceHook) noexcept {}
inline void reachInstancePoint (InstancePoint) noexcept {}
#endif

} // namespace qrv
