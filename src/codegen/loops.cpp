// FOR, WHILE/WHILEN, LOOP and REPEAT/UNTIL/UNTILN, with the EXIT and EXITN
// of their statement lists. All control flow goes through labels and the
// back end's compare-and-branch, jump and add-to-variable operations.
#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

intptr_t labelArg(Label* label) { return reinterpret_cast<intptr_t>(label); }

// Branches to `target` when (o, d) cond 0 holds.
void testZero(codegen* cg, int32_t o, intptr_t d, int32_t cond, Label* target) {
  cg->dispatcher(iid_bic, o, d, opIMM, 0, cond, labelArg(target), 0);
}

// The statements of a block loop up to its end keyword, which is left for
// the caller. Every EXIT or EXITN on the way branches to *exit, made at
// the first one when the loop has none yet.
Item* blockBody(codegen* cg, Item* item, Label** exit) {
  for (;;) {
    StopResult r = cg->doStatements(item, 0);
    item = r.stop;
    if (r.code != 0xcf) return item;
    int32_t cond = item->sub ? condEq : condNe;
    if (!*exit) *exit = newLabel();
    ExpResult e = cg->doExpression(item + 1, nullptr);
    testZero(cg, e.o, e.d, cond, *exit);
    item = e.next;
  }
}

// The one statement behind DO. The walker stops at the line item of the
// next statement, which it has already taken in, or at the end of the
// run the loop stands in, which belongs to the caller.
Item* oneLineBody(codegen* cg, Item* item) {
  StopResult r = cg->doStatements(item + 1, 1);
  return r.code == 10 ? r.stop + 1 : r.stop;
}

Item* bodyUpTo(codegen* cg, Item* item, Label** exit, uint8_t endCode, const char* message) {
  if (item->code == kw_DO) return oneLineBody(cg, item);
  item = blockBody(cg, item, exit);
  if (item->code != endCode) reportError(message);
  return item + 1;
}

bool fitsSigned16(int32_t v) { return v >= -32768 && v <= 32767; }

// v += s for a step that no 16-bit immediate field holds.
void addWideStep(codegen* cg, Variable* v, int32_t s) {
  int32_t dreg = codeState.kindDREG;
  int32_t r = cg->copyObtainToDREG(v->operandKind, v->operand);
  int32_t rs = cg->copyObtainToDREG(opIMM, s);
  cg->dispatcher(iid_add, dreg, rs, dreg, r, 0, 0, 0);
  cg->releaseDREG(rs, 0);
  cg->copy(dreg, r, v->operandKind, v->operand);
  cg->releaseDREG(r, 0);
}

}  // namespace

// FOR var := start TO limit [STEP c] [DO stat] ... ENDFOR
Item* codegen::doFor(Item* item) {
  ++item;
  Label* top = newLabel();
  Label* exit = newLabel();
  if (item->code != it_var) reportInternalError("doFor: variable");
  Variable* v = itemRecord<Variable>(*item);
  ++item;

  ExpResult start = doExpression(item, nullptr);
  copy(start.o, start.d, v->operandKind, v->operand);
  item = start.next;

  placeLabel(top);
  // The limit is evaluated on every pass.
  ExpResult limit = doExpression(item, nullptr);
  item = limit.next;
  int32_t s = 1;
  if (item->code == kw_STEP) {
    ++item;
    if (item->code != IT_VALUE) reportError("value expected");
    if (item->sub != 0) reportError("illegal STEP value");
    s = static_cast<int32_t>(item->value);
    if (s == 0) reportError("illegal STEP value");
    ++item;
  }
  int32_t lo = limit.o;
  intptr_t ld = limit.d;
  int32_t r = -1;
  if (lo != opIMM) {
    r = copyObtainToDREG(lo, ld);
    lo = codeState.kindDREG;
    ld = r;
  }
  dispatcher(iid_bic, v->operandKind, v->operand, lo, ld, s > 0 ? condGt : condLt, labelArg(exit), 0);
  if (r >= 0) releaseDREG(r, 0);

  item = bodyUpTo(this, item, &exit, kw_ENDFOR, "\"ENDFOR\" expected");

  if (fitsSigned16(s) || v->operandKind == opVAR64) {
    dispatcher(iid_addvar, 0, reinterpret_cast<intptr_t>(v), 0, s, 0, 0, 0);
  } else {
    addWideStep(this, v, s);
  }
  dispatcher(iid_jump, 0, labelArg(top), 0, 0, 0, 0, 0);
  placeLabel(exit);
  return item;
}

// WHILE|WHILEN exp [DO stat] ... ENDWHILE
Item* codegen::doWhile(Item* item) {
  int32_t cond = item->sub ? condNe : condEq;
  ++item;
  Label* top = newLabel();
  Label* exit = newLabel();
  placeLabel(top);
  ExpResult c = doExpression(item, nullptr);
  testZero(this, c.o, c.d, cond, exit);
  item = bodyUpTo(this, c.next, &exit, kw_ENDWHILE, "\"ENDWHILE\" expected");
  dispatcher(iid_jump, 0, labelArg(top), 0, 0, 0, 0, 0);
  placeLabel(exit);
  return item;
}

// LOOP [DO stat] ... ENDLOOP
Item* codegen::doLoop(Item* item) {
  ++item;
  Label* top = newLabel();
  Label* exit = nullptr;
  placeLabel(top);
  item = bodyUpTo(this, item, &exit, kw_ENDLOOP, "\"ENDLOOP\" expected");
  dispatcher(iid_jump, 0, labelArg(top), 0, 0, 0, 0, 0);
  if (exit) placeLabel(exit);
  return item;
}

// REPEAT ... UNTIL|UNTILN exp
Item* codegen::doRepeat(Item* item) {
  ++item;
  Label* top = newLabel();
  Label* exit = nullptr;
  placeLabel(top);
  item = blockBody(this, item, &exit);
  if (item->code != kw_UNTIL) reportError("\"UNTIL[N]\" expected");
  int32_t cond = item->sub ? condNe : condEq;
  ExpResult c = doExpression(item + 1, nullptr);
  testZero(this, c.o, c.d, cond, top);
  if (exit) placeLabel(exit);
  return c.next;
}

}  // namespace qel
