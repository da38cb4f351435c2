// Procedure frames, HANDLE/EXCEPT and quoted expressions on both PowerPC
// targets: the entry and exit code against GNU as, behaviour under the
// harness.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "ppc/gnu_as.h"

namespace qeltest::cg {
namespace {

class FramesTest : public ::testing::TestWithParam<int> {};

RunResult run(const std::string& src, const char* proc, const std::vector<Arg>& args, int target) {
  RunResult r = runProc(src, proc, args, target);
  EXPECT_TRUE(r.compiled) << r.messages;
  EXPECT_TRUE(r.call.ok()) << emu::describe(r.call) << "\n" << r.messages;
  return r;
}

TEST_P(FramesTest, EmptyProcedureFrame) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n")) << p.messages;
  int32_t at = p.labelOffset("f");
  std::vector<uint32_t> expect = assemblePpc({"stwu 1,-80(1)", "mflr 0", "stw 0,84(1)", "li 3,0", "lwz 0,84(1)",
                                              "mtlr 0", "addi 1,1,80", "blr"});
  EXPECT_EQ(p.words(at, at + 4 * static_cast<int32_t>(expect.size())), expect);
  // No procedure starts at code offset 0.
  if (p.origin() == 0) {
    EXPECT_EQ(p.words(0, 4), assemblePpc({"or 0,0,0"}));
    EXPECT_EQ(at, 4);
  }
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0u);
}

// An argument the body never reads is not stored; one it reads is.
TEST_P(FramesTest, UnusedArgumentIsNotStored) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC f(a, b)\nENDPROC b\n")) << p.messages;
  int32_t at = p.labelOffset("f");
  std::vector<uint32_t> w = p.words(at, at + 16);
  // Two argument slots (8 + 8 bytes) in front of the scratch and 64-bit
  // slots: F = 96.
  std::vector<uint32_t> head = assemblePpc({"mflr 0", "stw 0,100(1)", "stw 4,12(1)"});
  EXPECT_EQ(w[1], head[0]);
  EXPECT_EQ(w[2], head[1]);
  EXPECT_EQ(w[3], head[2]);
  emu::CallResult r = p.call("f", {5, 9});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.r0, 9u);
}

TEST_P(FramesTest, LocalsArraysAndStrings) {
  RunResult r = run(
      "PROC f(n)\n  DEF a = 5, s[4]:STRING, arr[3]:ARRAY OF LONG, w:WIDE, x = -70000\n"
      "  arr[0] := n; arr[2] := a\n  StrCopy(s, 'abcdefg')\n"
      "ENDPROC (arr[0] * 1000) + (arr[2] * 100) + StrLen(s) + x + 70000\n",
      "f", {7}, GetParam());
  EXPECT_EQ(r.r3, 7504u);
}

// Deep pushes stay inside the frame: a procedure whose calls nest deeply
// with all temporaries in use sizes its frame to what it pushed.
TEST_P(FramesTest, DeepPushesStayInsideTheFrame) {
  RunResult r = run(
      "PROC id(x) IS x\n"
      "PROC f(a)\n  DEF b\n  b := 1\n"
      "ENDPROC a + (b + (a + (b + (a + (b + (a + (b + (a + (b + id(id(id(a + id(b)))))))))))))\n"
      "PROC g(a)\n  DEF guard\n  guard := 12345\n  f(a)\nENDPROC guard\n",
      "g", {3}, GetParam());
  EXPECT_EQ(r.r3, 12345u);
  RunResult r2 = run(
      "PROC id(x) IS x\n"
      "PROC f(a)\n  DEF b\n  b := 1\n"
      "ENDPROC a + (b + (a + (b + (a + (b + (a + (b + (a + (b + id(id(id(a + id(b)))))))))))))\n",
      "f", {3}, GetParam());
  EXPECT_EQ(r2.r3, 3u * 6 + 5 + 1);
}

TEST_P(FramesTest, HandleExceptWithRaiseTwoLevelsDown) {
  const char* src =
      "PROC deep(x)\n  DEF a:REG LONG, b:REG LONG\n  a := 111; b := 222\n  IF x > 0 THEN Raise(x)\nENDPROC a + b\n"
      "PROC mid(x)\n  DEF r\n  r := deep(x)\nENDPROC r\n"
      "PROC h(x) HANDLE\n  DEF loc\n  loc := x * 10\n  mid(x)\n  loc := loc + 1\n  RETURN loc\n"
      "EXCEPT\n  RETURN loc + exception + (x * 1000)\nENDPROC\n"
      "PROC main(x)\n  DEF k:REG LONG\n  k := 77\nENDPROC h(x) + (k * 100000)\n";
  RunResult ok = run(src, "main", {0}, GetParam());
  EXPECT_EQ(ok.r3, 1u + 7700000);
  RunResult raised = run(src, "main", {4}, GetParam());
  EXPECT_EQ(raised.r3, 40u + 4 + 4000 + 7700000);
}

TEST_P(FramesTest, ThrowReThrowAndExceptionInfo) {
  const char* src =
      "PROC deep(x) IS Throw(x, x * 2)\n"
      "PROC mid(x) IS deep(x) + 1\n"
      "PROC inner(x) HANDLE\n  mid(x)\nEXCEPT\n  IF exception = 5 THEN RETURN 50\n  ReThrow()\nENDPROC 0\n"
      "PROC outer(x) HANDLE\n  RETURN inner(x)\nEXCEPT\nENDPROC (exception * 100) + exceptioninfo\n";
  RunResult five = run(src, "outer", {5}, GetParam());
  EXPECT_EQ(five.r3, 50u);
  RunResult six = run(src, "outer", {6}, GetParam());
  EXPECT_EQ(six.r3, 612u);
}

TEST_P(FramesTest, ExceptDoRunsIntoTheHandler) {
  const char* src =
      "PROC f(x) HANDLE\n  DEF v\n  v := 1\n  IF x THEN Raise(9)\n  v := 2\n"
      "EXCEPT DO\n  v := (v * 10) + exception\nENDPROC v\n";
  EXPECT_EQ(run(src, "f", {0}, GetParam()).r3, 20u);
  EXPECT_EQ(run(src, "f", {1}, GetParam()).r3, 19u);
}

TEST_P(FramesTest, UnhandledExceptionEndsWithItsCode) {
  RunResult r = runProc("PROC f() IS Raise(42)\nPROC main()\n  f()\nENDPROC 1\n", "main", {}, GetParam());
  ASSERT_TRUE(r.compiled) << r.messages;
  EXPECT_EQ(r.call.outcome, emu::CallResult::Exited) << emu::describe(r.call);
  EXPECT_EQ(r.call.exitCode, 42u);
}

TEST_P(FramesTest, QuotedExpressionsReadTheLocals) {
  RunResult e = run("PROC f(n)\n  DEF k, q\n  k := n * 3\n  q := `k + n\n  k := k + 1\nENDPROC Eval(q)\n", "f", {2},
                    GetParam());
  EXPECT_EQ(e.r3, 9u);
  // An iterator calls the quoted code from the run-time function with the
  // defining procedure's r1.
  const char* it =
      "PROC f(n)\n  DEF k, m\n  m := n * 2\nENDPROC (Exists({k}, [1, 2, 3], `(k * n) = 6) * 10) + ForAll({k}, [1, 2, 3], `k < m)\n";
  EXPECT_EQ(run(it, "f", {1}, GetParam()).r3, 0u);
  EXPECT_EQ(run(it, "f", {2}, GetParam()).r3, static_cast<uint32_t>(-11));
  EXPECT_EQ(run(it, "f", {5}, GetParam()).r3, static_cast<uint32_t>(-1));
}

// A register argument of a HANDLE procedure: the callee that raises uses
// the same non-volatile registers for its own variables and never restores
// them; the handler still reads the argument's value.
TEST_P(FramesTest, HandlerReadsRegisterArgumentsAfterARaise) {
  const char* src =
      "PROC deep(x)\n  DEF a:REG LONG, b:REG LONG, c:REG LONG\n  a := -1; b := -2; c := -3\n  Raise(a + b + c + x)\nENDPROC\n"
      "PROC h(p:REG LONG, q:REG LONG) HANDLE\n  deep(p)\nEXCEPT\nENDPROC (p * 1000) + (q * 10) + exception\n";
  RunResult r = run(src, "h", {20, 3}, GetParam());
  EXPECT_EQ(r.r3, 20u * 1000 + 30 + 14);
}

TEST_P(FramesTest, FrameBeyond32k) {
  RunResult ok = runProc("PROC f()\n  DEF a[32000]:ARRAY OF CHAR\n  a[0] := 1\nENDPROC a[0]\n", "f", {}, GetParam());
  EXPECT_TRUE(ok.ok()) << ok.messages;
  EXPECT_EQ(ok.r3, 1u);
  RunResult big = runProc("PROC f()\n  DEF a[32760]:ARRAY OF CHAR\n  a[0] := 1\nENDPROC\n", "f", {}, GetParam());
  EXPECT_FALSE(big.compiled);
  EXPECT_NE(big.messages.find("local stack usage exceeds 32k for procedure"), std::string::npos) << big.messages;
}

// A quoted expression that calls a procedure, evaluated while the caller
// has temporaries saved in the push area: the quoted code's own saves must
// not land on them.
TEST_P(FramesTest, QuotedCodePushesDoNotOverwriteTheCaller) {
  RunResult r = run(
      "PROC id(x) IS x\n"
      "PROC f(n)\n  DEF q, y\n  q := `id(n) + 1\n  y := 100\nENDPROC y + (y * (y + Eval(q)))\n",
      "f", {4}, GetParam());
  EXPECT_EQ(r.r3, 100u + 100 * (100 + 5));
}

// Register arguments and float register variables: moved into their
// registers at entry, kept across calls, the caller's restored at exit.
TEST_P(FramesTest, RegisterArgumentsAndFloatRegisters) {
  RunResult r = run(
      "PROC clobber(x)\n  DEF a:REG LONG, d:REG DOUBLE\n  a := x\n  d := x!\nENDPROC a\n"
      "PROC f(p:REG LONG, q)\n  DEF d:REG DOUBLE, i\n  d := q!\n"
      "  FOR i := 1 TO 3 DO d := !d * 2.0 + (clobber(i)!)\n  clobber(99)\n"
      "ENDPROC (p * 1000) + (!d!)\n",
      "f", {7, 2}, GetParam());
  // d: 2 -> 5 -> 12 -> 27
  EXPECT_EQ(r.r3, 7027u);
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC f(q)\n  DEF d:REG DOUBLE\n  d := q!\nENDPROC !d!\n")) << p.messages;
  std::vector<uint32_t> w = p.words(p.labelOffset("f"), p.mainEnd());
  int saves = 0;
  for (uint32_t x : w) saves += (x & 0xFFFF0000u) == 0xDBE10000u;  // stfd f31,d(r1)
  EXPECT_EQ(saves, 1);
}

TEST_P(FramesTest, RaiseRuleOfAProcedure) {
  const char* src =
      "PROC pick(x = 0) IS x\n"
      "RAISE 77 IF pick() = 0\n"
      "PROC h(x) HANDLE\n  pick(x)\n  RETURN 1\nEXCEPT\nENDPROC exception\n";
  EXPECT_EQ(run(src, "h", {3}, GetParam()).r3, 1u);
  EXPECT_EQ(run(src, "h", {0}, GetParam()).r3, 77u);
}

INSTANTIATE_TEST_SUITE_P(Targets, FramesTest, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
