// Section readers without code: #define and MACRO definitions, constants
// and shared-library functions with their base variables.
#include <cstdio>
#include <cstring>

#include "modules/modules.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

// Turns the tables of macros, constants and libraries in a decoded module into records hung on the
// shared names that getHLN returns. A name has two slots: ident2 takes macros, while ident1 takes
// defines, constants, library functions and base variables, so a macro may share its name with one
// of those. Each reader looks at the slot before filling it, and the readers differ in what they
// let a new record replace.
void readModuleMacros(LoadedModule& module, const ModuleContents& c) {
  for (const MacroEntry& e : c.macros) {
    HLN* h = getHLN(c.name(e.name));
    Define* d;
    if (e.isMacro()) {
      if (h->ident2) reportError("multiple definition", h->name);
      d = newRecord<Macro>();
      h->ident2 = d;
    } else {
      if (h->ident1) reportError("multiple definition", h->name);
      d = newRecord<Define>();
      h->ident1 = d;
    }
    d->name = h->name;
    d->flags = e.flags;
    d->argCount = e.argCount;
    // The body is not copied: the record points into the module's bytes, which must outlive it.
    // Its length ends at the first NUL or at bodySize, whichever comes first.
    const char* body = reinterpret_cast<const char*>(module.bytes + e.bodyAt);
    d->body = body;
    d->bodyLength = static_cast<int32_t>(strnlen(body, e.bodySize));
    d->argNames = newTable<const char*>(size_t{e.argCount} + 1);
    for (size_t j = 0; j < e.argNames.size() && j < e.argCount; ++j) d->argNames[j] = c.name(e.argNames[j]).data();
  }
}

void readModuleConstants(LoadedModule&, const ModuleContents& c) {
  for (const ConstEntry& e : c.consts) {
    HLN* h = getHLN(c.name(e.name));
    if (IdentRecord* old = h->ident1) {
      if (old->kind != kindConstant) reportError("multiple definition", h->name);
      // The same value again passes silently; another value only warns. Either way the new record
      // takes the slot, so the last definition read wins.
      if (static_cast<Constant*>(old)->value != e.value) {
        char text[300];
        std::snprintf(text, sizeof text, "multiple definitions of constant \"%s\"", h->name);
        addWarning(text);
      }
    }
    Constant* k = newRecord<Constant>();
    k->value = e.value;
    k->name = h->name;
    h->ident1 = k;
  }
}

// Fills ident1 without looking at it, so the caller must have found it empty.
Variable* newLibraryBaseVar(HLN* h) {
  Variable* v = newRecord<Variable>();
  v->isLocal = 0;
  v->operandKind = 6;
  v->operand = reinterpret_cast<intptr_t>(v);
  v->hln = h;
  v->type.size = static_cast<uint8_t>(options.defaultVarSize);
  v->type.flags = 4;
  v->reg = -1;
  v->origin = originLibraryBase;
  v->next = parseState.globalList;
  parseState.globalList = v;
  h->ident1 = v;
  if (options.moduleMode) {
    // The program that links the module places it by name.
    v->moduleGlobal = 1;
    v->exported = 1;
  }
  return v;
}

void readModuleLibraries(LoadedModule&, const ModuleContents& c) {
  // Once a definition meets a base variable that is already known, the
  // library is being declared again: its functions replace without error.
  bool redeclared = false;
  for (const LibraryEntry& lib : c.libraries) {
    HLN* h = getHLN(c.name(lib.baseName));
    if (!h->ident1) {
      newLibraryBaseVar(h);
    } else {
      if (h->ident1->kind != kindVariable) reportError("symbol collision", h->name);
      Variable* base = static_cast<Variable*>(h->ident1);
      if (base->origin != originInternal) base->origin = originLibraryBase;
      // Stays set for the libraries that follow in this module too, not just for this one.
      redeclared = true;
    }
    for (const LibFunctionEntry& e : lib.functions) {
      HLN* f = getHLN(c.name(e.name));
      // A builtin of the same name gives way without error, redeclared or not.
      if (f->ident1 && f->ident1->kind != kindBuiltin && !redeclared) reportError("multiple definition", f->name);
      LibFunction* fn = newRecord<LibFunction>();
      fn->name = f->name;
      fn->argCount = e.argCount;
      fn->abi = e.convention;
      fn->offset = e.lvo;
      fn->baseRegister = e.baseSelector;
      fn->resultClass = e.returnKind;
      fn->baseOnStack = e.viaInterface;
      fn->flags = e.flags;
      fn->baseName = h;
      fn->raise = nullptr;
      fn->args = newTable<LibArgEntry>(e.args.size());
      for (size_t j = 0; j < e.args.size(); ++j) fn->args[j] = LibArgEntry{e.args[j].regKind, e.args[j].reg};
      f->ident1 = fn;
    }
  }
}

}  // namespace qel
