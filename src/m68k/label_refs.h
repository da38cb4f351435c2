// 68k emitters that refer to labels and to module globals. Each emits one
// instruction through the encoder and records, at the exact offset of the
// field that depends on the label or variable, what completes it later:
// a LabelRef for patchRefs, a RelocEntry for an absolute address, or a
// VarRef for a module global whose data offset the linker fixes.
//
// Branch and PC-relative displacements count from the instruction's first
// extension word (its offset + 2). A placed label gets the shortest form
// that reaches it; an unplaced one the word form (Bcc, DBcc) or the long
// form (BSR). Variable operands are (base, var): the address register the
// global is reached through and its Variable; their displacement word is
// emitted as 0. Sizes are codes 0 byte, 1 word, 2 long; long where none is
// given.
#pragma once
#include <cstdint>

#include "codegen/label.h"

namespace qel {

struct Variable;

// BSR to a label; isLong forces BSR.L.
void bsrLabel68k(Label* label, int32_t isLong);
// Bcc (cc the 68k condition field, 0 BRA) and DBcc Dn to a label. A placed
// label out of the 16-bit range: "Too large distance".
void bccLabel68k(int32_t cc, Label* label);
void dbccLabel68k(int32_t cc, int32_t dn, Label* label);

// LEA label(PC),An when placed and near; MOVEA.L #label,An (relocated)
// when placed and far or not yet placed.
void labelRef68kLeaLabelAn(Label* label, int32_t an);

// MOVE.L label(PC),<dst>: always a LabelRef, even for a placed label.
void labelRef68kMoveLabelDn(Label* label, int32_t dn);
void labelRef68kMoveaLabelAn(Label* label, int32_t an);
void labelRef68kMoveLabelInd(Label* label, int32_t an);
void labelRef68kMoveLabelInc(Label* label, int32_t an);
void labelRef68kMoveLabelDec(Label* label, int32_t an);
void labelRef68kMoveLabelDisp(Label* label, int32_t an, int32_t d16);
void labelRef68kMoveLabelVar(Label* label, int32_t base, Variable* var);

// MOVE.L <src>,var
void varRef68kMoveDnVar(int32_t dn, int32_t base, Variable* var);
void varRef68kMoveAnVar(int32_t an, int32_t base, Variable* var);
void varRef68kMoveIndVar(int32_t an, int32_t base, Variable* var);
void varRef68kMoveIncVar(int32_t an, int32_t base, Variable* var);
void varRef68kMoveDecVar(int32_t an, int32_t base, Variable* var);
void varRef68kMoveDispVar(int32_t an, int32_t d16, int32_t base, Variable* var);
void varRef68kMoveVarVar(int32_t base1, Variable* var1, int32_t base2, Variable* var2);
void varRef68kMoveIdxVar(int32_t an, int32_t xn, int32_t scale, int32_t d8, int32_t base, Variable* var);
// imm 0 is CLR.L var.
void varRef68kMoveImmVar(int32_t imm, int32_t base, Variable* var);
void varRef68kClrVar(int32_t base, Variable* var);
// MOVE var,<dst>
void varRef68kMoveVarDn(int32_t base, Variable* var, int32_t dn);
void varRef68kMoveaVarAn(int32_t base, Variable* var, int32_t an);
void varRef68kMoveVarInd(int32_t size, int32_t base, Variable* var, int32_t an);
void varRef68kMoveVarInc(int32_t base, Variable* var, int32_t an);
void varRef68kMoveVarDec(int32_t base, Variable* var, int32_t an);
void varRef68kMoveVarDisp(int32_t size, int32_t base, Variable* var, int32_t an, int32_t d16);
void varRef68kMoveVarIdx(int32_t size, int32_t base, Variable* var, int32_t an, int32_t xn, int32_t scale,
                         int32_t d8);
void varRef68kLeaVarAn(int32_t base, Variable* var, int32_t an);
// Compares; CMPI of 0 is TST.
void varRef68kCmpiImmVar(int32_t imm, int32_t base, Variable* var);
void varRef68kTstVar(int32_t base, Variable* var);
void varRef68kCmpVarDn(int32_t base, Variable* var, int32_t dn);
void varRef68kCmpaVarAn(int32_t base, Variable* var, int32_t an);
// Arithmetic; SUBI/ADDI of 1-8 are SUBQ/ADDQ.
void varRef68kSubiImmVar(int32_t imm, int32_t base, Variable* var);
void varRef68kSubqImmVar(int32_t q, int32_t base, Variable* var);
void varRef68kSubDnVar(int32_t dn, int32_t base, Variable* var);
void varRef68kSubVarDn(int32_t base, Variable* var, int32_t dn);
void varRef68kSubaVarAn(int32_t base, Variable* var, int32_t an);
void varRef68kAddiImmVar(int32_t imm, int32_t base, Variable* var);
void varRef68kAddqImmVar(int32_t q, int32_t base, Variable* var);
void varRef68kAddDnVar(int32_t dn, int32_t base, Variable* var);
void varRef68kAddVarDn(int32_t base, Variable* var, int32_t dn);
void varRef68kAddaVarAn(int32_t base, Variable* var, int32_t an);
// FMOVE.fmt var,FPn and FPn,var (fmt the 68881 format: 0 L, 1 S, 2 X,
// 3 P, 4 W, 5 D, 6 B).
void varRef68kFmoveVarFp(int32_t fmt, int32_t base, Variable* var, int32_t fpn);
void varRef68kFmoveFpVar(int32_t fmt, int32_t fpn, int32_t base, Variable* var);

}  // namespace qel
