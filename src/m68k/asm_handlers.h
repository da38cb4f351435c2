// The handlers of the inline 68k assembler's mnemonic table: each emits
// the one instruction of an accepted statement, reading the operands'
// fields from codeState.asmOperands.
#pragma once
#include <cstdint>

#include "m68k/asm_table.h"

namespace qel {

// Emits the statement of mnemonic family `table` at size code c (0 byte,
// 1 word, 2 long) whose operands have kinds k1 and k2 (unused ones 0). A
// combination the table accepts but the 68k has no instruction for is
// refused with "illegal operand".
void callAsmHandler68k(const AsmSizeTable& table, int32_t c, uint32_t k1, uint32_t k2);

}  // namespace qel
