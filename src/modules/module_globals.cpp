// The globals that modules name, and the data offsets of named globals.
#include "modules/modules.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr uint8_t kOperandVar = 6;
constexpr uint8_t kOperandVar64 = 11;

// The variable a module-declared name means; anything else there is a
// collision, never a record to write variable fields into.
Variable* variableOf(HLN* h) {
  if (!h->ident1 || h->ident1->kind != kindVariable) reportError("symbol collision", h->name);
  return static_cast<Variable*>(h->ident1);
}

}  // namespace

void enterModuleGlobals(const ModuleContents& c, bool placedElsewhere) {
  for (const GlobalRefEntry& e : c.globalRefs) {
    HLN* h = getHLN(c.name(e.name));
    if (h->ident1) {
      variableOf(h)->weight = 1;
      continue;
    }
    Variable* v = newRecord<Variable>();
    v->origin = originModule;
    v->hln = h;
    v->type.size = e.size ? e.size : 4;
    v->type.flags = e.size ? e.flags : 4;
    v->type.esize = 1;
    v->operandKind = v->type.size == 4 ? kOperandVar : kOperandVar64;
    v->operand = reinterpret_cast<intptr_t>(v);
    v->reg = -1;
    v->isLocal = 0;
    v->moduleGlobal = options.moduleMode ? 1 : 0;
    v->exported = placedElsewhere ? 1 : 0;
    v->next = parseState.globalList;
    parseState.globalList = v;
    h->ident1 = v;
  }
}

void applyGlobalTypes(const ModuleContents& c) {
  for (const GlobalTypeEntry& e : c.globalTypes) {
    Variable* v = variableOf(getHLN(c.name(e.name)));
    v->type.object = nullptr;
    if (e.elementType == 255) {
      IdentRecord* o = getHLN(c.name(e.objectName))->ident2;
      if (o && o->kind == kindObject) {
        v->type.object = static_cast<ObjectDef*>(o);
        v->type.esize = 255;
      } else {
        v->type.esize = 1;
      }
    } else {
      v->type.esize = e.elementType;
    }
  }
}

// Generated code reaches every global through a signed 16-bit displacement
// from the globals register, so the globals end at 32 KB: beyond that an
// offset would wrap and name another variable.
constexpr int32_t kGlobalDataLimit = 0x8000;
constexpr const char* kGlobalLimitText = "global data beyond the 32 KB limit (32768 bytes)";

void allocateGlobals() {
  if (codeState.globalDataSize > kGlobalDataLimit) reportError(kGlobalLimitText);
  for (Variable* v = parseState.globalList; v; v = v->next) {
    if (v->origin == originInternal) continue;
    v->baseRegister = static_cast<uint8_t>(codeState.regGlobals);
    if (!options.moduleMode || !v->exported) {
      if (codeState.globalDataSize + v->type.size > kGlobalDataLimit)
        reportError(kGlobalLimitText, v->hln ? v->hln->name : nullptr);
      v->offset = static_cast<int16_t>(codeState.globalDataSize);
      codeState.globalDataSize += v->type.size;
    }
  }
}

}  // namespace qel
