// Fuzz target: a module image as the loaders read it, checked and walked
// section by section and printed the way moddump prints it; an image that
// passes the check is then loaded by a compile of a program that uses it,
// for a PowerPC and a 68k target, so that the readers enter it into the
// compiler's tables and the linker places it.
#include <span>
#include <string>

#include "compile_run.h"
#include "fuzz_entry.h"
#include "modules/modules.h"
#include "support/exception_id.h"

namespace {

constexpr char program[] =
    "MODULE '*m'\n"
    "PROC main()\n"
    "  WriteF('\\d\\n', 1)\n"
    "ENDPROC\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    (void)qel::decodeModuleImage(bytes, "fuzz.m", true);
  } catch (const qel::QelException&) {
  }
  try {
    qel::ModuleContents contents = qel::decodeModuleImage(bytes, "fuzz.m");
    std::string text = qel::dumpModule(contents);
    (void)text;
  } catch (const qel::QelException&) {
    return 0;
  }
  for (const char* target : {"MORPHOS", "AMIGAOS"}) {
    qelfuzz::clearWorkDir();
    qelfuzz::writeWorkFile("m.m", data, size);
    qelfuzz::writeWorkFile("f.e", reinterpret_cast<const uint8_t*>(program), sizeof program - 1);
    qelfuzz::compileWorkSource(target);
  }
  qelfuzz::clearWorkDir();
  return 0;
}
