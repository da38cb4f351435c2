// Substatements and IF expressions. A substatement is the body of a
// one-line control statement (behind THEN, ELSE or DO): simple statements
// joined by BUT, possibly one-line control statements themselves. It
// becomes exactly one item: the statement's only item, or an it_substat
// whose run holds them all. An IF used as an operand becomes one it_ifexp.
#include <vector>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"

namespace qel {

namespace {

// Runs a parser that writes its items at an output position and appends
// what it wrote to the run. Like every statement parser it writes over the
// tokens it has already read (an item never needs more room than the
// tokens it stands for), so it works in place: the tokens behind the
// parser's end are untouched, and the cost stays with what it reads, not
// with the length of the rest of the statement.
template <typename Parse>
Item* appendParsed(LocalRun& run, Item* t, Parse parse) {
  Pos p = parse(t, t);
  for (Item* i = t; i < p.out; ++i) run.append(*i);
  return p.in;
}

Item* appendExpression(LocalRun& run, Item* t) {
  return appendParsed(run, t, [](Item* in, Item* out) { return parseExpression(in, out); });
}

Item* appendBody(LocalRun& run, Item* t) {
  return appendParsed(run, t, [](Item* in, Item* out) { return parseSubStatement(in, out); });
}

Variable* variableNamed(Item* t, bool nameWhenNoVariable) {
  if (t->code != it_label) reportError("variable expected");
  HLN* name = itemHLN(*t);
  if (!name->ident1) reportError("unknown identifier", name->name);
  Variable* v = asVariable(name->ident1);
  if (!v) reportError("variable expected", nameWhenNoVariable ? name->name : nullptr);
  return v;
}

// A name that does not start a variable statement: a call, optionally
// unified with a pattern.
Item* appendCall(LocalRun& run, Item* t) {
  if (t[1].code != '(') reportError("substatement syntax");
  return appendParsed(run, t, [](Item* in, Item* out) {
    Pos call = parseProcfuncCall(in, out);
    if (call.in->code == it_compare3) return parseUnification(call.in, out, 0);
    return call;
  });
}

Item* appendVariableStatement(LocalRun& run, Item* t, Variable* v) {
  switch (t[1].code) {
    case '(':
      return appendParsed(run, t, [](Item* in, Item* out) { return parseVarfuncCall(in, out); });
    case ',':
      return appendParsed(run, t, [](Item* in, Item* out) { return parseMultipleAssign(in, out); });
    case it_compare3:
      return appendParsed(run, t, [v](Item* in, Item* out) {
        writeRecordItem(out, it_var, v);
        countVarUse(v, false);
        return parseUnification(in + 1, out, 0);
      });
    case '.': case '[': case it_assign: case it_coloncolon:
    case it_plusplus: case it_minusminus: case it_opassign:
      return appendParsed(run, t, [](Item* in, Item* out) { return parseAssignment(in, out, 0, false); });
    default:
      reportError("substatement syntax");
  }
}

// FOR var ":=" exp TO exp [STEP c] DO body
Item* appendFor(LocalRun& run, Item* t) {
  ++parseState.loopDepth;
  run.append(kw_FOR);
  Variable* v = variableNamed(t + 1, false);
  run.append(it_var, 0, reinterpret_cast<intptr_t>(v));
  countVarUse(v, true);
  t += 2;
  if (t->code != it_assign) reportError("\":=\" expected");
  t = appendExpression(run, t + 1);
  if (t->code != kw_TO) reportError("\"TO\" expected");
  t = appendExpression(run, t + 1);
  if (t->code == kw_STEP) {
    run.append(kw_STEP);
    t = appendParsed(run, t + 1, [](Item* in, Item* out) {
      ExprPos f = foldConstant(in, out);
      return Pos{f.in, f.out};
    });
  }
  if (t->code != kw_DO) reportError("\"DO\" expected");
  run.append(kw_DO);
  t = appendBody(run, t + 1);
  --parseState.loopDepth;
  return t;
}

// WHILE exp DO body / WHILEN exp DO body / LOOP DO body
Item* appendLoop(LocalRun& run, Item* t) {
  ++parseState.loopDepth;
  if (t->code == kw_LOOP) {
    run.append(kw_LOOP);
    ++t;
  } else {
    run.append(kw_WHILE, t->code == kw_WHILEN ? 1 : 0);
    t = appendExpression(run, t + 1);
  }
  if (t->code != kw_DO) reportError("\"DO\" expected");
  run.append(kw_DO);
  t = appendBody(run, t + 1);
  --parseState.loopDepth;
  return t;
}

// IF exp THEN body [ELSE body] / IFN ...
Item* appendIf(LocalRun& run, Item* t) {
  run.append(kw_IF, t->code == kw_IFN ? 1 : 0);
  t = appendExpression(run, t + 1);
  if (t->code != kw_THEN) reportError("\"THEN\" expected");
  run.append(kw_THEN, 0, t->value);
  t = appendBody(run, skipLine(t + 1));
  if (t->code == kw_ELSE) {
    run.append(kw_ELSE, 0, t->value);
    t = appendBody(run, skipLine(t + 1));
  }
  return t;
}

// JUMP label / JUMP .label
Item* appendJump(LocalRun& run, Item* t) {
  run.append(kw_JUMP);
  ++t;
  if (t->code == '.') {
    if (t[1].code != it_label) reportError("label expected");
    LocalLabel* l = getLocalLabel(itemName(t[1]));
    run.append(it_label, 0, reinterpret_cast<intptr_t>(&l->node));
    return t + 2;
  }
  if (t->code != it_label) reportError("label expected");
  run.append(it_label, 0, t->value);
  return t + 1;
}

// One simple or one-line control statement at t; false at ELSE, which
// ends the substatement without a statement.
bool parseOneStatement(LocalRun& run, Item*& t) {
  switch (t->code) {
    case '(': {
      t = appendBody(run, t + 1);
      if (t->code != ')') reportError("\")\" expected");
      ++t;
      return true;
    }
    case '[':
      t = appendParsed(run, t, [](Item* in, Item* out) {
        Pos list;
        {
          NestingGuard nested;
          list = parseImmediateList(skipLine(in + 1), out, 0);
        }
        if (list.in->code != it_compare3) reportError("\"<=>\" expected");
        return parseUnification(list.in, out, 0);
      });
      return true;
    case it_label: {
      Variable* v = asVariable(valueMeaning(*t));
      t = v ? appendVariableStatement(run, t, v) : appendCall(run, t);
      return true;
    }
    case it_intfunc:
      t = appendParsed(run, t, [](Item* in, Item* out) { return parseIntfuncCall(in, out); });
      return true;
    case it_libfunc:
      t = appendParsed(run, t, [](Item* in, Item* out) { return parseLibfuncCall(in, out); });
      return true;
    case kw_NEW:
    case kw_END: {
      uint8_t mode = t->code;
      t = appendParsed(run, t + 1, [mode](Item* in, Item* out) {
        enterCallArgs();
        Pos p = parseAssignment(in, out, mode, false);
        leaveCallArgs(0);
        return p;
      });
      return true;
    }
    case kw_SUPER:
      t = appendParsed(run, t + 1, [](Item* in, Item* out) { return parseAssignment(in, out, kw_SUPER, false); });
      return true;
    case kw_FOR: t = appendFor(run, t); return true;
    case kw_WHILE: case kw_WHILEN: case kw_LOOP: t = appendLoop(run, t); return true;
    case kw_IF: case kw_IFN: t = appendIf(run, t); return true;
    case kw_JUMP: t = appendJump(run, t); return true;
    case kw_RETURN: {
      run.append(kw_RETURN);
      size_t at = run.size() - 1;
      ++t;
      int32_t count = 0;
      if (t->code != kw_ELSE) {
        t = appendParsed(run, t, [&count](Item* in, Item* out) {
          ValueListResult values = parseValueList(in, out);
          count = values.count;
          return Pos{values.in, values.out};
        });
      }
      run[at].sub = static_cast<uint8_t>(count);
      return true;
    }
    case kw_NOP: run.append(kw_NOP); ++t; return true;
    case kw_INC:
    case kw_DEC: {
      run.append(t->code);
      Variable* v = variableNamed(t + 1, true);
      run.append(it_var, 0, reinterpret_cast<intptr_t>(v));
      countVarUse(v, true);
      t += 2;
      return true;
    }
    case kw_VOID:
      run.append(kw_VOID);
      t = appendExpression(run, t + 1);
      return true;
    case kw_ELSE: return false;
    default: reportError("substatement does not compute");
  }
}

}  // namespace

// simple {BUT simple}
Pos parseSubStatement(Item* tokens, Item* out) {
  ExpressionDepthGuard depth;  // substatements nest
  LocalRun run(kSubstatementLimit, "substatement too long (at most 255 items)");
  Item* t = tokens;
  while (parseOneStatement(run, t) && t->code == kw_BUT) {
    run.append(kw_BUT);
    t = skipLine(t + 1);  // the chain may go on on the next line
  }
  size_t n = run.size();
  if (n == 0) reportError("substatement error");
  if (n == 1) {
    *out = run[0];
  } else {
    *out = Item{it_substat, static_cast<uint8_t>(n), reinterpret_cast<intptr_t>(makeItemRun(run.data(), n))};
  }
  parseState.exprItemSize += 6 * static_cast<int32_t>(n);
  return {t, out + 1};
}

// IF exp THEN exp [ELSE exp] as an operand
Pos parseIfExpression(Item* tokens, Item* out) {
  LocalRun run(8, "IF expression too long");
  run.append(kw_IF, tokens->code == kw_IFN ? 1 : 0);
  Item* t = appendExpression(run, tokens + 1);
  if (t->code != kw_THEN) reportError("\"THEN\" expected");
  run.append(kw_THEN, 0, t->value);
  t = appendExpression(run, skipLine(t + 1));
  if (t->code == kw_ELSE) {
    run.append(kw_ELSE, 0, t->value);
    t = appendExpression(run, skipLine(t + 1));
  }
  size_t n = run.size();
  *out = Item{it_ifexp, static_cast<uint8_t>(n), reinterpret_cast<intptr_t>(makeItemRun(run.data(), n))};
  parseState.exprItemSize += 32;
  return {t, out + 1};
}

}  // namespace qel
