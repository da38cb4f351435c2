/*
 * Turns names into shared nodes and keeps two structures over them: bucket chains and an
 * open-addressed index. Lookups go through the index alone; an insertion links the node into its
 * chain and then enters it in the index, without which it would not be found. Two hashes are in
 * play: hashName picks the bucket, the mixed FNV hash the index slot. Counted texts and tables of
 * zero-terminated names are built here as well, independently of the nodes.
 */
#include "support/ident_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "parser/records.h"
#include "support/estring.h"
#include "support/exception_id.h"
#include "support/ident_index.h"
#include "support/state.h"

namespace qel {

int32_t hashName(std::string_view name) {
  // The multiplication wraps in 32 bits; unsigned arithmetic gives the same
  // bits without signed overflow.
  uint32_t h = 0;
  uint32_t i = 1;
  for (char ch : name) {
    // For "ab" the steps give 97, then 97 * 2 + 98 = 292, which is also the bucket. The cast keeps
    // bytes above 127 positive where char is signed.
    h = h * i + static_cast<uint8_t>(ch);
    ++i;
  }
  // Truncating remainder with the sign of h, then its magnitude; the bucket
  // is therefore not h & 1023 for a negative h.
  int32_t r = static_cast<int32_t>(h) % kHashBuckets;
  // An h that reads as -1 leaves remainder -1 and so bucket 1, where masking would give 1023.
  int32_t index = r < 0 ? -r : r;
  return index > kHashBuckets - 1 ? kHashBuckets - 1 : index;
}

namespace {

uint32_t indexHash(std::string_view name) {
  uint32_t h = kNameHashBasis;
  for (char ch : name) h = nameHashStep(h, static_cast<uint8_t>(ch));
  return mixIndexHash(h);
}

uint32_t lengthBucket(std::string_view name, int32_t bucket) {
  // "ab" in its own bucket 292 packs to (2 << 11) + 1024 + 292 = 5412. In another bucket the 1024
  // is absent, so findOwnHLN passes that node over.
  const uint32_t own = bucket == hashName(name) ? kOwnBucketBit : 0;
  return lengthKey(name.size()) | own | static_cast<uint32_t>(bucket & (kHashBuckets - 1));
}

void growIndex() {
  std::vector<IdentSlot> old = std::move(identTable.index);
  identTable.index.assign(old.empty() ? 4096 : old.size() * 2, IdentSlot{nullptr, 0, 0});
  size_t mask = identTable.index.size() - 1;
  for (const IdentSlot& slot : old) {
    if (!slot.node) continue;
    // The stored hash is enough to place an entry again under the wider mask; names need no
    // comparing because the old entries are already distinct.
    size_t at = slot.hash & mask;
    while (identTable.index[at].node) at = (at + 1) & mask;
    identTable.index[at] = slot;
  }
}

// A node put in front of its bucket also hides an older node of the same
// name there, so it takes that node's entry.
void indexNode(HLN* node, std::string_view name, int32_t bucket, uint32_t hash) {
  // Growing first keeps at least half the slots empty, so the probe ends and findSlot cannot
  // return null below. The first entry creates 4096 slots; the 2049th doubles them.
  if ((identTable.indexUsed + 1) * 2 > identTable.index.size()) growIndex();
  uint32_t key = lengthBucket(name, bucket);
  IdentSlot* slot = findSlot(name, hash, key, ~uint32_t{0});
  if (!slot->node) ++identTable.indexUsed;
  *slot = IdentSlot{node, hash, key};
}

HLN* lookup(std::string_view name, int32_t bucket, uint32_t hash) {
  if (bucket < 0 || bucket >= kHashBuckets) return nullptr;
  IdentSlot* slot = findSlot(name, hash, lengthBucket(name, bucket), ~uint32_t{0});
  return slot ? slot->node : nullptr;
}

HLN* insert(std::string_view name, int32_t bucket, uint32_t hash) {
  // The node and its text in one block: the text lives as long as the node.
  HLN* node = static_cast<HLN*>(compileAlloc(sizeof(HLN) + name.size() + 1, alignof(HLN)));
  char* text = reinterpret_cast<char*>(node + 1);
  // No terminator is written: compileAlloc returns cleared memory, so the extra byte is already
  // zero.
  std::memcpy(text, name.data(), name.size());
  node->name = text;
  node->next = identTable.hashTable[bucket];
  identTable.hashTable[bucket] = node;
  identTable.identTextSize += static_cast<int32_t>(name.size());
  indexNode(node, name, bucket, hash);
  return node;
}

}  // namespace

HLN* findHLN(std::string_view name, int32_t index) { return lookup(name, index, indexHash(name)); }

HLN* newHLN(std::string_view name, int32_t index) { return insert(name, index, indexHash(name)); }

HLN* getHLN(std::string_view name) {
  uint32_t h = kNameHashBasis;
  for (char ch : name) h = nameHashStep(h, static_cast<uint8_t>(ch));
  return getHLN(name, h);
}

HLN* getHLN(std::string_view name, uint32_t nameHash) {
  if (HLN* node = findOwnHLN(name, nameHash)) return node;
  // Reached only on a miss, so the bucket hash is not computed for known names. insert takes the
  // mixed hash, whereas findOwnHLN mixes nameHash itself.
  return insert(name, hashName(name), mixIndexHash(nameHash));
}

// The node is linked, not copied, so it must outlive the table, and its next field is overwritten.
// resetCompilerState empties the table, after which keywords have to be added again.
void addKeyword(HLN* node) {
  std::string_view name(node->name);
  int32_t index = hashName(name);
  node->next = identTable.hashTable[index];
  identTable.hashTable[index] = node;
  indexNode(node, name, index, indexHash(name));
}

EString* newString(int32_t maxlen) { return String(maxlen); }

void freeString(EString* s) { DisposeLink(s); }

// Copied byte by byte: the STRING operations would stop at a zero byte.
EString* newTextString(std::string_view text) {
  // Capacity and length are 16-bit fields, so 65535 bytes is the longest text they can describe.
  if (text.size() > 0xffff) Raise(makeId("MEM"));
  auto* s = new (compileAllocFreeable(sizeof(EString) + text.size() + 1)) EString;
  s->capacity = static_cast<uint16_t>(text.size());
  std::memcpy(s->chars(), text.data(), text.size());
  s->chars()[text.size()] = 0;
  s->length = static_cast<uint16_t>(text.size());
  return s;
}

void freeTextString(const EString* s) {
  // The size must equal the one newTextString asked for, so capacity has to be unchanged since
  // then.
  if (s) compileFree(const_cast<EString*>(s), sizeof(EString) + s->capacity + 1u);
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
  // Doubling keeps repeated appends cheap: with 8 bytes held and 9 needed, the buffer becomes 16.
  // resize zero-fills the new part, which keeps the area behind used zero.
  if (table.buffer.size() < need) table.buffer.resize(need > 2 * table.buffer.size() ? need : 2 * table.buffer.size());
  std::memcpy(table.buffer.data() + at, name.data(), name.size());
  table.buffer[at + name.size()] = 0;
  table.used = static_cast<uint32_t>(need);
  ++table.count;
  return at;
}

}  // namespace qel
