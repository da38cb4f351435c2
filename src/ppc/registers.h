// PowerPC register names of the inline assembler: R0-R31 (type 1, general),
// F0-F31 (type 4, float), V0-V31 (type 5, vector). They are entered
// for every CPU so the names are reserved whatever the target.
#pragma once
#include <span>

#include "codegen/asm_register.h"

namespace qel {

constexpr int kPpcRegisterCount = 96;

// R0-R31, F0-F31, V0-V31, then a record of kind 0.
std::span<AsmRegister> ppcRegisters();

// Stores every register record at ident1 of its name.
void initRegsPpc();

}  // namespace qel
