/*
 * Checks the 68k register table entry by entry, then enters it into the shared name table together
 * with the PowerPC one and looks names up again.
 */
#include "m68k/registers.h"

#include <gtest/gtest.h>

#include "ppc/asm_table.h"
#include "support/state.h"

namespace qel {
namespace {

TEST(Registers68k, NamesTypesAndNumbers) {
  auto regs = m68kRegisters();
  ASSERT_EQ(regs.size(), size_t{k68kRegisterCount + 1});
  struct {
    int index;
    const char* name;
    uint32_t type, number;
  } const cases[] = {
      {0, "D0", 2, 0}, {7, "D7", 2, 7}, {8, "A0", 3, 0}, {15, "A7", 3, 7}, {16, "FP0", 4, 0}, {23, "FP7", 4, 7},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(regs[c.index].name, c.name);
    EXPECT_EQ(regs[c.index].kind, kindRegister);
    EXPECT_EQ(asmRegisterType(regs[c.index].code), c.type) << c.name;
    EXPECT_EQ(asmRegisterNumber(regs[c.index].code), c.number) << c.name;
    // Type and number sit in the upper half of the code; the low 16 bits must stay clear.
    EXPECT_EQ(regs[c.index].code & 0xFFFF, 0u);
  }
  // The extra entry after FP7 (index 23) has kind 0, marking the end.
  EXPECT_EQ(regs[24].kind, 0);
}

// Both CPUs' names are entered side by side and stay distinct.
TEST(Registers68k, EnteredBesideThePowerPcNames) {
  resetCompilerState();
  initRegsPpc();
  initRegs68k();
  EXPECT_EQ(getHLN("D0")->ident1, &m68kRegisters()[0]);
  // FP0 is at 16, so FP5 is at 16 + 5 = 21.
  EXPECT_EQ(getHLN("FP5")->ident1, &m68kRegisters()[21]);
  EXPECT_EQ(getHLN("F5")->ident1, &ppcRegisters()[37]);
  EXPECT_EQ(getHLN("A7")->ident2, nullptr);
  resetCompilerState();
}

}  // namespace
}  // namespace qel
