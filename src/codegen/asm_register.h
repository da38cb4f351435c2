// The register names of both inline assemblers (identifier kind 7).
#pragma once
#include <cstdint>

#include "support/ident_table.h"

namespace qel {

// code = type<<24 | number<<16: the type is the operand kind of the
// register (PowerPC 1 GPR, 4 FREG, 5 VREG; 68k 2 DREG, 3 AREG, 4 FREG), so
// a register name in an expression is the operand (type, number) at once.
// The low 16 bits are 0 when entered; the 68k parse step may set them.
struct AsmRegister : IdentRecord {
  uint32_t code;
  const char* name;
};

constexpr uint32_t asmRegisterCode(uint32_t type, uint32_t number) { return type << 24 | number << 16; }
constexpr uint32_t asmRegisterType(uint32_t code) { return code >> 24; }
constexpr uint32_t asmRegisterNumber(uint32_t code) { return (code >> 16) & 0xFF; }

}  // namespace qel
