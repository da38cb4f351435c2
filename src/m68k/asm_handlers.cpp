// The handlers of the inline 68k assembler. The table has already said
// which sizes and operand kinds a mnemonic takes; here each accepted cell
// becomes its encoder call: MOVE, ADD, SUB, CMP to An take the address
// forms, an immediate source the per-size immediate encoders, a variable
// whose offset the linker fixes the variable-reference emitters, a label
// the label-reference and branch emitters.
#include "m68k/asm_handlers.h"

#include "codegen/label.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

using H = AsmHandler68k;

// One operand's fields, by its kind.
struct Opnd {
  // A kind of 0 means that the statement has no such operand. take() fills just the fields that
  // belong to the kind; the others keep these defaults, so a field may be read only after its kind
  // has been tested.
  uint32_t kind = 0;
  int32_t r = 0;  // register, base register
  int32_t d16 = 0;
  int32_t xn = 0, scale = 1, d8 = 0;
  int32_t value = 0;
  Variable* var = nullptr;
  Label* label = nullptr;
};

// Reads one operand in the order in which parseAsmOperand68k stored its fields, and moves f past
// them so that the next call finds the next operand. For "MOVE.L 8(A0),D1" the array holds the
// base register, 8 and the data register: the first call consumes two entries, the second one.
// Both functions must change together.
Opnd take(const intptr_t*& f, uint32_t kind) {
  Opnd o;
  o.kind = kind;
  auto i32 = [](intptr_t v) { return static_cast<int32_t>(v); };
  switch (kind) {
    case asm68Disp: o.r = i32(f[0]); o.d16 = i32(f[1]); f += 2; break;
    case asm68Var: o.r = i32(f[0]); o.var = reinterpret_cast<Variable*>(f[1]); f += 2; break;
    case asm68Idx:
      o.r = i32(f[0]); o.xn = i32(f[1]); o.scale = i32(f[2]); o.d8 = i32(f[3]);
      f += 4;
      break;
    case asm68Imm: o.value = i32(f[0]); f += 1; break;
    case asm68Label:
      // The parser stored the pointer as an IdentRecord*, so it is first turned back into exactly
      // that type. The static_cast then adjusts it to the derived record; reinterpreting the
      // integer directly as a label would skip that adjustment.
      o.label = static_cast<LabelRecord*>(reinterpret_cast<IdentRecord*>(f[0]));
      f += 1;
      break;
    // Dn, An, (An), (An)+ and -(An) each carry a single register number, and the kind alone tells
    // them apart.
    default: o.r = i32(f[0]); f += 1; break;
  }
  return o;
}

// A cell the table accepts for which the 68k has no encoding.
[[noreturn]] void refuse() { reportError("illegal operand"); }

// The per-size immediate encoders of one instruction (B, W, L); null where
// the 68k has no such form.
struct ImmForms {
  // The immediate value is the first argument in each form, followed by the destination's fields
  // in Opnd order: base and displacement for disp; base, index, scale and displacement for idx.
  void (*dn)(int32_t, int32_t);
  void (*ind)(int32_t, int32_t);
  void (*inc)(int32_t, int32_t);
  void (*dec)(int32_t, int32_t);
  void (*disp)(int32_t, int32_t, int32_t);
  void (*idx)(int32_t, int32_t, int32_t, int32_t, int32_t);
};

// clang-format off
constexpr ImmForms moveImm[3] = {
    {m68MoveBImmDn, m68MoveBImmInd, nullptr, nullptr, m68MoveBImmDisp, m68MoveBImmIdx},
    {m68MoveWImmDn, m68MoveWImmInd, m68MoveWImmInc, m68MoveWImmDec, m68MoveWImmDisp, m68MoveWImmIdx},
    {m68MoveLImmDn, m68MoveLImmInd, m68MoveLImmInc, m68MoveLImmDec, m68MoveLImmDisp, m68MoveLImmIdx}};
// The rows of these tables are indexed by the size code, 0 byte, 1 word, 2 long, so their order is
// fixed. The columns follow the fields of ImmForms; dn, ind, inc and dec share one type, so the
// compiler would not notice two of them exchanged.
constexpr ImmForms addiImm[3] = {
    {m68AddiBImmDn, m68AddiBImmInd, nullptr, nullptr, m68AddiBImmDisp, m68AddiBImmIdx},
    {m68AddiWImmDn, m68AddiWImmInd, m68AddiWImmInc, m68AddiWImmDec, m68AddiWImmDisp, m68AddiWImmIdx},
    {m68AddiLImmDn, m68AddiLImmInd, m68AddiLImmInc, m68AddiLImmDec, m68AddiLImmDisp, m68AddiLImmIdx}};
constexpr ImmForms subiImm[3] = {
    {m68SubiBImmDn, m68SubiBImmInd, nullptr, nullptr, m68SubiBImmDisp, m68SubiBImmIdx},
    {m68SubiWImmDn, m68SubiWImmInd, m68SubiWImmInc, m68SubiWImmDec, m68SubiWImmDisp, m68SubiWImmIdx},
    {m68SubiLImmDn, m68SubiLImmInd, m68SubiLImmInc, m68SubiLImmDec, m68SubiLImmDisp, m68SubiLImmIdx}};
constexpr ImmForms cmpiImm[3] = {
    {m68CmpiBImmDn, m68CmpiBImmInd, m68CmpiBImmInc, nullptr, m68CmpiBImmDisp, m68CmpiBImmIdx},
    {m68CmpiWImmDn, m68CmpiWImmInd, m68CmpiWImmInc, m68CmpiWImmDec, m68CmpiWImmDisp, m68CmpiWImmIdx},
    {m68CmpiLImmDn, m68CmpiLImmInd, m68CmpiLImmInc, m68CmpiLImmDec, m68CmpiLImmDisp, m68CmpiLImmIdx}};
constexpr ImmForms andiImm[3] = {
    {m68AndiBImmDn, m68AndiBImmInd, nullptr, nullptr, m68AndiBImmDisp, m68AndiBImmIdx},
    {m68AndiWImmDn, m68AndiWImmInd, nullptr, nullptr, m68AndiWImmDisp, m68AndiWImmIdx},
    {m68AndiLImmDn, m68AndiLImmInd, m68AndiLImmInc, m68AndiLImmDec, m68AndiLImmDisp, m68AndiLImmIdx}};
constexpr ImmForms oriImm[3] = {
    {m68OriBImmDn, m68OriBImmInd, nullptr, nullptr, m68OriBImmDisp, m68OriBImmIdx},
    {m68OriWImmDn, m68OriWImmInd, nullptr, nullptr, m68OriWImmDisp, m68OriWImmIdx},
    {m68OriLImmDn, m68OriLImmInd, m68OriLImmInc, m68OriLImmDec, m68OriLImmDisp, m68OriLImmIdx}};
constexpr ImmForms eoriImm[3] = {
    {m68EoriBImmDn, m68EoriBImmInd, nullptr, nullptr, m68EoriBImmDisp, m68EoriBImmIdx},
    {m68EoriWImmDn, m68EoriWImmInd, m68EoriWImmInc, m68EoriWImmDec, m68EoriWImmDisp, m68EoriWImmIdx},
    {m68EoriLImmDn, m68EoriLImmInd, m68EoriLImmInc, m68EoriLImmDec, m68EoriLImmDisp, m68EoriLImmIdx}};
// clang-format on

void immTo(const ImmForms& f, int32_t v, const Opnd& b) {
  // A null encoder leaves the switch by its break and ends in refuse(), as does a kind without a
  // case. An, variable and label destinations have no entry in ImmForms, so callers that support
  // them must branch off before coming here.
  switch (b.kind) {
    case asm68Dn: if (f.dn) return f.dn(v, b.r); break;
    case asm68Ind: if (f.ind) return f.ind(v, b.r); break;
    case asm68Inc: if (f.inc) return f.inc(v, b.r); break;
    case asm68Dec: if (f.dec) return f.dec(v, b.r); break;
    case asm68Disp: if (f.disp) return f.disp(v, b.r, b.d16); break;
    case asm68Idx: if (f.idx) return f.idx(v, b.r, b.xn, b.scale, b.d8); break;
    default: break;
  }
  refuse();
}

// The destination of a size-first encoder family F with the source's
// arguments given: F##Dn(args, Dn) ... F##Idx(args, An, Xn, scale, d8).
#define TO_EA(F, ...)                                                   \
  switch (b.kind) {                                                     \
    case asm68Dn: F##Dn(__VA_ARGS__, b.r); return;                      \
    case asm68Ind: F##Ind(__VA_ARGS__, b.r); return;                    \
    case asm68Inc: F##Inc(__VA_ARGS__, b.r); return;                    \
    case asm68Dec: F##Dec(__VA_ARGS__, b.r); return;                    \
    case asm68Disp: F##Disp(__VA_ARGS__, b.r, b.d16); return;           \
    case asm68Idx: F##Idx(__VA_ARGS__, b.r, b.xn, b.scale, b.d8); return; \
    default: break;                                                     \
  }

// The source of an encoder family whose destination is a register: F is
// the stem, T the destination token, then the destination register.
#define FROM_EA(F, T, dst)                                                  \
  switch (a.kind) {                                                         \
    case asm68Dn: F##Dn##T(c, a.r, dst); return;                            \
    case asm68An: F##An##T(c, a.r, dst); return;                            \
    case asm68Ind: F##Ind##T(c, a.r, dst); return;                          \
    case asm68Inc: F##Inc##T(c, a.r, dst); return;                          \
    case asm68Dec: F##Dec##T(c, a.r, dst); return;                          \
    case asm68Disp: F##Disp##T(c, a.r, a.d16, dst); return;                 \
    case asm68Idx: F##Idx##T(c, a.r, a.xn, a.scale, a.d8, dst); return;     \
    default: break;                                                         \
  }

// One operand of a size-first family with every memory form.
#define ONE_EA(F)                                                        \
  switch (a.kind) {                                                      \
    case asm68Dn: F##Dn(c, a.r); return;                                 \
    case asm68Ind: F##Ind(c, a.r); return;                               \
    case asm68Inc: F##Inc(c, a.r); return;                               \
    case asm68Dec: F##Dec(c, a.r); return;                               \
    case asm68Disp: F##Disp(c, a.r, a.d16); return;                      \
    case asm68Idx: F##Idx(c, a.r, a.xn, a.scale, a.d8); return;          \
    default: break;                                                      \
  }

// ---- Data movement

void moveToAn(int32_t c, const Opnd& a, int32_t an) {
  if (c == 0) refuse();  // no byte MOVEA
  // These three sources are handled first because FROM_EA has no case for them. The immediate
  // encoders are separate per size; the variable and label emitters receive no size code.
  switch (a.kind) {
    case asm68Imm: return c == 2 ? m68MoveaLImmAn(a.value, an) : m68MoveaWImmAn(a.value, an);
    case asm68Var: return varRef68kMoveaVarAn(a.r, a.var, an);
    case asm68Label: return labelRef68kMoveaLabelAn(a.label, an);
    default: break;
  }
  // The macro pastes the encoder's name from stem, source form and destination, and uses c and a
  // of the enclosing function. "MOVEA.W (A0)+,A1" becomes m68MoveaIncAn(1, a.r, an). A source it
  // does not know falls through to the refusal.
  FROM_EA(m68Movea, An, an)
  refuse();
}

// Stores to a variable whose offset is not known yet. The emitters get the base register and the
// Variable itself, so that the reference can be completed later. When the source is such a
// variable too, one emitter takes both pairs, as the instruction then holds two open
// displacements.
void moveToVar(const Opnd& a, const Opnd& b) {
  switch (a.kind) {
    case asm68Dn: return varRef68kMoveDnVar(a.r, b.r, b.var);
    case asm68An: return varRef68kMoveAnVar(a.r, b.r, b.var);
    case asm68Ind: return varRef68kMoveIndVar(a.r, b.r, b.var);
    case asm68Inc: return varRef68kMoveIncVar(a.r, b.r, b.var);
    case asm68Dec: return varRef68kMoveDecVar(a.r, b.r, b.var);
    case asm68Disp: return varRef68kMoveDispVar(a.r, a.d16, b.r, b.var);
    case asm68Var: return varRef68kMoveVarVar(a.r, a.var, b.r, b.var);
    case asm68Idx: return varRef68kMoveIdxVar(a.r, a.xn, a.scale, a.d8, b.r, b.var);
    case asm68Imm: return varRef68kMoveImmVar(a.value, b.r, b.var);
    case asm68Label: return labelRef68kMoveLabelVar(a.label, b.r, b.var);
    default: refuse();
  }
}

void move(int32_t c, const Opnd& a, const Opnd& b) {
  // An and variable destinations must leave here, before the switch: TO_EA and immTo have no case
  // for them and would let them run into the refusal.
  if (b.kind == asm68An) return moveToAn(c, a, b.r);
  if (b.kind == asm68Var) return moveToVar(a, b);
  switch (a.kind) {
    // TO_EA returns when the destination matches. The break behind it is reached for other
    // destinations and leads to the refusal at the end, so it must stay in each of these cases.
    case asm68Dn: TO_EA(m68MoveDn, c, a.r) break;
    case asm68An: TO_EA(m68MoveAn, c, a.r) break;
    case asm68Ind: TO_EA(m68MoveInd, c, a.r) break;
    case asm68Inc: TO_EA(m68MoveInc, c, a.r) break;
    case asm68Dec: TO_EA(m68MoveDec, c, a.r) break;
    case asm68Disp: TO_EA(m68MoveDisp, c, a.r, a.d16) break;
    case asm68Idx: TO_EA(m68MoveIdx, c, a.r, a.xn, a.scale, a.d8) break;
    case asm68Imm: return immTo(moveImm[c], a.value, b);
    case asm68Var:
      // The forms for (An), displacement and index take the size code; those for Dn, (An)+ and
      // -(An) do not. A new caller cannot pass a size through the latter.
      switch (b.kind) {
        case asm68Dn: return varRef68kMoveVarDn(a.r, a.var, b.r);
        case asm68Ind: return varRef68kMoveVarInd(c, a.r, a.var, b.r);
        case asm68Inc: return varRef68kMoveVarInc(a.r, a.var, b.r);
        case asm68Dec: return varRef68kMoveVarDec(a.r, a.var, b.r);
        case asm68Disp: return varRef68kMoveVarDisp(c, a.r, a.var, b.r, b.d16);
        case asm68Idx: return varRef68kMoveVarIdx(c, a.r, a.var, b.r, b.xn, b.scale, b.d8);
        default: break;
      }
      break;
    case asm68Label:
      // The source is the label's address, not the memory behind it, and no size code is passed.
      // An indexed destination has no emitter and is refused.
      switch (b.kind) {
        case asm68Dn: return labelRef68kMoveLabelDn(a.label, b.r);
        case asm68Ind: return labelRef68kMoveLabelInd(a.label, b.r);
        case asm68Inc: return labelRef68kMoveLabelInc(a.label, b.r);
        case asm68Dec: return labelRef68kMoveLabelDec(a.label, b.r);
        case asm68Disp: return labelRef68kMoveLabelDisp(a.label, b.r, b.d16);
        default: break;
      }
      break;
    default: break;
  }
  refuse();
}

// LEA computes an address without touching memory, so (An)+ and -(An), which would change the
// register, make no sense as its source. The caller passes the destination as a bare number; its
// kind is not looked at here.
void lea(const Opnd& a, int32_t an) {
  switch (a.kind) {
    case asm68Ind: return m68LeaIndAn(a.r, an);
    case asm68Disp: return m68LeaDispAn(a.r, a.d16, an);
    case asm68Var: return varRef68kLeaVarAn(a.r, a.var, an);
    case asm68Label: return labelRef68kLeaLabelAn(a.label, an);
    default: refuse();
  }
}

// The memory operand decides the direction: in the first two tests memory is the source and b
// holds the register mask, in the last two the roles are exchanged.
void movem(int32_t c, const Opnd& a, const Opnd& b) {
  if (a.kind == asm68Ind) return m68MovemIndRegs(c, a.r, static_cast<int32_t>(reverseRegMask(b.value)));
  if (a.kind == asm68Inc) return m68MovemIncRegs(c, a.r, static_cast<int32_t>(reverseRegMask(b.value)));
  if (b.kind == asm68Ind) return m68MovemRegsInd(c, static_cast<int32_t>(reverseRegMask(a.value)), b.r);
  // The 68k wants the mask for -(An) in the opposite bit order from the other modes. The operand
  // arrives in the -(An) order, D0 in bit 15, so it is used unreversed here: D0 alone stays
  // 0x8000, while the other three forms need 0x0001. The AND drops bits above the 16-bit mask
  // word.
  if (b.kind == asm68Dec) return m68MovemRegsDec(c, a.value & 0xFFFF, b.r);
  refuse();
}

// An exchange is symmetric, yet the mixed form is taken with the data register first; An before Dn
// is refused, not turned around.
void exg(const Opnd& a, const Opnd& b) {
  if (a.kind == asm68Dn && b.kind == asm68Dn) return m68ExgDnDn(a.r, b.r);
  if (a.kind == asm68Dn && b.kind == asm68An) return m68ExgDnAn(a.r, b.r);
  if (a.kind == asm68An && b.kind == asm68An) return m68ExgAnAn(a.r, b.r);
  refuse();
}

// ---- Integer arithmetic and compares

// ADD, SUB (and ADDA, SUBA, ADDI, SUBI through them).
struct AddSub {
  // One set of encoders per operation lets the immediate and variable paths be written once for
  // ADD and SUB. The arguments follow the operand order: dnVar takes Dn, base, variable; varDn and
  // varAn take base, variable, register.
  const ImmForms* imm;
  void (*immAnL)(int32_t, int32_t), (*immAnW)(int32_t, int32_t);
  void (*immVar)(int32_t, int32_t, Variable*);
  void (*dnVar)(int32_t, int32_t, Variable*);
  void (*varDn)(int32_t, Variable*, int32_t);
  void (*varAn)(int32_t, Variable*, int32_t);
};
// Filled by position. immAnL and immAnW have the same type, as have varDn and varAn, so exchanging
// two of them would compile and silently emit the wrong instruction.
constexpr AddSub addForms = {addiImm,           m68AddaLImmAn,    m68AddaWImmAn,    varRef68kAddiImmVar,
                             varRef68kAddDnVar, varRef68kAddVarDn, varRef68kAddaVarAn};
constexpr AddSub subForms = {subiImm,           m68SubaLImmAn,    m68SubaWImmAn,    varRef68kSubiImmVar,
                             varRef68kSubDnVar, varRef68kSubVarDn, varRef68kSubaVarAn};

// ADDI and SUBI cannot address An, so an immediate for An goes to the ADDA or SUBA encoders, which
// exist for word and long. Other destinations use the table row of the size, or the variable
// emitter, which gets no size.
void immediate(const AddSub& f, int32_t c, const Opnd& a, const Opnd& b) {
  if (b.kind == asm68An) {
    if (c == 0) refuse();
    return c == 2 ? f.immAnL(a.value, b.r) : f.immAnW(a.value, b.r);
  }
  if (b.kind == asm68Var) return f.immVar(a.value, b.r, b.var);
  immTo(f.imm[c], a.value, b);
}

// Chooses the instruction by operand kinds, not by mnemonic. Immediates and variables are sorted
// out first, then An destinations; what remains is a plain register or memory operation with at
// least one side in Dn.
void add(bool isAdd, int32_t c, const Opnd& a, const Opnd& b) {
  const AddSub& f = isAdd ? addForms : subForms;
  if (a.kind == asm68Imm) return immediate(f, c, a, b);
  // Any destination other than An is treated as Dn here without a test. For another kind, b.r
  // would be a base register mistaken for a data register, so the choice of destinations rests
  // with the mnemonic's table.
  if (a.kind == asm68Var) return b.kind == asm68An ? f.varAn(a.r, a.var, b.r) : f.varDn(a.r, a.var, b.r);
  if (b.kind == asm68Var) {
    if (a.kind == asm68Dn) return f.dnVar(a.r, b.r, b.var);
    refuse();
  }
  if (b.kind == asm68An) {
    if (c == 0) refuse();  // no byte ADDA/SUBA
    // FROM_EA would demand an encoder for all seven register and memory sources. The address forms
    // are listed by hand instead, and (An)+ and -(An) end in the refusal.
    if (isAdd) {
      switch (a.kind) {
        case asm68Dn: return m68AddaDnAn(c, a.r, b.r);
        case asm68An: return m68AddaAnAn(c, a.r, b.r);
        case asm68Ind: return m68AddaIndAn(c, a.r, b.r);
        case asm68Disp: return m68AddaDispAn(c, a.r, a.d16, b.r);
        case asm68Idx: return m68AddaIdxAn(c, a.r, a.xn, a.scale, a.d8, b.r);
        default: refuse();
      }
    }
    switch (a.kind) {
      case asm68Dn: return m68SubaDnAn(c, a.r, b.r);
      case asm68An: return m68SubaAnAn(c, a.r, b.r);
      case asm68Ind: return m68SubaIndAn(c, a.r, b.r);
      case asm68Disp: return m68SubaDispAn(c, a.r, a.d16, b.r);
      case asm68Idx: return m68SubaIdxAn(c, a.r, a.xn, a.scale, a.d8, b.r);
      default: refuse();
    }
  }
  // This test comes before the one for a Dn destination because a Dn source may go to memory as
  // well. "ADD.L D0,D1" therefore takes the m68AddDn family, not the one below.
  if (a.kind == asm68Dn) {
    if (isAdd) { TO_EA(m68AddDn, c, a.r) } else { TO_EA(m68SubDn, c, a.r) }
    refuse();
  }
  // From here on the source is not Dn, and the 68k has no ADD or SUB with both operands in memory.
  if (b.kind != asm68Dn) refuse();
  // The 68k has no byte operation on an address register.
  if (a.kind == asm68An && c == 0) refuse();
  // For "SUB.L 8(A0),D1" this is m68SubDispDn(2, a.r, 8, b.r).
  if (isAdd) { FROM_EA(m68Add, Dn, b.r) } else { FROM_EA(m68Sub, Dn, b.r) }
  refuse();
}

// Only an immediate may be compared with memory; every other source needs a register as
// destination. The An destination gets the CMPA encoders, whose word form compares against all 32
// bits of An.
void cmp(int32_t c, const Opnd& a, const Opnd& b) {
  if (a.kind == asm68Imm) {
    if (b.kind == asm68An) {
      if (c == 0) refuse();
      return c == 2 ? m68CmpaLImmAn(a.value, b.r) : m68CmpaWImmAn(a.value, b.r);
    }
    if (b.kind == asm68Var) return varRef68kCmpiImmVar(a.value, b.r, b.var);
    return immTo(cmpiImm[c], a.value, b);
  }
  // As in add, a destination that is not An is passed as Dn without a further test.
  if (a.kind == asm68Var) return b.kind == asm68An ? varRef68kCmpaVarAn(a.r, a.var, b.r) : varRef68kCmpVarDn(a.r, a.var, b.r);
  if (b.kind == asm68An) {
    if (c == 0) refuse();
    FROM_EA(m68Cmpa, An, b.r)
    refuse();
  }
  if (b.kind != asm68Dn) refuse();
  if (a.kind == asm68An && c == 0) refuse();
  FROM_EA(m68Cmp, Dn, b.r)
  refuse();
}

void quick(bool isAdd, int32_t c, const Opnd& a, const Opnd& b) {
  const int32_t q = a.value;
  if (b.kind == asm68Var) return isAdd ? varRef68kAddqImmVar(q, b.r, b.var) : varRef68kSubqImmVar(q, b.r, b.var);
  if (b.kind == asm68An) {
    // A quick add to an address register works on all 32 bits whatever
    // the size; the byte form does not exist, the word form is the same.
    const int32_t size = c == 0 ? 1 : c;
    return isAdd ? m68AddqImmAn(size, q, b.r) : m68SubqImmAn(size, q, b.r);
  }
  // The quick value takes the place of the source argument: "ADDQ.W #2,(A0)+" becomes
  // m68AddqImmInc(1, 2, b.r). Variables and An have left above because TO_EA does not know them.
  if (isAdd) { TO_EA(m68AddqImm, c, q) } else { TO_EA(m68SubqImm, c, q) }
  refuse();
}

// A single bit of ADDX and SUBX selects register or predecrement mode for both operands at once,
// so a mixed pair cannot be encoded.
void extended(bool isAdd, int32_t c, const Opnd& a, const Opnd& b) {
  if (a.kind == asm68Dn && b.kind == asm68Dn) return isAdd ? m68AddxDnDn(c, a.r, b.r) : m68SubxDnDn(c, a.r, b.r);
  if (a.kind == asm68Dec && b.kind == asm68Dec) return isAdd ? m68AddxDecDec(c, a.r, b.r) : m68SubxDecDec(c, a.r, b.r);
  refuse();
}

// An and variables are tested first because ONE_EA covers just Dn and the memory forms. An
// immediate or a label ends in the refusal.
void tst(int32_t c, const Opnd& a) {
  if (a.kind == asm68An) return m68TstAn(c, a.r);
  if (a.kind == asm68Var) return varRef68kTstVar(a.r, a.var);
  ONE_EA(m68Tst)
  refuse();
}

// MULS, MULU, DIVS, DIVU: the word forms and the 32-bit / 64-bit long
// forms (second operand Dn, or a register pair h*8 + l).
struct MulDiv {
  // The word encoders take the source and then Dn. The long ones start with a flag, 1 for a 64-bit
  // product or dividend, then the source, then the high and low register numbers.
  void (*wDn)(int32_t, int32_t), (*wInd)(int32_t, int32_t), (*wDisp)(int32_t, int32_t, int32_t),
      (*wImm)(int32_t, int32_t);
  void (*lDn)(int32_t, int32_t, int32_t, int32_t), (*lInd)(int32_t, int32_t, int32_t, int32_t),
      (*lDisp)(int32_t, int32_t, int32_t, int32_t, int32_t), (*lImm)(int32_t, int32_t, int32_t, int32_t);
  // Decides which register fills the high field in the 32-bit long form, where a divide reads that
  // field differently from a multiply.
  bool divide;
};
constexpr MulDiv mulsForms = {m68MulsWDnDn, m68MulsWIndDn, m68MulsWDispDn, m68MulsWImmDn,
                              m68MulsLDnDn, m68MulsLIndDn, m68MulsLDispDn, m68MulsLImmDn, false};
constexpr MulDiv muluForms = {m68MuluWDnDn, m68MuluWIndDn, m68MuluWDispDn, m68MuluWImmDn,
                              m68MuluLDnDn, m68MuluLIndDn, m68MuluLDispDn, m68MuluLImmDn, false};
constexpr MulDiv divsForms = {m68DivsWDnDn, m68DivsWIndDn, m68DivsWDispDn, m68DivsWImmDn,
                              m68DivsLDnDn, m68DivsLIndDn, m68DivsLDispDn, m68DivsLImmDn, true};
constexpr MulDiv divuForms = {m68DivuWDnDn, m68DivuWIndDn, m68DivuWDispDn, m68DivuWImmDn,
                              m68DivuLDnDn, m68DivuLIndDn, m68DivuLDispDn, m68DivuLImmDn, true};

void mulDiv(const MulDiv& f, int32_t c, const Opnd& a, const Opnd& b) {
  // Size code 1 takes the word form with its single data register. Every other code goes on to the
  // long form below.
  if (c == 1) {
    if (b.kind != asm68Dn) refuse();
    switch (a.kind) {
      case asm68Dn: return f.wDn(a.r, b.r);
      case asm68Ind: return f.wInd(a.r, b.r);
      case asm68Disp: return f.wDisp(a.r, a.d16, b.r);
      case asm68Imm: return f.wImm(a.value, b.r);
      default: refuse();
    }
  }
  int32_t wide = 0, high = 0, low = b.r;
  // A register pair arrives as an immediate. D1:D2 is 1*8 + 2 = 10, which gives high = 1 and low =
  // 2.
  if (b.kind == asm68Imm) {
    wide = 1;
    high = b.value >> 3;
    low = b.value & 7;
  } else if (f.divide) {
    // When the two fields differ, the 68k writes the remainder to the register in the high field.
    // Left at 0, a divide into D3 would also overwrite D0. A 32-bit multiply ignores the field, so
    // 0 can stay there.
    high = b.r;  // the 32-bit divide names Dq as its remainder register too
  }
  switch (a.kind) {
    case asm68Dn: return f.lDn(wide, a.r, high, low);
    case asm68Ind: return f.lInd(wide, a.r, high, low);
    case asm68Disp: return f.lDisp(wide, a.r, a.d16, high, low);
    case asm68Imm: return f.lImm(wide, a.value, high, low);
    default: refuse();
  }
}

// ---- Logic, shifts and rotates

void andOr(bool isAnd, int32_t c, const Opnd& a, const Opnd& b) {
  // The immediate forms can also write to memory through immTo. All other sources need a Dn
  // destination, and An is no operand of the logic instructions.
  if (a.kind == asm68Imm) return immTo((isAnd ? andiImm : oriImm)[c], a.value, b);
  if (b.kind != asm68Dn || a.kind == asm68An) refuse();
  switch (a.kind) {
    case asm68Dn: return isAnd ? m68AndDnDn(c, a.r, b.r) : m68OrDnDn(c, a.r, b.r);
    case asm68Ind: return isAnd ? m68AndIndDn(c, a.r, b.r) : m68OrIndDn(c, a.r, b.r);
    case asm68Inc: return isAnd ? m68AndIncDn(c, a.r, b.r) : m68OrIncDn(c, a.r, b.r);
    case asm68Dec: return isAnd ? m68AndDecDn(c, a.r, b.r) : m68OrDecDn(c, a.r, b.r);
    case asm68Disp: return isAnd ? m68AndDispDn(c, a.r, a.d16, b.r) : m68OrDispDn(c, a.r, a.d16, b.r);
    case asm68Idx:
      return isAnd ? m68AndIdxDn(c, a.r, a.xn, a.scale, a.d8, b.r) : m68OrIdxDn(c, a.r, a.xn, a.scale, a.d8, b.r);
    default: refuse();
  }
}

void eor(int32_t c, const Opnd& a, const Opnd& b) {
  if (a.kind == asm68Imm) return immTo(eoriImm[c], a.value, b);
  // EOR runs in the opposite direction from andOr: the 68k has no form that reads memory into a
  // register, so the source must be Dn while the destination may be memory.
  if (a.kind != asm68Dn) refuse();
  TO_EA(m68EorDn, c, a.r)
  refuse();
}

struct ShiftForms {
  // Both encoders take the size code, then the count, then the shifted register. For byReg the
  // count is the number of the data register that holds it, for byImm the value itself.
  void (*byReg)(int32_t, int32_t, int32_t);
  void (*byImm)(int32_t, int32_t, int32_t);
};

ShiftForms shiftForms(H h) {
  switch (h) {
    case H::Asl: return {m68AslDnDn, m68AslImmDn};
    case H::Asr: return {m68AsrDnDn, m68AsrImmDn};
    case H::Lsl: return {m68LslDnDn, m68LslImmDn};
    case H::Lsr: return {m68LsrDnDn, m68LsrImmDn};
    case H::Rol: return {m68RolDnDn, m68RolImmDn};
    case H::Ror: return {m68RorDnDn, m68RorImmDn};
    case H::Roxl: return {m68RoxlDnDn, m68RoxlImmDn};
    // Stands for ROXR. A further shift handler routed to shift() without its own case would
    // silently be encoded as ROXR.
    default: return {m68RoxrDnDn, m68RoxrImmDn};
  }
}

void shift(H h, int32_t c, const Opnd& a, const Opnd& b) {
  // The memory shifts of the 68k, which move a word by one bit, are not offered: the shifted
  // operand must be Dn.
  if (b.kind != asm68Dn) refuse();
  const ShiftForms f = shiftForms(h);
  if (a.kind == asm68Dn) return f.byReg(c, a.r, b.r);
  if (a.kind == asm68Imm) return f.byImm(c, a.value, b.r);
  refuse();
}

// ---- Program control

void jump(bool isJsr, const Opnd& a) {
  // Labels have no case, so a direct jump or call to one has to be written with the branch
  // mnemonics, which go to the label emitters. (An)+ and -(An) are no jump targets on the 68k.
  switch (a.kind) {
    case asm68Ind: return isJsr ? m68JsrInd(a.r) : m68JmpInd(a.r);
    case asm68Disp: return isJsr ? m68JsrDisp(a.r, a.d16) : m68JmpDisp(a.r, a.d16);
    case asm68Idx: return isJsr ? m68JsrIdx(a.r, a.xn, a.scale, a.d8) : m68JmpIdx(a.r, a.xn, a.scale, a.d8);
    default: refuse();
  }
}

}  // namespace

// doAsm must have pointed codeState.asmOperands at the statement's fields before this call; it is
// cleared again afterwards. c is the size code 0, 1 or 2, and k1 and k2 are the operand kinds in
// source order.
void callAsmHandler68k(const AsmSizeTable& table, int32_t c, uint32_t k1, uint32_t k2) {
  const intptr_t* f = codeState.asmOperands;
  Opnd a, b;
  // a must be taken before b, because the first call moves f to where the second operand's fields
  // begin. Operands beyond the table's count stay at their defaults.
  if (table.operandCount >= 1) a = take(f, k1);
  if (table.operandCount >= 2) b = take(f, k2);
  switch (table.handler) {
    case H::Move: return move(c, a, b);
    case H::Movea: return b.kind == asm68An ? moveToAn(c, a, b.r) : refuse();
    case H::Moveq: return m68MoveqImmDn(a.value, b.r);
    case H::Movem: return movem(c, a, b);
    case H::Lea: return lea(a, b.r);
    case H::Pea:
      if (a.kind == asm68Ind) return m68PeaInd(a.r);
      if (a.kind == asm68Disp) return m68PeaDisp(a.r, a.d16);
      refuse();
    case H::Exg: return exg(a, b);
    case H::Swap: return m68Swap(a.r);
    // Size code 2 selects the form with a 32-bit displacement; any other size gets the 16-bit one.
    case H::Link: return c == 2 ? m68LinkLAnImm(a.r, b.value) : m68LinkWAnImm(a.r, b.value);
    case H::Unlk: return m68Unlk(a.r);
    case H::Clr:
      if (a.kind == asm68An) return m68ClrAn(c, a.r);
      ONE_EA(m68Clr)
      refuse();
    // The three mnemonics share one path, so "ADD.L #4,A0" and "ADDA.L #4,A0" give the same
    // instruction.
    case H::Add: case H::Adda: case H::Addi: return add(true, c, a, b);
    case H::Sub: case H::Suba: case H::Subi: return add(false, c, a, b);
    case H::Addq: return quick(true, c, a, b);
    case H::Subq: return quick(false, c, a, b);
    case H::Addx: return extended(true, c, a, b);
    case H::Subx: return extended(false, c, a, b);
    // ONE_EA returns on a match, and refuse() does not return, so control cannot run into the next
    // case.
    case H::Neg: ONE_EA(m68Neg) refuse();
    case H::Negx: ONE_EA(m68Negx) refuse();
    case H::Not: ONE_EA(m68Not) refuse();
    case H::Cmp: case H::Cmpa: case H::Cmpi: return cmp(c, a, b);
    case H::Cmpm: return m68Cmpm(c, a.r, b.r);
    case H::Tst: return tst(c, a);
    case H::Muls: return mulDiv(mulsForms, c, a, b);
    case H::Mulu: return mulDiv(muluForms, c, a, b);
    case H::Divs: return mulDiv(divsForms, c, a, b);
    case H::Divu: return mulDiv(divuForms, c, a, b);
    // The long form extends a word to 32 bits, the word form a byte to 16. Extending a byte
    // straight to 32 bits is EXTB.
    case H::Ext: return c == 2 ? m68ExtLDn(a.r) : m68ExtWDn(a.r);
    case H::Extb: return m68ExtbLDn(a.r);
    case H::And: case H::Andi: return andOr(true, c, a, b);
    case H::Or: case H::Ori: return andOr(false, c, a, b);
    case H::Eor: case H::Eori: return eor(c, a, b);
    case H::Asl: case H::Asr: case H::Lsl: case H::Lsr:
    case H::Rol: case H::Ror: case H::Roxl: case H::Roxr: return shift(table.handler, c, a, b);
    case H::Bcc:
      // Condition 1 (branch never) has no 68k instruction: its opcode
      // would be BSR's. A branch that is never taken does nothing.
      if (table.condition == 1) return;
      return bccLabel68k(table.condition, a.label);
    case H::Bsr: return bsrLabel68k(a.label, 0);
    // Here the label is the second operand; the first is the data register that counts the loop.
    case H::Dbcc: return dbccLabel68k(table.condition, a.r, b.label);
    case H::Scc: return m68Scc(table.condition, a.r);
    case H::Jsr: return jump(true, a);
    case H::Jmp: return jump(false, a);
    case H::Rtd: return m68Rtd(a.value);
    case H::Nop: return m68Nop();
    case H::Rts: return m68Rts();
    case H::Rtr: return m68Rtr();
    case H::Rte: return m68Rte();
  }
  // Each case above returns or refuses, so this line is reached just for a handler value without a
  // case.
  refuse();
}

}  // namespace qel
