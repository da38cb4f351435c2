// The run-time units as the built-in tables see them. Kept apart from the
// tables so that only this file depends on the unit reader.
#include "runtime/runtime_units.h"

namespace qel {

UnitCode scanRuntimeUnit(int32_t target) { return scanadosobject(runtimeUnit(target)); }

}  // namespace qel
