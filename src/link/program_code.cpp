// The program's code image, which every program writer lays down the same
// way: the entry jump, the modules' code in moduleList order, the main code
// buffer.
#include <cstdio>

#include "codegen/code_buffer.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "modules/modules.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// PowerPC: "b startup" and a zero longword. 68k: NOP, then BRA.L with its
// displacement taken from the BRA's extension word at offset 4.
void appendEntryJump(ByteWriter& out) {
  // The label is placed by putStartup or by the startup module it links. Without it the image has
  // no entry point, so nothing is written.
  const Label* startup = codeState.startupLabel;
  if (startup == nullptr) reportInternalError("___startup is missing");
  uint32_t target = static_cast<uint32_t>(startup->position);
  if (options.cpu == cpuPPC) {
    // The branch sits at image offset 0, so the label's position is already its displacement:
    // position 0x120 gives 0x48000120. The mask keeps the 26-bit, word-aligned field.
    out.u32(0x48000000u | (target & 0x03FFFFFCu));
    out.u32(0);
  } else {
    out.u16(0x4E71);
    out.u16(0x60FF);
    // Position 0x120 gives 0x11C. Both forms of the jump take 8 bytes, so code behind it starts at
    // the same offset on either processor.
    out.u32(target - 4);
  }
}

}  // namespace

// Returns a view into the module's own bytes, valid as long as they are. An absent section gives
// present == false; a section that does not fit in the module throws FORM.
LinkedSection linkedSection(const LoadedModule& module, SectionId id, uint32_t entrySize) {
  LinkedSection s;
  std::span<const uint8_t> image(module.bytes, module.size);
  uint32_t at = image.size() >= moduleHeaderSize ? sectionOffset(image, id) : 0;
  if (at == 0) return s;
  if (uint64_t{at} + 12 > image.size()) Throw(makeId("FORM"), module.path);
  s.present = true;
  s.count = getBe32(image.data() + at + 4);
  s.word2 = getBe32(image.data() + at + 8);
  // Computed in 64 bits, since a damaged count could wrap: 0x40000001 entries of 4 bytes would
  // pass as 4 bytes in 32 bits.
  uint64_t bytes = id == SectionId::Strings ? uint64_t{s.word2} : uint64_t{s.count} * entrySize;
  if (bytes > image.size() - at - 12) Throw(makeId("FORM"), module.path);
  s.entries = image.data() + at + 12;
  s.bytes = static_cast<size_t>(bytes);
  return s;
}

void appendProgramCode(ByteWriter& out) {
  size_t start = out.size();
  appendEntryJump(out);
  for (const LoadedModule* m : moduleState.moduleList) {
    LinkedSection code = linkedSection(*m, SectionId::Code, 4);
    if (!code.present) continue;
    // Offsets count from start because out may already hold a file header. References were
    // resolved against codeBase, so a shifted module would leave them pointing at wrong code.
    if (static_cast<int64_t>(out.size() - start) != m->codeBase)
      reportInternalError("module code out of place", m->path);
    out.bytes(code.entries, code.bytes);
  }
  if (static_cast<int64_t>(out.size() - start) != codeState.codeOrigin)
    reportInternalError("module code does not end at the main code");
  out.bytes(codeState.codeBuf, codeSize());
}

uint8_t* codeField(ByteWriter& out, size_t codeStart, size_t codeBytes, int64_t offset, size_t width) {
  // Subtracting instead of adding avoids overflow. With 100 code bytes and width 4, offset 96
  // passes and 97 is refused. The returned pointer dies when out grows.
  if (offset < 0 || static_cast<uint64_t>(offset) > codeBytes || codeBytes - static_cast<size_t>(offset) < width) {
    char text[24];
    std::snprintf(text, sizeof text, "$%lx", static_cast<unsigned long>(static_cast<uint32_t>(offset)));
    reportInternalError("code reference outside the code at", text);
  }
  return out.data.data() + codeStart + static_cast<size_t>(offset);
}

uint32_t moduleLineEntries() {
  uint32_t n = 0;
  for (const LoadedModule* m : moduleState.moduleList) {
    if (linkedSection(*m, SectionId::Code, 4).present) n += linkedSection(*m, SectionId::LineDebug, 8).count;
  }
  return n;
}

// An upper guess with slack; varStrings is set to 0 when variable debugging is off.
size_t symbolAndDebugEstimate(uint32_t& varStrings) {
  size_t estimate = 1000;
  if (options.symbolHunk) estimate += static_cast<size_t>(identTable.identTextSize) + 1000;
  if (options.lineDebug) estimate += 8 * (static_cast<size_t>(reverseLineList()) + moduleLineEntries()) + 4000;
  varStrings = 0;
  if (options.varDebug) {
    VarDebugSize v = varDebugSize();
    estimate += v.size;
    varStrings = v.stringBytes;
  }
  return estimate;
}

std::string moduleChunkName(const LoadedModule& module, size_t capacity) {
  std::string name(module.path, static_cast<size_t>(module.pathLength));
  // The last two characters are replaced unchecked: "tools/list.m" becomes "tools/list.e". A name
  // over capacity loses its tail.
  if (name.size() >= 2) name.resize(name.size() - 2);
  name += ".e";
  if (name.size() > capacity) name.resize(capacity);
  return name;
}

void showBufferUse(const char* format, size_t length, size_t estimate) {
  if (!options.showBuf) return;
  // The larger value is shown, so the use never exceeds the allocation. format needs two %ld, used
  // first.
  size_t allocated = length > estimate ? length : estimate;
  char line[96];
  std::snprintf(line, sizeof line, format, static_cast<long>(length), static_cast<long>(allocated));
  printMessage(line);
}

}  // namespace qel
