#include "ppc/registers.h"

namespace qel {
namespace {

AsmRegisterTable<kPpcRegisterCount> registers{{1, "R", 32}, {4, "F", 32}, {5, "V", 32}};

}  // namespace

std::span<AsmRegister> ppcRegisters() { return registers.records(); }

void initRegsPpc() {
  for (AsmRegister& r : ppcRegisters().first(kPpcRegisterCount)) getHLN(r.name)->ident1 = &r;
}

}  // namespace qel
