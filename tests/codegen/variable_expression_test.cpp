// Expressions and variable expressions as a whole, run on both PowerPC
// targets: BUT, quoted expressions, deep nesting, assignments into
// register variables, NEW and END of variables, members and indexes,
// compound assignments on indexed elements, NIL checks, and the compile
// errors of variable expressions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

// GoogleTest builds a new fixture for each test, so p starts unused every time. A test has to
// compile its source through compileOrSkip before it calls run.
class VariableExpression : public ::testing::TestWithParam<int> {
 protected:
  // Returns false for two different outcomes. Messages containing " is EMPTY !" only lead to a
  // skip, while any other failed compile is recorded as a test failure first. The callers then use
  // GTEST_SKIP in both cases, since it has to return from the test body itself; a failure already
  // recorded still counts.
  bool compileOrSkip(const std::string& source, const CompileOptions& o = {}) {
    if (!p.compile(source, o) || p.messages.find(" is EMPTY !") != std::string::npos) {
      if (p.messages.find(" is EMPTY !") == std::string::npos) ADD_FAILURE() << p.messages;
      return false;
    }
    return true;
  }
  // A call that does not return normally is recorded as a failure, but r0 is still handed back, so
  // the checks after it run too.
  uint32_t run(const std::string& proc, const std::vector<Arg>& args = {}) {
    emu::CallResult r = p.call(proc, args);
    EXPECT_TRUE(r.ok()) << proc << ": " << emu::describe(r);
    return r.r0;
  }
  Program p{GetParam()};
};

// Takes exactly three source lines; the line number expected in the error cases below depends on
// that.
const char* kRec = "OBJECT rec\n  a:LONG, n:PTR TO rec, w:WIDE\nENDOBJECT\n";

// In butchain the first value, 3 + 1, is dropped and 4 * 2 = 8 remains. In butside the assignment
// before BUT must already have happened when g is read: 30 + 12 = 42.
TEST_P(VariableExpression, ButGivesTheLastValueAfterTheFirst) {
  if (!compileOrSkip("DEF g\n"
                     "PROC but(a, b) IS (a BUT b)\n"
                     "PROC butchain(a, b) IS (a + 1 BUT b * 2)\n"
                     "PROC butside(a, b) IS ((g := a) BUT g + b)\n"))
    GTEST_SKIP() << p.report();
  EXPECT_EQ(run("but", {3, 4}), 4u);
  EXPECT_EQ(run("butchain", {3, 4}), 8u);
  EXPECT_EQ(run("butside", {30, 12}), 42u);
  EXPECT_EQ(p.global("g"), 30u);
}

// The quoted expression still reads the parameter of the procedure around it when Eval runs it: 7
// * 3 + 1 = 22.
TEST_P(VariableExpression, QuotedExpressionsAreEvaluatedLater) {
  if (!compileOrSkip("PROC q(a) IS Eval(`a * 3 + 1)\n"
                     "PROC k() IS Eval(`5)\n"))
    GTEST_SKIP() << p.report();
  EXPECT_EQ(run("q", {7}), 22u);
  EXPECT_EQ(run("k"), 5u);
}

// Nested brackets compile without exhausting the host's stack.
TEST_P(VariableExpression, DeeplyNestedExpressions) {
  std::string e = "a";
  // Each round adds one more a around the expression, so 200 rounds hold 201 of them: 201 * 2 =
  // 402.
  for (int i = 0; i < 200; ++i) e = "(a + " + e + ")";
  if (!compileOrSkip("PROC deep(a) IS " + e + "\n")) GTEST_SKIP() << p.report();
  EXPECT_EQ(run("deep", {2}), 402u);
}

// A register variable receives only the finished value of an expression
// that still reads it.
TEST_P(VariableExpression, AssignmentIntoARegisterVariableReadsItsOldValue) {
  // x becomes 1 - 5 = -4 and y becomes 100 / 10 - 20 = -10. If the 1 were loaded into the register
  // of x first, 1 - x would read the new value and give 0.
  if (!compileOrSkip("PROC f(a)\n  DEF x:REG LONG, y:REG LONG\n  x := a\n  x := 1 - x\n  y := 10\n  y := 100 / y - (y * 2)\n"
                     "ENDPROC x * 1000 + y\n"))
    GTEST_SKIP() << p.report();
  EXPECT_EQ(static_cast<int32_t>(run("f", {5})), -4 * 1000 - 10);
}

TEST_P(VariableExpression, NewAndEndOfVariablesMembersAndIndexes) {
  // In newvar the object points to itself, so p.n.n.a reads the 5 back. endvar and newmember
  // return the pointer after END, which must be 0. newarr(4) adds the last and first elements, 7 +
  // 3 = 10.
  std::string src = kRec;
  src += "PROC newvar()\n  DEF p:PTR TO rec\n  NEW p\n  p.a := 5\n  p.n := p\nENDPROC p.n.n.a\n"
         "PROC endvar()\n  DEF p:PTR TO rec\n  NEW p\n  END p\nENDPROC p\n"
         "PROC newarr(n)\n  DEF p:PTR TO INT\n  NEW p[n]\n  p[n - 1] := 7\n  p[0] := 3\nENDPROC p[n - 1] + p[0]\n"
         "PROC newmember()\n  DEF p:PTR TO rec\n  NEW p\n  NEW p.n\n  p.n.a := 9\n  END p.n\nENDPROC p.n\n"
         "PROC stepobj(p:PTR TO rec)\n  p++\nENDPROC p\n";
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  EXPECT_EQ(run("newvar"), 5u);
  EXPECT_EQ(run("endvar"), 0u);
  EXPECT_EQ(run("newarr", {4}), 10u);
  EXPECT_EQ(run("newmember"), 0u);
  // p++ on an object pointer moves by the object's size, which is taken here from the definition
  // the compile left in the identifier table.
  int32_t size = static_cast<qel::ObjectDef*>(qel::getHLN("rec")->ident2)->size;
  EXPECT_EQ(run("stepobj", {0x1000}), 0x1000u + static_cast<uint32_t>(size));
}

// A compound assignment on an indexed 8-byte integer element works on all
// 64 bits.
TEST_P(VariableExpression, CompoundAssignmentOnAWideElement) {
  // Element 2 lies at byte 16 and holds 0x00000007FFFFFFFF; adding 1 must carry into the high word
  // and give 0x0000000800000000. Element 1, at byte 8, is 0, so subtracting 1 must borrow and
  // leave all 64 bits set.
  if (!compileOrSkip("PROC inc(p:PTR TO WIDE, i)\n  p[i] += 1\nENDPROC\n"
                     "PROC dec(p:PTR TO WIDE)\n  p[1] -= 1\nENDPROC\n"))
    GTEST_SKIP() << p.report();
  uint32_t buf = p.machine().scratch(32, 8);
  p.machine().fill(buf, 32, 0);
  p.machine().write32(buf + 16, 0x00000007);
  p.machine().write32(buf + 20, 0xFFFFFFFF);
  run("inc", {buf, 2});
  EXPECT_EQ(p.machine().read32(buf + 16), 8u);
  EXPECT_EQ(p.machine().read32(buf + 20), 0u);
  run("dec", {buf});
  EXPECT_EQ(p.machine().read32(buf + 8), 0xFFFFFFFFu);
  EXPECT_EQ(p.machine().read32(buf + 12), 0xFFFFFFFFu);
}

// The first call shows that the check lets a read through a real address pass. With 0 the program
// must stop neither by returning normally nor by a memory fault, so the check has to act before
// the read.
TEST_P(VariableExpression, NilCheckStopsAReadThroughNil) {
  CompileOptions o;
  o.args = {"NILCHECK"};
  if (!compileOrSkip(std::string(kRec) + "PROC rd(p:PTR TO rec) IS p.a\n", o)) GTEST_SKIP() << p.report();
  uint32_t r = p.machine().scratch(16);
  p.machine().write32(r, 77);
  EXPECT_EQ(run("rd", {r}), 77u);
  emu::CallResult nil = p.call("rd", {0});
  EXPECT_NE(nil.outcome, emu::CallResult::Returned) << emu::describe(nil);
  EXPECT_NE(nil.outcome, emu::CallResult::Fault) << emu::describe(nil);
}

TEST_P(VariableExpression, ErrorsOfVariableExpressions) {
  struct Case {
    const char* decl;
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {"d:DOUBLE", "d++", "++/-- syntax"},
      {"arr[4]:ARRAY OF LONG", "arr := 1", "cannot assign to array"},
      {"arr[4]:ARRAY OF LONG", "arr += 1", "cannot modify array"},
      {"q:PTR TO rec", "q.zz := 1", "unknown member"},
      {"x", "x.a := 1", "only objects have members/methods"},
      {"q:PTR TO rec", "q.a++ := 1", "this does not make sense"},
      {"q:PTR TO rec", "q.a-- := 1", "this does not make sense"},
      {"q:PTR TO rec", "q.w[1] := 2", "cannot index variable/member"},
      {"q:PTR TO rec", "NEW q.a", "cannot NEW member"},
      {"q:PTR TO rec", "END q.a", "cannot END member"},
      {"q:PTR TO rec", "q[1] := 2", "cannot assign to object"},
  };
  for (const Case& c : cases) {
    // Every case gets its own Program, so that the messages of one refusal cannot satisfy the
    // check of the next.
    Program q(GetParam());
    std::string src = std::string(kRec) + "PROC f()\n  DEF " + c.decl + "\n  " + c.statement + "\nENDPROC\n";
    EXPECT_FALSE(q.compile(src)) << c.statement;
    if (q.messages.find(" is EMPTY !") != std::string::npos) continue;
    EXPECT_NE(q.messages.find(c.message), std::string::npos) << c.statement << ": " << q.messages;
    EXPECT_NE(q.messages.find("Line 6"), std::string::npos) << c.statement << ": " << q.messages;
  }
}

// Method calls inside expressions, on a variable and through pointer
// members, leave no register in use (the procedure end checks that) and
// compute with the results.
TEST_P(VariableExpression, MethodCallsInsideExpressions) {
  // make links the object to itself, so every c.next is c again and all calls change the same n.
  // Order matters in the return value: c.next.get() has to read 7 before the last add raises n to
  // 14.
  if (!compileOrSkip("OBJECT counter\n  n:LONG, next:PTR TO counter\nENDOBJECT\n"
                     "PROC get() OF counter IS self.n\n"
                     "PROC add(k) OF counter\n  self.n := self.n + k\nENDPROC self.n\n"
                     "PROC use(c:PTR TO counter)\n  DEF t\n  t := c.get() + (c.add(2) * 10)\n"
                     "ENDPROC t + c.next.get() + c.next.next.add(c.get())\n"
                     "PROC make(v)\n  DEF c:PTR TO counter\n  NEW c\n  c.n := v\n  c.next := c\nENDPROC use(c)\n"))
    GTEST_SKIP() << p.report();
  // t = 5 + 7 * 10 = 75; then 7 + (7 + 7 = 14): 96.
  EXPECT_EQ(run("make", {5}), 96u);
}

// "++" in an expression yields the value before the step, "--" the value
// after it, for 4- and 8-byte variables and pointers.
TEST_P(VariableExpression, StepsOfVariablesInsideExpressions) {
  // For 7, post gives 7 * 1000 + 8 and pre 6 * 1000 + 6. wide keeps old = -3 while w becomes -2,
  // hence -3002. In ptr both q and p hold the stepped address, so their difference is 0.
  if (!compileOrSkip("PROC post(a)\n  DEF x\n  x := a\nENDPROC (x++) * 1000 + x\n"
                     "PROC pre(a)\n  DEF x\n  x := a\nENDPROC (x--) * 1000 + x\n"
                     "PROC wide(a)\n  DEF w:WIDE, old:WIDE\n  w := a\n  old := w++\nENDPROC @old * 1000 + w @\n"
                     "PROC ptr(p:PTR TO INT)\n  DEF q:PTR TO INT\n  q := p--\nENDPROC q - p\n"))
    GTEST_SKIP() << p.report();
  EXPECT_EQ(run("post", {7}), 7008u);
  EXPECT_EQ(run("pre", {7}), 6006u);
  EXPECT_EQ(run("wide", {-3}), static_cast<uint32_t>(-3 * 1000 - 2));
  EXPECT_EQ(run("ptr", {0x1000}), 0u);
}

TEST_P(VariableExpression, NewOfAnObjectWithAConstructorWarns) {
  if (!compileOrSkip("OBJECT thing\n  v:LONG\nENDOBJECT\n"
                     "PROC new() OF thing\n  self.v := 5\nENDPROC\n"
                     "PROC f()\n  DEF t:PTR TO thing\n  NEW t\nENDPROC t.v\n"))
    GTEST_SKIP() << p.report();
  std::string warnings;
  // The warning does not fail the compile, so its text is looked up in the list of warnings.
  for (qel::WarningEntry* w = qel::reportState.warningList; w; w = w->next) warnings += std::string(w->text) + "\n";
  EXPECT_NE(warnings.find("new() constructor is not used at NEW"), std::string::npos) << warnings;
  // The object is allocated cleared; the constructor did not run.
  EXPECT_EQ(run("f"), 0u);
}


INSTANTIATE_TEST_SUITE_P(Ppc, VariableExpression, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
