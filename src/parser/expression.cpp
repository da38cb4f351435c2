// The expression parser: the tokens of one expression become exactly one
// item. There is no precedence; operands and operators stay in source order
// and the code generator evaluates them from left to right, so a + b * c is
// (a + b) * c. "!" switches between integer and float mode and "@" between
// 32-bit and 64-bit integers; the parser tracks the mode only to fold and
// negate constants correctly.
#include <bit>
#include <memory>
#include <vector>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "support/exception_id.h"
#include "support/stack.h"

namespace qel {

// State shared by the mutually recursive parse functions. expressionDepth counts the
// parseExpression calls now open; nesting is 0 at statement level, and parseExpression reads it to
// decide what BUT means.
ParserLocal parserLocal;

RunPool runPool;

// Each vector sits behind its own pointer, so when the outer list grows only the pointers move and
// a LocalRun's items_ stays valid.
void addRunStorage() {
  runPool.runs.push_back(std::make_unique<std::vector<Item>>(16));
}

// Doubles the storage when a run is full. The resize may move the items, so the used count is
// taken first and all three pointers are rebuilt from it. stop_ never passes the limit: with a
// limit of 140, storage grows 16, 32, 64, 128, 256, but the run still stops at 140 and the next
// call reports the error.
void LocalRun::makeRoom() {
  const size_t used = size();
  if (used >= limit_) reportError(message_, name_);
  items_->resize(2 * items_->size());
  begin_ = items_->data();
  end_ = begin_ + used;
  stop_ = begin_ + (items_->size() < limit_ ? items_->size() : limit_);
}

// Host frames are many times larger than those the free-stack threshold of
// 4000 bytes was made for; the nesting limit catches stacks FreeStack does
// not know.
constexpr int32_t kFreeStackReserve = 64000;

ExpressionDepthGuard::ExpressionDepthGuard() {
  if (++parserLocal.expressionDepth > kExpressionDepthLimit || freeStackBelow(kFreeStackReserve)) {
    --parserLocal.expressionDepth;  // this guard is not constructed
    Raise(makeId("STCK"));
  }
}

namespace {

bool isBinaryOperator(uint8_t code) {
  switch (code) {
    case '*': case '+': case '-': case '/': case '<': case '=': case '>':
    case kw_AND: case kw_OR: case it_notequal: case it_greaterEq: case it_lessEq:
    case kw_SHL: case kw_SHR: case kw_XOR: case it_asr:
      return true;
    default:
      return false;
  }
}

bool isComparison(uint8_t code) {
  return code == '<' || code == '=' || code == '>' || code == it_notequal ||
         code == it_greaterEq || code == it_lessEq;
}

// foldConstant finds nothing unless a value or "(" opens the expression
// (behind "!" and a prefix); most expressions open with a name.
bool mayFoldConstant(const Item* t) {
  // "@" is not skipped here, so an expression that opens with it takes the parseUnary path even if
  // a constant follows.
  if (t->code == '!') ++t;
  if (t->code == '-' || t->code == kw_Not || t->code == kw_Abs) ++t;
  return t->code == IT_VALUE || t->code == '(';
}

// The item of a run: one item stands for itself, more become an ItemRun.
void placeRun(LocalRun& run, Item* out, uint8_t blockCode) {
  // A lone operand needs no wrapper, so (a) yields the same item as a, however many brackets
  // surround it.
  if (run.size() == 1) {
    *out = run[0];
    return;
  }
  writeRecordItem(out, blockCode, makeItemRun(run.data(), run.size()));
}

// Appends the operand that parseUnary writes (at most a prefix, the
// operand and a postfix mark).
ExprPos appendUnary(Item* tokens, LocalRun& run, int32_t mode) {
  Item tmp[3] = {};
  ExprPos u = parseUnary(tokens, tmp, mode);
  for (Item* p = tmp; p < u.out; ++p) run.append(*p);
  return u;
}

}  // namespace

// exp := ["`"] ["!"|"@"] unary { binop unary | BUT exp }
Pos parseExpression(Item* tokens, Item* out) {
  ExpressionDepthGuard depth;
  LocalRun run(kExpressionRunLimit, "too sizy expression");
  if (tokens->code == '`') {
    run.append('`');
    ++tokens;
  }
  int32_t mode = 0;
  Item folded[2] = {};
  // An out pointer that has not moved means nothing was folded. When foldConstant is skipped, the
  // same result is built by hand, so the test below serves both cases.
  ExprPos f = mayFoldConstant(tokens) ? foldConstant(tokens, folded) : ExprPos{tokens, folded, 0};
  if (f.out != folded) {
    for (Item* p = folded; p < f.out; ++p) run.append(*p);
    tokens = f.in;
    mode = f.mode;
  } else {
    if (tokens->code == '!') {
      run.append('!');
      ++tokens;
      mode = 1;
    } else if (tokens->code == '@') {
      run.append('@');
      ++tokens;
      mode = 2;
    }
    ExprPos u = appendUnary(tokens, run, mode);
    tokens = u.in;
    mode = u.mode;
  }
  for (;;) {
    uint8_t code = tokens->code;
    if (code == kw_BUT) {
      // At the level of a statement BUT chains the next statement; only
      // inside brackets is it the operator "evaluate, then the rest".
      if (parserLocal.nesting == 0) break;
      run.append(kw_BUT);
      tokens = skipLine(tokens + 1);
      Item rest{};
      // The recursive call takes everything up to the closing token, further BUTs included, and
      // returns it as one item: (a BUT b + c) gives a, BUT and the run b + c. The rest starts
      // again in mode 0.
      tokens = parseExpression(tokens, &rest).in;
      run.append(rest);
      continue;
    }
    if (!isBinaryOperator(code)) break;
    run.append(code);
    tokens = skipLine(tokens + 1);
    ExprPos u = appendUnary(tokens, run, mode);
    tokens = u.in;
    // The right operand is still parsed in the old mode; behind it a comparison drops the mode to
    // 0, so a constant negated later in a float expression is treated as an integer.
    mode = isComparison(code) ? 0 : u.mode;
  }
  if (run.size() == 0) reportError("expression expected");
  parseState.exprItemSize += 6 * static_cast<int32_t>(run.size());
  placeRun(run, out, it_exprlist);
  return {tokens, out + 1};
}

// unary := [- | ~ | Abs] (IF-expression | factor) [<=> pattern] ["!" | "@"]
ExprPos parseUnary(Item* tokens, Item* out, int32_t mode) {
  uint8_t code = tokens->code;
  bool negatedConstant = false;
  // A literal behind "-" or "~" is computed here and leaves no prefix item. This catches later
  // operands, such as the -5 in a + -5, which the folding at the start of an expression does not
  // reach.
  if ((code == '-' || code == kw_Not) && tokens[1].code == IT_VALUE) {
    uint32_t v = static_cast<uint32_t>(tokens[1].value);
    if (code == '-') {
      if (mode == 1) {
        // The value holds the bits of the float: 0x3F800000 (1.0) becomes 0xBF800000 (-1.0).
        // Subtracting from zero, unlike flipping the sign bit, turns 0.0 into +0.0.
        float f = 0.0f - std::bit_cast<float>(v);
        writeItem(out, IT_VALUE, 1, std::bit_cast<int32_t>(f));
      } else {
        // Unsigned arithmetic wraps, so 0x80000000 negates to itself without signed overflow.
        writeItem(out, IT_VALUE, 0, static_cast<int32_t>(0u - v));
      }
    } else {
      if (mode == 1) reportError("unsupported operator for floating point mode");
      writeItem(out, IT_VALUE, 0, static_cast<int32_t>(~v));
    }
    out++;
    tokens += 2;
    negatedConstant = true;
  } else if (code == '-' || code == kw_Not || code == kw_Abs) {
    writeItem(out++, code);
    ++tokens;
  }
  // A negated literal is already a complete operand: no factor and no "<=>" is read for it, but a
  // trailing mode mark still is.
  if (!negatedConstant) {
    // Remembers the slot of the factor itself, behind any prefix, because parseUnification is
    // handed the item already written there.
    Item* operand = out;
    Pos p = (tokens->code == kw_IF || tokens->code == kw_IFN) ? parseIfExpression(tokens, out)
                                                              : parseFactor(tokens, out);
    tokens = p.in;
    out = p.out;
    if (tokens->code == it_compare3) {
      p = parseUnification(tokens, operand, 0xff);
      tokens = p.in;
      out = p.out;
    }
  }
  // The mark toggles the mode for what follows: in a! + b! the mode goes from 0 to 1 behind a and
  // back to 0 behind b. From mode 2, "!" leads to 1.
  if (tokens->code == '!') {
    writeItem(out++, '!');
    ++tokens;
    mode = mode == 1 ? 0 : 1;
  } else if (tokens->code == '@') {
    writeItem(out++, '@');
    ++tokens;
    mode = mode == 2 ? 0 : 2;
  }
  return {tokens, out, mode};
}

Pos parseFactor(Item* tokens, Item* out) {
  switch (tokens->code) {
    case '(': {
      NestingGuard nested;
      // No bracket item is written. The grouping survives because the inner expression becomes one
      // item: a * (b + c) is a, * and one run.
      Pos p = parseExpression(skipLine(tokens + 1), out);
      if (p.in->code != ')') reportError("\")\" expected");
      return {p.in + 1, p.out};
    }
    case '.': {
      if (tokens[1].code != it_label) reportError("label expected");
      LocalLabel* label = getLocalLabel(itemName(tokens[1]));
      writeItem(out, it_labeladdr, 0, reinterpret_cast<intptr_t>(&label->node));
      return {tokens + 2, out + 1};
    }
    case '[': {
      NestingGuard nested;
      return parseImmediateList(skipLine(tokens + 1), out, 0);
    }
    case '{': {
      if (tokens[1].code != it_label) reportError("label expected");
      Variable* v = asVariable(valueMeaning(tokens[1]));
      if (v) {
        if (v->type.size == 0) reportError("array is already address", itemName(tokens[1]));
        writeRecordItem(out, it_varaddr, v);
        // Drops the weight gathered so far to 1, the floor that countVarUse keeps for a used
        // variable.
        v->weight = 1;
        v->reg = 0;  // its address is taken: it must stay in memory
      } else {
        // The item refers to the name and not to its meaning, so the name need not be defined yet.
        writeRecordItem(out, it_labeladdr, itemHLN(tokens[1]));
      }
      if (tokens[2].code != '}') reportError("\"}\" expected");
      return {tokens + 3, out + 1};
    }
    case it_label: {
      IdentRecord* m = valueMeaning(*tokens);
      bool call = tokens[1].code == '(';
      if (asVariable(m)) {
        return call ? parseVarfuncCall(tokens, out) : parseAssignment(tokens, out, 0, true);
      }
      return call ? parseProcfuncCall(tokens, out) : parseLabelAccess(tokens, out);
    }
    case IT_VALUE:
      writeItem(out, IT_VALUE, tokens->sub, tokens->value);
      return {tokens + 1, out + 1};
    case it_string:
    case it_register:
      writeItem(out, tokens->code, 0, tokens->value);
      return {tokens + 1, out + 1};
    case it_intfunc:
      return parseIntfuncCall(tokens, out);
    case it_libfunc:
      return parseLibfuncCall(tokens, out);
    case kw_NEW: {
      ++tokens;
      enterCallArgs();
      Pos p{};
      if (tokens->code == it_label) {
        p = parseAssignment(tokens, out, kw_NEW, true);
      } else if (tokens->code == '[') {
        NestingGuard nested;
        // With kw_NEW the list reserves no room in the data buffer.
        p = parseImmediateList(tokens + 1, out, kw_NEW);
      } else if (tokens->code == it_string) {
        writeItem(out, it_newlist, 0, tokens->value);
        p = {tokens + 1, out + 1};
      } else {
        reportError("NEW syntax");
      }
      leaveCallArgs(0);
      return p;
    }
    case kw_SUPER:
      return parseAssignment(tokens + 1, out, kw_SUPER, true);
    default:
      reportError("expression expected");
  }
}

// label-access := name { "[" [exp] "]" | "." member | "::" object "." member }
Pos parseLabelAccess(Item* tokens, Item* out) {
  HLN* name = itemHLN(*tokens);
  LocalRun chain(kLabelChainLimit, "label access too long (140 items)", name->name);
  chain.append(it_label, 0, tokens->value);
  ++tokens;
  IdentRecord* m = name->ident1;
  if (!m) {
    writeRecordItem(out, it_labeladdr, name);
    // An undefined name passes as a label address only if it_end follows directly; anything behind
    // it, even an operator, is an error.
    if (tokens->code != it_end) reportError("unknown label", name->name);
    return {tokens, out + 1};
  }
  uint8_t size = 0, esize = 0;
  ObjectDef* object = nullptr;
  // Other labels carry no type, so "[" and "." are refused for them; "::" still works because it
  // names its own object.
  if (m->kind == kindLabel && static_cast<LabelRecord*>(m)->subKind == 3) {
    const TypeDesc& t = static_cast<DataLabel*>(m)->type;
    size = t.size;
    esize = t.esize;
    object = t.object;
  }
  auto takeMember = [&](MemberDef* member) {
    chain.append(it_member, 0, reinterpret_cast<intptr_t>(member));
    size = member->size;
    esize = member->esize;
    object = member->object;
  };
  for (;;) {
    if (tokens->code == '[') {
      NestingGuard nested;
      chain.append('[');
      ++tokens;
      // Only an array (size 0) or a 4-byte value with a known element size can be indexed. Empty
      // brackets are allowed and add just "[" and "]" to the chain.
      if (!((size == 0 || size == 4) && esize != 0)) reportError("cannot index this");
      if (tokens->code != ']') {
        Item index{};
        tokens = parseExpression(tokens, &index).in;
        chain.append(index);
      }
      if (tokens->code != ']') reportError("\"]\" expected");
      chain.append(']');
      ++tokens;
      // The element becomes the current value, and object stays so that a member may follow. With
      // esize 1 the size becomes 1 and a second "[" is refused; 0xff maps to size 0.
      size = esize == 0xff ? 0 : esize;
    } else if (tokens->code == '.') {
      if (!object) reportError("only objects have members");
      if (tokens[1].code != it_label) reportError("member expected");
      MemberDef* member = findMember(object, itemName(tokens[1]));
      if (!member) reportError("unknown member", itemName(tokens[1]));
      takeMember(member);
      tokens += 2;
    } else if (tokens->code == it_coloncolon) {
      // The object serves only to look up the member that must follow, and only that member enters
      // the chain. Checking the tokens in order keeps the look-ahead from reading past the end of
      // the statement.
      if (tokens[1].code != it_label) reportError("object expected");
      HLN* objName = itemHLN(tokens[1]);
      if (!objName->ident2) reportError("unknown object", objName->name);
      ObjectDef* cast = asObject(objName->ident2);
      if (!cast) reportError("object expected", objName->name);
      if (tokens[2].code != '.') reportError("\".\" expected");
      if (tokens[3].code != it_label) reportError("member expected");
      MemberDef* member = findMember(cast, itemName(tokens[3]));
      if (!member) reportError("unknown member", itemName(tokens[3]));
      takeMember(member);
      tokens += 4;
    } else {
      break;
    }
  }
  if (chain.size() == 1) {
    writeRecordItem(out, it_labeladdr, name);
  } else {
    writeRecordItem(out, it_labelobj, makeItemRun(chain.data(), chain.size()));
  }
  return {tokens, out + 1};
}

}  // namespace qel
