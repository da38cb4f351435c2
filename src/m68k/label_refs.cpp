// The 68k label and variable reference emitters (label_refs.h).
#include "m68k/label_refs.h"

#include "codegen/code_buffer.h"
#include "m68k/encoder.h"
#include "support/reports.h"

namespace qel {

namespace {

constexpr int32_t kLong = 2;
constexpr int32_t kModeDisp = 5;  // d16(An)
// As the destination mode of a MOVE this makes the instruction MOVEA, which leaves the condition
// codes alone.
constexpr int32_t kModeAn = 1;

// Position 0 is the mark of a label that has no place yet; the callers then record a LabelRef
// instead of computing a distance.
bool placed(const Label* l) { return l->position != 0; }

// The distance from the first extension word of an instruction that
// starts here.
int32_t distanceFromHere(const Label* l) { return l->position - (codeOffset() + 2); }

int32_t magnitude(int32_t d) { return d < 0 ? -d : d; }

// A VarRef `at` bytes into the instruction that starts here.
void varRefAt(Variable* var, int32_t at) { addVarRef(var, codeOffset() + at); }

// Call it before emitting, while codeOffset() is still the offset of the opcode. A MOVE puts the
// source's extension word ahead of the destination's, so + 2 holds for every destination mode.
void pcRefHere(Label* label) { addLabelRef(label, codeOffset() + 2, refPcRel16); }

}  // namespace

void bsrLabel68k(Label* label, int32_t isLong) {
  if (placed(label)) {
    // Taken before anything is emitted, since it depends on codeOffset(). A BSR at 100 to a label
    // at 40 gives 40 - 102 = -62, which goes out as BSR.W unless isLong is set.
    int32_t d = distanceFromHere(label);
    if (isLong == 0 && magnitude(d) < 0x7FFF)
      m68BsrW(d);
    else
      m68BsrL(d);
    return;
  }
  // The distance is unknown, so a full 32-bit field is reserved; the reference kind has to match
  // the width of the form emitted next.
  addLabelRef(label, codeOffset() + 2, refPcRel32);
  m68BsrL(0);
}

void bccLabel68k(int32_t cc, Label* label) {
  if (placed(label)) {
    // A branch at 200 to a label at 100 gives 100 - 202 = -102 and takes the short form; to a
    // label at 72 it gives -130 and takes the word form.
    int32_t d = distanceFromHere(label);
    // A placed label lies behind, so d is never 0 or -1, which would read
    // as the word and long forms.
    if (magnitude(d) < 0x80)
      m68BccS(cc, d);
    else if (magnitude(d) < 0x7FFF)
      m68BccW(cc, d);
    else
      reportError("Too large distance", labelName(label));
    return;
  }
  addLabelRef(label, codeOffset() + 2, refPcRel16);
  m68BccW(cc, 0);
}

void dbccLabel68k(int32_t cc, int32_t dn, Label* label) {
  // DBcc exists only with a 16-bit displacement, so there is no shorter or longer form to choose
  // as for Bcc.
  if (placed(label)) {
    int32_t d = distanceFromHere(label);
    if (magnitude(d) > 0x7FFF) reportError("Too large distance", labelName(label));
    m68Dbcc(cc, dn, d);
    return;
  }
  addLabelRef(label, codeOffset() + 2, refPcRel16);
  m68Dbcc(cc, dn, 0);
}

void labelRef68kLeaLabelAn(Label* label, int32_t an) {
  // Kept in a variable because addReloc below runs after the instruction is out, when codeOffset()
  // has moved on. Both forms have their field here: the displacement word of LEA and the immediate
  // longword of MOVEA.L.
  int32_t site = codeOffset() + 2;
  if (placed(label)) {
    int32_t d = label->position - site;
    if (magnitude(d) < 0x8000) {
      m68LeaPcAn(d, an);
      return;
    }
    // The immediate is the label's offset in the code, which becomes an address only through the
    // relocation recorded for it.
    m68MoveImm(kLong, an, kModeAn, label->position);
    addReloc(site);
    return;
  }
  addLabelRef(label, site, refAbsolute32);
  m68MoveImm(kLong, an, kModeAn, 0);
}

void labelRef68kMoveLabelDn(Label* label, int32_t dn) {
  pcRefHere(label);
  m68MovePcDn(kLong, 0, dn);
}
void labelRef68kMoveaLabelAn(Label* label, int32_t an) {
  pcRefHere(label);
  m68MoveaPcAn(kLong, 0, an);
}
void labelRef68kMoveLabelInd(Label* label, int32_t an) {
  pcRefHere(label);
  m68MovePcInd(kLong, 0, an);
}
void labelRef68kMoveLabelInc(Label* label, int32_t an) {
  pcRefHere(label);
  m68MovePcInc(kLong, 0, an);
}
void labelRef68kMoveLabelDec(Label* label, int32_t an) {
  pcRefHere(label);
  m68MovePcDec(kLong, 0, an);
}
void labelRef68kMoveLabelDisp(Label* label, int32_t an, int32_t d16) {
  pcRefHere(label);
  m68MovePcDisp(kLong, 0, an, d16);
}
void labelRef68kMoveLabelVar(Label* label, int32_t base, Variable* var) {
  pcRefHere(label);
  // The PC displacement of the source fills bytes 2 and 3, so the variable's displacement word
  // follows at 4.
  varRefAt(var, 4);
  m68MovePcDisp(kLong, 0, base, 0);
}

void varRef68kMoveDnVar(int32_t dn, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68MoveDnDisp(kLong, dn, base, 0);
}
void varRef68kMoveAnVar(int32_t an, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68MoveAnDisp(kLong, an, base, 0);
}
void varRef68kMoveIndVar(int32_t an, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68MoveIndDisp(kLong, an, base, 0);
}
void varRef68kMoveIncVar(int32_t an, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68MoveIncDisp(kLong, an, base, 0);
}
void varRef68kMoveDecVar(int32_t an, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68MoveDecDisp(kLong, an, base, 0);
}
// The source's d16 comes first and is final; only the destination's word at 4 waits for the
// linker.
void varRef68kMoveDispVar(int32_t an, int32_t d16, int32_t base, Variable* var) {
  varRefAt(var, 4);
  m68MoveDispDisp(kLong, an, d16, base, 0);
}
// Both displacement words stay open, so one instruction gets two records: the source at 2, the
// destination at 4.
void varRef68kMoveVarVar(int32_t base1, Variable* var1, int32_t base2, Variable* var2) {
  varRefAt(var1, 2);
  varRefAt(var2, 4);
  m68MoveDispDisp(kLong, base1, 0, base2, 0);
}
// The index extension word, with xn, scale and d8, sits at 2 and pushes the variable's word to 4.
void varRef68kMoveIdxVar(int32_t an, int32_t xn, int32_t scale, int32_t d8, int32_t base, Variable* var) {
  varRefAt(var, 4);
  m68MoveIdxDisp(kLong, an, xn, scale, d8, base, 0);
}
void varRef68kMoveImmVar(int32_t imm, int32_t base, Variable* var) {
  // Must leave before the record is made: CLR.L has its displacement at 2, while in MOVE.L #imm it
  // comes behind the opcode and four immediate bytes, at 6.
  if (imm == 0) return varRef68kClrVar(base, var);
  varRefAt(var, 6);
  m68MoveLImmDisp(imm, base, 0);
}
void varRef68kClrVar(int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68ClrDisp(kLong, base, 0);
}

void varRef68kMoveVarDn(int32_t base, Variable* var, int32_t dn) {
  varRefAt(var, 2);
  m68MoveDispDn(kLong, base, 0, dn);
}
void varRef68kMoveaVarAn(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68MoveaDispAn(kLong, base, 0, an);
}
void varRef68kMoveVarInd(int32_t size, int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68MoveDispInd(size, base, 0, an);
}
void varRef68kMoveVarInc(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68MoveDispInc(kLong, base, 0, an);
}
void varRef68kMoveVarDec(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68MoveDispDec(kLong, base, 0, an);
}
// The variable is the source here, so its word is at 2 whatever the size, and the final d16
// follows it.
void varRef68kMoveVarDisp(int32_t size, int32_t base, Variable* var, int32_t an, int32_t d16) {
  varRefAt(var, 2);
  m68MoveDispDisp(size, base, 0, an, d16);
}
void varRef68kMoveVarIdx(int32_t size, int32_t base, Variable* var, int32_t an, int32_t xn, int32_t scale,
                         int32_t d8) {
  varRefAt(var, 2);
  m68MoveDispIdx(size, base, 0, an, xn, scale, d8);
}
void varRef68kLeaVarAn(int32_t base, Variable* var, int32_t an) {
  // Not through m68LeaDispAn: with base = an and the displacement 0 it
  // would emit nothing, and the linker's offset would have no field.
  varRefAt(var, 2);
  // Supplies the opcode word only; the displacement field recorded above is the zero word appended
  // next.
  m68Lea(an, kModeDisp, base);
  putWord(0);
}

void varRef68kCmpiImmVar(int32_t imm, int32_t base, Variable* var) {
  // TST sets N and Z from the operand and clears V and C, just as a compare with 0 does, so a
  // following Bcc decides alike.
  if (imm == 0) return varRef68kTstVar(base, var);
  varRefAt(var, 6);
  m68CmpiLImmDisp(imm, base, 0);
}
void varRef68kTstVar(int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68TstDisp(kLong, base, 0);
}
void varRef68kCmpVarDn(int32_t base, Variable* var, int32_t dn) {
  varRefAt(var, 2);
  m68CmpDispDn(kLong, base, 0, dn);
}
void varRef68kCmpaVarAn(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68CmpaDispAn(kLong, base, 0, an);
}

void varRef68kSubiImmVar(int32_t imm, int32_t base, Variable* var) {
  // The quick form holds 1 to 8; 0 and negative values keep the immediate form. With 8 the
  // instruction is 4 bytes long with its field at 2, with 9 it is 8 bytes long with its field at
  // 6.
  if (imm >= 1 && imm <= 8) return varRef68kSubqImmVar(imm, base, var);
  varRefAt(var, 6);
  m68SubiLImmDisp(imm, base, 0);
}
// q has to be 1 to 8, as the instruction has only three bits for it and 8 is coded as 0.
void varRef68kSubqImmVar(int32_t q, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68SubqImmDisp(kLong, q, base, 0);
}
void varRef68kSubDnVar(int32_t dn, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68SubDnDisp(kLong, dn, base, 0);
}
void varRef68kSubVarDn(int32_t base, Variable* var, int32_t dn) {
  varRefAt(var, 2);
  m68SubDispDn(kLong, base, 0, dn);
}
void varRef68kSubaVarAn(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68SubaDispAn(kLong, base, 0, an);
}
void varRef68kAddiImmVar(int32_t imm, int32_t base, Variable* var) {
  // A negative value is not turned into SUBQ: adding -4 stays ADDI.L with the field at 6.
  if (imm >= 1 && imm <= 8) return varRef68kAddqImmVar(imm, base, var);
  varRefAt(var, 6);
  m68AddiLImmDisp(imm, base, 0);
}
void varRef68kAddqImmVar(int32_t q, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68AddqImmDisp(kLong, q, base, 0);
}
void varRef68kAddDnVar(int32_t dn, int32_t base, Variable* var) {
  varRefAt(var, 2);
  m68AddDnDisp(kLong, dn, base, 0);
}
void varRef68kAddVarDn(int32_t base, Variable* var, int32_t dn) {
  varRefAt(var, 2);
  m68AddDispDn(kLong, base, 0, dn);
}
void varRef68kAddaVarAn(int32_t base, Variable* var, int32_t an) {
  varRefAt(var, 2);
  m68AddaDispAn(kLong, base, 0, an);
}

void varRef68kFmoveVarFp(int32_t fmt, int32_t base, Variable* var, int32_t fpn) {
  // A floating-point instruction has a command word behind its opcode, so the displacement is at 4
  // even with a single memory operand.
  varRefAt(var, 4);
  // Coprocessor 1 with the operand mode d16(An); base 4 gives 0xF22C.
  putWord(0xF228 | (base & 7));
  // Memory to register, with the format in bits 10-12 and FPn in bits 7-9: format 5 into FP1 gives
  // 0x4000 + 0x1400 + 0x80 = 0x5480.
  putWord(0x4000 | (fmt & 7) << 10 | (fpn & 7) << 7);
  putWord(0);
}
void varRef68kFmoveFpVar(int32_t fmt, int32_t fpn, int32_t base, Variable* var) {
  varRefAt(var, 4);
  putWord(0xF228 | (base & 7));
  // The direction differs from the load, register to memory, while format and register keep their
  // places: FP0 in format 5 gives 0x7400.
  putWord(0x6000 | (fmt & 7) << 10 | (fpn & 7) << 7);
  putWord(0);
}

}  // namespace qel
