// Run-time unit functions on the emulator: the entry table of a unit, and
// loading one function the way the linker places it, alone and verbatim.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "emu/emu.h"

namespace qeltest::emu {

struct UnitView {
  int target = 0;
  std::span<const uint8_t> code;  // the code hunk, entry table first
  int slots = 0;
  uint32_t offset(int slot) const;  // entry `slot`; `slots` gives the end offset
  std::span<const uint8_t> function(int slot) const;
  int slotOf(std::string_view symbol) const;  // -1 when no slot has that name
};

UnitView unitView(int target);

// A machine for a target: 1 AmigaOS (68k), 2 AmigaOS4, 3 MorphOS.
std::unique_ptr<Machine> makeMachine(int target);

// Copies the code of run-time function `symbol` ("P_FASTNEW") into the
// machine and returns its address; fails the test when it has no code.
uint32_t loadRuntimeFunction(Machine& m, int target, std::string_view symbol);

}  // namespace qeltest::emu
