// IF in its three forms: the one-line IF ... THEN ... [ELSE ...], the
// block IF/ELSEIF/ELSE/ENDIF, and the IF expression that gives a value.
#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

intptr_t labelArg(Label* label) { return reinterpret_cast<intptr_t>(label); }

// IF/ELSEIF skip their body when the value is zero; the N forms when it
// is not.
int32_t skipCondition(const Item& keyword) { return keyword.sub ? condNe : condEq; }

// Compiles the condition at item and branches to target when it fails;
// returns the item behind it. The compare-into-register of a comparison
// is the last code before the branch, so the back end can fuse the two.
Item* testCondition(codegen* cg, Item* item, int32_t cond, Label* target) {
  ExpResult c = cg->doExpression(item, nullptr);
  cg->dispatcher(iid_bic, c.o, c.d, opIMM, 0, cond, labelArg(target), 0);
  return c.next;
}

void jumpTo(codegen* cg, Label* target) { cg->dispatcher(iid_jump, 0, labelArg(target), 0, 0, 0, 0, 0); }

// One statement of a one-line body. A line item stopped it: the walker has
// already taken it in, so it is stepped over; anything else (ELSE, the end
// of a substatement's run) belongs to the caller.
Item* oneLineStatement(codegen* cg, Item* item) {
  StopResult r = cg->doStatements(item, 1);
  return r.code == 10 ? r.stop + 1 : r.stop;
}

// A free register of kind for an IF expression's result; found, not obtained.
int32_t freeRegisterOf(codegen* cg, int32_t kind) {
  if (kind == codeState.kindDREG) return cg->getFreeDREG();
  if (kind == codeState.kindAREG) return cg->getFreeAREG();
  if (kind == codeState.kindFREG) return cg->getFreeFREG();
  if (kind == codeState.kindD64) return cg->getFreeD64();
  reportInternalError("doIfExp: register kind");
}

}  // namespace

// IF|IFN exp THEN stat [ELSE stat]
Item* codegen::doIfThen(Item* item) {
  int32_t cond = skipCondition(*item);
  Label* elseLabel = newLabel();
  item = testCondition(this, item + 1, cond, elseLabel);
  if (item->code != kw_THEN) reportError("\"THEN\" expected");
  StopResult r = doStatements(item + 1, 1);
  if (r.stop->code == kw_ELSE) {
    Label* end = newLabel();
    jumpTo(this, end);
    placeLabel(elseLabel);
    item = oneLineStatement(this, r.stop + 1);
    placeLabel(end);
    return item;
  }
  placeLabel(elseLabel);
  return r.code == 10 ? r.stop + 1 : r.stop;
}

// IF|IFN exp ... {ELSEIF|ELSEIFN exp ...} [ELSE ...] ENDIF
Item* codegen::doIf(Item* item) {
  int32_t cond = skipCondition(*item);
  Label* end = newLabel();
  Label* next = newLabel();
  item = testCondition(this, item + 1, cond, next);
  StopResult r = doStatements(item, 0);
  while (r.stop->code == kw_ELSEIF) {
    cond = skipCondition(*r.stop);
    jumpTo(this, end);
    placeLabel(next);
    next = newLabel();
    item = testCondition(this, r.stop + 1, cond, next);
    r = doStatements(item, 0);
  }
  if (r.stop->code == kw_ELSE) {
    jumpTo(this, end);
    placeLabel(next);
    r = doStatements(r.stop + 1, 0);
  } else {
    placeLabel(next);
  }
  if (r.stop->code != kw_ENDIF) reportError("\"ENDIF\" expected");
  placeLabel(end);
  return r.stop + 1;
}

// IF|IFN exp THEN a ELSE b, as a value
ExpResult codegen::doIfExp(Item* ifexp, ResultHint* ha) {
  Item* item = itemRecord<Item>(*ifexp);
  int32_t cond = skipCondition(*item);
  Label* elseLabel = newLabel();
  item = testCondition(this, item + 1, cond, elseLabel);
  if (item->code != kw_THEN) reportError("\"THEN\" expected");
  ExpResult first = doExpression(item + 1, nullptr);

  int32_t rk;
  int32_t rr;
  if (ha && ha->hregop != 0) {
    rk = ha->hregop;
    rr = ha->hreg != -1 ? ha->hreg : freeRegisterOf(this, rk);
  } else {
    if (first.o == codeState.kindFREG) {
      rk = codeState.kindFREG;
    } else if (first.o == opVAR64) {
      rk = (reinterpret_cast<const Variable*>(first.d)->type.flags & typeFloat) ? codeState.kindFREG
                                                                                : codeState.kindD64;
    } else if (first.o == codeState.kindD64 || first.o == opX2R) {
      rk = codeState.kindD64;
    } else {
      rk = codeState.kindDREG;
    }
    rr = freeRegisterOf(this, rk);
  }
  copy(first.o, first.d, rk, rr);

  item = first.next;
  if (item->code != kw_ELSE) reportError("\"ELSE\" expected");
  Label* end = newLabel();
  jumpTo(this, end);
  placeLabel(elseLabel);
  ExpResult second = doExpression(item + 1, nullptr);
  copy(second.o, second.d, rk, rr);
  placeLabel(end);
  return {ifexp + 1, rk, rr};
}

}  // namespace qel
