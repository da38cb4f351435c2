// The 68k words of NEW, END, method calls and the NIL check, and what only
// the 68k does with them; the behaviour of objects on every target is
// tests/codegen/objects_test.cpp.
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
