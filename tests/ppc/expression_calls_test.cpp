// Generated expressions that mix the operator head's forms with calls
// nested in operands and arguments, so temporaries are saved and restored
// around calls and the push area is used at several depths; each result is
// compared with the host's.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

// A random expression in two forms that must stay in step: source text for the compiler, and a
// function that works out the same value on the host from the arguments a and b.
struct Expr {
  std::string text;
  std::function<uint32_t(uint32_t, uint32_t)> value;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Expr make(int depth) {
    // At depth 0 only the three leaves can be drawn, which ends the recursion. Above that nine
    // values are in play: 0 to 2 for leaves, 3 for id, 4 for sub2 and 5 to 8 for the operators, so
    // a branch may also end early.
    int pick = static_cast<int>(rng_() % (depth > 0 ? 9 : 3));
    switch (pick) {
      case 0: return {"a", [](uint32_t a, uint32_t) { return a; }};
      case 1: return {"b", [](uint32_t, uint32_t b) { return b; }};
      case 2: {
        static const int32_t constants[] = {0, 1, 3, 255, 32767, -32768, 65536, 100000, -7};
        int32_t c = constants[rng_() % std::size(constants)];
        return {std::to_string(c), [c](uint32_t, uint32_t) { return static_cast<uint32_t>(c); }};
      }
      case 3: {
        Expr x = make(depth - 1);
        return {"id(" + x.text + ")", x.value};
      }
      case 4: {
        // Two declarators are evaluated left to right, so x draws from rng_ before y. As arguments
        // of one call their order would be unspecified, and the same seed could give other
        // expressions.
        Expr x = make(depth - 1), y = make(depth - 1);
        // Copied so that the returned lambda can own them; x and y are gone once make returns.
        auto fx = x.value, fy = y.value;
        return {"sub2(" + x.text + ", " + y.text + ")", [fx, fy](uint32_t a, uint32_t b) { return fx(a, b) - fy(a, b); }};
      }
      default: {
        Expr x = make(depth - 1), y = make(depth - 1);
        static const char* ops[] = {"+", "-", "*", "AND", "OR", "XOR"};
        int op = static_cast<int>(rng_() % std::size(ops));
        auto fx = x.value, fy = y.value;
        return {"(" + x.text + " " + ops[op] + " " + y.text + ")", [fx, fy, op](uint32_t a, uint32_t b) {
                  // Unsigned, so overflow wraps modulo 2^32 as in a 32-bit register; signed
                  // overflow would be undefined on the host.
                  uint32_t l = fx(a, b), r = fy(a, b);
                  switch (op) {
                    case 0: return l + r;
                    case 1: return l - r;
                    case 2: return l * r;
                    case 3: return l & r;
                    case 4: return l | r;
                    default: return l ^ r;
                  }
                }};
      }
    }
  }

 private:
  std::mt19937 rng_;
};

class ExpressionCallsTest : public ::testing::TestWithParam<int> {};

void runGenerated(int target, uint32_t seed, int depth) {
  Generator gen(seed);
  std::vector<Expr> exprs;
  // id hands its argument back unchanged, while sub2 depends on argument order: swapped arguments
  // would give the negated result.
  std::string src = "PROC id(x) IS x\nPROC sub2(x, y) IS x - y\n";
  for (int i = 0; i < 40; ++i) {
    exprs.push_back(gen.make(depth));
    src += "PROC e" + std::to_string(i) + "(a, b) IS " + exprs.back().text + "\n";
  }
  Program p(target);
  ASSERT_TRUE(p.compile(src)) << p.messages;
  for (size_t i = 0; i < exprs.size(); ++i) {
    // First small values whose difference is negative, then -7 with a number beyond 16 bits, then
    // the two ends of the signed range, where a - b wraps to 0xFFFFFFFF.
    for (auto [a, b] : {std::pair<uint32_t, uint32_t>{3, 5}, {0xFFFFFFF9u, 70000}, {0x7FFFFFFF, 0x80000000}}) {
      emu::CallResult r = p.call(std::string("e").append(std::to_string(i)), {a, b});
      ASSERT_TRUE(r.ok()) << exprs[i].text << emu::describe(r);
      EXPECT_EQ(r.r0, exprs[i].value(a, b)) << exprs[i].text << " a=" << a << " b=" << b;
    }
  }
}

TEST_P(ExpressionCallsTest, GeneratedExpressionsWithCalls) { runGenerated(GetParam(), 20261227, 5); }

// Deeper nesting: more temporaries live than there are registers.
TEST_P(ExpressionCallsTest, DeeplyNestedExpressionsWithCalls) { runGenerated(GetParam(), 3, 8); }

// Float mode: the values are single-precision bits in LONGs; the chain
// computes in double precision, and every value that passes a call is
// rounded to single precision there.
struct FExpr {
  std::string text;
  std::function<double(double, double)> value;
};

class FloatGenerator {
 public:
  explicit FloatGenerator(uint32_t seed) : rng_(seed) {}

  FExpr make(int depth) {
    int pick = static_cast<int>(rng_() % (depth > 0 ? 7 : 3));
    switch (pick) {
      case 0: return {"x", [](double x, double) { return x; }};
      case 1: return {"y", [](double, double y) { return y; }};
      case 2: {
        static const char* texts[] = {"2.0", "0.5", "3.25", "-1.5"};
        static const double values[] = {2.0, 0.5, 3.25, -1.5};
        // One draw indexes both tables, so texts and values must list the same numbers in the same
        // order. All four are exact in binary, so reading them adds no rounding.
        int i = static_cast<int>(rng_() % 4);
        double v = values[i];
        return {texts[i], [v](double, double) { return v; }};
      }
      case 3: {
        FExpr e = make(depth - 1);
        auto f = e.value;
        return {"fid(" + e.text + ")", [f](double x, double y) { return static_cast<double>(static_cast<float>(f(x, y))); }};
      }
      default: {
        FExpr l = make(depth - 1), r = make(depth - 1);
        static const char* ops[] = {"+", "-", "*"};
        int op = static_cast<int>(rng_() % 3);
        auto fl = l.value, fr = r.value;
        return {"(!" + l.text + " " + ops[op] + " " + r.text + ")", [fl, fr, op](double x, double y) {
                  double a = fl(x, y), b = fr(x, y);
                  return op == 0 ? a + b : op == 1 ? a - b : a * b;
                }};
      }
    }
  }

 private:
  std::mt19937 rng_;
};

TEST_P(ExpressionCallsTest, GeneratedFloatExpressionsWithCalls) {
  FloatGenerator gen(77);
  std::vector<FExpr> exprs;
  std::string src = "PROC fid(v) IS v\n";
  for (int i = 0; i < 30; ++i) {
    exprs.push_back(gen.make(6));
    src += "PROC e" + std::to_string(i) + "(x, y) IS !" + exprs.back().text + "\n";
  }
  Program p(GetParam());
  ASSERT_TRUE(p.compile(src)) << p.messages;
  for (size_t i = 0; i < exprs.size(); ++i) {
    for (auto [x, y] : {std::pair<float, float>{1.5f, -2.25f}, {1000.0f, 0.125f}}) {
      // Arguments are passed as integer words, so the floats go in as bit patterns: 1.5f becomes
      // 0x3FC00000.
      emu::CallResult r = p.call(std::string("e").append(std::to_string(i)), {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)});
      ASSERT_TRUE(r.ok()) << exprs[i].text << emu::describe(r);
      float want = static_cast<float>(exprs[i].value(x, y));
      // Compared bit for bit, which is stricter than comparing floats: 0.0 and -0.0 differ, and no
      // rounding error is tolerated.
      EXPECT_EQ(r.r0, std::bit_cast<uint32_t>(want)) << exprs[i].text << " x=" << x << " y=" << y;
    }
  }
}

// Runs the tests once for each entry of kPpcTargets. The seeds are fixed, so each target compiles
// the same source text.
INSTANTIATE_TEST_SUITE_P(Targets, ExpressionCallsTest, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
