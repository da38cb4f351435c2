// The run-time units as the built-in tables see them. Kept apart from the
// tables so that only this file depends on the unit reader.
#include "runtime/unit_code.h"

#if __has_include("runtime/runtime_units.h")
#include "runtime/runtime_units.h"

namespace qel {

UnitCode scanRuntimeUnit(int32_t target) {
  ScannedUnit s = scanadosobject(runtimeUnit(target));
  return {s.code, s.longs};
}

}  // namespace qel
#else
#include "support/reports.h"

namespace qel {

// Without the embedded units there is no code to describe.
UnitCode scanRuntimeUnit(int32_t) { reportInternalError(" scanadosobject: l"); }

}  // namespace qel
#endif
