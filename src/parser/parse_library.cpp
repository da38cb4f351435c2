// LIBRARY: the source becomes a shared library. The statement names it,
// its version, revision and identification, an optional TAGS label and
// its function entries in jump-table order; each entry is a LibEntry in
// libEntryTable from which the library glue later builds the function
// table, the entry code and the interface module.
#include <string>
#include <string_view>

#include "codegen/asm_register.h"
#include "lexer/lexer.h"
#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"
#include "support/estring.h"

namespace qel {

namespace {

// 68k argument registers in argument order: D0, D1, A0, A1, D2, D3, ...
constexpr LibArgRegister kDefaultArgRegisters[kLibArgRegisterLimit] = {
    {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2},
    {1, 3}, {0, 4}, {0, 5}, {1, 4}, {1, 5}, {0, 6}, {0, 7}};

constexpr uint32_t kRegisterTypeData68k = 2;
constexpr uint32_t kRegisterTypeAddress68k = 3;

Item* expectComma(Item* t) {
  if (t->code != ',') reportError("\",\" expected");
  return skipLine(t + 1);
}

// The module name of a library without MODNAME: its executable's name up
// to the first "." of the file part (a directory's dots do not count).
std::string moduleNameOf(const std::string& exeName) {
  size_t filePart = exeName.find_last_of("/:");
  filePart = filePart == std::string::npos ? 0 : filePart + 1;
  size_t dot = exeName.find('.', filePart);
  return exeName.substr(0, dot) + ".m";
}

// "(" register {"," register} ")": the entry's argument registers.
Item* parseRegisterList(Item* t, LibEntry* entry, bool sysv) {
  if (sysv) reportError("only allowed on 68k");
  ++t;
  size_t slot = 0;
  while (t->code != ')') {
    if (t->code == it_end) reportError("\")\" expected");
    const AsmRegister* reg = t->code == it_register ? itemRecord<AsmRegister>(*t) : nullptr;
    uint32_t type = reg ? asmRegisterType(reg->code) : 0;
    if (type != kRegisterTypeData68k && type != kRegisterTypeAddress68k) {
      reportError("LIBRARY syntax", entry->name);
    }
    if (slot >= kLibArgRegisterLimit) {
      reportError("too many argument registers for LIBRARY entry (at most 14)", entry->name);
    }
    entry->argRegs[slot].isAddress = type == kRegisterTypeAddress68k ? 1 : 0;
    entry->argRegs[slot].number = static_cast<uint16_t>(asmRegisterNumber(reg->code));
    ++slot;
    ++t;
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code == it_end) {
      reportError("\")\" expected");
    } else if (t->code != ')') {
      reportError("LIBRARY syntax", entry->name);
    }
  }
  return t + 1;
}

void putOnLabelList(Label* label) {
  label->next = codeState.labelList;
  codeState.labelList = label;
}

// One entry of the IS list at t.
Item* parseEntry(Item* t, int32_t lvo, bool sysv) {
  parseState.exprItemSize += 50;
  if (libraryState.libEntryCount >= static_cast<int32_t>(kLibEntryTableSize)) {
    reportError("too many LIBRARY entries (at most 1024)");
  }
  LibEntry* entry = newRecord<LibEntry>();
  entry->sysv = sysv ? 1 : 0;
  entry->lvo = static_cast<int16_t>(sysv ? lvo + 2 : lvo);
  if (t->code == IT_VALUE) {
    if (t->value != 0) reportError("illegal value for entry");
    entry->label.kind = 0;  // an empty slot: an unnamed label
    putOnLabelList(&entry->label);
    ++t;
  } else if (t->code == it_label) {
    HLN* fn = itemHLN(*t);
    entry->hln = fn;
    entry->name = fn->name;
    HLN* labelName = getHLN(std::string("LIB_") + fn->name);
    entry->label.kind = kindLabel;
    entry->label.subKind = 0;
    entry->label.name = labelName->name;
    labelName->ident1 = &entry->label;
    putOnLabelList(&entry->label);
    if (sysv) {
      entry->baseRegister = 12;
    } else {
      for (size_t i = 0; i < kLibArgRegisterLimit; ++i) entry->argRegs[i] = kDefaultArgRegisters[i];
    }
    ++t;
    if (t->code == '(') t = parseRegisterList(t, entry, sysv);
  } else {
    reportError("IS syntax");
  }
  libraryState.libEntryTable[static_cast<size_t>(libraryState.libEntryCount++)] = entry;
  return t;
}

}  // namespace

// LIBRARY [M68K | SYSV] 'name', version, revision, 'idstring' [TAGS label]
//   IS entry {"," entry}
Item* parseLIBRARY(Item* in) {
  if (options.noStartup) reportError("LIBRARY mode and OPT NOSTARTUP is bad idea");
  Item* t = in + 1;
  bool sysv = false;
  if (t->code == it_label) {
    std::string_view convention = itemName(*t);
    if (convention == "SYSV") {
      sysv = true;
    } else if (convention != "M68K") {
      reportError("syntax", itemName(*t));
    }
    ++t;
  }
  if (!libraryState.libName.empty()) reportError("LIBRARY scope");
  if (t->code != it_string) reportError("string expected");
  std::string name(stringOf(*t)->view());
  if (name.empty()) reportError("string expected");
  libraryState.libName = name;
  if (names.exeName.empty()) {
    if (name.size() >= kExeNameCapacity) reportError("LIBRARY name too long (at most 127 characters)");
    names.exeName = name;
  }
  if (names.modName.empty()) {
    std::string mod = moduleNameOf(names.exeName);
    if (mod.size() >= kModNameCapacity) reportError("LIBRARY name too long (at most 127 characters)");
    names.modName = mod;
  }
  t = expectComma(t + 1);
  if (t->code != IT_VALUE) reportError("value expected");
  libraryState.libVersion = static_cast<int32_t>(t->value);
  t = expectComma(t + 1);
  if (t->code != IT_VALUE) reportError("value expected");
  libraryState.libRevision = static_cast<int32_t>(t->value);
  t = expectComma(t + 1);
  if (t->code != it_string) reportError("string expected");
  libraryState.libIdString = stringOf(*t)->view();
  ++t;
  while (t->code == it_label) {
    if (std::string_view(itemName(*t)) != "TAGS") reportError("unknown LIBRARY option", itemName(*t));
    if (t[1].code != it_label) reportError("unknown label");
    libraryState.libTagsLabel = itemName(t[1]);
    t += 2;
  }
  if (t->code != kw_IS) reportError("\"IS\" expected");
  int32_t lvo = -30;
  do {
    t = skipLine(t + 1);
    t = parseEntry(t, lvo, sysv);
    lvo -= 6;
  } while (t->code == ',');
  return t;
}

}  // namespace qel
