// The inline PowerPC assembler's two steps around the mnemonic table.
//
// At parse time ppcParseAsm (parserHooks.parseAsmPPC) rewrites the operand
// tokens behind an it_asm item in place: it_register, IT_VALUE (constant
// expressions folded, library functions as their vector offset), "(" base
// ")" after a displacement, it_var, it_label (named or local labels, which
// may be defined later) and ".", it_label, "(", base, [":", it_object], ")"
// for a member offset. At code generation ppc::doAsm matches them against
// the AsmEntry, fills codeState.asmOperands/asmDotFlag and runs the
// handler through callAsmHandlerPpc.
#pragma once

#include "parser/parser.h"
#include "ppc/asm_table.h"

namespace qel {

// in: the first token behind the mnemonic; out: the item behind the copied
// it_asm item. Returns the token that ends the operands and the next free
// output item.
Pos ppcParseAsm(Item* in, Item* out);
void callAsmHandlerPpc(AsmHandler handler);

}  // namespace qel
