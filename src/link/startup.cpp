// The startup module of the target and, for a LIBRARY, its function table:
// the first things of the main code buffer after the run-time functions
// that the modules call.
#include <string>

#include "codegen/code_buffer.h"
#include "link/link.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// A new named label at the current position, the first meaning of name.
NamedLabel* placeNamedLabel(const char* name) {
  NamedLabel* l = newRecord<NamedLabel>();
  HLN* h = getHLN(name);
  l->name = h->name;
  l->subKind = 0;
  l->next = codeState.labelList;
  codeState.labelList = l;
  setLabelHere(l);
  h->ident1 = l;
  return l;
}

}  // namespace

std::string startupModulePath() {
  const char* os;
  switch (options.target) {
    case targetMorphOS: os = "morphos"; break;
    case targetAmigaOS: os = "amigaos"; break;
    case targetAmigaOS4: os = "amigaos4"; break;
    default: reportInternalError("putStartup()/OSID");
  }
  const char* kind = options.libraryMode ? "multilibrary_" : options.minStartup ? "minstartup_" : "startup_";
  return std::string("qelmodules:qel/") + kind + os + ".m";
}

void putStartup() {
  alignCode(4);
  if (options.noStartup) {
    codeState.startupLabel = newLabel();
    setLabelHere(codeState.startupLabel);
    return;
  }
  std::vector<uint8_t> code = linkStartupModule(startupModulePath());
  emitBytes(code);
  IdentRecord* startup = getHLN("___startup")->ident1;
  if (!startup || startup->kind != kindLabel) reportInternalError("___startup is missing");
  codeState.startupLabel = static_cast<Label*>(startup);
}

void putUsrLibTab() {
  placeNamedLabel("___usrlibtab");
  for (int32_t i = 0; i < libraryState.libEntryCount; ++i) {
    LibEntry* e = libraryState.libEntryTable[static_cast<size_t>(i)];
    emitHalf(e->sysv ? 0x4AFC : 0x4EF9);
    putLabelAddress(&e->label);
  }
  emitHalf(0xFFFF);
  alignCode(4);
}

}  // namespace qel
