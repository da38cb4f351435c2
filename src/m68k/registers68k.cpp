/*
 * Holds the 68k register names in one static table; initRegs68k must run to link each record to
 * its name through ident1.
 */
#include "m68k/registers68k.h"

namespace qel {
namespace {

#define REG(type, prefix, n) AsmRegister{{kindRegister}, asmRegisterCode(type, n), prefix #n}
#define REGS8(type, prefix)                                                                     \
  REG(type, prefix, 0), REG(type, prefix, 1), REG(type, prefix, 2), REG(type, prefix, 3),       \
      REG(type, prefix, 4), REG(type, prefix, 5), REG(type, prefix, 6), REG(type, prefix, 7)

AsmRegister registers[] = {
    REGS8(2, "D"),
    REGS8(3, "A"),
    REGS8(4, "FP"),
    AsmRegister{{0}, 0, nullptr},
};
#undef REGS8
#undef REG
// The extra record has kind 0 and a null name; the loop in initRegs68k stops on it.
static_assert(std::size(registers) == k68kRegisterCount + 1);

}  // namespace

// The span covers 25 records, the closing kind 0 one included.
std::span<AsmRegister> m68kRegisters() { return registers; }

void initRegs68k() {
  // The records outlive a compile; the used marks of the last one go.
  for (AsmRegister* r = registers; r->kind != 0; ++r) {
    r->code &= 0xFFFF0000u;
    getHLN(r->name)->ident1 = r;
  }
}

}  // namespace qel
