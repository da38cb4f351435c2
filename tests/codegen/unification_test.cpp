// Unification of lists with patterns, run on both PowerPC targets: lists
// that match bind their variables, lists that do not leave the result 0,
// nested patterns follow the inner lists.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

// The parameter selects the PowerPC target, and each test passes it to the Program it compiles
// with.
class Unification : public ::testing::TestWithParam<int> {};

// A match gives -1, seen as 0xFFFFFFFF in r0. Because x starts at -7, a kept -7 shows that nothing
// was bound: short and long fail on the list length before x is reached, first on the leading 1.
TEST_P(Unification, FlatPatternAgainstMatchingAndOtherLists) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF gx\n"
                        "PROC try(l)\n  DEF x, r\n  x := -7\n  r := l <=> [1, x, *]\n  gx := x\nENDPROC r\n"
                        "PROC match() IS try([1, 5, 9])\n"
                        "PROC short() IS try([1, 5])\n"
                        "PROC long() IS try([1, 5, 9, 11])\n"
                        "PROC first() IS try([2, 5, 9])\n"))
      << p.messages;
  struct Case {
    const char* proc;
    uint32_t result, x;
  } cases[] = {
      {"match", 0xFFFFFFFF, 5},
      {"short", 0, static_cast<uint32_t>(-7)},
      {"long", 0, static_cast<uint32_t>(-7)},
      {"first", 0, static_cast<uint32_t>(-7)},
  };
  for (const Case& c : cases) {
    emu::CallResult r = p.call(c.proc);
    ASSERT_TRUE(r.ok()) << c.proc << "\n" << emu::describe(r);
    EXPECT_EQ(r.r0, c.result) << c.proc;
    // x is local to try, so the procedure copies it to gx, where it can be read after the call.
    EXPECT_EQ(p.global("gx"), c.x) << c.proc;
  }
}

// Both calls bind a to 4 and b to 5, giving 4 * 10 + 5 = 45. The match adds -1 for 44; with 2 in
// place of 3 the comparison fails only after the bindings, so 45 remains.
TEST_P(Unification, RegisterVariablesUnderOpti) {
  Program p(GetParam());
  CompileOptions o;
  o.args = {"OPTI"};
  ASSERT_TRUE(p.compile("PROC try(l)\n  DEF a, b, r\n  a := 0\n  b := 0\n  r := l <=> [a, [b], 3]\n"
                        "ENDPROC r + (a * 10) + b\n"
                        "PROC yes() IS try([4, [5], 3])\nPROC no() IS try([4, [5], 2])\n",
                        o))
      << p.messages;
  emu::CallResult r = p.call("yes");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(static_cast<int32_t>(r.r0), -1 + 45);
  r = p.call("no");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(static_cast<int32_t>(r.r0), 45);
}

// In inner, the list [2] is too short for [b, c], so the whole match fails. b and c have no
// starting value, which is why only ga is checked after that call.
TEST_P(Unification, NestedPatternFollowsTheInnerList) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF ga, gb, gc\n"
                        "PROC try(l)\n  DEF a, b, c, r\n  r := l <=> [a, [b, c], 4]\n"
                        "  ga := a\n  gb := b\n  gc := c\nENDPROC r\n"
                        "PROC match() IS try([1, [2, 3], 4])\n"
                        "PROC inner() IS try([1, [2], 4])\n"
                        "PROC last() IS try([1, [2, 3], 5])\n"))
      << p.messages;
  emu::CallResult r = p.call("match");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0xFFFFFFFFu);
  EXPECT_EQ(p.global("ga"), 1u);
  EXPECT_EQ(p.global("gb"), 2u);
  EXPECT_EQ(p.global("gc"), 3u);
  r = p.call("inner");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0u);
  // Bound before the failing comparison: a keeps its new value.
  EXPECT_EQ(p.global("ga"), 1u);
  r = p.call("last");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0u);
}

// After each inner list the walk has to return to the right place in its parent, twice from the
// second depth. The closing 9 is reached only if that works, and other differs from match in that
// element alone.
TEST_P(Unification, InnerListsAtSeveralDepths) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF ga, gb, gc, gd\n"
                        "PROC try(l)\n  DEF a, b, c, d, r\n  r := l <=> [[a, [b]], [[c], d], 9]\n"
                        "  ga := a\n  gb := b\n  gc := c\n  gd := d\nENDPROC r\n"
                        "PROC match() IS try([[1, [2]], [[3], 4], 9])\n"
                        "PROC other() IS try([[1, [2]], [[3], 4], 8])\n"))
      << p.messages;
  emu::CallResult r = p.call("match");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0xFFFFFFFFu);
  EXPECT_EQ(p.global("ga"), 1u);
  EXPECT_EQ(p.global("gb"), 2u);
  EXPECT_EQ(p.global("gc"), 3u);
  EXPECT_EQ(p.global("gd"), 4u);
  r = p.call("other");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0u);
}

// Binding wide and float variables inside an inner list keeps the walk on
// that list.
TEST_P(Unification, InnerListBindsWideAndFloatVariables) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF gw:WIDE, gb, gc\n"
                        "PROC try(l)\n  DEF w:WIDE, b, c, r\n  r := l <=> [[w, b, 7], c]\n"
                        "  gw := w\n  gb := b\n  gc := c\nENDPROC r\n"
                        "PROC match() IS try([[-5, 6, 7], 8])\n"))
      << p.messages;
  emu::CallResult r = p.call("match");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 0xFFFFFFFFu);
  // gw takes eight bytes, big-endian, so its low word lies 4 bytes in.
  EXPECT_EQ(p.machine().read32(p.globalAddress("gw") + 4), static_cast<uint32_t>(-5));
  EXPECT_EQ(p.global("gb"), 6u);
  EXPECT_EQ(p.global("gc"), 8u);
}

// The list has three elements and the pattern two, yet it matches and x becomes 8. The untyped
// pattern of the flat test refuses a list of a different length.
TEST_P(Unification, TypedPatternComparesNoLength) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC try(l)\n  DEF x\n  x := 0\n  IF l <=> [3, x]:LONG THEN RETURN x\nENDPROC -1\n"
                        "PROC f() IS try([3, 8, 9])\n"))
      << p.messages;
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 8u);
}

// The result of <=> is dropped here; the bindings alone give 4 * 10 + 5 = 45.
TEST_P(Unification, AsAStatementOnlyBinds) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC f()\n  DEF x, y\n  x := 0\n  y := 0\n  [4, 5] <=> [x, y]\nENDPROC x * 10 + y\n"))
      << p.messages;
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 45u);
}

// The walk's registers stay the caller's: a unification inside a deep
// expression, failing or not, leaves every operand of the expression
// intact.
TEST_P(Unification, DeepExpressionKeepsItsOperands) {
  // Nine additions still wait for their right operand when the unification runs. 1 to 9 add up to
  // 45, and the match contributes -1 or the failure 0, so a single damaged operand would change
  // the sum.
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC t(l)\n  DEF x\n"
                        "ENDPROC 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + (l <=> [[x], 1])))))))))\n"
                        "PROC yes() IS t([[0], 1])\nPROC no() IS t([[0], 2])\n"))
      << p.messages;
  emu::CallResult r = p.call("yes");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(static_cast<int32_t>(r.r0), 45 - 1);
  r = p.call("no");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(static_cast<int32_t>(r.r0), 45);
}

// The * accepts the 2 without binding it, and x behind it still gets the third element, 3. In no
// the first element differs, so the IF is not taken and -1 comes back.
TEST_P(Unification, SkippedElementInTheMiddle) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC t(l)\n  DEF x\n  x := 0\n  IF l <=> [1, *, x] THEN RETURN x\nENDPROC -1\n"
                        "PROC yes() IS t([1, 2, 3])\nPROC no() IS t([0, 2, 3])\n"))
      << p.messages;
  emu::CallResult r = p.call("yes");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 3u);
  r = p.call("no");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(static_cast<int32_t>(r.r0), -1);
}

TEST_P(Unification, CellPatternsAreRefused) {
  Program p(GetParam());
  EXPECT_FALSE(p.compile("PROC f(l)\n  DEF a, b\n  RETURN l <=> <a, b>\nENDPROC"));
  EXPECT_EQ(p.report(), "ERROR: cell patterns are not supported in unification ") << p.messages;
  EXPECT_NE(p.messages.find("Line 3: "), std::string::npos) << p.messages;
}

// Runs every test above once for each entry of kPpcTargets and puts the target's name into the
// test name.
INSTANTIATE_TEST_SUITE_P(Ppc, Unification, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
