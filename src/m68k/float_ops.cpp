// Float operations in the 68881 registers: two-operand arithmetic takes
// its source in (o1, d1), a float register or an immediate single, and
// its destination in the float register d2.
#include <cstdint>

#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kA7 = 7;
constexpr int32_t kFormatLong = 0;
// FPCR with rounding toward zero.
constexpr int32_t kRoundToZero = 0x10;

// FScc predicates of the swapped comparison (FCMP computes the register
// operand minus the source), by cond eq, ne, lt, gt, le, ge.
constexpr int32_t kFloatPredicate[6] = {1, 14, 2, 4, 3, 5};

}  // namespace

void m68amiga::dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1,
                           intptr_t e2, intptr_t e3) {
  const int32_t src = static_cast<int32_t>(d1);
  const int32_t dst = static_cast<int32_t>(d2);
  // A source that no form below takes would leave no instruction and the
  // result (or the flags of a compare) of something else.
  auto checkSource = [&] {
    if (o1 != opFREG && o1 != opIMM) reportInternalError("dispatcher2 float operand kind ?");
  };
  switch (iid) {
    case iid_fadd:
    case iid_fsub:
    case iid_fmul:
    case iid_fdiv: {
      checkSource();
      bool reg = o1 == opFREG;
      switch (iid) {
        case iid_fadd: reg ? m68FaddFpFp(src, dst) : m68FaddImmFp(src, dst); break;
        case iid_fsub: reg ? m68FsubFpFp(src, dst) : m68FsubImmFp(src, dst); break;
        case iid_fmul: reg ? m68FmulFpFp(src, dst) : m68FmulImmFp(src, dst); break;
        default: reg ? m68FdivFpFp(src, dst) : m68FdivImmFp(src, dst); break;
      }
      trackFREGWrite68k(dst, 0, 0);
      return;
    }
    case iid_i2f:
      m68FmoveDnFp(kFormatLong, src, dst);
      trackFREGWrite68k(dst, 0, 0);
      return;
    case iid_f2i:
      if (!options.fpExp) {
        // Truncate, then give the caller its rounding mode back.
        m68FmoveFpcrDec(kA7);
        m68MoveqImmDn(kRoundToZero, dst);
        m68FmoveDnFpcr(dst);
        m68FmoveFpDn(kFormatLong, src, dst);
        m68FmoveIncFpcr(kA7);
      } else {
        m68FmoveFpDn(kFormatLong, src, dst);
      }
      trackDREGWrite68k(dst, 0, 0);
      return;
    case iid_fsicreg: {
      if (e1 < 0 || e1 > 5) Throw(makeId("68K"), "b68_fsic() - unknown cond");
      checkSource();
      const int32_t fr = static_cast<int32_t>(e2);
      const int32_t r = static_cast<int32_t>(e3);
      if (o1 == opFREG) m68FcmpFpFp(src, fr);
      else m68FcmpImmFp(src, fr);
      m68Fscc(kFloatPredicate[e1], r);
      m68ExtbLDn(r);
      trackDREGWrite68k(r, 0, 0);
      return;
    }
    case iid_fneg:
    case iid_fabs: {
      // The register comes as the destination or, alone, as the source.
      const int32_t f = o2 == opFREG ? dst : src;
      if (iid == iid_fneg) m68FnegFpFp(f, f);
      else m68FabsFpFp(f, f);
      trackFREGWrite68k(f, 0, 0);
      return;
    }
    default: reportInternalError("dispatcher2 iid=?");
  }
}

}  // namespace qel
