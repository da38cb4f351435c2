#include "support/ident_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "parser/records.h"
#include "support/estring.h"
#include "support/exception_id.h"
#include "support/state.h"

namespace qel {

int32_t hashName(std::string_view name) {
  // The multiplication wraps in 32 bits; unsigned arithmetic gives the same
  // bits without signed overflow.
  uint32_t h = 0;
  uint32_t i = 1;
  for (char ch : name) {
    h = h * i + static_cast<uint8_t>(ch);
    ++i;
  }
  // Truncating remainder with the sign of h, then its magnitude; the bucket
  // is therefore not h & 1023 for a negative h.
  int32_t r = static_cast<int32_t>(h) % kHashBuckets;
  int32_t index = r < 0 ? -r : r;
  return index > kHashBuckets - 1 ? kHashBuckets - 1 : index;
}

HLN* findHLN(std::string_view name, int32_t index) {
  for (HLN* node = identTable.hashTable[index]; node; node = node->next)
    if (std::string_view(node->name) == name) return node;
  return nullptr;
}

HLN* newHLN(std::string_view name, int32_t index) {
  HLN* node = static_cast<HLN*>(compileAlloc(sizeof(HLN), alignof(HLN)));
  char* text = static_cast<char*>(compileAlloc(name.size() + 1, 1));
  std::memcpy(text, name.data(), name.size());
  node->name = text;
  node->next = identTable.hashTable[index];
  identTable.hashTable[index] = node;
  identTable.identTextSize += static_cast<int32_t>(name.size());
  return node;
}

HLN* getHLN(std::string_view name) {
  int32_t index = hashName(name);
  if (HLN* node = findHLN(name, index)) return node;
  return newHLN(name, index);
}

void addKeyword(HLN* node) {
  int32_t index = hashName(node->name);
  node->next = identTable.hashTable[index];
  identTable.hashTable[index] = node;
}

EString* newString(int32_t maxlen) { return String(maxlen); }

void freeString(EString* s) { DisposeLink(s); }

// Copied byte by byte: the STRING operations would stop at a zero byte.
EString* newTextString(std::string_view text) {
  if (text.size() > 0xffff) Raise(makeId("MEM"));
  auto* s = new (compileAllocFreeable(sizeof(EString) + text.size() + 1)) EString;
  s->capacity = static_cast<uint16_t>(text.size());
  std::memcpy(s->chars(), text.data(), text.size());
  s->chars()[text.size()] = 0;
  s->length = static_cast<uint16_t>(text.size());
  return s;
}

void freeTextString(const EString* s) {
  if (s) compileFree(const_cast<EString*>(s));
}

uint32_t addToStringTable(StringTable& table, std::string_view name, bool reuse) {
  if (reuse) {
    uint32_t at = 0;
    while (at < table.used) {
      const char* s = reinterpret_cast<const char*>(table.buffer.data() + at);
      size_t len = strnlen(s, table.used - at);
      if (std::string_view(s, len) == name) return at;
      at += static_cast<uint32_t>(len) + 1;
    }
  }
  uint32_t at = table.used;
  size_t need = static_cast<size_t>(at) + name.size() + 1;
  if (table.buffer.size() < need) table.buffer.resize(need > 2 * table.buffer.size() ? need : 2 * table.buffer.size());
  std::memcpy(table.buffer.data() + at, name.data(), name.size());
  table.buffer[at + name.size()] = 0;
  table.used = static_cast<uint32_t>(need);
  ++table.count;
  return at;
}

}  // namespace qel
