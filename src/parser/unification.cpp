// Unification: value "<=>" pattern tests the shape of a list and binds
// variables. The it_unify item's run holds the left value, then the
// pattern: an open item ("[" or "<", sub = element count, value = element
// type: 4 LONG, 2 INT, 1 CHAR, an ObjectDef, or 0), the elements (it_var to
// bind, IT_VALUE to compare, "*" for anything, nested patterns), an
// optional "|" before the tail, and the close item.
#include "parser/parse_internal.h"
#include "parser/statement_records.h"

namespace qel {

namespace {

intptr_t patternType(Item* t) {
  switch (t->code) {
    case kw_LONG: return 4;
    case kw_INT: return 2;
    case kw_CHAR: return 1;
    case it_label: {
      HLN* name = itemHLN(*t);
      if (!name->ident2) reportError("unknown identifier", name->name);
      ObjectDef* obj = asObject(name->ident2);
      if (!obj) reportError("object expected", name->name);
      return reinterpret_cast<intptr_t>(obj);
    }
    default: reportError("syntax");
  }
}

// ("[" | "<") [element {("," | "|") element}] ("]" | ">") [":" type]
Item* unifyPattern(Item* t, LocalRun& run) {
  ExpressionDepthGuard depth;  // nested patterns recurse
  if (t->code != '[' && t->code != '<') reportError("\"[\" or \"<\" expected");
  size_t open = run.size();
  run.append(t->code);
  t = skipLine(t + 1);
  size_t elements = 0;
  for (;;) {
    if (t->code == '[' || t->code == '<') {
      t = unifyPattern(t, run);
    } else if (t->code == it_label) {
      HLN* name = itemHLN(*t);
      if (!name->ident1) reportError("unknown identifier", name->name);
      Variable* v = asVariable(name->ident1);
      if (!v) reportError("variable expected", name->name);
      run.append(it_var, 0, reinterpret_cast<intptr_t>(v));
      countVarUse(v, true);
      ++t;
    } else if (t->code == IT_VALUE || t->code == '*') {
      run.append(Item{t->code, t->sub, t->value});
      ++t;
    } else {
      break;
    }
    if (++elements > kPatternElementLimit) reportError("too many elements in unification pattern (255)");
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code == '|') {
      run.append('|');
      ++t;
    } else if (t->code != ']' && t->code != '>') {
      reportError("unification syntax");
    }
  }
  if (t->code != ']' && t->code != '>') reportError("\"]\" or \">\" expected");
  run.append(t->code);
  ++t;
  run[open].sub = static_cast<uint8_t>(elements);
  if (t->code == ':') {
    run[open].value = patternType(t + 1);
    t += 2;
  }
  return t;
}

}  // namespace

// value "<=>" pattern; tokens at "<=>", left the item of the value
Pos parseUnification(Item* tokens, Item* left, uint8_t flag) {
  LocalRun run(kUnifyRunLimit, "unification too long (at most 268 items)");
  run.append(Item{left->code, left->sub, left->value});
  Item* t = unifyPattern(tokens + 1, run);
  Item* block = makeItemRun(run.data(), run.size());
  *left = Item{it_unify, flag, reinterpret_cast<intptr_t>(block)};
  return {t, left + 1};
}

}  // namespace qel
