// Run-time functions in the program: each one that a module, the startup
// or the main source calls is copied once, verbatim, from the embedded
// run-time unit into the main code buffer, and every call reaches it by
// displacement. Those the modules call are placed while the modules are
// linked, at the start of the main code buffer; the rest behind the main
// code, where their pending call sites are completed.
#include "codegen/code_buffer.h"
#include "link/link.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr const char* kRetiredText =
    "Some module is using old string formatting functions that are no longer supported";

// Copies f's code to codePtr. An entry without code would let every call
// run into whatever follows it, so it is refused by name.
void placeFunction(BuiltinFunction* f) {
  if (f->size == 0 || !f->code) reportInternalError("run-time function without code", f->name);
  f->position = codeOffset();
  emitBytes(std::span<const uint8_t>(f->code, f->size));
}

}  // namespace

int32_t putInternalFunc(uint32_t index, bool isPPC) {
  std::vector<BuiltinFunction*>& table = isPPC ? codeState.ppcBuiltinTable : codeState.m68kBuiltinTable;
  if (index >= table.size() || !table[index]) reportInternalError("putInternalFunc index");
  BuiltinFunction* f = table[index];
  if (f->mode == builtinRetired) reportError(kRetiredText);
  if (f->position == 0) {
    // 68k functions need no more than the even alignment they keep.
    if (isPPC) alignCode(4);
    placeFunction(f);
  }
  return f->position;
}

void placeInternalFuncs() {
  bool isPPC = options.cpu == cpuPPC;
  for (BuiltinFunction* f : isPPC ? codeState.ppcBuiltinTable : codeState.m68kBuiltinTable) {
    if (!f || !f->refs) continue;
    // The startup and the main source may not link a retired function
    // either.
    if (f->mode == builtinRetired) reportError(kRetiredText);
    if (f->position == 0) {
      alignCode(4);
      placeFunction(f);
    }
    for (LabelRef* r = f->refs; r; r = r->next) {
      int32_t d = f->position - r->site;
      if (isPPC)
        orBranchDisp(codeAt(r->site, 4), d);
      else
        putBe32(codeAt(r->site, 4), static_cast<uint32_t>(d));
    }
  }
}

}  // namespace qel
