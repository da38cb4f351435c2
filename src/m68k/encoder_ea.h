// The pieces every 68k encoder file shares: field masking, size tables
// and the effective-address record that carries an operand's mode field
// and extension words from the per-mode encoder to its composer.
#pragma once
#include <cstdint>

namespace qel::enc68k {

// v cut to `bits` bits and moved to `shift`: a value too wide for its
// field gives a wrong field, never a damaged neighbour.
constexpr uint32_t field(int32_t v, uint32_t bits, uint32_t shift) {
  return (static_cast<uint32_t>(v) & ((1u << bits) - 1)) << shift;
}

// Size codes 0 byte, 1 word, 2 long; anything else counts as long, so a
// table lookup never leaves its table.
constexpr uint32_t sizeIndex(int32_t size) { return static_cast<uint32_t>(size) > 2 ? 2 : static_cast<uint32_t>(size); }

// A quick value of ADDQ/SUBQ.
constexpr bool isQuick(int32_t v) { return v >= 1 && v <= 8; }
// Fits the sign-extended word of an absolute short, LEA or MOVEA.W.
constexpr bool inWordRange(int32_t v, int32_t limit) { return v != INT32_MIN && v >= -limit && v <= limit; }

// An effective address: the six-bit field (mode<<3 | reg) of the opcode
// word and what follows the instruction's own words.
struct Ea {
  uint32_t fieldBits;  // mode<<3 | reg
  uint8_t words;       // extension words: 0, 1, or 2 (a 32-bit value)
  uint32_t ext;

  constexpr int32_t mode() const { return static_cast<int32_t>(fieldBits >> 3); }
  constexpr int32_t reg() const { return static_cast<int32_t>(fieldBits & 7); }
};

// The EA register of a data-register operand is four bits wide: 8-15 name
// A0-A7, bit 3 turning mode 0 into mode 1.
constexpr Ea eaDn(int32_t n) { return {field(n, 4, 0), 0, 0}; }
constexpr Ea eaAn(int32_t n) { return {1 << 3 | field(n, 3, 0), 0, 0}; }
constexpr Ea eaInd(int32_t n) { return {2 << 3 | field(n, 3, 0), 0, 0}; }
constexpr Ea eaInc(int32_t n) { return {3 << 3 | field(n, 3, 0), 0, 0}; }
constexpr Ea eaDec(int32_t n) { return {4 << 3 | field(n, 3, 0), 0, 0}; }
constexpr Ea eaDisp(int32_t n, int32_t d16) { return {5 << 3 | field(n, 3, 0), 1, field(d16, 16, 0)}; }
Ea eaIdx(int32_t n, int32_t x, int32_t scale, int32_t d8);
constexpr Ea eaAbsW(int32_t address) { return {7 << 3 | 0, 1, field(address, 16, 0)}; }
constexpr Ea eaAbsL(int32_t address) { return {7 << 3 | 1, 2, static_cast<uint32_t>(address)}; }
constexpr Ea eaPc(int32_t d16) { return {7 << 3 | 2, 1, field(d16, 16, 0)}; }
// Long immediates are 32 bits; byte and word ones the low 16 bits of the
// value, upper byte of a byte immediate not cleared.
constexpr Ea eaImm(int32_t size, int32_t value) {
  return sizeIndex(size) == 2 ? Ea{7 << 3 | 4, 2, static_cast<uint32_t>(value)}
                              : Ea{7 << 3 | 4, 1, field(value, 16, 0)};
}

// Appends the operand's extension words.
void putExt(const Ea& ea);
// Appends 32 bits, high word first.
void putLong(int32_t v);

}  // namespace qel::enc68k

namespace qel::enc68k {

using ArithComposer = void (*)(int32_t reg, int32_t opmode, int32_t mode, int32_t eaReg);
using ImmComposer = void (*)(int32_t size, int32_t mode, int32_t reg, int32_t value);
using QuickComposer = void (*)(int32_t q, int32_t size, int32_t mode, int32_t reg);
using UnaryComposer = void (*)(int32_t size, int32_t mode, int32_t reg);

// The operand patterns the families share; each appends the opcode word,
// then the operand's extension words.
void toDn(ArithComposer op, int32_t size, const Ea& src, int32_t dx);    // opmode = size
void fromDn(ArithComposer op, int32_t size, int32_t dy, const Ea& dst);  // opmode = size + 4
void toAn(ArithComposer op, int32_t size, const Ea& src, int32_t ax);    // opmode 3 (word) or 7 (long)
void immTo(ImmComposer op, int32_t size, int32_t value, const Ea& dst);
void quickTo(QuickComposer op, int32_t size, int32_t q, const Ea& dst);
void unaryTo(UnaryComposer op, int32_t size, const Ea& dst);

}  // namespace qel::enc68k
