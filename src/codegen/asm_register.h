// The register names of both inline assemblers (identifier kind 7).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "support/ident_table.h"

namespace qel {

// code = type<<24 | number<<16: the type is the operand kind of the
// register (PowerPC 1 GPR, 4 FREG, 5 VREG; 68k 2 DREG, 3 AREG, 4 FREG), so
// a register name in an expression is the operand (type, number) at once.
// The low 16 bits are 0 when entered; the 68k parse step may set them.
struct AsmRegister : IdentRecord {
  uint32_t code;
  const char* name;
};

constexpr uint32_t asmRegisterCode(uint32_t type, uint32_t number) { return type << 24 | number << 16; }
constexpr uint32_t asmRegisterType(uint32_t code) { return code >> 24; }
constexpr uint32_t asmRegisterNumber(uint32_t code) { return (code >> 16) & 0xFF; }

// The register records of one inline assembler, Count of them and then a
// record of kind 0: runs of registers of one type named prefix0, prefix1,
// ... in order. The names are kept beside the records, so a table is
// never copied.
template <int Count>
class AsmRegisterTable {
 public:
  struct Run {
    uint32_t type;
    const char* prefix;
    int count;
  };
  AsmRegisterTable(std::initializer_list<Run> runs) {
    int i = 0;
    for (const Run& run : runs) {
      for (int n = 0; n < run.count && i < Count; ++n, ++i) {
        std::snprintf(names_[i].data(), names_[i].size(), "%s%d", run.prefix, n);
        records_[i] = AsmRegister{{kindRegister}, asmRegisterCode(run.type, n), names_[i].data()};
      }
    }
  }
  AsmRegisterTable(const AsmRegisterTable&) = delete;
  AsmRegisterTable& operator=(const AsmRegisterTable&) = delete;
  std::span<AsmRegister> records() { return records_; }

 private:
  std::array<AsmRegister, Count + 1> records_{};
  std::array<std::array<char, 8>, Count> names_{};
};

}  // namespace qel
