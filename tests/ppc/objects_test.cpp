// Refusals of NEW, END and method calls on both PowerPC targets; the
// behaviour of objects on every target is tests/codegen/objects_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "codegen/run_fixture.h"

namespace qeltest::cg {
namespace {

// Compiles one small source per row for each PowerPC target and checks that the compiler refuses
// it with the expected report. Each row declares a one-member object and misuses NEW, END, SUPER
// or a method name in f(); nothing is run.
class ObjectRefusals : public ::testing::TestWithParam<int> {};

TEST_P(ObjectRefusals, CompileErrors) {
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
  };
  for (const Case& c : cases) {
    Program q(GetParam());
    EXPECT_FALSE(q.compile(c.source)) << c.source;
    // The expected text is compared as a prefix, so the report may go on after it, while a shorter
    // or different report fails. The full messages are printed because the report alone may not
    // show which source construct was refused.
    EXPECT_EQ(q.report().substr(0, c.report.size()), c.report) << c.source << q.messages;
  }
}

INSTANTIATE_TEST_SUITE_P(Ppc, ObjectRefusals, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
