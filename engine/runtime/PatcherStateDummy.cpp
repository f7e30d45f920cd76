#include "PatcherStateDummy.h"

namespace Kiln
{
// The empty members release through the platform allocator on their own.
PatcherStateDummy::~PatcherStateDummy() = default;
}
