// patchRefs: the one pass at the end of a compile that fills every forward
// reference, once all labels are placed.
#include <cstdio>

#include "codegen/code_buffer.h"
#include "codegen/report_shim.h"
#include "support/bigendian.h"

namespace qel {

static void patchRef(const Label* label, const LabelRef* ref) {
  int32_t d = static_cast<int32_t>(label->position - ref->site);
  switch (ref->type) {
    case refPcRel32:
      putBe32(codeAt(ref->site, 4), static_cast<uint32_t>(d));
      break;
    case refPpcBranch:
      orBranchDisp(codeAt(ref->site, 4), d);
      break;
    case refAbsolute32:
      putBe32(codeAt(ref->site, 4), label->position);
      addReloc(ref->site);
      break;
    case refPpcAddrPair: {
      // addi adds the sign-extended low half, so the high half of addis
      // is rounded up when bit 15 is set.
      uint8_t* seq = codeAt(ref->site, 12);
      uint32_t ud = static_cast<uint32_t>(d);
      putBe16(seq + 6, ud & 0xFFFF);
      putBe16(seq + 10, ((ud >> 16) + ((ud >> 15) & 1)) & 0xFFFF);
      break;
    }
    case refPcRel16:
      if (d < -0x8000 || d > 0x7FFF) codegenError("too large distance", labelName(label));
      putBe16(codeAt(ref->site, 2), static_cast<uint32_t>(d));
      break;
    case refPpcBc: {
      // BD is a signed 16-bit byte distance; a backward one cannot arise
      // from an unplaced label, but one out of reach must not wrap.
      if (d < -0x8000 || d > 0x7FFC) codegenError("too large distance", labelName(label));
      uint8_t* half = codeAt(ref->site, 4) + 2;
      putBe16(half, getBe16(half) | (static_cast<uint32_t>(d) & 0xFFFF));
      break;
    }
    default: {
      std::printf("type = %ld\n", static_cast<long>(ref->type));
      if (const char* name = labelName(label)) std::printf("name = %s\n", name);
      codegenInternalError(" patchRefs() type");
    }
  }
}

void patchRefs() {
  for (Label* label = codeBuffer.labelList; label; label = label->next)
    for (LabelRef* ref = label->refs; ref; ref = ref->next) patchRef(label, ref);
}

}  // namespace qel
