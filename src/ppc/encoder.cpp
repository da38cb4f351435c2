// The mnemonic encoders: each names its opcodes and hands its fields to
// the packer of its form. Grouped by parameter list; the opcodes are the
// published primary/extended opcodes.
#include "ppc/encoder.h"

#include "codegen/code_buffer.h"

namespace qel {

using namespace ppcform;

// Turns instruction fields into PowerPC machine words and passes them to the code buffer, one word
// per call. Each encoder fixes the opcode, lets a packer from ppcform place the fields, and sends
// the result through ppcEmit, so calls must be made in program order. Slots an instruction does
// not use are passed as 0. The encoders report no errors: an operand too wide for its slot is cut
// to its low bits, so register 32 encodes as register 0, and range checks belong to the caller.
void ppcEmit(uint32_t word) { emitWord(word); }

using R = int32_t;

// 1. XO-form with overflow flag.
#define XO_OE(name, xo) \
  void name(R rD, R rA, R rB, R oe, R rc) { ppcEmit(XO(31, rD, rA, rB, oe, xo, rc)); }
// The XO packer places oe at bit 10, above a nine-bit xo, so xo must not include the overflow bit.
// ppcAdd(3, 4, 5, 0, 0) gives 0x7C642A14.
XO_OE(ppcAdd, 266)
XO_OE(ppcAddc, 10)
XO_OE(ppcAdde, 138)
XO_OE(ppcDivd, 489)
XO_OE(ppcDivdu, 457)
XO_OE(ppcDivw, 491)
XO_OE(ppcDivwu, 459)
XO_OE(ppcMulld, 233)
XO_OE(ppcMullw, 235)
XO_OE(ppcSubf, 40)
XO_OE(ppcSubfc, 8)
XO_OE(ppcSubfe, 136)
#undef XO_OE

// 2. XO-form without rB.
#define XO_NORB(name, xo) \
  void name(R rD, R rA, R oe, R rc) { ppcEmit(XO(31, rD, rA, 0, oe, xo, rc)); }
XO_NORB(ppcAddme, 234)
XO_NORB(ppcAddze, 202)
XO_NORB(ppcNeg, 104)
XO_NORB(ppcSubfme, 232)
XO_NORB(ppcSubfze, 200)
#undef XO_NORB

// 3. XO-form without OE.
#define XO_NOOE(name, xo) \
  void name(R rD, R rA, R rB, R rc) { ppcEmit(XO(31, rD, rA, rB, 0, xo, rc)); }
XO_NOOE(ppcMulhd, 73)
XO_NOOE(ppcMulhdu, 9)
XO_NOOE(ppcMulhw, 75)
XO_NOOE(ppcMulhwu, 11)
#undef XO_NOOE

// 4. D-form.
#define DFORM(name, op) \
  void name(R a, R rA, R d) { ppcEmit(D(op, a, rA, d)); }
DFORM(ppcAddi, 14)
DFORM(ppcAddic, 12)
DFORM(ppcAddicDot, 13)
DFORM(ppcAddis, 15)
DFORM(ppcAndiDot, 28)
DFORM(ppcAndisDot, 29)
DFORM(ppcLbz, 34)
DFORM(ppcLbzu, 35)
DFORM(ppcLfd, 50)
DFORM(ppcLfdu, 51)
DFORM(ppcLfs, 48)
DFORM(ppcLfsu, 49)
DFORM(ppcLha, 42)
DFORM(ppcLhau, 43)
DFORM(ppcLhz, 40)
DFORM(ppcLhzu, 41)
DFORM(ppcLmw, 46)
DFORM(ppcLwz, 32)
DFORM(ppcLwzu, 33)
DFORM(ppcMulli, 7)
DFORM(ppcOri, 24)
DFORM(ppcOris, 25)
DFORM(ppcStb, 38)
DFORM(ppcStbu, 39)
DFORM(ppcStfd, 54)
DFORM(ppcStfdu, 55)
DFORM(ppcStfs, 52)
DFORM(ppcStfsu, 53)
DFORM(ppcSth, 44)
DFORM(ppcSthu, 45)
DFORM(ppcStmw, 47)
DFORM(ppcStw, 36)
DFORM(ppcStwu, 37)
DFORM(ppcSubfic, 8)
DFORM(ppcTdi, 2)
DFORM(ppcTwi, 3)
DFORM(ppcXori, 26)
DFORM(ppcXoris, 27)
#undef DFORM

// 5. DS-form.
#define DSFORM(name, op, sub) \
  void name(R a, R rA, R ds) { ppcEmit(D(op, a, rA, dsField(ds, sub))); }
DSFORM(ppcLd, 58, 0)
DSFORM(ppcLdu, 58, 1)
DSFORM(ppcLwa, 58, 2)
DSFORM(ppcStd, 62, 0)
DSFORM(ppcStdu, 62, 1)
#undef DSFORM

// 6. Compares: the first field is crfD<<2 | L.
static int32_t crfL(R crfD, R l) { return static_cast<int32_t>(field(crfD, 3, 2) | field(l, 1, 0)); }
// crfL squeezes two operands into one five-bit slot and leaves the bit between them zero: crfD 7
// with l 1 gives 29. An l of 1 selects a 64-bit compare, 0 a 32-bit one.
void ppcCmp(R crfD, R l, R rA, R rB) { ppcEmit(X(31, crfL(crfD, l), rA, rB, 0, 0)); }
void ppcCmpl(R crfD, R l, R rA, R rB) { ppcEmit(X(31, crfL(crfD, l), rA, rB, 32, 0)); }
// The immediate is cut to 16 bits and the processor sign-extends it, so -1 is stored as 0xFFFF and
// still compares as -1. ppcCmpli stores the same bits, but there they are zero-extended and mean
// 65535.
void ppcCmpi(R crfD, R l, R rA, R simm) { ppcEmit(D(11, crfL(crfD, l), rA, simm)); }
void ppcCmpli(R crfD, R l, R rA, R uimm) { ppcEmit(D(10, crfL(crfD, l), rA, uimm)); }
// Float compares have no L operand, so crfL gets 0 to keep the two bits under crfD clear.
void ppcFcmpu(R crfD, R frA, R frB) { ppcEmit(X(63, crfL(crfD, 0), frA, frB, 0, 0)); }
void ppcFcmpo(R crfD, R frA, R frB) { ppcEmit(X(63, crfL(crfD, 0), frA, frB, 32, 0)); }

// 7. X-form, three register fields, Rc 0.
#define X3(name, xo) \
  void name(R a, R rA, R rB) { ppcEmit(X(31, a, rA, rB, xo, 0)); }
// In ppcLswi and ppcStswi the third slot is a byte count, not a register. A count of 32 is masked
// to 0, which the processor reads as 32.
X3(ppcEciwx, 310)
X3(ppcEcowx, 438)
X3(ppcLbzux, 119)
X3(ppcLbzx, 87)
X3(ppcLdarx, 84)
X3(ppcLdux, 53)
X3(ppcLdx, 21)
X3(ppcLfdux, 631)
X3(ppcLfdx, 599)
X3(ppcLfsux, 567)
X3(ppcLfsx, 535)
X3(ppcLhaux, 375)
X3(ppcLhax, 343)
X3(ppcLhbrx, 790)
X3(ppcLhzux, 311)
X3(ppcLhzx, 279)
X3(ppcLswi, 597)
X3(ppcLswx, 533)
X3(ppcLwarx, 20)
X3(ppcLwaux, 373)
X3(ppcLwax, 341)
X3(ppcLwbrx, 534)
X3(ppcLwzux, 55)
X3(ppcLwzx, 23)
X3(ppcStbux, 247)
X3(ppcStbx, 215)
X3(ppcStdux, 181)
X3(ppcStdx, 149)
X3(ppcStfdux, 759)
X3(ppcStfdx, 727)
X3(ppcStfiwx, 983)
X3(ppcStfsux, 695)
X3(ppcStfsx, 663)
X3(ppcSthbrx, 918)
X3(ppcSthux, 439)
X3(ppcSthx, 407)
X3(ppcStswi, 725)
X3(ppcStswx, 661)
X3(ppcStwbrx, 662)
X3(ppcStwux, 183)
X3(ppcStwx, 151)
X3(ppcTd, 68)
X3(ppcTw, 4)
#undef X3

// 8. Store-conditional.
void ppcStdcxDot(R rS, R rA, R rB) { ppcEmit(X(31, rS, rA, rB, 214, 1)); }
// Rc is fixed at 1 because it is part of this instruction's encoding; the outcome of the store is
// reported in CR0, which the code that follows must test.
void ppcStwcxDot(R rS, R rA, R rB) { ppcEmit(X(31, rS, rA, rB, 150, 1)); }

// 9. Logical and shift.
#define LOGIC(name, xo) \
  void name(R rS, R rA, R rB, R rc) { ppcEmit(X(31, rS, rA, rB, xo, rc)); }
// The destination is the second argument: ppcAnd(3, 4, 5, 0) writes r4, unlike the arithmetic
// encoders, which take it first.
LOGIC(ppcAnd, 28)
LOGIC(ppcAndc, 60)
LOGIC(ppcEqv, 284)
LOGIC(ppcNand, 476)
LOGIC(ppcNor, 124)
LOGIC(ppcOr, 444)
LOGIC(ppcOrc, 412)
LOGIC(ppcXor, 316)
LOGIC(ppcSld, 27)
LOGIC(ppcSlw, 24)
LOGIC(ppcSrad, 794)
LOGIC(ppcSraw, 792)
LOGIC(ppcSrd, 539)
LOGIC(ppcSrw, 536)
LOGIC(ppcSrawi, 824)
#undef LOGIC

// 10. One source.
#define ONESRC(name, xo) \
  void name(R rS, R rA, R rc) { ppcEmit(X(31, rS, rA, 0, xo, rc)); }
ONESRC(ppcCntlzd, 58)
ONESRC(ppcCntlzw, 26)
ONESRC(ppcExtsb, 954)
ONESRC(ppcExtsh, 922)
ONESRC(ppcExtsw, 986)
#undef ONESRC

// 11. Cache, address translation, synchronisation.
#define CACHE(name, xo) \
  void name(R rA, R rB) { ppcEmit(X(31, 0, rA, rB, xo, 0)); }
CACHE(ppcDcba, 758)
CACHE(ppcDcbf, 86)
CACHE(ppcDcbi, 470)
CACHE(ppcDcbst, 54)
CACHE(ppcDcbt, 278)
CACHE(ppcDcbtst, 246)
CACHE(ppcDcbz, 1014)
CACHE(ppcIcbi, 982)
#undef CACHE
void ppcSlbie(R rB) { ppcEmit(X(31, 0, 0, rB, 434, 0)); }
void ppcTlbie(R rB) { ppcEmit(X(31, 0, 0, rB, 306, 0)); }
void ppcEieio() { ppcEmit(X(31, 0, 0, 0, 854, 0)); }
void ppcIsync() { ppcEmit(X(19, 0, 0, 0, 150, 0)); }
void ppcRfi() { ppcEmit(X(19, 0, 0, 0, 50, 0)); }
void ppcSlbia() { ppcEmit(X(31, 0, 0, 0, 498, 0)); }
void ppcSync() { ppcEmit(X(31, 0, 0, 0, 598, 0)); }
void ppcTlbia() { ppcEmit(X(31, 0, 0, 0, 370, 0)); }
void ppcTlbsync() { ppcEmit(X(31, 0, 0, 0, 566, 0)); }
// No packer is used: the word is primary opcode 17 with bit 1 set, and it has no operands.
void ppcSc() { ppcEmit(0x44000002); }

// 12. Condition-register logic (XL-form, primary 19).
#define CRLOGIC(name, xo) \
  void name(R crbD, R crbA, R crbB) { ppcEmit(X(19, crbD, crbA, crbB, xo, 0)); }
// Operands are single condition bits numbered 0 to 31, four per CR field, so bit 2 of field 1 is
// 6.
CRLOGIC(ppcCrand, 257)
CRLOGIC(ppcCrandc, 129)
CRLOGIC(ppcCreqv, 289)
CRLOGIC(ppcCrnand, 225)
CRLOGIC(ppcCrnor, 33)
CRLOGIC(ppcCror, 449)
CRLOGIC(ppcCrorc, 417)
CRLOGIC(ppcCrxor, 193)
#undef CRLOGIC
void ppcMcrf(R crfD, R crfS) { ppcEmit(X(19, crfL(crfD, 0), crfL(crfS, 0), 0, 0, 0)); }
// Both field numbers go through crfL because each sits in the top three bits of its slot; field 3
// becomes 12. The source is a field of FPSCR, not of CR.
void ppcMcrfs(R crfD, R crfS) { ppcEmit(X(63, crfL(crfD, 0), crfL(crfS, 0), 0, 64, 0)); }
void ppcMcrxr(R crfD) { ppcEmit(X(31, crfL(crfD, 0), 0, 0, 512, 0)); }

// 13. Special registers.
void ppcMfcr(R rD) { ppcEmit(X(31, rD, 0, 0, 19, 0)); }
void ppcMfmsr(R rD) { ppcEmit(X(31, rD, 0, 0, 83, 0)); }
void ppcMtmsr(R rS) { ppcEmit(X(31, rS, 0, 0, 146, 0)); }
// Masking sr to four bits keeps the top bit of the rA slot zero; the packer alone would let a
// fifth bit through.
void ppcMfsr(R rD, R sr) { ppcEmit(X(31, rD, field(sr, 4, 0), 0, 595, 0)); }
void ppcMtsr(R rS, R sr) { ppcEmit(X(31, rS, field(sr, 4, 0), 0, 210, 0)); }
void ppcMfsrin(R rD, R rB) { ppcEmit(X(31, rD, 0, rB, 659, 0)); }
void ppcMtsrin(R rS, R rB) { ppcEmit(X(31, rS, 0, rB, 242, 0)); }
// Pass the ordinary SPR number, since sprField does the swap. LR is 8 and becomes 256; swapping it
// beforehand would select another register.
void ppcMfspr(R rD, R spr) { ppcEmit(XFX(31, rD, sprField(spr), 339, 0)); }
void ppcMtspr(R rS, R spr) { ppcEmit(XFX(31, rS, sprField(spr), 467, 0)); }
// Time base numbers are swapped like SPR numbers: 268 is 8 * 32 + 12 and becomes 12 * 32 + 8 =
// 392.
void ppcMftb(R rD, R tbr) { ppcEmit(XFX(31, rD, sprField(tbr), 371, 0)); }
// The eight-bit mask sits in the middle of the ten-bit slot, with a zero bit at each end, hence
// the shift by 1. Its highest bit, 0x80, selects CR field 0.
void ppcMtcrf(R rS, R crm) { ppcEmit(XFX(31, rS, field(crm, 8, 1), 144, 0)); }
void ppcMffs(R frD, R rc) { ppcEmit(X(63, frD, 0, 0, 583, rc)); }
void ppcMtfsb0(R crbD, R rc) { ppcEmit(X(63, crbD, 0, 0, 70, rc)); }
void ppcMtfsb1(R crbD, R rc) { ppcEmit(X(63, crbD, 0, 0, 38, rc)); }
// The shift by 1 supplies the FM<<1 form that XFL expects, so callers pass the plain mask; 0xFF
// becomes 0x1FE.
void ppcMtfsf(R fm, R frB, R rc) { ppcEmit(XFL(63, field(fm, 8, 1), frB, 711, rc)); }
// The four-bit immediate fills the upper part of the rB slot, so 5 is stored as 10 and the slot's
// lowest bit stays zero.
void ppcMtfsfi(R crfD, R imm, R rc) { ppcEmit(X(63, crfL(crfD, 0), 0, field(imm, 4, 1), 134, rc)); }

// 14. Float, one source (frA field 0).
#define FONE(name, xo) \
  void name(R frD, R frB, R rc) { ppcEmit(X(63, frD, 0, frB, xo, rc)); }
FONE(ppcFabs, 264)
FONE(ppcFcfid, 846)
FONE(ppcFctid, 814)
FONE(ppcFctidz, 815)
FONE(ppcFctiw, 14)
FONE(ppcFctiwz, 15)
FONE(ppcFmr, 72)
FONE(ppcFnabs, 136)
FONE(ppcFneg, 40)
FONE(ppcFrsp, 12)
#undef FONE

// 15. Float A-form.
#define FAB(name, op, xo) \
  void name(R frD, R frA, R frB, R rc) { ppcEmit(A(op, frD, frA, frB, 0, xo, rc)); }
FAB(ppcFadd, 63, 21)
FAB(ppcFadds, 59, 21)
FAB(ppcFdiv, 63, 18)
FAB(ppcFdivs, 59, 18)
FAB(ppcFsub, 63, 20)
FAB(ppcFsubs, 59, 20)
#undef FAB
void ppcFmul(R frD, R frA, R frC, R rc) { ppcEmit(A(63, frD, frA, 0, frC, 25, rc)); }
// The second factor goes in the frC slot, not frB, which stays 0. Primary opcode 59 selects single
// precision, 63 double.
void ppcFmuls(R frD, R frA, R frC, R rc) { ppcEmit(A(59, frD, frA, 0, frC, 25, rc)); }
// Arguments follow the word, with frB before frC, while assembler syntax writes frC first.
// ppcFmadd therefore computes frA * frC + frB, and swapping the last two registers changes the
// result without any error.
#define FABC(name, op, xo) \
  void name(R frD, R frA, R frB, R frC, R rc) { ppcEmit(A(op, frD, frA, frB, frC, xo, rc)); }
FABC(ppcFmadd, 63, 29)
FABC(ppcFmadds, 59, 29)
FABC(ppcFmsub, 63, 28)
FABC(ppcFmsubs, 59, 28)
FABC(ppcFnmadd, 63, 31)
FABC(ppcFnmadds, 59, 31)
FABC(ppcFnmsub, 63, 30)
FABC(ppcFnmsubs, 59, 30)
FABC(ppcFsel, 63, 23)
#undef FABC
#define FB(name, op, xo) \
  void name(R frD, R frB, R rc) { ppcEmit(A(op, frD, 0, frB, 0, xo, rc)); }
FB(ppcFres, 59, 24)
FB(ppcFrsqrte, 63, 26)
FB(ppcFsqrt, 63, 22)
FB(ppcFsqrts, 59, 22)
#undef FB

// 16. 32-bit rotates (M-form).
void ppcRlwimi(R rS, R rA, R sh, R mb, R me, R rc) { ppcEmit(X(20, rS, rA, sh, mbme(mb, me), rc)); }
// mbme fills the ten bits that X treats as xo. A left shift by 2 uses sh 2, mb 0, me 29; keeping
// only the low byte uses sh 0, mb 24, me 31, which packs to 24 * 32 + 31 = 799.
void ppcRlwinm(R rS, R rA, R sh, R mb, R me, R rc) { ppcEmit(X(21, rS, rA, sh, mbme(mb, me), rc)); }
void ppcRlwnm(R rS, R rA, R rB, R mb, R me, R rc) { ppcEmit(X(23, rS, rA, rB, mbme(mb, me), rc)); }

// 17. 64-bit rotates (MD, MDS) and sradi (XS).
void ppcRldicl(R rS, R rA, R sh, R mb, R rc) { ppcEmit(X(30, rS, rA, sh, mdXo(sh, mb, 0), rc)); }
// sh is passed twice: X keeps its low five bits, and mdXo places the sixth. With sh 35 and me 60
// the slot holds 3 and mdXo gives 896 + 16 + 2 + 1 = 915.
void ppcRldicr(R rS, R rA, R sh, R me, R rc) { ppcEmit(X(30, rS, rA, sh, mdXo(sh, me, 1), rc)); }
void ppcRldic(R rS, R rA, R sh, R mb, R rc) { ppcEmit(X(30, rS, rA, sh, mdXo(sh, mb, 2), rc)); }
void ppcRldimi(R rS, R rA, R sh, R mb, R rc) { ppcEmit(X(30, rS, rA, sh, mdXo(sh, mb, 3), rc)); }
// The count comes from rB, so there is no sixth shift bit to place and the sub-opcode takes four
// bits. The mask bound still needs six: mb 32 gives 16 + 8 = 24.
void ppcRldcl(R rS, R rA, R rB, R mb, R rc) { ppcEmit(X(30, rS, rA, rB, mdsXo(mb, 8), rc)); }
void ppcRldcr(R rS, R rA, R rB, R me, R rc) { ppcEmit(X(30, rS, rA, rB, mdsXo(me, 9), rc)); }
// As in the rotates, the shift is split: sh 35 leaves 3 in the slot, and xsXo gives 413 * 2 + 1 =
// 827.
void ppcSradi(R rS, R rA, R sh, R rc) { ppcEmit(X(31, rS, rA, sh, xsXo(sh, 413), rc)); }

// 18. Branches.
void ppcB(R li, R aa, R lk) { ppcEmit(I(18, li, aa, lk)); }
// bd has 14 bits, so it reaches from -8192 to 8191 words; a farther target wraps to a wrong
// address. A bd of -1 means four bytes back.
void ppcBc(R bo, R bi, R bd, R aa, R lk) { ppcEmit(B(16, bo, bi, bd, aa, lk)); }
void ppcBcctr(R bo, R bi, R lk) { ppcEmit(X(19, bo, bi, 0, 528, lk)); }
// bo 20 means branch always, so ppcBclr(20, 0, 0) is the plain return, 0x4E800020.
void ppcBclr(R bo, R bi, R lk) { ppcEmit(X(19, bo, bi, 0, 16, lk)); }

}  // namespace qel
