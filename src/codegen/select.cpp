// SELECT in its two forms: CASE values compared one by one with the
// selector, and SELECT n OF x, a jump table over the values 0 to n - 1.
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

intptr_t labelArg(Label* label) { return reinterpret_cast<intptr_t>(label); }

void jumpTo(codegen* cg, Label* target) { cg->dispatcher(iid_jump, 0, labelArg(target), 0, 0, 0, 0, 0); }

constexpr int32_t kMaxSelectOf = 1024;

}  // namespace

// SELECT x {CASE v [TO w] {, v [TO w]} ...} [DEFAULT ...] ENDSELECT
Item* codegen::doSelect(Item* item) {
  ++item;
  Label* end = newLabel();
  ExpResult x = doExpression(item, nullptr);
  item = x.next;
  bool wide = x.o == opVAR64 || x.o == opD64 || x.o == opX2R;
  int32_t kind = wide ? codeState.kindD64 : codeState.kindDREG;
  int32_t s;
  if (wide) {
    s = copyObtainToD64(x.o, x.d);
  } else {
    // Released at once: the register keeps the value on every path from
    // one CASE's tests to the next.
    s = copyObtainToDREG(x.o, x.d);
    releaseDREG(s, 0);
  }
  while (item->code == kw_CASE) {
    ++item;
    Label* next = newLabel();
    Label* body = newLabel();
    // Marked in use again while the values are compiled; the tests compare
    // with the register this gives, which holds the selector either way.
    int32_t sel = wide ? s : copyObtainToDREG(codeState.kindDREG, s);
    for (;;) {
      ExpResult v = doExpression(item, nullptr);
      item = v.next;
      if (item->code == kw_TO) {
        // A range v TO w: below v tries the next value, up to w matches.
        ExpResult w = doExpression(item + 1, nullptr);
        item = w.next;
        bool more = item->code == ',';
        Label* below = more ? newLabel() : next;
        dispatcher(iid_bic, v.o, v.d, kind, sel, condGt, labelArg(below), 0);
        if (more) {
          ++item;
          dispatcher(iid_bic, w.o, w.d, kind, sel, condGe, labelArg(body), 0);
          placeLabel(below);
          continue;
        }
        dispatcher(iid_bic, w.o, w.d, kind, sel, condLt, labelArg(next), 0);
        break;
      }
      if (item->code == ',') {
        ++item;
        dispatcher(iid_bic, v.o, v.d, kind, sel, condEq, labelArg(body), 0);
        continue;
      }
      dispatcher(iid_bic, v.o, v.d, kind, sel, condNe, labelArg(next), 0);
      break;
    }
    if (!wide) releaseDREG(sel, 0);
    placeLabel(body);
    item = doStatements(item, 0).stop;
    jumpTo(this, end);
    placeLabel(next);
  }
  if (wide) releaseD64(s, 0);
  if (item->code == kw_DEFAULT) item = doStatements(item + 1, 0).stop;
  if (item->code != kw_ENDSELECT) reportError("\"ENDSELECT\" expected");
  placeLabel(end);
  return item + 1;
}

// SELECT n OF x {CASE v [TO w] {, v [TO w]} ...} [DEFAULT ...] ENDSELECT
Item* codegen::doSelectOf(Item* item) {
  ++item;
  if (item->code != IT_VALUE) reportError("value expected for SELECT OF");
  if (item->sub != 0) reportError("illegal value for SELECT OF");
  int32_t n = static_cast<int32_t>(item->value);
  if (n < 1 || n > kMaxSelectOf) reportError("too big value for SELECT OF");
  Label* table = newLabel();
  Label* defaultLabel = newLabel();
  Label* end = newLabel();
  Label* out = newLabel();
  std::vector<Label*> entries(static_cast<size_t>(n), defaultLabel);

  ExpResult x = doExpression(item + 2, nullptr);
  item = x.next;
  int32_t r = copyObtainToDREG(x.o, x.d);
  releaseDREG(r, 0);
  int32_t dreg = codeState.kindDREG;
  int32_t areg = codeState.kindAREG;
  int32_t scratch = codeState.scratchAREG;
  dispatcher(iid_bic, opIMM, 0, dreg, r, condGt, labelArg(out), 0);
  dispatcher(iid_bic, opIMM, n - 1, dreg, r, condLt, labelArg(out), 0);
  dispatcher(iid_labeladdr, 0, labelArg(table), 0, scratch, 0, 0, 0);
  copy(opARXPX, packARXPX(scratch, 4, r, 4, 0), areg, scratch);
  dispatcher(iid_jumpreg, 0, scratch, 0, 0, 0, 0, 0);
  placeLabel(out);
  jumpTo(this, defaultLabel);

  while (item->code == kw_CASE) {
    ++item;
    Label* c = newLabel();
    auto claim = [&](int32_t v) {
      if (entries[static_cast<size_t>(v)] != defaultLabel) reportError("value declared twice");
      entries[static_cast<size_t>(v)] = c;
    };
    while (item->code != it_line) {
      if (item->code == it_end) reportError("CASE syntax");
      if (item->code == ',') {
        ++item;
      } else if (item[1].code == kw_TO) {
        if (item->code != IT_VALUE) reportError("value expected");
        int32_t a = static_cast<int32_t>(item->value);
        if (a < 0 || a >= n) reportError("incorrect size of value");
        item += 2;
        if (item->code != IT_VALUE) reportError("value expected");
        int32_t b = static_cast<int32_t>(item->value);
        if (b <= a || b >= n) reportError("incorrect size of value");
        for (int32_t v = a; v <= b; ++v) claim(v);
        ++item;
      } else if (item->code == IT_VALUE) {
        int32_t v = static_cast<int32_t>(item->value);
        if (v < 0 || v >= n) reportError("incorrect size of value");
        claim(v);
        ++item;
      } else {
        reportError("CASE syntax");
      }
    }
    reportState.currentLine = static_cast<int32_t>(item->value);
    if (options.lineDebug) addLineDebug(reportState.currentLine);
    ++item;
    alignCode(4);
    placeLabel(c);
    item = doStatements(item, 0).stop;
    jumpTo(this, end);
  }
  alignCode(4);
  placeLabel(defaultLabel);
  if (item->code == kw_DEFAULT) item = doStatements(item + 1, 0).stop;
  if (item->code != kw_ENDSELECT) reportError("\"ENDSELECT\" expected");
  ++item;
  jumpTo(this, end);
  alignCode(4);
  placeLabel(table);
  for (Label* entry : entries) putLabelAddress(entry);
  placeLabel(end);
  return item;
}

}  // namespace qel
