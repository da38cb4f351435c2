// The constants every source knows before it declares anything.
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

namespace {

Constant* enterConstant(const char* name, int32_t value) {
  Constant* c = newRecord<Constant>();
  HLN* node = getHLN(name);
  c->value = value;
  c->name = node->name;
  node->ident1 = c;  // replaces any meaning the name had
  return c;
}

}  // namespace

void defineBuiltinConstants() {
  enterConstant("TRUE", -1);
  enterConstant("FALSE", 0);
  enterConstant("NIL", 0);
  enterConstant("ALL", -1);
  enterConstant("EMPTY", 0);
  // The tokeniser keeps STRLEN at the length of the last string literal,
  // setLine keeps LINENUM at the current line.
  reportState.strlenConst = enterConstant("STRLEN", 0);
  reportState.lineNumConst = enterConstant("LINENUM", 0);
}

}  // namespace qel
