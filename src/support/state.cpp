#include "support/state.h"

#include <cstdlib>
#include <cstring>

#include "parser/records.h"
#include "platform/platform.h"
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
ArenaCursor inputCursor;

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
// compileAlloc reads inline. A chunk is filled soon after it opens, so its
// pages are made resident at once.
void* takeRecord(size_t bytes, size_t align) {
  return carve(arenaCursor.cursor, arenaCursor.left, bytes, align, kArenaChunkSize, [](size_t n, size_t a) {
    void* p = fresh(n, a);
    populatePages(p, n);
    return p;
  });
}

// The chunks of compileAllocInput, given back page by page once code
// generation is past them.
struct InputArena {
  struct Block {
    uint8_t* p;
    size_t bytes;
    bool dropped;
  };
  // Where the arena stood when the parser closed a procedure.
  struct Mark {
    size_t count;     // blocks taken by then
    size_t open;      // the chunk being carved then (count when none)
    uint8_t* cursor;  // how far it was carved
  };
  static constexpr size_t kChunk = kInputChunkSize;
  std::vector<Block> blocks;
  // The open chunk is inputCursor, which compileAllocInput reads inline;
  // its `left` reaches only as far as the chunk is resident, so that the
  // inline carving comes here to make more of it resident.
  uint8_t*& cursor = inputCursor.cursor;
  size_t& left = inputCursor.left;
  size_t open = 0;
  std::vector<Mark> marks;
  size_t nextMark = 0;
  uint8_t* openDroppedTo = nullptr;  // how far the chunk at marks' open is given back
  size_t populatedBlock = SIZE_MAX;  // the chunk populatedTo lies in
  uint8_t* populatedTo = nullptr;    // how far the open chunk is resident

  void* take(size_t bytes, size_t align) {
    if (align == 0 || (align & (align - 1)) || align > alignof(std::max_align_t)) align = alignof(std::max_align_t);
    if (cursor) left = static_cast<size_t>(blocks[open].p + blocks[open].bytes - cursor);
    void* p = carve(cursor, left, bytes, align, kChunk, [this](size_t n, size_t a) {
      // Room first, so that a block is never lost to a failing push_back.
      if (blocks.size() == blocks.capacity()) blocks.reserve(2 * blocks.size() + 64);
      auto* b = static_cast<uint8_t*>(fresh(n, a));
      blocks.push_back({b, n, false});
      // A block of its own is written whole; a chunk a step at a time.
      if (n != kChunk) populatePages(b, n);
      return b;
    });
    // A block of its own leaves the open chunk as it was.
    if (cursor && !blocks.empty() && cursor >= blocks.back().p && cursor <= blocks.back().p + blocks.back().bytes)
      open = blocks.size() - 1;
    if (cursor && open != populatedBlock) {
      populatedBlock = open;
      populatedTo = blocks[open].p;
    }
    if (cursor) {
      const Block& b = blocks[open];
      const size_t ready = populateAhead(b.p, static_cast<size_t>(cursor - b.p),
                                         static_cast<size_t>(populatedTo - b.p), b.bytes);
      populatedTo = b.p + ready;
      left = static_cast<size_t>(populatedTo - cursor);
    }
    return p;
  }

  void mark() { marks.push_back({blocks.size(), cursor ? open : blocks.size(), cursor}); }

  // Gives back what was taken before the next mark, in steps large enough
  // to be worth a system call.
  void releaseToNextMark() {
    if (nextMark >= marks.size()) return;
    const Mark m = marks[nextMark++];
    for (size_t i = 0; i < m.count; ++i) {
      Block& b = blocks[i];
      if (b.dropped || i == m.open) continue;
      regionDrop(b.p, b.bytes);
      b.dropped = true;
    }
    if (m.open >= m.count) return;
    Block& b = blocks[m.open];
    if (!openDroppedTo || openDroppedTo < b.p || openDroppedTo > b.p + b.bytes) openDroppedTo = b.p;
    if (m.cursor > openDroppedTo && m.cursor - openDroppedTo >= 64 * 1024) {
      regionDrop(openDroppedTo, static_cast<size_t>(m.cursor - openDroppedTo));
      openDroppedTo = m.cursor;
    }
  }

  void release() {
    for (const Block& b : blocks)
      if (!b.dropped) regionDrop(b.p, b.bytes);
    blocks.clear();
    marks.clear();
    nextMark = 0;
    openDroppedTo = nullptr;
    cursor = nullptr;
    left = 0;
    open = 0;
    populatedBlock = SIZE_MAX;
    populatedTo = nullptr;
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

void* compileAllocInputSlow(size_t bytes, size_t align) { return inputArena().take(bytes, align); }

void releaseCompileInput() { inputArena().release(); }

void markCompileInputOfProcedure() { inputArena().mark(); }

void releaseCompileInputOfProcedure() { inputArena().releaseToNextMark(); }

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
