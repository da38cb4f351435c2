// Moves and addresses: MOVE, MOVEA, MOVEQ, MOVEM, LEA, PEA, EXG.
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using namespace enc68k;

namespace {

// The destination of MOVE is the reversed field of bits 11-6; its data
// register is 0-7.
void move(int32_t size, const Ea& src, const Ea& dst) {
  // MOVE has its own size code (1 byte, 3 word, 2 long), hence moveSizeField instead of the plain
  // index. The destination passes its register before its mode: MOVE.L D1,(A2) is 0x2481.
  m68Move(static_cast<int32_t>(moveSizeField(size)), dst.reg(), dst.mode(), src.mode(), src.reg());
  // Source extension words must precede those of the destination: MOVE.L 4(A0),8(A1) is 2368 0004
  // 0008. Swapped, the two displacements would trade places.
  putExt(src);
  putExt(dst);
}

// MOVEA has no byte form; a byte size is taken as word.
void movea(int32_t size, const Ea& src, int32_t ax) {
  // Mode 1 in the destination field is what makes a MOVE a MOVEA. A word source is sign-extended
  // to all 32 bits of the register, and the flags stay as they were.
  m68Move(sizeIndex(size) == 2 ? 2 : 3, ax, 1, src.mode(), src.reg());
  putExt(src);
}

// Zero is written with CLR, which sets the same flags as moving zero but carries no immediate
// words: CLR.L D0 takes two bytes where MOVE.L #0,D0 takes six. CLR has no address register form,
// so dst must not be one.
void moveImm(int32_t size, int32_t value, const Ea& dst) {
  if (value == 0) return unaryTo(m68Clr, size, dst);
  m68MoveImm(size, dst.reg(), dst.mode(), value);
  // The immediate is the source operand, so its words come before the destination's extension
  // words.
  putExt(dst);
}

// Loads the address itself without reading memory and leaves the flags alone. The source must be a
// mode that names a fixed address; registers, (An)+ and -(An) are not allowed.
void lea(const Ea& src, int32_t am) {
  m68Lea(am, src.mode(), src.reg());
  putExt(src);
}

void pea(const Ea& src) {
  // The mode bits must not be zero: 0x4840 with a data register is SWAP. PEA (A0) is 0x4850.
  putWord(static_cast<int32_t>(0x4840 | src.fieldBits));
  putExt(src);
}

// MOVEM: bit 10 the direction (1 memory to registers), bit 6 the size.
void movem(uint32_t op, int32_t size, const Ea& ea, int32_t mask) {
  putWord(static_cast<int32_t>(op | (sizeIndex(size) == 2 ? 1u : 0u) << 6 | ea.fieldBits));
  // The mask comes directly after the opcode word, ahead of any extension words, and goes out as
  // given. Its bit order depends on the mode: bit 0 is D0 normally but A7 for -(An), so the caller
  // must pass a mask made for the mode it uses.
  putWord(mask);
  putExt(ea);
}

}  // namespace

void m68MoveDnDn(int32_t size, int32_t dy, int32_t dx) { move(size, eaDn(dy), eaDn(dx & 7)); }
void m68MoveDnInd(int32_t size, int32_t dy, int32_t ax) { move(size, eaDn(dy), eaInd(ax)); }
void m68MoveDnInc(int32_t size, int32_t dy, int32_t ax) { move(size, eaDn(dy), eaInc(ax)); }
// With A7 this is a push. A byte pushed through A7 still moves it by 2, which keeps the stack
// pointer even.
void m68MoveDnDec(int32_t size, int32_t dy, int32_t ax) { move(size, eaDn(dy), eaDec(ax)); }
void m68MoveDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16) { move(size, eaDn(dy), eaDisp(ax, d16)); }
void m68MoveDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaDn(dy), eaIdx(ax, xn, scale, d8));
}
// An address register can be the source at word or long size only; MOVE has no byte form for it.
void m68MoveAnDn(int32_t size, int32_t ay, int32_t dx) { move(size, eaAn(ay), eaDn(dx & 7)); }
void m68MoveAnInd(int32_t size, int32_t ay, int32_t ax) { move(size, eaAn(ay), eaInd(ax)); }
void m68MoveAnInc(int32_t size, int32_t ay, int32_t ax) { move(size, eaAn(ay), eaInc(ax)); }
void m68MoveAnDec(int32_t size, int32_t ay, int32_t ax) { move(size, eaAn(ay), eaDec(ax)); }
void m68MoveAnDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16) { move(size, eaAn(ay), eaDisp(ax, d16)); }
void m68MoveAnIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaAn(ay), eaIdx(ax, xn, scale, d8));
}
void m68MoveIndDn(int32_t size, int32_t ay, int32_t dx) { move(size, eaInd(ay), eaDn(dx & 7)); }
void m68MoveIndInd(int32_t size, int32_t ay, int32_t ax) { move(size, eaInd(ay), eaInd(ax)); }
void m68MoveIndInc(int32_t size, int32_t ay, int32_t ax) { move(size, eaInd(ay), eaInc(ax)); }
void m68MoveIndDec(int32_t size, int32_t ay, int32_t ax) { move(size, eaInd(ay), eaDec(ax)); }
void m68MoveIndDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16) { move(size, eaInd(ay), eaDisp(ax, d16)); }
void m68MoveIndIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaInd(ay), eaIdx(ax, xn, scale, d8));
}
void m68MoveIncDn(int32_t size, int32_t ay, int32_t dx) { move(size, eaInc(ay), eaDn(dx & 7)); }
void m68MoveIncInd(int32_t size, int32_t ay, int32_t ax) { move(size, eaInc(ay), eaInd(ax)); }
// The source is read and stepped before the destination is addressed. If both are the same
// register, the value lands one operand further on and the register advances twice.
void m68MoveIncInc(int32_t size, int32_t ay, int32_t ax) { move(size, eaInc(ay), eaInc(ax)); }
void m68MoveIncDec(int32_t size, int32_t ay, int32_t ax) { move(size, eaInc(ay), eaDec(ax)); }
// With A7 as source this is a pop into a variable; unlinkExceptFrame uses it to restore the
// handler state in reverse order of the pushes in prochead. A destination based on the same
// register sees it already incremented.
void m68MoveIncDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16) { move(size, eaInc(ay), eaDisp(ax, d16)); }
void m68MoveIncIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaInc(ay), eaIdx(ax, xn, scale, d8));
}
void m68MoveDecDn(int32_t size, int32_t ay, int32_t dx) { move(size, eaDec(ay), eaDn(dx & 7)); }
void m68MoveDecInd(int32_t size, int32_t ay, int32_t ax) { move(size, eaDec(ay), eaInd(ax)); }
void m68MoveDecInc(int32_t size, int32_t ay, int32_t ax) { move(size, eaDec(ay), eaInc(ax)); }
void m68MoveDecDec(int32_t size, int32_t ay, int32_t ax) { move(size, eaDec(ay), eaDec(ax)); }
void m68MoveDecDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16) { move(size, eaDec(ay), eaDisp(ax, d16)); }
void m68MoveDecIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaDec(ay), eaIdx(ax, xn, scale, d8));
}
void m68MoveDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx) { move(size, eaDisp(ay, d16), eaDn(dx & 7)); }
void m68MoveDispInd(int32_t size, int32_t ay, int32_t d16, int32_t ax) { move(size, eaDisp(ay, d16), eaInd(ax)); }
void m68MoveDispInc(int32_t size, int32_t ay, int32_t d16, int32_t ax) { move(size, eaDisp(ay, d16), eaInc(ax)); }
void m68MoveDispDec(int32_t size, int32_t ay, int32_t d16, int32_t ax) { move(size, eaDisp(ay, d16), eaDec(ax)); }
void m68MoveDispDisp(int32_t size, int32_t ay, int32_t d16Y, int32_t ax, int32_t d16X) {
  move(size, eaDisp(ay, d16Y), eaDisp(ax, d16X));
}
void m68MoveDispIdx(int32_t size, int32_t ay, int32_t d16, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaDisp(ay, d16), eaIdx(ax, xn, scale, d8));
}
void m68MoveIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx) {
  move(size, eaIdx(ay, xn, scale, d8), eaDn(dx & 7));
}
void m68MoveIdxInd(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  move(size, eaIdx(ay, xn, scale, d8), eaInd(ax));
}
void m68MoveIdxInc(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  move(size, eaIdx(ay, xn, scale, d8), eaInc(ax));
}
void m68MoveIdxDec(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  move(size, eaIdx(ay, xn, scale, d8), eaDec(ax));
}
void m68MoveIdxDisp(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax, int32_t d16) {
  move(size, eaIdx(ay, xn, scale, d8), eaDisp(ax, d16));
}
// Each side brings its own index extension word, the source's first.
void m68MoveIdxIdx(int32_t size, int32_t ay, int32_t xnY, int32_t scaleY, int32_t d8Y, int32_t ax, int32_t xnX,
                   int32_t scaleX, int32_t d8X) {
  move(size, eaIdx(ay, xnY, scaleY, d8Y), eaIdx(ax, xnX, scaleX, d8X));
}
// The processor adds d16 to the address of the extension word, two bytes past the start of the
// instruction: data 10 bytes after the opcode needs d16 = 8. PC-relative operands can only be
// read, so there are no forms that store through one.
void m68MovePcDn(int32_t size, int32_t d16, int32_t dx) { move(size, eaPc(d16), eaDn(dx & 7)); }
void m68MovePcInd(int32_t size, int32_t d16, int32_t ax) { move(size, eaPc(d16), eaInd(ax)); }
void m68MovePcInc(int32_t size, int32_t d16, int32_t ax) { move(size, eaPc(d16), eaInc(ax)); }
void m68MovePcDec(int32_t size, int32_t d16, int32_t ax) { move(size, eaPc(d16), eaDec(ax)); }
void m68MovePcDisp(int32_t size, int32_t d16Y, int32_t ax, int32_t d16X) { move(size, eaPc(d16Y), eaDisp(ax, d16X)); }
void m68MovePcIdx(int32_t size, int32_t d16, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  move(size, eaPc(d16), eaIdx(ax, xn, scale, d8));
}

// Use the long size for addresses: at word size 0x8000 would arrive as 0xFFFF8000.
void m68MoveaDnAn(int32_t size, int32_t dy, int32_t ax) { movea(size, eaDn(dy), ax); }
void m68MoveaAnAn(int32_t size, int32_t ay, int32_t ax) { movea(size, eaAn(ay), ax); }
void m68MoveaIndAn(int32_t size, int32_t ay, int32_t ax) { movea(size, eaInd(ay), ax); }
void m68MoveaIncAn(int32_t size, int32_t ay, int32_t ax) { movea(size, eaInc(ay), ax); }
void m68MoveaDecAn(int32_t size, int32_t ay, int32_t ax) { movea(size, eaDec(ay), ax); }
void m68MoveaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax) { movea(size, eaDisp(ay, d16), ax); }
void m68MoveaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax) {
  movea(size, eaIdx(ay, xn, scale, d8), ax);
}
void m68MoveaPcAn(int32_t size, int32_t d16, int32_t ax) { movea(size, eaPc(d16), ax); }

// Zero becomes CLR.L here through moveImm; prochead relies on this form to clear the start of a
// string. The long forms for a data register and for -(An) stand below, since they have further
// short cuts.
void m68MoveLImmInd(int32_t value, int32_t ax) { moveImm(2, value, eaInd(ax)); }
void m68MoveLImmInc(int32_t value, int32_t ax) { moveImm(2, value, eaInc(ax)); }
void m68MoveLImmDisp(int32_t value, int32_t ax, int32_t d16) { moveImm(2, value, eaDisp(ax, d16)); }
void m68MoveLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  moveImm(2, value, eaIdx(ax, xn, scale, d8));
}
// Replaces bits 15-0 only; the upper half of dx survives, also when a zero turns into CLR.W.
void m68MoveWImmDn(int32_t value, int32_t dx) { moveImm(1, value, eaDn(dx & 7)); }
void m68MoveWImmInd(int32_t value, int32_t ax) { moveImm(1, value, eaInd(ax)); }
void m68MoveWImmInc(int32_t value, int32_t ax) { moveImm(1, value, eaInc(ax)); }
void m68MoveWImmDec(int32_t value, int32_t ax) { moveImm(1, value, eaDec(ax)); }
void m68MoveWImmDisp(int32_t value, int32_t ax, int32_t d16) { moveImm(1, value, eaDisp(ax, d16)); }
void m68MoveWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  moveImm(1, value, eaIdx(ax, xn, scale, d8));
}
void m68MoveBImmDn(int32_t value, int32_t dx) { moveImm(0, value, eaDn(dx & 7)); }
void m68MoveBImmInd(int32_t value, int32_t ax) { moveImm(0, value, eaInd(ax)); }
void m68MoveBImmDisp(int32_t value, int32_t ax, int32_t d16) { moveImm(0, value, eaDisp(ax, d16)); }
void m68MoveBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8) {
  moveImm(0, value, eaIdx(ax, xn, scale, d8));
}

void m68LeaIndAn(int32_t ay, int32_t am) { lea(eaInd(ay), am); }
void m68LeaIdxAn(int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t am) { lea(eaIdx(ay, xn, scale, d8), am); }
// The 16-bit address is sign-extended, so it reaches only the lowest and the highest 32 KB of the
// address space.
void m68LeaAbsWAn(int32_t address, int32_t am) { lea(eaAbsW(address), am); }
void m68LeaAbsLAn(int32_t address, int32_t am) { lea(eaAbsL(address), am); }
void m68LeaPcAn(int32_t d16, int32_t am) { lea(eaPc(d16), am); }

// MOVEQ is two bytes against six for MOVE.L with an immediate, and it also sets all 32 bits.
// Values the range test turns down go through moveImm.
void m68MoveLImmDn(int32_t value, int32_t dx) {
  if (inWordRange(value, 7))
    m68MoveqImmDn(value, dx);
  else
    moveImm(2, value, eaDn(dx & 7));
}

void m68MoveLImmDec(int32_t value, int32_t ax) {
  if (value == 0)
    unaryTo(m68Clr, 2, eaDec(ax));
  else if ((ax & 7) == 7)
    m68PeaAbs(value);
  else
    moveImm(2, value, eaDec(ax));
}

void m68MoveaLImmAn(int32_t value, int32_t ax) {
  // Subtracting the register from itself gives zero whatever it held, in two bytes and without
  // touching the flags. CLR is no choice here because it cannot address An.
  if (value == 0)
    toAn(m68Sub, 2, eaAn(ax), ax);
  else if (inWordRange(value, 32766))
    m68MoveaWImmAn(value, ax);
  else
    movea(2, eaImm(2, value), ax);
}

// The word is sign-extended on loading: -4 goes out as 0xFFFC and arrives as 0xFFFFFFFC.
void m68MoveaWImmAn(int32_t value, int32_t ax) { movea(1, eaImm(1, value), ax); }

// The low eight bits are sign-extended to 32, so the value must lie in -128 to 127; 200 would load
// as -56. MOVEQ #-1,D3 is 0x76FF.
void m68MoveqImmDn(int32_t value, int32_t dn) {
  putWord(static_cast<int32_t>(0x7000 | field(dn, 3, 9) | field(value, 8, 0)));
}

void m68MovemRegsInd(int32_t size, int32_t mask, int32_t an) { movem(0x4880, size, eaInd(an), mask); }
// MOVEM.L D3/D7,-(A7) is 48E7 1100, with the mask in reversed order. The matching reload through
// m68MovemIncRegs is 4CDF 0088: same registers, other bit order. Registers are stored so that the
// lowest number ends at the lowest address.
void m68MovemRegsDec(int32_t size, int32_t mask, int32_t an) { movem(0x4880, size, eaDec(an), mask); }
// Loading at word size sign-extends each value into the whole register. The mask comes last in the
// load forms, but first after the size in the store forms.
void m68MovemIndRegs(int32_t size, int32_t an, int32_t mask) { movem(0x4C80, size, eaInd(an), mask); }
void m68MovemIncRegs(int32_t size, int32_t an, int32_t mask) { movem(0x4C80, size, eaInc(an), mask); }

// Adjusting a register in place by a small amount fits ADDQ or SUBQ, two bytes against four for
// LEA: 8 added to A0 becomes ADDQ.L #8,A0 and -4 becomes SUBQ.L #4,A0. On an address register
// neither touches the flags, so they can stand in for LEA. Their immediate reaches no further than
// 8, hence the bounds.
void m68LeaDispAn(int32_t an, int32_t d16, int32_t am) {
  if ((an & 7) != (am & 7) || d16 < -8 || d16 > 8)
    lea(eaDisp(an, d16), am);
  else if (d16 > 0)
    m68AddqImmAn(2, d16, an);
  else
    m68SubqImmAn(2, -d16, an);
}

void m68PeaInd(int32_t an) { pea(eaInd(an)); }
void m68PeaDisp(int32_t an, int32_t d16) { pea(eaDisp(an, d16)); }
void m68PeaAbsW(int32_t address) { pea(eaAbsW(address)); }
// The short form takes four bytes instead of six. It is right only for addresses that survive sign
// extension from 16 bits, which is what the range test is there to select.
void m68PeaAbs(int32_t address) { pea(inWordRange(address, 32766) ? eaAbsW(address) : eaAbsL(address)); }
void m68PeaPc(int32_t d16) { pea(eaPc(d16)); }

// Exchanges all 32 bits of both registers and leaves the flags alone. EXG D1,D2 is 0xC342.
void m68ExgDnDn(int32_t dx, int32_t dy) { putWord(static_cast<int32_t>(0xC140 | field(dx, 3, 9) | field(dy, 3, 0))); }
void m68ExgAnAn(int32_t ax, int32_t ay) { putWord(static_cast<int32_t>(0xC148 | field(ax, 3, 9) | field(ay, 3, 0))); }
// In the mixed form the data register must be in bits 11-9 and the address register in bits 2-0,
// so the arguments are not interchangeable: EXG D1,A2 is 0xC38A.
void m68ExgDnAn(int32_t dx, int32_t ay) { putWord(static_cast<int32_t>(0xC188 | field(dx, 3, 9) | field(ay, 3, 0))); }

}  // namespace qel
