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
//   code_buffer.h       allocateCodeBuffer, codeOffset, emitWord..., alignCode,
//                       newLabel, setLabelHere, addLabelRef, addReloc,
//                       putLabelAddress, stringLabel, emitPooledStrings,
//                       patchRefs; RelocEntry, LineDebugEntry, StringLabel, VarRef
//   label_refs.h        loadImm32, addImm32, divImm, branchLabel, bcLabel,
//                       loadLabelAddress, varRefAddi ... varRefStfd
//   asm_register.h      AsmRegister (register names of both assemblers)
//   codegen_interface.h class codegen, operand kinds, iids, conds,
//                       packARXPO/packARXPX, RegUseEntry, CompareFusion
//   core.h              placeLabel, clearRegCache, addLineDebug,
//                       collectRegCandidates, sortByWeight
//   inline_data.h       compileInlineData (CHAR, INT, LONG, FLOAT, DOUBLE, WIDE)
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
#include "codegen/label_refs.h"
