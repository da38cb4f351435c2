// Procedure frames, HANDLE/EXCEPT, quoted expressions, calls, built-in and
// library calls of the 68k back end: whole procedures compiled for
// AmigaOS and run under the harness; entry and exit code against GNU as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "m68k/gnu_as.h"
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

// Compiles whole procedures from source text for the 68k target and checks their results or their
// code. run() compiles, calls one procedure and returns its registers and console text. Tests that
// need the emitted words, the log of system calls or a hook into generation build a Program
// themselves, which must compile before labels are looked up or procedures called. Sources that
// must be refused go through runProc() or a Program, because run() treats a failed compilation as
// a test failure.
constexpr int kAmiga = qel::targetAmigaOS;

// The checks are EXPECT because ASSERT works only in functions returning void. The result comes
// back even after a failure, so the caller's comparison may then fail too.
RunResult run(const std::string& src, const char* proc, const std::vector<Arg>& args = {}) {
  RunResult r = runProc(src, proc, args, kAmiga);
  EXPECT_TRUE(r.compiled) << r.messages;
  EXPECT_TRUE(r.call.ok()) << emu::describe(r.call) << "\n" << r.messages;
  return r;
}

// halves() takes a byte range, so n halfwords end 2 * n bytes behind the label.
std::vector<uint16_t> halvesOf(Program& p, const char* proc, size_t n) {
  int32_t at = p.labelOffset(proc);
  return p.halves(at, at + 2 * static_cast<int32_t>(n));
}

TEST(Frames68k, EmptyProcedureFrame) {
  Program p(kAmiga);
  ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n")) << p.messages;
  // The procedure is compared whole: the frame has 72 bytes without any locals, D3 is saved
  // regardless, and MOVEQ supplies the result 0 when none is given.
  std::vector<uint16_t> want =
      assemble68k({"link.w %a5,#-72; move.l %d3,-(%sp); moveq #0,%d0; move.l (%sp)+,%d3; unlk %a5; rts"});
  EXPECT_EQ(halvesOf(p, "f", want.size()), want) << p.listing("f");
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0u);
}

TEST(Frames68k, RegisterVariablesSavedAndRestored) {
  Program p(kAmiga);
  ASSERT_TRUE(p.compile("PROC f(x)\n  DEF a:REG LONG, b:REG LONG\n  a := x; b := a + 1\nENDPROC a + b\n"))
      << p.messages;
  // a and b live in D6 and D7, which join D3 in the saved set without enlarging the frame. For x =
  // 20 the result is 20 + 21 = 41.
  std::vector<uint16_t> head = assemble68k({"link.w %a5,#-72; movem.l %d3/%d6-%d7,-(%sp)"});
  EXPECT_EQ(halvesOf(p, "f", head.size()), head) << p.listing("f");
  emu::CallResult r = p.call("f", {20});
  ASSERT_TRUE(r.ok()) << emu::describe(r) << p.listing("f");
  EXPECT_EQ(r.r0, 41u);
}

// The entry code of frames with locals, against GNU as (the label word of
// a HANDLE procedure's handler address is compared apart: it is relocated).
TEST(Frames68k, EntryCode) {
  struct Case {
    const char* src;
    const char* gas;
  };
  // Locals add to the 72 bytes. The string takes 12 bytes of data from -12(A5) and a 4-byte header
  // below them, 88 in all, with its size 10 in the header's upper half; the list's header holds 3
  // in the same way, but its elements are not cleared. In the last case only a takes frame space,
  // which gives 76, while b goes to D7.
  const Case cases[] = {
      {"PROC f()\n  DEF s[10]:STRING\nENDPROC\n",
       "link.w %a5,#-88; move.l %d3,-(%sp); lea -12(%a5),%a0; clr.l (%a0); move.l #0x000A0000,-(%a0)"},
      {"PROC f()\n  DEF l[3]:LIST\nENDPROC\n",
       "link.w %a5,#-88; move.l %d3,-(%sp); lea -12(%a5),%a0; move.l #0x00030000,-(%a0)"},
      {"PROC f()\n  DEF a:WIDE, b:WIDE\n  a := -5\n  b := 5\nENDPROC\n",
       "link.w %a5,#-88; move.l %d3,-(%sp)"},
      {"PROC f(x)\n  DEF a = 7, b:REG LONG\nENDPROC\n",
       "link.w %a5,#-76; movem.l %d3/%d7,-(%sp); move.l #7,-4(%a5)"},
  };
  for (const Case& c : cases) {
    Program p(kAmiga);
    ASSERT_TRUE(p.compile(c.src)) << p.messages;
    std::vector<uint16_t> want = assemble68k({c.gas});
    EXPECT_EQ(halvesOf(p, "f", want.size()), want) << c.src << p.listing("f");
  }
  Program h(kAmiga);
  ASSERT_TRUE(h.compile("PROC f() HANDLE\n  Raise(1)\nEXCEPT\nENDPROC exception\n")) << h.messages;
  // The entry sequence is 21 halfwords long. Halfwords 15 and 16 are the handler address inside
  // MOVEA.L; they are replaced by the assembled text's 0x12345678 after the sizes are known to
  // agree.
  std::vector<uint16_t> got = halvesOf(h, "f", 21);
  std::vector<uint16_t> want = assemble68k(
      {"link.w %a5,#-72; movem.l %d3-%d7,-(%sp); move.l -84(%a4),-(%sp); move.l -80(%a4),-(%sp);"
       "move.l -76(%a4),-(%sp); move.l -88(%a4),-(%sp); move.l %sp,-80(%a4); movea.l #0x12345678,%a6;"
       "move.l %a6,-76(%a4); move.l %a5,-88(%a4)"});
  ASSERT_EQ(got.size(), want.size());
  got[15] = 0x1234, got[16] = 0x5678;
  EXPECT_EQ(got, want) << h.listing("f");
  emu::CallResult r = h.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 1u);
}

TEST(Frames68k, LocalsArraysAndStrings) {
  // 7 * 1000 + 5 * 100 + 4 = 7504: StrCopy cuts the text to the 4 characters s can hold, and x =
  // -70000, too large for 16 bits, cancels against the 70000.
  RunResult r = run(
      "PROC f(n)\n  DEF a = 5, s[4]:STRING, arr[3]:ARRAY OF LONG, w:WIDE, x = -70000\n"
      "  arr[0] := n; arr[2] := a\n  StrCopy(s, 'abcdefg')\n"
      "ENDPROC (arr[0] * 1000) + (arr[2] * 100) + StrLen(s) + x + 70000\n",
      "f", {7});
  EXPECT_EQ(r.d0, 7504u);
}

TEST(Frames68k, HandleExceptWithRaiseTwoLevelsDown) {
  const char* src =
      "PROC deep(x)\n  DEF a:REG LONG, b:REG LONG\n  a := 111; b := 222\n  IF x > 0 THEN Raise(x)\nENDPROC a + b\n"
      "PROC mid(x)\n  DEF r\n  r := deep(x)\nENDPROC r\n"
      "PROC h(x) HANDLE\n  DEF loc\n  loc := x * 10\n  mid(x)\n  loc := loc + 1\n  RETURN loc\n"
      "EXCEPT\n  RETURN loc + exception + (x * 1000)\nENDPROC\n"
      "PROC main(x)\n  DEF k:REG LONG\n  k := 77\nENDPROC h(x) + (k * 100000)\n";
  // For 0 nothing is raised and h returns 0 + 1. For 4, deep raises before its exit code can
  // restore its register variables, yet loc must still be 40 in the handler and k still 77 in
  // main.
  EXPECT_EQ(run(src, "main", {0}).d0, 1u + 7700000);
  EXPECT_EQ(run(src, "main", {4}).d0, 40u + 4 + 4000 + 7700000);
  // The caller holds temporaries across the call that raises inside.
  std::string held = std::string(src) + "PROC outer(x)\n  DEF k:REG LONG\n  k := 3\nENDPROC (k * 100000) + (x * (2 + h(x)))\n";
  EXPECT_EQ(run(held, "outer", {0}).d0, 300000u);
  // h(4) is 40 + 4 + 4000 = 4044. The partial results of the expression around the call must
  // survive the raise inside it.
  EXPECT_EQ(run(held, "outer", {4}).d0, 300000u + 4 * (2 + 4044));
}

// RETURN in the EXCEPT part leaves the handler state and the saved
// registers right: the caller's register variables and a later HANDLE
// procedure still work.
TEST(Frames68k, ReturnInsideExceptKeepsTheStack) {
  const char* src =
      "PROC h(x) HANDLE\n  IF x THEN Raise(x)\nEXCEPT\n  IF exception = 3 THEN RETURN 30\n  RETURN 40\nENDPROC 1\n"
      "PROC g(x) HANDLE\n  Raise(x + 100)\nEXCEPT\nENDPROC exception\n"
      "PROC main(x)\n  DEF k:REG LONG, m:REG LONG\n  k := 5; m := 6\n"
      "ENDPROC (h(x) * 1000) + (g(x) * 10) + k + m\n";
  EXPECT_EQ(run(src, "main", {0}).d0, 1000u + 1000 + 11);
  // h returns 30 from its handler and g returns 103, so the sum is 30 * 1000 + 103 * 10 + 5 + 6.
  EXPECT_EQ(run(src, "main", {3}).d0, 30000u + 1030 + 11);
  EXPECT_EQ(run(src, "main", {4}).d0, 40000u + 1040 + 11);
}

TEST(Frames68k, ThrowReThrowAndExceptionInfo) {
  const char* src =
      "PROC deep(x) IS Throw(x, x * 2)\n"
      "PROC mid(x) IS deep(x) + 1\n"
      "PROC inner(x) HANDLE\n  mid(x)\nEXCEPT\n  IF exception = 5 THEN RETURN 50\n  ReThrow()\nENDPROC 0\n"
      "PROC outer(x) HANDLE\n  RETURN inner(x)\nEXCEPT\nENDPROC (exception * 100) + exceptioninfo\n";
  // 5 is handled in inner, and outer passes on the 50. 6 is raised again with its info 6 * 2 = 12,
  // so outer computes 6 * 100 + 12.
  EXPECT_EQ(run(src, "outer", {5}).d0, 50u);
  EXPECT_EQ(run(src, "outer", {6}).d0, 612u);
}

TEST(Frames68k, ExceptDoRunsIntoTheHandler) {
  const char* src =
      "PROC f(x) HANDLE\n  DEF v\n  v := 1\n  IF x THEN Raise(9)\n  v := 2\n"
      "EXCEPT DO\n  v := (v * 10) + exception\nENDPROC v\n";
  // Without a raise the handler part is entered with v = 2 and exception = 0, giving 20; after
  // Raise(9) v is still 1, giving 19.
  EXPECT_EQ(run(src, "f", {0}).d0, 20u);
  EXPECT_EQ(run(src, "f", {1}).d0, 19u);
}

// A register argument of a HANDLE procedure: the callee that raises uses
// D4-D7 for its own variables and never restores them; the handler still
// reads the arguments' values.
TEST(Frames68k, HandlerReadsRegisterArgumentsAfterARaise) {
  const char* src =
      "PROC deep(x)\n  DEF a:REG LONG, b:REG LONG, c:REG LONG\n  a := -1; b := -2; c := -3\n  Raise(a + b + c + x)\nENDPROC\n"
      "PROC h(p:REG LONG, q:REG LONG) HANDLE\n  deep(p)\nEXCEPT\nENDPROC (p * 1000) + (q * 10) + exception\n";
  // deep raises -1 - 2 - 3 + 20 = 14, while p and q must still read 20 and 3.
  EXPECT_EQ(run(src, "h", {20, 3}).d0, 20u * 1000 + 30 + 14);
}

TEST(Frames68k, QuotedExpressionsReadTheLocals) {
  // The quoted expression is evaluated at Eval() and not where it is written: k has grown from 6
  // to 7 by then, so the result is 7 + 2 = 9 and not 8.
  EXPECT_EQ(run("PROC f(n)\n  DEF k, q\n  k := n * 3\n  q := `k + n\n  k := k + 1\nENDPROC Eval(q)\n", "f", {2}).d0,
            9u);
  const char* it =
      "PROC f(n)\n  DEF k, m\n  m := n * 2\nENDPROC (Exists({k}, [1, 2, 3], `(k * n) = 6) * 10) + ForAll({k}, [1, 2, 3], `k < m)\n";
  // True is -1. For n = 2, k = 3 satisfies k * 2 = 6 and all items lie below m = 4, so the sum is
  // -10 - 1; for n = 5 only ForAll holds, and for n = 1 neither does.
  EXPECT_EQ(run(it, "f", {1}).d0, 0u);
  EXPECT_EQ(run(it, "f", {2}).d0, static_cast<uint32_t>(-11));
  EXPECT_EQ(run(it, "f", {5}).d0, static_cast<uint32_t>(-1));
}

TEST(Frames68k, RaiseRuleOfAProcedure) {
  const char* src =
      "PROC pick(x = 0) IS x\n"
      "RAISE 77 IF pick() = 0\n"
      "PROC h(x) HANDLE\n  pick(x)\n  RETURN 1\nEXCEPT\nENDPROC exception\n";
  // The rule acts on the result of the call even though h discards it: pick(0) raises 77, while
  // after pick(3) h goes on to return 1.
  EXPECT_EQ(run(src, "h", {3}).d0, 1u);
  EXPECT_EQ(run(src, "h", {0}).d0, 77u);
}

// ---- Calls ------------------------------------------------------------------------------

// Many calls in a loop: a stack left unbalanced by even 4 bytes per
// round runs out of the harness's 256 KB stack.
TEST(Calls68k, DefaultsAndFloatArgumentsKeepTheStackBalanced) {
  const char* src =
      "PROC g(a, b = 5, c = 100) IS (a * 10000) + (b * 100) + c\n"
      "PROC fl(a, x:DOUBLE, b, y:DOUBLE) IS (a * 1000) + (b * 100) + (!x * y!)\n"
      "PROC w(a, v:WIDE, b) IS (a * 100) + (@v @) + b\n"
      "PROC f(n)\n  DEF i, s\n  FOR i := 1 TO n\n    s := g(1) + g(1, 2) + g(1, 2, 3) + fl(1, 2.5, 3, 4.0) + w(2, 40, 3)\n  ENDFOR\n"
      "ENDPROC s\n";
  Program p(kAmiga);
  ASSERT_TRUE(p.compile(src)) << p.messages;
  // This allows about 2857 instructions for each of the 70000 rounds. Four stray bytes per round
  // would add up to 280000, more than the stack's 262144.
  p.machine().instructionLimit = 200'000'000;
  emu::CallResult r = p.call("f", {70000});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // In order: g with two defaults, with one and with none, then fl = 1000 + 300 + 2.5 * 4.0 and w
  // = 200 + 40 + 3.
  EXPECT_EQ(r.r0, 10600u + 10300 + 10203 + 1310 + 243);
}

TEST(Calls68k, ReturnOfSeveralValues) {
  const char* src =
      "PROC three(x) IS x, x + 1, x + 2\n"
      "PROC f(x)\n  DEF a, b, c\n  a, b, c := three(x)\nENDPROC (a * 100) + (b * 10) + c\n";
  EXPECT_EQ(run(src, "f", {1}).d0, 123u);
  RunResult bad = runProc("PROC f() IS 1, 2, 3, 4\n", "f", {}, kAmiga);
  EXPECT_FALSE(bad.compiled);
  EXPECT_NE(bad.messages.find("too many returnvalues"), std::string::npos) << bad.messages;
}

TEST(Calls68k, FunctionVariables) {
  const char* src =
      "PROC add(a, b) IS a + b\n"
      "PROC f(x)\n  DEF p\n  p := {add}\nENDPROC p(x, 10) + p(x, 20)\n";
  // p holds the address of add, and both calls go through it: 11 + 21 = 32.
  EXPECT_EQ(run(src, "f", {1}).d0, 32u);
}

TEST(Calls68k, WriteFWithSeveralArguments) {
  RunResult r = run("PROC f(a)\n  WriteF('\\d \\d \\s \\d\\n', a, a * 2, 'x', -5)\nENDPROC a\n", "f", {21});
  EXPECT_EQ(r.console, "21 42 x -5\n");
}

TEST(Calls68k, WideResultAndFloatBuiltins) {
  const char* wide =
      "PROC big(x) (WIDE) IS @x * 1000000 * 1000\n"
      "PROC f(x)\n  DEF w:WIDE\n  w := big(x)\nENDPROC @w / 1000 @, @w >> 32 @\n";
  RunResult r = run(wide, "f", {12345});
  // w is 12345000000000 and needs more than 32 bits. D0 receives the low 32 bits of w / 1000, and
  // D1, the second return value, is w >> 32 = 2874.
  int64_t w = 12345LL * 1000000000;
  EXPECT_EQ(r.d0, static_cast<uint32_t>(w / 1000));
  EXPECT_EQ(r.d1, static_cast<uint32_t>(w >> 32));
  EXPECT_EQ(run("PROC f(x)\n  DEF a:FLOAT\n  a := Fpow(2.0, x!)\nENDPROC !a + Fsqrt(16.0)!\n", "f", {10}).d0, 1028u);
}

TEST(Calls68k, RaiseRulesOfBuiltinsAndLibraryFunctions) {
  const char* builtin =
      "RAISE 77 IF StrCmp() = 0\n"
      "PROC f(x) HANDLE\n  StrCmp(IF x THEN 'a' ELSE 'b', 'a')\n  RETURN 1\nEXCEPT\nENDPROC exception\n";
  // For x = 0 the strings 'b' and 'a' differ, and the result 0 triggers the rule although the
  // statement ignores it.
  EXPECT_EQ(run(builtin, "f", {0}).d0, 77u);
  EXPECT_EQ(run(builtin, "f", {1}).d0, 1u);
  const char* library =
      "RAISE 66 IF Open() = 0\n"
      "PROC f() HANDLE\n  Open('missing.file', 1005)\n  RETURN 1\nEXCEPT\nENDPROC exception\n";
  EXPECT_EQ(run(library, "f").d0, 66u);
}

TEST(Calls68k, ParameterCountErrors) {
  struct Case {
    const char* src;
    const char* message;
  };
  // Defaults widen the accepted range: the first g takes one or two arguments and is given three,
  // the second takes two or three and is given one.
  const Case cases[] = {
      {"PROC g(a, b = 1) IS a + b\nPROC f() IS g(1, 2, 3)\n", "too many parameters for procedure"},
      {"PROC g(a, b, c = 1) IS a + b\nPROC f() IS g(1)\n", "too few parameters for procedure"},
  };
  for (const Case& c : cases) {
    RunResult r = runProc(c.src, "f", {}, kAmiga);
    EXPECT_FALSE(r.compiled) << c.src;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
}

// 64-bit operators from source: all 64 bits of both operands of * and /,
// unary minus, Abs and >> (which stop on the Parts' 68k code).
TEST(Wide68k, OperatorsFromSource) {
  const char* src =
      "PROC f(x)\n  DEF a:WIDE, b:WIDE, c:WIDE, d:WIDE, e:WIDE, g:WIDE, q\n  a := @x\n  b := @1000000\n"
      "  c := @a * b * b\n  d := @c / 7\n  e := @-d\n  g := @Abs(e) >> 3\n  q := @g @\n"
      "ENDPROC q, @g >> 20 @\n";
  for (int64_t x : {-123, 77, 5}) {
    // The host repeats the steps in 64 bits. For x = 5, d is 714285714285, g is d >> 3 =
    // 89285714285 and D1 receives 85149. A positive x makes e negative, which Abs has to undo.
    int64_t c = x * 1000000000000LL, d = c / 7, e = -d, g = (e < 0 ? -e : e) >> 3;
    RunResult r = run(src, "f", {static_cast<int32_t>(x)});
    EXPECT_EQ(r.d0, static_cast<uint32_t>(g)) << x;
    EXPECT_EQ(r.d1, static_cast<uint32_t>(g >> 20)) << x;
  }
}

// ---- Library calls and the gate into PowerPC code -------------------------------------

bool contains(const std::vector<uint16_t>& w, uint16_t x) {
  // Looks at each halfword, so an operand word equal to x counts as a match too.
  for (uint16_t y : w)
    if (y == x) return true;
  return false;
}

TEST(LibraryCalls68k, ArgumentsReachTheirRegisters) {
  Program p(kAmiga);
  ASSERT_TRUE(p.compile(
      "PROC id(x) IS x\n"
      "PROC main(rp)\n  RectFill(rp, id(11), 22, id(33) + 1, id(id(44)))\nENDPROC 9\n"))
      << p.messages;
  emu::CallResult r = p.call("main", {0x123450});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  ASSERT_EQ(p.os().log.size(), 1u);
  EXPECT_EQ(p.os().log[0].name, "RectFill");
  std::vector<uint32_t> args(p.os().log[0].args.begin(), p.os().log[0].args.begin() + 5);
  // The calls inside later arguments must not disturb those already evaluated; id(33) + 1 arrives
  // as 34.
  EXPECT_EQ(args, (std::vector<uint32_t>{0x123450, 11, 22, 34, 44}));
  EXPECT_EQ(r.r0, 9u);
  // Arguments in D0-D3 and A0-A3 only: nothing saved around the call.
  std::vector<uint16_t> w = p.halves(p.labelOffset("main"), p.mainEnd());
  EXPECT_FALSE(contains(w, 0x2F0C)) << p.listing("main");  // MOVE.L A4,-(A7)
}

// A library function whose first argument goes in A4 (changed by hand):
// A4 is saved and restored around the call, so the globals are still
// reached behind it.
TEST(LibraryCalls68k, ArgumentInA4KeepsA4) {
  Program p(kAmiga);
  CompileOptions o;
  // The hook must start generation itself through doStatements, and only after changing the table
  // entry, so that the call is emitted with the argument in A4.
  o.generate = [] {
    auto* f = static_cast<qel::LibFunction*>(qel::getHLN("RectFill")->ident1);
    f->args[0] = {1, 4};
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  ASSERT_TRUE(p.compile("DEF g\nPROC main(rp)\n  g := 5\n  RectFill(rp, 11, 22, 33, 44)\nENDPROC g + 1\n", o))
      << p.messages;
  std::vector<uint16_t> w = p.halves(p.labelOffset("main"), p.mainEnd());
  EXPECT_TRUE(contains(w, 0x2F0C)) << p.listing("main");  // MOVE.L A4,-(A7)
  EXPECT_TRUE(contains(w, 0x285F)) << p.listing("main");  // MOVEA.L (A7)+,A4
  emu::CallResult r = p.call("main", {0x123450});
  ASSERT_TRUE(r.ok()) << emu::describe(r) << p.listing("main");
  ASSERT_EQ(p.os().log.size(), 1u);
  // g is reached through A4, so 5 + 1 shows that A4 was restored after the call.
  EXPECT_EQ(r.r0, 6u);
}

TEST(LibraryCalls68k, Errors) {
  RunResult r = runProc("PROC main(h) IS Write(h, 'x')\n", "main", {}, kAmiga);
  EXPECT_FALSE(r.compiled);
  EXPECT_NE(r.messages.find("wrong nr of parameters for function"), std::string::npos) << r.messages;
  Program p(kAmiga);
  CompileOptions o;
  o.generate = [] {
    // The change has to precede doStatements, since the refusal comes while the call is being
    // generated.
    static_cast<qel::LibFunction*>(qel::getHLN("Output")->ident1)->abi = 1;
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  EXPECT_FALSE(p.compile("PROC main() IS Output()\n", o));
  EXPECT_NE(p.messages.find("cannot call sysv from 68k (duh)"), std::string::npos) << p.messages;
}

// A procedure of PowerPC code called from 68k code: the arguments popped
// into D0-D2, BSR.L to the trap word and the address of the PowerPC glue,
// which loads them from the emulation's register image.
TEST(Gate68k, CallOfPowerPCCode) {
  Program p(kAmiga);
  CompileOptions o;
  o.generate = [] {
    static_cast<qel::Procedure*>(qel::getHLN("g")->ident1)->abi = 1;
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  ASSERT_TRUE(p.compile("PROC g(a, b, c) IS a\nPROC main() IS g(5, 6, 7)\n", o)) << p.messages;
  std::vector<uint16_t> w = p.halves(p.labelOffset("main"), p.mainEnd());
  // Finds the three pops. The last argument was pushed last and comes off first, into D2, then D1
  // and D0. If the pattern is absent, i stops near the end and the assertion below fails before
  // any word past the end is read.
  size_t i = 0;
  while (i + 3 < w.size() && !(w[i] == 0x241F && w[i + 1] == 0x221F && w[i + 2] == 0x201F)) ++i;
  ASSERT_LT(i + 12, w.size()) << p.listing("main");
  std::vector<uint16_t> head(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(i + 9));
  // BSR.L counts its displacement 8 from the word after its opcode, index 4, and so reaches index
  // 8, the trap word 0xFF00. It returns to the branch at index 6, whose distance in head[7] is
  // compared with itself and so left open.
  EXPECT_EQ(head, (std::vector<uint16_t>{0x241F, 0x221F, 0x201F, 0x61FF, 0x0000, 0x0008, 0x6000, head[7], 0xFF00}))
      << p.listing("main");
  // The glue: the next multiple of 4 behind the address word.
  int32_t glue = (p.labelOffset("main") + 2 * static_cast<int32_t>(i + 12) + 3) & ~3;
  std::vector<uint32_t> ppc = p.words(glue, glue + 4 * 13);
  EXPECT_EQ(std::vector<uint32_t>(ppc.begin(), ppc.begin() + 8),
            (std::vector<uint32_t>{0x9421FFF0, 0x7C0802A6, 0x90010014, 0x91A10008, 0x81A20030, 0x80620000,
                                   0x80820004, 0x80A20008}));
  // The mask keeps the opcode and the two lowest bits and drops the distance, which depends on
  // where g lies.
  EXPECT_EQ(ppc[8] & 0xFC000003u, 0x48000001u);  // bl g
  EXPECT_EQ(std::vector<uint32_t>(ppc.begin() + 9, ppc.end()),
            (std::vector<uint32_t>{0x81A10008, 0x80010014, 0x7C0803A6, 0x38210010}));
}

// The gate has eight argument rows of 32 bits: more arguments, or others,
// are refused.
TEST(Gate68k, ArgumentsTheGateCannotPass) {
  struct Case {
    const char* src;
    const char* message;
  };
  // The first case passes nine arguments, one more than fits; the second passes only two, but a
  // DOUBLE takes 64 bits.
  const Case cases[] = {
      {"PROC g(a, b, c, d, e, f, h, i, j) IS a\nPROC main() IS g(1, 2, 3, 4, 5, 6, 7, 8, 9)\n",
       "too many parameters for PowerPC procedure"},
      {"PROC g(a, x:DOUBLE) IS a\nPROC main() IS g(1, 2.0)\n", "only 32-bit parameters for PowerPC procedure"},
  };
  for (const Case& c : cases) {
    Program p(kAmiga);
    CompileOptions o;
    o.generate = [] {
      static_cast<qel::Procedure*>(qel::getHLN("g")->ident1)->abi = 1;
      qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
    };
    EXPECT_FALSE(p.compile(c.src, o)) << c.src;
    EXPECT_NE(p.messages.find(c.message), std::string::npos) << p.messages;
  }
}

}  // namespace
}  // namespace qeltest::cg
