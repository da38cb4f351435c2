// The code generator core.
//
// The central record is the `Label`: a code position and the list of
// forward references waiting for it. All code goes, strictly in sequence,
// into one bounds-checked buffer (code_buffer.h); emitters that refer to a
// label give it its final bits when it is placed and a LabelRef otherwise
// (label_refs.h), and `patchRefs` fills the references once, at the end.
// The back ends are reached only through the 84 slots of the `codegen`
// interface and the register model in codeState (codegen_interface.h).
//
// Exports:
//   label.h             Label, LabelRef
//   code_buffer.h       allocateCodeBuffer, codeOffset, emitWord..., alignCode,
//                       newLabel, setLabelHere, addLabelRef, addReloc,
//                       putLabelAddress, stringLabel, emitPooledStrings,
//                       patchRefs; RelocEntry, LineDebugEntry, StringLabel, VarRef
//   label_refs.h        loadImm32, addImm32, divImm, branchLabel, bcLabel,
//                       loadLabelAddress, varRefAddi ... varRefStfd
//   asm_register.h      AsmRegister (register names of both assemblers)
//   codegen_interface.h class codegen, operand kinds, iids, conds,
//                       packARXPO/packARXPX, RegUseEntry, CompareFusion
#pragma once

#include "codegen/asm_register.h"
#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/label_refs.h"

namespace qel {

// The driver's two calls into the core: codegen.doStatements(items, 0) over
// the whole item stream, and codegen.putGlobInit.
void compileStatements(Item* items);
void compileGlobInit();

}  // namespace qel
