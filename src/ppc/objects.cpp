// NEW and END of memory and of class objects, the NIL check, and method
// calls (through the object's method table, directly for CLASS methods, and
// through the parent's table for SUPER).
#include "ppc/ppc_backend.h"

namespace qel {

int32_t ppc::newMemory(int32_t sizeo, intptr_t sized) { return codegen::newMemory(sizeo, sized); }

void ppc::endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard) {
  codegen::endMemory(sizeo, sized, varo, vard);
}

int32_t ppc::newClassObject(ObjectDef* obj) { return codegen::newClassObject(obj); }

void ppc::endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard) { codegen::endClassObject(obj, varo, vard); }

void ppc::nilCheck(int32_t arx, int32_t line) { codegen::nilCheck(arx, line); }

ExpResult ppc::doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type) {
  return codegen::doMethod(n, as, as2, postkey, type);
}

}  // namespace qel
