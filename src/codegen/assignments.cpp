// Compound assignments ("+=" and the other "op=" forms) on variables,
// members and elements, and the multiple assignment of a call's results.
#include "codegen/codegen_interface.h"
#include "codegen/variable_access.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Zero means the operator has no instruction id here; doOpAssign turns that into "illegal
// modification".
int32_t integerIid(intptr_t op) {
  switch (op) {
    case '+': return iid_add;
    case '-': return iid_sub;
    case '*': return iid_mul;
    case '/': return iid_div;
    case kw_AND: return iid_and;
    case kw_OR: return iid_or;
    case kw_XOR: return iid_xor;
    case it_shr: return iid_shr;
    case it_shl: return iid_shl;
    case it_asr: return iid_asr;
    default: return 0;
  }
}

int32_t wideIid(intptr_t op) {
  switch (op) {
    case '+': return iid_addd64;
    case '-': return iid_subd64;
    case '*': return iid_muld64;
    case '/': return iid_divd64;
    case kw_AND: return iid_andd64;
    case kw_OR: return iid_ord64;
    case kw_XOR: return iid_xord64;
    case it_shr: return iid_shrd64;
    case it_shl: return iid_shld64;
    case it_asr: return iid_asrd64;
    default: return 0;
  }
}

// Just the four arithmetic operators exist for floats: AND, OR, XOR and the shifts give 0 and are
// refused.
int32_t floatIid(intptr_t op) {
  switch (op) {
    case '+': return iid_fadd;
    case '-': return iid_fsub;
    case '*': return iid_fmul;
    case '/': return iid_fdiv;
    default: return 0;
  }
}

// The access size of a memory operand, 0 for any other operand.
int32_t memorySize(int32_t o, intptr_t d) {
  // The size is packed into the operand's data word together with its other fields, so it has to
  // be unpacked first.
  if (o == opARXPO) return unpackARXPO(static_cast<uint32_t>(d)).size;
  if (o == opARXPX) return unpackARXPX(static_cast<uint32_t>(d)).size;
  return 0;
}

}  // namespace

// Works by load, modify, store: the target is copied into a scratch register, the operation leaves
// its result there, and the register is copied back. The returned operand is that scratch
// register, so the new value can be used without reading the target again. The kind of register is
// chosen in the order float, 64-bit, integer.
Operand codegen::doOpAssign(intptr_t context, int32_t o, intptr_t d, TypeDesc* type) {
  const AccessContext* ctx = accessContext(context);
  const intptr_t op = ctx->op;
  const int32_t vo = ctx->valueo;
  const intptr_t vd = ctx->valued;
  const CodeState& cs = codeState;

  // Tested before the width, so an 8-byte float takes this path and not the 64-bit integer one.
  if (type->flags & typeFloat) {
    const int32_t iid = floatIid(op);
    if (!iid) reportError("illegal modification");
    copy(o, d, cs.kindFREG, cs.scratchFREG);
    int32_t f = copyObtainToFREG(vo, vd);
    dispatcher2(iid, cs.kindFREG, f, cs.kindFREG, cs.scratchFREG, 0, 0, 0);
    // The value's register is released before the store; the result is in the scratch register and
    // no longer depends on it.
    releaseFREG(f, 0);
    copy(cs.kindFREG, cs.scratchFREG, o, d);
    return {cs.kindFREG, cs.scratchFREG};
  }

  // An element reached through an index carries the pointer's type, so an
  // 8-byte element is told by the access itself.
  const bool wide = type->size == 8 || o == opVAR64 || o == cs.kindD64 || o == opX2R || memorySize(o, d) == 8;
  if (wide) {
    const int32_t iid = wideIid(op);
    if (!iid) reportError("illegal modification");
    copy(o, d, cs.kindD64, cs.scratchD64);
    // A shift takes its count from an ordinary integer register, even though the shifted value is
    // 64-bit. The other operators need both operands in 64-bit form.
    if (iid == iid_shrd64 || iid == iid_shld64 || iid == iid_asrd64) {
      int32_t r = copyObtainToDREG(vo, vd);
      dispatcher3(iid, cs.kindDREG, r, cs.kindD64, cs.scratchD64, 0, 0, 0);
      releaseDREG(r, 0);
    } else {
      int32_t s = copyObtainToD64(vo, vd);
      dispatcher3(iid, cs.kindD64, s, cs.kindD64, cs.scratchD64, 0, 0, 0);
      releaseD64(s, 0);
    }
    copy(cs.kindD64, cs.scratchD64, o, d);
    return {cs.kindD64, cs.scratchD64};
  }

  const int32_t iid = integerIid(op);
  if (!iid) reportError("illegal modification");
  copy(o, d, cs.kindDREG, cs.scratchDREG);
  // An immediate goes straight into the instruction, so no register is obtained and none has to be
  // released.
  if (vo == opIMM) {
    dispatcher(iid, opIMM, vd, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
  } else {
    int32_t r = copyObtainToDREG(vo, vd);
    dispatcher(iid, cs.kindDREG, r, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
    releaseDREG(r, 0);
  }
  copy(cs.kindDREG, cs.scratchDREG, o, d);
  return {cs.kindDREG, cs.scratchDREG};
}

// Takes one to four targets and returns the item after the expression. For a, b, c := f() the loop
// stops with n = 3 and t on the assignment sign. Then a gets the expression's value, while b and c
// get entries 1 and 2 of the call's return list.
Item* codegen::doMultiAssign(Item* item) {
  Variable* targets[4] = {itemRecord<Variable>(*item), nullptr, nullptr, nullptr};
  int32_t n = 1;
  Item* t = item + 1;
  while (n < 4 && t->code == it_var) targets[n++] = itemRecord<Variable>(*t++);
  ++t;  // the assignment sign
  // Only a call compiled by this very expression may supply the results.
  codeState.lastCallReturns = nullptr;
  const int32_t line = reportState.currentLine;
  ExpResult value = doExpression(t, nullptr);
  const mret* returns = codeState.lastCallReturns;
  bool complete = returns != nullptr;
  // A kind of 0 marks a result the call does not deliver. Entry 0 is not looked at, because the
  // first target is filled from the expression's own value.
  for (int32_t k = 1; complete && k < n; ++k) complete = returns->kinds[k] != 0;
  if (!complete) {
    // The expression may have stepped onto the next line.
    setLine(line);
    reportError("multiple assign error");
  }
  copy(value.o, value.d, targets[0]->operandKind, targets[0]->operand);
  for (int32_t k = 1; k < n; ++k) {
    copy(returns->kinds[k], returns->regs[k], targets[k]->operandKind, targets[k]->operand);
  }
  return value.next;
}

}  // namespace qel
