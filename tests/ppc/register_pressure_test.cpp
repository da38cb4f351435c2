// Expressions nested deeper than there are temporaries: registers in use
// are saved and restored around their second holders, and the value that
// is shared is never one the computation at hand still needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

// Runs each test once per PowerPC target. The tests build a nested expression in a loop, work out
// the wanted value in step with it, then compile and run the text and compare.
class RegisterPressure : public ::testing::TestWithParam<int> {};

// Asks the compiler for the offset, so the tests don't depend on how objects are laid out. The
// object must have been compiled before, because its definition is found through its name. An
// unknown member fails the test and returns 0.
int32_t memberOffset(const char* object, const char* member) {
  auto* obj = static_cast<qel::ObjectDef*>(qel::getHLN(object)->ident2);
  for (int i = 0; i < obj->memberCount; ++i) {
    if (std::string(obj->members[i]->name) == member) return obj->members[i]->offset;
  }
  ADD_FAILURE() << member;
  return 0;
}

TEST_P(RegisterPressure, NestedIntegerExpressions) {
  // Depths 8 and 9 lie on either side of the eight integer temporaries, and the larger ones need
  // many saves at once.
  for (int depth : {4, 8, 9, 12, 24, 48}) {
    // (a - (b + (a - (b + ... a)))) with a multiplication at every third level.
    std::string e = "a";
    for (int i = 0; i < depth; ++i) {
      // The test for every third level comes first and wins over odd and even. Depth 3 gives (a *
      // (b + (a - a))), which for a = 3 and b = 5 is 0, then 5, then 15.
      const char* op = i % 3 == 2 ? " * " : i % 2 ? " + " : " - ";
      e = std::string("(").append(i % 2 ? "b" : "a").append(op).append(e).append(")");
    }
    for (int32_t a : {3, -7}) {
      for (int32_t b : {5, 100000}) {
        // Unsigned arithmetic wraps modulo 2^32 as the registers do. The products with 100000 soon
        // leave the signed range, where overflow would be undefined in C++.
        uint32_t want = static_cast<uint32_t>(a);
        for (int i = 0; i < depth; ++i) {
          uint32_t l = static_cast<uint32_t>(i % 2 ? b : a);
          want = i % 3 == 2 ? l * want : i % 2 ? l + want : l - want;
        }
        RunResult r = runProc("PROC f(a, b) IS " + e + "\n", "f", {a, b}, GetParam());
        ASSERT_TRUE(r.ok()) << r.messages << describe(r.call);
        EXPECT_EQ(r.r3, want) << "depth " << depth << ": " << a << ", " << b;
      }
    }
  }
}

TEST_P(RegisterPressure, NestedFloatExpressions) {
  // Depths 12 and 13 lie on either side of the twelve float temporaries. The values run through 0,
  // 0.25, 1.25 and 1.5 again and again, all exact in binary, so no rounding can blur the
  // comparison.
  for (int depth : {6, 12, 13, 30}) {
    std::string e = "x";
    double want = 1.5;
    for (int i = 0; i < depth; ++i) {
      e = std::string("(").append(i % 2 ? "y" : "x").append(i % 2 ? " + " : " - ").append(e).append(")");
      double l = i % 2 ? 0.25 : 1.5;
      want = i % 2 ? l + want : l - want;
    }
    // The arguments are passed as the single-precision bit patterns of 1.5 and 0.25, and the
    // result comes back converted to an integer.
    RunResult r = runProc("PROC f(x, y) IS !" + e + " !\n", "f",
                          {static_cast<int32_t>(0x3fc00000), static_cast<int32_t>(0x3e800000)}, GetParam());
    ASSERT_TRUE(r.ok()) << r.messages << describe(r.call);
    EXPECT_EQ(static_cast<int32_t>(r.r3), static_cast<int32_t>(want)) << "depth " << depth;
  }
}

TEST_P(RegisterPressure, MemberReadsInsideADeepExpression) {
  const char* objects = "OBJECT rec\n  l:LONG, n:PTR TO rec, pi:PTR TO INT\nENDOBJECT\n";
  for (int depth : {5, 24, 40}) {
    std::string e = "p.pi[k]";
    for (int i = 0; i < depth; ++i) e = "(p.pi[k + " + std::to_string(i % 4) + "] + " + e + " - p.n.l)";
    Program p(GetParam());
    ASSERT_TRUE(p.compile(std::string(objects) + "PROC f(p:PTR TO rec, k) IS " + e + "\n")) << p.messages;
    uint32_t r = p.machine().scratch(16);
    uint32_t arr = p.machine().scratch(32);
    p.machine().fill(r, 16, 0);
    p.machine().write32(r + static_cast<uint32_t>(memberOffset("rec", "pi")), arr);
    // The record points to itself, so p.n.l goes through two reads and ends at its own l, which is
    // 1.
    p.machine().write32(r + static_cast<uint32_t>(memberOffset("rec", "n")), r);
    p.machine().write32(r + static_cast<uint32_t>(memberOffset("rec", "l")), 1);
    for (uint32_t i = 0; i < 8; ++i) p.machine().write16(arr + 2 * i, 10 * (i + 1));
    // Element i of the array is 10 * (i + 1) and k is 2, so the innermost read gives 30. A level
    // adds element 2 + i % 4 and takes away 1: depth 1 gives 30 + 30 - 1 = 59. The highest index
    // used is 5, within the eight elements written.
    int32_t want = 30;
    for (int i = 0; i < depth; ++i) want = 10 * (3 + i % 4) + want - 1;
    emu::CallResult res = p.call("f", {r, 2});
    ASSERT_TRUE(res.ok()) << describe(res);
    EXPECT_EQ(static_cast<int32_t>(res.r0), want) << "depth " << depth;
  }
}

// Eight 64-bit temporaries can be live at once; a ninth is refused, never
// a slot handed out twice.
TEST_P(RegisterPressure, SixtyFourBitNestingBeyondEightSlots) {
  for (int depth : {3, 12}) {
    std::string e = "a";
    int64_t want = 3;
    for (int i = 0; i < depth; ++i) {
      e = "(a - " + e + ")";
      want = 3 - want;
    }
    RunResult r = runProc("PROC f(a) IS @" + e + " @\n", "f", {3}, GetParam());
    // Depth 3 has to compile. Depth 12 may be refused, but if it compiles its result must be
    // right: 0 after an odd number of levels and 3 after an even one.
    if (depth < 8) {
      ASSERT_TRUE(r.compiled) << r.messages;
    }
    if (r.compiled) {
      ASSERT_TRUE(r.ok()) << describe(r.call);
      EXPECT_EQ(static_cast<int32_t>(r.r3), static_cast<int32_t>(want)) << depth;
    } else {
      EXPECT_NE(r.messages.find("INTERNAL ERROR: more than eight 64-bit temporaries"), std::string::npos)
          << depth << ": " << r.messages;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ppc, RegisterPressure, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
