// NEW and END as statements (allocating and freeing several variables at
// once) and SUPER (a call of the parent's method): each operand is a
// variable statement in that mode.
#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

// NEW var {"," var} / END var {"," var}
Pos parseNewEnd(Item* in, Item* out) {
  uint8_t mode = in->code;
  enterCallArgs();
  Item* t = in;
  do {
    t = skipLine(t + 1);
    Pos p = parseAssignment(t, out, mode, false);
    t = p.in;
    out = p.out;
    // The operands are separated by line items for the code generator.
    if (t->code == ',') writeItem(out++, it_line, 0, reportState.currentLine);
  } while (t->code == ',');
  leaveCallArgs(0);
  return {t, out};
}

// SUPER var "." method "(" args ")"
Pos parseSuperStatement(Item* in, Item* out) { return parseAssignment(in + 1, out, kw_SUPER, false); }

}  // namespace qel
