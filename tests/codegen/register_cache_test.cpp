// The register copies of variables, run on every target with variables in
// memory and in registers: values held in registers across stores, reused
// temporaries, loop labels and calls give the same sums as plain 32-bit
// arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codegen/run_fixture.h"

namespace qeltest::cg {
namespace {

using Variant = std::tuple<int, const char*>;

class RegisterCacheTest : public ::testing::TestWithParam<Variant> {};

// Two procedures share a global; the second keeps four locals busy
// through a FOR with a call, a WHILE and an IF, so that registers are
// handed out again and again while variables are held in them.
constexpr const char* kSource = R"(DEF g
PROC leaf(a, b) IS a * b + g
PROC f(a, b)
  DEF x, y, s, k
  g := b
  x := a + 1
  y := x * 3
  s := x + y
  FOR k := 1 TO 4
    x := y - k
    y := x + s
    s := s + leaf(x, k)
    WHILE s > 1000
      s := s - 777
    ENDWHILE
  ENDFOR
  IF x > y THEN s := s + x ELSE s := s - y
ENDPROC s + (x * 7) + (y * 11) + g
)";

// The same computation in 32-bit arithmetic.
int32_t expected(int32_t a, int32_t b) {
  uint32_t g = static_cast<uint32_t>(b);
  auto leaf = [&](uint32_t p, uint32_t q) { return p * q + g; };
  uint32_t x = static_cast<uint32_t>(a) + 1;
  uint32_t y = x * 3;
  uint32_t s = x + y;
  for (uint32_t k = 1; k <= 4; ++k) {
    x = y - k;
    y = x + s;
    s = s + leaf(x, k);
    while (static_cast<int32_t>(s) > 1000) s -= 777;
  }
  if (static_cast<int32_t>(x) > static_cast<int32_t>(y)) s += x;
  else s -= y;
  return static_cast<int32_t>(s + x * 7 + y * 11 + g);
}

TEST_P(RegisterCacheTest, ValuesHeldInRegistersSurviveLabelsCallsAndReuse) {
  Program p(std::get<0>(GetParam()));
  CompileOptions o;
  if (*std::get<1>(GetParam())) o.args.push_back(std::get<1>(GetParam()));
  ASSERT_TRUE(p.compile(kSource, o)) << p.messages;
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 2}, {5, -3}, {-40, 17}, {300, 9}, {-1, -1}};
  for (auto [a, b] : cases) {
    emu::CallResult r = p.call("f", {Arg(a), Arg(b)});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), expected(a, b)) << a << ", " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTargets, RegisterCacheTest,
                         ::testing::Combine(::testing::Values(qel::targetMorphOS, qel::targetAmigaOS4,
                                                              qel::targetAmigaOS),
                                            ::testing::Values("", "REG=5", "OPTI")),
                         [](const ::testing::TestParamInfo<Variant>& i) {
                           std::string option = std::get<1>(i.param);
                           if (auto eq = option.find('='); eq != std::string::npos) option.erase(eq, 1);
                           return targetName(std::get<0>(i.param)) + (option.empty() ? "" : "_" + option);
                         });

}  // namespace
}  // namespace qeltest::cg
