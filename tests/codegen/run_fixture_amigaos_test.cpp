// The run fixture on AmigaOS: the 68k machine, the trampoline's argument
// and result conventions, the program's own A4 block and the placed 68k
// run-time functions. Hand-made procedures depend on nothing but the front
// end and the target set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/run_fixture.h"
#include "m68k/encoder.h"
#include "parser/records.h"
#include "runtime/runtime_units.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

using qel::putWord;

qel::Variable* globalNamed(const char* name) {
  for (qel::Variable* v = qel::parseState.globalList; v; v = v->next)
    if (v->hln && std::strcmp(v->hln->name, name) == 0) return v;
  ADD_FAILURE() << "no global " << name;
  return nullptr;
}

// A NOP (no procedure at offset 0), then the procedure's label here.
void procHere(const char* proc) {
  putWord(0x4E71);
  qel::setLabelHere(static_cast<qel::Label*>(qel::getHLN(proc)->ident1));
}

CompileOptions handMade(std::function<void()> emit) {
  CompileOptions o;
  o.generate = std::move(emit);
  o.init = false;
  return o;
}

TEST(RunFixtureAmigaOS, StackArgumentsFirstDeepestAndTheProgramsOwnA4) {
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(p.is68k());
  CompileOptions o = handMade([] {
    procHere("f");
    putWord(0x202F), putWord(8);  // MOVE.L 8(A7),D0: a, pushed first
    putWord(0x90AF), putWord(4);  // SUB.L 4(A7),D0: b
    putWord(0x2940), putWord(globalNamed("g")->offset);  // MOVE.L D0,g(A4)
    putWord(0x220C);              // MOVE.L A4,D1
    putWord(0x4E75);
  });
  ASSERT_TRUE(p.compile("DEF g\nPROC f(a, b)\nENDPROC\n", o)) << p.messages;
  emu::CallResult r = p.call("f", {50, 8});
  ASSERT_TRUE(r.ok()) << emu::describe(r) << "\n" << p.listing("f");
  EXPECT_EQ(r.r0, 42u);
  EXPECT_EQ(r.r1, p.a4());
  EXPECT_EQ(p.global("g"), 42u);
  // The run-time variables of the harness are copied into the block.
  EXPECT_EQ(p.machine().read32(p.a4() + static_cast<uint32_t>(qel::rtg::stdOut)), p.os().stdOutHandle());
  EXPECT_NE(p.machine().read32(p.a4() + static_cast<uint32_t>(qel::rtg::exitPoint68k)), 0u);
}

TEST(RunFixtureAmigaOS, FloatArgumentsInFp1UpwardsAndResultsInFp1ToFp3) {
  Program p(qel::targetAmigaOS);
  CompileOptions o = handMade([] {
    procHere("f");
    putWord(0xF200), putWord(0x08A2);  // FADD.X FP2,FP1
    putWord(0xF200), putWord(0x0D00);  // FMOVE.X FP3,FP2
    putWord(0xF200), putWord(0x0180);  // FMOVE.X FP0,FP3
    putWord(0x202F), putWord(4);       // MOVE.L 4(A7),D0: the integer argument
    putWord(0x4E75);
  });
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n", o)) << p.messages;
  p.machine68k();  // the machine of this target
  emu::CallResult r = p.call("f", {Arg::real(1.5), Arg::real(2.25), 7, Arg::real(-8.0)});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 7u);
  EXPECT_EQ(p.fp(1), 3.75);
  EXPECT_EQ(r.f1, 3.75);
  EXPECT_EQ(p.fp(2), -8.0);
}

TEST(RunFixtureAmigaOS, SelfInA0AndSixtyFourBitArgumentsHighWordFirst) {
  Program p(qel::targetAmigaOS);
  CompileOptions o = handMade([] {
    procHere("f");
    putWord(0x2008);              // MOVE.L A0,D0
    putWord(0x222F), putWord(4);  // MOVE.L 4(A7),D1: high word
    putWord(0x242F), putWord(8);  // MOVE.L 8(A7),D2: low word
    putWord(0x4E75);
  });
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n", o)) << p.messages;
  p.setA0(0x1234);
  emu::CallResult r = p.call("f", {Arg::wide(0x0000000500000009)});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0x1234u);
  EXPECT_EQ(r.r1, 5u);
  EXPECT_EQ(r.r2, 9u);
}

// A BSR.L to FastNew reaches the copy placed behind the code, and the
// block it returns comes from the program's pool.
TEST(RunFixtureAmigaOS, PlacesThe68kRunTimeFunctionsPcRelative) {
  Program p(qel::targetAmigaOS);
  CompileOptions o = handMade([] {
    procHere("f");
    putWord(0x4878), putWord(40);  // PEA 40.W
    qel::addLabelRef(qel::codeState.codeGen->procFastNew, qel::codeOffset() + 2, qel::refPcRel32);
    putWord(0x61FF), putWord(0), putWord(0);  // BSR.L FastNew
    putWord(0x588F);                           // ADDQ.L #4,A7
    putWord(0x4E75);
  });
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n", o)) << p.messages;
  int32_t at = p.runtimeOffset("FastNew");
  ASSERT_GE(at, p.mainEnd());
  int32_t site = p.labelOffset("f") + 6;
  std::vector<uint16_t> bsr = p.halves(site, site + 4);
  EXPECT_EQ(static_cast<int32_t>(bsr[0] << 16 | bsr[1]), at - site);
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r) << "\n" << p.listing(p.labelOffset("f"), p.mainEnd());
  ASSERT_NE(r.r0, 0u);
  EXPECT_EQ(p.machine().read32(r.r0), 0u);
  EXPECT_EQ(p.machine().read32(r.r0 + 36), 0u);
}

TEST(RunFixtureAmigaOS, ListsInstructionsWithTheirWords) {
  Program p(qel::targetAmigaOS);
  CompileOptions o = handMade([] {
    procHere("f");
    putWord(0x7005);  // MOVEQ #5,D0
    putWord(0x4E75);
  });
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n", o)) << p.messages;
  std::string l = p.listing("f");
  char head[16];
  std::snprintf(head, sizeof head, "%6x: ", static_cast<unsigned>(p.labelOffset("f")));
  EXPECT_EQ(l.substr(0, l.find('\n')), std::string(head) + "7005  moveq #$5, d0") << l;
  EXPECT_NE(l.find(": 4e75  rts"), std::string::npos) << l;
}

TEST(RunFixtureAmigaOS, ACompileErrorIsReportedNotThrown) {
  RunResult r = runProc("PROC f(\n", "f", {}, qel::targetAmigaOS);
  EXPECT_FALSE(r.compiled);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.messages.empty());
}

// The whole way through the code generator, once its slots exist.
TEST(RunFixtureAmigaOS, RunsACompiledProcedure) {
  RunResult r = runProc("PROC f(a, b) IS a - b\n", "f", {30, 12}, qel::targetAmigaOS);
  if (r.messages.find(" is EMPTY !") != std::string::npos) GTEST_SKIP() << r.report();
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  EXPECT_EQ(r.d0, 18u);
}

TEST(RunFixtureAmigaOS, InitialisesGlobalsAndCollectsTheConsole) {
  RunResult r =
      runProc("DEF g = 5, s[8]:STRING\nPROC f()\n  WriteF('x=\\d\\n', g + 37)\nENDPROC g\n", "f", {}, qel::targetAmigaOS);
  if (r.messages.find(" is EMPTY !") != std::string::npos) GTEST_SKIP() << r.report();
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  EXPECT_EQ(r.d0, 5u);
  EXPECT_EQ(r.console, "x=42\n");
}

TEST(RunFixtureAmigaOS, AnUncaughtExceptionEndsTheProgram) {
  RunResult r = runProc("PROC f()\n  Raise(7)\nENDPROC\n", "f", {}, qel::targetAmigaOS);
  if (r.messages.find(" is EMPTY !") != std::string::npos) GTEST_SKIP() << r.report();
  ASSERT_TRUE(r.compiled) << r.messages;
  EXPECT_EQ(r.call.outcome, emu::CallResult::Exited) << emu::describe(r.call);
}

}  // namespace
}  // namespace qeltest::cg
