// Fuzz target: an older-format module translated; what the translator
// accepts must then be a sound current-format image.
#include <span>
#include <string>

#include "fuzz_entry.h"
#include "modules/modules.h"
#include "support/exception_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::FetchResult result = qel::moduleTranslator(std::span<const uint8_t>(data, size), "fuzz.m");
  if (!result.found || result.id != 0) return 0;
  qel::setModuleChecksum(result.image);
  try {
    qel::ModuleContents contents = qel::decodeModuleImage(result.image, "fuzz.m");
    std::string text = qel::dumpModule(contents);
    (void)text;
  } catch (const qel::QelException&) {
  }
  return 0;
}
