/*
 * Out-of-line throwers for the engine's wrong-kind and missing-key errors, both declared noreturn.
 */
#include "VariantErrors.h"
#include <stdexcept>

namespace Kiln
{
void throwBadVariantAccess() { throw BadVariantAccess(); }
void throwMapKeyError() { throw std::out_of_range (mapKeyErrorText); }
}
