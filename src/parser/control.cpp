// Control and simple statements: each writes its keyword item and the
// resolved items of its parts; block statements arrive one by one and the
// code generator pairs them. loopDepth and selectDepth weight the use
// counts of variables. The one-line forms (THEN, DO) hand their body to
// the substatement parser.
#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"

namespace qel {

namespace {

Pos keyword(Item* in, Item* out, uint8_t code, uint8_t sub = 0) {
  writeItem(out, code, sub);
  return {in + 1, out + 1};
}

Pos expression(Pos p) { return parseExpression(p.in, p.out); }

// [DO simple]: a one-line loop body; the loop closes behind it.
Pos optionalDo(Pos p) {
  if (p.in->code != kw_DO) return p;
  writeItem(p.out++, kw_DO);
  p = parseSubStatement(skipLine(p.in + 1), p.out);
  --parseState.loopDepth;
  return p;
}

// The variable named at t; a name that means something else is shown in
// the report for INC and DEC, and not for a loop variable.
Variable* variableOperand(Item* t, bool nameWhenNoVariable) {
  if (t->code != it_label) reportError("variable expected");
  if (!t->value || !itemHLN(*t)->ident1) reportError("unknown identifier", itemName(*t));
  Variable* v = asVariable(itemHLN(*t)->ident1);
  if (!v) reportError("variable expected", nameWhenNoVariable ? itemName(*t) : nullptr);
  return v;
}

}  // namespace

// ENDPROC [values] / RETURN [values]
Pos parseReturn(Item* in, Item* out) {
  Procedure* proc = reportState.currentProc;
  if (!proc) reportError("scope", "ENDPROC");
  Item* head = out;
  writeItem(head, in->code);
  ValueListResult values = parseValueList(in + 1, out + 1);
  head->sub = static_cast<uint8_t>(values.count);
  if (head->code == kw_ENDPROC) {
    closeProcScope(proc);
    reportState.currentProc = nullptr;
  }
  return {values.in, values.out};
}

// FOR var := exp TO exp [STEP c] [DO simple]
Pos parseFor(Item* in, Item* out) {
  ++parseState.loopDepth;
  writeItem(out++, kw_FOR);
  Variable* v = variableOperand(in + 1, false);
  writeRecordItem(out++, it_var, v);
  countVarUse(v, true);
  in += 2;
  if (in->code != it_assign) reportError("\":=\" expected");
  Pos p = parseExpression(in + 1, out);
  if (p.in->code != kw_TO) reportError("\"TO\" expected");
  p = parseExpression(p.in + 1, p.out);
  if (p.in->code == kw_STEP) {
    writeItem(p.out++, kw_STEP);
    Item* t = p.in + 1;
    ExprPos f = foldConstant(t, p.out);
    if (f.out == p.out) reportError("constant expression expected");
    p = {f.in, f.out};
  }
  return optionalDo(p);
}

// ENDFOR / ENDLOOP / ENDWHILE
Pos parseEndLoop(Item* in, Item* out) {
  --parseState.loopDepth;
  return keyword(in, out, in->code);
}

// LOOP [DO simple]
Pos parseLoop(Item* in, Item* out) {
  ++parseState.loopDepth;
  return optionalDo(keyword(in, out, kw_LOOP));
}

// WHILE exp [DO simple] / WHILEN exp [DO simple]
Pos parseWhile(Item* in, Item* out) {
  ++parseState.loopDepth;
  return optionalDo(expression(keyword(in, out, kw_WHILE, in->code == kw_WHILEN)));
}

// REPEAT
Pos parseRepeat(Item* in, Item* out) {
  ++parseState.loopDepth;
  return keyword(in, out, kw_REPEAT);
}

// UNTIL exp / UNTILN exp
Pos parseUntil(Item* in, Item* out) {
  Pos p = expression(keyword(in, out, kw_UNTIL, in->code == kw_UNTILN));
  --parseState.loopDepth;
  return p;
}

// JUMP label / JUMP .label
Pos parseJump(Item* in, Item* out) {
  writeItem(out++, kw_JUMP);
  ++in;
  if (in->code == '.') {
    if (in[1].code != it_label) reportError("label expected");
    LocalLabel* label = getLocalLabel(itemName(in[1]));
    writeItem(out, it_label, 0, reinterpret_cast<intptr_t>(&label->node));
    return {in + 2, out + 1};
  }
  if (in->code != it_label) reportError("label expected");
  writeItem(out, it_label, 0, in->value);
  return {in + 1, out + 1};
}

// IF exp [THEN simple [ELSE simple]] / IFN exp ...
Pos parseIf(Item* in, Item* out) {
  Pos p = expression(keyword(in, out, kw_IF, in->code == kw_IFN));
  if (p.in->code != kw_THEN) return p;
  writeItem(p.out++, kw_THEN);
  p = parseSubStatement(skipLine(p.in + 1), p.out);
  if (p.in->code == kw_ELSE) {
    writeItem(p.out++, kw_ELSE);
    p = parseSubStatement(skipLine(p.in + 1), p.out);
  }
  return p;
}

// ELSEIF exp / ELSEIFN exp
Pos parseElseIf(Item* in, Item* out) {
  return expression(keyword(in, out, kw_ELSEIF, in->code == kw_ELSEIFN));
}

// ELSE / DEFAULT / ENDIF
Pos parseBlockKeyword(Item* in, Item* out) { return keyword(in, out, in->code); }

// SELECT exp [OF exp]
Pos parseSelect(Item* in, Item* out) {
  Pos p = expression(keyword(in, out, kw_SELECT));
  if (p.in->code == kw_OF) p = expression(keyword(p.in, p.out, kw_OF));
  ++parseState.selectDepth;
  return p;
}

// CASE exp [TO exp] {"," exp [TO exp]}
Pos parseCase(Item* in, Item* out) {
  Pos p = keyword(in, out, kw_CASE);
  while (p.in->code != it_end) {
    p = expression(p);
    if (p.in->code == ',') {
      writeItem(p.out++, ',');
      p.in = skipLine(p.in + 1);
    } else if (p.in->code == kw_TO) {
      p = keyword(p.in, p.out, kw_TO);
    } else {
      break;
    }
  }
  return p;
}

// ENDSELECT
Pos parseEndSelect(Item* in, Item* out) {
  --parseState.selectDepth;
  return keyword(in, out, kw_ENDSELECT);
}

// EXCEPT [DO]
Pos parseExcept(Item* in, Item* out) {
  Procedure* proc = reportState.currentProc;
  if (!proc) reportError("EXCEPT scope");
  if (!proc->handle) reportError("EXCEPT without HANDLE");
  proc->except = -1;
  Pos p = keyword(in, out, kw_EXCEPT);
  if (p.in->code == kw_DO) p = keyword(p.in, p.out, kw_DO);
  return p;
}

// EXIT exp / EXITN exp
Pos parseExit(Item* in, Item* out) {
  return expression(keyword(in, out, kw_EXIT, in->code == kw_EXITN));
}

// INC var / DEC var
Pos parseIncDec(Item* in, Item* out) {
  writeItem(out++, in->code);
  Variable* v = variableOperand(in + 1, true);
  writeRecordItem(out++, it_var, v);
  countVarUse(v, true);
  return {in + 2, out};
}

// VOID exp
Pos parseVoid(Item* in, Item* out) { return expression(keyword(in, out, kw_VOID)); }

}  // namespace qel
