// The end of a procedure: the end methods of its embedded local objects
// run on every way out, after the return values are computed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

class ProcedureEndTest : public ::testing::TestWithParam<int> {};

const char* const kObjects =
    "OBJECT counter\n  n\nENDOBJECT\nOBJECT plain\n  m\nENDOBJECT\nDEF g\n"
    "PROC end() OF counter\n  g := g * 10 + self.n\n  self.n := -1\nENDPROC\n";

TEST_P(ProcedureEndTest, EndMethodsOfEmbeddedObjectsRunAfterTheValues) {
  struct {
    const char* body;
    int32_t result;
    int32_t g;  // after the call
  } const cases[] = {
      // ENDPROC value: read before the end method changes it.
      {"PROC f()\n  DEF o:counter\n  g := 0\n  o.n := 5\nENDPROC o.n\n", 5, 5},
      // RETURN o.x reads o as it was.
      {"PROC f()\n  DEF o:counter\n  g := 0\n  o.n := 7\n  RETURN o.n\nENDPROC 99\n", 7, 7},
      {"PROC f()\n  DEF o:counter\n  g := 0\n  o.n := 7\n  IF g = 0 THEN RETURN o.n + 1\nENDPROC 99\n", 8, 7},
      // Each embedded object with an end method; an object without one is
      // left alone.
      {"PROC f()\n  DEF a:counter, p:plain, b:counter\n  g := 0\n  a.n := 1\n  b.n := 2\n  p.m := 3\nENDPROC p.m\n", 3,
       -1},
      // No embedded object: nothing runs.
      {"PROC f()\n  g := 4\nENDPROC g\n", 4, 4},
  };
  for (const auto& c : cases) {
    Program p(GetParam());
    std::string source = std::string(kObjects) + c.body;
    ASSERT_TRUE(p.compile(source)) << p.messages;
    emu::CallResult r = p.call("f");
    ASSERT_TRUE(r.ok()) << emu::describe(r) << "\n" << c.body;
    EXPECT_EQ(static_cast<int32_t>(r.r0), c.result) << c.body;
    if (c.g != -1) {
      EXPECT_EQ(static_cast<int32_t>(p.global("g")), c.g) << c.body;
    }
  }
}

// Two counters end in some order: both ran, each once.
TEST_P(ProcedureEndTest, EveryEndMethodRunsOnce) {
  Program p(GetParam());
  std::string source = std::string(kObjects) +
                       "PROC f()\n  DEF a:counter, b:counter\n  g := 0\n  a.n := 1\n  b.n := 2\nENDPROC\n";
  ASSERT_TRUE(p.compile(source)) << p.messages;
  ASSERT_TRUE(p.call("f").ok());
  int32_t g = static_cast<int32_t>(p.global("g"));
  EXPECT_TRUE(g == 12 || g == 21) << g;
}

// Every frame offset is a signed 16-bit displacement: the largest frame
// runs, reaching its last local byte; a larger one is the compile error.
TEST_P(ProcedureEndTest, TheLargestFrameRunsALargerOneIsAnError) {
  auto source = [](int n) {
    std::string last = std::to_string(n - 1);
    return "PROC f()\n DEF a[" + std::to_string(n) + "]:ARRAY OF CHAR\n a[" + last + "] := 5\n a[0] := 3\n"
           "ENDPROC a[" + last + "] * 10 + a[0]\n";
  };
  RunResult fits = runProc(source(32664), "f", {}, GetParam());
  ASSERT_TRUE(fits.ok()) << fits.messages << emu::describe(fits.call);
  EXPECT_EQ(fits.r3, 53u);
  for (int n : {32665, 32670, 32686, 32700, 32750, 32767}) {
    Program p(GetParam());
    EXPECT_FALSE(p.compile(source(n)));
    EXPECT_EQ(p.report(), "ERROR: local stack usage exceeds 32k for procedure \"f\"") << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Ppc, ProcedureEndTest, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
