// The code generator core.
//
// The central record is the `Label` (label.h): a code position and the
// list of forward references waiting for it. All code goes, strictly in
// sequence, into one bounds-checked buffer (code_buffer.h); emitters that
// refer to a label give it its final bits when it is placed and a LabelRef
// otherwise, and `patchRefs` fills the references once, at the end. The
// back ends are reached only through the 84 slots of the `codegen`
// interface and the register model in codeState (codegen_interface.h).
//
// The layers, each using only those below it:
//   1. the code buffer (code_buffer.h): words, labels, relocations, the
//      string pool and patchRefs; it knows no CPU.
//   2. the CPU encoders (ppc/encoder.h, m68k/encoder.h): one instruction
//      from its fields, appended to the code buffer; no labels.
//   3. the label-reference emitters of each CPU (ppc/label_refs.h): an
//      instruction that refers to a label or a module global, with the
//      LabelRef or VarRef it needs, and the constant sequences.
//   4. the core (this folder's slots 0-29) and the back ends (ppc/backend.h,
//      m68k/), which emit through layers 2 and 3.
//
// Exports:
//   label.h             Label, LabelRef
//   code_buffer.h       allocateCodeBuffer, codeOffset, emitWord..., alignCode,
//                       newLabel, setLabelHere, addLabelRef, addReloc,
//                       putLabelAddress, stringLabel, emitPooledStrings,
//                       patchRefs; RelocEntry, LineDebugEntry, StringLabel, VarRef
//   asm_register.h      AsmRegister, AsmRegisterTable (register names of
//                       both assemblers)
//   codegen_interface.h class codegen, operand kinds, iids, conds,
//                       packARXPO/packARXPX, RegUseEntry, CompareFusion
//   core.h              placeLabel, clearRegCache, addLineDebug,
//                       collectRegCandidates, sortByWeight
//   inline_data.h       compileInlineData (CHAR, INT, LONG, FLOAT, DOUBLE, WIDE)
//   (below)             compileStatements, compileGlobInit
//
// The statement side of the core: statements.cpp walks a run statement by
// statement (codegen::doStatements); procedure.cpp compiles a procedure
// (doProc, doEndObjects); loops.cpp, conditions.cpp and select.cpp the
// loops, IF and SELECT; compile_phases.cpp gives the driver its two
// code-generation phases.
#pragma once

#include "codegen/asm_register.h"
#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "codegen/inline_data.h"
#include "codegen/label.h"

namespace qel {

// The driver's two calls into the core: codegen.doStatements(items, 0) over
// the whole item stream, and codegen.putGlobInit.
void compileStatements(Item* items);
void compileGlobInit();

}  // namespace qel
