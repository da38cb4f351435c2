// Operand copy and the three operation dispatchers: 32-bit integer and
// control operations, float operations and 64-bit operations on frame
// slots, with the fusion of a comparison into the branch that tests it.
#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "ppc/encoder.h"
#include "ppc/memory_operands.h"
#include "ppc/backend.h"
#include "support/estring.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

using namespace memops;

namespace {

// An operand is a kind plus a pointer-sized word. The word is a Variable pointer for opVAR and
// opVAR64 but a register number for opGPR and opFREG, so the kind has to be tested before either
// cast is used.
Variable* varOf(intptr_t d) { return reinterpret_cast<Variable*>(d); }
int32_t reg(intptr_t d) { return static_cast<int32_t>(d); }
// The encoders of logical operations take the source first and the destination second, so this
// call is "or d,s,s". The arithmetic ones, such as ppcAdd, take the destination first.
void mr(int32_t d, int32_t s) {
  if (d != s) ppcOr(s, d, s, 0);
}
// Gives an empty mask for r0 and for negative numbers, so a "no register" value can be merged into
// an avoid set without effect.
uint32_t bit(int32_t r) { return r > 0 && r < 32 ? 1u << r : 0; }

bool isMem(int32_t o) { return o == opARXPO || o == opARXPX; }
int32_t memSize(int32_t o, intptr_t d) { return isMem(o) ? decode(o, d).size : 0; }
// An 8-byte destination that a float register moves as a whole.
bool wide8(int32_t o, intptr_t d) { return o == opVAR64 || (isMem(o) && memSize(o, d) == 8); }

}  // namespace

// ---- copy ------------------------------------------------------------------------

void ppc::copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) {
  normalize(o1, d1);
  normalize(o2, d2);
  // Operands already in a register or slot need one load or store. The source is tested before the
  // destination at each step, so a copy from opGPR to opFREG is left to regto.
  if (o1 == opGPR) return regto(reg(d1), o2, d2);
  if (o2 == opGPR) return toreg(o1, d1, reg(d2));
  if (o1 == opFREG) return fregto(reg(d1), o2, d2);
  if (o2 == opFREG) return tofreg(o1, d1, reg(d2));
  if (o1 == opD64) return d64to(reg(d1), o2, d2);
  if (o2 == opD64) return tod64(o1, d1, reg(d2));
  if (o1 == opX2R) return x2rto(reg(d1), o2, d2);
  if (o2 == opX2R) return tox2r(o1, d1, reg(d2));
  if (o1 == opVAR) {
    // A variable that also sits in a register is stored from there and not read from memory; zero
    // or a negative result counts as no cached register.
    int32_t c = cachedGPR(varOf(d1));
    if (c > 0) return regto(c, o2, d2);
  }
  bool source64 = o1 == opVAR64 || (isMem(o1) && memSize(o1, d1) == 8);
  bool floatSource = (o1 == opVAR64 && isFloatVar(varOf(d1))) || (isMem(o1) && decode(o1, d1).isFloat());
  if (source64 && floatSource) {
    int32_t c = o1 == opVAR64 ? cachedFPR(varOf(d1)) : -1;
    if (c > 0) return fregto(c, o2, d2);
  }
  // Two cases take the float path: an 8-byte source that is a float or has an 8-byte destination,
  // where even integers keep all 64 bits, and a narrower source going into a 64-bit float
  // variable.
  if ((source64 && (floatSource || wide8(o2, d2))) ||
      (o2 == opVAR64 && isFloatVar(varOf(d2)) && !source64)) {
    // Through a float register: a double moves as a whole, a single
    // widens.
    int32_t f = obtainFREG().reg;
    tofreg(o1, d1, f);
    fregto(f, o2, d2);
    releaseFREG(f, 0);
    return;
  }
  // What remains with 64 bits on one side is an integer that changes width: an 8-byte source for a
  // narrower destination, or a narrower source for an opVAR64. A frame slot is the halfway place.
  if (source64 || o2 == opVAR64) {
    int32_t s = obtainD64().reg;
    tod64(o1, d1, s);
    d64to(s, o2, d2);
    releaseD64(s, 0);
    return;
  }
  // The temporary is loaded before the destination is addressed, so sharing a register with the
  // destination's address would destroy it. Hence the registers of both operands are avoided.
  int32_t t = obtainDREGAvoiding(regsOf(o1, d1) | regsOf(o2, d2)).reg;
  toreg(o1, d1, t);
  regto(t, o2, d2);
  releaseDREG(t, 0);
}

// ---- Integer and control operations -----------------------------------------------

void ppc::shiftImm(int32_t iid, int32_t r, int32_t n) {
  // The register forms use the low six bits of the count: 32-63 shift
  // everything out (or fill with the sign), 0 changes nothing.
  int32_t m = n & 63;
  if (m == 0) return;
  switch (iid) {
    // A right shift by m is a left rotation by 32 - m that keeps bits m to 31: for m = 8, rotate
    // by 24 and keep the low 24 bits.
    case iid_shr:
      if (m >= 32) ppcAddi(r, 0, 0);
      else ppcRlwinm(r, r, 32 - m, m, 31, 0);
      return;
    case iid_shl:
      if (m >= 32) ppcAddi(r, 0, 0);
      else ppcRlwinm(r, r, m, 0, 31 - m, 0);
      return;
    // srawi encodes counts up to 31, and 31 already fills the word with the sign, so a larger
    // count is cut to 31: -5 shifted by 40 gives -1.
    default: ppcSrawi(r, r, m >= 32 ? 31 : m, 0); return;
  }
}

void ppc::compareBranch(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, int32_t cond, Label* target) {
  normalize(o1, d1);
  normalize(o2, d2);
  CompareFusion* cf = codeState.compareFusion;
  // The record counts only while nothing has been emitted since, which is what comparing after
  // with the write position proves. The test must also be of the same register against zero,
  // because the boolean is 0 or -1.
  if (cf && cf->iid == iid_sicreg && cf->after && cf->after == codeState.codePtr && o1 == opGPR &&
      reg(d1) == cf->reg && o2 == opIMM && d2 == 0 && (cond == condNe || cond == condEq)) {
    // The boolean is tested right after it was computed: compare the
    // operands themselves instead.
    codeState.codePtr = cf->before;
    // Taking the code back also undoes the write to cf->reg, so at run time that register still
    // holds the right operand of the recorded comparison and can serve as o2.
    o1 = cf->o1, d1 = cf->d1;
    o2 = opGPR, d2 = cf->reg;
    // A nonzero boolean means the comparison held, so condNe keeps the recorded condition and
    // condEq needs its opposite: a recorded condLt tested with condEq branches on condGe.
    cond = cond == condNe ? cf->cond : invertCondition(cf->cond);
    cf->iid = 0;
    cf->after = nullptr;
  }
  // The result tells which way round the operands were compared: nonzero for o1 against o2, zero
  // for exchanged. When exchanged, o1 < o2 shows in the GT bit, so condLt tests bit 1 instead of
  // bit 0. Equality is the same both ways. A bo of 12 branches on a set bit, 4 on a clear one.
  int32_t flag = priv_cmp(o1, d1, o2, d2);
  int32_t bo = 0, bi = 0;
  switch (cond) {
    case condEq: bo = 12, bi = 2; break;
    case condNe: bo = 4, bi = 2; break;
    case condLt: bo = 12, bi = flag ? 0 : 1; break;
    case condGt: bo = 12, bi = flag ? 1 : 0; break;
    case condLe: bo = 4, bi = flag ? 1 : 0; break;
    case condGe: bo = 4, bi = flag ? 0 : 1; break;
    default: failKind("mpc_bic() - unknown cond");
  }
  bcLabel(bo, bi, target, 0, 0);
}

// Sets x to -1 when "o1 cond x" holds and to 0 otherwise; x is both the right operand and the
// result. No branch is emitted: each case turns the outcome into a carry, which the closing subfe
// spreads over the whole register.
void ppc::setFromCompare(int32_t o1, intptr_t d1, int32_t cond, int32_t x) {
  normalize(o1, d1);
  CompareFusion* cf = codeState.compareFusion;
  // Taken before the operand is loaded, so that a fused branch drops the loading of a constant
  // together with the comparison.
  uint8_t* before = codeState.codePtr;
  bool fusable = true;
  int32_t y = 0;
  if (o1 == opGPR) {
    y = reg(d1);
  } else if (o1 == opIMM) {
    loadImm32(12, static_cast<int32_t>(d1));
    y = 12;
  } else {
    // Loading the operand may emit references to other places, which a
    // fused branch could not take back.
    toreg(o1, d1, 12);
    y = 12;
    fusable = false;
  }
  trackGPRWrite(12, 0, 0);
  uint32_t avoid = bit(x) | bit(y);
  int32_t t = obtainDREGAvoiding(avoid).reg;
  int32_t t2 = -1;
  switch (cond) {
    // Adding -1 to the difference carries unless it is zero, and subfe x,x,x yields carry - 1.
    // Equal operands give no carry and so -1; a difference of 3 carries and gives 0.
    case condEq:
      ppcSubf(t, x, y, 0, 0);
      ppcAddic(t, t, -1);
      ppcSubfe(x, x, x, 0, 0);
      break;
    // Subtracting the difference from 0 carries just when it is zero, so equal operands end as 0
    // and all others as -1.
    case condNe:
      ppcSubf(t, x, y, 0, 0);
      ppcSubfic(t, t, 0);
      ppcSubfe(x, x, x, 0, 0);
      break;
    case condLt:
    case condGt: {
      int32_t a = cond == condLt ? x : y;  // -1 when b < a, signed
      int32_t b = cond == condLt ? y : x;
      t2 = obtainDREGAvoiding(avoid | bit(t)).reg;
      // The carry of b - a is the unsigned b >= a, and the two sign bits correct it: x = sign(a) -
      // sign(b) - 1 + carry. For b = -1 and a = 1 the carry is 1 and x = 0 - 1 - 1 + 1 = -1; for b
      // = 1 and a = -1 it is 1 - 0 - 1 + 0 = 0.
      ppcSubfc(t, a, b, 0, 0);
      ppcRlwinm(a, t, 1, 31, 31, 0);
      ppcRlwinm(b, t2, 1, 31, 31, 0);
      ppcSubfe(x, t2, t, 0, 0);
      break;
    }
    case condLe:
    case condGe: {
      int32_t a = cond == condLe ? y : x;  // -1 when a <= b, signed
      int32_t b = cond == condLe ? x : y;
      t2 = obtainDREGAvoiding(avoid | bit(t)).reg;
      // Flipping the sign bit turns signed order into unsigned order. Adding b - a to the flipped
      // a carries just when a > b: a = -1, b = 1 gives 0x7FFFFFFF + 2, no carry, so -1; a = 1, b =
      // -1 gives 0x80000001 + 0xFFFFFFFE, which carries, so 0. The sum in r0 is not used.
      ppcXoris(a, t, 0x8000);
      ppcSubf(t2, a, b, 0, 0);
      ppcAddc(0, t, t2, 0, 0);
      ppcSubfe(x, x, x, 0, 0);
      break;
    }
    default: failKind("mpc_sicreg() - unknown cond");
  }
  trackGPRWrite(0, 0, 0);
  trackGPRWrite(t, 0, 0);
  if (t2 >= 0) {
    trackGPRWrite(t2, 0, 0);
    releaseDREG(t2, 0);
  }
  releaseDREG(t, 0);
  trackGPRWrite(x, 0, 0);
  // Recorded last, so that after is the end of the whole sequence. An operand that had to be
  // loaded stores iid 0, which compareBranch does not match.
  if (cf) {
    *cf = CompareFusion{fusable ? iid_sicreg : 0, before, codeState.codePtr, o1, d1, cond, x};
  }
}

// Steps a variable in the place where it lives: its own register, a 32-bit variable with or
// without a cached register, or a 64-bit integer handled as two words with a carry between them. A
// 64-bit float or any other kind is refused.
void ppc::addVar(Variable* v, int32_t step) {
  if (v->operandKind == opGPR) {
    addImm32(reg(v->operand), reg(v->operand), step);
    trackGPRWrite(reg(v->operand), 0, 0);
    return;
  }
  if (v->operandKind == opVAR) {
    int32_t c = cachedGPR(v);
    if (c > 0 && codeState.regusetab[c].useCount == 0) {
      // Nobody else holds the register: step it in place.
      addImm32(c, c, step);
      trackGPRWrite(c, 0, 0);
      regto(c, opVAR, reinterpret_cast<intptr_t>(v));
      return;
    }
    int32_t t = obtainDREG().reg;
    toreg(opVAR, reinterpret_cast<intptr_t>(v), t);
    addImm32(t, t, step);
    trackGPRWrite(t, 0, 0);
    regto(t, opVAR, reinterpret_cast<intptr_t>(v));
    releaseDREG(t, 0);
    return;
  }
  if (v->operandKind != opVAR64 || isFloatVar(v)) failKind("addvar o");
  v->argCompanion = 0;
  int32_t t = obtainDREG().reg;
  bool module = viaVarRef(v);
  // Here the variable is read and written back whole through f13, and split into words in the
  // scratch area at r1 - 8: the high word at -8, the low word at -4.
  if (module) {
    varLfd(*this, 13, v);
    ppcStfd(13, 1, -8);
    ppcLwz(0, 1, -8);
    ppcLwz(t, 1, -4);
  } else {
    varLwz(*this, 0, v, 0);
    varLwz(*this, t, v, 4);
  }
  if (fits16(step)) {
    // addic and not addi, because the high word below needs the carry.
    ppcAddic(t, t, step);
  } else {
    int32_t t2 = obtainDREGAvoiding(bit(t)).reg;
    loadImm32(t2, step);
    ppcAddc(t, t, t2, 0, 0);
    trackGPRWrite(t2, 0, 0);
    releaseDREG(t2, 0);
  }
  // The step is sign-extended to 64 bits, so its high word is 0 or -1; addze adds 0 plus the
  // carry, addme adds -1 plus the carry. Stepping 0x1_00000000 by -1 gives low 0xFFFFFFFF without
  // a carry and high 1 - 1 + 0 = 0.
  if (step >= 0) ppcAddze(0, 0, 0, 0);
  else ppcAddme(0, 0, 0, 0);
  if (module) {
    ppcStw(0, 1, -8);
    ppcStw(t, 1, -4);
    ppcLfd(13, 1, -8);
    varStfd(*this, 13, v);
    trackFPRWrite(13, 0, 0);
  } else {
    varStw(*this, 0, v, 0);
    varStw(*this, t, v, 4);
  }
  trackGPRWrite(0, 0, 0);
  trackGPRWrite(t, 0, 0);
  releaseDREG(t, 0);
}

// Operands outside a register pass through f0 or r12. pushPop uses the same flag and tag for the
// same size, so a push and its pop have to be given equal sizes.
void ppc::pushPush(int32_t o, intptr_t d, int32_t size) {
  normalize(o, d);
  if (size == 8) {
    int32_t f = o == opFREG ? reg(d) : 0;
    if (o != opFREG) tofreg(o, d, 0);
    pushSave(f, true, kPushTagDouble);
    return;
  }
  int32_t r = o == opGPR ? reg(d) : 12;
  if (o != opGPR) toreg(o, d, 12);
  pushSave(r, false, kPushTagWord);
}

void ppc::pushPop(int32_t o, intptr_t d, int32_t size) {
  normalize(o, d);
  if (size == 8) {
    int32_t f = o == opFREG ? reg(d) : 0;
    pushRestore(f, true, kPushTagDouble);
    // The value arrives in the scratch register first, so the final destination is written only
    // after the stack entry has been restored.
    if (o != opFREG) fregto(0, o, d);
    return;
  }
  int32_t r = o == opGPR ? reg(d) : 12;
  pushRestore(r, false, kPushTagWord);
  if (o != opGPR) regto(12, o, d);
}

void ppc::dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                     intptr_t e3) {
  switch (iid) {
    case iid_return: {
      Procedure* p = reportState.currentProc;
      // The exception frame has to be unlinked before control leaves, whether through the shared
      // exit label or by a direct blr.
      if (p && p->handle) unlinkExceptFrame();
      if (exitLabel) branchLabel(exitLabel, 0, 0);
      else ppcBclr(20, 0, 0);
      return;
    }
    case iid_bic: compareBranch(o1, d1, o2, d2, static_cast<int32_t>(e1), reinterpret_cast<Label*>(e2)); return;
    case iid_sicreg: setFromCompare(o1, d1, static_cast<int32_t>(e1), static_cast<int32_t>(e2)); return;
    // neg, not and abs take d1 as a register number without looking at o1, since normalize runs
    // only further down; the caller must pass a register.
    case iid_neg:
      ppcNeg(reg(d1), reg(d1), 0, 0);
      trackGPRWrite(reg(d1), 0, 0);
      return;
    case iid_not:
      ppcNor(reg(d1), reg(d1), reg(d1), 0);
      trackGPRWrite(reg(d1), 0, 0);
      return;
    case iid_abs:
      emitAbs(reg(d1), reg(d1));
      trackGPRWrite(0, 0, 0);
      trackGPRWrite(12, 0, 0);
      trackGPRWrite(reg(d1), 0, 0);
      return;
    // The two-operand operations leave the switch and share the code after it.
    case iid_mul:
    case iid_div:
    case iid_shr:
    case iid_shl:
    case iid_add:
    case iid_sub:
    case iid_or:
    case iid_and:
    case iid_xor:
    case iid_asr: break;
    case iid_jump: branchLabel(reinterpret_cast<Label*>(d1), 0, 0); return;
    case iid_jumpreg:
      // Special register 9 is CTR, and bcctr with 20 branches to it unconditionally. The call form
      // below differs in the link bit and in clearing the cache.
      ppcMtspr(reg(d1), 9);
      ppcBcctr(20, 0, 0);
      return;
    // A callee changes the argument registers and may change any
    // variable: no register copy of a variable is trusted after it.
    case iid_call:
      branchLabel(reinterpret_cast<Label*>(d1), 0, 1);
      clearRegCache();
      return;
    case iid_callreg:
      ppcMtspr(reg(d1), 9);
      ppcBcctr(20, 0, 1);
      clearRegCache();
      return;
    case iid_varaddr: {
      Variable* v = varOf(d1);
      if (viaVarRef(v)) varRefAddi(reg(d2), codeState.regGlobals, v);
      else ppcAddi(reg(d2), varBase(v), v->offset);
      trackGPRWrite(reg(d2), 0, 0);
      return;
    }
    case iid_dataaddr: {
      auto r = reg(d2);
      if (options.moduleMode) {
        auto* ref = newRecord<DataRef>();
        // The site is noted before anything is emitted, so it names the addi, with the addis in
        // the word after it.
        ref->site = codeOffset();
        ref->next = codeState.dataRefList;
        codeState.dataRefList = ref;
        ppcAddi(r, codeState.regGlobals, static_cast<int32_t>(d1) & 0xFFFF);
        ppcAddis(r, r, static_cast<int32_t>(d1) >> 16);
      } else {
        // The globals register points 512 bytes past the end of the data buffer, so data offsets
        // become negative displacements: with a buffer of 0x1000 bytes, offset 0x10 gives 0x10 -
        // 0x1000 - 0x200 = -0x11F0.
        int32_t off = static_cast<int32_t>(d1) - parseState.dataBufSize - 512;
        if (off > -0x7FFF && off < 0x7FFF) {
          ppcAddi(r, codeState.regGlobals, off);
        } else {
          // addi sign-extends its low half, so the high half has to make up for it: -0x18000
          // splits into -0x8000 and a high half of -1, and -0x10000 - 0x8000 is the offset again.
          // The destination must not be r0, which addis reads as zero.
          ppcAddi(r, codeState.regGlobals, lo16(off));
          ppcAddis(r, r, ha16(off));
        }
      }
      trackGPRWrite(r, 0, 0);
      return;
    }
    case iid_labeladdr:
      loadLabelAddress(reg(d2), reinterpret_cast<Label*>(d1));
      trackGPRWrite(reg(d2), 0, 0);
      return;
    case iid_straddr: {
      const auto* s = reinterpret_cast<const EString*>(e1);
      loadLabelAddress(reg(e2), stringLabel(s->view()));
      trackGPRWrite(reg(e2), 0, 0);
      return;
    }
    case iid_addvar: addVar(varOf(d1), static_cast<int32_t>(d2)); return;
    case iid_addimm:
      addImm32(reg(d1), reg(d1), static_cast<int32_t>(d2));
      trackGPRWrite(reg(d1), 0, 0);
      return;
    case iid_push: pushPush(o1, d1, e1 == 8 ? 8 : 4); return;
    case iid_pop: pushPop(o1, d1, e1 == 8 ? 8 : 4); return;
    default: reportInternalError("dispatcher() iid=?");
  }
  (void)e3;

  // Two-operand arithmetic: destination register d2, source register or
  // constant d1.
  normalize(o1, d1);
  normalize(o2, d2);
  if (o2 != opGPR) failKind("dispatcher() o2");
  auto r = reg(d2);
  int32_t loaded = -1;
  // Any source other than a register or constant is loaded into a temporary that avoids the
  // destination, whose old value is the left operand.
  if (o1 != opGPR && o1 != opIMM) {
    loaded = obtainDREGAvoiding(bit(r)).reg;
    toreg(o1, d1, loaded);
    o1 = opGPR, d1 = loaded;
  }
  auto withConstant = [&](void (*op)(int32_t, int32_t, int32_t, int32_t, int32_t), int32_t c) {
    int32_t t = obtainDREGAvoiding(bit(r)).reg;
    loadImm32(t, c);
    op(r, r, t, 0, 0);
    trackGPRWrite(t, 0, 0);
    releaseDREG(t, 0);
  };
  auto logicWithConstant = [&](void (*op)(int32_t, int32_t, int32_t, int32_t), int32_t c) {
    int32_t t = obtainDREGAvoiding(bit(r)).reg;
    loadImm32(t, c);
    op(r, r, t, 0);
    trackGPRWrite(t, 0, 0);
    releaseDREG(t, 0);
  };
  if (o1 == opGPR) {
    auto s = reg(d1);
    switch (iid) {
      case iid_mul: ppcMullw(r, r, s, 0, 0); break;
      case iid_div: ppcDivw(r, r, s, 0, 0); break;
      case iid_shr: ppcSrw(r, r, s, 0); break;
      case iid_shl: ppcSlw(r, r, s, 0); break;
      case iid_add: ppcAdd(r, r, s, 0, 0); break;
      // subf subtracts its first source from its second, so s comes first to get r - s.
      case iid_sub: ppcSubf(r, s, r, 0, 0); break;
      case iid_or: ppcOr(r, r, s, 0); break;
      case iid_and: ppcAnd(r, r, s, 0); break;
      case iid_xor: ppcXor(r, r, s, 0); break;
      default: ppcSraw(r, r, s, 0); break;
    }
  } else {
    auto c = static_cast<int32_t>(d1);
    auto u = static_cast<uint32_t>(c);
    switch (iid) {
      case iid_mul:
        // mulli takes a signed 16-bit constant; a wider one goes through a register.
        if (fits16(c)) ppcMulli(r, r, c);
        else withConstant(ppcMullw, c);
        break;
      case iid_div:
        // Dividing by 1 emits nothing. The quotient is built in a separate register so that r
        // keeps the dividend until divImm has finished.
        if (c != 1) {
          int32_t t = obtainDREGAvoiding(bit(r)).reg;
          divImm(t, r, c);
          mr(r, t);
          trackGPRWrite(t, 0, 0);
          releaseDREG(t, 0);
        }
        break;
      case iid_shr:
      case iid_shl:
      case iid_asr: shiftImm(iid, r, c); break;
      case iid_add: addImm32(r, r, c); break;
      // Subtraction adds the negated constant. Negating as unsigned avoids signed overflow for
      // 0x80000000, which is its own negation and gives the same result modulo 2^32.
      case iid_sub: addImm32(r, r, static_cast<int32_t>(0u - u)); break;
      case iid_or:
        // ori and oris zero-extend their halves, so the two can be applied apart with no carry to
        // correct: 0x00128000 becomes ori 0x8000 and oris 0x12.
        ppcOri(r, r, static_cast<int32_t>(u & 0xFFFF));
        if (u >> 16) ppcOris(r, r, static_cast<int32_t>(u >> 16));
        break;
      case iid_xor:
        ppcXori(r, r, static_cast<int32_t>(u & 0xFFFF));
        if (u >> 16) ppcXoris(r, r, static_cast<int32_t>(u >> 16));
        break;
      default:  // iid_and
        // andi. clears the upper half of the result, so it fits only constants whose upper half is
        // zero. It also overwrites CR0.
        if ((u >> 16) == 0) ppcAndiDot(r, r, static_cast<int32_t>(u));
        else logicWithConstant(ppcAnd, c);
        break;
    }
  }
  trackGPRWrite(r, 0, 0);
  if (loaded >= 0) releaseDREG(loaded, 0);
}

// ---- Float operations ---------------------------------------------------------------

void ppc::dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                      intptr_t e3) {
  normalize(o1, d1);
  normalize(o2, d2);
  switch (iid) {
    case iid_fadd:
    case iid_fsub:
    case iid_fmul:
    case iid_fdiv: {
      if (o2 != opFREG) failKind("dispatcher2() o2");
      int32_t s = reg(d1);
      // A source outside a float register is loaded into f0, so f0 cannot also be the destination
      // in that case.
      if (o1 != opFREG) {
        tofreg(o1, d1, 0);
        s = 0;
      }
      int32_t f = reg(d2);
      if (iid == iid_fadd) ppcFadd(f, f, s, 0);
      else if (iid == iid_fsub) ppcFsub(f, f, s, 0);
      else if (iid == iid_fmul) ppcFmul(f, f, s, 0);
      else ppcFdiv(f, f, s, 0);
      trackFPRWrite(f, 0, 0);
      return;
    }
    // Builds the double 2^52 + 2^31 + n from two words and subtracts 2^52 + 2^31. For n = -1 the
    // low word is 0x7FFFFFFF, the double is 2^52 + 2^31 - 1 and the difference is -1. The bl puts
    // the constant's address into LR, so the previous contents of LR are lost.
    case iid_i2f: {
      int32_t r = reg(d1);
      if (o1 != opGPR) {
        toreg(o1, d1, 12);
        r = 12;
      }
      int32_t f = reg(d2);
      ppcB(3, 0, 1);  // bl over the two words of 2^52 + 2^31
      emitWord(0x43300000);
      emitWord(0x80000000);
      ppcMfspr(11, 8);
      ppcLfd(13, 11, 0);
      ppcAddis(0, 0, 0x4330);
      ppcStw(0, 1, -8);
      // The flipped sign goes through r0: the source register may belong
      // to a variable.
      ppcXoris(r, 0, 0x8000);
      ppcStw(0, 1, -4);
      ppcLfd(f, 1, -8);
      ppcFsub(f, f, 13, 0);
      trackGPRWrite(11, 0, 0);
      trackGPRWrite(0, 0, 0);
      trackFPRWrite(13, 0, 0);
      trackFPRWrite(f, 0, 0);
      return;
    }
    // fctiw rounds by the current mode and fctiwz truncates: 2.7 gives 3 under round-to-nearest
    // and 2 under truncation. The integer is the low word of the stored double, at -4.
    case iid_f2i: {
      int32_t f = reg(d1);
      if (o1 != opFREG) {
        tofreg(o1, d1, 0);
        f = 0;
      }
      // Converted in f0, so that the source register keeps its value.
      if (options.fpExp) ppcFctiw(0, f, 0);
      else ppcFctiwz(0, f, 0);
      ppcStfd(0, 1, -8);
      ppcLwz(reg(d2), 1, -4);
      trackFPRWrite(0, 0, 0);
      trackGPRWrite(reg(d2), 0, 0);
      return;
    }
    case iid_fsicreg: {
      int32_t x = static_cast<int32_t>(e3);
      uint8_t* before = codeState.codePtr;
      // The right operand e2 is compared with the left one d1, so d1 < e2 sets the GT bit. The
      // wanted CR0 bit is rotated into the sign position, srawi spreads it to 0 or -1, and the
      // opposite conditions are complemented.
      ppcFcmpu(0, static_cast<int32_t>(e2), reg(d1));
      ppcMfcr(x);
      switch (static_cast<int32_t>(e1)) {
        case condEq:
        case condNe: ppcRlwinm(x, x, 2, 0, 31, 0); break;
        case condLt:
        case condGe: ppcRlwinm(x, x, 1, 0, 31, 0); break;
        case condGt:
        case condLe: break;
        default: failKind("mpc_sicreg() - unknown cond");
      }
      ppcSrawi(x, x, 31, 0);
      int32_t c = static_cast<int32_t>(e1);
      if (c == condNe || c == condLe || c == condGe) ppcNor(x, x, x, 0);
      trackGPRWrite(x, 0, 0);
      // Recorded but never fused: the branch tests integer compares only.
      if (CompareFusion* cf = codeState.compareFusion) {
        *cf = CompareFusion{iid_fsicreg, before, codeState.codePtr, opFREG, d1, c, static_cast<int32_t>(e2)};
      }
      return;
    }
    case iid_fneg:
    case iid_fabs: {
      // The register comes as the destination or, alone, as the source.
      int32_t f = o2 == opFREG ? reg(d2) : reg(d1);
      if (iid == iid_fneg) ppcFneg(f, f, 0);
      else ppcFabs(f, f, 0);
      trackFPRWrite(f, 0, 0);
      return;
    }
    default: reportInternalError("dispatcher2() iid=?");
  }
}

// ---- 64-bit operations ------------------------------------------------------------------

namespace {

// Negates the 64-bit slot at r1 + s as complement plus one. The carry of the low word passes over
// the store and load, which leave it alone, into addze: 1 becomes low 0xFFFFFFFF without a carry
// and high 0xFFFFFFFF. The code is eight instructions long, and the branches over it count on that
// with their distance of 9 words.
void negSlot(int32_t s) {
  ppcLwz(0, 1, s + 4);
  ppcNor(0, 0, 0, 0);
  ppcAddic(0, 0, 1);
  ppcStw(0, 1, s + 4);
  ppcLwz(0, 1, s);
  ppcNor(0, 0, 0, 0);
  ppcAddze(0, 0, 0, 0);
  ppcStw(0, 1, s);
}

// The slot's value made non-negative (0x8000000000000000 stays, which the
// unsigned division reads as 2^63).
void absSlot(int32_t s) {
  ppcLwz(0, 1, s);
  ppcCmpi(0, 0, 0, 0);
  ppcBc(4, 0, 9, 0, 0);  // bge over the negation
  negSlot(s);
}

// d2 := d2 op d1 word by word, high words first.
void logicSlots(void (*op)(int32_t, int32_t, int32_t, int32_t), int32_t d1, int32_t d2) {
  // No carry links the halves, so their order is free; each result is stored before the next half
  // is loaded.
  for (int32_t w = 0; w <= 4; w += 4) {
    ppcLwz(11, 1, d2 + w);
    ppcLwz(0, 1, d1 + w);
    op(11, 0, 0, 0);
    ppcStw(0, 1, d2 + w);
  }
}

}  // namespace

void ppc::dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                      intptr_t e3) {
  (void)o2;
  // What the two numbers mean depends on the operation: mostly offsets of slots from r1, but a
  // shift count in s1, and in the conversions the number of a general or float register.
  auto s1 = static_cast<int32_t>(d1);
  auto s2 = static_cast<int32_t>(d2);
  auto runtime = [](Label* l) {
    // Unlike iid_call, no cache clearing follows a run-time call. Only the writes to r0, r11 and
    // r12 are reported at the end, so cached copies in other registers are relied on afterwards.
    if (!l) reportInternalError("64-bit support routine missing");
    branchLabel(l, 0, 1);
  };
  auto shiftCall = [&](Label* l) {
    // The shift routines get the slot's address in r11 and the count in r12. r11 is set first, so
    // a count passed in a register must not be in r11.
    ppcAddi(11, 1, s2);
    int32_t count = s1;
    if (o1 != opGPR) {
      toreg(o1, d1, 12);
      count = 12;
    }
    mr(12, count);
    runtime(l);
  };
  // A right operand that is not in a slot yet (a constant step) is put
  // into one first.
  int32_t staged = 0;
  bool hasStaged = false;
  bool binary = iid == iid_muld64 || iid == iid_divd64 || iid == iid_addd64 || iid == iid_subd64 ||
                iid == iid_ord64 || iid == iid_andd64 || iid == iid_xord64 || iid == iid_sicd64;
  // A kind of 0 means that d1 is a slot already.
  if (binary && o1 != 0 && o1 != opD64) {
    staged = obtainD64().reg;
    hasStaged = true;
    tod64(o1, d1, staged);
    s1 = staged;
  }
  switch (iid) {
    case iid_negd64: negSlot(s1); break;
    // Keeps the low 64 bits of the product: the high word is the upper half of low * low plus both
    // cross products, and high * high falls outside. The low words stay in r11 and r12, so storing
    // the low result early does no harm. 0x1_00000002 times 3 gives low 6 and high 0 + 3 + 0 = 3.
    case iid_muld64: {
      ppcLwz(12, 1, s2 + 4);
      ppcLwz(11, 1, s1 + 4);
      ppcMullw(0, 12, 11, 0, 0);
      ppcStw(0, 1, s2 + 4);
      int32_t t = obtainDREG().reg;
      ppcMulhwu(t, 12, 11, 0);
      ppcLwz(0, 1, s2);
      ppcMullw(0, 0, 11, 0, 0);
      ppcAdd(t, t, 0, 0, 0);
      ppcLwz(0, 1, s1);
      ppcMullw(0, 0, 12, 0, 0);
      ppcAdd(t, t, 0, 0, 0);
      ppcStw(t, 1, s2);
      trackGPRWrite(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case iid_divd64: {
      // The run-time division is unsigned: divide the magnitudes and give
      // the quotient the sign of dividend XOR divisor, truncating towards
      // zero like the 32-bit divw.
      int32_t divisor = obtainD64().reg;
      tod64(opD64, s1, divisor);
      int32_t sign = obtainDREG().reg;
      ppcLwz(0, 1, s2);
      ppcLwz(11, 1, divisor);
      // The sign must be taken before the magnitudes replace the operands, and its register has to
      // survive the run-time call. For -7 / 2 it is negative, 7 / 2 gives 3, and the quotient
      // becomes -3.
      ppcXor(0, sign, 11, 0);
      absSlot(s2);
      absSlot(divisor);
      ppcAddi(11, 1, s2);
      ppcAddi(12, 1, divisor);
      runtime(rtDIV64);
      ppcCmpi(0, 0, sign, 0);
      ppcBc(4, 0, 9, 0, 0);  // bge over the negation
      negSlot(s2);
      trackGPRWrite(sign, 0, 0);
      releaseDREG(sign, 0);
      releaseD64(divisor, 0);
      break;
    }
    case iid_shrd64: shiftCall(rtSHR64); break;
    case iid_shld64: shiftCall(rtSHL64); break;
    case iid_asrd64: {
      // The run-time library has no arithmetic 64-bit shift: inline, with
      // the count taken modulo 64 like the other 64-bit shifts' counts.
      int32_t count = s1;
      if (o1 != opGPR) {
        toreg(o1, d1, 12);
        count = 12;
      }
      // The masked count goes to r12 before r11 and r0 are loaded, so the count is read in time
      // and its own register is left unchanged.
      ppcAndiDot(count, 12, 63);
      int32_t t = obtainDREG().reg;
      ppcLwz(11, 1, s2);
      ppcLwz(0, 1, s2 + 4);
      ppcCmpi(0, 0, 12, 32);
      // The distances of this branch and the one below count the words between them and must
      // change with the code. From 32 up, the low word is the high word shifted by count - 32 and
      // the high word is all sign.
      ppcBc(12, 0, 5, 0, 0);  // blt: fewer than 32
      ppcAddi(12, 12, -32);
      ppcSraw(11, 0, 12, 0);
      ppcSrawi(11, 11, 31, 0);
      ppcB(6, 0, 0);  // b to the stores
      ppcSrw(0, 0, 12, 0);
      // Moves the bits that leave the high word into the top of the low word. For a count of 0 the
      // left shift is by 32, which slw turns into 0, so the low word stays as it was.
      ppcSubfic(t, 12, 32);
      ppcSlw(11, t, t, 0);
      ppcOr(0, 0, t, 0);
      ppcSraw(11, 11, 12, 0);
      ppcStw(11, 1, s2);
      ppcStw(0, 1, s2 + 4);
      trackGPRWrite(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case iid_addd64:
    case iid_subd64: {
      bool add = iid == iid_addd64;
      // Low words come first because their carry or borrow feeds adde or subfe; the stores and
      // loads between do not touch it. subfc and subfe take the subtrahend first, giving d2 - d1.
      ppcLwz(11, 1, s2 + 4);
      ppcLwz(0, 1, s1 + 4);
      if (add) ppcAddc(0, 11, 0, 0, 0);
      else ppcSubfc(0, 0, 11, 0, 0);
      ppcStw(0, 1, s2 + 4);
      ppcLwz(11, 1, s2);
      ppcLwz(0, 1, s1);
      if (add) ppcAdde(0, 11, 0, 0, 0);
      else ppcSubfe(0, 0, 11, 0, 0);
      ppcStw(0, 1, s2);
      break;
    }
    case iid_ord64: logicSlots(ppcOr, s1, s2); break;
    case iid_andd64: logicSlots(ppcAnd, s1, s2); break;
    case iid_xord64: logicSlots(ppcXor, s1, s2); break;
    case iid_notd64:
      for (int32_t w = 0; w <= 4; w += 4) {
        ppcLwz(0, 1, s1 + w);
        ppcNor(0, 0, 0, 0);
        ppcStw(0, 1, s1 + w);
      }
      break;
    case iid_absd64:
      ppcLwz(0, 1, s1);
      ppcCmpi(0, 0, 0, 0);
      ppcBc(4, 0, 9, 0, 0);  // bge over the negation
      negSlot(s1);
      break;
    case iid_sicd64: {
      auto x = static_cast<int32_t>(e3);
      // condLt and condGe read the GT bit below, and condGt and condLe the LT bit, so this relies
      // on CR0 holding the comparison of the right operand with the left.
      cmpD64Branch(s1, static_cast<int32_t>(e2));
      ppcMfcr(x);
      auto c = static_cast<int32_t>(e1);
      switch (c) {
        case condEq:
        case condNe: ppcRlwinm(x, x, 2, 0, 31, 0); break;
        case condLt:
        case condGe: ppcRlwinm(x, x, 1, 0, 31, 0); break;
        case condGt:
        case condLe: break;
        default: failKind("mpc_sicreg() - unknown cond");
      }
      ppcSrawi(x, x, 31, 0);
      if (c == condNe || c == condLe || c == condGe) ppcNor(x, x, x, 0);
      trackGPRWrite(x, 0, 0);
      break;
    }
    case iid_d642f:
      // The double is read back from the slot that held the integer, so the slot's integer is gone
      // afterwards.
      ppcAddi(11, 1, s1);
      runtime(rtD642F);
      ppcLfd(s2, 1, s1);
      trackFPRWrite(s2, 0, 0);
      break;
    case iid_f2d64: {
      // The run-time conversion reads the double from f1 (and its bits at
      // r11): a value in another register passes through f1, whose own
      // value is kept in a slot around the call.
      int32_t keep = 0;
      if (s1 != 1) {
        keep = obtainD64().reg;
        ppcStfd(1, 1, keep);
        ppcFmr(1, s1, 0);
      }
      ppcStfd(1, 1, s2);
      ppcAddi(11, 1, s2);
      runtime(rtF2D64);
      if (s1 != 1) {
        ppcLfd(1, 1, keep);
        releaseD64(keep, 0);
      }
      break;
    }
    case iid_d64to32:
      ppcLwz(s2, 1, s1 + 4);
      trackGPRWrite(s2, 0, 0);
      break;
    case iid_32tod64:
      ppcStw(s1, 1, s2 + 4);
      // The high word is the sign repeated 32 times: -5 stores 0xFFFFFFFF above 0xFFFFFFFB. The
      // shift goes into r0, so the source register keeps its value.
      ppcSrawi(s1, 0, 31, 0);
      ppcStw(0, 1, s2);
      break;
    default: reportInternalError("dispatcher3() iid=?");
  }
  if (hasStaged) releaseD64(staged, 0);
  // The three scratch registers are reported as written for every operation, including those that
  // leave some of them alone.
  trackGPRWrite(0, 0, 0);
  trackGPRWrite(11, 0, 0);
  trackGPRWrite(12, 0, 0);
}

}  // namespace qel
