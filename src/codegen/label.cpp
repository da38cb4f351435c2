#include "codegen/label.h"

namespace qel {

// Named records keep their name behind the header, at a place that depends
// on the record; until the declaration records are connected, messages go
// without a name.
const char* labelName(const Label* label) {
  (void)label;
  return nullptr;
}

}  // namespace qel
