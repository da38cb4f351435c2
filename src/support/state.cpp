#include "support/state.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "parser/records.h"
#include "support/exception_id.h"
#include "support/reports.h"

namespace qel {

Options options;
Names names;
IdentTable identTable;
ReportState reportState;
LexState lexState;
ParseState parseState;
LibraryState libraryState;
CodeState codeState;
ModuleState moduleState;
ArenaCursor arenaCursor;

namespace {

// Compile-lifetime memory. Records are many and small and are never freed
// one by one, so they come from large cleared chunks. Under AddressSanitizer
// every allocation is a block of its own, so that an overrun of one record
// is caught instead of landing in the next.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOneBlockPerAllocation = true;
#else
constexpr bool kOneBlockPerAllocation = false;
#endif

constexpr size_t kChunkSize = kArenaChunkSize;

// Carves bytes at align (a power of two) from the open chunk at cursor,
// opening a new chunk of chunkBytes from fresh when it has no room; a large
// request gets a block of its own.
template <class Fresh>
void* carve(uint8_t*& cursor, size_t& left, size_t bytes, size_t align, size_t chunkBytes, Fresh fresh) {
  if (kOneBlockPerAllocation || bytes > chunkBytes / 4) return fresh(bytes);
  size_t pad = (0 - reinterpret_cast<uintptr_t>(cursor)) & (align - 1);
  if (!cursor || pad + bytes > left) {
    cursor = static_cast<uint8_t*>(fresh(chunkBytes));
    left = chunkBytes;
    pad = 0;
  }
  uint8_t* p = cursor + pad;
  cursor = p + bytes;
  left -= pad + bytes;
  return p;
}

struct Arena {
  std::vector<void*> blocks;
  // Blocks of their own that may be given back before the reset.
  std::unordered_set<void*> freeable;
  // The open chunk is arenaCursor, which compileAlloc reads inline.
  uint8_t*& cursor = arenaCursor.cursor;
  size_t& left = arenaCursor.left;

  void* fresh(size_t bytes) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) Raise(makeId("MEM"));
    blocks.push_back(p);
    return p;
  }

  // align is a power of two (compileAlloc sees to it).
  void* take(size_t bytes, size_t align) {
    return carve(cursor, left, bytes, align, kChunkSize, [this](size_t n) { return fresh(n); });
  }

  void* takeFreeable(size_t bytes) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) Raise(makeId("MEM"));
    freeable.insert(p);
    return p;
  }

  void giveBack(void* p) {
    if (freeable.erase(p)) std::free(p);
  }

  void release() {
    for (void* p : blocks) std::free(p);
    blocks.clear();
    for (void* p : freeable) std::free(p);
    freeable.clear();
    cursor = nullptr;
    left = 0;
  }
};

// The chunks of compileAllocInput. They are mapped from the system, not
// taken from the heap, so that releasing them gives their pages back instead
// of leaving holes too small for the larger buffers that follow.
struct InputArena {
  struct Block {
    void* p;
    size_t bytes;
  };
  static constexpr size_t kChunk = 1024 * 1024;
  std::vector<Block> blocks;
  uint8_t* cursor = nullptr;
  size_t left = 0;

  void* fresh(size_t bytes) {
    // Room first, so that a block is never lost to a failing push_back.
    if (blocks.size() == blocks.capacity()) blocks.reserve(2 * blocks.size() + 64);
#if defined(__SANITIZE_ADDRESS__)
    // A block per allocation, freed on release: a read after the release
    // is caught.
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) Raise(makeId("MEM"));
#else
    bytes = bytes ? bytes : 1;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) Raise(makeId("MEM"));
#endif
    blocks.push_back({p, bytes});
    return p;
  }

  void* take(size_t bytes, size_t align) {
    if (align == 0 || (align & (align - 1)) || align > alignof(std::max_align_t)) align = alignof(std::max_align_t);
    return carve(cursor, left, bytes, align, kChunk, [this](size_t n) { return fresh(n); });
  }

  void release() {
    for (const Block& b : blocks) {
#if defined(__SANITIZE_ADDRESS__)
      std::free(b.p);
#else
      munmap(b.p, b.bytes);
#endif
    }
    blocks.clear();
    cursor = nullptr;
    left = 0;
  }
};

InputArena& inputArena() {
  static InputArena* a = new InputArena;
  return *a;
}

// Never destroyed: blocks still held at exit stay reachable, so a leak
// checker does not report the records of the last compile.
Arena& arena() {
  static Arena* a = new Arena;
  return *a;
}

}  // namespace

void* compileAllocSlow(size_t bytes, size_t align) {
  if (align == 0 || (align & (align - 1)) || align > alignof(std::max_align_t)) align = alignof(std::max_align_t);
  return arena().take(bytes, align);
}

void* compileAllocInput(size_t bytes, size_t align) { return inputArena().take(bytes, align); }

void releaseCompileInput() { inputArena().release(); }

void* compileAllocFreeable(size_t bytes) { return arena().takeFreeable(bytes); }

void compileFree(void* p) {
  if (p) arena().giveBack(p);
}

void resetCompilerState() {
  options = Options{};
  names = Names{};
  identTable = IdentTable{};
  reportState = ReportState{};
  lexState = LexState{};
  parseState = ParseState{};
  libraryState = LibraryState{};
  codeState = CodeState{};
  moduleState = ModuleState{};
  // The run time's current exception belongs to the compile too: a new one
  // starts without one.
  exception = 0;
  exceptionInfo.clear();
  exceptionHasInfo = false;
  arena().release();
  inputArena().release();
}

}  // namespace qel
