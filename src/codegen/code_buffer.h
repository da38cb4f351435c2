// The code buffer: all code of a compile, written strictly in sequence.
//
// The bytes live in codeState.codeStore; codeBuf and codePtr point into it
// and positions in the final code are code offsets (codePtr - codeBuf +
// codeOrigin). Every append is bounds-checked and raises "CBUF" before a
// byte would land past the end. A place in the code is a `Label`; an
// instruction that needs a label not yet placed hangs a `LabelRef` on it,
// and `patchRefs` fills all of them once, at the end. Every 32-bit word
// that holds an absolute code address gets a `RelocEntry` for the writers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codegen/label.h"
#include "support/state.h"

namespace qel {

struct Variable;

// How patchRefs completes a LabelRef (d = label position - site).
enum LabelRefType : int32_t {
  refPcRel32 = 0,      // 32-bit d (68k BSR.L)
  refPpcBranch = 1,    // b/bl word: OR in d & 0x03FFFFFC
  refAbsolute32 = 2,   // the position, and a RelocEntry for the site
  refPpcAddrPair = 3,  // mflr/addi/addis at site: both immediates
  refPcRel16 = 5,      // 16-bit d, -0x8000..0x7FFF (68k)
  refPpcBc = 6,        // bc word: OR d into BD, at most 0x7FFC
};

// A code offset that holds a 32-bit absolute code address.
struct RelocEntry {
  RelocEntry* next;
  int32_t offset;
};

// LINEDEBUG: the code offset of the first instruction of a source line.
struct LineDebugEntry {
  LineDebugEntry* next;
  int32_t line;
  int32_t offset;
};

// A pooled string literal: written once behind the code.
struct StringLabel : Label {
  StringLabel* nextPooled;  // stringLabels
  const char* text;         // `length` characters (no terminator needed)
  int32_t length;
};

// A code offset holding the 16-bit data offset of a global declared while
// compiling a module; on the variable's refs list.
struct VarRef {
  RegionPtr<VarRef> next;
  int32_t site;
};

// Module mode: the code offset of a reference to the module's own global
// data (PowerPC: an addi/addis pair holding the plain value; 68k: a 32-bit
// field); on dataRefList, newest first. The module writer records them and
// the linker makes them refer to the data's final place.
struct DataRef {
  DataRef* next;
  int32_t site;
};

// Drops any earlier buffer and allocates a zero-filled one of `bytes`;
// codeOrigin is kept.
void allocateCodeBuffer(size_t bytes);

// codePtr - codeBuf + codeOrigin.
int32_t codeOffset();
// Bytes written so far.
size_t codeSize();

// Makes the code buffer's pages resident some way ahead of codePtr, a step
// at a time (one call for many pages costs less than a fault per page).
void prepareCodeRoom();

// Raises "CBUF" unless `bytes` more fit behind codePtr.
void ensureCodeRoom(size_t bytes);
void emitByte(uint32_t v);
void emitHalf(uint32_t v);
void emitWord(uint32_t v);
void emitBytes(std::span<const uint8_t> bytes);

// The buffer address of `bytes` bytes at a code offset inside the buffer;
// raises "CBUF" for a range that is not.
uint8_t* codeAt(int32_t offset, size_t bytes);

// Moves codePtr to the next multiple of n (a power of two); the skipped
// bytes stay zero.
void alignCode(uint32_t n);

// A new anonymous label at the head of labelList.
Label* newLabel();
// The label's position := codeOffset(); nothing else.
void setLabelHere(Label* label);
LabelRef* addLabelRef(Label* label, int32_t site, int32_t type);
void addReloc(int32_t offset);
void addVarRef(Variable* var, int32_t site);

// ORs d & 0x03FFFFFC into the big-endian b/bl word at `word`.
void orBranchDisp(uint8_t* word, int32_t d);

// A 32-bit absolute label address at codePtr: the position and a
// relocation when placed, else a type-2 reference and 0.
void putLabelAddress(Label* label);

// The pooled label of a literal; equal texts share one label.
Label* stringLabel(std::string_view text);
// Writes the pool, newest first, each text and a zero byte, then aligns
// to 4.
void emitPooledStrings();

// The name of a named label for messages, or nullptr.
const char* labelName(const Label* label);

// Resolves every forward reference of every label.
void patchRefs();

}  // namespace qel
