// Pooled string literals: each distinct text is written once, behind the
// code and the class tables, and every use refers to its label.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "codegen/code_buffer.h"
#include "parser/records.h"

namespace qel {

namespace {

// Every pooled text and its label, so that a literal costs one lookup
// instead of a walk of the pool. It belongs to the pool whose newest label
// is `head`: only stringLabel adds to the pool, so any other head means
// the pool was reset (a new compile) and the index is rebuilt from it.
struct PoolIndex {
  const StringLabel* head = nullptr;
  std::unordered_map<std::string_view, StringLabel*> byText;
};

PoolIndex poolIndex;

void syncPoolIndex() {
  if (poolIndex.head == codeState.stringLabels) return;
  poolIndex.byText.clear();
  // Newest first, as a walk of the pool would find a text.
  for (StringLabel* p = codeState.stringLabels; p; p = p->nextPooled)
    poolIndex.byText.try_emplace(std::string_view(p->text, static_cast<size_t>(p->length)), p);
  poolIndex.head = codeState.stringLabels;
}

}  // namespace

Label* stringLabel(std::string_view text) {
  syncPoolIndex();
  if (auto hit = poolIndex.byText.find(text); hit != poolIndex.byText.end()) return hit->second;
  StringLabel* p = newRecord<StringLabel>();
  char* copy = static_cast<char*>(compileAlloc(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  p->text = copy;
  p->length = static_cast<int32_t>(text.size());
  p->next = codeState.labelList;
  codeState.labelList = p;
  p->nextPooled = codeState.stringLabels;
  codeState.stringLabels = p;
  poolIndex.byText.emplace(std::string_view(copy, text.size()), p);
  poolIndex.head = p;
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
