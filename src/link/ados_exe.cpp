// The AmigaDOS hunk executable: one code hunk, laid out as link/hunk_format.h
// shows. The same image carries 68k or PowerPC code; the entry jump is the CPU's.
#include <cstring>

#include "codegen/code_buffer.h"
#include "link/hunk_format.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

namespace {

// HUNK_DEBUG with its size in longwords ahead of the contents.
template <typename Contents>
void putDebugHunk(ByteWriter& out, Contents&& contents) {
  // The size is unknown until contents() has run, so a zero holds its place and is patched. The 4
  // subtracted is the size field itself: 12 bytes of contents give (16 - 4) / 4 = 3.
  out.u32(HUNK_DEBUG);
  size_t sizeAt = out.size();
  out.u32(0);
  contents();
  out.patch32(sizeAt, static_cast<uint32_t>((out.size() - sizeAt - 4) / 4));
}

}  // namespace

std::vector<uint8_t> writeAdosExe() {
  const CodeState& cs = codeState;
  size_t estimate = 84 + static_cast<size_t>(cs.codeOrigin) + codeSize() + 4 * static_cast<size_t>(cs.relocCount);
  uint32_t varStrings = 0;
  estimate += symbolAndDebugEstimate(varStrings);

  ByteWriter out;
  out.u32(HUNK_HEADER);
  // An empty resident library list, a table of one hunk, and 0 as both first and last hunk number.
  out.u32(0);
  out.u32(1);
  out.u32(0);
  out.u32(0);
  size_t headerSizeAt = out.size();
  out.u32(0);
  out.u32(HUNK_CODE);
  size_t codeSizeAt = out.size();
  out.u32(0);
  size_t codeStart = out.size();
  appendProgramCode(out);
  // Taken before the padding, so codeField gets the real code length, while both size fields count
  // padded longwords: 10 bytes of code become 12, stored as 3.
  size_t codeBytes = out.size() - codeStart;
  out.align4();
  uint32_t longs = static_cast<uint32_t>((out.size() - codeStart) / 4);
  out.patch32(headerSizeAt, longs);
  out.patch32(codeSizeAt, longs);

  if (cs.relocList) {
    out.u32(HUNK_RELOC32);
    out.u32(static_cast<uint32_t>(cs.relocCount));
    // The offsets refer to hunk 0, the only one; the zero count behind them ends the relocation
    // hunk.
    out.u32(0);
    for (const RelocEntry* r = cs.relocList; r; r = r->next) {
      codeField(out, codeStart, codeBytes, r->offset);
      out.u32(static_cast<uint32_t>(r->offset));
    }
    out.u32(0);
  }
  if (options.lineDebug) putDebugHunk(out, [&] { writeLineDebug(out); });
  if (options.varDebug) putDebugHunk(out, [&] { writeVarDebug(out, varStrings); });

  // Written even without the symbolHunk option; the closing zero longword then follows at once.
  out.u32(HUNK_SYMBOL);
  if (options.symbolHunk) {
    for (const LabelRecord* r = parseState.routineList; r; r = r->nextRoutine) {
      if (r->position == 0) continue;
      size_t length = r->name ? std::strlen(r->name) : 0;
      // Rounds up with room for at least one zero byte: length 3 takes one longword, length 4
      // takes two.
      uint32_t nameLongs = static_cast<uint32_t>((length + 4) / 4);
      out.u32(nameLongs);
      out.bytes(r->name, length);
      out.zeros(size_t{4} * nameLongs - length);
      out.u32(static_cast<uint32_t>(r->position));
    }
  }
  out.u32(0);
  out.u32(HUNK_END);

  showBufferUse("Out buffer: %ld of %ld bytes used\n", out.size(), estimate);
  return std::move(out.data);
}

}  // namespace qel
