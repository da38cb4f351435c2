// The operator head: the first operand, a prefix and, where it can, the
// first operator of an arithmetic chain in one three-operand PowerPC
// instruction (immediate forms, fused multiply-add); the rest of the chain
// goes to the operator tail. Also the helpers that name the register
// holding an operand.
#include <bit>
#include <cstring>

#include "parser/records.h"
#include "ppc/label_refs.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Compiles the start of an operator chain by looking ahead at the item codes, so that an operand
// with its prefix, or two or three operands with their operators, become one instruction where a
// form fits. mathlogichead takes the destination from the caller's hint if the kinds agree, and
// passes the rest of the chain to domathlogictail with that register reserved. inDREG, inFREG and
// inD64 name the place that holds an operand and fall back on one shared scratch, so a second call
// may overwrite the first result. That is why the first of two operands goes into an obtained
// register.
constexpr uint8_t opMul = 0x2a, opAdd = 0x2b, opSub = 0x2d, opDiv = 0x2f, opAnd = 0x9d, opOr = 0x9e,
                  opShl = 0xda, opShr = 0xdb, opXor = 0xf7, opAsr = 0xf8;
// Negation has the same byte as subtraction. Position tells them apart: the item after an operand
// is read as an operator, the one after that as a possible prefix.
constexpr uint8_t preNeg = 0x2d, preNot = 0x7e, preAbs = 0xf9;

bool isPrefix(uint8_t c) { return c == preNeg || c == preNot || c == preAbs; }

bool isIntOperator(uint8_t c) {
  switch (c) {
    case opMul: case opAdd: case opSub: case opDiv: case opAnd: case opOr:
    case opShl: case opShr: case opXor: case opAsr: return true;
    default: return false;
  }
}

bool isFloatOperator(uint8_t c) { return c == opMul || c == opAdd || c == opSub || c == opDiv; }

// Shift by a constant: the result of the register form with that count
// (the low six bits count; 32 and more give 0, or the sign for ">>").
void emitShiftImm(uint8_t op, int32_t D, int32_t r, int32_t i) {
  // Counts wrap at 64, as in the register form: 64 becomes 0 and is a plain move, while 33 clears
  // the result or, for opAsr, fills it with the sign.
  int32_t n = i & 63;
  if (n == 0) {
    if (D != r) ppcOr(r, D, r, 0);
    return;
  }
  if (n >= 32) {
    if (op == opAsr) ppcSrawi(r, D, 31, 0);
    else ppcAddi(D, 0, 0);
    return;
  }
  // Both logical shifts are a rotate with a mask. Left by 4 keeps bits 0 to 27; right by 4 rotates
  // left by 28 and keeps bits 4 to 31.
  if (op == opShl) ppcRlwinm(r, D, n, 0, 31 - n, 0);
  else if (op == opShr) ppcRlwinm(r, D, 32 - n, n, 31, 0);
  else ppcSrawi(r, D, n, 0);
}

}  // namespace

// May return a register that caches a variable, so the caller must treat the result as read-only.
// Cached registers up to r2 are not accepted. Otherwise the value is in the scratch register and
// lasts only until that is used again.
int32_t ppc::inDREG(int32_t o, intptr_t d) {
  if (o == codeState.kindDREG) return static_cast<int32_t>(d);
  if (o == opVAR) {
    int32_t r = cachedGPR(reinterpret_cast<Variable*>(d));
    if (r > 2) return r;
  }
  int32_t s = codeState.scratchDREG;
  copy(o, d, codeState.kindDREG, s);
  return s;
}

int32_t ppc::inFREG(int32_t o, intptr_t d) {
  if (o == codeState.kindFREG) return static_cast<int32_t>(d);
  if (o == opVAR64) {
    int32_t r = cachedFPR(reinterpret_cast<Variable*>(d));
    if (r > 0) return r;
  }
  int32_t s = codeState.scratchFREG;
  copy(o, d, codeState.kindFREG, s);
  return s;
}

int32_t ppc::inD64(int32_t o, intptr_t d) {
  if (o == codeState.kindD64) return static_cast<int32_t>(d);
  int32_t s = codeState.scratchD64;
  copy(o, d, codeState.kindD64, s);
  return s;
}

// Modes 0, 1 and 2 stand for integer, float and 64-bit slot. The result names the first item not
// consumed and the place of the value. D stays -1 until a destination is chosen.
ExpResult ppc::mathlogichead(Item* n, int32_t mode, int32_t prefix, ResultHint* ha) {
  const CodeState& cs = codeState;
  int32_t D = -1;
  bool hfinal = false;
  if (ha) {
    if (mode > 2) reportInternalError("mathlogichead ppc, gulp!");
    int32_t want = mode == 0 ? cs.kindDREG : mode == 1 ? cs.kindFREG : cs.kindD64;
    // A hint for another register kind is ignored, and the destination is then chosen freely
    // later.
    if (ha->hreg >= 0 && ha->hregop == want) {
      D = ha->hreg;
      hfinal = ha->hfinal != 0;
    }
  }
  if (mode < 0 || mode > 2) {
    reportInternalError(".mathlogichead() mode=?");
  }

  // The destination is reserved (locked) when the tail goes on with it.
  auto reserve = [&]() {
    bool fpr = mode == 1;
    int32_t scratch = fpr ? cs.scratchFREG : cs.scratchDREG;
    // When the chain goes on, a final hint register is not used for the intermediate value. D is
    // set to the scratch number instead, and the next test exchanges that for an obtained
    // register, because inDREG and inFREG may overwrite the scratch.
    if (D == -1) D = fpr ? getFreeFREG() : getFreeDREG();
    else if (hfinal) D = scratch;
    if (D == scratch) {
      D = fpr ? obtainFREG().reg : obtainDREG().reg;
    } else if (fpr) {
      lockFREG(D);
    } else {
      lockDREG(D);
    }
  };
  auto finish = [&](Item* next) -> ExpResult {
    if (mode == 1) trackFPRWrite(D, 0, 0);
    else trackGPRWrite(D, 0, 0);
    // At the end of the chain D is the result. Otherwise the tail continues in D, which reserve
    // has already secured under the same condition on next.
    if (next->code == it_end) return {next, mode == 1 ? cs.kindFREG : cs.kindDREG, D};
    return domathlogictail(next, mode, D);
  };
  ResultHint intHint{static_cast<int16_t>(cs.kindDREG), -1, 0};
  ResultHint floatHint{static_cast<int16_t>(cs.kindFREG), -1, 0};

  if (mode == 2) {
    // In 64-bit mode just the first operand and its prefix are handled here, in place in an
    // obtained slot. The operators are left to the tail.
    int32_t s = obtainD64().reg;
    ResultHint h{static_cast<int16_t>(cs.kindD64), static_cast<int16_t>(s), 0};
    ExpResult a = doSingleExp(n, &h);
    if (!(a.o == cs.kindD64 && a.d == s)) copy(a.o, a.d, cs.kindD64, s);
    if (prefix == preNeg) dispatcher3(iid_negd64, cs.kindD64, s, 0, 0, 0, 0, 0);
    else if (prefix == preNot) dispatcher3(iid_notd64, cs.kindD64, s, 0, 0, 0, 0, 0);
    else if (prefix == preAbs) dispatcher3(iid_absd64, cs.kindD64, s, 0, 0, 0, 0, 0);
    Item* next = n + 1;
    if (next->code == it_end) return {next, cs.kindD64, releaseD64(s, 1)};
    return domathlogictail(next, 2, s);
  }

  if (mode == 0) {
    if (prefix) {
      ExpResult a = doSingleExp(n, &intHint);
      Item* next = n + 1;
      if (next->code != it_end) reserve();
      int32_t r = inDREG(a.o, a.d);
      if (D == -1) D = getFreeDREG();
      if (prefix == preNeg) {
        ppcNeg(D, r, 0, 0);
      } else if (prefix == preNot) {
        ppcNor(r, D, r, 0);
      } else {
        // r may be the cached register of a variable, so the value is moved to D before the
        // absolute value is formed in place.
        if (D != r) ppcOr(r, D, r, 0);
        dispatcher(iid_abs, cs.kindDREG, D, 0, 0, 0, 0, 0);
      }
      return finish(next);
    }
    Item* op = n + 1;
    Item* b = n + 2;
    // Recognizes "a and not x" and joins both operators in one andc, which gives r1 and the
    // complement of r2: 15 with 5 gives 10. Four items are consumed.
    if (op->code == opAnd && b->code == preNot) {
      Item* x = n + 3;
      Item* next = n + 4;
      ExpResult a = doSingleExp(n, &intHint);
      if (next->code != it_end) reserve();
      int32_t r1 = copyObtainToDREG(a.o, a.d);
      ExpResult xv = doExpression(x, &intHint);
      int32_t r2 = inDREG(xv.o, xv.d);
      if (D == -1) D = getFreeDREG();
      ppcAndc(r1, D, r2, 0);
      releaseDREG(r1, 0);
      return finish(next);
    }
    // No three-operand form is tried when the second operand has another prefix or no known
    // operator follows, as at the end of the chain. The first operand is loaded and the tail
    // starts at op.
    if (isPrefix(b->code) || !isIntOperator(op->code)) {
      int32_t r = obtainDREG().reg;
      ResultHint h{static_cast<int16_t>(cs.kindDREG), static_cast<int16_t>(r), 0};
      ExpResult a = doSingleExp(n, &h);
      if (!(a.o == cs.kindDREG && a.d == r)) copy(a.o, a.d, cs.kindDREG, r);
      return domathlogictail(op, 0, r);
    }
    Item* next = n + 3;
    ExpResult a = doSingleExp(n, &intHint);
    if (next->code != it_end) reserve();
    // The first operand gets a register of its own, because compiling the second may use the
    // scratch register.
    int32_t r1 = copyObtainToDREG(a.o, a.d);
    uint8_t c = op->code;
    if (b->code == IT_VALUE) {
      int32_t i = static_cast<int32_t>(b->value);
      int32_t t = -1;
      auto constReg = [&]() {
        t = obtainDREG().reg;
        loadImm32(t, i);
        return t;
      };
      if (D == -1) D = getFreeDREG();
      // andi., ori and xori extend their 16-bit immediate with zeros, so they fit only if the
      // upper half is 0. 0xFFFF passes, while -1 has to go into a register.
      uint32_t hi = static_cast<uint32_t>(i) & 0xFFFF0000u;
      switch (c) {
        case opMul:
          if (i >= -32767 && i <= 32767) ppcMulli(D, r1, i);
          else ppcMullw(D, r1, constReg(), 0, 0);
          break;
        case opAdd: addImm32(D, r1, i); break;
        // Subtraction adds the negated constant. Negating as unsigned avoids signed overflow for
        // the smallest integer.
        case opSub: addImm32(D, r1, static_cast<int32_t>(0u - static_cast<uint32_t>(i))); break;
        case opDiv:
          if (i == 1) {
            if (D != r1) ppcOr(r1, D, r1, 0);
          } else if (i >= 2 && i <= 8192 && (i & (i - 1)) == 0) {
            ppcSrawi(r1, D, std::countr_zero(static_cast<uint32_t>(i)), 0);
            // srawi rounds down and sets the carry if a negative value lost one bits; addze adds
            // that carry, which rounds toward zero like divw. For -7 / 2 this is -4, then -3.
            // Nothing that changes the carry may come between the two.
            ppcAddze(D, D, 0, 0);
          } else {
            ppcDivw(D, r1, constReg(), 0, 0);
          }
          break;
        case opAnd:
          if (hi == 0) ppcAndiDot(r1, D, i);
          else ppcAnd(r1, D, constReg(), 0);
          break;
        case opOr:
          if (hi == 0) ppcOri(r1, D, i);
          else ppcOr(r1, D, constReg(), 0);
          break;
        case opXor:
          if (hi == 0) ppcXori(r1, D, i);
          else ppcXor(r1, D, constReg(), 0);
          break;
        default: emitShiftImm(c, D, r1, i); break;
      }
      if (t >= 0) releaseDREG(t, 0);
    } else {
      ExpResult bv = doExpression(b, &intHint);
      int32_t r2 = inDREG(bv.o, bv.d);
      if (D == -1) D = getFreeDREG();
      switch (c) {
        case opMul: ppcMullw(D, r1, r2, 0, 0); break;
        case opAdd: ppcAdd(D, r1, r2, 0, 0); break;
        // subf subtracts its first source from its second, so r2 comes first to give r1 - r2.
        case opSub: ppcSubf(D, r2, r1, 0, 0); break;
        case opDiv: ppcDivw(D, r1, r2, 0, 0); break;
        case opAnd: ppcAnd(r1, D, r2, 0); break;
        case opOr: ppcOr(r1, D, r2, 0); break;
        case opXor: ppcXor(r1, D, r2, 0); break;
        case opShl: ppcSlw(r1, D, r2, 0); break;
        case opShr: ppcSrw(r1, D, r2, 0); break;
        default: ppcSraw(r1, D, r2, 0); break;
      }
    }
    releaseDREG(r1, 0);
    return finish(next);
  }

  // Float mode.
  if (prefix) {
    ExpResult a = doSingleExp(n, &floatHint);
    Item* next = n + 1;
    if (next->code != it_end) reserve();
    int32_t f = inFREG(a.o, a.d);
    if (D == -1) D = getFreeFREG();
    if (prefix == preNeg) ppcFneg(D, f, 0);
    else if (prefix == preAbs) ppcFabs(D, f, 0);
    else if (D != f) ppcFmr(D, f, 0);  // Not leaves a float as it is
    return finish(next);
  }
  Item* op = n + 1;
  Item* b = n + 2;
  if (b->code == preNeg || b->code == preAbs || b->code == preNot || !isFloatOperator(op->code)) {
    int32_t r = obtainFREG().reg;
    ResultHint h{static_cast<int16_t>(cs.kindFREG), static_cast<int16_t>(r), 0};
    ExpResult a = doSingleExp(n, &h);
    if (!(a.o == cs.kindFREG && a.d == r)) copy(a.o, a.d, cs.kindFREG, r);
    return domathlogictail(op, 1, r);
  }
  uint8_t c = op->code;
  Item* afterB = n + 3;
  // Three operands are joined only if the third is there and has no prefix. The test sees the
  // original operator, so a division that becomes a multiplication below is not fused.
  bool fused = c == opMul && (afterB->code == opAdd || afterB->code == opSub) && !isPrefix((n + 4)->code) &&
               (n + 4)->code != it_end;
  bool fusedSub = fused && afterB->code == opSub;
  Item* next = fused ? n + 5 : n + 3;
  // x / constant multiplies by the reciprocal; the item stream is left
  // as it is, so compiling the run again gives the same code.
  Item recip[2] = {};
  Item* bItem = b;
  if (c == opDiv && b->code == IT_VALUE) {
    // The item value holds the bits of a single. Its reciprocal is computed in double and rounded
    // to a single, so dividing by 4 multiplies by exactly 0.25, while 3 gives the nearest single
    // to a third.
    float v = std::bit_cast<float>(static_cast<uint32_t>(b->value));
    float r = static_cast<float>(1.0 / static_cast<double>(v));
    recip[0].code = IT_VALUE;
    recip[0].value = static_cast<intptr_t>(std::bit_cast<uint32_t>(r));
    recip[1].code = it_end;
    bItem = recip;
    c = opMul;
  }
  ExpResult a = doSingleExp(n, &floatHint);
  if (next->code != it_end) reserve();
  int32_t f1 = copyObtainToFREG(a.o, a.d);
  ExpResult bv = doExpression(bItem, &floatHint);
  int32_t f2, f3 = -1;
  if (fused) {
    // The second operand needs an obtained register here, because inFREG may put the third one
    // into the scratch register.
    f2 = copyObtainToFREG(bv.o, bv.d);
    ExpResult cv = doExpression(n + 4, &floatHint);
    f3 = inFREG(cv.o, cv.d);
  } else {
    f2 = inFREG(bv.o, bv.d);
  }
  if (D == -1) D = getFreeFREG();
  if (fused) {
    // fmadd/fmsub frD,frA,frC,frB compute frA * frC +/- frB.
    if (fusedSub) ppcFmsub(D, f1, f3, f2, 0);
    else ppcFmadd(D, f1, f3, f2, 0);
    releaseFREG(f2, 0);
  } else {
    switch (c) {
      case opAdd: ppcFadd(D, f1, f2, 0); break;
      case opSub: ppcFsub(D, f1, f2, 0); break;
      case opMul: ppcFmul(D, f1, f2, 0); break;
      default: ppcFdiv(D, f1, f2, 0); break;
    }
  }
  releaseFREG(f1, 0);
  return finish(next);
}

}  // namespace qel
