/*
 * Gives every patcher one shared default reserved record, whatever the index.
 */
#include "PatcherInterface.h"

namespace Kiln
{
const ReservedRecord& PatcherInterfaceImpl::getReservedRecord (Index) const
{
    static const ReservedRecord record {};
    return record;
}
}
