// patchRefs: the one pass at the end of a compile that fills every forward
// reference, once all labels are placed.
#include <cstdio>

#include "codegen/code_buffer.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/reports.h"

namespace qel {

const char* labelName(const Label* label) {
  switch (label->kind) {
    case kindLabel:
    case kindBuiltin:
      return static_cast<const LabelRecord*>(label)->name;
    case kindObject:
      return static_cast<const ObjectDef*>(label)->name;
    default:
      return nullptr;  // anonymous labels, pooled strings
  }
}

static void patchRef(const Label* label, const LabelRef* ref) {
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(label->position) - static_cast<uint32_t>(ref->site));
  uint32_t ud = static_cast<uint32_t>(d);
  switch (ref->type) {
    case refPcRel32:
      putBe32(codeAt(ref->site, 4), ud);
      break;
    case refPpcBranch:
      orBranchDisp(codeAt(ref->site, 4), d);
      break;
    case refAbsolute32:
      putBe32(codeAt(ref->site, 4), static_cast<uint32_t>(label->position));
      addReloc(ref->site);
      break;
    case refPpcAddrPair: {
      // addi adds the sign-extended low half, so the addis half is rounded
      // up when bit 15 is set.
      uint8_t* seq = codeAt(ref->site, 12);
      putBe16(seq + 6, ud & 0xFFFF);
      putBe16(seq + 10, ((ud >> 16) + ((ud >> 15) & 1)) & 0xFFFF);
      break;
    }
    case refPcRel16:
      if (d < -0x8000 || d > 0x7FFF) reportError("too large distance", labelName(label));
      putBe16(codeAt(ref->site, 2), ud);
      break;
    case refPpcBc: {
      // BD is a signed 16-bit byte distance. Only forward references are
      // made, but one out of reach in either direction must not wrap.
      if (d < -0x8000 || d > 0x7FFC) reportError("too large distance", labelName(label));
      uint8_t* half = codeAt(ref->site, 4) + 2;
      putBe16(half, getBe16(half) | (ud & 0xFFFF));
      break;
    }
    default: {
      char line[64];
      std::snprintf(line, sizeof line, "type = %ld\n", static_cast<long>(ref->type));
      printMessage(line);
      if (const char* name = labelName(label)) {
        printMessage("name = ");
        printMessage(name);
        printMessage("\n");
      }
      reportInternalError(" patchRefs() type");
    }
  }
}

void patchRefs() {
  for (Label* label = codeState.labelList; label; label = label->next)
    for (LabelRef* ref = label->refs; ref; ref = ref->next) patchRef(label, ref);
}

}  // namespace qel
