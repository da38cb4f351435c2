// Logic, shift and rotate instructions: AND, OR, EOR and their immediate
// forms, the eight shifts and rotates of a data register, SWAP.
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using namespace enc68k;

// In the AND and OR families the data register dx is both second operand and destination. The
// source is read at the given size, and a byte or word operation leaves the upper bits of dx as
// they were.
void m68AndDnDn(int32_t size, int32_t dy, int32_t dx) { toDn(m68And, size, eaDn(dy), dx); }
void m68AndIndDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68And, size, eaInd(ay), dx); }
// The address register steps by the operand size: 1, 2 or 4 bytes, except that a byte through A7
// steps by 2 to keep the stack aligned.
void m68AndIncDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68And, size, eaInc(ay), dx); }
void m68AndDecDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68And, size, eaDec(ay), dx); }
void m68AndDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { toDn(m68And, size, eaDisp(ay, d16), dx); }
// The index form adds ay, the scaled xn and the signed displacement d8; d8 has eight bits, so it
// spans -128 to 127.
void m68AndIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  toDn(m68And, size, eaIdx(ay, xn, scale, d8), dx);
}

void m68OrDnDn(int32_t size, int32_t dy, int32_t dx) { toDn(m68Or, size, eaDn(dy), dx); }
void m68OrIndDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Or, size, eaInd(ay), dx); }
void m68OrIncDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Or, size, eaInc(ay), dx); }
void m68OrDecDn(int32_t size, int32_t ay, int32_t dx) { toDn(m68Or, size, eaDec(ay), dx); }
void m68OrDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { toDn(m68Or, size, eaDisp(ay, d16), dx); }
void m68OrIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  toDn(m68Or, size, eaIdx(ay, xn, scale, d8), dx);
}

// EOR exists only with a data register as source, so even the register to register form goes
// through fromDn with dx as the effective address. There is no memory to register form to match
// those of AND and OR.
void m68EorDnDn(int32_t size, int32_t dy, int32_t dx) { fromDn(m68Eor, size, dy, eaDn(dx)); }
void m68EorDnInd(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Eor, size, dy, eaInd(ax)); }
void m68EorDnInc(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Eor, size, dy, eaInc(ax)); }
void m68EorDnDec(int32_t size, int32_t dy, int32_t ax) { fromDn(m68Eor, size, dy, eaDec(ax)); }
void m68EorDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16) { fromDn(m68Eor, size, dy, eaDisp(ax, d16)); }
void m68EorDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  fromDn(m68Eor, size, dy, eaIdx(ax, xn, scale, d8));
}

// From here on the second argument of immTo is the operand size: 0 byte, 1 word, 2 long. A byte
// immediate on a data register changes bits 7-0 only. The long and word forms for a data register
// stand further down because they may choose another instruction.
void m68AndiBImmDn(int32_t value, int32_t dx) { immTo(m68Andi, 0, value, eaDn(dx)); }
void m68AndiLImmInd(int32_t value, int32_t ax) { immTo(m68Andi, 2, value, eaInd(ax)); }
void m68AndiWImmInd(int32_t value, int32_t ax) { immTo(m68Andi, 1, value, eaInd(ax)); }
void m68AndiBImmInd(int32_t value, int32_t ax) { immTo(m68Andi, 0, value, eaInd(ax)); }
void m68AndiLImmInc(int32_t value, int32_t ax) { immTo(m68Andi, 2, value, eaInc(ax)); }
void m68AndiLImmDec(int32_t value, int32_t ax) { immTo(m68Andi, 2, value, eaDec(ax)); }
// In the instruction the immediate comes before the displacement of the destination, although both
// follow the opcode word.
void m68AndiLImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Andi, 2, value, eaDisp(ax, d16)); }
void m68AndiWImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Andi, 1, value, eaDisp(ax, d16)); }
void m68AndiBImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Andi, 0, value, eaDisp(ax, d16)); }
void m68AndiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Andi, 2, value, eaIdx(ax, xn, scale, d8));
}
void m68AndiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Andi, 1, value, eaIdx(ax, xn, scale, d8));
}
void m68AndiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Andi, 0, value, eaIdx(ax, xn, scale, d8));
}

// ORI has no shorter replacement here, so each size is emitted as asked, whatever the value.
void m68OriLImmDn(int32_t value, int32_t dx) { immTo(m68Ori, 2, value, eaDn(dx)); }
void m68OriWImmDn(int32_t value, int32_t dx) { immTo(m68Ori, 1, value, eaDn(dx)); }
void m68OriBImmDn(int32_t value, int32_t dx) { immTo(m68Ori, 0, value, eaDn(dx)); }
void m68OriLImmInd(int32_t value, int32_t ax) { immTo(m68Ori, 2, value, eaInd(ax)); }
void m68OriWImmInd(int32_t value, int32_t ax) { immTo(m68Ori, 1, value, eaInd(ax)); }
void m68OriBImmInd(int32_t value, int32_t ax) { immTo(m68Ori, 0, value, eaInd(ax)); }
void m68OriLImmInc(int32_t value, int32_t ax) { immTo(m68Ori, 2, value, eaInc(ax)); }
void m68OriLImmDec(int32_t value, int32_t ax) { immTo(m68Ori, 2, value, eaDec(ax)); }
void m68OriLImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Ori, 2, value, eaDisp(ax, d16)); }
void m68OriWImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Ori, 1, value, eaDisp(ax, d16)); }
void m68OriBImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Ori, 0, value, eaDisp(ax, d16)); }
void m68OriLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Ori, 2, value, eaIdx(ax, xn, scale, d8));
}
void m68OriWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Ori, 1, value, eaIdx(ax, xn, scale, d8));
}
void m68OriBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Ori, 0, value, eaIdx(ax, xn, scale, d8));
}

// EORI with all ones inverts the operand at that size; the byte form with 0xFF flips bits 7-0 and
// keeps the rest.
void m68EoriLImmDn(int32_t value, int32_t dx) { immTo(m68Eori, 2, value, eaDn(dx)); }
void m68EoriWImmDn(int32_t value, int32_t dx) { immTo(m68Eori, 1, value, eaDn(dx)); }
void m68EoriBImmDn(int32_t value, int32_t dx) { immTo(m68Eori, 0, value, eaDn(dx)); }
void m68EoriLImmInd(int32_t value, int32_t ax) { immTo(m68Eori, 2, value, eaInd(ax)); }
void m68EoriWImmInd(int32_t value, int32_t ax) { immTo(m68Eori, 1, value, eaInd(ax)); }
void m68EoriBImmInd(int32_t value, int32_t ax) { immTo(m68Eori, 0, value, eaInd(ax)); }
void m68EoriLImmInc(int32_t value, int32_t ax) { immTo(m68Eori, 2, value, eaInc(ax)); }
void m68EoriWImmInc(int32_t value, int32_t ax) { immTo(m68Eori, 1, value, eaInc(ax)); }
void m68EoriLImmDec(int32_t value, int32_t ax) { immTo(m68Eori, 2, value, eaDec(ax)); }
void m68EoriWImmDec(int32_t value, int32_t ax) { immTo(m68Eori, 1, value, eaDec(ax)); }
void m68EoriLImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Eori, 2, value, eaDisp(ax, d16)); }
void m68EoriWImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Eori, 1, value, eaDisp(ax, d16)); }
void m68EoriBImmDisp(int32_t value, int32_t ax, int32_t d16) { immTo(m68Eori, 0, value, eaDisp(ax, d16)); }
void m68EoriLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Eori, 2, value, eaIdx(ax, xn, scale, d8));
}
void m68EoriWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Eori, 1, value, eaIdx(ax, xn, scale, d8));
}
void m68EoriBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  immTo(m68Eori, 0, value, eaIdx(ax, xn, scale, d8));
}

// The arguments follow the fields of the shift opcode from high to low: count or count register,
// direction (1 left), size, count source (1 register), kind (0 arithmetic, 1 logical, 2 rotate
// through X, 3 rotate), and the register shifted. The processor takes a register count modulo 64.
void m68AslDnDn(int32_t size, int32_t dc, int32_t dn) { m68Asd(dc, 1, size, 1, 0, dn); }
// An immediate count has a three-bit field in which 0 stands for 8, so only 1 to 8 can be
// expressed; larger shifts need a count register. ASL.L #3,D2 encodes as E782.
void m68AslImmDn(int32_t size, int32_t count, int32_t dn) { m68Asd(count, 1, size, 0, 0, dn); }

// The arithmetic right shift copies the sign bit in: -8 shifted by 1 gives -4. m68LsrDnDn shifts
// in zeros and suits unsigned values.
void m68AsrDnDn(int32_t size, int32_t dc, int32_t dn) { m68Asd(dc, 0, size, 1, 0, dn); }
void m68AsrImmDn(int32_t size, int32_t count, int32_t dn) { m68Asd(count, 0, size, 0, 0, dn); }

// Gives the same result bits as ASL; the two differ in the V flag, which ASL sets when the sign
// bit changes on the way and LSL clears.
void m68LslDnDn(int32_t size, int32_t dc, int32_t dn) { m68Lsd(dc, 1, size, 1, 1, dn); }
void m68LslImmDn(int32_t size, int32_t count, int32_t dn) { m68Lsd(count, 1, size, 0, 1, dn); }

void m68LsrDnDn(int32_t size, int32_t dc, int32_t dn) { m68Lsd(dc, 0, size, 1, 1, dn); }
void m68LsrImmDn(int32_t size, int32_t count, int32_t dn) { m68Lsd(count, 0, size, 0, 1, dn); }

// Plain rotates leave the X flag alone, unlike the ROXL and ROXR forms below.
void m68RolDnDn(int32_t size, int32_t dc, int32_t dn) { m68Rod(dc, 1, size, 1, 3, dn); }
void m68RolImmDn(int32_t size, int32_t count, int32_t dn) { m68Rod(count, 1, size, 0, 3, dn); }

void m68RorDnDn(int32_t size, int32_t dc, int32_t dn) { m68Rod(dc, 0, size, 1, 3, dn); }
void m68RorImmDn(int32_t size, int32_t count, int32_t dn) { m68Rod(count, 0, size, 0, 3, dn); }

// The X flag is part of the ring, so a long rotates as 33 bits and the result depends on the X
// left by earlier code.
void m68RoxlDnDn(int32_t size, int32_t dc, int32_t dn) { m68Roxd(dc, 1, size, 1, 2, dn); }
void m68RoxlImmDn(int32_t size, int32_t count, int32_t dn) { m68Roxd(count, 1, size, 0, 2, dn); }

void m68RoxrDnDn(int32_t size, int32_t dc, int32_t dn) { m68Roxd(dc, 0, size, 1, 2, dn); }
void m68RoxrImmDn(int32_t size, int32_t count, int32_t dn) { m68Roxd(count, 0, size, 0, 2, dn); }

// Masks that only clear the low byte or low word become a two-byte CLR.B or CLR.W in place of the
// six-byte ANDI.L. With 0xFFFFFF00, 0x12345678 becomes 0x12345600 either way. The flags differ:
// CLR always sets Z, whatever the upper part of the register holds.
void m68AndiLImmDn(int32_t value, int32_t dx) {
  if (static_cast<uint32_t>(value) == 0xFFFFFF00)
    unaryTo(m68Clr, 0, eaDn(dx));
  else if (static_cast<uint32_t>(value) == 0xFFFF0000)
    unaryTo(m68Clr, 1, eaDn(dx));
  else
    immTo(m68Andi, 2, value, eaDn(dx));
}

void m68AndiWImmDn(int32_t value, int32_t dx) {
  // Only the low 16 bits count for a word operation, so the mask is applied first: a sign-extended
  // -256 (0xFFFFFF00) matches just as 0xFF00 does. The upper half of dx is untouched on both
  // paths.
  if ((value & 0xFFFF) == 0xFF00)
    unaryTo(m68Clr, 0, eaDn(dx));
  else
    immTo(m68Andi, 1, value, eaDn(dx));
}

// Exchanges the two 16-bit halves: 0x12345678 becomes 0x56781234. The opcode shares its base
// 0x4840 with PEA, with the mode bits left at zero; SWAP D3 is 0x4843.
void m68Swap(int32_t dn) { putWord(static_cast<int32_t>(0x4840 | field(dn, 3, 0))); }

}  // namespace qel
