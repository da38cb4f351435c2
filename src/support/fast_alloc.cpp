// Small blocks are carved from 4096-byte chunks, one free list per size
// (a multiple of 4 up to 256). A slot is at least 8 bytes and 8-aligned so
// that it can hold a host pointer, both as a record field and as the link
// of its free list. Large blocks carry a header that links them into the
// run-time memory list, doubly linked so that Dispose is immediate.
#include "support/fast_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/exception_id.h"

#if defined(__SANITIZE_ADDRESS__)
#define QEL_FAST_ALLOC_POOLS 0
#else
#define QEL_FAST_ALLOC_POOLS 1
#endif

namespace qel {

namespace {

constexpr size_t kMaxSmall = 256;
constexpr size_t kChunkSize = 4096;
constexpr size_t kClasses = kMaxSmall / 4;

struct alignas(16) MemHeader {
  MemHeader* prev;
  MemHeader* next;
  size_t size;
};

struct Allocator {
  std::mutex lock;
  void* freeLists[kClasses + 1] = {};  // by size / 4
  uint8_t* chunk = nullptr;            // the chunk being carved
  size_t chunkUsed = kChunkSize;
  void* chunks = nullptr;              // every chunk, linked by its first word
  MemHeader* memoryList = nullptr;     // the run-time memory list
};

Allocator& allocator() {
  static Allocator* a = new Allocator;  // never destroyed: blocks outlive static destructors
  return *a;
}

size_t slotSize(size_t rounded) { return rounded < 8 ? 8 : (rounded + 7) & ~size_t{7}; }

[[maybe_unused]] void* loadLink(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

[[maybe_unused]] void storeLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

void* allocListed(size_t size) {
  if (size > SIZE_MAX - sizeof(MemHeader)) return nullptr;
  auto* h = static_cast<MemHeader*>(std::calloc(1, sizeof(MemHeader) + size));
  if (!h) return nullptr;
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  h->size = size;
  h->prev = nullptr;
  h->next = a.memoryList;
  if (a.memoryList) a.memoryList->prev = h;
  a.memoryList = h;
  return h + 1;
}

void freeListed(void* block) {
  MemHeader* h = static_cast<MemHeader*>(block) - 1;
  Allocator& a = allocator();
  {
    std::lock_guard<std::mutex> guard(a.lock);
    if (h->prev)
      h->prev->next = h->next;
    else
      a.memoryList = h->next;
    if (h->next) h->next->prev = h->prev;
  }
  std::free(h);
}

void* allocSmall(size_t rounded) {
#if QEL_FAST_ALLOC_POOLS
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  void*& head = a.freeLists[rounded / 4];
  if (head) {
    void* block = head;
    head = loadLink(block);
    std::memset(block, 0, slotSize(rounded));
    return block;
  }
  size_t slot = slotSize(rounded);
  if (a.chunkUsed + slot > kChunkSize) {
    // The first 16 bytes of a chunk link it into the list of chunks.
    auto* c = static_cast<uint8_t*>(std::calloc(1, kChunkSize));
    if (!c) return nullptr;
    storeLink(c, a.chunks);
    a.chunks = c;
    a.chunk = c;
    a.chunkUsed = 16;
  }
  void* block = a.chunk + a.chunkUsed;
  a.chunkUsed += slot;
  return block;
#else
  return std::calloc(1, slotSize(rounded));
#endif
}

}  // namespace

bool fastAllocReuses() { return QEL_FAST_ALLOC_POOLS != 0; }

void* FastNew(size_t size) {
  if (size == 0) Raise(makeId("MEM"));
  void* block = size <= kMaxSmall ? allocSmall((size + 3) & ~size_t{3}) : allocListed(size);
  if (!block) Raise(makeId("MEM"));
  return block;
}

void FastDispose(void* block, size_t size) {
  if (!block || size == 0) return;
  if (size > kMaxSmall) {
    freeListed(block);
    return;
  }
#if QEL_FAST_ALLOC_POOLS
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  void*& head = a.freeLists[((size + 3) & ~size_t{3}) / 4];
  storeLink(block, head);
  head = block;
#else
  std::free(block);
#endif
}

void* NewR(size_t size) {
  void* block = allocListed(size);
  if (!block) Raise(makeId("MEM"));
  return block;
}

void* New(size_t size) { return allocListed(size); }

void Dispose(void* block) {
  if (block) freeListed(block);
}

}  // namespace qel
