// Pooled string literals: each distinct text is written once, behind the
// code and the class tables, and every use refers to its label.
#include "codegen/code_buffer.h"

namespace qel {

Label* stringLabel(std::string_view text) {
  for (PooledString* p = codeBuffer.stringLabels; p; p = p->nextPooled)
    if (p->text == text) return p;
  PooledString* p = &codeBuffer.pooledStrings.emplace_back();
  p->text = std::string(text);
  p->next = codeBuffer.labelList;
  codeBuffer.labelList = p;
  p->nextPooled = codeBuffer.stringLabels;
  codeBuffer.stringLabels = p;
  return p;
}

void emitPooledStrings() {
  for (PooledString* p = codeBuffer.stringLabels; p; p = p->nextPooled) {
    ensureCodeRoom(p->text.size() + 1);
    p->position = codeOffset();
    emitBytes({reinterpret_cast<const uint8_t*>(p->text.data()), p->text.size()});
    emitByte(0);
  }
  alignCode(4);
}

}  // namespace qel
