// Fuzz target: a module image as the loaders read it, checked and walked
// section by section, then printed the way moddump prints it.
#include <span>
#include <string>

#include "fuzz_entry.h"
#include "modules/modules.h"
#include "support/exception_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    qel::ModuleContents contents = qel::decodeModuleImage(bytes, "fuzz.m");
    std::string text = qel::dumpModule(contents);
    (void)text;
  } catch (const qel::QelException&) {
  }
  try {
    qel::ModuleContents linked = qel::decodeModuleImage(bytes, "fuzz.m", true);
    (void)linked;
  } catch (const qel::QelException&) {
  }
  return 0;
}
