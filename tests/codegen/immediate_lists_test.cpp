// Immediate lists, NEW lists, NEW strings and string literals, compiled
// from sources and run on both PowerPC targets: the bytes of the list in
// the data block or in the allocated block, read back from the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

class ImmediateLists : public ::testing::TestWithParam<int> {
 protected:
  // Runs f of the source and returns the bytes [-before, n) around the
  // address it returns.
  std::vector<uint8_t> run(const std::string& source, const std::vector<Arg>& args, int32_t before, int32_t n,
                           const CompileOptions& o = {}) {
    p_ = std::make_unique<Program>(GetParam());
    EXPECT_TRUE(p_->compile(source, o)) << p_->messages;
    if (!p_->compiled) return {};
    emu::CallResult r = p_->call("f", args);
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    if (!r.ok()) return {};
    address_ = r.r0;
    std::vector<uint8_t> bytes;
    for (int32_t k = -before; k < n; ++k) bytes.push_back(p_->machine().read8(r.r0 + static_cast<uint32_t>(k)));
    return bytes;
  }
  std::unique_ptr<Program> p_;
  uint32_t address_ = 0;
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> b;
  for (uint32_t w : ws) {
    uint8_t p[4];
    qel::putBe32(p, w);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

TEST_P(ImmediateLists, ConstantListHasItsHeaderInFront) {
  EXPECT_EQ(run("PROC f() IS [1, -2, $7FFFFFFF]", {}, 4, 12), words({3, 1, 0xFFFFFFFE, 0x7FFFFFFF}));
  // Written at compile time into the data buffer, as the fixture's data
  // block shows it.
  ASSERT_GE(qel::codeState.dataBuf.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(qel::codeState.dataBuf.begin(), qel::codeState.dataBuf.begin() + 16),
            words({3, 1, 0xFFFFFFFE, 0x7FFFFFFF}));
  // The list lies in the data block.
  EXPECT_GE(address_, p_->blockStart());
  EXPECT_LT(address_, p_->r13());
}

TEST_P(ImmediateLists, MixedListStoresItsComputedElementsAtRunTime) {
  EXPECT_EQ(run("PROC f(x) IS [1, x, x + 1, 4]", {41}, 4, 16), words({4, 1, 41, 42, 4}));
}

// Elements beyond a 16-bit displacement from the list's start are stored
// through a moved base; the list's address comes back unmoved.
TEST_P(ImmediateLists, FarElementsOfALongList) {
  std::string list;
  for (int k = 0; k < 9000; ++k) list += (k ? (k % 20 ? ", " : ",\n  ") : "") + std::string(k % 1000 == 999 ? "x" : "1");
  std::vector<uint8_t> b = run("PROC f(x) IS [" + list + "]", {77}, 4, 36000);
  ASSERT_EQ(b.size(), 36004u);
  EXPECT_EQ(qel::getBe32(&b[0]), 9000u);
  for (int k : {0, 998, 999, 8191, 8192, 8998, 8999}) {
    EXPECT_EQ(qel::getBe32(&b[4 + 4 * static_cast<size_t>(k)]), k % 1000 == 999 ? 77u : 1u) << k;
  }
}

TEST_P(ImmediateLists, SafeListsStoreEveryElementByCode) {
  CompileOptions o;
  o.args = {"DEFINE=___SAFELISTS___"};
  EXPECT_EQ(run("PROC f(x) IS [1, x, 3]", {7}, 4, 12, o), words({3, 1, 7, 3}));
  // Nothing of the list was written at compile time.
  for (uint8_t b : qel::codeState.dataBuf) EXPECT_EQ(b, 0);
}

TEST_P(ImmediateLists, TypedListsUseTheirElementSize) {
  EXPECT_EQ(run("PROC f(x) IS [1, x, -3]:INT", {300}, 0, 6), (std::vector<uint8_t>{0, 1, 1, 44, 0xFF, 0xFD}));
  EXPECT_EQ(run("PROC f(x) IS [1, x, -3]:CHAR", {0x41}, 0, 3), (std::vector<uint8_t>{1, 0x41, 0xFD}));
  EXPECT_EQ(run("PROC f() IS [1.5, -2.0]:DOUBLE", {}, 0, 16), words({0x3FF80000, 0, 0xC0000000, 0}));
  EXPECT_EQ(run("PROC f() IS [-1, 2]:WIDE", {}, 0, 16), words({0xFFFFFFFF, 0xFFFFFFFF, 0, 2}));
  EXPECT_EQ(run("PROC f(x) IS [x, 2]:WIDE", {-5}, 0, 16), words({0xFFFFFFFF, 0xFFFFFFFB, 0, 2}));
  EXPECT_EQ(run("PROC f(x) IS [x!, 2.0]:DOUBLE", {3}, 0, 16), words({0x40080000, 0, 0x40000000, 0}));
  EXPECT_EQ(run("PROC f(x) IS [x!, 2.0]:FLOAT", {3}, 0, 8), words({0x40400000, 0x40000000}));
}

TEST_P(ImmediateLists, ObjectListFillsMembersObjectAfterObject) {
  // pt: x INT at 0, y LONG at 2, size 6.
  EXPECT_EQ(run("OBJECT pt\n x:INT, y:LONG\nENDOBJECT\nPROC f(v) IS [1, v, 3]:pt", {0x12345678}, 0, 12),
            (std::vector<uint8_t>{0, 1, 0x12, 0x34, 0x56, 0x78, 0, 3, 0, 0, 0, 0}));
}

TEST_P(ImmediateLists, TypedListRefusesAnObjectWithAnArrayMember) {
  Program p(GetParam());
  EXPECT_FALSE(p.compile("OBJECT r\n a[2]:ARRAY OF CHAR\nENDOBJECT\nPROC f()\n  RETURN [1]:r\nENDPROC"));
  EXPECT_EQ(p.report(), "ERROR: object is not suitable for typed list \"r\"");
  EXPECT_NE(p.messages.find("Line 5: "), std::string::npos) << p.messages;
}

TEST_P(ImmediateLists, NewListIsAFreshBlockEachTime) {
  std::vector<uint8_t> a = run("PROC f(x) IS NEW [0, 0, x, 5]", {9}, 4, 16);
  EXPECT_EQ(a, words({4, 0, 0, 9, 5}));
  uint32_t first = address_;
  emu::CallResult r = p_->call("f", {10});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_NE(r.r0, first);
  EXPECT_EQ(p_->machine().read32(r.r0 + 8), 10u);
  EXPECT_EQ(p_->machine().read32(first + 8), 9u);
}

// The block comes cleared: a constant 0 costs no store.
TEST_P(ImmediateLists, NewListStoresNoZeros) {
  auto size = [&](const char* list) {
    Program p(GetParam());
    EXPECT_TRUE(p.compile(std::string("PROC f(x) IS NEW ") + list + "\nPROC g()\nENDPROC\n")) << p.messages;
    return p.labelOffset("g") - p.labelOffset("f");
  };
  EXPECT_EQ(size("[0, 0, x]"), size("[x]"));
  EXPECT_GT(size("[1, 0, x]"), size("[0, 0, x]"));
}

TEST_P(ImmediateLists, NewTypedListHasNoHeader) {
  EXPECT_EQ(run("PROC f(x) IS NEW [x, 0, 2]:INT", {-1}, 0, 6), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 2}));
  EXPECT_EQ(run("PROC f() IS NEW [0.5]:DOUBLE", {}, 0, 8), words({0x3FE00000, 0}));
}

TEST_P(ImmediateLists, NewStringCopiesTheTextAndItsTerminator) {
  std::vector<uint8_t> b = run("PROC f() IS NEW 'hello'", {}, 0, 6);
  EXPECT_EQ(b, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0}));
  // The words stored cover the terminator and nothing behind it but zeros.
  EXPECT_EQ(p_->machine().read8(address_ + 6), 0);
  EXPECT_EQ(p_->machine().read8(address_ + 7), 0);
  EXPECT_EQ(run("PROC f() IS NEW ''", {}, 0, 1), (std::vector<uint8_t>{0}));
  EXPECT_EQ(run("PROC f() IS NEW 'abcd'", {}, 0, 8), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0, 0, 0}));
}

TEST_P(ImmediateLists, StringLiteralIsThePooledCopy) {
  EXPECT_EQ(run("PROC f() IS 'abc'", {}, 0, 4), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  // Its address lies in the code image, behind the main code.
  EXPECT_GE(address_, p_->codeAddress(p_->mainEnd()));
}

INSTANTIATE_TEST_SUITE_P(Ppc, ImmediateLists, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
