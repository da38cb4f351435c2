#include "m68k/registers.h"
#include "support/compile_region.h"

namespace qel {
namespace {

// In the compile region, since items refer to the records.
AsmRegisterTable<k68kRegisterCount>& registers =
    *new (regionTakeLasting(sizeof(AsmRegisterTable<k68kRegisterCount>), alignof(AsmRegisterTable<k68kRegisterCount>)))
        AsmRegisterTable<k68kRegisterCount>{{2, "D", 8}, {3, "A", 8}, {4, "FP", 8}};

}  // namespace

std::span<AsmRegister> m68kRegisters() { return registers.records(); }

void initRegs68k() {
  // The records outlive a compile; the used marks of the last one go.
  for (AsmRegister& r : m68kRegisters().first(k68kRegisterCount)) {
    r.code &= 0xFFFF0000u;
    getHLN(r.name)->ident1 = &r;
  }
}

}  // namespace qel
