#include "codegen/code_buffer.h"

#include <cstring>

#include "support/bigendian.h"
#include "support/exception_id.h"

namespace qel {

CodeBuffer codeBuffer;

void CodeBuffer::reset() { *this = CodeBuffer{}; }

void allocateCodeBuffer(size_t bytes) {
  CodeBuffer& cb = codeBuffer;
  cb.storage.assign(bytes, 0);
  cb.codeBuf = cb.storage.data();
  cb.codePtr = cb.codeBuf;
  cb.codeEnd = cb.codeBuf + bytes;
}

uint32_t codeOffset() {
  return static_cast<uint32_t>(codeSize()) + codeBuffer.codeOrigin;
}

size_t codeSize() { return static_cast<size_t>(codeBuffer.codePtr - codeBuffer.codeBuf); }

void ensureCodeRoom(size_t bytes) {
  const CodeBuffer& cb = codeBuffer;
  if (cb.codeBuf == nullptr || bytes > static_cast<size_t>(cb.codeEnd - cb.codePtr))
    Raise(makeId("CBUF"));
}

void emitByte(uint32_t v) {
  ensureCodeRoom(1);
  *codeBuffer.codePtr++ = static_cast<uint8_t>(v);
}

void emitHalf(uint32_t v) {
  ensureCodeRoom(2);
  putBe16(codeBuffer.codePtr, v);
  codeBuffer.codePtr += 2;
}

void emitWord(uint32_t v) {
  ensureCodeRoom(4);
  putBe32(codeBuffer.codePtr, v);
  codeBuffer.codePtr += 4;
}

void emitBytes(std::span<const uint8_t> bytes) {
  ensureCodeRoom(bytes.size());
  if (!bytes.empty()) std::memcpy(codeBuffer.codePtr, bytes.data(), bytes.size());
  codeBuffer.codePtr += bytes.size();
}

uint8_t* codeAt(uint32_t offset, size_t bytes) {
  const CodeBuffer& cb = codeBuffer;
  size_t size = static_cast<size_t>(cb.codeEnd - cb.codeBuf);
  if (cb.codeBuf == nullptr || offset < cb.codeOrigin || offset - cb.codeOrigin > size ||
      bytes > size - (offset - cb.codeOrigin))
    Raise(makeId("CBUF"));
  return cb.codeBuf + (offset - cb.codeOrigin);
}

void alignCode(uint32_t n) {
  size_t pos = codeSize();
  size_t aligned = (pos + n - 1) & ~static_cast<size_t>(n - 1);
  ensureCodeRoom(aligned - pos);
  codeBuffer.codePtr = codeBuffer.codeBuf + aligned;
}

Label* newLabel() {
  Label* label = &codeBuffer.anonymousLabels.emplace_back();
  label->next = codeBuffer.labelList;
  codeBuffer.labelList = label;
  return label;
}

void setLabelHere(Label* label) { label->position = codeOffset(); }

LabelRef* addLabelRef(Label* label, uint32_t site, uint32_t type) {
  LabelRef* ref = &codeBuffer.labelRefs.emplace_back();
  ref->site = site;
  ref->type = type;
  ref->next = label->refs;
  label->refs = ref;
  return ref;
}

void addReloc(uint32_t offset) {
  RelocEntry* r = &codeBuffer.relocs.emplace_back();
  r->offset = offset;
  r->next = codeBuffer.relocList;
  codeBuffer.relocList = r;
  codeBuffer.relocCount++;
}

void addLineDebug(int32_t line, uint32_t offset) {
  LineDebugEntry* e = &codeBuffer.lineDebugs.emplace_back();
  e->line = line;
  e->offset = offset;
  e->next = codeBuffer.lineDebugList;
  codeBuffer.lineDebugList = e;
}

void orBranchDisp(uint8_t* word, int32_t d) {
  putBe32(word, getBe32(word) | (static_cast<uint32_t>(d) & 0x03FFFFFCu));
}

void putLabelAddress(Label* label) {
  ensureCodeRoom(4);
  uint32_t site = codeOffset();
  if (label->position != 0) {
    emitWord(label->position);
    addReloc(site);
  } else {
    addLabelRef(label, site, refAbsolute32);
    emitWord(0);
  }
}

}  // namespace qel
