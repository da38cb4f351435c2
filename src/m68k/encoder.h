// The 68k instruction encoder: one procedure per instruction form, each
// appending one complete 68000-family instruction (68020 addressing, the
// 68881/68882 float instructions) to the code buffer as big-endian words.
//
// Three layers. `putWord`/`putByte` and `briefExtWord` are the word output;
// the composers (`m68Add`, `m68Addi`, `m68Move`, ...) OR an instruction's
// fields into its opcode word and append it; the per-mode encoders, named
// `m68` + instruction + [size letter] + source token + destination token
// (`m68MoveDispDn`, `m68AddiLImmDisp`), pick the effective-address mode
// codes, call the composer and append the operands' extension words.
//
// Operand tokens and their arguments, in the order the encoder takes them:
//   Dn n        An n        Ind (An)    Inc (An)+    Dec -(An)
//   Disp d16(An): n, d16     Idx d8(An,Xn.L*scale): n, xn, scale, d8
//   Pc d16(PC): d16          AbsW/AbsL/Abs: address   Imm: value
//   Regs (MOVEM): mask       Fp FPn       Fpcr FPCR
// An encoder takes the size code first (0 byte, 1 word, 2 long) when its
// name has no size letter and the instruction has a size choice, then the
// source's arguments, then the destination's. Words go out in the order
// opcode, immediate, source extension, destination extension.
//
// Register numbers are 0-7. Where a data register lies in the low six bits
// of the opcode word (mode 0), 8-15 name A0-A7: bit 3 of the number turns
// mode 0 into mode 1. An index register is likewise 0-15 (bit 3 is the D/A
// bit of the extension word) and is always used as a long; its scale factor
// is 1, 2, 4 or 8. Every other field is cut to its width, so a value out of
// range gives a wrong field but never a damaged neighbour; a size code
// above 2 counts as long.
//
// Some encoders append a shorter equivalent of the instruction their name
// says (ADDQ for ADDI of 1-8, MOVEQ for small MOVE.L #imm,Dn, TST for CMPI
// #0, nothing for ADDQ #0 ...); the comment above each family says which.
// Appending raises "CBUF" before a byte would land past the buffer's end.
#pragma once
#include <cstdint>

namespace qel {

// Word output. putWord appends the low 16 bits of w, putByte the low 8 of b.
void putWord(int32_t w);
void putByte(int32_t b);
// da<<15 | reg<<12 | wl<<11 | scale<<9 | (disp & 0xFF), each field cut to
// its width; appends nothing.
uint32_t briefExtWord(int32_t da, int32_t reg, int32_t wl, int32_t scale, int32_t disp);
// The MOVE size field of a size code: 1 byte, 3 word, 2 long.
uint32_t moveSizeField(int32_t size);

// Composers (ea = mode<<3 | reg).
//   reg<<9 | opmode<<6 | ea into 0xD000 ADD, 0x9000 SUB, 0xB000 CMP and EOR,
//   0xC000 AND, 0x8000 OR.
void m68Add(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
void m68Sub(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
void m68Cmp(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
void m68Eor(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
void m68And(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
void m68Or(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
// rm 0: Dy,Dx; rm 1: -(Ay),-(Ax).
void m68Addx(int32_t rx, int32_t size, int32_t rm, int32_t ry);
void m68Subx(int32_t rx, int32_t size, int32_t rm, int32_t ry);
// Opcode word, then the immediate: 32 bits for long, else its low 16 bits.
void m68Addi(int32_t size, int32_t mode, int32_t reg, int32_t value);
void m68Subi(int32_t size, int32_t mode, int32_t reg, int32_t value);
void m68Cmpi(int32_t size, int32_t mode, int32_t reg, int32_t value);
void m68Andi(int32_t size, int32_t mode, int32_t reg, int32_t value);
void m68Ori(int32_t size, int32_t mode, int32_t reg, int32_t value);
void m68Eori(int32_t size, int32_t mode, int32_t reg, int32_t value);
// Nothing at all for q = 0; 8 is encoded as 0.
void m68Addq(int32_t q, int32_t size, int32_t mode, int32_t reg);
void m68Subq(int32_t q, int32_t size, int32_t mode, int32_t reg);
// 0x4C00 | ea, then Dl<<12 | signed<<11 | size64<<10 | Dh (DIVx.L: Dq, Dr).
void m68MulL(int32_t mode, int32_t reg, int32_t dl, int32_t size64, int32_t dh, int32_t isSigned);
void m68DivL(int32_t mode, int32_t reg, int32_t dq, int32_t size64, int32_t dr, int32_t isSigned);
// Dn<<9 | ea into 0xC1C0, 0xC0C0, 0x81C0, 0x80C0.
void m68MulsW(int32_t dn, int32_t mode, int32_t reg);
void m68MuluW(int32_t dn, int32_t mode, int32_t reg);
void m68DivsW(int32_t dn, int32_t mode, int32_t reg);
void m68DivuW(int32_t dn, int32_t mode, int32_t reg);
// size<<6 | ea into 0x4200, 0x4400, 0x4000, 0x4600, 0x4A00.
void m68Clr(int32_t size, int32_t mode, int32_t reg);
void m68Neg(int32_t size, int32_t mode, int32_t reg);
void m68Negx(int32_t size, int32_t mode, int32_t reg);
void m68Not(int32_t size, int32_t mode, int32_t reg);
void m68Tst(int32_t size, int32_t mode, int32_t reg);
// 0xE000 | count<<9 | dir<<8 | size<<6 | ir<<5 | type<<3 | Dn; dir 1 left,
// ir 1 count in a register. Each sets its own type (AS 0, LS 1, ROX 2,
// RO 3); the type argument is not used.
void m68Asd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t type, int32_t dn);
void m68Lsd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t type, int32_t dn);
void m68Roxd(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t type, int32_t dn);
void m68Rod(int32_t count, int32_t dir, int32_t size, int32_t ir, int32_t type, int32_t dn);
// 0x41C0 | An<<9 | ea.
void m68Lea(int32_t an, int32_t mode, int32_t reg);
void m68Move(int32_t sizeField, int32_t dstReg, int32_t dstMode, int32_t srcMode, int32_t srcReg);
// MOVE #value with the immediate behind the opcode word.
void m68MoveImm(int32_t size, int32_t dstReg, int32_t dstMode, int32_t value);
// Scc <ea>: 0x50C0 | condition<<8 | ea; with a data register n as ea it is
// the per-mode encoder Scc Dn. Conditions are the 68k numbers 0 (true) to
// 15 (LE).
void m68Scc(int32_t condition, int32_t ea);

// ---- Integer arithmetic and compares

// ADD <ea>,Dn and ADD Dn,<ea>
void m68AddDnDn(int32_t size, int32_t dy, int32_t dx);
void m68AddAnDn(int32_t size, int32_t ay, int32_t dx);
void m68AddIndDn(int32_t size, int32_t ay, int32_t dx);
void m68AddIncDn(int32_t size, int32_t ay, int32_t dx);
void m68AddDecDn(int32_t size, int32_t ay, int32_t dx);
void m68AddDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68AddIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);
void m68AddDnInd(int32_t size, int32_t dy, int32_t ax);
void m68AddDnInc(int32_t size, int32_t dy, int32_t ax);
void m68AddDnDec(int32_t size, int32_t dy, int32_t ax);
void m68AddDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16);
void m68AddDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// ADDA <ea>,An
void m68AddaDnAn(int32_t size, int32_t dy, int32_t ax);
void m68AddaAnAn(int32_t size, int32_t ay, int32_t ax);
void m68AddaIndAn(int32_t size, int32_t ay, int32_t ax);
void m68AddaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68AddaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);

// ADDI #imm,<ea>; a quick value becomes ADDQ
void m68AddiLImmDn(int32_t value, int32_t dx);
void m68AddiWImmDn(int32_t value, int32_t dx);
void m68AddiBImmDn(int32_t value, int32_t dx);
void m68AddiLImmInd(int32_t value, int32_t ax);
void m68AddiWImmInd(int32_t value, int32_t ax);
void m68AddiBImmInd(int32_t value, int32_t ax);
void m68AddiLImmInc(int32_t value, int32_t ax);
void m68AddiWImmInc(int32_t value, int32_t ax);
void m68AddiLImmDec(int32_t value, int32_t ax);
void m68AddiWImmDec(int32_t value, int32_t ax);
void m68AddiLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AddiWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AddiBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AddiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68AddiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68AddiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// ADDQ #q,<ea>; q = 0 appends nothing. The byte form to An, which the
// 68k does not have, is encoded as the word form (the same result).
void m68AddqImmDn(int32_t size, int32_t q, int32_t dx);
void m68AddqImmAn(int32_t size, int32_t q, int32_t ax);
void m68AddqImmInd(int32_t size, int32_t q, int32_t ax);
void m68AddqImmInc(int32_t size, int32_t q, int32_t ax);
void m68AddqImmDec(int32_t size, int32_t q, int32_t ax);
void m68AddqImmDisp(int32_t size, int32_t q, int32_t ax, int32_t d16);
void m68AddqImmIdx(int32_t size, int32_t q, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// SUB <ea>,Dn and SUB Dn,<ea>
void m68SubDnDn(int32_t size, int32_t dy, int32_t dx);
void m68SubAnDn(int32_t size, int32_t ay, int32_t dx);
void m68SubIndDn(int32_t size, int32_t ay, int32_t dx);
void m68SubIncDn(int32_t size, int32_t ay, int32_t dx);
void m68SubDecDn(int32_t size, int32_t ay, int32_t dx);
void m68SubDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68SubIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);
void m68SubDnInd(int32_t size, int32_t dy, int32_t ax);
void m68SubDnInc(int32_t size, int32_t dy, int32_t ax);
void m68SubDnDec(int32_t size, int32_t dy, int32_t ax);
void m68SubDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16);
void m68SubDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// SUBA <ea>,An
void m68SubaDnAn(int32_t size, int32_t dy, int32_t ax);
void m68SubaAnAn(int32_t size, int32_t ay, int32_t ax);
void m68SubaIndAn(int32_t size, int32_t ay, int32_t ax);
void m68SubaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68SubaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);

// SUBI #imm,<ea>; a quick value becomes SUBQ
void m68SubiLImmDn(int32_t value, int32_t dx);
void m68SubiWImmDn(int32_t value, int32_t dx);
void m68SubiBImmDn(int32_t value, int32_t dx);
void m68SubiLImmInd(int32_t value, int32_t ax);
void m68SubiWImmInd(int32_t value, int32_t ax);
void m68SubiBImmInd(int32_t value, int32_t ax);
void m68SubiLImmInc(int32_t value, int32_t ax);
void m68SubiWImmInc(int32_t value, int32_t ax);
void m68SubiLImmDec(int32_t value, int32_t ax);
void m68SubiWImmDec(int32_t value, int32_t ax);
void m68SubiLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68SubiWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68SubiBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68SubiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68SubiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68SubiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// SUBQ #q,<ea>; q = 0 appends nothing. The byte form to An, which the
// 68k does not have, is encoded as the word form (the same result).
void m68SubqImmDn(int32_t size, int32_t q, int32_t dx);
void m68SubqImmAn(int32_t size, int32_t q, int32_t ax);
void m68SubqImmInd(int32_t size, int32_t q, int32_t ax);
void m68SubqImmInc(int32_t size, int32_t q, int32_t ax);
void m68SubqImmDec(int32_t size, int32_t q, int32_t ax);
void m68SubqImmDisp(int32_t size, int32_t q, int32_t ax, int32_t d16);
void m68SubqImmIdx(int32_t size, int32_t q, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// CMP <ea>,Dn
void m68CmpDnDn(int32_t size, int32_t dy, int32_t dx);
void m68CmpAnDn(int32_t size, int32_t ay, int32_t dx);
void m68CmpIndDn(int32_t size, int32_t ay, int32_t dx);
void m68CmpIncDn(int32_t size, int32_t ay, int32_t dx);
void m68CmpDecDn(int32_t size, int32_t ay, int32_t dx);
void m68CmpDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68CmpIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);

// CMPA <ea>,An
void m68CmpaDnAn(int32_t size, int32_t dy, int32_t ax);
void m68CmpaAnAn(int32_t size, int32_t ay, int32_t ax);
void m68CmpaIndAn(int32_t size, int32_t ay, int32_t ax);
void m68CmpaIncAn(int32_t size, int32_t ay, int32_t ax);
void m68CmpaDecAn(int32_t size, int32_t ay, int32_t ax);
void m68CmpaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68CmpaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);

// CMPI #imm,<ea>; 0 becomes TST
void m68CmpiLImmDn(int32_t value, int32_t dx);
void m68CmpiWImmDn(int32_t value, int32_t dx);
void m68CmpiBImmDn(int32_t value, int32_t dx);
void m68CmpiLImmInd(int32_t value, int32_t ax);
void m68CmpiWImmInd(int32_t value, int32_t ax);
void m68CmpiBImmInd(int32_t value, int32_t ax);
void m68CmpiLImmInc(int32_t value, int32_t ax);
void m68CmpiWImmInc(int32_t value, int32_t ax);
void m68CmpiBImmInc(int32_t value, int32_t ax);
void m68CmpiLImmDec(int32_t value, int32_t ax);
void m68CmpiWImmDec(int32_t value, int32_t ax);
void m68CmpiLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68CmpiWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68CmpiBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68CmpiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68CmpiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68CmpiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// NEG <ea>
void m68NegDn(int32_t size, int32_t dx);
void m68NegInd(int32_t size, int32_t ax);
void m68NegInc(int32_t size, int32_t ax);
void m68NegDec(int32_t size, int32_t ax);
void m68NegDisp(int32_t size, int32_t ax, int32_t d16);
void m68NegIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// NEGX <ea>
void m68NegxDn(int32_t size, int32_t dx);
void m68NegxInd(int32_t size, int32_t ax);
void m68NegxInc(int32_t size, int32_t ax);
void m68NegxDec(int32_t size, int32_t ax);
void m68NegxDisp(int32_t size, int32_t ax, int32_t d16);
void m68NegxIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// NOT <ea>
void m68NotDn(int32_t size, int32_t dx);
void m68NotInd(int32_t size, int32_t ax);
void m68NotInc(int32_t size, int32_t ax);
void m68NotDec(int32_t size, int32_t ax);
void m68NotDisp(int32_t size, int32_t ax, int32_t d16);
void m68NotIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// TST <ea>
void m68TstDn(int32_t size, int32_t dx);
void m68TstAn(int32_t size, int32_t ax);
void m68TstInd(int32_t size, int32_t ax);
void m68TstInc(int32_t size, int32_t ax);
void m68TstDec(int32_t size, int32_t ax);
void m68TstDisp(int32_t size, int32_t ax, int32_t d16);
void m68TstIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// CLR <ea>
void m68ClrInd(int32_t size, int32_t ax);
void m68ClrInc(int32_t size, int32_t ax);
void m68ClrDec(int32_t size, int32_t ax);
void m68ClrDisp(int32_t size, int32_t ax, int32_t d16);
void m68ClrIdx(int32_t size, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// MULS.L <ea>,Dl or <ea>,Dh:Dl; #1 appends nothing in the 32-bit form
void m68MulsLDnDn(int32_t size64, int32_t dy, int32_t dh, int32_t dl);
void m68MulsLIndDn(int32_t size64, int32_t ay, int32_t dh, int32_t dl);
void m68MulsLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dh, int32_t dl);

// MULU.L <ea>,Dl or <ea>,Dh:Dl; #1 appends nothing in the 32-bit form
void m68MuluLDnDn(int32_t size64, int32_t dy, int32_t dh, int32_t dl);
void m68MuluLIndDn(int32_t size64, int32_t ay, int32_t dh, int32_t dl);
void m68MuluLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dh, int32_t dl);

// DIVS.L <ea>,Dq or <ea>,Dr:Dq; #1 appends nothing when only Dq is written
void m68DivsLDnDn(int32_t size64, int32_t dy, int32_t dr, int32_t dq);
void m68DivsLIndDn(int32_t size64, int32_t ay, int32_t dr, int32_t dq);
void m68DivsLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dr, int32_t dq);

// DIVU.L <ea>,Dq or <ea>,Dr:Dq; #1 appends nothing when only Dq is written
void m68DivuLDnDn(int32_t size64, int32_t dy, int32_t dr, int32_t dq);
void m68DivuLIndDn(int32_t size64, int32_t ay, int32_t dr, int32_t dq);
void m68DivuLDispDn(int32_t size64, int32_t ay, int32_t d16, int32_t dr, int32_t dq);

// MULS.W <ea>,Dn
void m68MulsWDnDn(int32_t dy, int32_t dx);
void m68MulsWIndDn(int32_t ay, int32_t dx);
void m68MulsWDispDn(int32_t ay, int32_t d16, int32_t dx);
void m68MulsWImmDn(int32_t value, int32_t dx);

// MULU.W <ea>,Dn
void m68MuluWDnDn(int32_t dy, int32_t dx);
void m68MuluWIndDn(int32_t ay, int32_t dx);
void m68MuluWDispDn(int32_t ay, int32_t d16, int32_t dx);
void m68MuluWImmDn(int32_t value, int32_t dx);

// DIVS.W <ea>,Dn
void m68DivsWDnDn(int32_t dy, int32_t dx);
void m68DivsWIndDn(int32_t ay, int32_t dx);
void m68DivsWDispDn(int32_t ay, int32_t d16, int32_t dx);
void m68DivsWImmDn(int32_t value, int32_t dx);

// DIVU.W <ea>,Dn
void m68DivuWDnDn(int32_t dy, int32_t dx);
void m68DivuWIndDn(int32_t ay, int32_t dx);
void m68DivuWDispDn(int32_t ay, int32_t d16, int32_t dx);
void m68DivuWImmDn(int32_t value, int32_t dx);

// ADDA/SUBA #imm,An. Long: a quick value becomes ADDQ.L/SUBQ.L #v,An;
// -32767..32767 becomes m68LeaDispAn(An, v, An) (SUBA: -v); the rest
// ADDA.L/SUBA.L. Word: a quick value becomes ADDQ.W/SUBQ.W, every other
// value (0 too) ADDA.W/SUBA.W.
void m68AddaLImmAn(int32_t value, int32_t ax);
void m68AddaWImmAn(int32_t value, int32_t ax);
void m68SubaLImmAn(int32_t value, int32_t ax);
void m68SubaWImmAn(int32_t value, int32_t ax);

// CMPA #imm,An; 0 becomes TST An.
void m68CmpaLImmAn(int32_t value, int32_t ax);
void m68CmpaWImmAn(int32_t value, int32_t ax);

// ADDX/SUBX Dy,Dx and -(Ay),-(Ax).
void m68AddxDnDn(int32_t size, int32_t dy, int32_t dx);
void m68AddxDecDec(int32_t size, int32_t ay, int32_t ax);
void m68SubxDnDn(int32_t size, int32_t dy, int32_t dx);
void m68SubxDecDec(int32_t size, int32_t ay, int32_t ax);

// CMPM (Ay)+,(Ax)+; CMP2 (An),Rn with Rn 0-15 (8-15 A0-A7).
void m68Cmpm(int32_t size, int32_t ay, int32_t ax);
void m68Cmp2(int32_t size, int32_t an, int32_t rn);

// CLR Dn: long becomes MOVEQ #0,Dn. CLR An, which the 68k does not have,
// becomes SUBA.L An,An at every size (an address register is always
// written whole); so does CLR Dn with 8-15.
void m68ClrDn(int32_t size, int32_t dx);
void m68ClrAn(int32_t size, int32_t ax);

// MULS.L/MULU.L/DIVS.L/DIVU.L #imm. 1 appends nothing where the
// instruction would leave every register as it is: a 32-bit multiply, or a
// 32-bit divide whose remainder and quotient registers are the same.
void m68MulsLImmDn(int32_t size64, int32_t value, int32_t dh, int32_t dl);
void m68MuluLImmDn(int32_t size64, int32_t value, int32_t dh, int32_t dl);
void m68DivsLImmDn(int32_t size64, int32_t value, int32_t dr, int32_t dq);
void m68DivuLImmDn(int32_t size64, int32_t value, int32_t dr, int32_t dq);

// EXT.W, EXT.L, EXTB.L Dn.
void m68ExtWDn(int32_t dn);
void m68ExtLDn(int32_t dn);
void m68ExtbLDn(int32_t dn);

// ---- Logic, shifts and rotates

// AND <ea>,Dn
void m68AndDnDn(int32_t size, int32_t dy, int32_t dx);
void m68AndIndDn(int32_t size, int32_t ay, int32_t dx);
void m68AndIncDn(int32_t size, int32_t ay, int32_t dx);
void m68AndDecDn(int32_t size, int32_t ay, int32_t dx);
void m68AndDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68AndIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);

// OR <ea>,Dn
void m68OrDnDn(int32_t size, int32_t dy, int32_t dx);
void m68OrIndDn(int32_t size, int32_t ay, int32_t dx);
void m68OrIncDn(int32_t size, int32_t ay, int32_t dx);
void m68OrDecDn(int32_t size, int32_t ay, int32_t dx);
void m68OrDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68OrIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);

// EOR Dn,<ea>
void m68EorDnDn(int32_t size, int32_t dy, int32_t dx);
void m68EorDnInd(int32_t size, int32_t dy, int32_t ax);
void m68EorDnInc(int32_t size, int32_t dy, int32_t ax);
void m68EorDnDec(int32_t size, int32_t dy, int32_t ax);
void m68EorDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16);
void m68EorDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// ANDI #imm,<ea>
void m68AndiBImmDn(int32_t value, int32_t dx);
void m68AndiLImmInd(int32_t value, int32_t ax);
void m68AndiWImmInd(int32_t value, int32_t ax);
void m68AndiBImmInd(int32_t value, int32_t ax);
void m68AndiLImmInc(int32_t value, int32_t ax);
void m68AndiLImmDec(int32_t value, int32_t ax);
void m68AndiLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AndiWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AndiBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68AndiLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68AndiWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68AndiBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// ORI #imm,<ea>
void m68OriLImmDn(int32_t value, int32_t dx);
void m68OriWImmDn(int32_t value, int32_t dx);
void m68OriBImmDn(int32_t value, int32_t dx);
void m68OriLImmInd(int32_t value, int32_t ax);
void m68OriWImmInd(int32_t value, int32_t ax);
void m68OriBImmInd(int32_t value, int32_t ax);
void m68OriLImmInc(int32_t value, int32_t ax);
void m68OriLImmDec(int32_t value, int32_t ax);
void m68OriLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68OriWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68OriBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68OriLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68OriWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68OriBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// EORI #imm,<ea>
void m68EoriLImmDn(int32_t value, int32_t dx);
void m68EoriWImmDn(int32_t value, int32_t dx);
void m68EoriBImmDn(int32_t value, int32_t dx);
void m68EoriLImmInd(int32_t value, int32_t ax);
void m68EoriWImmInd(int32_t value, int32_t ax);
void m68EoriBImmInd(int32_t value, int32_t ax);
void m68EoriLImmInc(int32_t value, int32_t ax);
void m68EoriWImmInc(int32_t value, int32_t ax);
void m68EoriLImmDec(int32_t value, int32_t ax);
void m68EoriWImmDec(int32_t value, int32_t ax);
void m68EoriLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68EoriWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68EoriBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68EoriLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68EoriWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68EoriBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// ASL Dc,Dn and #count,Dn
void m68AslDnDn(int32_t size, int32_t dc, int32_t dn);
void m68AslImmDn(int32_t size, int32_t count, int32_t dn);

// ASR Dc,Dn and #count,Dn
void m68AsrDnDn(int32_t size, int32_t dc, int32_t dn);
void m68AsrImmDn(int32_t size, int32_t count, int32_t dn);

// LSL Dc,Dn and #count,Dn
void m68LslDnDn(int32_t size, int32_t dc, int32_t dn);
void m68LslImmDn(int32_t size, int32_t count, int32_t dn);

// LSR Dc,Dn and #count,Dn
void m68LsrDnDn(int32_t size, int32_t dc, int32_t dn);
void m68LsrImmDn(int32_t size, int32_t count, int32_t dn);

// ROL Dc,Dn and #count,Dn
void m68RolDnDn(int32_t size, int32_t dc, int32_t dn);
void m68RolImmDn(int32_t size, int32_t count, int32_t dn);

// ROR Dc,Dn and #count,Dn
void m68RorDnDn(int32_t size, int32_t dc, int32_t dn);
void m68RorImmDn(int32_t size, int32_t count, int32_t dn);

// ROXL Dc,Dn and #count,Dn
void m68RoxlDnDn(int32_t size, int32_t dc, int32_t dn);
void m68RoxlImmDn(int32_t size, int32_t count, int32_t dn);

// ROXR Dc,Dn and #count,Dn
void m68RoxrDnDn(int32_t size, int32_t dc, int32_t dn);
void m68RoxrImmDn(int32_t size, int32_t count, int32_t dn);

// ANDI #imm,Dn: long 0xFFFFFF00 becomes CLR.B Dn, long 0xFFFF0000 CLR.W
// Dn, word 0xFF00 CLR.B Dn; no other mask is rewritten.
void m68AndiLImmDn(int32_t value, int32_t dx);
void m68AndiWImmDn(int32_t value, int32_t dx);

// SWAP Dn.
void m68Swap(int32_t dn);

// ---- Moves and addresses

// MOVE <ea>,<ea>
void m68MoveDnDn(int32_t size, int32_t dy, int32_t dx);
void m68MoveDnInd(int32_t size, int32_t dy, int32_t ax);
void m68MoveDnInc(int32_t size, int32_t dy, int32_t ax);
void m68MoveDnDec(int32_t size, int32_t dy, int32_t ax);
void m68MoveDnDisp(int32_t size, int32_t dy, int32_t ax, int32_t d16);
void m68MoveDnIdx(int32_t size, int32_t dy, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveAnDn(int32_t size, int32_t ay, int32_t dx);
void m68MoveAnInd(int32_t size, int32_t ay, int32_t ax);
void m68MoveAnInc(int32_t size, int32_t ay, int32_t ax);
void m68MoveAnDec(int32_t size, int32_t ay, int32_t ax);
void m68MoveAnDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16);
void m68MoveAnIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveIndDn(int32_t size, int32_t ay, int32_t dx);
void m68MoveIndInd(int32_t size, int32_t ay, int32_t ax);
void m68MoveIndInc(int32_t size, int32_t ay, int32_t ax);
void m68MoveIndDec(int32_t size, int32_t ay, int32_t ax);
void m68MoveIndDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16);
void m68MoveIndIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveIncDn(int32_t size, int32_t ay, int32_t dx);
void m68MoveIncInd(int32_t size, int32_t ay, int32_t ax);
void m68MoveIncInc(int32_t size, int32_t ay, int32_t ax);
void m68MoveIncDec(int32_t size, int32_t ay, int32_t ax);
void m68MoveIncDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16);
void m68MoveIncIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveDecDn(int32_t size, int32_t ay, int32_t dx);
void m68MoveDecInd(int32_t size, int32_t ay, int32_t ax);
void m68MoveDecInc(int32_t size, int32_t ay, int32_t ax);
void m68MoveDecDec(int32_t size, int32_t ay, int32_t ax);
void m68MoveDecDisp(int32_t size, int32_t ay, int32_t ax, int32_t d16);
void m68MoveDecIdx(int32_t size, int32_t ay, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveDispDn(int32_t size, int32_t ay, int32_t d16, int32_t dx);
void m68MoveDispInd(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68MoveDispInc(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68MoveDispDec(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68MoveDispDisp(int32_t size, int32_t ay, int32_t d16Y, int32_t ax, int32_t d16X);
void m68MoveDispIdx(int32_t size, int32_t ay, int32_t d16, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveIdxDn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t dx);
void m68MoveIdxInd(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);
void m68MoveIdxInc(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);
void m68MoveIdxDec(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);
void m68MoveIdxDisp(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax, int32_t d16);
void m68MoveIdxIdx(int32_t size, int32_t ay, int32_t xnY, int32_t scaleY, int32_t d8Y, int32_t ax, int32_t xnX,
                   int32_t scaleX, int32_t d8X);
void m68MovePcDn(int32_t size, int32_t d16, int32_t dx);
void m68MovePcInd(int32_t size, int32_t d16, int32_t ax);
void m68MovePcInc(int32_t size, int32_t d16, int32_t ax);
void m68MovePcDec(int32_t size, int32_t d16, int32_t ax);
void m68MovePcDisp(int32_t size, int32_t d16Y, int32_t ax, int32_t d16X);
void m68MovePcIdx(int32_t size, int32_t d16, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// MOVEA <ea>,An
void m68MoveaDnAn(int32_t size, int32_t dy, int32_t ax);
void m68MoveaAnAn(int32_t size, int32_t ay, int32_t ax);
void m68MoveaIndAn(int32_t size, int32_t ay, int32_t ax);
void m68MoveaIncAn(int32_t size, int32_t ay, int32_t ax);
void m68MoveaDecAn(int32_t size, int32_t ay, int32_t ax);
void m68MoveaDispAn(int32_t size, int32_t ay, int32_t d16, int32_t ax);
void m68MoveaIdxAn(int32_t size, int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t ax);
void m68MoveaPcAn(int32_t size, int32_t d16, int32_t ax);

// MOVE #imm,<ea>; 0 becomes CLR
void m68MoveLImmInd(int32_t value, int32_t ax);
void m68MoveLImmInc(int32_t value, int32_t ax);
void m68MoveLImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68MoveLImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveWImmDn(int32_t value, int32_t dx);
void m68MoveWImmInd(int32_t value, int32_t ax);
void m68MoveWImmInc(int32_t value, int32_t ax);
void m68MoveWImmDec(int32_t value, int32_t ax);
void m68MoveWImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68MoveWImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);
void m68MoveBImmDn(int32_t value, int32_t dx);
void m68MoveBImmInd(int32_t value, int32_t ax);
void m68MoveBImmDisp(int32_t value, int32_t ax, int32_t d16);
void m68MoveBImmIdx(int32_t value, int32_t ax, int32_t xn, int32_t scale, int32_t d8);

// LEA <ea>,An
void m68LeaIndAn(int32_t ay, int32_t am);
void m68LeaIdxAn(int32_t ay, int32_t xn, int32_t scale, int32_t d8, int32_t am);
void m68LeaAbsWAn(int32_t address, int32_t am);
void m68LeaAbsLAn(int32_t address, int32_t am);
void m68LeaPcAn(int32_t d16, int32_t am);

// MOVE.L #imm,Dn: -7..7 becomes MOVEQ; MOVE.L #imm,-(An): 0 becomes
// CLR.L -(An), and for A7 the rest becomes m68PeaAbs. Every other MOVE
// #imm with 0 becomes CLR of the same size and destination.
void m68MoveLImmDn(int32_t value, int32_t dx);
void m68MoveLImmDec(int32_t value, int32_t ax);

// MOVEA #imm,An. Long: 0 becomes SUBA.L An,An, -32766..32766 MOVEA.W;
// word: always MOVEA.W.
void m68MoveaLImmAn(int32_t value, int32_t ax);
void m68MoveaWImmAn(int32_t value, int32_t ax);

// MOVEQ #value,Dn (the low 8 bits of value).
void m68MoveqImmDn(int32_t value, int32_t dn);

// MOVEM. The mask word follows the opcode word; for -(An) bit 15 is D0
// and bit 0 A7, for every other form bit 0 is D0 and bit 15 A7. Sizes 1, 2.
void m68MovemRegsInd(int32_t size, int32_t mask, int32_t an);
void m68MovemRegsDec(int32_t size, int32_t mask, int32_t an);
void m68MovemIndRegs(int32_t size, int32_t an, int32_t mask);
void m68MovemIncRegs(int32_t size, int32_t an, int32_t mask);

// LEA d(An),Am: with Am = An and -8 <= d <= 8 it becomes ADDQ.L #d,An for
// d > 0 and SUBQ.L #-d,An otherwise (nothing for 0).
void m68LeaDispAn(int32_t an, int32_t d16, int32_t am);

// PEA. m68PeaAbs picks the absolute short form for -32766..32766.
void m68PeaInd(int32_t an);
void m68PeaDisp(int32_t an, int32_t d16);
void m68PeaAbsW(int32_t address);
void m68PeaAbs(int32_t address);
void m68PeaPc(int32_t d16);

// EXG Dx,Dy; Ax,Ay; Dx,Ay.
void m68ExgDnDn(int32_t dx, int32_t dy);
void m68ExgAnAn(int32_t ax, int32_t ay);
void m68ExgDnAn(int32_t dx, int32_t ay);

// Program flow. Displacements are relative to the word after the opcode
// word; d8 is taken as its low byte unchanged (0 and -1 would make the
// opcode words of the word and long forms). Condition 0 is BRA, 1 in the
// Bcc position BSR.
void m68BccS(int32_t condition, int32_t d8);
void m68BccW(int32_t condition, int32_t d16);
void m68BccL(int32_t condition, int32_t d32);
void m68Dbcc(int32_t condition, int32_t dn, int32_t d16);
void m68BsrW(int32_t d16);
void m68BsrL(int32_t d32);
void m68JmpInd(int32_t an);
void m68JmpDisp(int32_t an, int32_t d16);
void m68JmpIdx(int32_t an, int32_t xn, int32_t scale, int32_t d8);
void m68JsrInd(int32_t an);
void m68JsrDisp(int32_t an, int32_t d16);
void m68JsrIdx(int32_t an, int32_t xn, int32_t scale, int32_t d8);
void m68Rtd(int32_t d16);
void m68Rts();
void m68Rtr();
void m68Rte();
void m68Nop();
void m68LinkWAnImm(int32_t an, int32_t d16);
void m68LinkLAnImm(int32_t an, int32_t d32);
void m68Unlk(int32_t an);

// Float instructions: 0xF200 | ea, a command word, the ea's extension
// words. Formats: 0 long, 1 single, 2 extended, 3 packed, 4 word, 5 double,
// 6 byte. The Imm forms take a single's bit pattern (format 1).
void m68FaddFpFp(int32_t fpm, int32_t fpn);
void m68FaddDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FaddIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FaddDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FaddImmFp(int32_t value, int32_t fpn);
void m68FcmpFpFp(int32_t fpm, int32_t fpn);
void m68FcmpDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FcmpIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FcmpDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FcmpImmFp(int32_t value, int32_t fpn);
void m68FdivFpFp(int32_t fpm, int32_t fpn);
void m68FdivDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FdivIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FdivDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FdivImmFp(int32_t value, int32_t fpn);
void m68FmulFpFp(int32_t fpm, int32_t fpn);
void m68FmulDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FmulIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FmulDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FmulImmFp(int32_t value, int32_t fpn);
void m68FsubFpFp(int32_t fpm, int32_t fpn);
void m68FsubDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FsubIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FsubDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FsubImmFp(int32_t value, int32_t fpn);

void m68FmoveFpFp(int32_t fpm, int32_t fpn);
void m68FmoveDnFp(int32_t format, int32_t dn, int32_t fpn);
void m68FmoveIndFp(int32_t format, int32_t an, int32_t fpn);
void m68FmoveIncFp(int32_t format, int32_t an, int32_t fpn);
void m68FmoveDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn);
void m68FmoveImmFp(int32_t value, int32_t fpn);
void m68FmoveFpDn(int32_t format, int32_t fpm, int32_t dn);
void m68FmoveFpInd(int32_t format, int32_t fpm, int32_t an);
void m68FmoveFpDec(int32_t format, int32_t fpm, int32_t an);
void m68FmoveFpDisp(int32_t format, int32_t fpm, int32_t an, int32_t d16);
void m68FnegFpFp(int32_t fpm, int32_t fpn);
void m68FabsFpFp(int32_t fpm, int32_t fpn);
// FScc Dn with a 68881 predicate 0-31.
void m68Fscc(int32_t predicate, int32_t dn);
void m68FmoveDnFpcr(int32_t dn);
void m68FmoveFpcrDn(int32_t dn);
void m68FmoveIncFpcr(int32_t an);
void m68FmoveFpcrDec(int32_t an);

}  // namespace qel
