// Calls and RETURN on both PowerPC targets, compiled from sources through
// the real front end and run under the harness.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

class CallsTest : public ::testing::TestWithParam<int> {};

RunResult run(const std::string& src, const char* proc, const std::vector<Arg>& args, int target,
              const CompileOptions& o = {}) {
  RunResult r = runProc(src, proc, args, target, o);
  EXPECT_TRUE(r.compiled) << r.messages;
  EXPECT_TRUE(r.call.ok()) << emu::describe(r.call) << "\n" << r.messages;
  return r;
}

TEST_P(CallsTest, PlainCallAndResult) {
  RunResult r = run("PROC add(a, b)\nENDPROC a + b\n\nPROC main()\nENDPROC add(3, 4)\n", "main", {}, GetParam());
  EXPECT_EQ(r.r3, 7u);
}

// 0 to 10 arguments: the ninth and tenth travel on the stack; each
// argument is weighted so a lost or swapped one shows.
TEST_P(CallsTest, ZeroToTenArguments) {
  std::string src;
  std::string params, sum, call;
  src += "PROC p0() IS 1000\n";
  for (int n = 1; n <= 10; ++n) {
    params.append(n > 1 ? "," : "").push_back(static_cast<char>('a' + n - 1));
    sum.append(n > 1 ? "+(" : "(").append(1, static_cast<char>('a' + n - 1)).append("*").append(std::to_string(n)).append(")");
    src += "PROC p" + std::to_string(n) + "(" + params + ") IS " + sum + "\n";
  }
  src += "PROC main()\n  DEF t\n  t := p0()\n";
  for (int n = 1; n <= 10; ++n) {
    std::string args;
    for (int i = 1; i <= n; ++i) args.append(i > 1 ? "," : "").append(std::to_string(i * 3));
    src += "  t := t + p" + std::to_string(n) + "(" + args + ")\n";
  }
  src += "ENDPROC t\n";
  RunResult r = run(src, "main", {}, GetParam());
  uint32_t expect = 1000;
  for (int n = 1; n <= 10; ++n)
    for (int i = 1; i <= n; ++i) expect += static_cast<uint32_t>(i * 3 * i);
  EXPECT_EQ(r.r3, expect);
}

TEST_P(CallsTest, StackArgumentsAsCallee) {
  RunResult r = run("PROC f(a,b,c,d,e,f,g,h,i,j) IS i * 100 + j - a\n", "f", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                    GetParam());
  EXPECT_EQ(r.r3, 909u);
}

TEST_P(CallsTest, DefaultArguments) {
  RunResult r = run(
      "PROC f(a, b = 5, c = 7) IS (a * 100) + (b * 10) + c\n"
      "PROC main() IS (f(1) * 1000000) + (f(1, 2) * 1000) + f(1, 2, 3)\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 157u * 1000000 + 127u * 1000 + 123u);
}

TEST_P(CallsTest, SeveralReturnValues) {
  RunResult r = run(
      "PROC two(x) IS x + 1, x * 2, x - 3\n"
      "PROC main()\n  DEF a, b, c\n  a, b, c := two(10)\nENDPROC (a * 10000) + (b * 100) + c\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 11u * 10000 + 20u * 100 + 7u);
}

TEST_P(CallsTest, ReturnInTheMiddle) {
  RunResult r = run(
      "PROC f(x)\n  IF x > 5 THEN RETURN x * 2\n  IF x = 0 THEN RETURN\nENDPROC x + 100\n"
      "PROC main() IS (f(7) * 10000) + (f(3) * 10) + f(0)\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 14u * 10000 + 103u * 10);
}

// A call inside an argument saves the arguments already placed.
TEST_P(CallsTest, NestedCallsInArguments) {
  RunResult r = run(
      "PROC sub(a, b) IS a - b\n"
      "PROC main() IS sub(sub(100, sub(10, 3)), sub(sub(8, 4), 1))\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 90u);
}

TEST_P(CallsTest, RegisterVariablesKeptAcrossCalls) {
  const char* src =
      "PROC clobber(x)\n  DEF a, b, c, d\n  a := x; b := x; c := x; d := x\nENDPROC a + b + c + d\n"
      "PROC main(n)\n  DEF i, s, t\n  s := 0\n  t := 7\n"
      "  FOR i := 1 TO n\n    s := s + clobber(i) + t\n  ENDFOR\nENDPROC (s * 1000) + i\n";
  for (const char* opt : {"", "OPTI"}) {
    CompileOptions o;
    if (*opt) o.args.push_back(opt);
    RunResult r = run(src, "main", {5}, GetParam(), o);
    EXPECT_EQ(r.r3, (4u * 15 + 35) * 1000 + 6) << opt;
  }
  RunResult r = run(
      "PROC clobber(x)\n  DEF a:REG LONG, b:REG LONG\n  a := x * 3; b := a + 1\nENDPROC a + b\n"
      "PROC main(n)\n  DEF i:REG LONG, s:REG LONG\n  s := 0\n  FOR i := 1 TO n DO s := s + clobber(i)\nENDPROC (s * 100) + i\n",
      "main", {4}, GetParam());
  EXPECT_EQ(r.r3, (6u * 10 + 4) * 100 + 5);
}

TEST_P(CallsTest, FunctionVariableCall) {
  RunResult r = run(
      "PROC twice(x) IS x * 2\n"
      "PROC main()\n  DEF f\n  f := {twice}\nENDPROC f(21) + f(f(1))\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 46u);
}

TEST_P(CallsTest, TypedFunctionVariableCall) {
  RunResult r = run(
      "PROC sub(a, b) IS a - b, b\n"
      "PROC main()\n  DEF f(LONG, LONG)(LONG, LONG), x, y\n  f := {sub}\n  x, y := f(10, 3)\n"
      "ENDPROC (x * 100) + y + f(f(50, 8), 2)\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.r3, 703u + 40);
}

TEST_P(CallsTest, WriteFWithSeveralArguments) {
  RunResult r = run("PROC main()\n  WriteF('\\d-\\d-\\s-\\d\\n', 12, -3, 'ab', 70000)\nENDPROC 5\n", "main", {},
                    GetParam());
  EXPECT_EQ(r.console, "12--3-ab-70000\n");
  EXPECT_EQ(r.r3, 5u);
}

TEST_P(CallsTest, StrCopyWithItsDefault) {
  RunResult r = run(
      "PROC main()\n  DEF s[10]:STRING, t[10]:STRING\n  StrCopy(s, 'hello')\n  StrCopy(t, 'world', 3)\n"
      "  WriteF('\\s \\s\\n', s, t)\nENDPROC StrLen(s) * 10 + StrLen(t)\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.console, "hello wor\n");
  EXPECT_EQ(r.r3, 53u);
}

// The second result of a built-in: Mod gives the remainder in r3 and the
// quotient in r4.
TEST_P(CallsTest, SecondResultOfABuiltIn) {
  RunResult r = run("PROC main(x)\n  DEF a, b\n  a, b := Mod(x, 5)\nENDPROC (a * 100) + b\n", "main", {17},
                    GetParam());
  EXPECT_EQ(r.r3, 203u);
}

// A register pair among the variable arguments of a formatting function
// is pushed as its two words.
TEST_P(CallsTest, FormattingPushesARegisterPair) {
  RunResult r = run(
      "PROC big() (WIDE) IS 5\n"
      "PROC main()\n  WriteF('\\d \\d \\d \\d\\n', 1, big(), 7)\nENDPROC 0\n",
      "main", {}, GetParam());
  EXPECT_EQ(r.console, "1 0 5 7\n");
}

// RETURN computes its values before the end methods of local objects run;
// the end method did run (it leaves a mark in a global).
TEST_P(CallsTest, ReturnValuesBeforeEndMethods) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile(
      "DEF ended\n"
      "OBJECT thing\n  x\nENDOBJECT\n"
      "PROC end() OF thing\n  ended := self.x\n  self.x := 99\nENDPROC\n"
      "PROC f(v)\n  DEF o:thing\n  o.x := v\n  IF v > 10 THEN RETURN o.x + 1, ended\nENDPROC o.x, ended\n"))
      << p.messages;
  uint32_t before = 0;
  for (uint32_t v : {42u, 7u}) {
    emu::CallResult r = p.call("f", {v});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    EXPECT_EQ(r.r0, v > 10 ? v + 1 : v);
    EXPECT_EQ(r.r1, before);
    before = v;
    EXPECT_EQ(p.global("ended"), v);
  }
}

// A second result in a register pair (Mod64: remainder, then quotient)
// is kept in the frame above the push area, so the saved temporaries that
// come back after the call do not destroy it.
TEST_P(CallsTest, SecondResultPairOfABuiltIn) {
  RunResult r = run(
      "PROC f(x, y)\n  DEF a:WIDE, b:WIDE, w:WIDE, v:WIDE, lo, hi\n  w := @x\n  v := @y\n"
      "  a, b := Mod64(w, v)\n  lo := @a @\n  hi := @b @\nENDPROC (lo * 1000) + hi\n",
      "f", {17, 5}, GetParam());
  EXPECT_EQ(r.r3, 2003u);
}

// Float arguments and results of built-ins, with a temporary in use
// around the call (it is saved and the result moved out of f1).
TEST_P(CallsTest, FloatBuiltInsAroundTemporaries) {
  RunResult r = run("PROC f(x, y) IS !y + Ffloor(x) + Fceil(y)\n", "f", {0x40300000u /* 2.75 */, 0x3FC00000u /* 1.5 */},
                    GetParam());
  EXPECT_EQ(r.r3, 0x40B00000u);  // 1.5 + 2.0 + 2.0 = 5.5
}

// Each error with its name, procedure and line as the compiler prints it.
// A LONG and a DOUBLE returned: r3 and f1.
TEST_P(CallsTest, ReturnsInIntegerAndFloatRegisters) {
  RunResult r = run("PROC f(x) (LONG, DOUBLE)\nENDPROC x + 1, !x * 0.5\n", "f", {0x40800000u /* 4.0 */}, GetParam());
  EXPECT_EQ(r.r3, 0x40800001u);
  EXPECT_EQ(r.f1, 2.0);
}

TEST_P(CallsTest, CompileErrors) {
  struct Case {
    const char* src;
    const char* report;
  } cases[] = {
      {"PROC f(a) IS a\nPROC main() IS f(1, 2)\n",
       "ERROR: too many parameters for procedure \"f\"\nProcedure: main\nLine 2: PROC main() IS f(1, 2)\n"},
      {"PROC f(a, b) IS a\nPROC main() IS f(1)\n",
       "ERROR: too few parameters for procedure \"f\"\nProcedure: main\nLine 2: PROC main() IS f(1)\n"},
      {"PROC f() IS 1, 2, 3, 4, 5\n", "ERROR: too many returnvalues \nProcedure: f\nLine 1: PROC f() IS 1, 2, 3, 4, 5\n"},
      {"PROC main() IS nowhere(1)\n",
       "ERROR: unknown function \"nowhere\"\nProcedure: main\nLine 1: PROC main() IS nowhere(1)\n"},
      {"PROC main()\n  DEF REGS\nENDPROC\n",
       "ERROR: Too many registers allocated for procedure \"main\"\nProcedure: main\nLine 1: PROC main()\n"},
      {"PROC main()\n  DEF a[32760]:ARRAY OF CHAR\nENDPROC\n",
       "ERROR: local stack usage exceeds 32k for procedure \"main\"\nProcedure: main\nLine 1: PROC main()\n"},
      {"PROC main()\n  DEF a[32680]:ARRAY OF CHAR\n  a[0] := 1\nENDPROC\n",
       "ERROR: local stack usage exceeds 32k for procedure \"main\"\nProcedure: main\nLine 4: ENDPROC\n"},
  };
  for (const Case& c : cases) {
    std::string src = c.src;
    size_t at = src.find("REGS");
    if (at != std::string::npos) src.replace(at, 4, "r0:REG LONG, r1:REG LONG, r2:REG LONG, r3:REG LONG, r4:REG LONG, r5:REG LONG, r6:REG LONG, r7:REG LONG, r8:REG LONG, r9:REG LONG, r10:REG LONG, r11:REG LONG, r12:REG LONG");
    RunResult r = runProc(src, "main", {}, GetParam());
    EXPECT_FALSE(r.compiled) << src;
    EXPECT_EQ(r.messages, c.report);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CallsTest, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
