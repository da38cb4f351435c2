#include "codegen/code_buffer.h"
#include "ppc/label_refs.h"
#include "parser/records.h"
#include "ppc/encoder.h"
#include "support/reports.h"

namespace qel {

static bool fitsShortImm(int32_t v) { return v >= -32767 && v <= 32767; }

void loadImm32(int32_t rD, int32_t v) {
  if (fitsShortImm(v)) {
    ppcAddi(rD, 0, v);
    return;
  }
  if (rD == 0) {
    // addis reads r0 as the value 0, so the pair would drop the low half.
    ppcAddis(0, 0, static_cast<int32_t>(static_cast<uint32_t>(v) >> 16));
    ppcOri(0, 0, lo16(v));
    return;
  }
  ppcAddi(rD, 0, lo16(v));
  ppcAddis(rD, rD, ha16(v));
}

void addImm32(int32_t rD, int32_t rA, int32_t v) {
  if (rD == 0 && !fitsShortImm(v)) {
    if (rA == 0) {
      loadImm32(0, v);
      return;
    }
    // addi and addis read r0 as the value 0; addic does not (it sets the
    // carry bit, which no caller keeps across this).
    ppcAddis(0, rA, ha16(v));
    ppcAddic(0, 0, static_cast<int32_t>(static_cast<int16_t>(lo16(v))));
    return;
  }
  ppcAddi(rD, rA, lo16(v));
  if (!fitsShortImm(v)) ppcAddis(rD, rD, ha16(v));
}

void divImm(int32_t rD, int32_t rS, int32_t c) {
  if (c == 1) {
    if (rD != rS) ppcOr(rS, rD, rS, 0);  // mr rD,rS
    return;
  }
  for (int32_t k = 1; k <= 13; ++k) {
    if (c == (1 << k)) {
      // The carry of srawi rounds a negative dividend towards zero.
      ppcSrawi(rS, rD, k, 0);
      ppcAddze(rD, rD, 0, 0);
      return;
    }
  }
  if (rD == rS) {
    // The constant would overwrite the dividend: it goes to r0 instead.
    if (rS == 0) reportInternalError("divImm: r0 divided in place");
    loadImm32(0, c);
    ppcDivw(rD, rS, 0, 0, 0);
    return;
  }
  loadImm32(rD, c);
  ppcDivw(rD, rS, rD, 0, 0);
}

void branchLabel(Label* label, int32_t aa, int32_t lk) {
  ensureCodeRoom(4);
  if (label->position != 0) {
    ppcB((label->position - codeOffset()) >> 2, aa, lk);
    return;
  }
  addLabelRef(label, codeOffset(), refPpcBranch);
  ppcB(0, aa, lk);
}

void bcLabel(int32_t bo, int32_t bi, Label* label, int32_t aa, int32_t lk) {
  ensureCodeRoom(4);
  if (label->position != 0) {
    int32_t d = label->position - codeOffset();
    if (d <= 0x7FFC && d >= -0x7FFC) {
      ppcBc(bo, bi, d >> 2, aa, lk);
      return;
    }
    // Out of the 16-bit reach: a short conditional branch around a b,
    // which reaches 32 MB. A linking or absolute bc has no such form.
    if (aa || lk) reportError("too large distance");
    ensureCodeRoom(12);
    if ((bo & 0x14) == 0x14) {  // branch always
      branchLabel(label, 0, 0);
    } else if ((bo & 0x14) == 0x04) {  // the condition alone: inverted
      ppcBc(bo ^ 0x08, bi, 2, 0, 0);
      branchLabel(label, 0, 0);
    } else {  // counter forms: taken to the b, else over it
      ppcBc(bo, bi, 2, 0, 0);
      ppcB(2, 0, 0);
      branchLabel(label, 0, 0);
    }
    return;
  }
  addLabelRef(label, codeOffset(), refPpcBc);
  ppcBc(bo, bi, 0, aa, lk);
}

void loadLabelAddress(int32_t rD, Label* label) {
  // addi and addis read r0 as the value 0.
  if (rD == 0) reportInternalError("loadLabelAddress: r0");
  ensureCodeRoom(16);
  ppcB(1, 0, 1);  // bl .+4: LR := address of the mflr
  int32_t s = codeOffset();
  if (label->position != 0) {
    int32_t d = label->position - s;
    ppcMfspr(rD, 8);
    if (d > -0x7FFF && d < 0x7FFF) {
      ppcAddi(rD, rD, d);
    } else {
      ppcAddi(rD, rD, lo16(d));
      ppcAddis(rD, rD, ha16(d));
    }
    return;
  }
  addLabelRef(label, s, refPpcAddrPair);
  ppcMfspr(rD, 8);
  ppcAddi(rD, rD, 0);
  ppcAddis(rD, rD, 0);
}

// The displacement field is the low halfword of the D-form word.
#define VARREF(name, encoder)                        \
  void name(int32_t r, int32_t rA, Variable* var) {  \
    ensureCodeRoom(4);                               \
    addVarRef(var, codeOffset() + 2);                \
    encoder(r, rA, var->offset);                     \
  }
VARREF(varRefAddi, ppcAddi)
VARREF(varRefLwz, ppcLwz)
VARREF(varRefStw, ppcStw)
VARREF(varRefLfs, ppcLfs)
VARREF(varRefLfd, ppcLfd)
VARREF(varRefStfs, ppcStfs)
VARREF(varRefStfd, ppcStfd)
#undef VARREF

}  // namespace qel
