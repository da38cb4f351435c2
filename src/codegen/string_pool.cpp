// Pooled string literals: each distinct text is written once, behind the
// code and the class tables, and every use refers to its label.
#include <cstring>

#include "codegen/code_buffer.h"
#include "parser/records.h"

namespace qel {

Label* stringLabel(std::string_view text) {
  for (StringLabel* p = codeState.stringLabels; p; p = p->nextPooled)
    if (std::string_view(p->text, static_cast<size_t>(p->length)) == text) return p;
  StringLabel* p = newRecord<StringLabel>();
  char* copy = static_cast<char*>(compileAlloc(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  p->text = copy;
  p->length = static_cast<int32_t>(text.size());
  p->next = codeState.labelList;
  codeState.labelList = p;
  p->nextPooled = codeState.stringLabels;
  codeState.stringLabels = p;
  return p;
}

void emitPooledStrings() {
  for (StringLabel* p = codeState.stringLabels; p; p = p->nextPooled) {
    size_t n = static_cast<size_t>(p->length);
    ensureCodeRoom(n + 1);
    p->position = codeOffset();
    emitBytes({reinterpret_cast<const uint8_t*>(p->text), n});
    emitByte(0);
  }
  alignCode(4);
}

}  // namespace qel
