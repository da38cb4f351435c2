// NEW and END of objects and memory, method calls (dynamic, SUPER, CLASS)
// and the NIL check, compiled from sources and run under the harness on
// every target.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "runtime/runtime_units.h"

namespace qeltest::cg {
namespace {

class ObjectsTest : public ::testing::TestWithParam<int> {
 protected:
  // Compiles or fails the test.
  void build(const std::string& source, const std::vector<std::string>& args = {}) {
    CompileOptions o;
    o.args = args;
    ASSERT_TRUE(p.compile(source, o)) << p.messages;
  }
  uint32_t run(const char* proc, const std::vector<Arg>& args = {}) {
    emu::CallResult r = p.call(proc, args);
    EXPECT_TRUE(r.ok()) << proc << ": " << emu::describe(r);
    return r.r0;
  }
  // The head of FastNew's free list of blocks of `size` bytes.
  uint32_t freeList(uint32_t size) {
    return p.machine().read32(p.r13() + static_cast<uint32_t>(qel::rtg::fastLists) + size);
  }
  Program p{GetParam()};
};

const std::string animals =
    "DEF said, keep\n"
    "OBJECT animal\n  legs\nENDOBJECT\n"
    "OBJECT dog OF animal\n  tail\nENDOBJECT\n"
    "PROC speak() OF animal\n  said := 1\nENDPROC\n"
    "PROC speak() OF dog\n  said := 2\nENDPROC\n"
    "PROC setLegs(n) OF animal\n  self.legs := n\nENDPROC\n"
    "PROC legsPlus(k) OF animal IS self.legs + k\n"
    "PROC parent() OF dog\n  SUPER self.speak()\nENDPROC\n"
    "PROC end() OF animal\n  said := said + 100\nENDPROC\n"
    "PROC end() OF dog\n  said := said + 200\nENDPROC\n";

TEST_P(ObjectsTest, DynamicDispatchFindsTheOverride) {
  build(animals +
        "PROC f()\n  DEF a:PTR TO animal, d:PTR TO dog\n  NEW d\n  a := d\n  a.speak()\nENDPROC said\n"
        "PROC g()\n  DEF a:PTR TO animal\n  NEW a\n  a.speak()\nENDPROC said\n");
  EXPECT_EQ(run("f"), 2u);
  EXPECT_EQ(run("g"), 1u);
}

TEST_P(ObjectsTest, SuperCallsTheParentsMethod) {
  build(animals + "PROC f()\n  DEF d:PTR TO dog\n  NEW d\n  d.parent()\nENDPROC said\n");
  EXPECT_EQ(run("f"), 1u);
}

// SUPER of a CLASS method reaches the parent's procedure, also while that
// is not compiled yet (through the parent's class table, not the child's).
TEST_P(ObjectsTest, SuperOfAClassMethodCallsTheParentsProcedure) {
  build("DEF r\n"
        "OBJECT base\n  x\nENDOBJECT\n"
        "OBJECT child OF base\n  y\nENDOBJECT\n"
        "PROC call() OF child\n  SUPER self.who()\nENDPROC\n"
        "PROC who() OF CLASS base\n  r := 1\nENDPROC\n"
        "PROC who() OF CLASS child\n  r := 2\nENDPROC\n"
        "PROC later() OF child\n  SUPER self.who()\nENDPROC\n"
        "PROC f(k)\n  DEF c:PTR TO child\n  NEW c\n  IF k THEN c.later() ELSE c.call()\nENDPROC r\n");
  EXPECT_EQ(run("f", {0}), 1u);
  EXPECT_EQ(run("f", {1}), 1u);
}

TEST_P(ObjectsTest, MethodsTakeArgumentsAndReturnValues) {
  build(animals +
        "PROC f(n)\n  DEF a:PTR TO animal\n  NEW a\n  a.setLegs(n)\nENDPROC a.legsPlus(1000)\n"
        // The object arrives through a register chain while the argument is made.
        "PROC g(x)\n  DEF a:PTR TO animal\n  NEW a\n  a.setLegs(7)\nENDPROC a.legsPlus(x + 1) + x\n");
  EXPECT_EQ(run("f", {4}), 1004u);
  EXPECT_EQ(run("g", {10}), 28u);
}

TEST_P(ObjectsTest, ClassMethodIsCalledDirectly) {
  build("OBJECT cls\n  v\nENDOBJECT\n"
        "PROC twice(x) OF CLASS cls IS x * 2\n"
        "PROC f(x)\n  DEF c:PTR TO cls\nENDPROC c.twice(x)\n"
        "PROC g(x)\n  DEF c:PTR TO cls\nENDPROC c.later(x) + 1\n"
        "PROC later(x) OF CLASS cls IS x + 5\n");
  EXPECT_EQ(run("f", {21}), 42u);
  // Called before it is compiled: through the class table.
  EXPECT_EQ(run("g", {1}), 7u);
}

// The object comes out of a member chain (a register holds its base)
// while the arguments are made: it waits pushed.
TEST_P(ObjectsTest, ObjectOfAMemberChainSurvivesTheArguments) {
  build(animals +
        "OBJECT cls\n  v\nENDOBJECT\n"
        "OBJECT holder\n  pad, c:PTR TO cls, a:PTR TO animal\nENDOBJECT\n"
        "PROC addv(x, y) OF CLASS cls IS self.v + x + y\n"
        "PROC f(x)\n  DEF k:PTR TO holder, c:PTR TO cls, a:PTR TO animal\n"
        "  NEW k, c, a\n  c.v := 100\n  a.setLegs(1000)\n  k.c := c\n  k.a := a\n"
        "ENDPROC k.c.addv(x + 1, x + 2) + k.a.legsPlus(x * 3)\n");
  EXPECT_EQ(run("f", {5}), 100u + 6 + 7 + 1000 + 15);
}

// NEW obj.m(): allocated, stored, then the method runs on the new object
// through its own table; the value is the variable.
TEST_P(ObjectsTest, NewWithAMethodCall) {
  build(animals + "PROC f(n)\n  DEF d:PTR TO dog, r\n  r := NEW d.setLegs(n)\n  keep := r\nENDPROC d.legs\n");
  EXPECT_EQ(run("f", {6}), 6u);
  EXPECT_NE(p.global("keep"), 0u);
  EXPECT_EQ(p.machine().read32(p.global("keep")), 6u);
}

// A block of n elements: the size in a register on the way to FastNew and
// FastDispose.
TEST_P(ObjectsTest, NewAndEndOfAComputedSize) {
  build("DEF keep\n"
        "PROC f(n)\n  DEF p:PTR TO LONG\n  NEW p[n]\n  p[n - 1] := 77\n  keep := p\n  END p[n]\nENDPROC p\n");
  EXPECT_EQ(run("f", {5}), 0u);
  EXPECT_EQ(freeList(20), p.global("keep"));
}

// END of a member: the holder's pointer, in a register in use, is saved
// before the object goes to the end method, and the member becomes NIL.
TEST_P(ObjectsTest, EndOfAMemberClearsTheMember) {
  build(animals +
        "OBJECT holder\n  pad, a:PTR TO animal\nENDOBJECT\n"
        "PROC f()\n  DEF k:PTR TO holder, a:PTR TO dog\n  NEW k, a\n  k.a := a\n  keep := a\n"
        "  END k.a\nENDPROC k.a\n");
  EXPECT_EQ(run("f"), 0u);
  EXPECT_EQ(p.global("said"), 200u);
  EXPECT_EQ(freeList(12), p.global("keep") - 4);
}

TEST_P(ObjectsTest, EndOfNilDoesNothing) {
  build(animals + "PROC f()\n  DEF d:PTR TO dog\n  END d\nENDPROC said\n");
  EXPECT_EQ(run("f"), 0u);
}

// Ended through a variable of the parent: the end method of the dog runs
// and the block goes back with the dog's size (8 + the table word), read
// from the dog's class table.
TEST_P(ObjectsTest, SubclassIsFreedWithItsOwnSize) {
  build(animals +
        "PROC f()\n  DEF a:PTR TO animal, d:PTR TO dog\n  NEW d\n  keep := d\n  a := d\n  END a\nENDPROC a\n");
  EXPECT_EQ(run("f"), 0u);
  EXPECT_EQ(p.global("said"), 200u);
  uint32_t block = p.global("keep") - 4;
  EXPECT_EQ(freeList(12), block);
  EXPECT_NE(freeList(8), block);
}

// The largest object with its table word no longer fits li.
TEST_P(ObjectsTest, ObjectOfMoreThan32KB) {
  build("DEF keep\n"
        "OBJECT huge\n  a[32766]:ARRAY OF CHAR\nENDOBJECT\n"
        "PROC one() OF huge IS 1\n"
        "PROC f()\n  DEF h:PTR TO huge\n  NEW h\n  keep := h\n  IF h.one() <> 1 THEN RETURN -1\n  END h\nENDPROC h\n");
  size_t blocks = p.os().blocksInUse();
  EXPECT_EQ(run("f"), 0u);
  EXPECT_GE(p.os().lastAllocSize, 32770u);
  EXPECT_TRUE(p.os().errors.empty()) << p.os().errors.front();
  EXPECT_EQ(p.os().blocksInUse(), blocks);
}

TEST_P(ObjectsTest, NilCheckRaisesNilWithTheLine) {
  build("OBJECT o\n  x, y\nENDOBJECT\n"
        "PROC f(p:PTR TO o)\n"
        "  DEF v\n"
        "  v := p.y\n"
        "ENDPROC v\n",
        {"NILCHECK"});
  emu::CallResult r = p.call("f", {0});
  EXPECT_NE(r.outcome, emu::CallResult::Returned) << emu::describe(r);
  EXPECT_EQ(p.machine().read32(p.r13() + static_cast<uint32_t>(qel::rtg::exception)), 0x4E494Cu);
  EXPECT_EQ(p.machine().read32(p.r13() + static_cast<uint32_t>(qel::rtg::exceptionInfo)), 6u);
  uint32_t obj = p.machine().scratch(8);
  p.machine().write32(obj + 4, 55);
  EXPECT_EQ(run("f", {obj}), 55u);
}

INSTANTIATE_TEST_SUITE_P(Targets, ObjectsTest,
                         ::testing::Values(qel::targetMorphOS, qel::targetAmigaOS4, qel::targetAmigaOS),
                         [](const ::testing::TestParamInfo<int>& i) { return targetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
