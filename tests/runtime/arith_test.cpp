// Integer arithmetic, random numbers, memory access and object queries.
#include <gtest/gtest.h>

#include <set>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

// Runs each test on every unit. Where the processors differ, ppc() picks the expected value or the
// function's name.
class Arith : public RuntimeTest {};

// The remainder comes back in r0 and the quotient in r1, and the quotient is cut towards zero: -7
// / 2 gives -3, which leaves -1. INT32_MIN / 3 gives -715827882 and leaves -2.
TEST_P(Arith, ModGivesRemainderWithTheSignOfTheDividendAndTheQuotient) {
  struct Case {
    int32_t a, b, rem, quot;
  } cases[] = {{-7, 2, -1, -3}, {7, -2, 1, -3}, {7, 2, 1, 3}, {-8, 2, 0, -4}, {3, 10, 3, 0},
               {INT32_MIN, 3, -2, -715827882}};
  for (const auto& c : cases) {
    CallResult r = call("P_MOD", {c.a, c.b});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), c.rem) << c.a << " mod " << c.b;
    EXPECT_EQ(static_cast<int32_t>(r.r1), c.quot) << c.a << " / " << c.b;
  }
}

// The wanted values are the doubled seed, XORed with 0x1D872B41 where the function mixes.
// 0xC0000000 doubles to 0x80000000 with a carry out and becomes 0x9D872B41 on both processors.
// 0x40000000 gives the same sum without a carry, which the 68k returns as it is.
TEST_P(Arith, RndQFollowsEachCpusRule) {
  struct Case {
    uint32_t seed, m68k, powerpc;
  } cases[] = {
      {0x40000000, 0x80000000, 0x9D872B41},  // negative sum: PowerPC mixes
      {0x80000000, 0x1D872B41, 0x1D872B41},  // carry out and a zero sum
      {0xC0000000, 0x9D872B41, 0x9D872B41},  // carry out
      {0, 0x1D872B41, 0x1D872B41},
      {1, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(value("P_RNDQ", {c.seed}), ppc() ? c.powerpc : c.m68k) << c.seed;
}

TEST_P(Arith, RndStaysInRangeAndRepeatsFromASeed) {
  // With a maximum of 1 the one value in range is 0, whatever the seed.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(value("P_RND", {1}), 0u);
  // A negative argument sets the seed, so the draws below are the same in each run and the demand
  // that all ten values turn up cannot fail by chance.
  value("P_RND", {-42});
  std::vector<uint32_t> first;
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    uint32_t v = value("P_RND", {10});
    EXPECT_LT(v, 10u);
    seen.insert(v);
    first.push_back(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  // A fresh program with the same seed draws the same numbers.
  auto other = makeMachine(GetParam());
  // The second machine loads its own copy of the function, so the two sequences can agree through
  // nothing but the seed.
  uint32_t rnd = loadRuntimeFunction(*other, GetParam(), "P_RND");
  other->call(rnd, {-42});
  for (int i = 0; i < 200; ++i) {
    CallResult r = other->call(rnd, {10});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.r0, first[static_cast<size_t>(i)]);
  }
}

TEST_P(Arith, RndCoversMaximaAbove65535) {
  value("P_RND", {-12345});
  // A generator that used just 16 bits would stay below 65536 for any maximum, so at least one
  // draw must reach that value.
  bool high = false;
  for (int i = 0; i < 100; ++i) {
    uint32_t v = value("P_RND", {1000000});
    EXPECT_LT(v, 1000000u);
    high = high || v >= 65536;
  }
  EXPECT_TRUE(high);
  // 65536 is the first maximum that does not fit in 16 bits; cut to a word it would be 0.
  for (int i = 0; i < 20; ++i) EXPECT_LT(value("P_RND", {65536}), 65536u);
}

TEST_P(Arith, RndSeedLivesWhereEachCpuKeepsIt) {
  value("P_RND", {-42});
  if (ppc()) {
    // The seed is stored without its sign, as 42 for the argument -42.
    EXPECT_EQ(global(g::rndSeedPpc), 42u);
    EXPECT_EQ(value("P_RND", {0}), 0u);
  } else {
    // Inside the function's own copy: its last longword.
    UnitView v = unitView(GetParam());
    // The size comes from the unit's own table, so the seed is found even when the function's
    // length changes.
    size_t size = v.function(v.slotOf("P_RND")).size();
    EXPECT_EQ(m->read32(address("P_RND") + static_cast<uint32_t>(size) - 4), 42u);
    uint32_t r = value("P_RND", {0});
    // The seed is read again after the call, because the result for a maximum of 0 is the low 16
    // bits of the seed as that call left it.
    EXPECT_EQ(r, m->read32(address("P_RND") + static_cast<uint32_t>(size) - 4) & 0xffff);
  }
}

// The 68k functions and the retired PowerPC copies compute the same.
TEST_P(Arith, BoundsMinMaxSignAbs) {
  struct Case {
    const char* fn;
    std::vector<int32_t> args;
    int32_t result;
  } cases[] = {
      {"P_BOUNDS", {5, 0, 5}, 5},   {"P_BOUNDS", {-1, 0, 5}, 0},          {"P_BOUNDS", {9, 0, 5}, 5},
      {"P_BOUNDS", {3, 0, 5}, 3},   {"P_BOUNDS", {INT32_MIN, -3, 3}, -3}, {"P_MIN", {-1, 1}, -1},
      {"P_MIN", {INT32_MAX, INT32_MIN}, INT32_MIN},                       {"P_MAX", {INT32_MIN, 0}, 0},
      {"P_MAX", {7, 7}, 7},         {"P_SIGN", {-5}, -1},                 {"P_SIGN", {0}, 0},
      {"P_SIGN", {7}, 1},           {"P_SIGN", {INT32_MIN}, -1},          {"P_ABS", {-5}, 5},
      {"P_ABS", {INT32_MIN}, INT32_MIN},                                  {"P_ABS", {6}, 6},
  };
  for (const auto& c : cases) {
    std::string fn = c.fn;
    // P_ABS has the _OLD suffix on both processors, the other functions on PowerPC alone. P_ABS of
    // INT32_MIN is expected unchanged, since its positive counterpart does not fit in 32 bits.
    fn += (fn == "P_ABS" || ppc()) ? "_OLD" : "";
    std::vector<Arg> args(c.args.begin(), c.args.end());
    EXPECT_EQ(static_cast<int32_t>(value(fn, args)), c.result) << fn << " " << c.args[0];
  }
}

QEL_ALL_UNITS(Arith);

// The rest are run-time functions only on the 68k (inline on PowerPC).
class Arith68k : public ::testing::Test {
 protected:
  Machine68k m;
  // Keeps the address of each function already loaded, so repeated calls within a test use the
  // same copy.
  std::map<std::string, uint32_t> fns;
  // Loads the function on first use and then calls it. A failed call is reported but does not stop
  // the test, and r0 is returned all the same.
  uint32_t value(const std::string& fn, const std::vector<Arg>& args) {
    if (!fns.count(fn)) fns[fn] = loadRuntimeFunction(m, qel::targetAmigaOS, fn);
    CallResult r = m.call(fns[fn], args);
    EXPECT_TRUE(r.ok()) << fn << ": " << describe(r);
    return r.r0;
  }
};

// P_MUL keeps the low 32 bits: 0x10000 * 0x10001 = 0x100010000 becomes 0x10000. Shift counts from
// 32 to 63 are not reduced to 0 to 31, so P_SHL by 36 gives 0, and P_SHR by 40 leaves copies of
// the sign. Truth is -1 and not 1.
TEST_F(Arith68k, IntegerOperations) {
  struct Case {
    const char* fn;
    std::vector<int32_t> args;
    int32_t result;
  } cases[] = {
      {"P_MUL", {-3, 7}, -21},           {"P_MUL", {0x10000, 0x10001}, 0x10000},
      {"P_DIV", {-7, 2}, -3},            {"P_DIV", {100, 7}, 14},
      {"P_AND", {0x0ff0, 0x00ff}, 0x00f0}, {"P_OR", {0x0f00, 0x00f0}, 0x0ff0},
      {"P_EOR", {0x0ff0, 0x00ff}, 0x0f0f}, {"P_NOT_OLD", {0}, -1},
      {"P_SHL", {1, 4}, 16},             {"P_SHL", {1, 36}, 0},  // count modulo 64
      {"P_SHR", {-16, 2}, -4},           {"P_SHR", {-1, 40}, -1},
      {"P_EVEN", {4}, -1},               {"P_EVEN", {5}, 0},
      {"P_ODD", {5}, -1},                {"P_ODD", {-2}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Arg> args(c.args.begin(), c.args.end());
    EXPECT_EQ(static_cast<int32_t>(value(c.fn, args)), c.result) << c.fn << " " << c.args[0];
  }
}

// P_CHAR and P_WORD fill the upper bits with zeros, P_BYTE and P_INT with the sign: the bytes 80
// 01 read as 0x8001 by one and 0xffff8001 by the other.
TEST_F(Arith68k, MemoryAccessExtendsBySignOrZero) {
  uint32_t a = m.scratch(16);
  m.writeBytes(a, std::vector<uint8_t>{0xff, 0xff, 0x80, 0x01, 0x12, 0x34, 0x56, 0x78});
  struct Case {
    const char* fn;
    uint32_t at, result;
  } cases[] = {
      {"P_CHAR", a, 255},       {"P_BYTE", a, 0xffffffff},       {"P_BYTE", a + 3, 1},
      {"P_WORD", a, 65535},     {"P_INT", a, 0xffffffff},        {"P_INT", a + 2, 0xffff8001},
      {"P_WORD", a + 2, 0x8001}, {"P_LONG", a + 4, 0x12345678}, {"P_PTR", a + 4, 0x12345678},
      {"P_LONG", a + 1, 0xff800112},  // the 68020 and later read odd addresses
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.fn, {c.at}), c.result) << c.fn << " at +" << c.at - a;
}

TEST_F(Arith68k, PutStoresOnlyTheLowBits) {
  struct Case {
    const char* fn;
    std::vector<uint8_t> after;
  } cases[] = {
      {"P_PUTLONG", {0x87, 0x65, 0x43, 0x21, 0xee, 0xee}}, {"P_PUTPTR", {0x87, 0x65, 0x43, 0x21, 0xee, 0xee}},
      {"P_PUTINT", {0x43, 0x21, 0xee, 0xee, 0xee, 0xee}},  {"P_PUTWORD", {0x43, 0x21, 0xee, 0xee, 0xee, 0xee}},
      {"P_PUTCHAR", {0x21, 0xee, 0xee, 0xee, 0xee, 0xee}}, {"P_PUTBYTE", {0x21, 0xee, 0xee, 0xee, 0xee, 0xee}},
  };
  for (const auto& c : cases) {
    uint32_t a = m.scratch(8);
    // The 0xee filling shows how many bytes were stored. Of 0x87654321, a 16-bit store must leave
    // 43 21 at the address itself and a byte store 21, with the rest untouched.
    m.fill(a, 6, 0xee);
    value(c.fn, {a, 0x87654321u});
    EXPECT_EQ(m.readBytes(a, 6), c.after) << c.fn;
  }
}

TEST_F(Arith68k, ObjectQueriesReadTheClassRecord) {
  // Class record: name pointer, object size, then the method table.
  uint32_t cls = m.scratch(32);
  uint32_t name = m.scratch(8);
  m.writeBytes(name, std::vector<uint8_t>{'p', 'o', 'i', 'n', 't', 0});
  m.write32(cls, name);
  m.write32(cls + 4, 12);
  uint32_t table = cls + 8;
  // The longword before an object points to its method table, so the object starts 4 bytes into
  // the scratch area to leave room for it.
  uint32_t obj = m.scratch(16) + 4;
  // The pointer leads to the table and not to the start of the class record. The functions
  // therefore have to look backwards from it, to the size at table - 4 and the name at table - 8.
  m.write32(obj - 4, table);
  EXPECT_EQ(value("P_OBJNAME", {obj}), name);
  EXPECT_EQ(value("P_OBJSIZE", {obj}), 12u);
}

}  // namespace
}  // namespace qeltest::emu
