// The lookup index over the identifier table's buckets: the packed key of
// a slot and the probe, inline so that the tokeniser finds a known name
// without a call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/ident_table.h"
#include "support/state.h"

namespace qel {

inline uint32_t mixIndexHash(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

// The packed key: the length (clamped), whether the bucket is the one
// hashName gives the name, and the bucket. getHLN only ever asks for the
// name's own bucket, so it can match on the upper bits without working out
// the bucket's hash.
constexpr uint32_t kBucketBits = 10;
static_assert(kHashBuckets == 1 << kBucketBits);
constexpr uint32_t kOwnBucketBit = uint32_t{1} << kBucketBits;
constexpr uint32_t kLengthShift = kBucketBits + 1;
constexpr size_t kLengthClamp = (size_t{1} << (32 - kLengthShift)) - 1;

inline uint32_t lengthKey(size_t length) {
  size_t clamped = length < kLengthClamp ? length : kLengthClamp;
  return static_cast<uint32_t>(clamped << kLengthShift);
}

// The whole name is compared: a clamped length only narrows the candidates.
// Eight bytes at a time where both have them, then byte by byte; no call,
// so that a lookup that finds its node needs no saved registers.
inline bool sameName(const HLN* node, std::string_view name) {
  const char* text = node->name;
  const char* want = name.data();
  const size_t n = name.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, text + i, 8);
    std::memcpy(&b, want + i, 8);
    if (a != b) return false;
  }
  for (; i < n; ++i)
    if (text[i] != want[i]) return false;
  return text[n] == 0;
}

// The slot whose key, masked, equals want and whose name is name; else the
// empty slot that ends the probe (null while the index is empty).
inline IdentSlot* findSlot(std::string_view name, uint32_t hash, uint32_t want, uint32_t keyMask) {
  std::vector<IdentSlot>& index = identTable.index;
  if (index.empty()) return nullptr;
  size_t mask = index.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    IdentSlot& slot = index[at];
    if (!slot.node) return &slot;
    if (slot.hash == hash && (slot.lengthBucket & keyMask) == want && sameName(slot.node, name)) return &slot;
  }
}

// The node getHLN would return for name if it exists, else null; nameHash
// as for getHLN. Only the name's own bucket counts: the length and the
// own-bucket bit decide.
inline HLN* findOwnHLN(std::string_view name, uint32_t nameHash) {
  const uint32_t want = lengthKey(name.size()) | kOwnBucketBit;
  IdentSlot* slot = findSlot(name, mixIndexHash(nameHash), want, ~(kOwnBucketBit - 1));
  return slot ? slot->node : nullptr;
}

}  // namespace qel
