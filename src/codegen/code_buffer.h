// The code buffer: all code of a compile, written strictly in sequence.
//
// Positions in the final code are code offsets: the buffer starts at
// code offset `codeOrigin` (behind the start jump and the code of loaded
// modules). Every append is bounds-checked and raises "CBUF" before a byte
// would land past the end. Forward references wait on their label's
// `refs` list until `patchRefs` fills them once, at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/label.h"

namespace qel {

// A 32-bit word at `offset` holds an absolute code address; the writers
// make it position-independent.
struct RelocEntry {
  RelocEntry* next = nullptr;
  uint32_t offset = 0;
};

// LINEDEBUG: the code offset of the first instruction of a source line.
struct LineDebugEntry {
  LineDebugEntry* next = nullptr;
  int32_t line = 0;
  uint32_t offset = 0;
};

// A string literal written once behind the code.
struct PooledString : Label {
  PooledString* nextPooled = nullptr;
  std::string text;
};

struct CodeBuffer {
  uint8_t* codeBuf = nullptr;  // start of the buffer
  uint8_t* codePtr = nullptr;  // write position
  uint8_t* codeEnd = nullptr;  // one past the last usable byte
  uint32_t codeOrigin = 0;     // code offset of codeBuf

  Label* labelList = nullptr;  // newest first
  RelocEntry* relocList = nullptr;
  int32_t relocCount = 0;
  PooledString* stringLabels = nullptr;
  LineDebugEntry* lineDebugList = nullptr;

  // Storage of the buffer and of the records this file creates. Deques
  // keep addresses stable; the records live until reset().
  std::vector<uint8_t> storage;
  std::deque<Label> anonymousLabels;
  std::deque<LabelRef> labelRefs;
  std::deque<RelocEntry> relocs;
  std::deque<PooledString> pooledStrings;
  std::deque<LineDebugEntry> lineDebugs;

  void reset();
};

extern CodeBuffer codeBuffer;

// Allocates a zero-filled buffer of `bytes` (dropping any earlier one and
// its write position); codeOrigin is kept.
void allocateCodeBuffer(size_t bytes);

// codePtr - codeBuf + codeOrigin.
uint32_t codeOffset();
// Bytes written so far.
size_t codeSize();

// Raises "CBUF" unless `bytes` more fit behind codePtr.
void ensureCodeRoom(size_t bytes);
void emitByte(uint32_t v);
void emitHalf(uint32_t v);
void emitWord(uint32_t v);
void emitBytes(std::span<const uint8_t> bytes);

// The buffer address of `bytes` bytes at a code offset already inside the
// buffer; raises "CBUF" for a range outside it.
uint8_t* codeAt(uint32_t offset, size_t bytes);

// Moves codePtr to the next multiple of n (a power of two) of the buffer
// position; the skipped bytes stay zero.
void alignCode(uint32_t n);

Label* newLabel();
void setLabelHere(Label* label);
LabelRef* addLabelRef(Label* label, uint32_t site, uint32_t type);
void addReloc(uint32_t offset);
void addLineDebug(int32_t line, uint32_t offset);

// ORs d & 0x03FFFFFC into the big-endian b/bl word at `word`.
void orBranchDisp(uint8_t* word, int32_t d);

// A 32-bit absolute label address at codePtr: the position and a
// relocation when placed, else a type-2 reference and 0.
void putLabelAddress(Label* label);

// The pooled label of a literal; equal texts share one label.
Label* stringLabel(std::string_view text);
// Writes the pool behind the code, newest first, each text followed by a
// zero byte, then aligns to 4.
void emitPooledStrings();

// Resolves every forward reference of every label; range errors are
// compile errors.
void patchRefs();

}  // namespace qel
