#include "codegen/codegen_interface.h"

#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <functional>
#include <string>
#include <vector>

#include "ppc/ppc_backend.h"
#include "support/reports.h"

namespace qel {
namespace {

class CodegenInterfaceTest : public qeltest::CompilerTest {
 protected:
};

// Every slot of a bare codegen, called in slot order, prints its text.
TEST_F(CodegenInterfaceTest, EmptySlotsPrintTheirNameInSlotOrder) {
  codegen cg;
  std::vector<std::function<void()>> calls = {
      [&] { cg.domathlogictail(nullptr, 0, 0); }, [&] { cg.doUnify(nullptr); },
      [&] { cg.doVarAddress(nullptr, nullptr); }, [&] { cg.doLabelAddress(nullptr, nullptr); },
      [&] { cg.dvs_index(nullptr, nullptr, 0, 0, 0, 0, nullptr); }, [&] { cg.doOpAssign(0, 0, 0, nullptr); },
      [&] { cg.dvs_member(nullptr, 0, 0, nullptr, 0, 0, nullptr); }, [&] { cg.doVarexp(nullptr, 0, nullptr); },
      [&] { cg.doMultiAssign(nullptr); }, [&] { cg.doNewList(nullptr, nullptr); },
      [&] { cg.doString(nullptr, nullptr); }, [&] { cg.doIf(nullptr); }, [&] { cg.doSelectOf(nullptr); },
      [&] { cg.doSelect(nullptr); }, [&] { cg.doRepeat(nullptr); }, [&] { cg.doLoop(nullptr); },
      [&] { cg.doIfThen(nullptr); }, [&] { cg.doIfExp(nullptr, nullptr); },
      [&] { cg.doImmList(nullptr, nullptr); }, [&] { cg.doWhile(nullptr); }, [&] { cg.doFor(nullptr); },
      [&] { cg.doExpression(nullptr, nullptr); }, [&] { cg.cmplx_expression(nullptr, nullptr); },
      [&] { cg.doSingleExp(nullptr, nullptr); }, [&] { cg.doIncbin(nullptr); },
      [&] { cg.doLabelObject(nullptr, nullptr); }, [&] { cg.doStatements(nullptr, 0); },
      [&] { cg.doProc(nullptr); }, [&] { cg.doEndObjects(nullptr); },
      [&] { reportEmptySlot(29); },  // initBase is implemented; its text is still in the table
      [&] { cg.doMethod(nullptr, 0, 0, 0, 0); }, [&] { cg.putGlobInit(); }, [&] { cg.putInit(0, 0); },
      [&] { cg.dispatcher3(0, 0, 0, 0, 0, 0, 0, 0); }, [&] { cg.dispatcher2(0, 0, 0, 0, 0, 0, 0, 0); },
      [&] { cg.copy(0, 0, 0, 0); }, [&] { cg.releaseD64(0, 0); }, [&] { cg.obtainD64(); },
      [&] { cg.copyObtainToD64(0, 0); }, [&] { cg.lockD64(0); }, [&] { cg.getFreeD64(); },
      [&] { cg.getFreeFREG(); }, [&] { cg.getFreeAREG(); }, [&] { cg.getFreeDREG(); },
      [&] { cg.lockFREG(0); }, [&] { cg.lockAREG(0); }, [&] { cg.lockDREG(0); },
      [&] { cg.quotetail(0, 0, 0, 0, 0); }, [&] { cg.quotehead(); },
      [&] { cg.mathlogichead(nullptr, 0, 0, nullptr); }, [&] { cg.resetObtainStart(); },
      [&] { cg.secureReturn(0, 0, nullptr); }, [&] { cg.abiReturns(nullptr); },
      [&] { cg.doReturn(nullptr, 0); }, [&] { cg.abiArgs(nullptr, 0, 0); },
      [&] { cg.copyObtainToVREG(0, 0); }, [&] { cg.copyObtainToFREG(0, 0); },
      [&] { cg.copyObtainToAREG(0, 0); }, [&] { cg.copyObtainToDREG(0, 0); }, [&] { cg.nilCheck(0, 0); },
      [&] { cg.endClassObject(nullptr, 0, 0); }, [&] { cg.newClassObject(nullptr); },
      [&] { cg.endMemory(0, 0, 0, 0); }, [&] { cg.newMemory(0, 0); }, [&] { cg.doIntfunc(nullptr); },
      [&] { cg.doVarfunc(nullptr); }, [&] { cg.doLibfunc(nullptr); }, [&] { cg.doProcfunc(nullptr, 0); },
      [&] { cg.loadObtained(nullptr); }, [&] { cg.saveObtained(nullptr); }, [&] { cg.releaseVREG(0, 0); },
      [&] { cg.obtainVREG(); }, [&] { cg.releaseFREG(0, 0); }, [&] { cg.obtainFREG(); },
      [&] { cg.releaseAREG(0, 0); }, [&] { cg.obtainAREG(); }, [&] { cg.releaseDREG(0, 0); },
      [&] { cg.obtainDREG(); }, [&] { cg.endproc2(); }, [&] { cg.endproc1(); }, [&] { cg.exceptblock(0); },
      [&] { cg.prochead(nullptr, 0, nullptr, 0); }, [&] { cg.dispatcher(0, 0, 0, 0, 0, 0, 0, 0); },
      [&] { cg.doAsm(nullptr); },
  };
  ASSERT_EQ(calls.size(), size_t{kCodegenSlots});
  // Slots 0-29 are the core's and are built; the back-end slots stay EMPTY
  // in a bare codegen.
  for (int slot = 30; slot < kCodegenSlots; ++slot) {
    out.clear();
    calls[slot]();
    EXPECT_EQ(out, std::string("codegen.") + codegenSlotText[slot] + " is EMPTY !\n") << slot;
  }
  // The texts the core and the back ends rely on, exactly.
  EXPECT_STREQ(codegenSlotText[83], "doAsm(n)");
  EXPECT_STREQ(codegenSlotText[41], "getFreeFREG()");
  EXPECT_STREQ(codegenSlotText[55], "copyObtainToVREG(o,d)");
  EXPECT_STREQ(codegenSlotText[70], "releaseVREG(r,b)");
  EXPECT_STREQ(codegenSlotText[71], "obtainVREG()");
  EXPECT_STREQ(codegenSlotText[49], "mathlogichead(n,float,neg,ha)");
  EXPECT_STREQ(codegenSlotText[80], "exceptblock(do)");
}

TEST_F(CodegenInterfaceTest, EmptySlotsReturnZero) {
  codegen cg;
  EXPECT_EQ(cg.getFreeDREG(), 0);
  RegPush p = cg.obtainDREG();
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
  for (int i = 0; i < kRegUseEntries; ++i) {
    EXPECT_EQ(codeState.regusetab[i].useCount, 0);
    EXPECT_EQ(codeState.regusetab[i].lockCount, 0);
  }
  EXPECT_EQ(codeState.compareFusion->iid, 0);
  EXPECT_EQ(codeState.compareFusion->after, nullptr);
  EXPECT_EQ(out, "");
}

TEST_F(CodegenInterfaceTest, ConditionsInvert) {
  const int32_t pairs[][2] = {{0, 1}, {1, 0}, {2, 5}, {5, 2}, {3, 4}, {4, 3}, {6, 6}, {-1, -1}};
  for (const auto& p : pairs) {
    EXPECT_EQ(invertCondition(p[0]), p[1]);
    EXPECT_EQ(invertCondition(invertCondition(p[0])), p[0]);
  }
}

TEST_F(CodegenInterfaceTest, PackedMemoryOperands) {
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
  EXPECT_EQ(unpackARXPO(packARXPO(1, 0, 0x7FFF, 0)).disp, 0x7FFF);
  EXPECT_EQ(unpackARXPO(packARXPO(1, 0, -0x8000, 0)).disp, -0x8000);
}

TEST_F(CodegenInterfaceTest, PpcsysvConstructorSetsTheRegisterModel) {
  ppcsysv cg;
  cg.initRegisterModel();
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
