#include "support/state.h"

#include <cstdlib>
#include <cstring>

#include "parser/records.h"
#include "support/compile_region.h"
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
// one by one, so they are carved from chunks of the compile's region.
// Under AddressSanitizer every allocation is a block of its own, with a
// guarded gap behind it, so that an overrun of one record is caught instead
// of landing in the next.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOneBlockPerAllocation = true;
#else
constexpr bool kOneBlockPerAllocation = false;
#endif

// Carves bytes at align (a power of two) from the open chunk at cursor,
// opening a new chunk of chunkBytes from fresh when it has no room; a large
// request gets a block of its own.
template <class Fresh>
void* carve(uint8_t*& cursor, size_t& left, size_t bytes, size_t align, size_t chunkBytes, Fresh fresh) {
  if (kOneBlockPerAllocation || bytes > chunkBytes / 4) return fresh(bytes, align);
  size_t pad = (0 - reinterpret_cast<uintptr_t>(cursor)) & (align - 1);
  if (!cursor || pad + bytes > left) {
    cursor = static_cast<uint8_t*>(fresh(chunkBytes, 16));
    left = chunkBytes;
    pad = 0;
  }
  uint8_t* p = cursor + pad;
  cursor = p + bytes;
  left -= pad + bytes;
  return p;
}

void* fresh(size_t bytes, size_t align) { return regionTake(bytes ? bytes : 1, align < 16 ? 16 : align); }

// Records of the whole compile; the open chunk is arenaCursor, which
// compileAlloc reads inline.
void* takeRecord(size_t bytes, size_t align) {
  return carve(arenaCursor.cursor, arenaCursor.left, bytes, align, kArenaChunkSize, fresh);
}

// The chunks of compileAllocInput, given back page by page once code
// generation is past them.
struct InputArena {
  struct Block {
    void* p;
    size_t bytes;
  };
  static constexpr size_t kChunk = 1024 * 1024;
  std::vector<Block> blocks;
  uint8_t* cursor = nullptr;
  size_t left = 0;

  void* take(size_t bytes, size_t align) {
    if (align == 0 || (align & (align - 1)) || align > alignof(std::max_align_t)) align = alignof(std::max_align_t);
    return carve(cursor, left, bytes, align, kChunk, [this](size_t n, size_t a) {
      // Room first, so that a block is never lost to a failing push_back.
      if (blocks.size() == blocks.capacity()) blocks.reserve(2 * blocks.size() + 64);
      void* p = fresh(n, a);
      blocks.push_back({p, n});
      return p;
    });
  }

  void release() {
    for (const Block& b : blocks) regionDrop(b.p, b.bytes);
    blocks.clear();
    cursor = nullptr;
    left = 0;
  }
};

InputArena& inputArena() {
  static InputArena* a = new InputArena;
  return *a;
}

}  // namespace

void* compileAllocSlow(size_t bytes, size_t align) {
  if (align == 0 || (align & (align - 1)) || align > alignof(std::max_align_t)) align = alignof(std::max_align_t);
  return takeRecord(bytes, align);
}

void* compileAllocInput(size_t bytes, size_t align) { return inputArena().take(bytes, align); }

void releaseCompileInput() { inputArena().release(); }

// The region is not handed out again within a compile: a freed block gives
// back the whole pages it spans and lies unused, and under
// AddressSanitizer it is guarded from then on.
void* compileAllocFreeable(size_t bytes) { return compileAlloc(bytes ? bytes : 1); }

void compileFree(void* p, size_t bytes) {
  if (p && inRegion(p)) regionDrop(p, bytes);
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
  inputArena().release();
  arenaCursor = ArenaCursor{};
  regionReset();
}

}  // namespace qel
