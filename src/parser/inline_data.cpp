// Inline data: a statement that begins with a type keyword places its
// values directly into the code at that point. One keyword item per family
// of keywords, then one item per element; the code generator emits them.
#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

namespace {

enum class Accepts { chars, ints, longs, constants };

bool startsConstant(uint8_t code) { return code == '!' || code == '(' || code == '-' || code == IT_VALUE; }

// One element at t, written at out; returns the token behind it.
Item* dataElement(Item* t, Item* out, Accepts accepts) {
  switch (accepts) {
    case Accepts::chars:
      if (t->code != IT_VALUE && t->code != it_string) reportError("inline syntax");
      *out = Item{t->code, t->sub, t->value};
      return t + 1;
    case Accepts::ints: {
      bool negative = t->code == '-';
      if (negative) ++t;
      if (t->code != IT_VALUE) reportError("inline syntax");
      uint32_t v = static_cast<uint32_t>(t->value);
      writeItem(out, IT_VALUE, 0, static_cast<int32_t>(negative ? 0u - v : v));
      return t + 1;
    }
    case Accepts::longs:
      if (t->code == it_label || t->code == it_string) {
        *out = Item{t->code, 0, t->value};
        return t + 1;
      }
      break;
    case Accepts::constants:
      break;
  }
  if (!startsConstant(t->code)) reportError("inline syntax");
  ConstResult c = evalConstExpr(t);
  if (!c.next) reportError("constant expression expected");
  writeItem(out, IT_VALUE, static_cast<uint8_t>(c.mode), c.value);
  return c.next;
}

// element {"," element}
Pos parseDataList(Item* t, Item* out, Accepts accepts) {
  for (;;) {
    t = dataElement(t, out++, accepts);
    if (t->code != ',') return {t, out};
    t = skipLine(t + 1);
  }
}

}  // namespace

// CHAR|BYTE (n | 'text') {"," ...}   INT|WORD [-]n {"," ...}
// LONG|PTR|ULONG (constexp | label | 'text') {"," ...}
// FLOAT constexp {"," ...}   DOUBLE|REAL constexp {"," ...}   WIDE constexp {"," ...}
Pos parseInlineData(Item* in, Item* out) {
  uint8_t code;
  Accepts accepts;
  switch (in->code) {
    case kw_CHAR: case kw_BYTE: code = kw_CHAR; accepts = Accepts::chars; break;
    case kw_INT: case kw_WORD: code = kw_INT; accepts = Accepts::ints; break;
    case kw_LONG: case kw_PTR: case kw_ULONG: code = kw_LONG; accepts = Accepts::longs; break;
    // The code generator emits only constant values as floats: labels
    // and strings are refused.
    case kw_FLOAT: code = kw_FLOAT; accepts = Accepts::constants; break;
    case kw_DOUBLE: case kw_REAL: code = kw_DOUBLE; accepts = Accepts::constants; break;
    case kw_WIDE: code = kw_WIDE; accepts = Accepts::constants; break;
    default: reportInternalError("parseInlineData");
  }
  writeItem(out++, code);
  return parseDataList(in + 1, out, accepts);
}

}  // namespace qel
