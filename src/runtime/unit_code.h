// The code of a scanned run-time unit: what the unit reader finds and the
// built-in tables read. Kept free of the compiler state so that either can
// be included alone.
#pragma once
#include <cstdint>

namespace qel {

// The unit's first code byte (its entry table) and its length in longwords.
struct UnitCode {
  const uint8_t* code = nullptr;
  uint32_t longs = 0;
};

// The scanned code of a target's run-time unit (1 68k, 2 AmigaOS4,
// 3 MorphOS).
UnitCode scanRuntimeUnit(int32_t target);

}  // namespace qel
