// The inline 68k assembler's mnemonic table.
//
// Each mnemonic (identifier kind 10, at ident2 of its name) is an
// `AsmEntry68k` whose `AsmSizeTable` holds the operand count, one
// `AsmTree68k` per size letter the mnemonic takes (L, W, B; S and D never
// have one), the tree used when no letter is written, and the handler that
// emits an accepted statement. A tree says which operand kinds are
// accepted: after the first operand's kind the walk continues only where
// its row is not empty, after the last it reaches the handler. A kind with
// no cell, or a size without a tree, is refused by the walk ("illegal
// operand", "illegal size for instruction").
//
// The handler of a cell follows from the row's `AsmHandler68k`, the size
// and the two kinds: MOVE, ADD, SUB, CMP to An use the address forms, an
// immediate source of ADD, SUB, CMP, AND, OR, EOR the immediate forms, a
// var operand the variable-reference emitters, a label of MOVE, MOVEA and
// LEA the label-reference emitters; the branch, DBcc and Scc handlers pass
// the row's condition number.
#pragma once
#include <cstdint>
#include <span>

#include "support/ident_table.h"

namespace qel {

// The kinds an inline operand is classified into, in field order.
enum AsmOperand68k : uint8_t {
  asm68Dn = 0,     // data register or register variable: number
  asm68An = 1,     // any other register name: number
  asm68Ind = 2,    // (An): number
  asm68Inc = 3,    // (An)+: number
  asm68Dec = 4,    // -(An): number
  asm68Disp = 5,   // d16(An) or a variable at a known offset: number, d16
  asm68Var = 6,    // variable whose offset is fixed later: base, Variable
  asm68Idx = 7,    // d8(An,Dx*s): number, index, scale, d8
  asm68Imm = 8,    // #value, MOVEM register mask, register pair h*8+l
  asm68Label = 9,  // label or procedure: its value record
};
constexpr uint32_t kAsmOperandKinds68k = 10;

// The handler family of a mnemonic.
// clang-format off
enum class AsmHandler68k : uint8_t {
  Move, Movea, Moveq, Movem, Lea, Pea, Exg, Swap, Link, Unlk, Clr,
  Add, Adda, Addi, Addq, Addx, Sub, Suba, Subi, Subq, Subx, Neg, Negx,
  Cmp, Cmpa, Cmpi, Cmpm, Tst, Muls, Mulu, Divs, Divu, Ext, Extb,
  And, Andi, Or, Ori, Eor, Eori, Not,
  Asl, Asr, Lsl, Lsr, Rol, Ror, Roxl, Roxr,
  Bcc, Bsr, Dbcc, Scc, Jsr, Jmp, Rtd, Nop, Rts, Rtr, Rte,
};
// clang-format on

// The accepted kinds of one size. Two operands: bit k2 of cells[k1];
// one operand: bit 0 of cells[k1]; no operand: bit 0 of cells[0].
struct AsmTree68k {
  uint16_t cells[kAsmOperandKinds68k];

  // The first operand's kind leads on (for one operand: is accepted).
  bool accepts(uint32_t k1) const { return k1 < kAsmOperandKinds68k && cells[k1] != 0; }
  bool accepts(uint32_t k1, uint32_t k2) const {
    return accepts(k1) && k2 < kAsmOperandKinds68k && (cells[k1] >> k2 & 1) != 0;
  }
};

// Size letters in tree order; defaultSize indexes the same way.
enum AsmSize68k : int32_t { asmSizeL = 0, asmSizeW = 1, asmSizeB = 2, asmSizeS = 3, asmSizeD = 4 };

struct AsmSizeTable {
  int32_t operandCount;        // 0, 1 or 2
  const AsmTree68k* trees[5];  // L, W, B, S, D; nullptr: no such size
  int32_t defaultSize;         // tree used without a size letter
  AsmHandler68k handler;
  int8_t condition;  // Bcc, DBcc, Scc: 68k condition 0-15; else -1
};

// A mnemonic (kind 10), hung at ident2 of its name. BRA and BT share one
// size table, as do DBF and DBRA.
struct AsmEntry68k : IdentRecord {
  const char* name;  // the name's interned text once entered
  const AsmSizeTable* descriptor;
};

constexpr int k68kMnemonicCount = 107;

// The mnemonics in table order (built by initAsm68k).
std::span<AsmEntry68k> m68kMnemonics();

// Builds the table and stores every entry at ident2 of its name.
void initAsm68k();

// Bit 15 - i set exactly when bit i of mask is, for i = 0..15: turns a
// predecrement MOVEM mask (D0 in bit 15) into the other forms' order.
uint32_t reverseRegMask(uint32_t mask);

}  // namespace qel
