#include "ppc/registers.h"
#include "support/compile_region.h"

namespace qel {
namespace {

// In the compile region, since items refer to the records.
AsmRegisterTable<kPpcRegisterCount>& registers =
    *new (regionTakeLasting(sizeof(AsmRegisterTable<kPpcRegisterCount>), alignof(AsmRegisterTable<kPpcRegisterCount>)))
        AsmRegisterTable<kPpcRegisterCount>{{1, "R", 32}, {4, "F", 32}, {5, "V", 32}};

}  // namespace

std::span<AsmRegister> ppcRegisters() { return registers.records(); }

void initRegsPpc() {
  for (AsmRegister& r : ppcRegisters().first(kPpcRegisterCount)) getHLN(r.name)->ident1 = &r;
}

}  // namespace qel
