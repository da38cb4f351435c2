/*
 * Appends code bytes to one fixed-size buffer and records the places that must be completed later.
 * The store, its write pointer and the label and relocation lists are all in codeState, so every
 * function here works on the same compile. allocateCodeBuffer has to come first: without a buffer
 * the room is 0 and appending even one byte raises "CBUF". The emitters check the room, write
 * big-endian and then advance codePtr.
 */
#include "codegen/code_buffer.h"

#include <string>

#include <cstring>

#include "parser/records.h"
#include "platform/platform.h"
#include "support/bigendian.h"
#include "support/exception_id.h"

namespace qel {

void allocateCodeBuffer(size_t bytes) {
  CodeState& cs = codeState;
  // A fresh block, so that the bytes read as zero without being written:
  // only the part the code fills costs memory.
  decltype(cs.codeStore)().swap(cs.codeStore);
  cs.codeStore.resize(bytes);
  cs.codeBuf = cs.codeStore.data();
  cs.codePtr = cs.codeBuf;
  cs.codeResident = 0;
}

int32_t codeOffset() { return static_cast<int32_t>(codeSize()) + codeState.codeOrigin; }

size_t codeSize() { return static_cast<size_t>(codeState.codePtr - codeState.codeBuf); }

static size_t codeRoom() {
  const CodeState& cs = codeState;
  if (cs.codeBuf == nullptr) return 0;
  return cs.codeStore.size() - codeSize();
}

// The information is the size the buffer would have needed, which the
// final message reports.
void prepareCodeRoom() {
  CodeState& cs = codeState;
  // The returned value is kept as the start for the next call, so each call continues where the
  // last one stopped.
  if (cs.codeBuf) cs.codeResident = populateAhead(cs.codeBuf, codeSize(), cs.codeResident, cs.codeStore.size());
}

void ensureCodeRoom(size_t bytes) {
  if (bytes > codeRoom()) Throw(makeId("CBUF"), std::to_string(codeSize() + bytes));
}

void emitByte(uint32_t v) {
  ensureCodeRoom(1);
  *codeState.codePtr++ = static_cast<uint8_t>(v);
}

void emitHalf(uint32_t v) {
  ensureCodeRoom(2);
  putBe16(codeState.codePtr, v);
  codeState.codePtr += 2;
}

void emitWord(uint32_t v) {
  ensureCodeRoom(4);
  putBe32(codeState.codePtr, v);
  codeState.codePtr += 4;
}

void emitBytes(std::span<const uint8_t> bytes) {
  ensureCodeRoom(bytes.size());
  // memcpy must not be given a null pointer even for zero bytes, and an empty span may hold one.
  if (!bytes.empty()) std::memcpy(codeState.codePtr, bytes.data(), bytes.size());
  codeState.codePtr += bytes.size();
}

uint8_t* codeAt(int32_t offset, size_t bytes) {
  const CodeState& cs = codeState;
  // Subtracted in 64 bits so that it cannot overflow. The range is checked against the whole
  // store, not just the part written so far.
  int64_t at = int64_t{offset} - cs.codeOrigin;
  size_t size = cs.codeStore.size();
  if (cs.codeBuf == nullptr || at < 0 || static_cast<uint64_t>(at) > size ||
      bytes > size - static_cast<size_t>(at))
    Raise(makeId("CBUF"));
  return cs.codeBuf + at;
}

void alignCode(uint32_t n) {
  size_t pos = codeSize();
  // With n = 4, position 13 becomes 16 and position 16 stays. The buffer position is aligned,
  // without codeOrigin.
  size_t aligned = (pos + n - 1) & ~static_cast<size_t>(n - 1);
  ensureCodeRoom(aligned - pos);
  codeState.codePtr = codeState.codeBuf + aligned;
}

Label* newLabel() {
  Label* label = newRecord<Label>();
  label->next = codeState.labelList;
  codeState.labelList = label;
  return label;
}

void setLabelHere(Label* label) { label->position = codeOffset(); }

LabelRef* addLabelRef(Label* label, int32_t site, int32_t type) {
  LabelRef* ref = newRecord<LabelRef>();
  ref->site = site;
  ref->type = type;
  ref->next = label->refs;
  label->refs = ref;
  return ref;
}

void addReloc(int32_t offset) {
  RelocEntry* r = newRecord<RelocEntry>();
  r->offset = offset;
  r->next = codeState.relocList;
  codeState.relocList = r;
  codeState.relocCount++;
}

void addVarRef(Variable* var, int32_t site) {
  VarRef* r = newRecord<VarRef>();
  r->site = site;
  r->next = var->refs;
  var->refs = r;
}

void orBranchDisp(uint8_t* word, int32_t d) {
  // The mask drops the sign bits above the field: d = -8 adds 0x03FFFFF8. Since the bits are ORed
  // in, the field must still be zero.
  putBe32(word, getBe32(word) | (static_cast<uint32_t>(d) & 0x03FFFFFCu));
}

void putLabelAddress(Label* label) {
  // Checked before anything is recorded, so a full buffer leaves no reference to a word that was
  // never written.
  ensureCodeRoom(4);
  int32_t site = codeOffset();
  // Position 0 counts as not yet placed.
  if (label->position != 0) {
    emitWord(static_cast<uint32_t>(label->position));
    addReloc(site);
  } else {
    addLabelRef(label, site, refAbsolute32);
    emitWord(0);
  }
}

}  // namespace qel
