// Loops, IF and SELECT compiled from source and run on both PowerPC
// targets: every path of each statement, the edge cases of FOR, and the
// compile errors of the statement compilers with their exact reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

// Each target, with variables in memory and in registers (REG, and the
// compiler's own choice with OPTI).
using Variant = std::tuple<int, const char*>;

// Combines a target with one compiler option, so each source runs with its variables in memory as
// well as in registers. Most tests pass a source and argument lists to results and compare the
// returned vector with the expected one.
class ControlFlowTest : public ::testing::TestWithParam<Variant> {
 protected:
  int target() const { return std::get<0>(GetParam()); }
  CompileOptions options() const {
    CompileOptions o;
    // The empty string stands for no option and must not be passed on as an argument.
    if (*std::get<1>(GetParam())) o.args.push_back(std::get<1>(GetParam()));
    return o;
  }
  // Compiles source once and calls proc with each argument list; the
  // results in order.
  std::vector<int32_t> results(const std::string& source, const char* proc,
                               const std::vector<std::vector<Arg>>& calls) {
    // One program serves all calls, so globals and console output carry over from one call to the
    // next. After a failed compile or call the vector comes back short; the failure is already
    // recorded, and the caller's comparison normally fails as well.
    Program p(target());
    std::vector<int32_t> out;
    if (!p.compile(source, options())) {
      ADD_FAILURE() << p.messages;
      return out;
    }
    for (const auto& args : calls) {
      emu::CallResult r = p.call(proc, args);
      if (!r.ok()) {
        ADD_FAILURE() << emu::describe(r) << "\n" << source;
        return out;
      }
      out.push_back(static_cast<int32_t>(r.r0));
    }
    return out;
  }
  int32_t result(const std::string& source, const char* proc, const std::vector<Arg>& args = {}) {
    std::vector<int32_t> r = results(source, proc, {args});
    // INT32_MIN stands in when there is no result to return; the failure itself was recorded in
    // results.
    return r.empty() ? INT32_MIN : r[0];
  }
};

// ---- FOR -------------------------------------------------------------------

TEST_P(ControlFlowTest, ForCountsAndLeavesTheVariableBehindTheLimit) {
  // The variable ends at the first value beyond the limit: 10, 7, 4, 1 with STEP -3 leaves -2, and
  // 0, 70000, 140000 with STEP 70000 makes three passes and leaves 210000. The steps around 32768
  // sit at the edges of a signed 16-bit immediate: 32767 and -32768 fit, 32768 and -32769 do not.
  // Both limits are included, so 99990 TO 100000 makes 11 passes.
  struct {
    const char* source;
    int32_t expected;
  } const cases[] = {
      // Sum, and the variable's value after the loop.
      {"PROC f()\n DEF i, s\n s := 0\n FOR i := 1 TO 10\n  s := s + i\n ENDFOR\nENDPROC s\n", 55},
      {"PROC f()\n DEF i\n FOR i := 1 TO 3 DO NOP\nENDPROC i\n", 4},
      // Zero passes: the body never runs, the variable keeps its start.
      {"PROC f()\n DEF i, c\n c := 0\n FOR i := 1 TO 0\n  c := c + 1\n ENDFOR\nENDPROC c\n", 0},
      {"PROC f()\n DEF i\n FOR i := 5 TO 4 DO NOP\nENDPROC i\n", 5},
      // Negative step counts down and ends below the limit.
      {"PROC f()\n DEF i, s\n s := 0\n FOR i := 10 TO 1 STEP -1\n  s := s * 2 + i\n ENDFOR\nENDPROC s\n",
       ((((((((10 * 2 + 9) * 2 + 8) * 2 + 7) * 2 + 6) * 2 + 5) * 2 + 4) * 2 + 3) * 2 + 2) * 2 + 1},
      {"PROC f()\n DEF i\n FOR i := 10 TO 1 STEP -3 DO NOP\nENDPROC i\n", -2},
      {"PROC f()\n DEF i, c\n c := 0\n FOR i := 1 TO 10 STEP 4 DO c := c + 1\nENDPROC c\n", 3},
      // Steps beyond the 16-bit immediate field.
      {"PROC f()\n DEF i, c\n c := 0\n FOR i := 0 TO 200000 STEP 70000 DO c := c + 1\nENDPROC c\n", 3},
      {"PROC f()\n DEF i\n FOR i := 0 TO 200000 STEP 70000 DO NOP\nENDPROC i\n", 210000},
      {"PROC f()\n DEF i\n FOR i := 0 TO -200000 STEP -70000 DO NOP\nENDPROC i\n", -210000},
      {"PROC f()\n DEF i\n FOR i := 0 TO 40000 STEP 32768 DO NOP\nENDPROC i\n", 65536},
      {"PROC f()\n DEF i\n FOR i := 0 TO 40000 STEP 32767 DO NOP\nENDPROC i\n", 65534},
      {"PROC f()\n DEF i\n FOR i := 0 TO -40000 STEP -32768 DO NOP\nENDPROC i\n", -65536},
      {"PROC f()\n DEF i\n FOR i := 0 TO -40000 STEP -32769 DO NOP\nENDPROC i\n", -65538},
      // A limit beyond 16 bits.
      {"PROC f()\n DEF i, c\n c := 0\n FOR i := 99990 TO 100000 DO c := c + 1\nENDPROC c\n", 11},
  };
  for (const auto& c : cases) EXPECT_EQ(result(c.source, "f"), c.expected) << c.source;
}

TEST_P(ControlFlowTest, ForEvaluatesTheLimitOnEveryPass) {
  // With n = 10 the fifth pass lowers n to 5 and i becomes 6, which ends the loop. A limit saved
  // before the first pass would give 10 passes instead.
  const char* source =
      "PROC f(n)\n DEF i, c\n c := 0\n FOR i := 1 TO n\n  n := n - 1\n  c := c + 1\n ENDFOR\nENDPROC c\n";
  // Passes while i <= n with n shrinking: i = 1..5 for n = 10.
  EXPECT_EQ(results(source, "f", {{10}, {1}, {0}, {2}}), (std::vector<int32_t>{5, 1, 0, 1}));
}

TEST_P(ControlFlowTest, ForWithTheLimitInAVariableOrAnExpression) {
  const char* source =
      "PROC f(n)\n DEF i, s\n s := 0\n FOR i := n - 3 TO n + 2\n  s := s + i\n ENDFOR\nENDPROC s\n";
  // For n = 0 the loop runs from -3 to 2 and sums to -3; for 10 it runs from 7 to 12 and gives 57;
  // for -5 it runs from -8 to -3 and gives -33.
  EXPECT_EQ(results(source, "f", {{0}, {10}, {-5}}), (std::vector<int32_t>{-3, 57, -33}));
}

// ---- WHILE, REPEAT, LOOP, EXIT ---------------------------------------------------

TEST_P(ControlFlowTest, WhileRepeatAndTheirNegatedForms) {
  // WHILEN goes on as long as its condition is false and UNTILN stops once it is false, so with
  // the opposite comparison each must match its plain form. In steps of 2, n = 5 ends at 6. n = 0
  // separates the two kinds of loop: WHILE leaves 0, REPEAT has already added 2.
  struct {
    const char* source;
    std::vector<int32_t> expected;  // for n = 0, 1, 5
  } const cases[] = {
      {"PROC f(n)\n DEF i\n i := 0\n WHILE i < n\n  i := i + 2\n ENDWHILE\nENDPROC i\n", {0, 2, 6}},
      {"PROC f(n)\n DEF i\n i := 0\n WHILE i < n DO i := i + 2\nENDPROC i\n", {0, 2, 6}},
      {"PROC f(n)\n DEF i\n i := 0\n WHILEN i >= n\n  i := i + 2\n ENDWHILE\nENDPROC i\n", {0, 2, 6}},
      // REPEAT runs its body at least once.
      {"PROC f(n)\n DEF i\n i := 0\n REPEAT\n  i := i + 2\n UNTIL i >= n\nENDPROC i\n", {2, 2, 6}},
      {"PROC f(n)\n DEF i\n i := 0\n REPEAT\n  i := i + 2\n UNTILN i < n\nENDPROC i\n", {2, 2, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(results(c.source, "f", {{0}, {1}, {5}}), c.expected) << c.source;
}

TEST_P(ControlFlowTest, ExitAndExitnLeaveEveryKindOfLoop) {
  // n = 3 leaves each loop through EXIT with i still 3, because the test comes before the
  // increment. In the FOR loop neither 0 nor 50 is ever met, so it runs out and leaves 11. The
  // other loops with EXIT i = n meet 0 at once, and for 50 they end through their own condition or
  // second EXIT at 10, 20 or 7.
  struct {
    const char* source;
    std::vector<int32_t> expected;  // for n = 0, 3, 50
  } const cases[] = {
      {"PROC f(n)\n DEF i\n i := 0\n LOOP\n  EXIT i >= n\n  i := i + 1\n ENDLOOP\nENDPROC i\n", {0, 3, 50}},
      {"PROC f(n)\n DEF i\n i := 0\n LOOP\n  EXITN i < n\n  i := i + 1\n ENDLOOP\nENDPROC i\n", {0, 3, 50}},
      {"PROC f(n)\n DEF i\n FOR i := 1 TO 10\n  EXIT i = n\n ENDFOR\nENDPROC i\n", {11, 3, 11}},
      {"PROC f(n)\n DEF i\n i := 0\n WHILE i < 10\n  EXIT i = n\n  i := i + 1\n ENDWHILE\nENDPROC i\n", {0, 3, 10}},
      {"PROC f(n)\n DEF i\n i := 0\n REPEAT\n  EXIT i = n\n  i := i + 1\n UNTIL i = 20\nENDPROC i\n", {0, 3, 20}},
      // Two exits of one loop share its exit label.
      {"PROC f(n)\n DEF i\n i := 0\n LOOP\n  EXIT i = n\n  EXIT i = 7\n  i := i + 1\n ENDLOOP\nENDPROC i\n",
       {0, 3, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(results(c.source, "f", {{0}, {3}, {50}}), c.expected) << c.source;
}

TEST_P(ControlFlowTest, LoopLeftByJumpAndReturn) {
  // n = 4 takes the JUMP with i at 4. With n = 0 the test i = n never holds, so the loop counts to
  // 101 and leaves through RETURN -1.
  const char* source =
      "PROC f(n)\n DEF i\n i := 0\n LOOP\n  i := i + 1\n  IF i = n THEN JUMP out\n  IF i > 100 THEN RETURN -1\n"
      " ENDLOOP\nout:\nENDPROC i\n";
  EXPECT_EQ(results(source, "f", {{4}, {0}}), (std::vector<int32_t>{4, -1}));
}

// UNTIL branches back to the top: over a body beyond the 16-bit reach of a
// conditional branch it still does.
TEST_P(ControlFlowTest, RepeatOverABodyBeyondTheConditionalBranchReach) {
  // The JUMP skips the data that follows, which lies in the code stream and must not be executed.
  std::string source = "PROC f(n)\n DEF i\n i := 0\n REPEAT\n  i := i + 1\n  JUMP over\n";
  // 84 lines of 100 LONGs are 33600 bytes, more than the 32768 a conditional branch can reach
  // backwards.
  for (int line = 0; line < 84; ++line) {
    source += "  LONG 0";
    // Starts at 1 because the line already holds its first zero.
    for (int k = 1; k < 100; ++k) source += ",0";
    source += "\n";
  }
  source += " over:\n UNTIL i >= n\nENDPROC i\n";
  // n = 0 still gives 1, as REPEAT tests only after the body.
  EXPECT_EQ(results(source, "f", {{1}, {3}, {0}}), (std::vector<int32_t>{1, 3, 1}));
}

// Code arrives at a label from elsewhere: a value cached in a register on
// the way that falls through is not the variable's value there.
TEST_P(ControlFlowTest, LabelsForgetCachedRegisters) {
  const char* source =
      "DEF g\nPROC f(n)\n DEF x\n x := 0\n g := 0\n IF n THEN JUMP lab\n x := n + 5\n g := n + 7\nlab:\n"
      "ENDPROC x * 100 + g\n";
  // With n = 0 the code falls through to lab and gives 5 * 100 + 7 = 507. With n = 1 or 2 the jump
  // arrives with both variables still 0; reading a register that was set only on the other way
  // would give something else.
  EXPECT_EQ(results(source, "f", {{0}, {1}, {2}}), (std::vector<int32_t>{507, 0, 0}));
  const char* local =
      "PROC f(n)\n DEF x\n x := 3\n IF n THEN JUMP .skip\n x := n + 5\n.skip:\nENDPROC x\n";
  // The same for a local variable and a label that begins with a dot: falling through gives 5,
  // jumping keeps the 3.
  EXPECT_EQ(results(local, "f", {{0}, {4}}), (std::vector<int32_t>{5, 3}));
}

// ---- IF ------------------------------------------------------------------------

TEST_P(ControlFlowTest, IfElseifElseTakesExactlyOnePath) {
  // r starts at 5, a value no branch assigns, so a 5 in the result would mean that no branch ran.
  const char* source =
      "PROC f(x)\n DEF r\n r := 5\n IF x < 0\n  r := -1\n ELSEIF x = 0\n  r := 0\n ELSEIF x < 10\n  r := 1\n"
      " ELSE\n  r := 2\n ENDIF\nENDPROC r\n";
  // 0 and 10 sit on the borders between branches. INT32_MIN and INT32_MAX need a signed
  // comparison: taken as unsigned, INT32_MIN would not count as below zero.
  EXPECT_EQ(results(source, "f", {{-5}, {0}, {5}, {10}, {100}, {INT32_MIN}, {INT32_MAX}}),
            (std::vector<int32_t>{-1, 0, 1, 2, 2, -1, 2}));
  // ELSEIFN x is taken when x is zero. -3 fails both tests, and with no ELSE r keeps its 5.
  const char* noElse = "PROC f(x)\n DEF r\n r := 5\n IF x > 0\n  r := 1\n ELSEIFN x\n  r := 0\n ENDIF\nENDPROC r\n";
  EXPECT_EQ(results(noElse, "f", {{3}, {0}, {-3}}), (std::vector<int32_t>{1, 0, 5}));
  const char* ifn = "PROC f(x)\n DEF r\n r := 5\n IFN x\n  r := 1\n ENDIF\nENDPROC r\n";
  EXPECT_EQ(results(ifn, "f", {{0}, {7}}), (std::vector<int32_t>{1, 5}));
}

TEST_P(ControlFlowTest, OneLineIfWithAndWithoutElse) {
  const char* source = "PROC f(x)\n DEF r\n r := 5\n IF x > 2 THEN r := 1 ELSE r := 2\n r := r * 10\nENDPROC r\n";
  // x = 2 is not above 2 and takes the ELSE. The multiplication on the next line runs after either
  // branch, giving 10 and 20.
  EXPECT_EQ(results(source, "f", {{3}, {2}}), (std::vector<int32_t>{10, 20}));
  const char* noElse = "PROC f(x)\n DEF r\n r := 5\n IFN x THEN r := 1\n r := r + 100\nENDPROC r\n";
  // The addition belongs to no branch: 1 + 100 when the IFN is taken, 5 + 100 when it is not.
  EXPECT_EQ(results(noElse, "f", {{0}, {1}}), (std::vector<int32_t>{101, 105}));
}

// An IF inside a FOR inside an IF, each written on one line; the statement
// behind them still runs exactly once.
TEST_P(ControlFlowTest, NestedOneLineBodies) {
  const char* source =
      "PROC f(n)\n DEF i, s\n s := 0\n IF n > 0 THEN FOR i := 1 TO n DO IF i AND 1 THEN s := s + i\n"
      " s := s + 1000\nENDPROC s\n";
  // For n = 6 only 1, 3 and 5 are added, which makes 9. n = 0 skips the whole first line yet still
  // gets the 1000 from the next one.
  EXPECT_EQ(results(source, "f", {{0}, {1}, {6}}), (std::vector<int32_t>{1000, 1001, 1009}));
  // The ELSE belongs to the IF although a FOR stands between them: n = 0 gives -1 + 1000 = 999,
  // and n = 4 gives 10 + 1000.
  const char* withElse =
      "PROC f(n)\n DEF i, s\n s := 0\n IF n > 0 THEN FOR i := 1 TO n DO s := s + i ELSE s := -1\n"
      " s := s + 1000\nENDPROC s\n";
  EXPECT_EQ(results(withElse, "f", {{0}, {4}}), (std::vector<int32_t>{999, 1010}));
  // The first pass, with i = 1, already lowers n from 10 to 1; the later passes find n > i false
  // and leave it alone.
  const char* whileIn =
      "PROC f(n)\n DEF i, s\n s := 0\n i := 0\n FOR i := 1 TO 3 DO WHILE n > i DO n := n - 1\n"
      " s := n\nENDPROC s\n";
  EXPECT_EQ(results(whileIn, "f", {{10}, {0}}), (std::vector<int32_t>{1, 0}));
}

TEST_P(ControlFlowTest, IfExpressions) {
  const char* source = "PROC f(x)\n DEF r\n r := IF x > 0 THEN 10 ELSE 20\nENDPROC r + 1\n";
  EXPECT_EQ(results(source, "f", {{1}, {0}, {-1}}), (std::vector<int32_t>{11, 21, 21}));
  // The + 1 outside the parentheses applies to whichever value was chosen: 0 + 7 + 1 = 8 and 5 * 3
  // + 1 = 16.
  const char* ifn = "PROC f(x) IS (IFN x THEN x + 7 ELSE x * 3) + 1\n";
  EXPECT_EQ(results(ifn, "f", {{0}, {5}}), (std::vector<int32_t>{8, 16}));
  // The inner IF brings its own ELSE; the last ELSE therefore answers the outer condition, and -3
  // gives 0.
  const char* nested = "PROC f(x) IS IF x > 0 THEN (IF x > 9 THEN 2 ELSE 1) ELSE 0\n";
  EXPECT_EQ(results(nested, "f", {{-3}, {4}, {12}}), (std::vector<int32_t>{0, 1, 2}));
}

// The result register follows the first value: a float variable gives a
// float register (the float's single bits come back), a 64-bit one a
// 64-bit slot.
TEST_P(ControlFlowTest, IfExpressionsOfFloatsAndWideValues) {
  const char* floats =
      "PROC f(x)\n DEF a:FLOAT, b:FLOAT, r:FLOAT\n a := 1.5\n b := 2.5\n r := IF x THEN a ELSE b\nENDPROC r\n";
  // 0x3FC00000 is 1.5 and 0x40200000 is 2.5 in single precision.
  EXPECT_EQ(results(floats, "f", {{1}, {0}}), (std::vector<int32_t>{0x3FC00000, 0x40200000}));
  // The first value is WIDE and the second a plain 5, which has to be widened to fit the same
  // result slot; x = 0 checks that path. -7 checks that the sign survives the way through 64 bits.
  const char* wide = "PROC f(x)\n DEF w:WIDE\n w := x\nENDPROC IF x THEN w ELSE 5\n";
  EXPECT_EQ(results(wide, "f", {{0}, {3}, {-7}}), (std::vector<int32_t>{5, 3, -7}));
}

// The two values of an inner IF expression meet at its end label, each a
// comparison: the test behind the label must not be fused with the second
// one, which only one of the ways computed.
TEST_P(ControlFlowTest, NoCompareFusionAcrossALabel) {
  // c picks which comparison is made. For a = 1, b = 2 the first holds and the second does not;
  // for 3 and 2 it is the reverse. A test that relied on the comparison written last would go
  // wrong when c is 1.
  const char* source =
      "PROC f(a, b, c)\n DEF r\n IF (IF c THEN a < b ELSE a > b)\n  r := 10\n ELSE\n  r := 20\n ENDIF\nENDPROC r\n";
  EXPECT_EQ(results(source, "f", {{1, 2, 1}, {1, 2, 0}, {3, 2, 1}, {3, 2, 0}, {2, 2, 1}}),
            (std::vector<int32_t>{10, 20, 20, 10, 20}));
  // The same condition again, with the outer IF used as an expression instead of a statement.
  const char* value = "PROC f(a, b, c) IS IF (IF c THEN a < b ELSE a > b) THEN 10 ELSE 20\n";
  EXPECT_EQ(results(value, "f", {{1, 2, 1}, {1, 2, 0}, {3, 2, 1}, {3, 2, 0}}),
            (std::vector<int32_t>{10, 20, 20, 10}));
}

// ---- SELECT ----------------------------------------------------------------------

TEST_P(ControlFlowTest, SelectComparesEachCaseValue) {
  // 70000 does not fit a 16-bit compare immediate, and -1 checks a negative case value. Both 0 and
  // 4 match nothing and must reach DEFAULT.
  const char* source =
      "PROC f(x)\n DEF r\n r := 0\n SELECT x\n CASE 1\n  r := 10\n CASE 2, 3, 70000\n  r := 20\n"
      " CASE -1\n  r := 30\n DEFAULT\n  r := 99\n ENDSELECT\nENDPROC r\n";
  EXPECT_EQ(results(source, "f", {{1}, {2}, {3}, {70000}, {-1}, {0}, {4}}),
            (std::vector<int32_t>{10, 20, 20, 20, 30, 99, 99}));
  // The selector is an expression, so x = 0 matches CASE 1. Without a DEFAULT an unmatched value
  // leaves r at 5.
  const char* noDefault =
      "PROC f(x)\n DEF r\n r := 5\n SELECT x + 1\n CASE 1\n  r := 10\n ENDSELECT\nENDPROC r\n";
  EXPECT_EQ(results(noDefault, "f", {{0}, {1}}), (std::vector<int32_t>{10, 5}));
}

// Ranges in a CASE list, alone or among values, each bound included.
TEST_P(ControlFlowTest, SelectCaseRanges) {
  const char* source =
      "PROC f(x)\n DEF r\n r := 0\n SELECT x\n CASE 4 TO 9, 20 TO 22\n  r := 10\n CASE -5 TO -2, 30\n  r := 20\n"
      " DEFAULT\n  r := 99\n ENDSELECT\nENDPROC r\n";
  // The values pair each bound with its neighbour outside: 3 and 4, 9 and 10, 19 and 20, 22 and
  // 23, -6 and -5, -2 and -1. INT32_MIN checks that a value far below the ranges does not wrap
  // into one of them.
  EXPECT_EQ(results(source, "f", {{3}, {4}, {9}, {10}, {19}, {20}, {22}, {23}, {-6}, {-5}, {-2}, {-1}, {30}, {INT32_MIN}}),
            (std::vector<int32_t>{99, 10, 10, 99, 99, 10, 10, 99, 99, 20, 20, 99, 20, 99}));
}

// A 64-bit selector stays in one 64-bit slot for all its tests.
TEST_P(ControlFlowTest, SelectOfAWideValue) {
  const char* source =
      "PROC f(x)\n DEF w:WIDE, r\n w := x\n r := 0\n SELECT w\n CASE 1\n  r := 10\n CASE 2, 3\n  r := 20\n"
      " DEFAULT\n  r := 99\n ENDSELECT\nENDPROC r\n";
  // x = -1 is assigned to the WIDE variable first and matches no case; the values 0 and 4 lie
  // directly outside the listed ones.
  EXPECT_EQ(results(source, "f", {{0}, {1}, {2}, {3}, {4}, {-1}}), (std::vector<int32_t>{99, 10, 20, 20, 99, 99}));
}

TEST_P(ControlFlowTest, SelectOfRunsForEverySelectorAroundItsRange) {
  // SELECT 8 OF covers the selectors 0 to 7. Of these, 1 and 6 have no CASE and go to DEFAULT.
  const char* source =
      "PROC f(x)\n DEF r\n r := 0\n SELECT 8 OF x\n CASE 0\n  r := 10\n CASE 2 TO 4\n  r := 20\n"
      " CASE 5, 7\n  r := 30\n DEFAULT\n  r := 99\n ENDSELECT\nENDPROC r\n";
  std::vector<std::vector<Arg>> calls;
  // Starts one below the range and ends one above it, so both neighbours of the eight valid
  // selectors are tried.
  for (int32_t x = -1; x <= 8; ++x) calls.push_back({x});
  // The extremes must also reach DEFAULT: the selector has to be checked against the range before
  // it can choose a branch.
  calls.push_back({INT32_MIN});
  calls.push_back({INT32_MAX});
  EXPECT_EQ(results(source, "f", calls), (std::vector<int32_t>{99, 10, 99, 20, 20, 20, 30, 99, 30, 99, 99, 99}));
  // Without DEFAULT every other selector goes to the end.
  const char* noDefault =
      "PROC f(x)\n DEF r\n r := 5\n SELECT 2 OF x\n CASE 1\n  r := 10\n ENDSELECT\nENDPROC r\n";
  EXPECT_EQ(results(noDefault, "f", {{-1}, {0}, {1}, {2}}), (std::vector<int32_t>{5, 5, 10, 5}));
  // The smallest size, with 0 as the one valid selector; -1 and 1 both go to the end and leave 5.
  const char* one = "PROC f(x)\n DEF r\n r := 5\n SELECT 1 OF x\n CASE 0\n  r := 10\n ENDSELECT\nENDPROC r\n";
  EXPECT_EQ(results(one, "f", {{-1}, {0}, {1}}), (std::vector<int32_t>{5, 10, 5}));
}

// ---- Simple statements and handlers ----------------------------------------------

TEST_P(ControlFlowTest, IncDecVoidAndStatementChains) {
  // BUT runs its parts from left to right: for x = 5, y becomes 1, x becomes 6 and y ends at 12.
  // VOID drops the value of h but not its effect, so g holds x + 3.
  struct {
    const char* source;
    std::vector<int32_t> expected;  // for x = 0, 5
  } const cases[] = {
      {"PROC f(x)\n INC x\n INC x\n DEC x\nENDPROC x\n", {1, 6}},
      {"DEF g\nPROC f(x)\n g := x\n DEC g\nENDPROC g\n", {-1, 4}},
      {"PROC f(x)\n DEF y\n y := 1 BUT x := x + y BUT y := x * 2\nENDPROC y\n", {2, 12}},
      {"DEF g\nPROC h(v)\n g := v\nENDPROC v\nPROC f(x)\n VOID h(x + 3)\nENDPROC g\n", {3, 8}},
      {"PROC f(x)\n IF x THEN INC x ELSE DEC x\nENDPROC x\n", {-1, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(results(c.source, "f", {{0}, {5}}), c.expected) << c.source;
}

TEST_P(ControlFlowTest, ExceptAndExceptDo) {
  const char* source =
      "PROC f(x) HANDLE\n DEF r\n r := 1\n IF x THEN Raise(x)\n r := 2\nEXCEPT\n r := exception * 10\nENDPROC r\n";
  // Without a raise the handler is skipped and r stays 2. Raise(4) goes to EXCEPT with exception
  // at 4, which gives 40.
  EXPECT_EQ(results(source, "f", {{0}, {4}}), (std::vector<int32_t>{2, 40}));
  // EXCEPT DO: the normal way runs on into the handler.
  const char* exceptDo =
      "PROC f(x) HANDLE\n DEF r\n r := 1\n IF x THEN Raise(x)\n r := 2\nEXCEPT DO\n r := exception * 10 + r\n"
      "ENDPROC r\n";
  // On the normal way exception is 0, so 0 * 10 + 2 leaves 2. Raise(4) skips r := 2, and the
  // handler must still find the 1 assigned before it: 4 * 10 + 1 = 41. This also holds where r
  // lives in a register.
  EXPECT_EQ(results(exceptDo, "f", {{0}, {4}}), (std::vector<int32_t>{2, 41}));
}

// The statements together: a sieve, a SELECT over its counts, output.
TEST_P(ControlFlowTest, ASmallProgram) {
  // last starts at -10 so that the first prime, 2, does not count as half of a twin pair. Crossing
  // out starts at i * i because smaller multiples already have a smaller factor. flags has 200
  // elements and is indexed up to n - 1, so n must not exceed 200.
  const char* source =
      "PROC f(n)\n"
      "  DEF i, j, count, twins, last\n"
      "  DEF flags[200]:ARRAY OF CHAR\n"
      "  count := 0\n"
      "  twins := 0\n"
      "  last := -10\n"
      "  FOR i := 2 TO n - 1\n"
      "    IF flags[i] = 0\n"
      "      count := count + 1\n"
      "      IF i - last = 2 THEN INC twins\n"
      "      last := i\n"
      "      j := i * i\n"
      "      WHILE j < n\n"
      "        flags[j] := 1\n"
      "        j := j + i\n"
      "      ENDWHILE\n"
      "    ENDIF\n"
      "  ENDFOR\n"
      "  SELECT 4 OF count AND 3\n"
      "  CASE 0\n"
      "    WriteF('even \\d \\d\\n', count, twins)\n"
      "  CASE 1, 3\n"
      "    WriteF('odd \\d \\d\\n', count, twins)\n"
      "  DEFAULT\n"
      "    WriteF('two \\d \\d\\n', count, twins)\n"
      "  ENDSELECT\n"
      "ENDPROC count\n";
  Program p(target());
  ASSERT_TRUE(p.compile(source, options())) << p.messages;
  emu::CallResult r = p.call("f", {100});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 25u);
  // There are 25 primes and 8 twin pairs below 100; 25 AND 3 is 1, which picks the "odd" case.
  EXPECT_EQ(p.console(), "odd 25 8\n");
  r = p.call("f", {200});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 46u);
  // The console text of both calls has piled up. 46 AND 3 is 2, which no CASE lists, so DEFAULT
  // prints "two".
  EXPECT_EQ(p.console(), "odd 25 8\ntwo 46 15\n");
}

// ---- Compile errors ---------------------------------------------------------------

struct ErrorCase {
  const char* source;
  // Only a prefix, so a row may leave out what follows, such as a quoted name.
  const char* report;  // the report's first line starts so
  int line;            // the line it names
};

TEST_P(ControlFlowTest, CompileErrorsOfTheStatementCompilers) {
  // A wrong closing word is reported on its own line, not where the statement began. EXIT is
  // accepted only directly in a loop's body, so inside an IF it counts as a missing ENDIF. For
  // SELECT OF, a range needs a first bound below its last, which is why CASE 3 TO 3 is refused,
  // and no value may appear twice, not even through a range: 0 TO 2 already covers 2.
  const ErrorCase cases[] = {
      {"PROC f()\n DEF i\n FOR i := 1 TO 2 STEP 0\n ENDFOR\nENDPROC\n", "ERROR: illegal STEP value", 3},
      // (A float step cannot be written: the parser folds STEP 0.5 to an
      // integer constant, and refuses a step that is no constant.)
      {"PROC f()\n DEF i\n FOR i := 1 TO 2 STEP i\n ENDFOR\nENDPROC\n", "ERROR: constant expression expected", 3},
      {"PROC f()\n DEF i\n FOR i := 1 TO 2\n ENDWHILE\nENDPROC\n", "ERROR: \"ENDFOR\" expected", 4},
      {"PROC f()\n WHILE 1\n ENDLOOP\nENDPROC\n", "ERROR: \"ENDWHILE\" expected", 3},
      {"PROC f()\n LOOP\n ENDFOR\nENDPROC\n", "ERROR: \"ENDLOOP\" expected", 3},
      {"PROC f()\n REPEAT\n ENDLOOP\nENDPROC\n", "ERROR: \"UNTIL[N]\" expected", 3},
      {"PROC f()\n IF 1\n ENDSELECT\nENDPROC\n", "ERROR: \"ENDIF\" expected", 3},
      {"PROC f()\n LOOP\n  IF 1\n   EXIT 1\n  ENDIF\n ENDLOOP\nENDPROC\n", "ERROR: \"ENDIF\" expected", 4},
      {"PROC f()\n IF 1\n ELSE\n ELSE\n ENDIF\nENDPROC\n", "ERROR: \"ENDIF\" expected", 4},
      {"PROC f()\n SELECT 1\n ENDIF\nENDPROC\n", "ERROR: \"ENDSELECT\" expected", 3},
      {"PROC f()\n SELECT 2 OF 1\n ENDIF\nENDPROC\n", "ERROR: \"ENDSELECT\" expected", 3},
      {"PROC f(n)\n SELECT n OF 1\n ENDSELECT\nENDPROC\n", "ERROR: value expected for SELECT OF", 2},
      {"PROC f()\n SELECT 0 OF 1\n ENDSELECT\nENDPROC\n", "ERROR: too big value for SELECT OF", 2},
      {"PROC f()\n SELECT 1025 OF 1\n ENDSELECT\nENDPROC\n", "ERROR: too big value for SELECT OF", 2},
      {"PROC f()\n SELECT -1 OF 1\n ENDSELECT\nENDPROC\n", "ERROR: too big value for SELECT OF", 2},
      {"PROC f()\n SELECT 4 OF 1\n CASE 3 TO 3\n ENDSELECT\nENDPROC\n", "ERROR: incorrect size of value", 3},
      {"PROC f()\n SELECT 4 OF 1\n CASE 4\n ENDSELECT\nENDPROC\n", "ERROR: incorrect size of value", 3},
      {"PROC f()\n SELECT 4 OF 1\n CASE -1\n ENDSELECT\nENDPROC\n", "ERROR: incorrect size of value", 3},
      {"PROC f()\n SELECT 4 OF 1\n CASE 2 TO 4\n ENDSELECT\nENDPROC\n", "ERROR: incorrect size of value", 3},
      {"PROC f()\n SELECT 4 OF 1\n CASE 1, 1\n ENDSELECT\nENDPROC\n", "ERROR: value declared twice", 3},
      {"PROC f()\n SELECT 4 OF 1\n CASE 0 TO 2\n CASE 2\n ENDSELECT\nENDPROC\n", "ERROR: value declared twice", 4},
      {"PROC f(n)\n SELECT 4 OF 1\n CASE n\n ENDSELECT\nENDPROC\n", "ERROR: CASE syntax", 3},
      {"PROC f(n)\n SELECT 4 OF 1\n CASE 1 TO n\n ENDSELECT\nENDPROC\n", "ERROR: value expected", 3},
      {"PROC f(n)\n SELECT 4 OF 1\n CASE n TO 2\n ENDSELECT\nENDPROC\n", "ERROR: value expected", 3},
      {"PROC f(x)\n DEF r\n r := IF x THEN 1\nENDPROC r\n", "ERROR: \"ELSE\" expected", 3},
      {"PROC f()\n EXIT 1\nENDPROC\n", "ERROR: unexpected end of source", 2},
      {"PROC f() HANDLE\nENDPROC\n", "ERROR: HANDLE without EXCEPT", 1},
      {"PROC f()\n JUMP nowhere\nENDPROC\n", "ERROR: unknown dentifier", 2},
      {"DEF g\nPROC f()\n JUMP g\nENDPROC\n", "ERROR: label expected", 3},
      {"PROC f()\n CHAR 1.5\nENDPROC\n", "ERROR: illegal value for CHAR/BYTE", 2},
      {"PROC f()\n LONG nowhere\nENDPROC\n", "ERROR: unknown inline label", 2},
      {"DEF g\nPROC f()\n LONG g\nENDPROC\n", "ERROR: wrong type of label", 3},
      {"PROC f()\n DEF a[20000]:ARRAY OF CHAR, b[12760]:ARRAY OF CHAR\nENDPROC\n",
       "ERROR: local stack usage exceeds 32k for procedure", 1},
  };
  for (const auto& c : cases) {
    // A fresh Program per case keeps the messages of one refused compile out of the next.
    Program p(target());
    EXPECT_FALSE(p.compile(c.source, options())) << c.source;
    // Cuts the report to the length of the expected text before comparing; a shorter report stays
    // as it is and fails.
    EXPECT_EQ(p.report().substr(0, std::string(c.report).size()), c.report) << c.source << "\n" << p.messages;
    EXPECT_NE(p.messages.find("\nLine " + std::to_string(c.line) + ":"), std::string::npos)
        << c.source << "\n" << p.messages;
  }
}

// Crosses each target with the three options, so every test of the suite runs three times per
// target.
INSTANTIATE_TEST_SUITE_P(Ppc, ControlFlowTest,
                         ::testing::Combine(::testing::ValuesIn(kPpcTargets), ::testing::Values("", "REG=5", "OPTI")),
                         [](const ::testing::TestParamInfo<Variant>& i) {
                           std::string option = std::get<1>(i.param);
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "REG=5" loses its equals sign and becomes "REG5".
                           if (auto eq = option.find('='); eq != std::string::npos) option.erase(eq, 1);
                           // Without an option the name is the target's alone; otherwise the
                           // option follows after an underscore, which keeps the names of the
                           // variants distinct.
                           return ppcTargetName(std::get<0>(i.param)) + (option.empty() ? "" : "_" + option);
                         });

}  // namespace
}  // namespace qeltest::cg
