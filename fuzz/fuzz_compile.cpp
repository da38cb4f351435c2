// Fuzz target: a source text compiled for MorphOS, AmigaOS4 and AmigaOS,
// through code generation and linking, in-process, in the work directory;
// the output is removed after each run.
#include "compile_run.h"
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* target : {"MORPHOS", "AMIGAOS4", "AMIGAOS"}) {
    qelfuzz::clearWorkDir();
    qelfuzz::writeWorkFile("f.e", data, size);
    qelfuzz::compileWorkSource(target);
  }
  qelfuzz::clearWorkDir();
  return 0;
}
