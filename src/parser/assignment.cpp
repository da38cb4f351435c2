// Variable expressions: every use of a variable beyond its plain value
// (indexing, members, method calls, "++"/"--", assignments and operator
// assignments, and the NEW, END and SUPER forms) becomes one it_varexp
// item; a plain variable stays an it_var item.
#include <cstring>

#include "parser/parse_internal.h"

namespace qel {

namespace {

// The items that go on a variable expression (the cases of the loop below).
bool continuesVariable(uint8_t code) {
  // These codes must match the cases of the loop in parseAssignment. A code handled there but
  // absent here would, right behind the name and with mode 0, take the early return and never
  // reach the loop.
  switch (code) {
    case '[': case it_plusplus: case it_minusminus: case '.': case it_coloncolon:
    case it_assign: case it_opassign:
      return true;
    default:
      return false;
  }
}

}  // namespace

// var { "[" [exp] "]" | "++" | "--" | "." member | "." method "(" args ")"
//     | "::" object "." member } [":=" exp | op"=" exp]
Pos parseAssignment(Item* tokens, Item* out, uint8_t mode, bool inExpression) {
  if (tokens->code != it_label) reportError("variable expected");
  HLN* name = itemHLN(*tokens);
  if (!name->ident1) reportError("unknown identifier", name->name);
  Variable* var = asVariable(name->ident1);
  if (!var) reportError("variable expected", name->name);
  ++tokens;
  if (mode == 0 && !continuesVariable(tokens->code)) {
    // The plain value of the variable, the most frequent use: no run.
    if (!inExpression && tokens->code == '=') reportError("spelled \":=\" wrong ?");
    countVarUse(var, false);
    writeRecordItem(out, it_var, var);
    return {tokens, out + 1};
  }
  LocalRun run(kAssignRunLimit, "variable expression too long (268 items)", name->name);
  auto chainItem = [&](uint8_t code, intptr_t value = 0) {
    // Keeps the chain below the run's own limit, so there is still room for the assigned value,
    // and keeps run.size() small enough for the uint8_t valueIndex.
    if (run.size() >= kAssignChainLimit) {
      reportError("variable access chain too long (255 items)", name->name);
    }
    run.append(code, 0, value);
  };
  uint8_t assignOp = 0;
  uint8_t valueIndex = 0;
  bool modified = false;
  bool methodCall = false;
  // Each pass appends one link in source order. For a[1].b := 5 the run becomes '[', 1, ']', '.',
  // b, 5, with valueIndex 5 pointing at the last item.
  for (bool more = true; more;) {
    switch (tokens->code) {
      case '[': {
        // The guard lives until the end of this case, so it spans the recursive parseExpression
        // call.
        NestingGuard nested;
        chainItem('[');
        ++tokens;
        // Empty brackets are legal and leave '[' directly followed by ']' in the run, with no
        // index item between them.
        if (tokens->code != ']') {
          Item index{};
          tokens = parseExpression(tokens, &index).in;
          // The index is appended as a whole Item, which chainItem can't do, so the limit is
          // checked again here.
          if (run.size() >= kAssignChainLimit) {
            reportError("variable access chain too long (255 items)", name->name);
          }
          run.append(index);
        }
        if (tokens->code != ']') reportError("\"]\" expected");
        chainItem(']');
        ++tokens;
        break;
      }
      case it_plusplus:
      case it_minusminus:
        chainItem(tokens->code);
        ++tokens;
        modified = true;
        break;
      case '.':
        chainItem('.');
        ++tokens;
        // A label followed by "(" is a method call. It ends the chain, so nothing behind its ")"
        // is taken as a further link or an assignment.
        if (tokens->code == it_label && tokens[1].code == '(') {
          Item call{};
          tokens = parseProcfuncCall(tokens, &call).in;
          chainItem(call.code, call.value);
          methodCall = true;
          more = false;
          break;
        }
        if (tokens->code != it_label) reportError("member expected");
        chainItem(it_label, tokens->value);
        ++tokens;
        break;
      // The member is looked up in the named object at once and stored as it_member, while a plain
      // "." keeps the unresolved label. The object name itself leaves no item.
      case it_coloncolon: {
        if (tokens[1].code != it_label) reportError("object expected");
        HLN* objName = itemHLN(tokens[1]);
        if (!objName->ident2) reportError("unknown object", objName->name);
        ObjectDef* obj = asObject(objName->ident2);
        if (!obj) reportError("object expected", objName->name);
        if (tokens[2].code != '.') reportError("\".\" expected");
        chainItem('.');
        if (tokens[3].code != it_label) reportError("member expected");
        MemberDef* member = findMember(obj, itemName(tokens[3]));
        if (!member) reportError("unknown member", itemName(tokens[3]));
        chainItem(it_member, reinterpret_cast<intptr_t>(member));
        tokens += 4;
        break;
      }
      case it_assign:
      case it_opassign: {
        bool plain = tokens->code == it_assign;
        assignOp = plain ? static_cast<uint8_t>(it_assign) : static_cast<uint8_t>(tokens->value);
        tokens = skipLine(tokens + 1);
        if (mode != 0) {
          reportError(plain ? "illegal assignment for variable" : "illegal modification for variable",
                      name->name);
        }
        // Taken before the value is appended, so it is the value's index. It is 0 for a plain a :=
        // 5 as well as without an assignment; only assignOp tells the two apart.
        valueIndex = static_cast<uint8_t>(run.size());
        Item value{};
        tokens = parseExpression(tokens, &value).in;
        run.append(value);
        more = false;
        break;
      }
      default:
        more = false;
    }
  }
  if (mode == kw_SUPER && !methodCall) reportError("SUPER needs method");
  // Inside an expression a "=" may follow the variable, so only a statement reports it.
  if (!inExpression && tokens->code == '=') reportError("spelled \":=\" wrong ?");
  countVarUse(var, assignOp != 0 || modified);
  if (run.size() == 0 && mode == 0) {
    writeRecordItem(out, it_var, var);
    return {tokens, out + 1};
  }
  // With a nonzero mode even an empty run gets a block, because the mode is stored there.
  VarExpBlock* block = newVarExpBlock(run.size());
  block->variable = var;
  block->mode = mode;
  block->assignOp = assignOp;
  block->valueIndex = valueIndex;
  for (size_t i = 0; i < run.size(); ++i) block->items()[i] = run[i];
  // Six are added per item, so the six items of a[1].b := 5 add 36.
  parseState.exprItemSize += 6 * static_cast<int32_t>(run.size());
  writeRecordItem(out, it_varexp, block);
  return {tokens, out + 1};
}

}  // namespace qel
