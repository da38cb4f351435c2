// Typed reads of STATIC data: label[index], label.member and their chains,
// run on both PowerPC targets.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

// Each test builds a Program for the target given by GetParam(), compiles source text into it,
// calls procedures by name on an emulated machine and compares the returned register or the
// globals left behind. kData supplies the static lists for three tests; the float and far-index
// tests declare their own. Compile and call are checked with ASSERT, because later steps need
// their results.
class LabelObjects : public ::testing::TestWithParam<int> {};

// The six values of o fill three pt objects in member order, so o[0] is {1, 2}, o[1] is {3, 4} and
// o[2] is {5, 6}. The 200 in c would read as -56 if a CHAR were sign-extended.
constexpr const char* kData =
    "OBJECT pt\n  x:INT, y:LONG\nENDOBJECT\n"
    "STATIC s = [10, 20, -30], o = [1, 2, 3, 4, 5, 6]:pt, h = [7, -8, 9]:INT, c = [200, 1]:CHAR\n";

TEST_P(LabelObjects, ConstantAndVariableIndexesAndMembers) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile(std::string(kData) +
                        "PROC constant() IS s[2]\n"
                        "PROC variable(i) IS s[i]\n"
                        "PROC half(i) IS h[i]\n"
                        "PROC byte(i) IS c[i]\n"
                        "PROC member(i) IS o[i].y\n"
                        "PROC first() IS o[2].x\n"
                        "PROC none() IS s[]\n"
                        "PROC plain() IS o.y\n"))
      << p.messages;
  // arg is passed on each call, also to procedures that declare no parameter. An empty index and
  // no index both mean element 0, hence 10 for s[] and 2 for o.y.
  struct Case {
    const char* proc;
    int32_t arg;
    int32_t want;
  } cases[] = {
      {"constant", 0, -30}, {"variable", 0, 10}, {"variable", 1, 20}, {"variable", 2, -30},
      {"half", 1, -8},      {"half", 2, 9},      {"byte", 0, 200},    {"byte", 1, 1},
      {"member", 0, 2},     {"member", 2, 6},    {"first", 0, 5},     {"none", 0, 10},
      {"plain", 0, 2},
  };
  for (const Case& c : cases) {
    emu::CallResult r = p.call(c.proc, {c.arg});
    ASSERT_TRUE(r.ok()) << c.proc << "\n" << emu::describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), c.want) << c.proc << "(" << c.arg << ")";
  }
}

TEST_P(LabelObjects, FloatElements) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("STATIC sf = [1.5, -0.25]:FLOAT, sd = [2.5, 0.5]:DOUBLE\n"
                        "DEF gf:FLOAT, gd:DOUBLE\n"
                        "PROC f(i)\n  gf := sf[i]\n  gd := sd[i]\nENDPROC\n"))
      << p.messages;
  emu::CallResult r = p.call("f", {1});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(p.global("gf"), 0xBE800000u);  // -0.25
  // A DOUBLE fills two words, high word first, so index 1 lies 8 bytes into sd but only 4 into sf.
  EXPECT_EQ(p.machine().read32(p.globalAddress("gd")), 0x3FE00000u);  // 0.5
  EXPECT_EQ(p.machine().read32(p.globalAddress("gd") + 4), 0u);
}

// The index is scaled in a copy: a register variable used as index keeps
// its value.
TEST_P(LabelObjects, IndexRegisterVariableKeepsItsValue) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile(std::string(kData) +
                        "DEF gy\n"
                        "PROC f(i)\n  DEF j:REG LONG\n  j := i\n  gy := o[j].y\n  gy := gy + o[j].x\nENDPROC j\n"))
      << p.messages;
  emu::CallResult r = p.call("f", {1});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // Were j scaled in place by the 6-byte object size, f would return 6 instead of 1.
  EXPECT_EQ(r.r0, 1u);
  EXPECT_EQ(p.global("gy"), 4u + 3u);
}

// With every temporary register taken by the enclosing expression, the
// read still finds its base and its index.
TEST_P(LabelObjects, ReadInsideADeepExpression) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile(std::string(kData) +
                        "PROC f(i) IS 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + o[i].y))))))))\n"))
      << p.messages;
  emu::CallResult r = p.call("f", {2});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 45u + 6u);
}

// Offsets beyond a 16-bit displacement are added to the base register.
TEST_P(LabelObjects, FarConstantIndex) {
  std::string list;
  // Element k holds 3 * k, so a wrong offset gives a wrong number. Index 8191 lies at byte 32764,
  // the last word a signed 16-bit displacement reaches; 8192 lies at 32768, just beyond.
  for (int k = 0; k < 9000; ++k) list += (k ? (k % 20 ? ", " : ",\n  ") : "") + std::to_string(k * 3);
  Program p(GetParam());
  ASSERT_TRUE(p.compile("STATIC l = [" + list + "]\nPROC far() IS l[8999]\nPROC near() IS l[8191]\n"
                        "PROC past() IS l[8192]\nPROC var(i) IS l[i]\n"))
      << p.messages.substr(0, 500);
  struct Case {
    const char* proc;
    int32_t arg, want;
  } cases[] = {{"far", 0, 8999 * 3}, {"near", 0, 8191 * 3}, {"past", 0, 8192 * 3}, {"var", 8500, 8500 * 3}};
  for (const Case& c : cases) {
    emu::CallResult r = p.call(c.proc, {c.arg});
    ASSERT_TRUE(r.ok()) << c.proc << "\n" << emu::describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), c.want) << c.proc;
  }
}

INSTANTIATE_TEST_SUITE_P(Ppc, LabelObjects, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
