// The raw image: the program code and nothing else, for code that is
// loaded or placed at a known address. Absolute code addresses cannot be
// relocated by a loader here, so they are resolved now (ABSOLUTE) or the
// image is refused.
#include "codegen/code_buffer.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

// toAddr does not change the bytes: the image is built for the address in
// the sense that ABSOLUTE resolves it, and the driver writes it to the
// output file; nothing is ever stored at a raw memory address.
std::vector<uint8_t> writeRawExe(int32_t absolute, int32_t /*toAddr*/) {
  const CodeState& cs = codeState;
  size_t size = static_cast<size_t>(cs.codeOrigin) + codeSize();
  ByteWriter out;
  out.data.reserve(size);
  appendProgramCode(out);

  if (absolute < 0) {
    if (cs.relocList) reportError("raw exe cannot have relocation data");
  } else if (absolute > 0) {
    for (const RelocEntry* r = cs.relocList; r; r = r->next) {
      uint8_t* word = codeField(out, 0, out.size(), r->offset);
      putBe32(word, getBe32(word) + static_cast<uint32_t>(absolute));
    }
  }
  showBufferUse("OUTBUF: %ld of %ld bytes used\n", out.size(), size);
  return std::move(out.data);
}

}  // namespace qel
