// The PowerPC 64-bit helpers against host arithmetic. The helpers take the
// operand's address in r11 (and a count or the divisor's address in r12),
// so a small trampoline loads those and jumps in; it keeps every other
// register at a canary value, which the helper must give back (all but r0,
// f0, ctr and cr).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "emu/assemble.h"
#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

class Int64 : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ppc_ = dynamic_cast<MachinePpc*>(m.get());
    params_ = m->scratch(16);
    operand_ = m->scratch(8);
    divisor_ = m->scratch(8);
    char src[256];
    std::snprintf(src, sizeof src,
                  "lis r12,%u\n"
                  "addi r12,r12,%d\n"
                  "lwz r11,0(r12)\n"
                  "lwz r0,8(r12)\n"
                  "mtctr r0\n"
                  "lwz r12,4(r12)\n"
                  "bctr\n",
                  (params_ + 0x8000) >> 16, static_cast<int16_t>(params_ & 0xffff));
    trampoline_ = m->load(assemblePpc(src));
  }

  void putWide(uint32_t a, uint64_t v) {
    m->write32(a, static_cast<uint32_t>(v >> 32));
    m->write32(a + 4, static_cast<uint32_t>(v));
  }
  uint64_t wide(uint32_t a) { return (uint64_t{m->read32(a)} << 32) | m->read32(a + 4); }

  // Runs a helper on the operand with r12 = `r12`; f1 = `f1`. Fails the
  // test when a register other than r0 and f0 changed.
  void helper(const std::string& symbol, uint64_t value, uint32_t r12, double f1 = 1000.25 + 1) {
    putWide(operand_, value);
    m->write32(params_, operand_);
    m->write32(params_ + 4, r12);
    m->write32(params_ + 8, address(symbol));
    // Eight arguments travel in registers: f1, then r3..r9; r10 keeps the
    // harness's own canary.
    std::vector<Arg> canaries{Arg::real(f1)};
    for (uint32_t n = 3; n <= 9; ++n) canaries.emplace_back(0xC0DE0000u + n);
    CallResult r = m->call(trampoline_, canaries);
    ASSERT_TRUE(r.ok()) << symbol << ": " << describe(r);
    for (int n = 3; n <= 9; ++n) EXPECT_EQ(ppc_->gpr(n), 0xC0DE0000u + static_cast<uint32_t>(n)) << symbol << " r" << n;
    EXPECT_EQ(ppc_->gpr(10), 0xBAD00000u + 10 * 0x0101) << symbol << " r10";
    EXPECT_EQ(ppc_->gpr(11), operand_) << symbol << " r11";
    EXPECT_EQ(ppc_->gpr(12), r12) << symbol << " r12";
    EXPECT_EQ(std::bit_cast<uint64_t>(ppc_->fpr(1)), std::bit_cast<uint64_t>(f1)) << symbol << " f1";
    for (int n = 2; n <= 13; ++n) EXPECT_EQ(ppc_->fpr(n), 1000.25 + n) << symbol << " f" << n;
  }

  MachinePpc* ppc_ = nullptr;
  uint32_t params_ = 0, operand_ = 0, divisor_ = 0, trampoline_ = 0;
};

// Values of every length, so that the division's normalising shift is
// exercised from 0 to 63.
uint64_t randomWide(std::mt19937_64& rng) {
  uint64_t v = rng();
  return v >> (rng() % 64);
}

TEST_P(Int64, ShiftsAgreeWithTheHost) {
  std::mt19937_64 rng(64);
  std::vector<uint64_t> values = {0, 1, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull,
                                  0x00000000FFFFFFFFull};
  for (int i = 0; i < 20; ++i) values.push_back(rng());
  for (uint64_t v : values)
    for (uint32_t n : {0u, 1u, 7u, 31u, 32u, 33u, 40u, 63u}) {
      helper("P_PRIVATE_SHL64", v, n);
      EXPECT_EQ(wide(operand_), v << n) << std::hex << v << " << " << std::dec << n;
      helper("P_PRIVATE_SHR64", v, n);
      EXPECT_EQ(wide(operand_), v >> n) << std::hex << v << " >> " << std::dec << n;
    }
  helper("P_PRIVATE_SHR64", 0x8000000000000000ull, 1);
  EXPECT_EQ(wide(operand_), 0x4000000000000000ull);
  // Counts are taken modulo 64, as the compiler folds constant shifts.
  helper("P_PRIVATE_SHL64", 5, 64 + 3);
  EXPECT_EQ(wide(operand_), 40u);
}

TEST_P(Int64, DivisionAgreesWithTheHost) {
  std::mt19937_64 rng(6464);
  struct Case {
    uint64_t a, b;
  };
  std::vector<Case> cases = {{10, 3},   {3, 10},   {0, 7},  {7, 7},  {6, 7},  {~0ull, 1}, {~0ull, ~0ull},
                             {~0ull - 1, ~0ull}, {1ull << 63, 3}, {0x123456789ull, 0x100000000ull}};
  for (int i = 0; i < 300; ++i) cases.push_back({randomWide(rng), randomWide(rng) | 1});
  for (const auto& c : cases) {
    putWide(divisor_, c.b);
    helper("P_PRIVATE_DIV64", c.a, divisor_);
    EXPECT_EQ(wide(operand_), c.a / c.b) << std::hex << c.a << " / " << c.b;
    EXPECT_EQ(wide(divisor_), c.b);

    CallResult r = call("P_MOD64", {Arg::wide(static_cast<int64_t>(c.a)), Arg::wide(static_cast<int64_t>(c.b))});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ((uint64_t{r.r0} << 32) | r.r1, c.a % c.b) << std::hex << c.a << " mod " << c.b;
    EXPECT_EQ((uint64_t{r.r2} << 32) | r.r3, c.a / c.b) << std::hex << c.a << " / " << c.b;
  }
}

TEST_P(Int64, DivisionByZeroEnds) {
  putWide(divisor_, 0);
  helper("P_PRIVATE_DIV64", 12345, divisor_);
  EXPECT_TRUE(call("P_MOD64", {Arg::wide(12345), Arg::wide(0)}).ok());
}

TEST_P(Int64, ConversionsRoundToNearestAndBack) {
  struct Case {
    double d;
    int64_t n;
  } toInt[] = {{-2.5, -2}, {2.5, 2}, {3.5, 4}, {-1.0, -1}, {0.0, 0}, {-0.0, 0}, {1e15, 1000000000000000},
               {-2251799813685247.0, -2251799813685247}, {0.49999999999999994, 0}};
  for (const auto& c : toInt) {
    helper("P_PRIVATE_F2D64", std::bit_cast<uint64_t>(c.d), 0, c.d);
    EXPECT_EQ(static_cast<int64_t>(wide(operand_)), c.n) << c.d;
  }
  std::mt19937_64 rng(51);
  for (int i = 0; i < 100; ++i) {
    int64_t n = static_cast<int64_t>(rng() >> 13) - (int64_t{1} << 50);  // within -2^51 .. 2^51-1
    helper("P_PRIVATE_D642F", static_cast<uint64_t>(n), 0, -7.5);
    EXPECT_EQ(std::bit_cast<double>(wide(operand_)), static_cast<double>(n)) << n;
    double d = static_cast<double>(n) + 0.25;
    helper("P_PRIVATE_F2D64", std::bit_cast<uint64_t>(d), 0, d);
    EXPECT_EQ(static_cast<int64_t>(wide(operand_)), static_cast<int64_t>(std::nearbyint(d))) << d;
  }
  for (int64_t n : {int64_t{-1}, int64_t{0}, (int64_t{1} << 51) - 1, -(int64_t{1} << 51)}) {
    helper("P_PRIVATE_D642F", static_cast<uint64_t>(n), 0);
    EXPECT_EQ(std::bit_cast<double>(wide(operand_)), static_cast<double>(n)) << n;
  }
}

TEST_P(Int64, ArithmeticRightShiftHasNoCode) {
  UnitView u = unitView(GetParam());
  int slot = u.slotOf("P_PRIVATE_ASR64");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(u.function(slot).size(), 0u);
  EXPECT_EQ(u.offset(slot), u.offset(u.slotOf("P_PRIVATE_DIV64")));
}

TEST_P(Int64, RetiredConversionsStillWork) {
  // #Abs64_OLD negates a negative r3:r4; #WtoD and #DtoW convert between
  // a double and an integer held in a float register.
  for (int64_t v : {int64_t{-5}, int64_t{5}, int64_t{0}, -(int64_t{1} << 40)}) {
    CallResult r = call("P_ABS64_OLD", {Arg::wide(v)});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(static_cast<int64_t>((uint64_t{r.r0} << 32) | r.r1), v < 0 ? -v : v);
  }
  for (double d : {0.0, -3.0, 123456789.0, -1e14}) {
    uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(d));
    CallResult w = m->call(address("P_PRIVATE_WTOD"), {Arg::real(std::bit_cast<double>(bits))});
    ASSERT_TRUE(w.ok()) << describe(w);
    EXPECT_EQ(w.f1, d);
    CallResult b = m->call(address("P_PRIVATE_DTOW"), {Arg::real(d)});
    ASSERT_TRUE(b.ok()) << describe(b);
    EXPECT_EQ(b.f1bits, bits) << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, Int64, ::testing::Values(qel::targetAmigaOS4, qel::targetMorphOS), targetName);

}  // namespace
}  // namespace qeltest::emu
