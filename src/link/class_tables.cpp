// Class tables of the main source's objects with methods: the object's
// name and size, then, at the object's own label (where code that refers
// to the class lands), the code address of each method slot, 0 for a slot
// without code. Every address is relocated.
#include "codegen/code_buffer.h"
#include "link/link.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

void putClassTables() {
  for (ObjectDef* o = parseState.objectList; o; o = o->nextObject) {
    if (o->methodCount == 0) continue;
    putLabelAddress(stringLabel(o->name));
    emitWord(static_cast<uint32_t>(o->size));
    setLabelHere(o);
    for (int32_t slot = 0; slot < o->methodCount; ++slot) {
      Procedure* m = o->methods ? o->methods[slot] : nullptr;
      if (m && m->position != 0)
        putLabelAddress(m);
      else
        emitWord(0);
    }
  }
}

}  // namespace qel
