// The entry information: what the startup reads when the program starts,
// in the ___startinfo record of the startup module (offsets of code
// positions relative to the record itself):
//
//   0  size of the global data block: static data of the modules, the
//      immediate-list data, 512 bytes of run-time variables, the globals
//      and the global arrays
//   1  offset of the global initialisation routine, emitted here
//   2  stack size
//   3  offset of main
//   4  the minimum OS version
//   5-7  LIBRARY only: offsets of ___usrlibtab and of "close" and "query"
//
// A startup that defines ___startglobals gets there the offset of the
// globals pointer (r13, A4) in the data block, so that it can fill the
// run-time globals before the initialisation routine runs, whose modules'
// initialisation code may call run-time functions.
//
// A LIBRARY's resident tag (___libtag) gets its name, id string, version,
// revision and TAGS label as well.
#include <climits>
#include <cstring>
#include <string>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "link/link.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kRuntimeVariableBytes = 512;
constexpr int32_t kLibraryStack = 32768;

IdentRecord* firstMeaning(const char* name) { return getHLN(name)->ident1; }

// The 32-bit field at byte `at` of a record placed at code offset `record`
// in the main code buffer; a record that does not lie in the code written
// so far is an internal error, never a write elsewhere.
uint8_t* recordField(int32_t record, int32_t at, size_t width, const char* name) {
  int64_t from = int64_t{record} + at - codeState.codeOrigin;
  if (from < 0 || static_cast<uint64_t>(from) + width > codeSize()) reportInternalError("record outside the code", name);
  return codeState.codeBuf + from;
}

void putStartInfo(int32_t p, int32_t word, uint32_t value) {
  putBe32(recordField(p, 4 * word, 4, "___startinfo"), value);
}

// A label the entry information refers to: marked used, its position.
int32_t usedLabel(IdentRecord* r) {
  LabelRecord* l = static_cast<LabelRecord*>(r);
  l->used = 1;
  return l->position;
}

void putText(const std::string& text) {
  emitBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  emitByte(0);
}

void putLibraryInfo(int32_t p) {
  IdentRecord* tag = firstMeaning("___libtag");
  if (!tag) reportInternalError("___libtag not found");
  if (tag->kind != kindLabel) reportInternalError("___libtag is wrong type");
  int32_t t = static_cast<Label*>(tag)->position;

  auto addressField = [t](int32_t at, uint32_t value) {
    putBe32(recordField(t, at, 4, "___libtag"), value);
    addReloc(t + at);
  };
  addressField(0x0e, static_cast<uint32_t>(codeOffset()));
  putText(libraryState.libName);
  addressField(0x12, static_cast<uint32_t>(codeOffset()));
  putText(libraryState.libIdString);
  alignCode(4);

  if (const char* tags = libraryState.libTagsLabel) {
    IdentRecord* l = firstMeaning(tags);
    if (!l) reportError("unknown label", tags);
    if (l->kind != kindLabel) reportError("label expected", tags);
    addressField(0x1c, static_cast<uint32_t>(usedLabel(l)));
    *recordField(t, 0x0a, 1, "___libtag") |= 0x40;
  }

  if (IdentRecord* close = firstMeaning("close")) {
    if (close->kind != kindLabel) reportError("\"close\" is not label");
    putStartInfo(p, 6, static_cast<uint32_t>(usedLabel(close) - p));
  }
  if (IdentRecord* query = firstMeaning("query")) {
    if (query->kind != kindLabel) reportError("\"query\" is not label");
    putStartInfo(p, 7, static_cast<uint32_t>(usedLabel(query) - p));
  }

  IdentRecord* table = firstMeaning("___usrlibtab");
  if (!table) reportInternalError("___usrlibtab not found");
  if (table->kind != kindLabel) reportInternalError("___usrlibtab is wrong type");
  putStartInfo(p, 5, static_cast<uint32_t>(static_cast<Label*>(table)->position - p));

  *recordField(t, 0x0b, 1, "___libtag") = static_cast<uint8_t>(libraryState.libVersion);
  putBe16(recordField(t, 0x1a, 2, "___libtag"), static_cast<uint32_t>(libraryState.libRevision));
}

}  // namespace

int32_t programStackSize() {
  int32_t need = codeState.stackSize;
  int64_t stack;
  if (options.libraryMode) {
    stack = options.optStack ? options.optStack : kLibraryStack;
  } else if (options.optStack) {
    if (options.optStack < need) addWarning("stack size lowered by OPT");
    stack = options.optStack;
  } else {
    stack = int64_t{need} + (options.cpu == cpuPPC ? 16000 : 10000);
  }
  stack = (stack + 15) & ~int64_t{15};
  if (stack > INT32_MAX - 15) reportError("stack size too large");
  return static_cast<int32_t>(stack);
}

void putEntryInfo() {
  int32_t stack = programStackSize();
  alignCode(4);
  IdentRecord* info = firstMeaning("___startinfo");
  if (info && info->kind != kindLabel) reportInternalError("\"___startinfo\" is not label");
  int32_t p = info ? static_cast<Label*>(info)->position : 0;

  if (!options.noStartup) {
    if (!info) reportInternalError("___startinfo not found");
    if (IdentRecord* main = firstMeaning("main")) {
      if (main->kind != kindLabel) reportError("\"main\" is not label");
      putStartInfo(p, 3, static_cast<uint32_t>(usedLabel(main) - p));
    } else if (!options.libraryMode) {
      reportError("\"main\" not found");
    }
  }
  if (options.libraryMode) putLibraryInfo(p);

  if (info) {
    putStartInfo(p, 2, static_cast<uint32_t>(stack));
    putStartInfo(p, 4, static_cast<uint32_t>(options.osVersion));
    putStartInfo(p, 1, static_cast<uint32_t>(codeOffset() - p));
    if (!codeState.codeGen) reportInternalError("putEntryInfo without a code generator");
    codeState.codeGen->putInit(codeState.globalDataSize, kRuntimeVariableBytes);
    int64_t block = int64_t{moduleState.staticDataBase} + parseState.dataBufSize + kRuntimeVariableBytes +
                    codeState.globalDataSize + codeState.globalArrayBytes;
    putStartInfo(p, 0, static_cast<uint32_t>(block));
    if (IdentRecord* globals = firstMeaning("___startglobals")) {
      if (globals->kind != kindLabel) reportInternalError("\"___startglobals\" is not label");
      putBe32(recordField(static_cast<Label*>(globals)->position, 0, 4, "___startglobals"),
              static_cast<uint32_t>(moduleState.staticDataBase + parseState.dataBufSize + kRuntimeVariableBytes));
    }
  }
  alignCode(4);
}

}  // namespace qel
