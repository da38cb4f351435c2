// The 68k dispatcher of 32-bit operations, comparisons with the fusion of
// a set-from-compare and its test, branches, calls, addresses, pushes and
// pops; and the head of an expression with operators.
#include <cstring>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "support/estring.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Size code 2 selects the long form in the encoder, and float format 5 is the 8-byte double.
constexpr int32_t kLong = 2;
constexpr int32_t kFmtD = 5;
constexpr int32_t ccT = 0, ccNE = 6, ccEQ = 7, ccGE = 12, ccLT = 13, ccGT = 14, ccLE = 15;

Variable* asVar(intptr_t d) { return reinterpret_cast<Variable*>(d); }
// Such a variable is reached through the varRef68k functions; code for other variables encodes
// v->offset directly, so a new access path needs both branches.
bool lateBound(const Variable* v) { return !v->isLocal && v->moduleGlobal; }
int32_t r32(intptr_t d) { return static_cast<int32_t>(d); }

// The 68k condition for cond, by the order flag of the compare.
int32_t conditionCode(int32_t cond, int32_t flag, const char* unknown) {
  // A nonzero flag means the emitted compare worked out first minus second, zero means second
  // minus first, so orderings are mirrored. With flag 0, the test 3 < 5 is seen by the processor
  // as 5 - 3 > 0 and needs GT. Equality is the same either way.
  switch (cond) {
    case condEq: return ccEQ;
    case condNe: return ccNE;
    case condLt: return flag ? ccLT : ccGT;
    case condGt: return flag ? ccGT : ccLT;
    case condLe: return flag ? ccLE : ccGE;
    case condGe: return flag ? ccGE : ccLE;
    default: Throw(makeId("68K"), unknown);
  }
}

// Code from `cut` on is being taken back: the references its instructions
// recorded go with it (the newest are at the heads of their lists).
void dropReferencesFrom(int32_t cut) {
  // The inner loop stops at the first site before the cut, so it relies on each list being ordered
  // newest first.
  auto dropVars = [cut](Variable* list, bool viaNext) {
    for (Variable* v = list; v; v = viaNext ? v->next : v->nextLocal) {
      while (v->refs && v->refs->site >= cut) v->refs = v->refs->next;
    }
  };
  dropVars(parseState.globalList, true);
  while (codeState.dataRefList && codeState.dataRefList->site >= cut) {
    codeState.dataRefList = codeState.dataRefList->next;
  }
}

// Constant shift counts behave as the same count in a register: the 68k
// takes a register count modulo 64.
int32_t shiftCount(intptr_t d) { return r32(d) & 63; }

// An immediate 68k shift holds a count of 1 to 8, so 20 is emitted as 8, 8 and 4. A count of 0
// emits nothing.
void shiftChunks(void (*emit)(int32_t, int32_t, int32_t), int32_t n, int32_t reg) {
  while (n > 0) {
    int32_t c = n < 8 ? n : 8;
    emit(kLong, c, reg);
    n -= c;
  }
}

}  // namespace

// Splits a count as shiftChunks does, but with arithmetic shifts, so the sign keeps filling from
// the left across the pieces.
void m68amiga::asrChunks68k(int32_t size, int32_t n, int32_t reg) {
  while (n > 0) {
    int32_t c = n < 8 ? n : 8;
    m68AsrImmDn(size, c, reg);
    n -= c;
  }
}

// Emits code that sets the condition codes for o1 against o2 and returns the order flag for
// conditionCode. CMP subtracts its source from its destination: with o2 in a data register that
// gives o2 - o1 and returns 0, while a 32-bit compare with a constant gives o1 - constant and
// returns -1. The caller must use the flags before emitting anything that changes them.
int32_t m68amiga::priv_cmp(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, int32_t /*cond*/) {
  if (o2 == opDREG) {
    int32_t dx = r32(d2);
    switch (o1) {
      case opDREG: m68CmpDnDn(kLong, r32(d1), dx); return 0;
      case opAREG: m68CmpAnDn(kLong, r32(d1), dx); return 0;
      case opIMM: m68CmpiLImmDn(r32(d1), dx); return 0;
      case opVAR: {
        Variable* v = asVar(d1);
        // The result is 0-7 for a data register, 8 and up for an address register plus 8, and
        // negative when the variable is in no register and must be compared in memory.
        int32_t c = cachedIntReg(v);
        if (c >= 0 && c < 8) m68CmpDnDn(kLong, c, dx);
        else if (c >= 8) m68CmpAnDn(kLong, c - 8, dx);
        else if (lateBound(v)) varRef68kCmpVarDn(v->baseRegister, v, dx);
        else m68CmpDispDn(kLong, v->baseRegister, v->offset, dx);
        return 0;
      }
      default: {
        int32_t t = obtainDREG().reg;
        copy(o1, d1, opDREG, t);
        m68CmpDnDn(kLong, t, dx);
        releaseDREG(t, 0);
        return 0;
      }
    }
  }
  if (o2 == opIMM) {
    int32_t v2 = r32(d2);
    // The constant is the instruction's source here, so o1 - v2 is computed and the condition
    // keeps its direction: x < 5 branches on LT.
    switch (o1) {
      case opDREG: m68CmpiLImmDn(v2, r32(d1)); return -1;
      case opAREG: m68CmpaLImmAn(v2, r32(d1)); return -1;
      case opVAR: {
        Variable* v = asVar(d1);
        if (lateBound(v)) varRef68kCmpiImmVar(v2, v->baseRegister, v);
        else m68CmpiLImmDisp(v2, v->baseRegister, v->offset);
        return -1;
      }
      case opD64: {
        if (v2 == 0) {
          test64(r32(d1));
          return 0;
        }
        // The constant is widened into a temporary 64-bit operand, since both sides of cmp64 must
        // be 64 bits.
        int32_t s = obtainD64().reg;
        tod64(opIMM, d2, s);
        cmp64(r32(d1), s);
        releaseD64(s, 0);
        return 0;
      }
      default: {
        int32_t t = obtainDREG().reg;
        copy(o1, d1, opDREG, t);
        m68CmpiLImmDn(v2, t);
        releaseDREG(t, 0);
        return -1;
      }
    }
  }
  if (o2 == opD64) {
    // The second operand is already 64 bits, so the first is widened to match, whatever its kind.
    int32_t s = obtainD64().reg;
    tod64(o1, d1, s);
    cmp64(s, r32(d2));
    releaseD64(s, 0);
    return 0;
  }
  reportInternalError("m68amiga.priv_cmp o2 ?");
  return 0;
}

void m68amiga::dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                          intptr_t /*e3*/) {
  // Two-operand arithmetic: the source must be a data register or a
  // constant; anything else is read into one first.
  auto source = [this, &o1, &d1]() {
    // The lambda rewrites o1 and d1 by reference, so after source() each case needs just two
    // branches: constant or data register. An address register is also copied to a data register.
    if (o1 != opDREG && o1 != opIMM) {
      d1 = inDREG(o1, d1);
      o1 = opDREG;
    }
  };
  int32_t dst = r32(d2);
  // Cases that break have written data register dst and share the tracking call at the end. Cases
  // that return do their own tracking where they change a register, because their target is not
  // always d2.
  switch (iid) {
    case iid_return:
      // The exception frame has to be unlinked before control leaves, whether by the branch to the
      // common exit or by RTS.
      if (handlerLabel) unlinkExceptFrame();
      if (exitLabel) bccLabel68k(ccT, exitLabel);
      else m68Rts();
      return;
    case iid_bic: {
      int32_t cond = r32(e1);
      CompareFusion* cf = codeState.compareFusion;
      // Requiring after to equal the current code position proves that nothing was emitted since
      // the flag was set, so dropping those bytes loses no other instruction.
      if (cf && cf->iid == iid_sicreg && cf->after && cf->after == codeState.codePtr && o2 == opIMM && d2 == 0 &&
          o1 == opDREG && r32(d1) == cf->reg && (cond == condNe || cond == condEq)) {
        // The flag is tested right after it was set: compare the operands
        // themselves instead.
        codeState.codePtr = cf->before;
        dropReferencesFrom(static_cast<int32_t>(cf->before - codeState.codeBuf) + codeState.codeOrigin);
        o1 = cf->o1, d1 = cf->d1;
        // With the set taken back, the register still holds the compare's second operand at run
        // time instead of the 0 or -1 flag.
        o2 = opDREG, d2 = cf->reg;
        // Testing the flag for nonzero keeps the original condition; testing it for zero inverts
        // it, so (a < b) = 0 branches on a >= b.
        cond = cond == condNe ? cf->cond : invertCondition(cf->cond);
        // The record is cleared because the code it describes has been overwritten and must not be
        // fused a second time.
        cf->iid = 0;
        cf->after = nullptr;
      }
      int32_t flag = priv_cmp(o1, d1, o2, d2, cond);
      bccLabel68k(conditionCode(cond, flag, "b68_bic() - unknown cond"), reinterpret_cast<Label*>(e2));
      return;
    }
    case iid_sicreg: {
      int32_t x = r32(e2);
      int32_t cond = r32(e1);
      CompareFusion* cf = codeState.compareFusion;
      // Taken before priv_cmp, which may emit a load ahead of the compare; a later fusion must
      // take back that load too.
      uint8_t* before = codeState.codePtr;
      int32_t flag = priv_cmp(o1, d1, opDREG, x, cond);
      // Scc writes just the low byte, 0xFF or 0, and EXTB.L spreads it to a full -1 or 0. Register
      // x is both the second operand and the result.
      m68Scc(conditionCode(cond, flag, "b68_sic() - unknown cond"), x);
      m68ExtbLDn(x);
      trackDREGWrite68k(x, 0, 0);
      if (cf) {
        cf->iid = iid_sicreg;
        cf->before = before;
        cf->o1 = o1;
        cf->d1 = d1;
        cf->cond = cond;
        cf->reg = x;
        cf->after = codeState.codePtr;
      }
      return;
    }
    case iid_neg: m68NegDn(kLong, r32(d1)); trackDREGWrite68k(r32(d1), 0, 0); return;
    case iid_not: m68NotDn(kLong, r32(d1)); trackDREGWrite68k(r32(d1), 0, 0); return;
    // The negation is skipped for values of zero or more. The most negative value, 0x80000000,
    // negates to itself and stays negative.
    case iid_abs: {
      int32_t r = r32(d1);
      Label* skip = newLabel();
      m68TstDn(kLong, r);
      bccLabel68k(ccGE, skip);
      m68NegDn(kLong, r);
      setLabelHere(skip);
      trackDREGWrite68k(r, 0, 0);
      return;
    }
    case iid_mul:
      source();
      // The 32-bit form keeps the low 32 bits of the product in dst; the high register argument is
      // ignored by it.
      if (o1 == opIMM) m68MulsLImmDn(0, r32(d1), 0, dst);
      else m68MulsLDnDn(0, r32(d1), 0, dst);
      break;
    case iid_div:
      source();
      // Naming dst as both remainder and quotient register makes the instruction deliver just the
      // quotient.
      if (o1 == opIMM) m68DivsLImmDn(0, r32(d1), dst, dst);
      else m68DivsLDnDn(0, r32(d1), dst, dst);
      break;
    case iid_shr:
      source();
      // A count of 33 becomes pieces of 8, 8, 8, 8 and 1 and leaves 0; a count of 64 is masked to
      // 0 and leaves dst unchanged, as a register count would.
      if (o1 == opIMM) shiftChunks(m68LsrImmDn, shiftCount(d1), dst);
      else m68LsrDnDn(kLong, r32(d1), dst);
      break;
    case iid_shl:
      source();
      if (o1 == opIMM) shiftChunks(m68LslImmDn, shiftCount(d1), dst);
      else m68LslDnDn(kLong, r32(d1), dst);
      break;
    case iid_asr:
      source();
      if (o1 == opIMM) asrChunks68k(kLong, shiftCount(d1), dst);
      else m68AsrDnDn(kLong, r32(d1), dst);
      break;
    case iid_add:
      source();
      if (o1 == opIMM) m68AddiLImmDn(r32(d1), dst);
      else m68AddDnDn(kLong, r32(d1), dst);
      break;
    case iid_sub:
      source();
      if (o1 == opIMM) m68SubiLImmDn(r32(d1), dst);
      else m68SubDnDn(kLong, r32(d1), dst);
      break;
    case iid_or:
      source();
      if (o1 == opIMM) m68OriLImmDn(r32(d1), dst);
      else m68OrDnDn(kLong, r32(d1), dst);
      break;
    case iid_and:
      source();
      if (o1 == opIMM) m68AndiLImmDn(r32(d1), dst);
      else m68AndDnDn(kLong, r32(d1), dst);
      break;
    case iid_xor:
      source();
      if (o1 == opIMM) m68EoriLImmDn(r32(d1), dst);
      else m68EorDnDn(kLong, r32(d1), dst);
      break;
    case iid_jump: bccLabel68k(ccT, reinterpret_cast<Label*>(d1)); return;
    case iid_jumpreg: m68JmpInd(r32(d1)); return;
    case iid_varaddr: {
      Variable* v = asVar(d1);
      if (lateBound(v)) varRef68kLeaVarAn(v->baseRegister, v, dst);
      else m68LeaDispAn(v->baseRegister, v->offset, dst);
      trackAREGWrite68k(dst, 0, 0);
      return;
    }
    case iid_dataaddr: {
      if (options.moduleMode) {
        auto* ref = newRecord<DataRef>();
        // The site is the 32-bit immediate, two bytes past the start of the instruction. The plain
        // composer m68MoveImm is needed here: m68MoveaLImmAn shortens small values, and the long
        // field would then be absent.
        ref->site = static_cast<int32_t>(codeState.codePtr - codeState.codeBuf) + 2;
        ref->next = codeState.dataRefList;
        codeState.dataRefList = ref;
        m68MoveImm(kLong, dst, 1, r32(d1));
        m68AddaAnAn(kLong, codeState.regGlobals, dst);
      } else {
        // Data lies at negative offsets from the globals register. With a buffer size of 1000,
        // offset 100 gives -1412, which fits LEA's 16-bit displacement; with a size of 40000 it
        // gives -40412 and takes the long move and add.
        int32_t disp = r32(d1) - parseState.dataBufSize - 512;
        if (disp < -32767) {
          m68MoveImm(kLong, dst, 1, disp);
          m68AddaAnAn(kLong, codeState.regGlobals, dst);
        } else {
          m68LeaDispAn(codeState.regGlobals, disp, dst);
        }
      }
      trackAREGWrite68k(dst, 0, 0);
      return;
    }
    case iid_labeladdr:
      labelRef68kLeaLabelAn(reinterpret_cast<Label*>(d1), dst);
      trackAREGWrite68k(dst, 0, 0);
      return;
    case iid_call: bsrLabel68k(reinterpret_cast<Label*>(d1), 0); return;
    case iid_callreg: m68JsrInd(r32(d1)); return;
    case iid_straddr: {
      const auto* s = reinterpret_cast<const EString*>(e1);
      labelRef68kLeaLabelAn(stringLabel(s->view()), r32(e2));
      trackAREGWrite68k(r32(e2), 0, 0);
      return;
    }
    case iid_addvar: addToVariable(asVar(d1), r32(d2)); return;
    case iid_addimm:
      m68AddaLImmAn(r32(d2), r32(d1));
      // A7 is the 68k stack pointer and is left out of the register tracking.
      if (r32(d1) < 7) trackAREGWrite68k(r32(d1), 0, 0);
      return;
    case iid_push: pushOperand(o1, d1, r32(e1)); return;
    case iid_pop: popOperand(o1, d1, r32(e1)); return;
    default: reportInternalError(".dispatcher() iid=?"); return;
  }
  // Whatever was remembered about dst is out of date after the arithmetic.
  trackDREGWrite68k(dst, 0, 0);
}

// Adds c in place, choosing by where the variable lives: its own data register, a 64-bit slot, a
// cached copy that is also written back, or plain memory.
void m68amiga::addToVariable(Variable* v, int32_t c) {
  if (v->operandKind == opDREG) {
    m68AddiLImmDn(c, r32(v->operand));
    return;
  }
  if (v->operandKind == opVAR64 || v->type.size == 8) {
    // The low word takes the constant, the high word its carry or borrow.
    int32_t t1 = obtainDREG().reg;
    int32_t t2 = obtainDREG().reg;
    int32_t base = v->baseRegister, off = v->offset;
    int32_t a = -1;
    // The two halves are accessed separately, so the address is loaded once and both use plain
    // displacements from it.
    if (lateBound(v)) {
      a = obtainAREG().reg;
      varRef68kLeaVarAn(v->baseRegister, v, a);
      trackAREGWrite68k(a, 0, 0);
      base = a, off = 0;
    }
    // The zero and the high word are loaded first, so that nothing comes between the low-word
    // operation and the ADDX or SUBX that consumes its X flag. Adding 1 to 0x00000000FFFFFFFF
    // leaves a low word of 0 and X set, and the high word becomes 0 + 0 + 1 = 1.
    m68MoveLImmDn(0, t1);
    m68MoveDispDn(kLong, base, off, t2);
    if (c >= 0) {
      m68AddiLImmDisp(c, base, off + 4);
      m68AddxDnDn(kLong, t1, t2);
    } else {
      m68SubiLImmDisp(-c, base, off + 4);
      m68SubxDnDn(kLong, t1, t2);
    }
    m68MoveDnDisp(kLong, t2, base, off);
    trackDREGWrite68k(t1, 0, 0);
    trackDREGWrite68k(t2, 0, 0);
    if (a >= 0) releaseAREG(a, 0);
    releaseDREG(t2, 0);
    releaseDREG(t1, 0);
    return;
  }
  // A cached variable is changed in its register and then stored, which keeps register and memory
  // equal.
  int32_t c0 = cachedIntReg(v);
  if (c0 >= 0 && c0 < 8) {
    m68AddiLImmDn(c, c0);
    dxto(c0, opVAR, reinterpret_cast<intptr_t>(v));
  } else if (c0 >= 8) {
    m68AddaLImmAn(c, c0 - 8);
    axto(c0 - 8, opVAR, reinterpret_cast<intptr_t>(v));
  } else if (lateBound(v)) {
    varRef68kAddiImmVar(c, v->baseRegister, v);
  } else {
    m68AddiLImmDisp(c, v->baseRegister, v->offset);
  }
}

// Pushes one long for size 4 and otherwise eight bytes, as a 64-bit integer or a double.
// popOperand must classify operands the same way, or the two would disagree on the format.
void m68amiga::pushOperand(int32_t o, intptr_t d, int32_t size) {
  int32_t sp = codeState.regStack;
  if (size == 4) {
    if (o == opAREG) m68MoveAnDec(kLong, r32(d), sp);
    else m68MoveDnDec(kLong, inDREG(o, d), sp);
    return;
  }
  bool int8 = o == opD64 || (o == opVAR64 && !(asVar(d)->type.flags & typeFloat)) ||
              ((o == opARXPO || o == opARXPX) && memSize8Int(o, d));
  if (int8) {
    // The low word first: the high word ends up at the lower address.
    int32_t s = o == opD64 ? r32(d) : obtainD64().reg;
    if (o != opD64) tod64(o, d, s);
    m68MoveDispDec(kLong, codeState.regFrame, s + 4, sp);
    m68MoveDispDec(kLong, codeState.regFrame, s, sp);
    if (o != opD64) releaseD64(s, 0);
    return;
  }
  if (o == opIMM) {
    // The constant is sign-extended to 64 bits: -5 pushes 0xFFFFFFFB and then 0xFFFFFFFF.
    int32_t v = r32(d);
    m68MoveLImmDec(v, sp);
    m68MoveLImmDec(v < 0 ? -1 : 0, sp);
    return;
  }
  m68FmoveFpDec(kFmtD, inFREG(o, d), sp);
}

void m68amiga::popOperand(int32_t o, intptr_t d, int32_t size) {
  int32_t sp = codeState.regStack;
  if (size == 4) {
    if (o == opDREG) {
      m68MoveIncDn(kLong, sp, r32(d));
      trackDREGWrite68k(r32(d), 0, 0);
    } else if (o == opAREG) {
      m68MoveaIncAn(kLong, sp, r32(d));
      trackAREGWrite68k(r32(d), 0, 0);
    } else {
      // Other destinations cannot be assumed to accept a direct pop, so the value passes through
      // the scratch register and dxto stores it.
      int32_t t = codeState.scratchDREG;
      m68MoveIncDn(kLong, sp, t);
      trackDREGWrite68k(t, 0, 0);
      dxto(t, o, d);
    }
    return;
  }
  bool int8 = o == opD64 || (o == opVAR64 && !(asVar(d)->type.flags & typeFloat)) ||
              ((o == opARXPO || o == opARXPX) && memSize8Int(o, d));
  if (int8) {
    int32_t s = o == opD64 ? r32(d) : obtainD64().reg;
    // The high word is on top of the stack, so it comes off first, mirroring the push.
    m68MoveIncDisp(kLong, sp, codeState.regFrame, s);
    m68MoveIncDisp(kLong, sp, codeState.regFrame, s + 4);
    if (o != opD64) {
      d64to(s, o, d);
      releaseD64(s, 0);
    }
    return;
  }
  if (o == opFREG) {
    m68FmoveIncFp(kFmtD, sp, r32(d));
    trackFREGWrite68k(r32(d), 0, 0);
    return;
  }
  m68FmoveIncFp(kFmtD, sp, codeState.scratchFREG);
  trackFREGWrite68k(codeState.scratchFREG, 0, 0);
  fregto(codeState.scratchFREG, o, d);
}

bool m68amiga::memSize8Int(int32_t o, intptr_t d) {
  // Callers check the kind first, because everything other than opARXPO is unpacked as opARXPX. A
  // set flag bit 2 rules out the integer path.
  if (o == opARXPO) {
    ArxpoFields f = unpackARXPO(static_cast<uint32_t>(d));
    return f.size == 8 && !(f.flags & 2);
  }
  ArxpxFields f = unpackARXPX(static_cast<uint32_t>(d));
  return f.size == 8 && !(f.flags & 2);
}

// Evaluates the first operand into a fresh register, applies the unary operator in neg, and lets
// domathlogictail process the rest of the list. Mode 0 works in a data register, 1 in a float
// register, 2 in a 64-bit operand.
ExpResult m68amiga::mathlogichead(Item* n, int32_t mode, int32_t neg, ResultHint* /*ha*/) {
  RegUseEntry saved[kRegUseEntries];
  int32_t kind = 0, r = 0;
  switch (mode) {
    case 0:
      // The state is saved before r is obtained, so restoring it at the end also gives up r.
      saveObtained(saved);
      r = obtainDREG().reg;
      kind = opDREG;
      break;
    case 1:
      r = obtainFREG().reg;
      kind = opFREG;
      break;
    case 2:
      r = obtainD64().reg;
      kind = opD64;
      break;
    default: reportInternalError("mathlogichead mode"); return {};
  }
  ResultHint hint{static_cast<int16_t>(kind), static_cast<int16_t>(r), 0};
  ExpResult a = doSingleExp(n, &hint);
  // The hint is a request, so this copy ensures the value is in r before the operator is applied.
  copy(a.o, a.d, kind, r);
  if (mode == 0) {
    if (neg == '-') dispatcher(iid_neg, 0, r, 0, 0, 0, 0, 0);
    else if (neg == '~') dispatcher(iid_not, 0, r, 0, 0, 0, 0, 0);
    else if (neg == 0xf9) dispatcher(iid_abs, 0, r, 0, 0, 0, 0, 0);
  } else if (mode == 1) {
    if (neg == '-') dispatcher2(iid_fneg, 0, 0, 0, r, 0, 0, 0);
    else if (neg == 0xf9) dispatcher2(iid_fabs, 0, 0, 0, r, 0, 0, 0);
  } else {
    if (neg == '-') dispatcher3(iid_negd64, 0, r, 0, 0, 0, 0, 0);
    else if (neg == '~') dispatcher3(iid_notd64, 0, r, 0, 0, 0, 0, 0);
    else if (neg == 0xf9) dispatcher3(iid_absd64, 0, r, 0, 0, 0, 0, 0);
  }
  ExpResult t = domathlogictail(a.next, mode, r);
  if (mode == 0) {
    // The result is secured against the saved register state before that state is restored;
    // afterwards its register could be handed out again.
    Operand s = secureReturn(t.o, t.d, saved);
    t.o = s.o;
    t.d = s.d;
    loadObtained(saved);
    clearRegCache();
  }
  return t;
}

}  // namespace qel
