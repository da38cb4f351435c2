// Multiple assignment: two to four variables take the return values of one
// expression, usually a call of a procedure with several results.
#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

namespace {

// A target at t: a name whose value meaning is a variable.
Variable* targetVariable(Item* t) {
  if (t->code != it_label) reportError("variable expected");
  HLN* name = itemHLN(*t);
  if (!name->ident1) reportError("unknown identifier", name->name);
  Variable* v = asVariable(name->ident1);
  if (!v) reportError("variable expected", name->name);
  return v;
}

}  // namespace

// var "," var ["," var ["," var]] ":=" exp
Pos parseMultipleAssign(Item* in, Item* out) {
  Variable* first = asVariable(valueMeaning(*in));
  writeRecordItem(out++, it_multiassign, first);
  countVarUse(first, true);
  Item* t = in + 1;
  for (int targets = 1; targets < 4 && t->code == ','; ++targets) {
    t = skipLine(t + 1);
    Variable* v = targetVariable(t);
    writeRecordItem(out++, it_var, v);
    countVarUse(v, true);
    ++t;
  }
  if (t->code != it_assign) reportError("\":=\" expected");
  writeItem(out++, it_assign);
  return parseExpression(skipLine(t + 1), out);
}

}  // namespace qel
