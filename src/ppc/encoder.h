// PowerPC instruction encoder.
//
// Two layers. The form packers below each build one 32-bit instruction
// word from finished field values; every field is masked to its width, so
// a value too wide for its field yields a wrong field, never a damaged
// neighbour. The mnemonic encoders (`ppcAdd` ... `ppcXoris`) supply the
// opcodes and append one big-endian word through the code buffer.
//
// Bit numbers are shifts from the least significant end (shift 26 is the
// six-bit primary opcode). An encoder takes its variable fields in the
// order they stand in the word, most significant first: logical, shift,
// rotate, sign-extension and count instructions take rS before rA; stores
// take the source first; compares take crfD and L first; four-operand
// float instructions take frD, frA, frB, frC. Flags come last: OE before
// Rc, AA before LK. Branch displacements are in words.
#pragma once
#include <cstdint>

namespace qel {

namespace ppcform {

constexpr uint32_t field(int32_t v, uint32_t bits, uint32_t shift) {
  return (static_cast<uint32_t>(v) & ((1u << bits) - 1)) << shift;
}

// X (also XL, XS, M, MD, MDS through a packed xo):
//   | op:6 | a:5 | b:5 | c:5 | xo:10 | rc:1 |
//    31-26  25-21 20-16 15-11  10-1     0
constexpr uint32_t X(int32_t op, int32_t a, int32_t b, int32_t c, int32_t xo, int32_t rc) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(xo, 10, 1) |
         field(rc, 1, 0);
}

// A:  | op:6 | a:5 | b:5 | c:5 | d:5 | xo:5 | rc:1 |
//                                10-6   5-1    0
constexpr uint32_t A(int32_t op, int32_t a, int32_t b, int32_t c, int32_t d, int32_t xo, int32_t rc) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(d, 5, 6) |
         field(xo, 5, 1) | field(rc, 1, 0);
}

// XO: | op:6 | a:5 | b:5 | c:5 | oe:1 | xo:9 | rc:1 |
//                                 10    9-1    0
constexpr uint32_t XO(int32_t op, int32_t a, int32_t b, int32_t c, int32_t oe, int32_t xo, int32_t rc) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(oe, 1, 10) |
         field(xo, 9, 1) | field(rc, 1, 0);
}

// D:  | op:6 | a:5 | b:5 | imm:16 |
//                          15-0
constexpr uint32_t D(int32_t op, int32_t a, int32_t b, int32_t imm) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(imm, 16, 0);
}

// XFX: | op:6 | a:5 | f:10 | xo:10 | last:1 |
//                    20-11   10-1     0
constexpr uint32_t XFX(int32_t op, int32_t a, int32_t f, int32_t xo, int32_t last) {
  return field(op, 6, 26) | field(a, 5, 21) | field(f, 10, 11) | field(xo, 10, 1) | field(last, 1, 0);
}

// XFL: | op:6 | 0:1 | fm:9 | b:5 | xo:10 | rc:1 |   (fm given as FM<<1)
//              25    24-16  15-11  10-1    0
constexpr uint32_t XFL(int32_t op, int32_t fm, int32_t b, int32_t xo, int32_t rc) {
  return field(op, 6, 26) | field(fm, 10, 16) | field(b, 5, 11) | field(xo, 10, 1) | field(rc, 1, 0);
}

// I:  | op:6 | li:24 | aa:1 | lk:1 |
//              25-2     1      0
constexpr uint32_t I(int32_t op, int32_t li, int32_t aa, int32_t lk) {
  return field(op, 6, 26) | field(li, 24, 2) | field(aa, 1, 1) | field(lk, 1, 0);
}

// B:  | op:6 | bo:5 | bi:5 | bd:14 | aa:1 | lk:1 |
//                            15-2     1      0
constexpr uint32_t B(int32_t op, int32_t bo, int32_t bi, int32_t bd, int32_t aa, int32_t lk) {
  return field(op, 6, 26) | field(bo, 5, 21) | field(bi, 5, 16) | field(bd, 14, 2) | field(aa, 1, 1) |
         field(lk, 1, 0);
}

// VA: | op:6 | a:5 | b:5 | c:5 | d:5 | xo:6 |
//                                10-6   5-0
constexpr uint32_t VA(int32_t op, int32_t a, int32_t b, int32_t c, int32_t d, int32_t xo) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(d, 5, 6) |
         field(xo, 6, 0);
}

// VX: | op:6 | a:5 | b:5 | c:5 | xo:11 |
//                                10-0
constexpr uint32_t VX(int32_t op, int32_t a, int32_t b, int32_t c, int32_t xo) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(xo, 11, 0);
}

// VC: | op:6 | a:5 | b:5 | c:5 | rc:1 | xo:10 |
//                                10     9-0
constexpr uint32_t VC(int32_t op, int32_t a, int32_t b, int32_t c, int32_t rc, int32_t xo) {
  return field(op, 6, 26) | field(a, 5, 21) | field(b, 5, 16) | field(c, 5, 11) | field(rc, 1, 10) |
         field(xo, 10, 0);
}

// Subfields packed before a call of X, XFX or D:

// M: the 10-bit xo holds | mb:5 | me:5 |.
constexpr int32_t mbme(int32_t mb, int32_t me) { return static_cast<int32_t>(field(mb, 5, 5) | field(me, 5, 0)); }

// MD: | op:6 | rS:5 | rA:5 | sh0-4:5 | mb0-4:5 | mb5:1 | sub:3 | sh5:1 | rc:1 |
//                            15-11     10-6      5      4-2     1       0
// MDS is the same with rB in place of sh and a 4-bit sub at 4-1.
constexpr int32_t mdXo(int32_t sh, int32_t m, int32_t sub) {
  return static_cast<int32_t>(field(m, 5, 5) | field(m >> 5, 1, 4) | field(sub, 3, 1) | field(sh >> 5, 1, 0));
}
constexpr int32_t mdsXo(int32_t m, int32_t sub) {
  return static_cast<int32_t>(field(m, 5, 5) | field(m >> 5, 1, 4) | field(sub, 4, 0));
}
// XS: | op:6 | rS:5 | rA:5 | sh0-4:5 | xo:9 | sh5:1 | rc:1 |
constexpr int32_t xsXo(int32_t sh, int32_t xo) {
  return static_cast<int32_t>(field(xo, 9, 1) | field(sh >> 5, 1, 0));
}
// SPR and TBR numbers go with their two 5-bit halves exchanged.
constexpr int32_t sprField(int32_t n) {
  return static_cast<int32_t>(field(n, 5, 5) | field(n >> 5, 5, 0));
}
// DS: the low two bits of the displacement hold the sub-opcode.
constexpr int32_t dsField(int32_t d, int32_t sub) {
  return static_cast<int32_t>((static_cast<uint32_t>(d) & 0xFFFC) | field(sub, 2, 0));
}

}  // namespace ppcform

// Appends one instruction word at codePtr.
void ppcEmit(uint32_t word);

// 1. XO-form with overflow flag: (rD, rA, rB, OE, Rc)
void ppcAdd(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcAddc(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcAdde(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcDivd(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcDivdu(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcDivw(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcDivwu(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcMulld(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcMullw(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcSubf(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcSubfc(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);
void ppcSubfe(int32_t rD, int32_t rA, int32_t rB, int32_t oe, int32_t rc);

// 2. XO-form without rB: (rD, rA, OE, Rc)
void ppcAddme(int32_t rD, int32_t rA, int32_t oe, int32_t rc);
void ppcAddze(int32_t rD, int32_t rA, int32_t oe, int32_t rc);
void ppcNeg(int32_t rD, int32_t rA, int32_t oe, int32_t rc);
void ppcSubfme(int32_t rD, int32_t rA, int32_t oe, int32_t rc);
void ppcSubfze(int32_t rD, int32_t rA, int32_t oe, int32_t rc);

// 3. XO-form without OE: (rD, rA, rB, Rc)
void ppcMulhd(int32_t rD, int32_t rA, int32_t rB, int32_t rc);
void ppcMulhdu(int32_t rD, int32_t rA, int32_t rB, int32_t rc);
void ppcMulhw(int32_t rD, int32_t rA, int32_t rB, int32_t rc);
void ppcMulhwu(int32_t rD, int32_t rA, int32_t rB, int32_t rc);

// 4. D-form: (rD/rS/frD/frS/TO, rA, d); andi., andis., ori, oris, xori,
//    xoris take (rS, rA, uimm)
void ppcAddi(int32_t rD, int32_t rA, int32_t d);
void ppcAddic(int32_t rD, int32_t rA, int32_t d);
void ppcAddicDot(int32_t rD, int32_t rA, int32_t d);
void ppcAddis(int32_t rD, int32_t rA, int32_t d);
void ppcAndiDot(int32_t rS, int32_t rA, int32_t d);
void ppcAndisDot(int32_t rS, int32_t rA, int32_t d);
void ppcLbz(int32_t rD, int32_t rA, int32_t d);
void ppcLbzu(int32_t rD, int32_t rA, int32_t d);
void ppcLfd(int32_t frD, int32_t rA, int32_t d);
void ppcLfdu(int32_t frD, int32_t rA, int32_t d);
void ppcLfs(int32_t frD, int32_t rA, int32_t d);
void ppcLfsu(int32_t frD, int32_t rA, int32_t d);
void ppcLha(int32_t rD, int32_t rA, int32_t d);
void ppcLhau(int32_t rD, int32_t rA, int32_t d);
void ppcLhz(int32_t rD, int32_t rA, int32_t d);
void ppcLhzu(int32_t rD, int32_t rA, int32_t d);
void ppcLmw(int32_t rD, int32_t rA, int32_t d);
void ppcLwz(int32_t rD, int32_t rA, int32_t d);
void ppcLwzu(int32_t rD, int32_t rA, int32_t d);
void ppcMulli(int32_t rD, int32_t rA, int32_t d);
void ppcOri(int32_t rS, int32_t rA, int32_t d);
void ppcOris(int32_t rS, int32_t rA, int32_t d);
void ppcStb(int32_t rS, int32_t rA, int32_t d);
void ppcStbu(int32_t rS, int32_t rA, int32_t d);
void ppcStfd(int32_t frS, int32_t rA, int32_t d);
void ppcStfdu(int32_t frS, int32_t rA, int32_t d);
void ppcStfs(int32_t frS, int32_t rA, int32_t d);
void ppcStfsu(int32_t frS, int32_t rA, int32_t d);
void ppcSth(int32_t rS, int32_t rA, int32_t d);
void ppcSthu(int32_t rS, int32_t rA, int32_t d);
void ppcStmw(int32_t rS, int32_t rA, int32_t d);
void ppcStw(int32_t rS, int32_t rA, int32_t d);
void ppcStwu(int32_t rS, int32_t rA, int32_t d);
void ppcSubfic(int32_t rD, int32_t rA, int32_t d);
void ppcTdi(int32_t to, int32_t rA, int32_t d);
void ppcTwi(int32_t to, int32_t rA, int32_t d);
void ppcXori(int32_t rS, int32_t rA, int32_t d);
void ppcXoris(int32_t rS, int32_t rA, int32_t d);

// 5. DS-form: (rD/rS, rA, byte displacement)
void ppcLd(int32_t rD, int32_t rA, int32_t ds);
void ppcLdu(int32_t rD, int32_t rA, int32_t ds);
void ppcLwa(int32_t rD, int32_t rA, int32_t ds);
void ppcStd(int32_t rS, int32_t rA, int32_t ds);
void ppcStdu(int32_t rS, int32_t rA, int32_t ds);

// 6. Compares
void ppcCmp(int32_t crfD, int32_t l, int32_t rA, int32_t rB);
void ppcCmpl(int32_t crfD, int32_t l, int32_t rA, int32_t rB);
void ppcCmpi(int32_t crfD, int32_t l, int32_t rA, int32_t simm);
void ppcCmpli(int32_t crfD, int32_t l, int32_t rA, int32_t uimm);
void ppcFcmpu(int32_t crfD, int32_t frA, int32_t frB);
void ppcFcmpo(int32_t crfD, int32_t frA, int32_t frB);

// 7. X-form, three register fields, Rc 0: (rD/rS/frD/frS/TO, rA, rB/NB)
void ppcEciwx(int32_t rD, int32_t rA, int32_t rB);
void ppcEcowx(int32_t rS, int32_t rA, int32_t rB);
void ppcLbzux(int32_t rD, int32_t rA, int32_t rB);
void ppcLbzx(int32_t rD, int32_t rA, int32_t rB);
void ppcLdarx(int32_t rD, int32_t rA, int32_t rB);
void ppcLdux(int32_t rD, int32_t rA, int32_t rB);
void ppcLdx(int32_t rD, int32_t rA, int32_t rB);
void ppcLfdux(int32_t frD, int32_t rA, int32_t rB);
void ppcLfdx(int32_t frD, int32_t rA, int32_t rB);
void ppcLfsux(int32_t frD, int32_t rA, int32_t rB);
void ppcLfsx(int32_t frD, int32_t rA, int32_t rB);
void ppcLhaux(int32_t rD, int32_t rA, int32_t rB);
void ppcLhax(int32_t rD, int32_t rA, int32_t rB);
void ppcLhbrx(int32_t rD, int32_t rA, int32_t rB);
void ppcLhzux(int32_t rD, int32_t rA, int32_t rB);
void ppcLhzx(int32_t rD, int32_t rA, int32_t rB);
void ppcLswi(int32_t rD, int32_t rA, int32_t nb);
void ppcLswx(int32_t rD, int32_t rA, int32_t rB);
void ppcLwarx(int32_t rD, int32_t rA, int32_t rB);
void ppcLwaux(int32_t rD, int32_t rA, int32_t rB);
void ppcLwax(int32_t rD, int32_t rA, int32_t rB);
void ppcLwbrx(int32_t rD, int32_t rA, int32_t rB);
void ppcLwzux(int32_t rD, int32_t rA, int32_t rB);
void ppcLwzx(int32_t rD, int32_t rA, int32_t rB);
void ppcStbux(int32_t rS, int32_t rA, int32_t rB);
void ppcStbx(int32_t rS, int32_t rA, int32_t rB);
void ppcStdux(int32_t rS, int32_t rA, int32_t rB);
void ppcStdx(int32_t rS, int32_t rA, int32_t rB);
void ppcStfdux(int32_t frS, int32_t rA, int32_t rB);
void ppcStfdx(int32_t frS, int32_t rA, int32_t rB);
void ppcStfiwx(int32_t frS, int32_t rA, int32_t rB);
void ppcStfsux(int32_t frS, int32_t rA, int32_t rB);
void ppcStfsx(int32_t frS, int32_t rA, int32_t rB);
void ppcSthbrx(int32_t rS, int32_t rA, int32_t rB);
void ppcSthux(int32_t rS, int32_t rA, int32_t rB);
void ppcSthx(int32_t rS, int32_t rA, int32_t rB);
void ppcStswi(int32_t rS, int32_t rA, int32_t nb);
void ppcStswx(int32_t rS, int32_t rA, int32_t rB);
void ppcStwbrx(int32_t rS, int32_t rA, int32_t rB);
void ppcStwux(int32_t rS, int32_t rA, int32_t rB);
void ppcStwx(int32_t rS, int32_t rA, int32_t rB);
void ppcTd(int32_t to, int32_t rA, int32_t rB);
void ppcTw(int32_t to, int32_t rA, int32_t rB);

// 8. Store-conditional, Rc always 1: (rS, rA, rB)
void ppcStdcxDot(int32_t rS, int32_t rA, int32_t rB);
void ppcStwcxDot(int32_t rS, int32_t rA, int32_t rB);

// 9. Logical and shift: (rS, rA, rB, Rc); srawi (rS, rA, SH, Rc)
void ppcAnd(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcAndc(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcEqv(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcNand(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcNor(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcOr(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcOrc(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcXor(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSld(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSlw(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSrad(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSraw(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSrd(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSrw(int32_t rS, int32_t rA, int32_t rB, int32_t rc);
void ppcSrawi(int32_t rS, int32_t rA, int32_t sh, int32_t rc);

// 10. One source: (rS, rA, Rc)
void ppcCntlzd(int32_t rS, int32_t rA, int32_t rc);
void ppcCntlzw(int32_t rS, int32_t rA, int32_t rc);
void ppcExtsb(int32_t rS, int32_t rA, int32_t rc);
void ppcExtsh(int32_t rS, int32_t rA, int32_t rc);
void ppcExtsw(int32_t rS, int32_t rA, int32_t rc);

// 11. Cache, address translation, synchronisation
void ppcDcba(int32_t rA, int32_t rB);
void ppcDcbf(int32_t rA, int32_t rB);
void ppcDcbi(int32_t rA, int32_t rB);
void ppcDcbst(int32_t rA, int32_t rB);
void ppcDcbt(int32_t rA, int32_t rB);
void ppcDcbtst(int32_t rA, int32_t rB);
void ppcDcbz(int32_t rA, int32_t rB);
void ppcIcbi(int32_t rA, int32_t rB);
void ppcSlbie(int32_t rB);
void ppcTlbie(int32_t rB);
void ppcEieio();
void ppcIsync();
void ppcRfi();
void ppcSlbia();
void ppcSync();
void ppcTlbia();
void ppcTlbsync();
void ppcSc();

// 12. Condition-register logic: (crbD, crbA, crbB); field moves
void ppcCrand(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCrandc(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCreqv(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCrnand(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCrnor(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCror(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCrorc(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcCrxor(int32_t crbD, int32_t crbA, int32_t crbB);
void ppcMcrf(int32_t crfD, int32_t crfS);
void ppcMcrfs(int32_t crfD, int32_t crfS);
void ppcMcrxr(int32_t crfD);

// 13. Special registers
void ppcMfcr(int32_t rD);
void ppcMfmsr(int32_t rD);
void ppcMtmsr(int32_t rS);
void ppcMfsr(int32_t rD, int32_t sr);
void ppcMtsr(int32_t rS, int32_t sr);
void ppcMfsrin(int32_t rD, int32_t rB);
void ppcMtsrin(int32_t rS, int32_t rB);
void ppcMfspr(int32_t rD, int32_t spr);
void ppcMtspr(int32_t rS, int32_t spr);
void ppcMftb(int32_t rD, int32_t tbr);
void ppcMtcrf(int32_t rS, int32_t crm);
void ppcMffs(int32_t frD, int32_t rc);
void ppcMtfsb0(int32_t crbD, int32_t rc);
void ppcMtfsb1(int32_t crbD, int32_t rc);
void ppcMtfsf(int32_t fm, int32_t frB, int32_t rc);
void ppcMtfsfi(int32_t crfD, int32_t imm, int32_t rc);

// 14. Float, one source: (frD, frB, Rc)
void ppcFabs(int32_t frD, int32_t frB, int32_t rc);
void ppcFcfid(int32_t frD, int32_t frB, int32_t rc);
void ppcFctid(int32_t frD, int32_t frB, int32_t rc);
void ppcFctidz(int32_t frD, int32_t frB, int32_t rc);
void ppcFctiw(int32_t frD, int32_t frB, int32_t rc);
void ppcFctiwz(int32_t frD, int32_t frB, int32_t rc);
void ppcFmr(int32_t frD, int32_t frB, int32_t rc);
void ppcFnabs(int32_t frD, int32_t frB, int32_t rc);
void ppcFneg(int32_t frD, int32_t frB, int32_t rc);
void ppcFrsp(int32_t frD, int32_t frB, int32_t rc);

// 15. Float A-form
void ppcFadd(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFadds(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFdiv(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFdivs(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFsub(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFsubs(int32_t frD, int32_t frA, int32_t frB, int32_t rc);
void ppcFmul(int32_t frD, int32_t frA, int32_t frC, int32_t rc);
void ppcFmuls(int32_t frD, int32_t frA, int32_t frC, int32_t rc);
void ppcFmadd(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFmadds(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFmsub(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFmsubs(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFnmadd(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFnmadds(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFnmsub(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFnmsubs(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFsel(int32_t frD, int32_t frA, int32_t frB, int32_t frC, int32_t rc);
void ppcFres(int32_t frD, int32_t frB, int32_t rc);
void ppcFrsqrte(int32_t frD, int32_t frB, int32_t rc);
void ppcFsqrt(int32_t frD, int32_t frB, int32_t rc);
void ppcFsqrts(int32_t frD, int32_t frB, int32_t rc);

// 16. 32-bit rotates: (rS, rA, SH or rB, MB, ME, Rc)
void ppcRlwimi(int32_t rS, int32_t rA, int32_t sh, int32_t mb, int32_t me, int32_t rc);
void ppcRlwinm(int32_t rS, int32_t rA, int32_t sh, int32_t mb, int32_t me, int32_t rc);
void ppcRlwnm(int32_t rS, int32_t rA, int32_t rB, int32_t mb, int32_t me, int32_t rc);

// 17. 64-bit rotates and shift
void ppcRldicl(int32_t rS, int32_t rA, int32_t sh, int32_t mb, int32_t rc);
void ppcRldicr(int32_t rS, int32_t rA, int32_t sh, int32_t me, int32_t rc);
void ppcRldic(int32_t rS, int32_t rA, int32_t sh, int32_t mb, int32_t rc);
void ppcRldimi(int32_t rS, int32_t rA, int32_t sh, int32_t mb, int32_t rc);
void ppcRldcl(int32_t rS, int32_t rA, int32_t rB, int32_t mb, int32_t rc);
void ppcRldcr(int32_t rS, int32_t rA, int32_t rB, int32_t me, int32_t rc);
void ppcSradi(int32_t rS, int32_t rA, int32_t sh, int32_t rc);

// 18. Branches (LI and BD in words)
void ppcB(int32_t li, int32_t aa, int32_t lk);
void ppcBc(int32_t bo, int32_t bi, int32_t bd, int32_t aa, int32_t lk);
void ppcBcctr(int32_t bo, int32_t bi, int32_t lk);
void ppcBclr(int32_t bo, int32_t bi, int32_t lk);

}  // namespace qel
