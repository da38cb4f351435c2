// The operator tail: the chain behind the first operand, strictly left to
// right (the language has no precedence), one intermediate operation per
// operator through the dispatcher of the current mode, with the "!" and
// "@" conversions in between. A comparison leaves an integer truth value,
// so the chain goes on in integer mode behind it.
#include "codegen/codegen_interface.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

enum TailMode : int32_t { modeInt = 0, modeFloat = 1, modeWide = 2 };

struct TailOperator {
  int32_t iid[3];  // integer, float (0: bitwise, refused), 64-bit
  int32_t cond;    // seen from the right operand; -1 for no comparison
  bool shift;
};

// The operator of item code `code`, or null when the code ends the chain.
const TailOperator* tailOperator(uint8_t code) {
  static constexpr TailOperator mul{{iid_mul, iid_fmul, iid_muld64}, -1, false};
  static constexpr TailOperator add{{iid_add, iid_fadd, iid_addd64}, -1, false};
  static constexpr TailOperator sub{{iid_sub, iid_fsub, iid_subd64}, -1, false};
  static constexpr TailOperator div{{iid_div, iid_fdiv, iid_divd64}, -1, false};
  static constexpr TailOperator eq{{iid_sicreg, iid_fsicreg, iid_sicd64}, condEq, false};
  static constexpr TailOperator ne{{iid_sicreg, iid_fsicreg, iid_sicd64}, condNe, false};
  static constexpr TailOperator gt{{iid_sicreg, iid_fsicreg, iid_sicd64}, condLt, false};
  static constexpr TailOperator lt{{iid_sicreg, iid_fsicreg, iid_sicd64}, condGt, false};
  static constexpr TailOperator ge{{iid_sicreg, iid_fsicreg, iid_sicd64}, condLe, false};
  static constexpr TailOperator le{{iid_sicreg, iid_fsicreg, iid_sicd64}, condGe, false};
  static constexpr TailOperator band{{iid_and, 0, iid_andd64}, -1, false};
  static constexpr TailOperator bor{{iid_or, 0, iid_ord64}, -1, false};
  static constexpr TailOperator bxor{{iid_xor, 0, iid_xord64}, -1, false};
  static constexpr TailOperator shl{{iid_shl, 0, iid_shld64}, -1, true};
  static constexpr TailOperator shr{{iid_shr, 0, iid_shrd64}, -1, true};
  static constexpr TailOperator asr{{iid_asr, 0, iid_asrd64}, -1, true};
  switch (code) {
    case '*': return &mul;
    case '+': return &add;
    case '-': return &sub;
    case '/': return &div;
    case '=': return &eq;
    case it_notequal: return &ne;
    case '>': return &gt;
    case '<': return &lt;
    case it_greaterEq: return &ge;
    case it_lessEq: return &le;
    case kw_AND: return &band;
    case kw_OR: return &bor;
    case kw_XOR: return &bxor;
    case it_shl: return &shl;
    case it_shr: return &shr;
    case it_asr: return &asr;
    default: return nullptr;
  }
}

bool isPrefix(uint8_t code) { return code == '-' || code == kw_Not || code == kw_Abs; }

}  // namespace

ExpResult codegen::domathlogictail(Item* item, int32_t mode, int32_t reg) {
  const CodeState& cs = codeState;
  if (mode < modeInt || mode > modeWide) reportInternalError("domathlogictail() mode=?");
  ResultHint intHint{static_cast<int16_t>(cs.kindDREG), -1, 0};
  ResultHint floatHint{static_cast<int16_t>(cs.kindFREG), -1, 0};
  ResultHint wideHint{static_cast<int16_t>(cs.kindD64), -1, 0};
  int32_t acc = reg;

  // An integer right operand in a fresh register, with its prefix applied;
  // an immediate without prefix stays immediate unless `inRegister`.
  auto integerOperand = [&](bool inRegister) -> Operand {
    uint8_t prefix = isPrefix(item->code) ? item->code : 0;
    if (prefix) ++item;
    ExpResult e = doExpression(item, &intHint);
    item = e.next;
    if (prefix) {
      int32_t r = obtainDREG().reg;
      copy(e.o, e.d, cs.kindDREG, r);
      int32_t iid = prefix == '-' ? iid_neg : prefix == kw_Not ? iid_not : iid_abs;
      dispatcher(iid, 0, r, 0, 0, 0, 0, 0);
      return {cs.kindDREG, r};
    }
    if (e.o == opIMM && !inRegister) return {opIMM, e.d};
    return {cs.kindDREG, copyObtainToDREG(e.o, e.d)};
  };

  for (;;) {
    // 1. A conversion marker behind the operand. The operands carry their
    // register kinds, so the back end reads them as registers.
    if (item->code == '!' || item->code == '@') {
      bool toFloat = item->code == '!';
      ++item;
      int32_t next = 0;
      switch (mode) {
        case modeInt:
          if (toFloat) {
            next = obtainFREG().reg;
            dispatcher2(iid_i2f, cs.kindDREG, acc, cs.kindFREG, next, 0, 0, 0);
            mode = modeFloat;
          } else {
            next = obtainD64().reg;
            dispatcher3(iid_32tod64, cs.kindDREG, acc, cs.kindD64, next, 0, 0, 0);
            mode = modeWide;
          }
          releaseDREG(acc, 0);
          break;
        case modeFloat:
          if (toFloat) {
            next = obtainDREG().reg;
            dispatcher2(iid_f2i, cs.kindFREG, acc, cs.kindDREG, next, 0, 0, 0);
            mode = modeInt;
          } else {
            next = obtainD64().reg;
            dispatcher3(iid_f2d64, cs.kindFREG, acc, cs.kindD64, next, 0, 0, 0);
            mode = modeWide;
          }
          releaseFREG(acc, 0);
          break;
        default:
          if (toFloat) {
            next = obtainFREG().reg;
            dispatcher3(iid_d642f, cs.kindD64, acc, cs.kindFREG, next, 0, 0, 0);
            mode = modeFloat;
          } else {
            next = obtainDREG().reg;
            dispatcher3(iid_d64to32, cs.kindD64, acc, cs.kindDREG, next, 0, 0, 0);
            mode = modeInt;
          }
          releaseD64(acc, 0);
          break;
      }
      acc = next;
    }

    // 2. The operator, or the end of the chain.
    const TailOperator* op = tailOperator(item->code);
    if (!op) break;
    int32_t iid = op->iid[mode];
    if (iid == 0) reportError("bitwise operation on float value");
    bool compare = op->cond >= 0;
    ++item;

    if (mode == modeInt) {
      Operand right = integerOperand(false);
      if (compare) {
        dispatcher(iid, right.o, right.d, 0, 0, op->cond, acc, 0);
      } else {
        dispatcher(iid, right.o, right.d, cs.kindDREG, acc, 0, 0, 0);
      }
      if (right.o != opIMM) releaseDREG(static_cast<int32_t>(right.d), 0);
      continue;
    }

    // 3. A comparison in float or 64-bit mode leaves its truth value in a
    // data register that becomes the integer accumulator.
    int32_t result = compare ? obtainDREG().reg : 0;

    if (mode == modeFloat) {
      // 4. Float right operand, always in a float register.
      int32_t f = 0;
      if (item->code == kw_Not) reportError("unsupported operator for floating point mode");
      if (item->code == '-' || item->code == kw_Abs) {
        int32_t fiid = item->code == '-' ? iid_fneg : iid_fabs;
        ExpResult e = doExpression(item + 1, &floatHint);
        item = e.next;
        f = obtainFREG().reg;
        copy(e.o, e.d, cs.kindFREG, f);
        dispatcher2(fiid, 0, f, 0, 0, 0, 0, 0);
      } else {
        ExpResult e = doExpression(item, &floatHint);
        item = e.next;
        f = copyObtainToFREG(e.o, e.d);
      }
      // 5. Emit, 6. release (newest first).
      if (compare) {
        dispatcher2(iid, cs.kindFREG, f, 0, 0, op->cond, acc, result);
        releaseFREG(f, 0);
        releaseFREG(acc, 0);
        acc = result;
        mode = modeInt;
      } else {
        dispatcher2(iid, cs.kindFREG, f, cs.kindFREG, acc, 0, 0, 0);
        releaseFREG(f, 0);
      }
      continue;
    }

    // 64-bit mode.
    Operand right;
    if (op->shift) {
      right = integerOperand(true);
    } else if (isPrefix(item->code)) {
      int32_t wiid = item->code == '-' ? iid_negd64 : item->code == kw_Not ? iid_notd64 : iid_absd64;
      ExpResult e = doExpression(item + 1, &wideHint);
      item = e.next;
      int32_t s = obtainD64().reg;
      copy(e.o, e.d, cs.kindD64, s);
      dispatcher3(wiid, 0, s, 0, 0, 0, 0, 0);
      right = {cs.kindD64, s};
    } else {
      ExpResult e = doExpression(item, &wideHint);
      item = e.next;
      right = {cs.kindD64, copyObtainToD64(e.o, e.d)};
    }
    if (compare) {
      dispatcher3(iid, right.o, right.d, 0, 0, op->cond, acc, result);
    } else {
      dispatcher3(iid, right.o, right.d, cs.kindD64, acc, 0, 0, 0);
    }
    if (right.o == cs.kindD64) {
      releaseD64(static_cast<int32_t>(right.d), 0);
    } else {
      releaseDREG(static_cast<int32_t>(right.d), 0);
    }
    if (compare) {
      releaseD64(acc, 0);
      acc = result;
      mode = modeInt;
    }
  }

  // 7. The end of the chain: the accumulator is released keeping its
  // value; the register that holds it comes back.
  int32_t kind = 0;
  int32_t r = 0;
  switch (mode) {
    case modeInt: kind = cs.kindDREG; r = releaseDREG(acc, 1); break;
    case modeFloat: kind = cs.kindFREG; r = releaseFREG(acc, 1); break;
    default: kind = cs.kindD64; r = releaseD64(acc, 1); break;
  }
  return {item, kind, r};
}

}  // namespace qel
