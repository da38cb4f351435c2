// The PowerPC inline-assembler mnemonic table, entered only when the CPU
// is PowerPC (the register names are registers.h). An `AsmEntry` gives the
// operand kinds the statement must supply, whether the record-form mark "."
// is optional, forbidden or required, and the handler that emits the
// instruction: it reads the operand fields from codeState.asmOperands
// (register numbers, numbers or label records in source order; d(rA) fills
// rA then d) and codeState.asmDotFlag, and calls the encoder with the
// fields in the order the instruction word holds them.
#pragma once
#include <cstdint>
#include <span>

#include "ppc/registers.h"
#include "support/ident_table.h"

namespace qel {

// Operand kinds of a mnemonic pattern.
enum AsmOperandKind : uint8_t {
  asmGPR = 1,
  asmFPR = 4,
  asmNumber = 7,
  asmLabel = 10,
};

enum AsmDotMode : uint8_t {
  dotOptional = 0,
  dotForbidden = 1,
  dotRequired = 2,
};

using AsmHandler = void (*)();

struct AsmOpDesc {
  uint8_t kinds[5];
  uint8_t count;    // operand fields the statement fills
  uint8_t dotMode;  // AsmDotMode
  AsmHandler handler;
};

// A mnemonic (kind 10), hung at ident2 of its name.
struct AsmEntry : IdentRecord {
  const char* name;  // upper case, without "."
  AsmOpDesc desc;
};

constexpr int kPpcMnemonicCount = 248;

// The mnemonic table in table order.
std::span<AsmEntry> ppcMnemonics();

// Enters every mnemonic through addAsmEntryPpc, in table order.
void initAsmPpc();
// Stores the entry at ident2 of its name; a later entry replaces an earlier.
void addAsmEntryPpc(AsmEntry* entry);

}  // namespace qel
