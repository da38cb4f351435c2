// The 68k back end.
//
// Its lowest layer is the instruction encoder (encoder.h): register
// numbers, size codes, displacements and immediates go in, one complete
// big-endian instruction comes out at the code buffer's write position.
// It knows nothing of labels, variables or relocations; whoever calls it
// records those for the words just appended. Above it sit the register
// names of the inline assembler (registers.h) and its mnemonic table
// (asm_table.h): per mnemonic an `AsmEntry68k` whose `AsmSizeTable`
// says, per size letter, which operand kinds are accepted and which
// handler emits the instruction.
//
// Exports:
//   encoder.h        putWord, putByte, briefExtWord, moveSizeField; the
//                    composers m68Add ... m68Scc; the per-mode encoders
//                    m68AddDnDn ... m68FmoveFpcrDec
//   registers.h      m68kRegisters, initRegs68k
//   asm_table.h      AsmEntry68k, AsmSizeTable, AsmTree68k, AsmHandler68k,
//                    AsmOperand68k; m68kMnemonics, initAsm68k,
//                    reverseRegMask
//   asm_parse        g_ops68k, installAsm68kParser (below)
//   newM68amiga      the back end's code-generator object (below)
#pragma once

#include "m68k/asm_table.h"
#include "m68k/encoder.h"
#include "m68k/registers.h"
#include "parser/parser.h"

namespace qel {

// The operands of one inline 68k statement, from in (behind the it_asm
// item) to the first item that is not an operand, rewritten at out into
// their canonical items; returns both positions. Every fault is a compile
// error.
Pos g_ops68k(Item* in, Item* out);

// Makes g_ops68k the parser's 68k operand parser.
void installAsm68kParser();

// The 68k back end's code-generator object (m68amiga, constructed through
// its initRegisterModel).
class codegen;
codegen* newM68amiga();

}  // namespace qel
