// 68k register names of the inline assembler: D0-D7 (type 2, the 68k
// kindDREG), A0-A7 (type 3, kindAREG), FP0-FP7 (type 4, kindFREG). They are
// entered for every CPU so the names are reserved whatever the target.
#pragma once
#include <span>

#include "codegen/asm_register.h"

namespace qel {

constexpr int k68kRegisterCount = 24;

// D0-D7, A0-A7, FP0-FP7, then a record of kind 0.
std::span<AsmRegister> m68kRegisters();

// Stores every register record at ident1 of its name.
void initRegs68k();

}  // namespace qel
