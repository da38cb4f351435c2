// Program flow: branches, DBcc, jumps, subroutine calls, returns, LINK,
// UNLK, NOP.
//
//   Bcc/BSR   | 0110 | condition:4 | d8:8 |   d8 = 0x00: a d16 word follows,
//                                              d8 = 0xFF: a d32 follows
//   DBcc      | 0101 | condition:4 | 11001 | Dn:3 |  then d16
//   JMP/JSR   | 0100111011 / 0100111010 | mode:3 | reg:3 |
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using namespace enc68k;

namespace {

// low is ORed in unmasked, so it must fit eight bits. Condition 6 with a d8 of -2 gives 0x6000 |
// 0x0600 | 0xFE = 0x66FE.
void branch(uint32_t low, int32_t condition) { putWord(static_cast<int32_t>(0x6000 | field(condition, 4, 8) | low)); }

// The opcode word goes first because the processor reads extension words after it;
// register-indirect operands add none, so JMP (A0) is just 0x4ED0.
void jump(uint32_t op, const Ea& ea) {
  putWord(static_cast<int32_t>(op | ea.fieldBits));
  putExt(ea);
}

constexpr uint32_t kJmp = 0x4EC0, kJsr = 0x4E80;

}  // namespace

// d8 must not be 0 or -1: they mask to 0x00 and 0xFF, which announce a longer displacement.
// Displacements count from the opcode's address plus 2.
void m68BccS(int32_t condition, int32_t d8) { branch(field(d8, 8, 0), condition); }

void m68BccW(int32_t condition, int32_t d16) {
  branch(0x00, condition);
  putWord(d16);
}

void m68BccL(int32_t condition, int32_t d32) {
  branch(0xFF, condition);
  putLong(d32);
}

// A true condition ends the loop; otherwise the low word of Dn is decremented and the branch is
// taken unless it reaches -1.
void m68Dbcc(int32_t condition, int32_t dn, int32_t d16) {
  putWord(static_cast<int32_t>(0x50C8 | field(condition, 4, 8) | field(dn, 3, 0)));
  putWord(d16);
}

// Condition 1, "false" in DBcc and Scc, encodes BSR in the branch group.
void m68BsrW(int32_t d16) { m68BccW(1, d16); }
void m68BsrL(int32_t d32) { m68BccL(1, d32); }

void m68JmpInd(int32_t an) { jump(kJmp, eaInd(an)); }
void m68JmpDisp(int32_t an, int32_t d16) { jump(kJmp, eaDisp(an, d16)); }
void m68JmpIdx(int32_t an, int32_t xn, int32_t scale, int32_t d8) { jump(kJmp, eaIdx(an, xn, scale, d8)); }
void m68JsrInd(int32_t an) { jump(kJsr, eaInd(an)); }
void m68JsrDisp(int32_t an, int32_t d16) { jump(kJsr, eaDisp(an, d16)); }
void m68JsrIdx(int32_t an, int32_t xn, int32_t scale, int32_t d8) { jump(kJsr, eaIdx(an, xn, scale, d8)); }

void m68Rtd(int32_t d16) {
  putWord(0x4E74);
  putWord(d16);
}
void m68Rts() { putWord(0x4E75); }
void m68Rtr() { putWord(0x4E77); }
void m68Rte() { putWord(0x4E73); }
void m68Nop() { putWord(0x4E71); }

// d16 is added to SP after An is pushed, so a negative value reserves locals.
void m68LinkWAnImm(int32_t an, int32_t d16) {
  putWord(static_cast<int32_t>(0x4E50 | field(an, 3, 0)));
  putWord(d16);
}

void m68LinkLAnImm(int32_t an, int32_t d32) {
  putWord(static_cast<int32_t>(0x4808 | field(an, 3, 0)));
  putLong(d32);
}

void m68Unlk(int32_t an) { putWord(static_cast<int32_t>(0x4E58 | field(an, 3, 0))); }

}  // namespace qel
