// PowerPC emitters that refer to labels and to module globals, and the
// constant helpers built on the encoder. A placed label gets its final
// bits at once; an unplaced one gets a LabelRef and a field patchRefs
// completes. Module globals get a VarRef at the 16-bit offset field.
#pragma once
#include <cstdint>

#include "codegen/label.h"

namespace qel {

struct Variable;

// rD := v: li for -32767..32767, else addi rD,0,lo; addis rD,rD,ha
// (r0, which addis reads as 0: lis r0,hi; ori r0,r0,lo).
void loadImm32(int32_t rD, int32_t v);
// rD := rA + v: addi always, addis when v lies outside -32767..32767
// (r0 as destination of a wide v: addis r0,rA,ha; addic r0,r0,lo).
void addImm32(int32_t rD, int32_t rA, int32_t v);
// rD := rS / c (signed). For c other than 1 and 2..8192 the constant is
// loaded into rD first, or into r0 when rD is rS.
void divImm(int32_t rD, int32_t rS, int32_t c);

// b/ba/bl/bla to a label.
void branchLabel(Label* label, int32_t aa, int32_t lk);
// bc bo,bi to a label. A placed label farther than 0x7FFC bytes gets a
// short bc around a b (a linking or absolute bc: "too large distance").
void bcLabel(int32_t bo, int32_t bi, Label* label, int32_t aa, int32_t lk);
// rD := run-time address of a label: bl .+4; mflr rD; addi (and addis).
// rD is never r0, which addi reads as 0.
void loadLabelAddress(int32_t rD, Label* label);

// One instruction with a module global's current offset as displacement
// and a VarRef on its 16-bit field.
void varRefAddi(int32_t rD, int32_t rA, Variable* var);
void varRefLwz(int32_t rD, int32_t rA, Variable* var);
void varRefStw(int32_t rS, int32_t rA, Variable* var);
void varRefLfs(int32_t frD, int32_t rA, Variable* var);
void varRefLfd(int32_t frD, int32_t rA, Variable* var);
void varRefStfs(int32_t frS, int32_t rA, Variable* var);
void varRefStfd(int32_t frS, int32_t rA, Variable* var);

// The low half of v (sign-extended by addi) and the matching high half.
constexpr int32_t lo16(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFF); }
constexpr int32_t ha16(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>(((u >> 16) + ((u >> 15) & 1)) & 0xFFFF);
}

}  // namespace qel
