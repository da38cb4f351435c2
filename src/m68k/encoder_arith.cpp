// Integer arithmetic and compares: ADD, SUB, CMP and their address,
// immediate, quick and extended forms, the multiplications and divisions,
// CLR, NEG, NEGX, NOT, TST and the sign extensions.
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using namespace enc68k;

namespace {

// Picks the shorter encoding by value: ADDQ holds 1 to 8 inside its opcode word, while ADDI needs
// immediate words after it. A negative value is not turned into a subtraction here, because the
// flags would differ: adding -1 to 5 sets carry, subtracting 1 from 5 clears it.
void addiTo(int32_t size, int32_t value, const Ea& dst) {
  if (isQuick(value))
    quickTo(m68Addq, size, value, dst);
  else
    immTo(m68Addi, size, value, dst);
}

// Mirrors addiTo for subtraction. To a data register or memory, SUBQ and SUBI set the same
// condition codes, so a caller may branch on the result whichever one is chosen.
void subiTo(int32_t size, int32_t value, const Ea& dst) {
  if (isQuick(value))
    quickTo(m68Subq, size, value, dst);
  else
    immTo(m68Subi, size, value, dst);
}

// A compare with zero becomes TST, which needs no immediate and leaves the same flags: N and Z
// follow the operand, V and C are cleared, X is kept. Other values keep the full CMPI.
void cmpiTo(int32_t size, int32_t value, const Ea& dst) {
  if (value == 0)
    unaryTo(m68Tst, size, dst);
  else
    immTo(m68Cmpi, size, value, dst);
}

// ADDQ.B and SUBQ.B to an address register do not exist; the word forms
// change the whole register exactly as a byte add would be expected to.
void quickToAn(QuickComposer op, int32_t size, int32_t q, int32_t ax) {
  // Size index 0 (byte) is raised to 1 (word), and other sizes pass through unchanged. Quick
  // operations on an address register leave the condition codes alone, so no branch may depend on
  // them.
  quickTo(op, sizeIndex(size) == 0 ? 1 : size, q, eaAn(ax));
}

// Shared by the signed and unsigned long multiplies. Note the argument order: dh comes before dl
// here, but m68MulL takes dl first and dh after size64.
void mulL(int32_t isSigned, int32_t size64, const Ea& src, int32_t dh, int32_t dl) {
  m68MulL(src.mode(), src.reg(), dl, size64, dh, isSigned);
  // The extension words of the source operand follow the instruction's own words, so this must
  // come after m68MulL. Swapped, the processor would read a displacement or immediate as the
  // opcode.
  putExt(src);
}

// Long division counterpart of mulL: dq receives the quotient and dr the remainder. With size64
// set, dr also supplies the high half of the dividend. With it clear and dr equal to dq, just the
// quotient is kept.
void divL(int32_t isSigned, int32_t size64, const Ea& src, int32_t dr, int32_t dq) {
  m68DivL(src.mode(), src.reg(), dq, size64, dr, isSigned);
  putExt(src);
}

using WordMulDiv = void (*)(int32_t dn, int32_t mode, int32_t reg);

// Emits one of the four word multiplications or divisions, chosen by the function pointer, then
// the source's extension words. The pointer signature puts the data register first, followed by
// mode and register, and a composer passed here must match that order.
void wordToDn(WordMulDiv op, const Ea& src, int32_t dx) {
  op(dx, src.mode(), src.reg());
  putExt(src);
}

// With a 32-bit result, multiplying by one leaves dl as it was, so the instruction can be dropped.
// With bit 0 of size64 set, the product's high half must still be written to dh. Dropping the
// instruction also means the condition codes are not updated.
bool mulByOneIsNothing(int32_t size64, int32_t value) { return value == 1 && (size64 & 1) == 0; }
// A 64-bit divide or DIVSL.L with its own remainder register still writes
// that register (0 or the high dividend's remainder).
bool divByOneIsNothing(int32_t size64, int32_t value, int32_t dr, int32_t dq) {
  // Register numbers are compared by their low three bits. With size64 0 and value 1, dr = dq = 3
  // gives true and nothing need be emitted; dr = 4 and dq = 3 gives false, since D4 must still
  // receive remainder 0.
  return value == 1 && (size64 & 1) == 0 && (dr & 7) == (dq & 7);
}

}  // namespace

void m68AddDnDn(int32_t size, int32_t dy, int32_t dx) { toDn(m68Add, size, eaDn(dy), dx); }
// The processor has no byte-sized read of an address register, so this form is meaningful for word
// and long sizes.
void m68AddAnDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Add, size, eaAn(ay), dx); }
void m68AddIndDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Add, size, eaInd(ay), dx); }
void m68AddIncDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Add, size, eaInc(ay), dx); }
void m68AddDecDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Add, size, eaDec(ay), dx); }
void m68AddDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { toDn(m68Add, size, eaDisp(ay, d16), dx); }
// The index form takes the base register, index register, scale and 8-bit displacement in that
// order, and the other index forms below keep the same order.
void m68AddIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  toDn(m68Add, size, eaIdx(ay, xn, scale, d8), dx);
}
// Here memory is the destination and is read, modified and written back. There is no data register
// destination in this group, because the processor uses that bit pattern for ADDX;
// register-to-register adds go through toDn.
void m68AddDnInd(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Add, size, dy, eaInd(ax)); }
void m68AddDnInc(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Add, size, dy, eaInc(ax)); }
void m68AddDnDec(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Add, size, dy, eaDec(ax)); }
void m68AddDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16) { fromDn(m68Add, size, dy, eaDisp(ax, d16)); }
void m68AddDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  fromDn(m68Add, size, dy, eaIdx(ax, xn, scale, d8));
}

// The address register forms reuse the ADD composer through toAn. ADDA changes all 32 bits of the
// destination, sign-extends a word source first, and leaves the condition codes alone. It has no
// byte size.
void m68AddaDnAn(int32_t size, int32_t dy, int32_t ax) { toAn(m68Add, size, eaDn(dy), ax); }
void m68AddaAnAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Add, size, eaAn(ay), ax); }
void m68AddaIndAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Add, size, eaInd(ay), ax); }
void m68AddaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax) { toAn(m68Add, size, eaDisp(ay, d16), ax); }
void m68AddaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  toAn(m68Add, size, eaIdx(ay, xn, scale, d8), ax);
}

// The operand size is fixed by the function name and passed as 2 for long, 1 for word and 0 for
// byte. Since addiTo chooses the encoding, the emitted length depends on the value: adding 4 can
// use the one-word ADDQ, adding 1000 cannot.
void m68AddiLImmDn(int32_t value, int32_t dx) { addiTo(2, value, eaDn(dx)); }
void m68AddiWImmDn(int32_t value, int32_t dx) { addiTo(1, value, eaDn(dx)); }
void m68AddiBImmDn(int32_t value, int32_t dx) { addiTo(0, value, eaDn(dx)); }
void m68AddiLImmInd(int32_t value, int32_t ax) { addiTo(2, value, eaInd(ax)); }
void m68AddiWImmInd(int32_t value, int32_t ax) { addiTo(1, value, eaInd(ax)); }
void m68AddiBImmInd(int32_t value, int32_t ax) { addiTo(0, value, eaInd(ax)); }
void m68AddiLImmInc(int32_t value, int32_t ax) { addiTo(2, value, eaInc(ax)); }
void m68AddiWImmInc(int32_t value, int32_t ax) { addiTo(1, value, eaInc(ax)); }
void m68AddiLImmDec(int32_t value, int32_t ax) { addiTo(2, value, eaDec(ax)); }
void m68AddiWImmDec(int32_t value, int32_t ax) { addiTo(1, value, eaDec(ax)); }
void m68AddiLImmDisp(int32_t value, int32_t ax, int32_t d16) { addiTo(2, value, eaDisp(ax, d16)); }
void m68AddiWImmDisp(int32_t value, int32_t ax, int32_t d16) { addiTo(1, value, eaDisp(ax, d16)); }
void m68AddiBImmDisp(int32_t value, int32_t ax, int32_t d16) { addiTo(0, value, eaDisp(ax, d16)); }
void m68AddiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  addiTo(2, value, eaIdx(ax, xn, scale, d8));
}
void m68AddiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  addiTo(1, value, eaIdx(ax, xn, scale, d8));
}
void m68AddiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  addiTo(0, value, eaIdx(ax, xn, scale, d8));
}

// The explicit quick forms go straight to quickTo without the isQuick test that addiTo makes, so
// the caller must pass a q from 1 to 8.
void m68AddqImmDn(int32_t size, int32_t q, int32_t dx) { quickTo(m68Addq, size, q, eaDn(dx)); }
// Takes the quickToAn route, so a byte request is encoded as a word operation.
void m68AddqImmAn(int32_t size, int32_t q, int32_t ax) { quickToAn(m68Addq, size, q, ax); }
void m68AddqImmInd(int32_t size, int32_t q, int32_t ax) { quickTo(m68Addq, size, q, eaInd(ax)); }
void m68AddqImmInc(int32_t size, int32_t q, int32_t ax) { quickTo(m68Addq, size, q, eaInc(ax)); }
void m68AddqImmDec(int32_t size, int32_t q, int32_t ax) { quickTo(m68Addq, size, q, eaDec(ax)); }
void m68AddqImmDisp(int32_t size, int32_t q, int32_t ax, int32_t d16) { quickTo(m68Addq, size, q, eaDisp(ax, d16)); }
void m68AddqImmIdx(int32_t size, int32_t q, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  quickTo(m68Addq, size, q, eaIdx(ax, xn, scale, d8));
}

// The source is subtracted from dx and the difference stays in dx, so swapping the two registers
// changes the result, unlike with ADD.
void m68SubDnDn(int32_t size, int32_t dy, int32_t dx) { toDn(m68Sub, size, eaDn(dy), dx); }
void m68SubAnDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Sub, size, eaAn(ay), dx); }
void m68SubIndDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Sub, size, eaInd(ay), dx); }
void m68SubIncDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Sub, size, eaInc(ay), dx); }
void m68SubDecDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Sub, size, eaDec(ay), dx); }
void m68SubDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { toDn(m68Sub, size, eaDisp(ay, d16), dx); }
void m68SubIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  toDn(m68Sub, size, eaIdx(ay, xn, scale, d8), dx);
}
// Memory minus dy is written back to memory. As with ADD, the register-to-register pattern in this
// direction belongs to another instruction, SUBX.
void m68SubDnInd(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Sub, size, dy, eaInd(ax)); }
void m68SubDnInc(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Sub, size, dy, eaInc(ax)); }
void m68SubDnDec(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Sub, size, dy, eaDec(ax)); }
void m68SubDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16) { fromDn(m68Sub, size, dy, eaDisp(ax, d16)); }
void m68SubDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  fromDn(m68Sub, size, dy, eaIdx(ax, xn, scale, d8));
}

// SUBA follows the ADDA rules: the full register changes, a word source is sign-extended and no
// flags are set.
void m68SubaDnAn(int32_t size, int32_t dy, int32_t ax) { toAn(m68Sub, size, eaDn(dy), ax); }
void m68SubaAnAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Sub, size, eaAn(ay), ax); }
void m68SubaIndAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Sub, size, eaInd(ay), ax); }
void m68SubaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax) { toAn(m68Sub, size, eaDisp(ay, d16), ax); }
void m68SubaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  toAn(m68Sub, size, eaIdx(ay, xn, scale, d8), ax);
}

// These pass through subiTo, so small positive values may come out as SUBQ; code that patches the
// immediate later cannot assume a SUBI layout.
void m68SubiLImmDn(int32_t value, int32_t dx) { subiTo(2, value, eaDn(dx)); }
void m68SubiWImmDn(int32_t value, int32_t dx) { subiTo(1, value, eaDn(dx)); }
void m68SubiBImmDn(int32_t value, int32_t dx) { subiTo(0, value, eaDn(dx)); }
void m68SubiLImmInd(int32_t value, int32_t ax) { subiTo(2, value, eaInd(ax)); }
void m68SubiWImmInd(int32_t value, int32_t ax) { subiTo(1, value, eaInd(ax)); }
void m68SubiBImmInd(int32_t value, int32_t ax) { subiTo(0, value, eaInd(ax)); }
void m68SubiLImmInc(int32_t value, int32_t ax) { subiTo(2, value, eaInc(ax)); }
void m68SubiWImmInc(int32_t value, int32_t ax) { subiTo(1, value, eaInc(ax)); }
void m68SubiLImmDec(int32_t value, int32_t ax) { subiTo(2, value, eaDec(ax)); }
void m68SubiWImmDec(int32_t value, int32_t ax) { subiTo(1, value, eaDec(ax)); }
void m68SubiLImmDisp(int32_t value, int32_t ax, int32_t d16) { subiTo(2, value, eaDisp(ax, d16)); }
void m68SubiWImmDisp(int32_t value, int32_t ax, int32_t d16) { subiTo(1, value, eaDisp(ax, d16)); }
void m68SubiBImmDisp(int32_t value, int32_t ax, int32_t d16) { subiTo(0, value, eaDisp(ax, d16)); }
void m68SubiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  subiTo(2, value, eaIdx(ax, xn, scale, d8));
}
void m68SubiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  subiTo(1, value, eaIdx(ax, xn, scale, d8));
}
void m68SubiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  subiTo(0, value, eaIdx(ax, xn, scale, d8));
}

// As with the ADDQ forms, q is not checked here and must already lie in the quick range.
void m68SubqImmDn(int32_t size, int32_t q, int32_t dx) { quickTo(m68Subq, size, q, eaDn(dx)); }
void m68SubqImmAn(int32_t size, int32_t q, int32_t ax) { quickToAn(m68Subq, size, q, ax); }
void m68SubqImmInd(int32_t size, int32_t q, int32_t ax) { quickTo(m68Subq, size, q, eaInd(ax)); }
void m68SubqImmInc(int32_t size, int32_t q, int32_t ax) { quickTo(m68Subq, size, q, eaInc(ax)); }
void m68SubqImmDec(int32_t size, int32_t q, int32_t ax) { quickTo(m68Subq, size, q, eaDec(ax)); }
void m68SubqImmDisp(int32_t size, int32_t q, int32_t ax, int32_t d16) { quickTo(m68Subq, size, q, eaDisp(ax, d16)); }
void m68SubqImmIdx(int32_t size, int32_t q, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  quickTo(m68Subq, size, q, eaIdx(ax, xn, scale, d8));
}

// CMP computes dx minus the source and keeps just the flags, so a following "less than" branch
// asks whether dx is below the source. There is no group with a memory destination, because CMP
// has no such direction.
void m68CmpDnDn(int32_t size, int32_t dy, int32_t dx) { toDn(m68Cmp, size, eaDn(dy), dx); }
void m68CmpAnDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Cmp, size, eaAn(ay), dx); }
void m68CmpIndDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Cmp, size, eaInd(ay), dx); }
void m68CmpIncDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Cmp, size, eaInc(ay), dx); }
void m68CmpDecDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Cmp, size, eaDec(ay), dx); }
void m68CmpDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { toDn(m68Cmp, size, eaDisp(ay, d16), dx); }
void m68CmpIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  toDn(m68Cmp, size, eaIdx(ay, xn, scale, d8), dx);
}

// CMPA compares all 32 bits of the address register even at word size, after sign-extending the
// source. A word source of 0xFFFF is therefore compared as 0xFFFFFFFF.
void m68CmpaDnAn(int32_t size, int32_t dy, int32_t ax) { toAn(m68Cmp, size, eaDn(dy), ax); }
void m68CmpaAnAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Cmp, size, eaAn(ay), ax); }
void m68CmpaIndAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Cmp, size, eaInd(ay), ax); }
void m68CmpaIncAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Cmp, size, eaInc(ay), ax); }
void m68CmpaDecAn(int32_t size, int32_t ay, int32_t ax) { toAn(m68Cmp, size, eaDec(ay), ax); }
void m68CmpaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax) { toAn(m68Cmp, size, eaDisp(ay, d16), ax); }
void m68CmpaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  toAn(m68Cmp, size, eaIdx(ay, xn, scale, d8), ax);
}

// The zero case turns into TST inside cmpiTo, so these may emit an instruction with no immediate
// word at all.
void m68CmpiLImmDn(int32_t value, int32_t dx) { cmpiTo(2, value, eaDn(dx)); }
void m68CmpiWImmDn(int32_t value, int32_t dx) { cmpiTo(1, value, eaDn(dx)); }
void m68CmpiBImmDn(int32_t value, int32_t dx) { cmpiTo(0, value, eaDn(dx)); }
void m68CmpiLImmInd(int32_t value, int32_t ax) { cmpiTo(2, value, eaInd(ax)); }
void m68CmpiWImmInd(int32_t value, int32_t ax) { cmpiTo(1, value, eaInd(ax)); }
void m68CmpiBImmInd(int32_t value, int32_t ax) { cmpiTo(0, value, eaInd(ax)); }
void m68CmpiLImmInc(int32_t value, int32_t ax) { cmpiTo(2, value, eaInc(ax)); }
void m68CmpiWImmInc(int32_t value, int32_t ax) { cmpiTo(1, value, eaInc(ax)); }
void m68CmpiBImmInc(int32_t value, int32_t ax) { cmpiTo(0, value, eaInc(ax)); }
void m68CmpiLImmDec(int32_t value, int32_t ax) { cmpiTo(2, value, eaDec(ax)); }
void m68CmpiWImmDec(int32_t value, int32_t ax) { cmpiTo(1, value, eaDec(ax)); }
void m68CmpiLImmDisp(int32_t value, int32_t ax, int32_t d16) { cmpiTo(2, value, eaDisp(ax, d16)); }
void m68CmpiWImmDisp(int32_t value, int32_t ax, int32_t d16) { cmpiTo(1, value, eaDisp(ax, d16)); }
void m68CmpiBImmDisp(int32_t value, int32_t ax, int32_t d16) { cmpiTo(0, value, eaDisp(ax, d16)); }
void m68CmpiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  cmpiTo(2, value, eaIdx(ax, xn, scale, d8));
}
void m68CmpiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  cmpiTo(1, value, eaIdx(ax, xn, scale, d8));
}
void m68CmpiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  cmpiTo(0, value, eaIdx(ax, xn, scale, d8));
}

// NEG replaces the operand with zero minus itself. Carry is set unless the operand was zero.
void m68NegDn(int32_t size, int32_t dx) { unaryTo(m68Neg, size, eaDn(dx)); }
void m68NegInd(int32_t size, int32_t ax) { unaryTo(m68Neg, size, eaInd(ax)); }
void m68NegInc(int32_t size, int32_t ax) { unaryTo(m68Neg, size, eaInc(ax)); }
void m68NegDec(int32_t size, int32_t ax) { unaryTo(m68Neg, size, eaDec(ax)); }
void m68NegDisp(int32_t size, int32_t ax, int32_t d16) { unaryTo(m68Neg, size, eaDisp(ax, d16)); }
void m68NegIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  unaryTo(m68Neg, size, eaIdx(ax, xn, scale, d8));
}

// NEGX also subtracts the X flag, and it clears Z on a nonzero result but never sets it. To negate
// a 64-bit value, apply NEG to the low long first and NEGX to the high long next; Z then describes
// the whole number.
void m68NegxDn(int32_t size, int32_t dx) { unaryTo(m68Negx, size, eaDn(dx)); }
void m68NegxInd(int32_t size, int32_t ax) { unaryTo(m68Negx, size, eaInd(ax)); }
void m68NegxInc(int32_t size, int32_t ax) { unaryTo(m68Negx, size, eaInc(ax)); }
void m68NegxDec(int32_t size, int32_t ax) { unaryTo(m68Negx, size, eaDec(ax)); }
void m68NegxDisp(int32_t size, int32_t ax, int32_t d16) { unaryTo(m68Negx, size, eaDisp(ax, d16)); }
void m68NegxIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  unaryTo(m68Negx, size, eaIdx(ax, xn, scale, d8));
}

// NOT flips the bits without adding one, so a byte 0x0F becomes 0xF0, where NEG would give 0xF1.
void m68NotDn(int32_t size, int32_t dx) { unaryTo(m68Not, size, eaDn(dx)); }
void m68NotInd(int32_t size, int32_t ax) { unaryTo(m68Not, size, eaInd(ax)); }
void m68NotInc(int32_t size, int32_t ax) { unaryTo(m68Not, size, eaInc(ax)); }
void m68NotDec(int32_t size, int32_t ax) { unaryTo(m68Not, size, eaDec(ax)); }
void m68NotDisp(int32_t size, int32_t ax, int32_t d16) { unaryTo(m68Not, size, eaDisp(ax, d16)); }
void m68NotIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  unaryTo(m68Not, size, eaIdx(ax, xn, scale, d8));
}

void m68TstDn(int32_t size, int32_t dx) { unaryTo(m68Tst, size, eaDn(dx)); }
// Testing an address register directly needs a 68020 or later and exists for word and long sizes.
// m68CmpaLImmAn relies on this form.
void m68TstAn(int32_t size, int32_t ax) { unaryTo(m68Tst, size, eaAn(ax)); }
void m68TstInd(int32_t size, int32_t ax) { unaryTo(m68Tst, size, eaInd(ax)); }
void m68TstInc(int32_t size, int32_t ax) { unaryTo(m68Tst, size, eaInc(ax)); }
void m68TstDec(int32_t size, int32_t ax) { unaryTo(m68Tst, size, eaDec(ax)); }
void m68TstDisp(int32_t size, int32_t ax, int32_t d16) { unaryTo(m68Tst, size, eaDisp(ax, d16)); }
void m68TstIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  unaryTo(m68Tst, size, eaIdx(ax, xn, scale, d8));
}

// These cover memory destinations. Clearing a register goes through m68ClrDn and m68ClrAn below,
// which choose other instructions where CLR does not fit.
void m68ClrInd(int32_t size, int32_t ax) { unaryTo(m68Clr, size, eaInd(ax)); }
void m68ClrInc(int32_t size, int32_t ax) { unaryTo(m68Clr, size, eaInc(ax)); }
void m68ClrDec(int32_t size, int32_t ax) { unaryTo(m68Clr, size, eaDec(ax)); }
void m68ClrDisp(int32_t size, int32_t ax, int32_t d16) { unaryTo(m68Clr, size, eaDisp(ax, d16)); }
void m68ClrIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  unaryTo(m68Clr, size, eaIdx(ax, xn, scale, d8));
}

// The first argument to mulL selects signed arithmetic. With size64 set the 64-bit product is
// split across dh and dl, which should then be different registers; with it clear, dl alone
// receives the low 32 bits.
void m68MulsLDnDn(int32_t size64, int32_t dy, int32_t dh, int32_t dl) { mulL(1, size64, eaDn(dy), dh, dl); }
void m68MulsLIndDn(int32_t size64, int32_t ay, int32_t dh, int32_t dl) { mulL(1, size64, eaInd(ay), dh, dl); }
void m68MulsLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dh, int32_t dl) {
  mulL(1, size64, eaDisp(ay, d16), dh, dl);
}

// The low 32 bits equal those of the signed multiply; the high half and the overflow flag differ.
// For example, 0xFFFFFFFF times 2 has a high half of 1 unsigned and 0xFFFFFFFF signed.
void m68MuluLDnDn(int32_t size64, int32_t dy, int32_t dh, int32_t dl) { mulL(0, size64, eaDn(dy), dh, dl); }
void m68MuluLIndDn(int32_t size64, int32_t ay, int32_t dh, int32_t dl) { mulL(0, size64, eaInd(ay), dh, dl); }
void m68MuluLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dh, int32_t dl) {
  mulL(0, size64, eaDisp(ay, d16), dh, dl);
}

// The register order is remainder, then quotient. A zero divisor raises the processor's divide
// trap at run time, and a quotient too large for 32 bits sets V and leaves the registers
// unchanged.
void m68DivsLDnDn(int32_t size64, int32_t dy, int32_t dr, int32_t dq) { divL(1, size64, eaDn(dy), dr, dq); }
void m68DivsLIndDn(int32_t size64, int32_t ay, int32_t dr, int32_t dq) { divL(1, size64, eaInd(ay), dr, dq); }
void m68DivsLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dr, int32_t dq) {
  divL(1, size64, eaDisp(ay, d16), dr, dq);
}

void m68DivuLDnDn(int32_t size64, int32_t dy, int32_t dr, int32_t dq) { divL(0, size64, eaDn(dy), dr, dq); }
void m68DivuLIndDn(int32_t size64, int32_t ay, int32_t dr, int32_t dq) { divL(0, size64, eaInd(ay), dr, dq); }
void m68DivuLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dr, int32_t dq) {
  divL(0, size64, eaDisp(ay, d16), dr, dq);
}

// The word multiply takes the low 16 bits of both operands and writes a 32-bit product over the
// whole of dx, so its old upper half is lost.
void m68MulsWDnDn(int32_t dy, int32_t dx) { wordToDn(m68MulsW, eaDn(dy), dx); }
void m68MulsWIndDn(int32_t ay, int32_t dx) { wordToDn(m68MulsW, eaInd(ay), dx); }
void m68MulsWDispDn(int32_t ay, int32_t d16, int32_t dx) { wordToDn(m68MulsW, eaDisp(ay, d16), dx); }
// The immediate is one word. A value of 1 is not skipped as in the long form, since the
// instruction still replaces dx with its sign-extended low word.
void m68MulsWImmDn(int32_t value, int32_t dx) { wordToDn(m68MulsW, eaImm(1, value), dx); }

void m68MuluWDnDn(int32_t dy, int32_t dx) { wordToDn(m68MuluW, eaDn(dy), dx); }
void m68MuluWIndDn(int32_t ay, int32_t dx) { wordToDn(m68MuluW, eaInd(ay), dx); }
void m68MuluWDispDn(int32_t ay, int32_t d16, int32_t dx) { wordToDn(m68MuluW, eaDisp(ay, d16), dx); }
void m68MuluWImmDn(int32_t value, int32_t dx) { wordToDn(m68MuluW, eaImm(1, value), dx); }

// The word divide takes all 32 bits of dx as dividend and leaves the quotient in the low word and
// the remainder in the high word. Dividing 17 by 5 leaves 0x00020003.
void m68DivsWDnDn(int32_t dy, int32_t dx) { wordToDn(m68DivsW, eaDn(dy), dx); }
void m68DivsWIndDn(int32_t ay, int32_t dx) { wordToDn(m68DivsW, eaInd(ay), dx); }
void m68DivsWDispDn(int32_t ay, int32_t d16, int32_t dx) { wordToDn(m68DivsW, eaDisp(ay, d16), dx); }
void m68DivsWImmDn(int32_t value, int32_t dx) { wordToDn(m68DivsW, eaImm(1, value), dx); }

void m68DivuWDnDn(int32_t dy, int32_t dx) { wordToDn(m68DivuW, eaDn(dy), dx); }
void m68DivuWIndDn(int32_t ay, int32_t dx) { wordToDn(m68DivuW, eaInd(ay), dx); }
void m68DivuWDispDn(int32_t ay, int32_t d16, int32_t dx) { wordToDn(m68DivuW, eaDisp(ay, d16), dx); }
void m68DivuWImmDn(int32_t value, int32_t dx) { wordToDn(m68DivuW, eaImm(1, value), dx); }

void m68AddaLImmAn(int32_t value, int32_t ax) {
  if (isQuick(value))
    m68AddqImmAn(2, value, ax);
  else if (inWordRange(value, 32767))
    m68LeaDispAn(ax, value, ax);
  else
    toAn(m68Add, 2, eaImm(2, value), ax);
}

// No LEA step is needed here, because ADDA.W with its one immediate word is already as short as
// LEA. ADDQ.W to an address register changes all 32 bits, so it matches ADDA.W.
void m68AddaWImmAn(int32_t value, int32_t ax) {
  if (isQuick(value))
    m68AddqImmAn(1, value, ax);
  else
    toAn(m68Add, 1, eaImm(1, value), ax);
}

// LEA can only add, so the value is negated: subtracting 1000 becomes LEA -1000(An),An. The
// negated value must also fit the signed 16-bit displacement; -32768 would become 32768, which
// does not.
void m68SubaLImmAn(int32_t value, int32_t ax) {
  if (isQuick(value))
    m68SubqImmAn(2, value, ax);
  else if (inWordRange(value, 32767))
    m68LeaDispAn(ax, -value, ax);
  else
    toAn(m68Sub, 2, eaImm(2, value), ax);
}

void m68SubaWImmAn(int32_t value, int32_t ax) {
  if (isQuick(value))
    m68SubqImmAn(1, value, ax);
  else
    toAn(m68Sub, 1, eaImm(1, value), ax);
}

// TST.L on the address register sets the same flags as a long compare with zero and saves the four
// immediate bytes.
void m68CmpaLImmAn(int32_t value, int32_t ax) {
  if (value == 0)
    m68TstAn(2, ax);
  else
    toAn(m68Cmp, 2, eaImm(2, value), ax);
}

void m68CmpaWImmAn(int32_t value, int32_t ax) {
  if (value == 0)
    m68TstAn(1, ax);
  else
    toAn(m68Cmp, 1, eaImm(1, value), ax);
}

// The third argument selects the operand kind: 0 for data registers, 1 for predecremented memory.
// ADDX adds the X flag, so multi-word sums must start at the least significant part.
void m68AddxDnDn(int32_t size, int32_t dy, int32_t dx) { m68Addx(dx, size, 0, dy); }
// Both pointers step down before use, so for a big-endian multi-word number they start just past
// the low end and move toward the high end.
void m68AddxDecDec(int32_t size, int32_t ay, int32_t ax) { m68Addx(ax, size, 1, ay); }
void m68SubxDnDn(int32_t size, int32_t dy, int32_t dx) { m68Subx(dx, size, 0, dy); }
void m68SubxDecDec(int32_t size, int32_t ay, int32_t ax) { m68Subx(ax, size, 1, ay); }

// Built by hand: ax goes in bits 9 to 11, the size index in bits 6 and 7, ay in bits 0 to 2. Long
// size with ay = 1 and ax = 0 gives 0xB108 | 0x80 | 1 = 0xB189. The flags come from the ax operand
// minus the ay operand, and both pointers advance.
void m68Cmpm(int32_t size, int32_t ay, int32_t ax) {
  putWord(static_cast<int32_t>(0xB108 | field(ax, 3, 9) | sizeIndex(size) << 6 | field(ay, 3, 0)));
}

// Writes opcode and extension word as one long. The address-indirect mode is fixed in 0x00D0, and
// rn takes four bits so that 8 to 15 name address registers. Word size with an = 2 and rn = 3
// gives 0x02D23000. At run time carry reports a register outside the pair of bounds in memory.
void m68Cmp2(int32_t size, int32_t an, int32_t rn) {
  putLong(static_cast<int32_t>((0x00D0 | sizeIndex(size) << 9 | field(an, 3, 0)) << 16 | field(rn, 4, 12)));
}

// Accepts data and address registers: bit 3 marks an address register, so 10 goes to m68ClrAn. A
// long clear uses MOVEQ #0, which sets the same flags as CLR.L. Byte and word must keep CLR, since
// MOVEQ would wipe the upper bits too.
void m68ClrDn(int32_t size, int32_t dx) {
  if ((dx & 8) != 0)
    m68ClrAn(size, dx);
  else if (sizeIndex(size) == 2)
    m68MoveqImmDn(0, dx);
  else
    unaryTo(m68Clr, size, eaDn(dx));
}

// CLR cannot target an address register, so the register is subtracted from itself. The size is
// ignored and all 32 bits become zero; unlike CLR, this leaves the condition codes untouched.
void m68ClrAn(int32_t, int32_t ax) { toAn(m68Sub, 2, eaAn(ax), ax); }

// May emit nothing at all, when value is 1 and a 32-bit product is asked for, so callers cannot
// count on an instruction being there or on fresh flags.
void m68MulsLImmDn(int32_t size64, int32_t value, int32_t dh, int32_t dl) {
  if (!mulByOneIsNothing(size64, value)) mulL(1, size64, eaImm(2, value), dh, dl);
}
void m68MuluLImmDn(int32_t size64, int32_t value, int32_t dh, int32_t dl) {
  if (!mulByOneIsNothing(size64, value)) mulL(0, size64, eaImm(2, value), dh, dl);
}
// Skips a division by 1 when no separate remainder or high dividend half is involved. A value of 0
// is still encoded and traps when executed.
void m68DivsLImmDn(int32_t size64, int32_t value, int32_t dr, int32_t dq) {
  if (!divByOneIsNothing(size64, value, dr, dq)) divL(1, size64, eaImm(2, value), dr, dq);
}
void m68DivuLImmDn(int32_t size64, int32_t value, int32_t dr, int32_t dq) {
  if (!divByOneIsNothing(size64, value, dr, dq)) divL(0, size64, eaImm(2, value), dr, dq);
}

// Extends the low byte to a word and leaves the upper half of the register alone: 0x12340080
// becomes 0x1234FF80.
void m68ExtWDn(int32_t dn) { putWord(static_cast<int32_t>(0x4880 | field(dn, 3, 0))); }
// Extends the low word to 32 bits. Starting from a byte, m68ExtWDn must run first.
void m68ExtLDn(int32_t dn) { putWord(static_cast<int32_t>(0x48C0 | field(dn, 3, 0))); }
// Goes from byte to long in one instruction, replacing the EXT.W and EXT.L pair, and needs a 68020
// or later. For D3 the word is 0x49C3.
void m68ExtbLDn(int32_t dn) { putWord(static_cast<int32_t>(0x49C0 | field(dn, 3, 0))); }

}  // namespace qel
