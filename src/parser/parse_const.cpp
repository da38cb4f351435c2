// CONST, SET and ENUM: named integer constants. Each name gets a Constant
// as its value meaning; from then on the tokeniser writes every use of the
// name as an integer item, so constants never reach the code generator as
// names. SET numbers its names as bit flags, ENUM counts up.
#include <cctype>
#include <cstdio>

#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

namespace {

// The declared name at t: a fresh identifier beginning with a capital.
Constant* declareConstant(Item* t, int32_t position) {
  if (t->code == IT_VALUE) {
    // The tokeniser has already replaced the name by its value.
    char where[16];
    std::snprintf(where, sizeof where, "# %ld", static_cast<long>(position));
    reportError("double declaration of constant", where);
  }
  if (t->code != it_label) reportError("label expected for CONST/SET/ENUM");
  HLN* name = itemHLN(*t);
  if (name->ident1) reportError("double declaration", name->name);
  if (!std::isupper(static_cast<unsigned char>(name->name[0]))) reportError("lexical", name->name);
  Constant* c = newRecord<Constant>();
  c->name = name->name;
  name->ident1 = c;
  return c;
}

}  // namespace

// CONST name "=" constexp {"," ...} / SET name ["=" n] {"," ...} /
// ENUM name ["=" [-]n] {"," ...}
Item* parseCONST(Item* in, bool exported) {
  uint8_t keyword = in->code;
  int32_t running = keyword == kw_SET ? 1 : 0;
  int32_t position = 1;
  Item* t = in;
  do {
    t = skipLine(t + 1);
    Constant* c = declareConstant(t, position);
    ++t;
    if (keyword == kw_CONST) {
      if (t->code != '=') reportError("\"=\" expected");
      ConstResult r = evalConstExpr(t + 1);
      if (!r.next) reportError("constant expression expected");
      c->value = r.value;
      t = r.next;
    } else {
      if (t->code == '=') {
        ++t;
        bool negative = keyword == kw_ENUM && t->code == '-';
        if (negative) ++t;
        if (t->code != IT_VALUE) reportError("value expected");
        uint32_t v = static_cast<uint32_t>(t->value);
        running = static_cast<int32_t>(negative ? 0u - v : v);
        ++t;
      }
      c->value = running;
      running = keyword == kw_SET ? static_cast<int32_t>(static_cast<uint32_t>(running) << 1)
                                  : static_cast<int32_t>(static_cast<uint32_t>(running) + 1u);
    }
    if (exported && options.moduleMode) {
      c->nextExported = parseState.exportedConstList;
      parseState.exportedConstList = c;
    }
    ++position;
  } while (t->code == ',');
  return t;
}

}  // namespace qel
