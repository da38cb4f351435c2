// Constant folding: a leading chain of constants becomes one constant item,
// and declarations that need a number evaluate a constant expression. Both
// go strictly from left to right, in 32-bit integer or IEEE single mode,
// and never trap: division by zero is a compile error, the most negative
// value divided by -1 wraps, and shift counts are taken modulo 64 as the
// target CPUs do (counts 32 to 63 shift everything out).
#include <bit>
#include <cmath>
#include <cstring>

#include "parser/parse_internal.h"

namespace qel {

namespace {

float toFloat(int32_t bits) { return std::bit_cast<float>(bits); }
int32_t fromFloat(float f) { return std::bit_cast<int32_t>(f); }

bool isConstOperator(uint8_t code) {
  switch (code) {
    case '+': case '-': case '*': case '/':
    case kw_AND: case kw_OR: case kw_XOR:
    case kw_SHL: case kw_SHR: case it_asr:
      return true;
    default:
      return false;
  }
}

bool isPrefix(uint8_t code) { return code == '-' || code == kw_Not || code == kw_Abs; }

int32_t applyPrefix(uint8_t prefix, int32_t v, bool isFloat) {
  uint32_t u = static_cast<uint32_t>(v);
  switch (prefix) {
    case '-': return static_cast<int32_t>(isFloat ? u ^ 0x80000000u : 0u - u);
    case kw_Not: return static_cast<int32_t>(~u);
    case kw_Abs:
      if (isFloat) return static_cast<int32_t>(u & 0x7fffffffu);
      return v < 0 ? static_cast<int32_t>(0u - u) : v;  // the most negative value stays
    default: return v;
  }
}

// "!" after an operand: integer to float rounds to nearest; float to
// integer truncates toward zero and saturates (NaN gives the minimum).
int32_t convertMode(int32_t v, int32_t mode) {
  if (mode == 0) return fromFloat(static_cast<float>(v));
  float f = toFloat(v);
  if (std::isnan(f)) return INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

ConstResult evalConstExprFrom(Item* tokens, int32_t startMode);

}  // namespace

uint32_t shrUnsigned(uint32_t value, int32_t count) {
  uint32_t c = static_cast<uint32_t>(count) & 63u;
  if (c == 0) return value;
  if (c >= 32) return 0;
  return value >> c;
}

int32_t applyConstOperator(uint8_t op, int32_t left, int32_t right, int32_t mode) {
  uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
  bool fl = mode == 1;
  uint32_t count = r & 63u;
  switch (op) {
    case '+': return fl ? fromFloat(toFloat(left) + toFloat(right)) : static_cast<int32_t>(l + r);
    case '-': return fl ? fromFloat(toFloat(left) - toFloat(right)) : static_cast<int32_t>(l - r);
    case '*': return fl ? fromFloat(toFloat(left) * toFloat(right)) : static_cast<int32_t>(l * r);
    case '/':
      if (fl) return fromFloat(toFloat(left) / toFloat(right));
      if (right == 0) reportError("division by zero");
      if (left == INT32_MIN && right == -1) return INT32_MIN;
      return left / right;
    case kw_AND: return static_cast<int32_t>(l & r);
    case kw_OR: return static_cast<int32_t>(l | r);
    case kw_XOR: return static_cast<int32_t>(l ^ r);
    case kw_SHL: return count >= 32 ? 0 : static_cast<int32_t>(l << count);
    case kw_SHR: return static_cast<int32_t>(shrUnsigned(l, right));
    case it_asr:
      if (count >= 32) return left < 0 ? -1 : 0;
      return left >> count;
    default:
      reportInternalError("constant operator");
  }
}

// [-|~|Abs] (value | "(" constexp ")")
ConstResult readConstOperand(Item* tokens, int32_t floatMode, bool strict) {
  Item* t = tokens;
  uint8_t prefix = 0;
  if (isPrefix(t->code)) prefix = (t++)->code;
  int32_t value;
  bool isFloat = floatMode == 1;
  if (t->code == IT_VALUE) {
    value = static_cast<int32_t>(t->value);
    isFloat = isFloat || t->sub != 0;
    ++t;
  } else if (t->code == '(') {
    t = skipLine(t + 1);
    if (strict) {
      if (t->code != IT_VALUE || t[1].code != ')') return {nullptr, 0, floatMode};
      value = static_cast<int32_t>(t->value);
      isFloat = isFloat || t->sub != 0;
      t += 2;
    } else {
      // The inner expression starts in integer mode, as a parenthesised
      // expression does in generated code: "!" inside asks for float.
      ConstResult inner = evalConstExprFrom(t, 0);
      if (!inner.next) reportError("constant expression expected");
      t = inner.next;
      if (t->code != ')') reportError("\")\" expected");
      ++t;
      value = inner.value;
    }
  } else {
    return {nullptr, 0, floatMode};
  }
  return {t, applyPrefix(prefix, value, isFloat), floatMode};
}

namespace {

// The operators behind a first operand, applied from left to right; a "!"
// before an operator switches the mode. A missing right operand ends the
// chain before its operator when `backtrack`, else it is the error
// "constant value expected".
ConstResult foldChain(Item* tokens, int32_t value, int32_t mode, bool strict, bool backtrack) {
  for (;;) {
    if (tokens->code == '!') {
      value = convertMode(value, mode);
      mode = 1 - mode;
      ++tokens;
    }
    if (!isConstOperator(tokens->code)) break;
    uint8_t op = tokens->code;
    ConstResult right = readConstOperand(skipLine(tokens + 1), mode, strict);
    if (!right.next) {
      if (backtrack) break;
      reportError("constant value expected");
    }
    value = applyConstOperator(op, value, right.value, mode);
    tokens = right.next;
  }
  return {tokens, value, mode};
}

ConstResult evalConstExprFrom(Item* tokens, int32_t mode) {
  if (tokens->code == '!') {
    ++tokens;
    mode = 1;
  }
  ConstResult operand = readConstOperand(tokens, mode, false);
  if (!operand.next) return {nullptr, 0, mode};
  return foldChain(operand.next, operand.value, mode, false, false);
}

}  // namespace

ExprPos foldConstant(Item* tokens, Item* out) {
  Item* start = tokens;
  int32_t mode = 0;
  if (tokens->code == '!') {
    ++tokens;
    mode = 1;
  }
  ConstResult operand = readConstOperand(tokens, mode, true);
  if (!operand.next) return {start, out, 0};
  ConstResult folded = foldChain(operand.next, operand.value, mode, true, true);
  if (folded.mode == 1) writeItem(out++, '!');
  writeItem(out++, IT_VALUE, static_cast<uint8_t>(folded.mode), folded.value);
  return {folded.next, out, folded.mode};
}

ConstResult evalConstExpr(Item* tokens) { return evalConstExprFrom(tokens, 0); }

}  // namespace qel
