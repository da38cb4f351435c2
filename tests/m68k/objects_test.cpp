// NEW and END of objects and memory, method calls (dynamic, SUPER, CLASS)
// and the NIL check on the 68k, compiled from sources and run under the
// harness on AmigaOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "runtime/runtime_units.h"

namespace qeltest::cg {
namespace {

class Objects68kTest : public ::testing::Test {
 protected:
  // Slots of the back end not built yet report themselves.
  void SetUp() override {
    Program probe(qel::targetAmigaOS);
    probe.compile("OBJECT o\n  x\nENDOBJECT\nPROC m(a) OF o IS a\nPROC f()\n  DEF p:PTR TO o\n  NEW p\n  END p\nENDPROC p.m(1)\n");
    if (probe.messages.find(" is EMPTY !") != std::string::npos) GTEST_SKIP() << probe.report();
  }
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
  Program p{qel::targetAmigaOS};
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

TEST_F(Objects68kTest, DynamicDispatchFindsTheOverride) {
  build(animals +
        "PROC f()\n  DEF a:PTR TO animal, d:PTR TO dog\n  NEW d\n  a := d\n  a.speak()\nENDPROC said\n"
        "PROC g()\n  DEF a:PTR TO animal\n  NEW a\n  a.speak()\nENDPROC said\n");
  EXPECT_EQ(run("f"), 2u);
  EXPECT_EQ(run("g"), 1u);
}

TEST_F(Objects68kTest, SuperCallsTheParentsMethod) {
  build(animals + "PROC f()\n  DEF d:PTR TO dog\n  NEW d\n  d.parent()\nENDPROC said\n");
  EXPECT_EQ(run("f"), 1u);
}

// SUPER of a CLASS method reaches the parent's procedure, also while that
// is not compiled yet (through the parent's class table, not the child's).
TEST_F(Objects68kTest, SuperOfAClassMethodCallsTheParentsProcedure) {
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

TEST_F(Objects68kTest, MethodsTakeArgumentsAndReturnValues) {
  build(animals +
        "PROC f(n)\n  DEF a:PTR TO animal\n  NEW a\n  a.setLegs(n)\nENDPROC a.legsPlus(1000)\n"
        // The object arrives through a register chain while the argument is made.
        "PROC g(x)\n  DEF a:PTR TO animal\n  NEW a\n  a.setLegs(7)\nENDPROC a.legsPlus(x + 1) + x\n");
  EXPECT_EQ(run("f", {4}), 1004u);
  EXPECT_EQ(run("g", {10}), 28u);
}

TEST_F(Objects68kTest, ClassMethodIsCalledDirectly) {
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
// while the arguments are made: it waits pushed below them.
TEST_F(Objects68kTest, ObjectOfAMemberChainSurvivesTheArguments) {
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
TEST_F(Objects68kTest, NewWithAMethodCall) {
  build(animals + "PROC f(n)\n  DEF d:PTR TO dog, r\n  r := NEW d.setLegs(n)\n  keep := r\nENDPROC d.legs\n");
  EXPECT_EQ(run("f", {6}), 6u);
  EXPECT_NE(p.global("keep"), 0u);
  EXPECT_EQ(p.machine().read32(p.global("keep")), 6u);
}

// A block of n elements: the size in a register on the way to FastNew and
// FastDispose.
TEST_F(Objects68kTest, NewAndEndOfAComputedSize) {
  build("DEF keep\n"
        "PROC f(n)\n  DEF p:PTR TO LONG\n  NEW p[n]\n  p[n - 1] := 77\n  keep := p\n  END p[n]\nENDPROC p\n");
  EXPECT_EQ(run("f", {5}), 0u);
  EXPECT_EQ(freeList(20), p.global("keep"));
}

// END of a member: the holder's pointer, in a register in use, is saved
// before the object goes to D0, and the member becomes NIL.
TEST_F(Objects68kTest, EndOfAMemberClearsTheMember) {
  build(animals +
        "OBJECT holder\n  pad, a:PTR TO animal\nENDOBJECT\n"
        "PROC f()\n  DEF k:PTR TO holder, a:PTR TO dog\n  NEW k, a\n  k.a := a\n  keep := a\n"
        "  END k.a\nENDPROC k.a\n");
  EXPECT_EQ(run("f"), 0u);
  EXPECT_EQ(p.global("said"), 200u);
  EXPECT_EQ(freeList(12), p.global("keep") - 4);
}

TEST_F(Objects68kTest, EndOfNilDoesNothing) {
  build(animals + "PROC f()\n  DEF d:PTR TO dog\n  END d\nENDPROC said\n");
  EXPECT_EQ(run("f"), 0u);
}

// Ended through a variable of the parent: the end method of the dog runs
// and the block goes back with the dog's size (8 + the table word), read
// from the dog's class table.
TEST_F(Objects68kTest, SubclassIsFreedWithItsOwnSize) {
  build(animals +
        "PROC f()\n  DEF a:PTR TO animal, d:PTR TO dog\n  NEW d\n  keep := d\n  a := d\n  END a\nENDPROC a\n");
  EXPECT_EQ(run("f"), 0u);
  EXPECT_EQ(p.global("said"), 200u);
  uint32_t block = p.global("keep") - 4;
  EXPECT_EQ(freeList(12), block);
  EXPECT_NE(freeList(8), block);
}

// The largest object with its table word: the size is no quick value.
TEST_F(Objects68kTest, ObjectOfMoreThan32KB) {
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

TEST_F(Objects68kTest, NilCheckRaisesNilWithTheLine) {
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

// NEW of a class with methods and size 12 pushes 16, allocates, and puts
// the class table in front of the object; a virtual call goes through
// that word: MOVEA.L -4(A0),A6; MOVEA.L 4*slot(A6),A6; JSR (A6).
TEST_F(Objects68kTest, NewAndVirtualCallWords) {
  build("OBJECT o\n  a, b, c\nENDOBJECT\n"
        "PROC m0() OF o IS 10\n"
        "PROC m1(x) OF o IS self.b + x\n"
        "PROC f(x)\n  DEF p:PTR TO o\n  NEW p\n  p.b := 3\nENDPROC p.m1(x)\n");
  std::vector<uint16_t> h = p.halves(p.labelOffset("f"), p.mainEnd());
  const std::vector<uint16_t> alloc = {0x4878, 0x0010, 0x61FF};
  auto at = std::search(h.begin(), h.end(), alloc.begin(), alloc.end());
  ASSERT_NE(at, h.end()) << p.listing("f");
  ASSERT_GE(h.end() - at, 12);
  const std::vector<uint16_t> install = {0x588F, 0x2C40, 0x207C};  // ADDQ.L #4,A7; MOVEA.L D0,A6; MOVEA.L #,A0
  EXPECT_EQ(std::vector<uint16_t>(at + 5, at + 8), install) << p.listing("f");
  EXPECT_EQ(std::vector<uint16_t>(at + 10, at + 12), (std::vector<uint16_t>{0x2C88, 0x588E})) << p.listing("f");
  const std::vector<uint16_t> call = {0x2C68, 0xFFFC, 0x2C6E};
  auto c = std::search(h.begin(), h.end(), call.begin(), call.end());
  ASSERT_LE(c + 6, h.end()) << p.listing("f");
  EXPECT_EQ(c[3] % 4, 0) << p.listing("f");  // 4 x the slot
  EXPECT_EQ(std::vector<uint16_t>(c + 4, c + 6), (std::vector<uint16_t>{0x4E96, 0x588F})) << p.listing("f");
  EXPECT_EQ(run("f", {4}), 7u) << p.listing("f");
}

// Instances of a class with only CLASS methods carry no table word: the
// object is the block itself, allocated and freed with the plain size.
TEST_F(Objects68kTest, ClassWithOnlyClassMethodsHasNoTableWord) {
  build("DEF keep\n"
        "OBJECT c\n  v\nENDOBJECT\n"
        "PROC k(x) OF CLASS c IS self.v + x\n"
        "PROC f()\n  DEF p:PTR TO c, r\n  NEW p\n  p.v := 9\n  keep := p\n  r := p.k(1)\n  END p\nENDPROC r\n");
  EXPECT_EQ(run("f"), 10u);
  EXPECT_EQ(freeList(4), p.global("keep"));
}

// NEW and END again and again in a loop: each object runs its end method
// and goes back, and the loop's own values survive the calls.
TEST_F(Objects68kTest, NewAndEndInALoop) {
  build(animals +
        "PROC f(n)\n  DEF d:PTR TO dog, i, c = 0\n  FOR i := 1 TO n + 1\n    NEW d\n    END d\n    c++\n  ENDFOR\n"
        "ENDPROC c\n");
  EXPECT_EQ(run("f", {4}), 5u) << p.listing("f");
  EXPECT_EQ(p.global("said"), 1000u);
}

// After a method call the stack drops by the bytes pushed: nothing for a
// float-register argument, 8 for a 64-bit one. A wrong drop moves the
// epilogue's restore of D3 off its slot, which the harness sees.
TEST_F(Objects68kTest, MethodCallsDropTheBytesActuallyPushed) {
  build(animals +
        "PROC byReal(x:DOUBLE) OF animal IS self.legs + 1\n"
        "PROC byWide(w:WIDE) OF animal IS self.legs + 2\n"
        "PROC mixed(a, x:DOUBLE, w:WIDE, b) OF animal IS self.legs + a + b\n"
        "PROC f(n)\n  DEF a:PTR TO animal, v:DOUBLE, w:WIDE\n  NEW a\n  a.setLegs(n)\n"
        "ENDPROC a.byReal(v) + a.byWide(w) + a.mixed(10, v, w, 20)\n");
  EXPECT_EQ(run("f", {5}), 6u + 7 + 35);
}

// The NIL check is the fixed sequence: TST.L An; BNE.S over the raise;
// the id "NIL" and the line pushed; BSR.L Throw.
TEST_F(Objects68kTest, NilCheckWords) {
  build("OBJECT o\n  x, y\nENDOBJECT\n"
        "PROC f(p:PTR TO o)\n"
        "  DEF v\n"
        "  v := p.y\n"
        "ENDPROC v\n",
        {"NILCHECK"});
  std::vector<uint16_t> h = p.halves(p.labelOffset("f"), p.mainEnd());
  const std::vector<uint16_t> tail = {0x6612, 0x2F3C, 0x004E, 0x494C, 0x2F3C, 0, 6, 0x61FF};
  auto at = std::search(h.begin(), h.end(), tail.begin(), tail.end());
  ASSERT_NE(at, h.end()) << p.listing("f");
  ASSERT_NE(at, h.begin());
  EXPECT_EQ(at[-1] & 0xFFF8, 0x4A88) << p.listing("f");
  int32_t site = p.labelOffset("f") + 2 * static_cast<int32_t>(at - h.begin() + tail.size());
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(at[8]) << 16 | at[9]), p.runtimeOffset("Throw") - site);
}

TEST_F(Objects68kTest, CompileErrors) {
  struct Case {
    std::string source;
    std::string report;
  };
  const Case cases[] = {
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF o IS 1\nPROC f()\n  DEF p:PTR TO o\n  END p.m()\nENDPROC\n",
       "ERROR: cannot END this"},
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF o IS 1\nPROC f()\n  DEF p[3]:ARRAY OF o\n  NEW p.m()\nENDPROC\n",
       "ERROR: cannot NEW this"},
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF o IS 1\nPROC f()\n  DEF p:PTR TO o\n  SUPER p.m()\nENDPROC\n",
       "ERROR: object has no super class \"o\""},
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF o IS 1\nPROC f()\n  DEF p:PTR TO o\n  p.zz()\nENDPROC\n",
       "ERROR: unknown method \"zz\""},
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF CLASS o IS 1\nPROC f()\n  DEF p:PTR TO o\n  NEW p.m()\nENDPROC\n",
       "ERROR: cannot NEW/END class method"},
      // A CLASS method has no object to end either.
      {"OBJECT o\n  x\nENDOBJECT\nPROC m() OF CLASS o IS 1\nPROC f()\n  DEF p:PTR TO o\n  END p.m()\nENDPROC\n",
       "ERROR: cannot NEW/END class method"},
  };
  for (const Case& c : cases) {
    Program q(qel::targetAmigaOS);
    EXPECT_FALSE(q.compile(c.source)) << c.source;
    EXPECT_EQ(q.report().substr(0, c.report.size()), c.report) << c.source << q.messages;
  }
}


}  // namespace
}  // namespace qeltest::cg
