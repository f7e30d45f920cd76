/*
 * In test builds, keeps one atomic hook that each instance point calls, if one is set, on the
 * thread reaching it.
 */
#include "InstanceHooks.h"

#ifdef QRV_INSTANCE_HOOKS
#include <atomic>

namespace qrv
{
namespace
{
std::atomic<InstanceHook> installedHook { nullptr };
}

void setInstanceHook (InstanceHook hook) noexcept
{
    installedHook.store (hook);
}

void reachInstancePoint (InstancePoint point)
{
    if (auto hook = installedHook.load())
        hook (point);
}

} // namespace qrv
#endif
