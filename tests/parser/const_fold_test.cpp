// The constant folder and constant expressions: a table of folds, the
// operators' edge cases in both modes, and the errors of demanding callers.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "parser/parse_fixture.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

class ConstFoldTest : public ::testing::Test {
 protected:
  void SetUp() override { resetParser(); }
  // What x := e becomes.
  std::string folded(const std::string& e) {
    resetParser();
    ParseRun run = parseSource("DEF x\nx := " + e);
    EXPECT_FALSE(run.failed) << e << "\n" << run.output;
    return run.statements.empty() ? "" : run.statements.back();
  }
  // The value DEF y = e gives y.
  int32_t evaluated(const std::string& e) {
    resetParser();
    ParseRun run = parseSource("DEF y = " + e);
    EXPECT_FALSE(run.failed) << e << "\n" << run.output;
    Variable* y = static_cast<Variable*>(getHLN("y")->ident1);
    return y ? y->init : 0;
  }
};

TEST_F(ConstFoldTest, FoldsLeftToRightWithoutTraps) {
  struct Case {
    const char* expr;
    const char* item;
  } cases[] = {
      {"1 + 2 * 3", "value:9"},
      {"10 - 2 - 3", "value:5"},
      {"-(5)", "value:-5"},
      {"$F0 SHR 4", "value:15"},
      {"-16 SHR 28", "value:15"},
      {"-16 >> 28", "value:-1"},
      {"16 >> 2", "value:4"},
      {"1 SHL 32", "value:0"},
      {"1 << 31", "value:-2147483648"},
      {"1 SHL -1", "value:0"},
      {"1 SHL 99", "value:0"},
      {"-1 SHR 0", "value:-1"},
      {"-1 >> 40", "value:-1"},
      {"7 / -2", "value:-3"},
      {"-7 / 2", "value:-3"},
      {"$80000000 / -1", "value:-2147483648"},
      {"$7FFFFFFF + 1", "value:-2147483648"},
      {"65536 * 65536", "value:0"},
      {"12 AND 10 OR 1 XOR 3", "value:10"},
      {"~5", "value:-6"},
      {"Abs(-3)", "exprlist[Abs value:-3]"},
      {"1.5", "value:1069547520"},  // bit pattern in integer mode
      {"!1.5 + 2.0", "exprlist[! float:3.5]"},
      {"!1.0 / 3.0", "exprlist[! float:0.333333]"},
      {"!16777216.0 + 1.0", "exprlist[! float:1.67772e+07]"},
      {"!1.0 / 0.0", "exprlist[! float:inf]"},
      {"7!", "exprlist[! float:7]"},
      {"!2.5!", "value:2"},
      {"!-2.5!", "value:-2"},
      {"!3000000000.0!", "value:2147483647"},
      {"!-3000000000.0!", "value:-2147483648"},
      // The saturation bounds: 2^31 is the first float that saturates, the
      // float below it converts exactly, -2^31 converts exactly and the
      // float below that saturates; NaN gives the minimum.
      {"!2147483648.0!", "value:2147483647"},
      {"!2147483520.0!", "value:2147483520"},
      {"!-2147483648.0!", "value:-2147483648"},
      {"!-2147483904.0!", "value:-2147483648"},
      {"!-2147483520.0!", "value:-2147483520"},
      {"!0.0 / 0.0!", "value:-2147483648"},
      {"!-1.5 * 2.0", "exprlist[! float:-3]"},
      {"2 + x", "exprlist[value:2 + var:x]"},
      {"(2 + 3) * 4", "exprlist[value:5 * value:4]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folded(c.expr), std::string("line:2 varexp{x := ") + c.item + "}") << c.expr;
  }
}

TEST_F(ConstFoldTest, FloatOperatorsRoundToNearestSingle) {
  auto bits = [](float f) { return std::bit_cast<int32_t>(f); };
  EXPECT_EQ(applyConstOperator('/', bits(1.0f), bits(3.0f), 1), 0x3eaaaaab);
  EXPECT_EQ(applyConstOperator('+', bits(16777216.0f), bits(1.0f), 1), bits(16777216.0f));
  EXPECT_EQ(applyConstOperator('+', bits(16777216.0f), bits(3.0f), 1), bits(16777220.0f));
  EXPECT_EQ(applyConstOperator('*', bits(0.1f), bits(3.0f), 1), bits(0.1f * 3.0f));
  // Bitwise operators work on the bits in float mode too.
  EXPECT_EQ(applyConstOperator(kw_AND, bits(-1.5f), 0x7fffffff, 1), bits(1.5f));
  EXPECT_EQ(shrUnsigned(0x80000000u, 31), 1u);
  EXPECT_EQ(shrUnsigned(0x80000000u, 0), 0x80000000u);
  EXPECT_EQ(shrUnsigned(0x80000000u, 32), 0u);
}

TEST_F(ConstFoldTest, ConstantExpressions) {
  EXPECT_EQ(evaluated("(2 + 3) * 4"), 20);
  EXPECT_EQ(evaluated("-(5)"), -5);
  EXPECT_EQ(evaluated("1 +\n2"), 3);
  // Parentheses start in integer mode, as at run time; "!" inside asks for
  // float arithmetic (without it the float bits are added as integers).
  EXPECT_EQ(evaluated("!(!1.0 + 2.0) * 2.0"), std::bit_cast<int32_t>(6.0f));
  EXPECT_EQ(evaluated("!(!1.5 + 1.5)!"), 3);
  EXPECT_EQ(evaluated("(1.0 + 1.0)"), std::bit_cast<int32_t>(1.0f) * 2);
  // The saturation bounds, as the folder has them.
  EXPECT_EQ(evaluated("!2147483648.0!"), INT32_MAX);
  EXPECT_EQ(evaluated("!2147483520.0!"), 2147483520);
  EXPECT_EQ(evaluated("!-2147483648.0!"), INT32_MIN);
  EXPECT_EQ(evaluated("!-2147483904.0!"), INT32_MIN);
}

TEST_F(ConstFoldTest, Errors) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"DEF y = 1 + a", "ERROR: constant value expected "},
      {"DEF y = (a)", "ERROR: constant expression expected "},
      {"DEF y = (1", "ERROR: \")\" expected "},
      {"DEF y = a", "ERROR: constant expression expected "},
      {"DEF y = 1 / 0", "ERROR: division by zero "},
      {"DEF y = 5 / (3 - 3)", "ERROR: division by zero "},
  };
  for (const auto& c : cases) {
    resetParser();
    ParseRun run = parseSource(c.source);
    ASSERT_TRUE(run.failed) << c.source;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.message) << c.source;
    EXPECT_NE(run.output.find("Line 1: "), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace qeltest
