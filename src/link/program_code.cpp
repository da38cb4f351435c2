// The program's code image, which every program writer lays down the same
// way: the entry jump, the modules' code in moduleList order, the main code
// buffer.
#include <cstdio>

#include "codegen/code_buffer.h"
#include "link/link_internal.h"
#include "modules/modules.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// PowerPC: "b startup" and a zero longword. 68k: NOP, then BRA.L with its
// displacement taken from the BRA's extension word at offset 4.
void appendEntryJump(ByteWriter& out) {
  const Label* startup = codeState.startupLabel;
  if (startup == nullptr) reportInternalError("___startup is missing");
  uint32_t target = static_cast<uint32_t>(startup->position);
  if (options.cpu == cpuPPC) {
    out.u32(0x48000000u | (target & 0x03FFFFFCu));
    out.u32(0);
  } else {
    out.u16(0x4E71);
    out.u16(0x60FF);
    out.u32(target - 4);
  }
}

}  // namespace

void appendProgramCode(ByteWriter& out) {
  size_t start = out.size();
  appendEntryJump(out);
  for (const LoadedModule* m : moduleState.moduleList) {
    ModuleContents c = decodeLoadedModule(*m);
    if (!c.hasCode()) continue;
    if (static_cast<int64_t>(out.size() - start) != m->codeBase)
      reportInternalError("module code out of place", m->path);
    out.bytes(m->bytes + c.codeAt, c.codeBytes);
  }
  if (static_cast<int64_t>(out.size() - start) != codeState.codeOrigin)
    reportInternalError("module code does not end at the main code");
  out.bytes(codeState.codeBuf, codeSize());
}

uint8_t* codeField(ByteWriter& out, size_t codeStart, size_t codeBytes, int64_t offset, size_t width) {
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
    ModuleContents c = decodeLoadedModule(*m);
    if (c.section(SectionId::LineDebug).present()) n += static_cast<uint32_t>(c.lineDebug.size());
  }
  return n;
}

std::string moduleChunkName(const LoadedModule& module, size_t capacity) {
  std::string name(module.path, static_cast<size_t>(module.pathLength));
  if (name.size() >= 2) name.resize(name.size() - 2);
  name += ".e";
  if (name.size() > capacity) name.resize(capacity);
  return name;
}

void showBufferUse(const char* format, size_t length, size_t estimate) {
  if (!options.showBuf) return;
  size_t allocated = length > estimate ? length : estimate;
  char line[96];
  std::snprintf(line, sizeof line, format, static_cast<long>(length), static_cast<long>(allocated));
  printMessage(line);
}

}  // namespace qel
