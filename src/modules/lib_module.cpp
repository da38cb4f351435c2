// makeLibModule: the interface module of a LIBRARY.
//
// Nothing but one library definition and the strings: the base variable's
// name and, per function slot that names a procedure, its name, calling
// convention, vector offset, return kind and argument registers, so that
// a later compile that loads the module can call the library. Reserved
// (numeric) slots are left out; the vector offsets of the slots behind them
// already count them.
#include <cctype>
#include <string>
#include <vector>

#include "modules/modules.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr size_t kBaseNameCapacity = 200;

// "name.library" -> "namebase"; a name without "." is taken whole.
std::string baseVariableName(const std::string& libName) {
  std::string base = libName.substr(0, libName.find('.'));
  base += "base";
  if (base.size() > kBaseNameCapacity) base.resize(kBaseNameCapacity);
  return base;
}

// Functions are called with a capital first letter. Only a lower-case
// letter changes; the procedure's own name is left alone.
std::string functionName(const char* name) {
  std::string s = name ? name : "";
  if (!s.empty() && std::islower(static_cast<unsigned char>(s[0])))
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The implementing procedure of a slot, when its name still means one.
const Procedure* slotProcedure(const LibEntry* e) {
  const IdentRecord* r = e->hln->ident1;
  if (!r || r->kind != kindLabel) return nullptr;
  const Procedure* p = static_cast<const Procedure*>(r);
  return p->subKind == 1 ? p : nullptr;
}

ModuleBuilder::LibFunction functionEntry(const LibEntry* e) {
  ModuleBuilder::LibFunction f;
  f.name = functionName(e->name ? e->name : e->hln->name);
  f.lvo = e->lvo;
  f.convention = e->sysv;
  f.baseSelector = e->baseRegister;
  f.returnKind = e->returnClass;
  f.viaInterface = 0;
  f.flags = 0;
  const Procedure* p = slotProcedure(e);
  const size_t argCount = std::min<size_t>(e->argCount, std::size(e->argRegs));
  for (size_t j = 0; j < argCount; ++j) {
    const Variable* v = p && j < p->argCount && p->args ? p->args[j] : nullptr;
    // An argument without a name reads as "---" (offset 0).
    f.argNames.push_back(v && v->hln ? v->hln->name : "---");
    f.args.push_back({0, e->argRegs[j].isAddress, static_cast<int16_t>(e->argRegs[j].number)});
  }
  return f;
}

}  // namespace

std::vector<uint8_t> makeLibModule() {
  ModuleBuilder b;
  b.emptySectionsTakeRoom = false;
  b.cpu = 0;
  b.osVersion = 0;
  b.target = options.target;
  ModuleBuilder::Library lib;
  lib.baseName = baseVariableName(libraryState.libName);
  const int32_t slots = std::min<int32_t>(libraryState.libEntryCount, static_cast<int32_t>(kLibEntryTableSize));
  for (int32_t i = 0; i < slots; ++i) {
    const LibEntry* e = libraryState.libEntryTable[static_cast<size_t>(i)];
    if (e && e->hln) lib.functions.push_back(functionEntry(e));
  }
  b.addLibrary(lib);
  return b.build();
}

}  // namespace qel
