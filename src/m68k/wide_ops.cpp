// 64-bit integer operations: computed inline, 32 bits at a time, in data
// registers, on 8-byte frame slots s(A5) (high word at s, low word at
// s+4). Two-operand operations take the source slot in d1 and the
// destination slot in d2, which receives the result; shifts take the
// count in data register d1 (or an immediate); unary operations work in
// place on slot d1.
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kA5 = 5, kA7 = 7;
constexpr int32_t kLong = 2;
constexpr int32_t kD3 = 3;
constexpr int32_t kFormatLong = 0, kFormatDouble = 5;
// 68k condition codes.
constexpr int32_t ccT = 0, ccCs = 5, ccNe = 6, ccEq = 7, ccPl = 10, ccMi = 11, ccGe = 12, ccLt = 13,
                  ccGt = 14, ccLe = 15;

// Dn := 0 or -1 by the sign of Dn, without a count register.
void signOf(int32_t dn) {
  m68TstDn(kLong, dn);
  m68Scc(ccMi, dn);
  m68ExtbLDn(dn);
}

// hi:lo := -(hi:lo).
void negatePair(int32_t hi, int32_t lo) {
  m68NegDn(kLong, lo);
  m68NegxDn(kLong, hi);
}

// FINT FPm,FPn: to an integer by the current rounding mode.
void fint(int32_t fpm, int32_t fpn) {
  putWord(0xF200);
  putWord((fpm & 7) << 10 | (fpn & 7) << 7 | 0x01);
}

}  // namespace

// ---- Compares -----------------------------------------------------------------------

void m68amiga::test64(int32_t s) {
  // Z exactly when the value is 0; N and Z as for a signed comparison of
  // the value with 0, so that ordered tests against 0 read them too.
  Label* done = newLabel();
  m68MoveDispDn(kLong, kA5, s, kD3);
  bccLabel68k(ccNe, done);
  m68MoveDispDn(kLong, kA5, s + 4, kD3);
  bccLabel68k(ccEq, done);
  m68MoveqImmDn(1, kD3);
  placeLabel(done);
  trackDREGWrite68k(kD3, 0, 0);
}

void m68amiga::cmp64(int32_t a, int32_t b) {
  Label* l1 = newLabel();
  Label* l2 = newLabel();
  m68MoveDispDn(kLong, kA5, b, kD3);
  m68CmpDispDn(kLong, kA5, a, kD3);
  bccLabel68k(ccNe, l1);
  // Equal high words: the low words decide, unsigned.
  m68MoveDispDn(kLong, kA5, a + 4, kD3);
  m68MoveDispDisp(kLong, kA5, b + 4, kA7, -4);
  m68EorDnDisp(kLong, kD3, kA7, -4);
  m68MoveDispDn(kLong, kA7, -4, kD3);
  m68AndiLImmDn(static_cast<int32_t>(0x80000000u), kD3);
  bccLabel68k(ccNe, l2);
  m68MoveDispDn(kLong, kA5, b + 4, kD3);
  m68CmpDispDn(kLong, kA5, a + 4, kD3);
  bccLabel68k(ccT, l1);
  placeLabel(l2);
  // Different top bits: the reversed signed compare is the unsigned order.
  m68MoveDispDn(kLong, kA5, a + 4, kD3);
  m68CmpDispDn(kLong, kA5, b + 4, kD3);
  placeLabel(l1);
  trackDREGWrite68k(kD3, 0, 0);
}

// ---- Shifts ------------------------------------------------------------------------

// slot := slot shifted by the count in Dc (below 32, exactly 32, above).
void m68amiga::shift64(bool left, bool arithmetic, int32_t dc, int32_t s) {
  Label* lLt = newLabel();
  Label* lEq = newLabel();
  Label* lGt = newLabel();
  Label* lEnd = newLabel();
  int32_t t1 = obtainDREG().reg;
  int32_t t2 = obtainDREG().reg;
  // The word the bits leave (from) and the word they enter (to).
  const int32_t from = left ? s + 4 : s;
  const int32_t to = left ? s : s + 4;
  auto shiftFrom = [&](int32_t count, int32_t dn) {
    if (left) m68LslDnDn(kLong, count, dn);
    else if (arithmetic) m68AsrDnDn(kLong, count, dn);
    else m68LsrDnDn(kLong, count, dn);
  };
  auto shiftTo = [&](int32_t count, int32_t dn) {
    if (left) m68LslDnDn(kLong, count, dn);
    else m68LsrDnDn(kLong, count, dn);
  };
  auto shiftAcross = [&](int32_t count, int32_t dn) {
    if (left) m68LsrDnDn(kLong, count, dn);
    else m68LslDnDn(kLong, count, dn);
  };
  // The word the shift empties: 0, or the sign for an arithmetic shift.
  auto emptied = [&](int32_t dn, int32_t source) {
    if (arithmetic) {
      if (dn != source) m68MoveDnDn(kLong, source, dn);
      signOf(dn);
    } else {
      m68ClrDn(kLong, dn);
    }
  };

  m68CmpiWImmDn(32, dc);
  bccLabel68k(ccLt, lLt);
  bccLabel68k(ccEq, lEq);
  bccLabel68k(ccGt, lGt);

  placeLabel(lLt);
  m68MoveDispDn(kLong, kA5, from, t1);
  m68MoveDnDn(kLong, t1, t2);
  shiftFrom(dc, t1);
  m68MoveDnDisp(kLong, t1, kA5, from);
  m68MoveLImmDn(32, t1);
  m68SubDnDn(kLong, dc, t1);
  shiftAcross(t1, t2);
  m68MoveDispDn(kLong, kA5, to, t1);
  shiftTo(dc, t1);
  m68OrDnDn(kLong, t2, t1);
  m68MoveDnDisp(kLong, t1, kA5, to);
  bccLabel68k(ccT, lEnd);

  placeLabel(lEq);
  m68MoveDispDn(kLong, kA5, from, t1);
  m68MoveDnDisp(kLong, t1, kA5, to);
  emptied(t1, t1);
  m68MoveDnDisp(kLong, t1, kA5, from);
  bccLabel68k(ccT, lEnd);

  placeLabel(lGt);
  m68MoveDispDn(kLong, kA5, from, t1);
  emptied(t2, t1);
  m68MoveDnDisp(kLong, t2, kA5, from);
  m68MoveDnDn(kLong, dc, t2);
  m68SubiWImmDn(32, t2);
  shiftFrom(t2, t1);
  m68MoveDnDisp(kLong, t1, kA5, to);

  placeLabel(lEnd);
  trackDREGWrite68k(t1, 0, 0);
  trackDREGWrite68k(t2, 0, 0);
  releaseDREG(t2, 0);
  releaseDREG(t1, 0);
}

// ---- The dispatcher ---------------------------------------------------------------

void m68amiga::dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t /*o2*/, intptr_t d2, intptr_t e1,
                           intptr_t e2, intptr_t e3) {
  const CodeState& cs = codeState;
  const int32_t s1 = static_cast<int32_t>(d1);
  const int32_t s2 = static_cast<int32_t>(d2);
  switch (iid) {
    case iid_negd64:
      m68MoveDispDn(kLong, kA5, s1 + 4, kD3);
      m68NegDn(kLong, kD3);
      m68MoveDnDisp(kLong, kD3, kA5, s1 + 4);
      m68MoveDispDn(kLong, kA5, s1, kD3);
      m68NegxDn(kLong, kD3);  // MOVE leaves X: the borrow of the low word
      m68MoveDnDisp(kLong, kD3, kA5, s1);
      break;
    case iid_absd64: {
      Label* positive = newLabel();
      m68TstDisp(kLong, kA5, s1);
      bccLabel68k(ccPl, positive);
      dispatcher3(iid_negd64, o1, d1, 0, 0, 0, 0, 0);
      placeLabel(positive);
      break;
    }
    case iid_muld64: {
      // The low 64 bits of the product: lo1*lo2 in full, plus both cross
      // products in the high word.
      int32_t lo = obtainDREG().reg;
      int32_t hi = obtainDREG().reg;
      m68MoveDispDn(kLong, kA5, s2 + 4, lo);
      m68MuluLDispDn(1, kA5, s1 + 4, hi, lo);
      m68MoveDispDn(kLong, kA5, s1, kD3);
      m68MulsLDispDn(0, kA5, s2 + 4, kD3, kD3);
      m68AddDnDn(kLong, kD3, hi);
      m68MoveDispDn(kLong, kA5, s2, kD3);
      m68MulsLDispDn(0, kA5, s1 + 4, kD3, kD3);
      m68AddDnDn(kLong, kD3, hi);
      m68MoveDnDisp(kLong, hi, kA5, s2);
      m68MoveDnDisp(kLong, lo, kA5, s2 + 4);
      trackDREGWrite68k(kD3, 0, 0);
      trackDREGWrite68k(lo, 0, 0);
      trackDREGWrite68k(hi, 0, 0);
      releaseDREG(hi, 0);
      releaseDREG(lo, 0);
      break;
    }
    case iid_divd64: divide64(s1, s2); break;
    case iid_shrd64:
    case iid_shld64:
    case iid_asrd64: {
      int32_t dc = static_cast<int32_t>(d1);
      bool own = o1 != cs.kindDREG;
      if (own) dc = copyObtainToDREG(o1, d1);
      shift64(iid == iid_shld64, iid == iid_asrd64, dc, s2);
      if (own) releaseDREG(dc, 0);
      break;
    }
    case iid_addd64:
    case iid_subd64: {
      bool add = iid == iid_addd64;
      m68MoveDispDn(kLong, kA5, s1 + 4, kD3);
      if (add) m68AddDnDisp(kLong, kD3, kA5, s2 + 4);
      else m68SubDnDisp(kLong, kD3, kA5, s2 + 4);
      m68MoveDispDn(kLong, kA5, s1, kD3);
      int32_t t = obtainDREG().reg;
      m68MoveDispDn(kLong, kA5, s2, t);
      if (add) m68AddxDnDn(kLong, kD3, t);
      else m68SubxDnDn(kLong, kD3, t);
      m68MoveDnDisp(kLong, t, kA5, s2);
      trackDREGWrite68k(kD3, 0, 0);
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case iid_ord64:
    case iid_andd64: {
      int32_t t = obtainDREG().reg;
      for (int32_t w = 0; w <= 4; w += 4) {
        m68MoveDispDn(kLong, kA5, s2 + w, t);
        if (iid == iid_ord64) m68OrDispDn(kLong, kA5, s1 + w, t);
        else m68AndDispDn(kLong, kA5, s1 + w, t);
        m68MoveDnDisp(kLong, t, kA5, s2 + w);
      }
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case iid_xord64: {
      int32_t t = obtainDREG().reg;
      for (int32_t w = 0; w <= 4; w += 4) {
        m68MoveDispDn(kLong, kA5, s1 + w, t);
        m68EorDnDisp(kLong, t, kA5, s2 + w);
      }
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case iid_notd64:
      for (int32_t w = 0; w <= 4; w += 4) m68NotDisp(kLong, kA5, s1 + w);
      break;
    case iid_sicd64: {
      static constexpr int32_t kCc[6] = {ccEq, ccNe, ccGt, ccLt, ccGe, ccLe};
      if (e1 < 0 || e1 > 5) Throw(makeId("68K"), "m68_sic64() - unknown cond");
      cmp64(s1, static_cast<int32_t>(e2));
      int32_t r = static_cast<int32_t>(e3);
      m68Scc(kCc[e1], r);
      m68ExtbLDn(r);
      trackDREGWrite68k(r, 0, 0);
      break;
    }
    case iid_d64to32:
      m68MoveDispDn(kLong, kA5, s1 + 4, s2);
      trackDREGWrite68k(s2, 0, 0);
      break;
    case iid_32tod64:
      m68MoveDnDisp(kLong, s1, kA5, s2 + 4);
      m68MoveDnDn(kLong, s1, kD3);
      signOf(kD3);
      m68MoveDnDisp(kLong, kD3, kA5, s2);
      trackDREGWrite68k(kD3, 0, 0);
      break;
    case iid_d642f: wideToFloat(s1, s2); break;
    case iid_f2d64: floatToWide(s1, s2); break;
    default: reportInternalError("dispatcher3() iid=?");
  }
}

// slot s2 := s2 / s1, signed, truncating, all 64 bits of both: a
// shift-and-subtract loop over the magnitudes on a stack block
// {Q hi, Q lo, R hi, R lo, B hi, B lo, sign}. MIN / -1 wraps to MIN; a
// divisor of 0 gives no trap but an unspecified quotient.
void m68amiga::divide64(int32_t s1, int32_t s2) {
  int32_t x = obtainDREG().reg;
  int32_t y = obtainDREG().reg;
  int32_t c = obtainDREG().reg;
  // The sign of the quotient, then the magnitudes.
  m68MoveDispDn(kLong, kA5, s2, kD3);
  m68MoveDispDn(kLong, kA5, s1, x);
  m68EorDnDn(kLong, x, kD3);
  m68MoveDnDec(kLong, kD3, kA7);
  m68LeaDispAn(kA7, -24, kA7);
  auto magnitude = [&](int32_t slot, int32_t at) {
    m68MoveDispDn(kLong, kA5, slot, x);
    m68MoveDispDn(kLong, kA5, slot + 4, y);
    m68TstDn(kLong, x);
    // BPL over the two-word negation (NEG.L y; NEGX.L x: 4 bytes).
    m68BccS(ccPl, 4);
    negatePair(x, y);
    m68MoveDnDisp(kLong, x, kA7, at);
    m68MoveDnDisp(kLong, y, kA7, at + 4);
  };
  magnitude(s2, 0);
  magnitude(s1, 16);
  m68ClrDisp(kLong, kA7, 8);
  m68ClrDisp(kLong, kA7, 12);
  m68MoveqImmDn(63, c);
  int32_t loop = codeOffset();
  // Q:R <<= 1 (MOVE keeps X between the words).
  m68MoveDispDn(kLong, kA7, 4, x);
  m68AddDnDn(kLong, x, x);
  m68MoveDnDisp(kLong, x, kA7, 4);
  m68MoveDispDn(kLong, kA7, 0, x);
  m68AddxDnDn(kLong, x, x);
  m68MoveDnDisp(kLong, x, kA7, 0);
  m68MoveDispDn(kLong, kA7, 12, x);
  m68AddxDnDn(kLong, x, x);
  m68MoveDnDisp(kLong, x, kA7, 12);
  m68MoveDispDn(kLong, kA7, 8, y);
  m68AddxDnDn(kLong, y, y);
  m68MoveDnDisp(kLong, y, kA7, 8);
  // R - B; without a borrow it becomes R and the quotient bit is 1.
  m68SubDispDn(kLong, kA7, 20, x);
  m68MoveDispDn(kLong, kA7, 16, kD3);
  m68SubxDnDn(kLong, kD3, y);
  // BCS over the three stores (4 + 4 + 4 bytes).
  m68BccS(ccCs, 12);
  m68MoveDnDisp(kLong, x, kA7, 12);
  m68MoveDnDisp(kLong, y, kA7, 8);
  m68AddqImmDisp(kLong, 1, kA7, 4);
  {
    int32_t d = loop - (codeOffset() + 2);
    m68Dbcc(1, c, d);
  }
  // The quotient with its sign into s2.
  m68MoveDispDn(kLong, kA7, 0, x);
  m68MoveDispDn(kLong, kA7, 4, y);
  m68TstDisp(kLong, kA7, 24);
  m68BccS(ccPl, 4);
  negatePair(x, y);
  m68MoveDnDisp(kLong, x, kA5, s2);
  m68MoveDnDisp(kLong, y, kA5, s2 + 4);
  m68LeaDispAn(kA7, 28, kA7);
  trackDREGWrite68k(kD3, 0, 0);
  trackDREGWrite68k(x, 0, 0);
  trackDREGWrite68k(y, 0, 0);
  trackDREGWrite68k(c, 0, 0);
  releaseDREG(c, 0);
  releaseDREG(y, 0);
  releaseDREG(x, 0);
}

// FPd := the signed 64-bit value of slot s: hi * 2^32 + lo (unsigned),
// exact in the FPU's extended format.
void m68amiga::wideToFloat(int32_t s, int32_t fd) {
  const CodeState& cs = codeState;
  int32_t f0 = cs.scratchFREG;
  m68MoveDispDn(kLong, kA5, s, kD3);
  m68FmoveDnFp(kFormatLong, kD3, fd);
  m68FmulImmFp(0x4F800000, fd);  // 2^32 as a single
  m68MoveDispDn(kLong, kA5, s + 4, kD3);
  m68FmoveDnFp(kFormatLong, kD3, f0);
  // The low word is unsigned: a negative reading is 2^32 too small.
  m68TstDn(kLong, kD3);
  m68BccS(ccPl, 8);
  m68FaddImmFp(0x4F800000, f0);  // 8 bytes
  m68FaddFpFp(f0, fd);
  trackDREGWrite68k(kD3, 0, 0);
  trackFREGWrite68k(f0, 0, 0);
  trackFREGWrite68k(fd, 0, 0);
}

// slot s := FPf truncated toward zero to 64 bits: hi := floor(t / 2^32),
// lo := t - hi * 2^32, each exact in the extended format; values out of
// range give an unspecified result.
void m68amiga::floatToWide(int32_t ff, int32_t s) {
  const CodeState& cs = codeState;
  int32_t f0 = cs.scratchFREG;
  int32_t t = obtainFREG().reg;
  // t := trunc(FPf), then hi := floor(t / 2^32) with rounding toward
  // minus infinity (FPCR mode 0x20), restoring the caller's FPCR.
  m68FmoveFpcrDec(kA7);
  m68MoveLImmDn(0x10, kD3);
  m68FmoveDnFpcr(kD3);
  fint(ff, t);
  m68FmoveFpFp(t, f0);
  m68FmulImmFp(0x2F800000, f0);  // 2^-32
  m68MoveLImmDn(0x20, kD3);
  m68FmoveDnFpcr(kD3);
  fint(f0, f0);
  m68FmoveFpDn(kFormatLong, f0, kD3);
  m68MoveDnDisp(kLong, kD3, kA5, s);
  // lo := t - hi * 2^32, in 0 .. 2^32-1: taken as t' - 2^31 in signed
  // range and the top bit put back.
  m68FmulImmFp(0x4F800000, f0);
  m68FsubFpFp(f0, t);
  m68FsubImmFp(0x4F000000, t);  // 2^31
  m68FmoveFpDn(kFormatLong, t, kD3);
  m68EoriLImmDn(static_cast<int32_t>(0x80000000u), kD3);
  m68MoveDnDisp(kLong, kD3, kA5, s + 4);
  m68FmoveIncFpcr(kA7);
  trackDREGWrite68k(kD3, 0, 0);
  trackFREGWrite68k(f0, 0, 0);
  trackFREGWrite68k(t, 0, 0);
  releaseFREG(t, 0);
}

}  // namespace qel
