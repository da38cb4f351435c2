// The instruction tables of the PowerPC disassembler: one row per mnemonic,
// found by primary opcode and, inside a group, by extended opcode. The row's
// form says which fields are the operands and in which order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace hunkview::ppc {

// Operand forms, named after their operands in order. Fields by bit (bit 0
// least significant): 21-25 rD/rS/frD/crbD/TO/BO, 16-20 rA/frA/crbA/BI,
// 11-15 rB/frB/crbB/SH/NB, 6-10 frC/MB, 1-5 ME.
enum class Form : uint8_t {
  None,         // sc, sync ...
  DASimm,       // rD,rA,SIMM
  ToASimm,      // TO,rA,SIMM
  CrfASimm,     // crfD,rA,SIMM
  ASUimm,       // rA,rS,UIMM (printed signed)
  Branch,       // target
  BranchCond,   // BO,BI,target
  BranchReg,    // BO,BI
  CrBits,       // crbD,crbA,crbB
  CrFields,     // crfD,crfS
  RotImm,       // rA,rS,SH,MB,ME
  RotReg,       // rA,rS,rB,MB,ME
  Rot64Imm,     // rA,rS,SH,MB or ME (6-bit)
  Rot64Reg,     // rA,rS,rB,MB or ME (6-bit)
  MemD,         // rD,d(rA)
  FMemD,        // frD,d(rA)
  MemDs,        // rD,ds(rA)
  DAB,          // rD,rA,rB
  DA,           // rD,rA
  ASB,          // rA,rS,rB
  ASSh,         // rA,rS,SH
  ASSh64,       // rA,rS,SH (6-bit)
  AS,           // rA,rS
  CrfAB,        // crfD,rA,rB
  ToAB,         // TO,rA,rB
  DANb,         // rD,rA,NB
  FMemX,        // frD,rA,rB
  AB,           // rA,rB
  B,            // rB
  D,            // rD (also rS)
  CrmS,         // CRM,rS
  DSpr,         // rD,SPR (also TBR)
  SprS,         // SPR,rS
  DSr,          // rD,SR
  SrS,          // SR,rS
  DB,           // rD,rB
  Crf,          // crfD
  FDAB,         // frD,frA,frB
  FDAC,         // frD,frA,frC
  FDACB,        // frD,frA,frC,frB
  FDB,          // frD,frB
  CrfFAB,       // crfD,frA,frB
  FD,           // frD
  FmB,          // FM,frB
  CrfImm,       // crfD,IMM
  CrbD,         // crbD
};

// Mnemonic suffixes a row takes from the word.
enum : uint8_t {
  takesRc = 1,  // "." when bit 0 is set
  takesOe = 2,  // "o" when bit 10 is set
  takesLk = 4,  // "l" when bit 0 is set
  takesAa = 8,  // "a" when bit 1 is set
};

struct Op {
  uint16_t code;  // primary or extended opcode, by table
  const char* mnemonic;
  Form form;
  uint8_t suffixes;
};

extern const std::span<const Op> primaryOps;    // by primary opcode
extern const std::span<const Op> group19Ops;    // 10-bit extended opcode
extern const std::span<const Op> group30MdOps;  // 3-bit MD, or 4-bit MDS when 8..15
extern const std::span<const Op> group31XoOps;  // 9-bit XO-form arithmetic
extern const std::span<const Op> group31Ops;    // 10-bit extended opcode
extern const std::span<const Op> group58Ops;    // 2-bit DS extended opcode
extern const std::span<const Op> group59Ops;    // 5-bit A-form extended opcode
extern const std::span<const Op> group62Ops;    // 2-bit DS extended opcode
extern const std::span<const Op> group63Ops;    // 10-bit extended opcode
extern const std::span<const Op> group63AOps;   // 5-bit A-form extended opcode

// The row with `code`, or null.
const Op* findOp(std::span<const Op> table, uint32_t code);

}  // namespace hunkview::ppc
