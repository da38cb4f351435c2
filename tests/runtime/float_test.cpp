// Floating-point functions on all three units. On the 68k every function is
// a call of the single-precision libraries, which the harness computes with
// libm, so results must match exactly. On the PowerPC, Ffloor, Fceil, Fsin,
// Fcos, Fexp and Fsqrt are the unit's own code and must come within 2 units
// in the last place of libm (floor and ceiling exactly); the others go to
// mathieeedoubtrans and must match exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Rounds to single precision first and then takes the pattern, which is how the 68k functions
// receive their arguments: 0.1 becomes 0x3DCCCCCD.
uint32_t singleBits(double x) { return std::bit_cast<uint32_t>(static_cast<float>(x)); }
float single(uint32_t bits) { return std::bit_cast<float>(bits); }

// Gives the distance from the magnitude of w to the next larger double, 2^-52 for 1.0 and the
// smallest denormal for 0. For an infinite w the subtraction gives NaN, so callers must handle
// infinities before using it.
double ulp(double w) {
  double a = std::fabs(w);
  return std::nextafter(a, inf) - a;
}

// One row of the comparison table: f is the host function that supplies the expected value, and xs
// lists the arguments to try.
struct Unary {
  const char* symbol;
  double (*f)(double);
  bool ownCode;  // computed by the PowerPC unit itself
  std::vector<double> xs;
};

// The points cover both zeros, tiny values, the quadrant boundaries and arguments up to 1e15 that
// need a long range reduction. Close to a zero of the function, as in the cosine of M_PI_2, the
// expected value is about 6e-17, so a tolerance relative to the result demands an accurate
// reduction.
const std::vector<double> trigPoints = {0.0,    -0.0,   1e-300, 1e-10, 0.5,    1.0,     M_PI_4,  M_PI_2, -M_PI_2,
                                        M_PI,   3.0,    -3.5,   10.0,  100.0, -1000.5, 12345.678, 1e6,   -3e8,
                                        1e15};

const Unary unaries[] = {
    {"P_FFLOOR", [](double x) { return std::floor(x); }, true,
     {3.0, -2.5, 2.1, -0.5, 0.5, -0.0, 0.0, 2.5, -3.0, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
      4503599627370497.0, -9007199254740994.0, 1e300, -inf, inf}},
    {"P_FCEIL", [](double x) { return std::ceil(x); }, true,
     {3.0, 2.1, -2.5, -0.5, 0.5, -0.0, 0.0, -2.1, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
      4503599627370497.0, -9007199254740994.0, -1e300, inf}},
    {"P_FSIN", [](double x) { return std::sin(x); }, true, trigPoints},
    {"P_FCOS", [](double x) { return std::cos(x); }, true, trigPoints},
    {"P_FEXP", [](double x) { return std::exp(x); }, true,
     {0.0, 1e-5, -1e-5, 0.5, 1.0, -1.0, 10.0, -20.0, 100.0, -700.0, 709.0, 709.78, -708.5, -740.0, -745.0, 710.0,
      800.0, -800.0, inf, -inf}},
    {"P_FSQRT", [](double x) { return std::sqrt(x); }, true,
     {0.0, -0.0, 4.0, 2.25, 2.0, 0.5, 1e-310, 5e-324, 1e10, 1.7976931348623157e308, inf}},
    {"P_FTAN", [](double x) { return std::tan(x); }, false, {0.0, 0.5, -1.0, 1.5}},
    {"P_FLOG", [](double x) { return std::log(x); }, false, {1.0, 0.5, 10.0, 1e-30}},
    {"P_FLOG10", [](double x) { return std::log10(x); }, false, {1.0, 1000.0, 0.02}},
    {"P_FATAN", [](double x) { return std::atan(x); }, false, {0.0, 1.0, -20.0}},
    {"P_FASIN", [](double x) { return std::asin(x); }, false, {0.0, 0.5, -1.0}},
    {"P_FACOS", [](double x) { return std::acos(x); }, false, {0.0, 0.5, -1.0}},
    {"P_FSINH", [](double x) { return std::sinh(x); }, false, {0.0, 1.0, -3.0}},
    {"P_FCOSH", [](double x) { return std::cosh(x); }, false, {0.0, 1.0, -3.0}},
    {"P_FTANH", [](double x) { return std::tanh(x); }, false, {0.0, 0.5, -3.0}},
};

class Float : public RuntimeTest {
 protected:
  // The unit's result for one argument: the PowerPC double, or the 68k
  // single widened.
  double apply(const std::string& symbol, double x) {
    // The PowerPC takes the argument as a double, the 68k as the bits of a single in an integer
    // argument.
    CallResult r = ppc() ? call(symbol, {Arg::real(x)}) : call(symbol, {singleBits(x)});
    EXPECT_TRUE(r.ok()) << symbol << "(" << x << "): " << describe(r);
    return ppc() ? r.f1 : double{single(r.r0)};
  }

  // A NaN matches any NaN, whatever its bits. Exact results are compared as bits, so that -0.0 and
  // 0.0 differ. Infinities take that path too, because ulp() of an infinity is NaN and the
  // tolerance test would fail even for a correct result. A NaN where a finite value is wanted
  // fails, since comparisons with NaN are false.
  void expectClose(const std::string& symbol, double x, double got, double want, bool exact) {
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << symbol << "(" << x << ") = " << got;
    } else if (exact || std::isinf(want)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
          << symbol << "(" << x << ") = " << got << ", want " << want;
    } else {
      EXPECT_LE(std::fabs(got - want), 2 * ulp(want)) << std::hexfloat << symbol << "(" << x << ") = " << got
                                                      << ", want " << want;
    }
  }

  void expectFunction(const Unary& u, double x) {
    double got = apply(u.symbol, x);
    if (ppc()) {
      // The symbols are plain character pointers, so one side is made a std::string to compare
      // text and not addresses.
      bool floorOrCeil = std::string(u.symbol) == "P_FFLOOR" || std::string(u.symbol) == "P_FCEIL";
      // The tolerance applies only to own code other than floor and ceiling: P_FSIN may be off by
      // two units, while P_FFLOOR and P_FTAN must match.
      expectClose(u.symbol, x, got, u.f(x), !u.ownCode || floorOrCeil);
    } else {
      // The expected value starts from the narrowed argument, since that is what the 68k code
      // sees: 1e-300 has already become 0 there. The host result is then narrowed once more, to
      // the precision of the returned single.
      double in = static_cast<float>(x);
      expectClose(u.symbol, x, got, static_cast<float>(u.f(in)), true);
    }
  }
};

TEST_P(Float, FunctionsAgreeWithTheHostLibrary) {
  for (const Unary& u : unaries)
    for (double x : u.xs) expectFunction(u, x);
}

TEST_P(Float, OwnPowerPcCodeHoldsOnRandomArguments) {
  // The fixed seed repeats the same arguments in each run, so a failure can be reproduced.
  std::mt19937_64 rng(20240613);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int i = 0; i < 150; ++i) {
    double small = uniform(-8, 8), wide = uniform(-1e5, 1e5);
    expectFunction(unaries[2], small);
    expectFunction(unaries[2], wide);
    expectFunction(unaries[3], small);
    expectFunction(unaries[3], wide);
    // The range runs from results that are denormal up to just below overflow.
    expectFunction(unaries[4], uniform(-745, 709.7));
    // Taking the exponential of a uniform value spreads the arguments evenly over the magnitudes,
    // from about 1e-304 to 1e304, and keeps them positive.
    expectFunction(unaries[5], std::exp(uniform(-700, 700)));
    double f = uniform(-1e6, 1e6);
    expectFunction(unaries[0], f);
    expectFunction(unaries[1], f);
  }
}

TEST_P(Float, NoArgumentGivesGarbage) {
  // A negative square root is a NaN, not a number; infinities and NaNs
  // pass through the own code without turning into finite values.
  for (double x : {-1.0, -1e-30, -inf}) EXPECT_TRUE(std::isnan(apply("P_FSQRT", x))) << x;
  for (const char* f : {"P_FSIN", "P_FCOS", "P_FEXP", "P_FSQRT", "P_FFLOOR", "P_FCEIL"})
    EXPECT_TRUE(std::isnan(apply(f, nan))) << f;
  // No particular value is demanded for these arguments; either a NaN or a number within -1 to 1
  // is accepted, so a reduction that runs out of range shows up.
  if (ppc()) {
    for (double x : {inf, -inf, 1e300}) {
      double s = apply("P_FSIN", x), c = apply("P_FCOS", x);
      EXPECT_TRUE(std::isnan(s) || std::fabs(s) <= 1) << x;
      EXPECT_TRUE(std::isnan(c) || std::fabs(c) <= 1) << x;
    }
  }
}

// The wanted values are exact in both precisions, so no tolerance is needed. Swapped arguments
// would be noticed: 2 to the 10th is 1024, but 10 squared is 100.
TEST_P(Float, FpowRaisesTheFirstArgumentToTheSecond) {
  struct Case {
    double x, y, want;
  } cases[] = {{2, 10, 1024}, {9, 0.5, 3}, {2, -1, 0.5}, {10, 0, 1}};
  for (const auto& c : cases) {
    CallResult r = ppc() ? call("P_FPOW", {Arg::real(c.x), Arg::real(c.y)})
                         : call("P_FPOW", {singleBits(c.x), singleBits(c.y)});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(ppc() ? r.f1 : double{single(r.r0)}, c.want) << c.x << " ^ " << c.y;
  }
}

TEST_P(Float, FsincosReturnsTheSineAndStoresTheCosine) {
  uint32_t cell = m->scratch(8);
  for (double x : {0.0, 0.5, -2.0, 3.0}) {
    // The fill pattern shows how much is written: the PowerPC stores a double over all 8 bytes,
    // while the 68k stores a single and must leave the second longword alone.
    m->fill(cell, 8, 0xee);
    if (ppc()) {
      CallResult r = call("P_FSINCOS", {cell, Arg::real(x)});
      ASSERT_TRUE(r.ok()) << describe(r);
      EXPECT_EQ(r.f1, std::sin(x));
      // The target is big-endian, so the high half of the double lies at the lower address.
      uint64_t cosine = (uint64_t{m->read32(cell)} << 32) | m->read32(cell + 4);
      EXPECT_EQ(std::bit_cast<double>(cosine), std::cos(x));
    } else {
      float in = static_cast<float>(x);
      CallResult r = call("P_FSINCOS", {cell, singleBits(x)});
      ASSERT_TRUE(r.ok()) << describe(r);
      EXPECT_EQ(single(r.r0), static_cast<float>(std::sin(double{in})));
      EXPECT_EQ(single(m->read32(cell)), static_cast<float>(std::cos(double{in})));
      EXPECT_EQ(m->read32(cell + 4), 0xeeeeeeeeu);
    }
  }
}

// Converting a pattern to the unit's float form and back must return the same bits. The list has
// both zeros, the smallest denormal, the largest finite single, both infinities, a quiet NaN and,
// with 0x7FA00001, a signalling NaN whose quiet bit must not get set on the way.
TEST_P(Float, FtieeeAndFfieeeConvertSinglePatterns) {
  const uint32_t patterns[] = {0x3F800000, 0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF,
                               0x7F800000, 0xFF800000, 0x7FC00000, 0x7FA00001, 0x40490FDB, 0xC2F6E979};
  for (uint32_t p : patterns) {
    if (ppc()) {
      CallResult d = call("P_FFIEEE", {p});
      ASSERT_TRUE(d.ok()) << describe(d);
      // A NaN is unequal to itself, so its value cannot be compared here; the round trip below
      // still checks its bits.
      if (!std::isnan(single(p))) {
        EXPECT_EQ(d.f1, double{single(p)}) << std::hex << p;
      }
      EXPECT_EQ(value("P_FTIEEE", {Arg::real(d.f1)}), p) << std::hex << p;
    } else {
      EXPECT_EQ(value("P_FTIEEE", {value("P_FFIEEE", {p})}), p) << std::hex << p;
    }
  }
  if (ppc()) {
    EXPECT_EQ(value("P_FTIEEE", {Arg::real(1.0)}), 0x3F800000u);
    // These doubles have no exact single form. 0.1 is rounded, -1e-40 becomes a denormal and 1e39
    // overflows to infinity. The last lies exactly halfway between the largest single and 2^128,
    // and rounding to even takes it to infinity.
    for (double x : {0.1, -1e-40, 1e39, 3.4028235677973366e38})
      EXPECT_EQ(value("P_FTIEEE", {Arg::real(x)}), singleBits(x)) << x;
  }
}

QEL_ALL_UNITS(Float);

// The PowerPC unit's own code keeps exact results exact.
class FloatPpc : public Float {};

// These results must be hit without the tolerance granted elsewhere. Since -0.0 equals 0.0 in a
// comparison, the sign of a zero result is checked with signbit.
TEST_P(FloatPpc, ExactCasesStayExact) {
  EXPECT_EQ(apply("P_FSIN", M_PI_2), 1.0);
  EXPECT_EQ(apply("P_FCOS", 0.0), 1.0);
  EXPECT_EQ(apply("P_FSIN", 0.0), 0.0);
  EXPECT_TRUE(std::signbit(apply("P_FSIN", -0.0)));
  EXPECT_EQ(apply("P_FEXP", 0.0), 1.0);
  EXPECT_EQ(apply("P_FSQRT", 4.0), 2.0);
  EXPECT_EQ(apply("P_FSQRT", 2.25), 1.5);
  EXPECT_TRUE(std::signbit(apply("P_FCEIL", -0.5)));
}

INSTANTIATE_TEST_SUITE_P(Units, FloatPpc, ::testing::Values(qel::targetAmigaOS4, qel::targetMorphOS), targetName);

class Float68k : public Float {};

TEST_P(Float68k, SameVectorOffsetInTwoLibrariesReachesEach) {
  // IEEESPFloor and IEEESPPow are both at -90, in mathieeesingbas and
  // mathieeesingtrans; IEEESPCeil and IEEESPSqrt both at -96.
  EXPECT_EQ(single(value("P_FFLOOR", {singleBits(2.5)})), 2.0f);
  // The operands tell the two functions apart: a call that reached the floor function instead
  // would give 2, not 6.25. Likewise 2.25 has the ceiling 3 but the square root 1.5.
  EXPECT_EQ(single(value("P_FPOW", {singleBits(2.5), singleBits(2)})), 6.25f);
  EXPECT_EQ(single(value("P_FCEIL", {singleBits(2.25)})), 3.0f);
  EXPECT_EQ(single(value("P_FSQRT", {singleBits(2.25)})), 1.5f);
  EXPECT_EQ(single(value("P_FABS", {singleBits(-2.25)})), 2.25f);
}

INSTANTIATE_TEST_SUITE_P(Units, Float68k, ::testing::Values(qel::targetAmigaOS), targetName);

// The 68k memory accessors of doubles, floats and 64-bit values; FP1 is the
// float result and the 8-byte container of 64-bit values.
class FloatAccess : public RuntimeTest {};

TEST_P(FloatAccess, DoublesAndFloatsMoveThroughFp1) {
  uint32_t cell = m->scratch(16);
  for (const char* get : {"P_DOUBLE", "P_REAL"}) {
    uint64_t pi = std::bit_cast<uint64_t>(M_PI);
    m->write32(cell, static_cast<uint32_t>(pi >> 32));
    m->write32(cell + 4, static_cast<uint32_t>(pi));
    CallResult r = call(get, {cell});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.f1, M_PI) << get;
  }
  // A value of -1.25e-300 is too small for a single, so it survives only if the full double is
  // stored. The zeros behind it show that nothing beyond 8 bytes is written.
  for (const char* put : {"P_PUTDOUBLE", "P_PUTREAL"}) {
    m->fill(cell, 16, 0);
    CallResult r = call(put, {cell, Arg::real(-1.25e-300)});
    ASSERT_TRUE(r.ok()) << describe(r);
    uint64_t stored = (uint64_t{m->read32(cell)} << 32) | m->read32(cell + 4);
    EXPECT_EQ(std::bit_cast<double>(stored), -1.25e-300) << put;
    EXPECT_EQ(r.f1, -1.25e-300) << put;
    EXPECT_EQ(m->read32(cell + 8), 0u) << put;
  }
  m->write32(cell, singleBits(0.1));
  CallResult r = call("P_FLOAT", {cell});
  ASSERT_TRUE(r.ok()) << describe(r);
  // Reading widens the stored single, which gives about 0.10000000149 and not the double 0.1.
  EXPECT_EQ(r.f1, double{0.1f});
  m->fill(cell, 16, 0);
  r = call("P_PUTFLOAT", {cell, Arg::real(0.1)});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(m->read32(cell), singleBits(0.1));
  EXPECT_EQ(m->read32(cell + 4), 0u);
}

// Values are compared through f1bits as integers, because a pattern such as all ones is a NaN when
// seen as a double and would not equal itself.
TEST_P(FloatAccess, WideValuesKeepEveryBit) {
  uint32_t cell = m->scratch(16);
  for (uint64_t v : {0x0123456789ABCDEFull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 1ull}) {
    m->fill(cell, 16, 0x55);
    CallResult r = call("P_PUTWIDE", {cell, Arg::wide(static_cast<int64_t>(v))});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.r0, cell);
    EXPECT_EQ((uint64_t{m->read32(cell)} << 32) | m->read32(cell + 4), v) << std::hex << v;
    EXPECT_EQ(m->read32(cell + 8), 0x55555555u);
    r = call("P_WIDE", {cell});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.f1bits, v) << std::hex << v;
  }
  // Every pattern, even that of a signalling NaN, reaches memory intact.
  CallResult r = call("P_PUTWIDE", {cell, Arg::wide(0x7FF0000000000001)});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(m->read32(cell), 0x7FF00000u);
  EXPECT_EQ(m->read32(cell + 4), 1u);
  // The upper half must be zero: 0xFFFFFFFF becomes 0x00000000FFFFFFFF and is not sign-extended to
  // -1.
  for (uint32_t x : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    r = call("P_ULONGTOWIDE", {x});
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.f1bits, uint64_t{x}) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Units, FloatAccess, ::testing::Values(qel::targetAmigaOS), targetName);

}  // namespace
}  // namespace qeltest::emu
