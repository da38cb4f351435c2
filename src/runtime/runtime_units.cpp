/*
 * Gives access to the generated run-time units by target number: the bytes of a unit for the
 * scanner and the symbol of a slot for tools. Both functions only select among static arrays, and
 * an unknown target gives an empty result.
 */
#include "runtime/runtime_units.h"

namespace qel {

// Defined in the sources that mkunit generates at build time.
extern const uint8_t runtimeUnit68kData[];
extern const size_t runtimeUnit68kDataSize;
// Declared without a bound, so the length cannot be taken here; runtimeSlotName relies on the slot
// constants instead.
extern const char* const runtimeUnit68kDataSlots[];
extern const uint8_t runtimeUnitMorphosData[];
extern const size_t runtimeUnitMorphosDataSize;
extern const char* const runtimeUnitMorphosDataSlots[];
extern const uint8_t runtimeUnitOs4Data[];
extern const size_t runtimeUnitOs4DataSize;
extern const char* const runtimeUnitOs4DataSlots[];

std::span<const uint8_t> runtimeUnit(int target) {
  switch (target) {
    case targetAmigaOS: return {runtimeUnit68kData, runtimeUnit68kDataSize};
    case targetAmigaOS4: return {runtimeUnitOs4Data, runtimeUnitOs4DataSize};
    case targetMorphOS: return {runtimeUnitMorphosData, runtimeUnitMorphosDataSize};
    default: return {};
  }
}

std::string_view runtimeSlotName(int target, int slot) {
  const char* const* names = nullptr;
  int count = 0;
  switch (target) {
    case targetAmigaOS: names = runtimeUnit68kDataSlots, count = m68kRuntimeSlots; break;
    case targetAmigaOS4: names = runtimeUnitOs4DataSlots, count = ppcRuntimeSlots; break;
    case targetMorphOS: names = runtimeUnitMorphosDataSlots, count = ppcRuntimeSlots; break;
    default: return {};
  }
  // For 68k the last valid slot is 152, so 153 and -1 both give an empty name.
  if (slot < 0 || slot >= count) return {};
  return names[slot];
}

}  // namespace qel
