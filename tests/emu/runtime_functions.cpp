/*
 * Finds one run-time function in a target's unit and loads it alone into an emulated machine. The
 * code hunk starts with a table of big-endian offsets; a symbol gives a slot, and the slot's entry
 * and the next one bound its bytes.
 */
#include "emu/runtime_functions.h"

#include <stdexcept>
#include <string>

#include "runtime/runtime_units.h"
#include "support/bigendian.h"

namespace qeltest::emu {

UnitView unitView(int target) {
  UnitView v;
  v.target = target;
  std::span<const uint8_t> unit = qel::runtimeUnit(target);
  qel::UnitCode s = qel::scanadosobject(unit);
  // The scan counts 32-bit longs, the span bytes: 3 longs give 12.
  v.code = std::span<const uint8_t>(s.code, size_t{s.longs} * 4);
  v.slots = target == qel::targetAmigaOS ? qel::m68kRuntimeSlots : qel::ppcRuntimeSlots;
  return v;
}

uint32_t UnitView::offset(int slot) const {
  return qel::getBe32(code.data() + 4 * static_cast<size_t>(slot));
}

std::span<const uint8_t> UnitView::function(int slot) const {
  // A function ends where the next begins, so the last slot needs the extra entry at `slots`.
  // Entries 0x40 and 0x58 give 24 bytes; equal entries give an empty span, which
  // loadRuntimeFunction rejects.
  uint32_t from = offset(slot), to = offset(slot + 1);
  if (from > to || to > code.size()) throw std::runtime_error("bad entry table");
  return code.subspan(from, to - from);
}

int UnitView::slotOf(std::string_view symbol) const {
  for (int i = 0; i < slots; ++i)
    if (qel::runtimeSlotName(target, i) == symbol) return i;
  return -1;
}

std::unique_ptr<Machine> makeMachine(int target) {
  switch (target) {
    case qel::targetAmigaOS: return std::make_unique<Machine68k>();
    case qel::targetAmigaOS4: return std::make_unique<MachinePpc>(PpcSystem::AmigaOS4);
    case qel::targetMorphOS: return std::make_unique<MachinePpc>(PpcSystem::MorphOS);
    default: throw std::runtime_error("no such target");
  }
}

uint32_t loadRuntimeFunction(Machine& m, int target, std::string_view symbol) {
  UnitView v = unitView(target);
  int slot = v.slotOf(symbol);
  if (slot < 0) throw std::runtime_error("no slot " + std::string(symbol));
  std::span<const uint8_t> code = v.function(slot);
  if (code.empty()) throw std::runtime_error(std::string(symbol) + " has no code");
  return m.load(code);
}

}  // namespace qeltest::emu
