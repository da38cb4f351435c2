// The run-time units as the built-in tables see them. Kept apart from the
// tables so that only this file depends on the unit reader.
#include "runtime/runtime_units.h"
#include "runtime/unit_code.h"

namespace qel {

UnitCode scanRuntimeUnit(int32_t target) {
  ScannedUnit s = scanadosobject(runtimeUnit(target));
  return {s.code, s.longs};
}

}  // namespace qel
