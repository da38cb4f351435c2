// ppc.parseAsm: the operands of an inline PowerPC statement, rewritten in
// place into resolved items. Only the syntax is checked here; whether the
// operands fit the mnemonic is decided by doAsm, once labels are known.
#include "parser/parse_internal.h"
#include "parser/parser.h"
#include "parser/statement_records.h"
#include "ppc/inline_asm.h"
#include "lexer/item.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// A variable seen by an assembler statement stays where the source put it:
// in memory unless declared as a register variable.
void pinVariable(Variable* v) {
  v->weight = 1;
  bool declaredInRegister = v->operandKind == codeState.kindDREG || v->operandKind == codeState.kindFREG;
  if (!declaredInRegister) v->reg = 0;
}

// The base inside "(...)": a register is copied, a variable becomes it_var.
Item* baseOperand(Item* t, Item*& out) {
  if (t->code == it_register) {
    *out++ = *t;
    return t + 1;
  }
  if (t->code == it_label) {
    IdentRecord* m = valueMeaning(*t);
    if (!m) reportError("unknown identifier", itemName(*t));
    Variable* v = asVariable(m);
    if (!v) reportError("operand syntax");
    pinVariable(v);
    writeRecordItem(out++, it_var, v);
    return t + 1;
  }
  reportError("register expected");
}

Item* closingParen(Item* t, Item*& out) {
  if (t->code != ')') reportError("\")\" expected");
  writeItem(out++, ')');
  return t + 1;
}

// "." name: a member offset .name(base[:object]) or a local label.
Item* dotOperand(Item* t, Item*& out) {
  ++t;
  if (t->code != it_label) reportError("member expected");
  Item* name = t++;
  if (t->code != '(') {
    LocalLabel* label = getLocalLabel(itemName(*name));
    writeRecordItem(out++, it_label, &label->node);
    return t;
  }
  writeItem(out++, '.');
  writeItem(out++, it_label, 0, name->value);
  writeItem(out++, '(');
  t = baseOperand(t + 1, out);
  if (t->code == ':') {
    ++t;
    if (t->code != it_label) reportError("object expected");
    IdentRecord* o = itemHLN(*t)->ident2;
    if (!o) reportError("unknown identifier", itemName(*t));
    if (o->kind != kindObject) reportError("object expected", itemName(*t));
    writeItem(out++, ':');
    writeRecordItem(out++, it_object, static_cast<ObjectDef*>(o));
    ++t;
  }
  return closingParen(t, out);
}

Item* nameOperand(Item* t, Item*& out) {
  IdentRecord* m = valueMeaning(*t);
  if (!m || m->kind == kindLabel) {
    // Without a meaning yet: a label defined further on.
    writeItem(out++, it_label, 0, t->value);
  } else if (Variable* v = asVariable(m)) {
    pinVariable(v);
    writeRecordItem(out++, it_var, v);
  } else {
    reportInternalError(" ppc.parseAsm, it_label ?");
  }
  return t + 1;
}

// A number (constant expression or library vector offset), optionally
// followed by "(base)".
Item* numberOperand(Item* t, Item*& out) {
  if (t->code == it_libfunc) {
    writeItem(out++, IT_VALUE, 0, itemRecord<LibFunction>(*t)->offset);
    ++t;
  } else {
    ExprPos p = foldConstant(t, out);
    if (p.in == t) reportError("operand syntax");
    t = p.in;
    out = p.out;
  }
  if (t->code != '(') return t;
  writeItem(out++, '(');
  t = baseOperand(t + 1, out);
  return closingParen(t, out);
}

Item* operand(Item* t, Item*& out) {
  switch (t->code) {
    case it_register:
      *out++ = *t;
      return t + 1;
    case '.': return dotOperand(t, out);
    case it_label: return nameOperand(t, out);
    case IT_VALUE:
    case '-':
    case it_libfunc: return numberOperand(t, out);
    default: reportError("operand syntax");
  }
}

}  // namespace

Pos ppcParseAsm(Item* in, Item* out) {
  // A mnemonic without operands ends at once.
  if (in->code == it_end || in->code == kw_BUT) return {in, out};
  for (;;) {
    in = operand(in, out);
    if (in->code != ',') break;
    writeItem(out++, ',');
    in = skipLine(in + 1);
  }
  return {in, out};
}

}  // namespace qel
