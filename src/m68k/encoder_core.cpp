// Word output, the index extension word and the composers: each composer
// ORs an instruction's fields into its opcode word and appends it (with
// the immediate or the second word where the instruction has one).
//
// Opcode word layouts, bit 15 on the left:
//
//   ADD SUB CMP EOR AND OR   | op:4 | reg:3 | opmode:3 | mode:3 | ea reg:3 |
//   ADDX SUBX                | op:4 | Rx:3  | 1 | size:2 | 00 | rm:1 | Ry:3 |
//   ADDI ... EORI, CLR, NEG, | op:8            | size:2 | mode:3 | ea reg:3 |
//   NEGX, NOT, TST
//   ADDQ SUBQ                | 0101 | q:3 | sub:1 | size:2 | mode:3 | reg:3 |
//   MULS/MULU/DIVS/DIVU.W    | op:4 | Dn:3 | 11 | s:1 | mode:3 | ea reg:3 |
//   shifts                   | 1110 | count:3 | dir:1 | size:2 | ir:1 | type:2 | Dn:3 |
//   LEA                      | 0100 | An:3 | 111 | mode:3 | ea reg:3 |
//   MOVE                     | 00 | size:2 | dst reg:3 | dst mode:3 | src mode:3 | src reg:3 |
//   Scc                      | 0101 | condition:4 | 11 | mode:3 | ea reg:3 |
//
//   MULS.L/DIVS.L second word | D:3 of Dl or Dq | 0 | signed:1 | size64:1 | 0000000 | Dh or Dr:3 |
//   brief extension word      | D/A:1 | reg:3 | W/L:1 | scale:2 | 0 | d8:8 |
#include "codegen/code_buffer.h"
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using enc68k::field;
using enc68k::sizeIndex;

void putWord(int32_t w) { emitHalf(static_cast<uint32_t>(w) & 0xFFFF); }
void putByte(int32_t b) { emitByte(static_cast<uint32_t>(b) & 0xFF); }

uint32_t briefExtWord(int32_t da, int32_t reg, int32_t wl, int32_t scale, int32_t disp) {
  return field(da, 1, 15) | field(reg, 3, 12) | field(wl, 1, 11) | field(scale, 2, 9) | field(disp, 8, 0);
}

namespace enc68k {

void putLong(int32_t v) { emitWord(static_cast<uint32_t>(v)); }

// Factor 1, 2, 4, 8 to the scale code; other factors give 0.
static uint32_t scaleCode(int32_t factor) {
  static constexpr uint8_t codes[9] = {0, 0, 1, 0, 2, 0, 0, 0, 3};
  return static_cast<uint32_t>(factor) < 9 ? codes[factor] : 0;
}

// The index is always used as a long; bit 3 of its number is the D/A bit,
// so 8-15 name A0-A7.
Ea eaIdx(int32_t n, int32_t x, int32_t scale, int32_t d8) {
  uint32_t ext = briefExtWord(x >> 3, x, 1, static_cast<int32_t>(scaleCode(scale)), d8);
  return {6 << 3 | field(n, 3, 0), 1, ext};
}

void putExt(const Ea& ea) {
  if (ea.words == 1)
    putWord(static_cast<int32_t>(ea.ext));
  else if (ea.words == 2)
    putLong(static_cast<int32_t>(ea.ext));
}

void toDn(ArithComposer op, int32_t size, const Ea& src, int32_t dx) {
  op(dx, static_cast<int32_t>(sizeIndex(size)), src.mode(), src.reg());
  putExt(src);
}

void fromDn(ArithComposer op, int32_t size, int32_t dy, const Ea& dst) {
  op(dy, static_cast<int32_t>(sizeIndex(size) + 4), dst.mode(), dst.reg());
  putExt(dst);
}

// ADDA, SUBA and CMPA have no byte form; a byte size is taken as word.
void toAn(ArithComposer op, int32_t size, const Ea& src, int32_t ax) {
  op(ax, sizeIndex(size) == 2 ? 7 : 3, src.mode(), src.reg());
  putExt(src);
}

void immTo(ImmComposer op, int32_t size, int32_t value, const Ea& dst) {
  op(size, dst.mode(), dst.reg(), value);
  putExt(dst);
}

// q = 0 appends nothing: no opcode word and no extension words.
void quickTo(QuickComposer op, int32_t size, int32_t q, const Ea& dst) {
  if (q == 0) return;
  op(q, size, dst.mode(), dst.reg());
  putExt(dst);
}

void unaryTo(UnaryComposer op, int32_t size, const Ea& dst) {
  op(size, dst.mode(), dst.reg());
  putExt(dst);
}

}  // namespace enc68k

namespace {

void arith(uint32_t op, int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) {
  putWord(static_cast<int32_t>(op | field(reg, 3, 9) | field(opmode, 3, 6) | field(mode, 3, 3) | field(eaReg, 3, 0)));
}

void extended(uint32_t op, int32_t rx, int32_t size, int32_t rm, int32_t ry) {
  putWord(static_cast<int32_t>(op | field(rx, 3, 9) | sizeIndex(size) << 6 | field(rm, 1, 3) | field(ry, 3, 0)));
}

void immediate(uint32_t op, int32_t size, int32_t mode, int32_t reg, int32_t value) {
  putWord(static_cast<int32_t>(op | sizeIndex(size) << 6 | field(mode, 3, 3) | field(reg, 3, 0)));
  enc68k::putExt(enc68k::eaImm(size, value));
}

void quick(uint32_t op, int32_t q, int32_t size, int32_t mode, int32_t reg) {
  if (q == 0) return;
  putWord(static_cast<int32_t>(op | field(q, 3, 9) | sizeIndex(size) << 6 | field(mode, 3, 3) | field(reg, 3, 0)));
}

void longMulDiv(uint32_t op, int32_t mode, int32_t reg, int32_t low, int32_t size64, int32_t high, int32_t isSigned) {
  putWord(static_cast<int32_t>(op | field(mode, 3, 3) | field(reg, 3, 0)));
  putWord(static_cast<int32_t>(field(low, 3, 12) | field(isSigned, 1, 11) | field(size64, 1, 10) | field(high, 3, 0)));
}

void wordMulDiv(uint32_t op, int32_t dn, int32_t mode, int32_t reg) {
  putWord(static_cast<int32_t>(op | field(dn, 3, 9) | field(mode, 3, 3) | field(reg, 3, 0)));
}

void unary(uint32_t op, int32_t size, int32_t mode, int32_t reg) {
  putWord(static_cast<int32_t>(op | sizeIndex(size) << 6 | field(mode, 3, 3) | field(reg, 3, 0)));
}

// Each shift composer sets its own type bits; the type argument is not used.
void shift(uint32_t type, int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t dn) {
  putWord(static_cast<int32_t>(0xE000 | field(count, 3, 9) | field(dir, 1, 8) | sizeIndex(size) << 6 | field(ir, 1, 5) |
                               type << 3 | field(dn, 3, 0)));
}

}  // namespace

void m68Add(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0xD000, reg, opmode, mode, eaReg); }
void m68Sub(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0x9000, reg, opmode, mode, eaReg); }
void m68Cmp(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0xB000, reg, opmode, mode, eaReg); }
void m68Eor(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0xB000, reg, opmode, mode, eaReg); }
void m68And(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0xC000, reg, opmode, mode, eaReg); }
void m68Or(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg) { arith(0x8000, reg, opmode, mode, eaReg); }

void m68Addx(int32_t rx, int32_t size, int32_t rm, int32_t ry) { extended(0xD100, rx, size, rm, ry); }
void m68Subx(int32_t rx, int32_t size, int32_t rm, int32_t ry) { extended(0x9100, rx, size, rm, ry); }

void m68Addi(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0600, size, mode, reg, value); }
void m68Subi(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0400, size, mode, reg, value); }
void m68Cmpi(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0C00, size, mode, reg, value); }
void m68Andi(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0200, size, mode, reg, value); }
void m68Ori(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0000, size, mode, reg, value); }
void m68Eori(int32_t size, int32_t mode, int32_t reg, int32_t value) { immediate(0x0A00, size, mode, reg, value); }

void m68Addq(int32_t q, int32_t size, int32_t mode, int32_t reg) { quick(0x5000, q, size, mode, reg); }
void m68Subq(int32_t q, int32_t size, int32_t mode, int32_t reg) { quick(0x5100, q, size, mode, reg); }

void m68MulL(int32_t mode, int32_t reg, int32_t dl, int32_t size64, int32_t dh, int32_t isSigned) {
  longMulDiv(0x4C00, mode, reg, dl, size64, dh, isSigned);
}
void m68DivL(int32_t mode, int32_t reg, int32_t dq, int32_t size64, int32_t dr, int32_t isSigned) {
  longMulDiv(0x4C40, mode, reg, dq, size64, dr, isSigned);
}

void m68MulsW(int32_t dn, int32_t mode, int32_t reg) { wordMulDiv(0xC1C0, dn, mode, reg); }
void m68MuluW(int32_t dn, int32_t mode, int32_t reg) { wordMulDiv(0xC0C0, dn, mode, reg); }
void m68DivsW(int32_t dn, int32_t mode, int32_t reg) { wordMulDiv(0x81C0, dn, mode, reg); }
void m68DivuW(int32_t dn, int32_t mode, int32_t reg) { wordMulDiv(0x80C0, dn, mode, reg); }

void m68Clr(int32_t size, int32_t mode, int32_t reg) { unary(0x4200, size, mode, reg); }
void m68Neg(int32_t size, int32_t mode, int32_t reg) { unary(0x4400, size, mode, reg); }
void m68Negx(int32_t size, int32_t mode, int32_t reg) { unary(0x4000, size, mode, reg); }
void m68Not(int32_t size, int32_t mode, int32_t reg) { unary(0x4600, size, mode, reg); }
void m68Tst(int32_t size, int32_t mode, int32_t reg) { unary(0x4A00, size, mode, reg); }

void m68Asd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t, int32_t dn) {
  shift(0, count, dir, size, ir, dn);
}
void m68Lsd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t, int32_t dn) {
  shift(1, count, dir, size, ir, dn);
}
void m68Roxd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t, int32_t dn) {
  shift(2, count, dir, size, ir, dn);
}
void m68Rod(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t, int32_t dn) {
  shift(3, count, dir, size, ir, dn);
}

void m68Lea(int32_t an, int32_t mode, int32_t reg) {
  putWord(static_cast<int32_t>(0x41C0 | field(an, 3, 9) | field(mode, 3, 3) | field(reg, 3, 0)));
}

void m68Move(int32_t sizeField, int32_t dstReg, int32_t dstMode, int32_t srcMode, int32_t srcReg) {
  putWord(static_cast<int32_t>(field(sizeField, 2, 12) | field(dstReg, 3, 9) | field(dstMode, 3, 6) |
                               field(srcMode, 3, 3) | field(srcReg, 3, 0)));
}

void m68MoveImm(int32_t size, int32_t dstReg, int32_t dstMode, int32_t value) {
  m68Move(static_cast<int32_t>(moveSizeField(size)), dstReg, dstMode, 7, 4);
  enc68k::putExt(enc68k::eaImm(size, value));
}

void m68Scc(int32_t condition, int32_t ea) {
  putWord(static_cast<int32_t>(0x50C0 | field(condition, 4, 8) | field(ea, 6, 0)));
}

uint32_t moveSizeField(int32_t size) {
  static constexpr uint8_t fields[3] = {1, 3, 2};
  return fields[sizeIndex(size)];
}

}  // namespace qel
