// The compiler's internal globals: the members of the target module's
// object "___internalglobs" become global variables at fixed offsets from
// the global-data register, which the run-time library of every generated
// program keeps there ("exception", "___exceptstruct" and the like).
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

namespace {

ObjectDef* objectNamed(HLN* node) {
  IdentRecord* r = node ? node->ident2 : nullptr;
  return r && r->kind == kindObject ? static_cast<ObjectDef*>(r) : nullptr;
}

Variable* internalGlobal(const MemberDef& m) {
  HLN* h = getHLN(m.name.get());
  Variable* v = nullptr;
  if (!h->ident1) {
    v = newRecord<Variable>();
    v->next = parseState.globalList;
    parseState.globalList = v;
  } else if (h->ident1->kind != kindVariable) {
    reportError("symbol collision", h->name);
  } else {
    v = static_cast<Variable*>(h->ident1);  // a global declared before is taken over
  }
  v->hln = h;
  h->ident1 = v;

  v->offset = m.offset;
  v->type.size = m.size;
  v->type.flags = m.flags;
  // A member's object is resolved, or still named (a module's member that
  // points to an object declared after it).
  ObjectDef* object = m.object ? m.object.get() : objectNamed(m.pendingObject);
  v->type.object = object;
  v->type.esize = object ? 0xff : 1;

  v->kind = kindVariable;
  v->operandKind = 6;  // memory variable
  v->operand = reinterpret_cast<intptr_t>(v);
  v->baseRegister = static_cast<uint8_t>(codeState.regGlobals);
  v->reg = -1;
  v->isLocal = 0;
  v->origin = originInternal;
  // In a module the variable lives in the program that uses the module:
  // it is never given storage here.
  v->moduleGlobal = options.moduleMode ? 1 : 0;
  v->exported = options.moduleMode ? 0xff : 0;
  return v;
}

Variable* variableNamed(const char* name) {
  IdentRecord* r = getHLN(name)->ident1;
  return r && r->kind == kindVariable ? static_cast<Variable*>(r) : nullptr;
}

}  // namespace

void defineInternalGlobals() {
  if (options.internalGlobsDone) return;
  options.internalGlobsDone = true;
  ObjectDef* globs = objectNamed(getHLN("___internalglobs"));
  if (!globs) return;
  for (int32_t i = 0; i < globs->memberCount; ++i) {
    if (globs->members[i]) internalGlobal(*globs->members[i]);
  }
  if (codeState.codeGen) {
    codeState.codeGen->varException = variableNamed("exception");
    codeState.codeGen->varExceptStruct = variableNamed("___exceptstruct");
  }
}

}  // namespace qel
