/*
 * Checks the common base of the code generators without compiling any source. A bare codegen is
 * called directly to see that its unfilled slots print their EMPTY text and return zeros, then a
 * ppcsysv is set up and its register numbers are read back. Results appear in three places: the
 * returned values, the captured text in out, and the global codeState that initBase and
 * initRegisterModel fill. The packing of memory operands and the inversion of conditions are
 * checked as plain functions.
 */
#include "codegen/codegen_interface.h"

#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <functional>
#include <string>
#include <vector>

#include "ppc/backend.h"
#include "support/exception_id.h"
#include "support/reports.h"

namespace qel {
namespace {

class CodegenInterfaceTest : public qeltest::CompilerTest {
 protected:
};

// The back-end slots of a bare codegen print their EMPTY text, written out
// here rather than taken from the table the code prints from.
TEST_F(CodegenInterfaceTest, EmptySlotsPrintTheirName) {
  // A plain codegen rather than a derived class, so the calls reach the base versions of the
  // slots.
  codegen cg;
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { cg.doMethod(nullptr, 0, 0, 0, 0); }, "codegen.doMethod(n,as,as2,postkey,type) is EMPTY !\n"},
      {[&] { cg.putGlobInit(); }, "codegen.putGlobInit() is EMPTY !\n"},
      {[&] { cg.dispatcher3(0, 0, 0, 0, 0, 0, 0, 0); }, "codegen.dispatcher3(iid,o1,d1,o2,d2,e1,e2,e3) is EMPTY !\n"},
      {[&] { cg.getFreeFREG(); }, "codegen.getFreeFREG() is EMPTY !\n"},
      {[&] { cg.mathlogichead(nullptr, 0, 0, nullptr); }, "codegen.mathlogichead(n,float,neg,ha) is EMPTY !\n"},
      {[&] { cg.copyObtainToVREG(0, 0); }, "codegen.copyObtainToVREG(o,d) is EMPTY !\n"},
      {[&] { cg.releaseVREG(0, 0); }, "codegen.releaseVREG(r,b) is EMPTY !\n"},
      {[&] { cg.obtainVREG(); }, "codegen.obtainVREG() is EMPTY !\n"},
      {[&] { cg.exceptblock(0); }, "codegen.exceptblock(do) is EMPTY !\n"},
      {[&] { cg.prochead(nullptr, 0, nullptr, 0); }, "codegen.prochead(tab,tabsize,ftab,ftabsize) is EMPTY !\n"},
      {[&] { cg.doAsm(nullptr); }, "codegen.doAsm(n) is EMPTY !\n"},
  };
  for (const Case& c : cases) {
    // The comparison is with the whole captured text, so what the previous slot printed must go
    // first.
    out.clear();
    c.call();
    EXPECT_EQ(out, c.text);
  }
  // Slot numbers as the table holds them: the first back-end slot, the
  // three that stay EMPTY everywhere, and the last.
  EXPECT_STREQ(codegenSlotText[30], "doMethod(n,as,as2,postkey,type)");
  EXPECT_STREQ(codegenSlotText[55], "copyObtainToVREG(o,d)");
  EXPECT_STREQ(codegenSlotText[70], "releaseVREG(r,b)");
  EXPECT_STREQ(codegenSlotText[71], "obtainVREG()");
  EXPECT_STREQ(codegenSlotText[83], "doAsm(n)");
}

TEST_F(CodegenInterfaceTest, EmptySlotsReturnZero) {
  codegen cg;
  EXPECT_EQ(cg.getFreeDREG(), 0);
  RegPush p = cg.obtainDREG();
  // A slot that returns a struct must clear every field, since a caller would otherwise go on with
  // a stray register number or push flag.
  EXPECT_EQ(p.reg, 0);
  EXPECT_EQ(p.pushed, 0);
  ExpResult r = cg.doIntfunc(nullptr);
  EXPECT_EQ(r.next, nullptr);
  EXPECT_EQ(r.o, 0);
  EXPECT_EQ(codeState.codePtr, nullptr);  // no code
}

TEST_F(CodegenInterfaceTest, InitBaseAllocatesClearedTables) {
  codegen cg;
  cg.initBase();
  ASSERT_NE(codeState.regusetab, nullptr);
  ASSERT_NE(codeState.compareFusion, nullptr);
  // All kRegUseEntries entries must start with no uses and no locks; a stale count would make a
  // free register look taken.
  for (int i = 0; i < kRegUseEntries; ++i) {
    EXPECT_EQ(codeState.regusetab[i].useCount, 0);
    EXPECT_EQ(codeState.regusetab[i].lockCount, 0);
  }
  EXPECT_EQ(codeState.compareFusion->iid, 0);
  EXPECT_EQ(codeState.compareFusion->after, nullptr);
  EXPECT_EQ(out, "");
}

TEST_F(CodegenInterfaceTest, ConditionsInvert) {
  // The pairs 0/1, 2/5 and 3/4 swap, while 6 and -1 map to themselves. Inverting twice must
  // therefore give back the starting value for each.
  const int32_t pairs[][2] = {{0, 1}, {1, 0}, {2, 5}, {5, 2}, {3, 4}, {4, 3}, {6, 6}, {-1, -1}};
  for (const auto& p : pairs) {
    EXPECT_EQ(invertCondition(p[0]), p[1]);
    EXPECT_EQ(invertCondition(invertCondition(p[0])), p[0]);
  }
}

TEST_F(CodegenInterfaceTest, PackedMemoryOperands) {
  // The displacement -4 fills the upper half as 0xFFFC; 4 << 11 is 0x2000 and 11 << 6 is 0x2C0,
  // together 0x22C0. The check runs while compiling, so the packing functions must stay constexpr.
  static_assert(packARXPO(11, 4, -4, 0) == 0xFFFC22C0u);
  static_assert(packARXPX(11, 4, 3, 4, 0) == 0x20C8B000u);
  ArxpoFields o = unpackARXPO(packARXPO(11, 4, -4, 2));
  EXPECT_EQ(o.base, 11);
  EXPECT_EQ(o.size, 4);
  EXPECT_EQ(o.disp, -4);
  EXPECT_EQ(o.flags, 2);
  ArxpxFields x = unpackARXPX(packARXPX(31, 8, 3, 4, 4));
  EXPECT_EQ(x.base, 31);
  EXPECT_EQ(x.size, 8);
  EXPECT_EQ(x.index, 3);
  EXPECT_EQ(x.scale, 4);
  EXPECT_EQ(x.flags, 4);
  // The two ends of the signed 16-bit displacement: unpacking must extend the sign, or -0x8000
  // would come back as 0x8000.
  EXPECT_EQ(unpackARXPO(packARXPO(1, 0, 0x7FFF, 0)).disp, 0x7FFF);
  EXPECT_EQ(unpackARXPO(packARXPO(1, 0, -0x8000, 0)).disp, -0x8000);
}

TEST_F(CodegenInterfaceTest, PpcsysvConstructorSetsTheRegisterModel) {
  ppcsysv cg;
  cg.initRegisterModel();
  // A reference to the global state, not a copy, so it shows what initRegisterModel wrote.
  const CodeState& cs = codeState;
  EXPECT_EQ(cs.kindDREG, 1);
  EXPECT_EQ(cs.kindAREG, cs.kindDREG);  // data and address registers are alike on PowerPC
  EXPECT_EQ(cs.kindFREG, 4);
  EXPECT_EQ(cs.kindVREG, 5);
  EXPECT_EQ(cs.kindD64, 13);
  EXPECT_EQ(cs.regArg1, 3);
  EXPECT_EQ(cs.regArg2, 4);
  EXPECT_EQ(cs.fregRet1, 1);
  EXPECT_EQ(cs.regStack, 1);
  EXPECT_EQ(cs.regSelf, 12);
  EXPECT_EQ(cs.regGlobals, 13);
  EXPECT_EQ(cs.regFrame, 1);
  EXPECT_EQ(cs.scratchAREG, 11);
  EXPECT_EQ(cs.scratchDREG, 12);
  EXPECT_EQ(cs.scratchFREG, 0);
  EXPECT_EQ(cs.scratchD64, 0);
  EXPECT_EQ(cg.gprRotation, 3);
  EXPECT_EQ(cg.fprRotation, 1);
  // Nothing has been printed so far, so the text compared below comes from the three vector calls
  // alone.
  EXPECT_EQ(out, "");
  // The vector slots stay EMPTY in every class.
  codegen& base = cg;
  base.copyObtainToVREG(0, 0);
  base.releaseVREG(0, 0);
  base.obtainVREG();
  EXPECT_EQ(out,
            "codegen.copyObtainToVREG(o,d) is EMPTY !\n"
            "codegen.releaseVREG(r,b) is EMPTY !\n"
            "codegen.obtainVREG() is EMPTY !\n");
}

}  // namespace
}  // namespace qel
