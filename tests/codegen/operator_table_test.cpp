// Every operator of an expression chain in integer, "!" float and "@"
// 64-bit mode, run on both PowerPC targets and compared with host
// arithmetic over edge values. Each operator is compiled where the
// operator head takes it (first operator) and where the operator tail
// does (behind another operator), with a variable and with constant right
// operands (the immediate forms), and with the prefixes and mode
// conversions the tail applies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "support/ident_table.h"

namespace qeltest::cg {
namespace {

using I32 = int32_t;
using I64 = int64_t;

// The values sit on both sides of the signed and unsigned 16-bit limits and at both ends of the
// 32-bit range. Tests pair the list with itself, so its 14 values give 196 operand pairs for an
// operator, less the pairs its `defined` refuses.
const std::vector<I32> kEdges = {0,      1,      -1,      0x7FFFFFFF, INT32_MIN, 0x7FFF, 0x8000,
                                 0xFFFF, 0x10000, -7,     -32768,     -65536,    100,    -100};
// Constant right operands: the limits of the immediate fields, powers of
// two for divisions and the shift counts.
const std::vector<I32> kConstants = {0, 1, 2, -1, 32767, -32768, 65535, 65536, 8192, 16384, 31, 32, -8192};

// True is -1, all bits set, which shows when a chain uses a comparison further: true + 1 is 0 and
// false + 1 is 1.
I32 truth(bool b) { return b ? -1 : 0; }

// One row of the integer table. `name` starts the names of the generated procedures, so it must be
// unique in the program; `text` is pasted into the source between the operands. `defined` has to
// be asked before `host`, since `host` may be undefined C++ for a pair it refuses, such as
// INT32_MIN / -1.
struct IntOp {
  const char* name;
  const char* text;
  std::function<bool(I32, I32)> defined;  // operands the operation is defined for
  std::function<I32(I32, I32)> host;
};

// Host sums and products go through unsigned values, which wrap modulo 2^32; signed overflow would
// be undefined in C++. 0x7FFFFFFF + 1 thus becomes INT32_MIN after `s`.
uint32_t u(I32 v) { return static_cast<uint32_t>(v); }
I32 s(uint32_t v) { return static_cast<I32>(v); }

bool always(I32, I32) { return true; }
// Besides a zero divisor this leaves out INT32_MIN / -1, whose quotient 2^31 does not fit 32 bits.
bool divisible(I32 a, I32 b) { return b != 0 && !(a == INT32_MIN && b == -1); }
// A count of 32 is included: the three host helpers below answer it themselves. Negative and
// larger counts are not run.
bool shiftCount(I32, I32 b) { return b >= 0 && b <= 32; }

// C++ leaves a 32-bit shift by 32 undefined, so that count is answered separately: every bit has
// left the word and 0 remains.
I32 shl32(I32 a, I32 c) { return c >= 32 ? 0 : s(u(a) << c); }
I32 shr32(I32 a, I32 c) { return c >= 32 ? 0 : s(u(a) >> c); }
// The sign bit fills from the left, so -7 >> 1 is -4. At 32 only the sign is left: -1 for a
// negative value, otherwise 0.
I32 asr32(I32 a, I32 c) { return c >= 32 ? (a < 0 ? -1 : 0) : (a >> c); }

// SHL and << share one host function, while SHR is logical and >> arithmetic: -65536 by 31 gives 1
// with SHR and -1 with >>. A row added here is compiled and run in all its forms without further
// changes.
const std::vector<IntOp>& intOps() {
  static const std::vector<IntOp> ops = {
      {"mul", "*", always, [](I32 a, I32 b) { return s(u(a) * u(b)); }},
      {"add", "+", always, [](I32 a, I32 b) { return s(u(a) + u(b)); }},
      {"sub", "-", always, [](I32 a, I32 b) { return s(u(a) - u(b)); }},
      {"div", "/", divisible, [](I32 a, I32 b) { return a / b; }},
      {"eq", "=", always, [](I32 a, I32 b) { return truth(a == b); }},
      {"ne", "<>", always, [](I32 a, I32 b) { return truth(a != b); }},
      {"gt", ">", always, [](I32 a, I32 b) { return truth(a > b); }},
      {"lt", "<", always, [](I32 a, I32 b) { return truth(a < b); }},
      {"ge", ">=", always, [](I32 a, I32 b) { return truth(a >= b); }},
      {"le", "<=", always, [](I32 a, I32 b) { return truth(a <= b); }},
      {"and", "AND", always, [](I32 a, I32 b) { return a & b; }},
      {"or", "OR", always, [](I32 a, I32 b) { return a | b; }},
      {"xor", "XOR", always, [](I32 a, I32 b) { return a ^ b; }},
      {"shl", "SHL", shiftCount, shl32},
      {"lsl", "<<", shiftCount, shl32},
      {"shr", "SHR", shiftCount, shr32},
      {"asr", ">>", shiftCount, asr32},
  };
  return ops;
}

// The source of one procedure per form of every operator:
//   <op>_h(a,b)  a OP b           the head takes the operator
//   <op>_t(a,b)  a + 0 OP b       the tail takes it
//   <op>_hc<k>(a) a OP k, <op>_tc<k>(a) a + 0 OP k   constant right operands
std::string constName(I32 k) { return k < 0 ? std::string("m").append(std::to_string(-static_cast<int64_t>(k))) : std::to_string(k); }

// The test parameter is the target to compile for. The helpers are public because `checkWide`, a
// free function, calls them on the fixture it is given.
class OperatorTable : public ::testing::TestWithParam<int> {
 public:
  // Compiles source (skipping while code-generator slots are missing).
  bool compileOrSkip(Program& p, const std::string& source, const CompileOptions& o = {}) {
    // False covers two cases: an empty slot, and a real compile error, which is recorded as a
    // failure first. Callers answer both with GTEST_SKIP, and a recorded failure still makes the
    // test count as failed.
    if (!p.compile(source, o)) {
      if (p.messages.find(" is EMPTY !") != std::string::npos) return false;
      ADD_FAILURE() << p.messages;
      return false;
    }
    // A compile can succeed and still report an empty slot; such a program must not be run either.
    if (p.messages.find(" is EMPTY !") != std::string::npos) return false;
    return true;
  }
  // Calls proc and returns r3; a fault fails the test.
  uint32_t run(Program& p, const std::string& proc, const std::vector<Arg>& args) {
    // ASSERT cannot be used in a function that returns a value, so after a fault r0 is still
    // returned and the caller's comparison may add a second failure.
    emu::CallResult r = p.call(proc, args);
    EXPECT_TRUE(r.ok()) << proc << ": " << emu::describe(r);
    return r.r0;
  }
};

TEST_P(OperatorTable, IntegerOperatorsMatchHostArithmetic) {
  std::ostringstream src;
  for (const IntOp& op : intOps()) {
    src << "PROC " << op.name << "_h(a, b) IS a " << op.text << " b\n";
    // Chains are evaluated from left to right without precedence, so a + 0 * b means (a + 0) * b.
    // The added 0 uses up the head's operator and leaves the value alone, which is why both forms
    // share one expected result.
    src << "PROC " << op.name << "_t(a, b) IS a + 0 " << op.text << " b\n";
    // Every constant is compiled with every operator, including a / 0 and shifts by -1 or 65536.
    // These forms have to compile; `defined` only holds back their calls. With 13 constants an
    // operator gets 28 procedures.
    for (I32 k : kConstants) {
      src << "PROC " << op.name << "_hc" << constName(k) << "(a) IS a " << op.text << " " << k << "\n";
      src << "PROC " << op.name << "_tc" << constName(k) << "(a) IS a + 0 " << op.text << " " << k << "\n";
    }
  }
  // Arguments in memory, and in register variables (REG=5).
  for (const char* opt : {"", "REG=5"}) {
  SCOPED_TRACE(opt);
  CompileOptions o;
  if (*opt) o.args = {opt};
  Program p(GetParam());
  if (!compileOrSkip(p, src.str(), o)) GTEST_SKIP() << p.report();
  if (*opt) {
    // Shows that the option took effect; if b stayed in memory, the second round would only repeat
    // the first. The procedure exists only after the compile, so the lookup must follow it.
    auto* proc = static_cast<qel::Procedure*>(qel::getHLN("sub_t")->ident1);
    EXPECT_EQ(proc->args[1]->operandKind, 1) << "b lives in a register";
  }
  for (const IntOp& op : intOps()) {
    for (I32 a : kEdges) {
      for (I32 b : kEdges) {
        if (!op.defined(a, b)) continue;
        I32 want = op.host(a, b);
        for (const char* form : {"_h", "_t"}) {
          EXPECT_EQ(s(run(p, std::string(op.name) + form, {a, b})), want)
              << a << " " << op.text << " " << b << " (" << form << ")";
        }
      }
      // Constants are paired with each a only, outside the loop over b, because these procedures
      // take one argument.
      for (I32 k : kConstants) {
        if (!op.defined(a, k)) continue;
        I32 want = op.host(a, k);
        for (const char* form : {"_hc", "_tc"}) {
          EXPECT_EQ(s(run(p, std::string(op.name) + form + constName(k), {a})), want)
              << a << " " << op.text << " " << k << " (" << form << ")";
        }
      }
    }
  }
  }
}

// Right operands with a prefix, and a comparison's truth value used on in
// the chain.
TEST_P(OperatorTable, IntegerPrefixesAndTruthValuesInTheTail) {
  Program p(GetParam());
  if (!compileOrSkip(p,
                     "PROC neg(a, b) IS a + 0 + -b\n"
                     "PROC inv(a, b) IS a + 0 + Not b\n"
                     "PROC abs(a, b) IS a + 0 - Abs b\n"
                     "PROC cmp(a, b) IS a < b + 1\n"
                     "PROC cmp2(a, b) IS a + 0 >= b * 5\n"))
    GTEST_SKIP() << p.report();
  for (I32 a : kEdges) {
    for (I32 b : kEdges) {
      EXPECT_EQ(s(run(p, "neg", {a, b})), s(u(a) - u(b))) << a << " " << b;
      EXPECT_EQ(s(run(p, "inv", {a, b})), s(u(a) + ~u(b))) << a << " " << b;
      // The negation is done unsigned, so Abs of INT32_MIN stays 0x80000000 instead of overflowing
      // on the host.
      EXPECT_EQ(s(run(p, "abs", {a, b})), s(u(a) - (b < 0 ? 0u - u(b) : u(b)))) << a << " " << b;
      // Evaluated as (a < b) + 1, not a < (b + 1): the result is 0 when a is less and 1 otherwise.
      // In the same way cmp2 multiplies the truth value and gives -5 or 0.
      EXPECT_EQ(s(run(p, "cmp", {a, b})), truth(a < b) + 1) << a << " " << b;
      EXPECT_EQ(s(run(p, "cmp2", {a, b})), s(u(truth(a >= b)) * 5u)) << a << " " << b;
    }
  }
}

// ---- Float mode ---------------------------------------------------------------

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

const std::vector<float> kFloats = {0.0f, 1.0f, -1.0f, 0.5f, -3.25f, 7.0f, 1e10f, -2.5e-3f, 65536.0f, 3.0f};

// `compare` selects how a result is read: as an integer truth value, or as the bits of a single. A
// comparison's `host` returns 1.0 or 0.0, which the test turns into -1 or 0.
struct FloatOp {
  const char* name;
  const char* text;
  bool compare;
  std::function<double(double, double)> host;  // the value, or the truth for comparisons
};

const std::vector<FloatOp>& floatOps() {
  static const std::vector<FloatOp> ops = {
      {"fmul", "*", false, [](double a, double b) { return a * b; }},
      {"fadd", "+", false, [](double a, double b) { return a + b; }},
      {"fsub", "-", false, [](double a, double b) { return a - b; }},
      {"fdiv", "/", false, [](double a, double b) { return a / b; }},
      {"feq", "=", true, [](double a, double b) { return a == b; }},
      {"fne", "<>", true, [](double a, double b) { return a != b; }},
      {"fgt", ">", true, [](double a, double b) { return a > b; }},
      {"flt", "<", true, [](double a, double b) { return a < b; }},
      {"fge", ">=", true, [](double a, double b) { return a >= b; }},
      {"fle", "<=", true, [](double a, double b) { return a <= b; }},
  };
  return ops;
}

// Float values travel as the single-precision bits of 4-byte variables;
// the arithmetic itself is double precision, rounded on the way out.
TEST_P(OperatorTable, FloatOperatorsMatchHostArithmetic) {
  std::ostringstream src;
  for (const FloatOp& op : floatOps()) {
    src << "PROC " << op.name << "_h(a, b) IS !a " << op.text << " b\n";
    // Behind two operators the operator tail takes it.
    src << "PROC " << op.name << "_t(a, b) IS !a - 0.0 - 0.0 " << op.text << " b\n";
    // After a comparison the chain goes on in integer mode.
    if (op.compare) src << "PROC " << op.name << "_i(a, b) IS !a - 0.0 " << op.text << " b + 1\n";
  }
  src << "PROC fneg(a, b) IS !a - 0.0 - 0.0 + -b\n";
  src << "PROC fabs(a, b) IS !a - 0.0 - 0.0 - Abs b\n";
  src << "PROC fhalf(a) IS !a / 2.0\n";
  src << "PROC fquarter(a) IS !a - 0.0 - 0.0 / 4.0\n";
  for (const char* opt : {"", "REG=5"}) {
  SCOPED_TRACE(opt);
  CompileOptions o;
  if (*opt) o.args = {opt};
  Program p(GetParam());
  if (!compileOrSkip(p, src.str(), o)) GTEST_SKIP() << p.report();
  for (const FloatOp& op : floatOps()) {
    for (float a : kFloats) {
      for (float b : kFloats) {
        // Only a NaN differs from itself. The test compares bit patterns, and a NaN has no single
        // pattern to expect.
        if (!op.compare && op.host(a, b) != op.host(a, b)) continue;  // NaN
        // A nonzero value divided by zero is an infinity, which passes the check above, so zero
        // divisors are left out by name.
        if (op.name == std::string("fdiv") && b == 0.0f) continue;
        for (const char* form : {"_h", "_t"}) {
          uint32_t got = run(p, std::string(op.name) + form, {bits(a), bits(b)});
          if (op.compare) {
            EXPECT_EQ(s(got), truth(op.host(a, b) != 0)) << a << " " << op.text << " " << b << form;
          } else {
            // Comparing bits also tells -0.0 from 0.0, as in -1.0 * 0.0, and notices a difference
            // in the last place. The host value is computed in double and rounded once, like the
            // compiled code.
            EXPECT_EQ(got, bits(static_cast<float>(op.host(a, b)))) << a << " " << op.text << " " << b << form;
          }
        }
        if (op.compare) {
          EXPECT_EQ(s(run(p, std::string(op.name) + "_i", {bits(a), bits(b)})), truth(op.host(a, b) != 0) + 1)
              << a << " " << op.text << " " << b;
        }
      }
    }
  }
  for (float a : kFloats) {
    for (float b : kFloats) {
      EXPECT_EQ(run(p, "fneg", {bits(a), bits(b)}), bits(static_cast<float>(double(a) - double(b)))) << a << " " << b;
      EXPECT_EQ(run(p, "fabs", {bits(a), bits(b)}), bits(static_cast<float>(double(a) - std::fabs(double(b)))))
          << a << " " << b;
    }
    // Constant divisors (the head multiplies by the reciprocal, exact here).
    EXPECT_EQ(run(p, "fhalf", {bits(a)}), bits(a / 2.0f)) << a;
    // Dividing by a power of two only changes the exponent of these values, so the
    // single-precision quotient on the host is exact as well.
    EXPECT_EQ(run(p, "fquarter", {bits(a)}), bits(a / 4.0f)) << a;
  }
  }
}

// Each operator gets a program of its own, so the error found belongs to that operator. Failing to
// compile is not enough: the message must name the bitwise operation, or a plain syntax error
// would pass.
TEST_P(OperatorTable, BitwiseOperatorsInFloatModeAreRefused) {
  for (const char* op : {"AND", "OR", "XOR", "SHL", "SHR", ">>", "<<"}) {
    Program p(GetParam());
    std::string src = std::string("PROC f(a, b)\n  RETURN !a - 0.0 ") + op + " b\nENDPROC\n";
    EXPECT_FALSE(p.compile(src)) << op;
    if (p.messages.find(" is EMPTY !") != std::string::npos) GTEST_SKIP() << p.report();
    EXPECT_NE(p.messages.find("bitwise operation on float value"), std::string::npos) << op << ": " << p.messages;
  }
}

// ---- 64-bit mode ----------------------------------------------------------------

struct WideOp {
  const char* name;
  const char* text;
  bool compare;
  // Takes the 32-bit arguments as they are passed to the procedure, before they are widened.
  std::function<bool(I32, I32)> defined;
  std::function<I64(I64, I32)> host;  // the 64-bit value, or the truth
};

bool isShift(const struct WideOp& op);
// An I32 argument is first converted to I64 and so sign-extended: uw(-1) has all 64 bits set, not
// just the low 32.
uint64_t uw(I64 v) { return static_cast<uint64_t>(v); }
I64 sw(uint64_t v) { return static_cast<I64>(v); }
// INT32_MIN / -1 is allowed here, unlike in `divisible`, because 2^31 fits 64 bits.
bool wideDivisible(I32, I32 b) { return b != 0; }
bool wideShift(I32, I32 b) { return b >= 0 && b <= 63; }

// The operator >> is not in this table; it stands in `kWideAsr` with a test of its own, so a skip
// there leaves these operators tested.
const std::vector<WideOp>& wideOps() {
  static const std::vector<WideOp> ops = {
      {"wmul", "*", false, always, [](I64 a, I32 b) { return sw(uw(a) * uw(b)); }},
      {"wadd", "+", false, always, [](I64 a, I32 b) { return a + b; }},
      {"wsub", "-", false, always, [](I64 a, I32 b) { return a - b; }},
      {"wdiv", "/", false, wideDivisible, [](I64 a, I32 b) { return a / b; }},
      {"weq", "=", true, always, [](I64 a, I32 b) { return a == b; }},
      {"wne", "<>", true, always, [](I64 a, I32 b) { return a != b; }},
      {"wgt", ">", true, always, [](I64 a, I32 b) { return a > b; }},
      {"wlt", "<", true, always, [](I64 a, I32 b) { return a < b; }},
      {"wge", ">=", true, always, [](I64 a, I32 b) { return a >= b; }},
      {"wle", "<=", true, always, [](I64 a, I32 b) { return a <= b; }},
      {"wand", "AND", false, always, [](I64 a, I32 b) { return a & b; }},
      {"wor", "OR", false, always, [](I64 a, I32 b) { return a | b; }},
      {"wxor", "XOR", false, always, [](I64 a, I32 b) { return a ^ b; }},
      {"wshl", "SHL", false, wideShift, [](I64 a, I32 b) { return sw(uw(a) << b); }},
      {"wshr", "SHR", false, wideShift, [](I64 a, I32 b) { return sw(uw(a) >> b); }},
  };
  return ops;
}
// Shifts take their right operands from the list of counts in `checkWide`. Of kEdges only 0 and 1
// pass `wideShift`, so a shift not recognised here would hardly be tested.
bool isShift(const WideOp& op) {
  std::string t = op.text;
  return t == "SHL" || t == "SHR" || t == ">>";
}
const WideOp kWideAsr{"wasr", ">>", false, wideShift, [](I64 a, I32 b) { return a >> b; }};

// Both 32-bit arguments are sign-extended into 64 bits; the low word of a
// result comes back through "@", the high word after a logical SHR 32.
void checkWide(OperatorTable& t, Program& p, const std::vector<WideOp>& ops, bool prefixes,
               const CompileOptions& o = {});

TEST_P(OperatorTable, WideOperatorsMatchHostArithmetic) {
  Program p(GetParam());
  checkWide(*this, p, wideOps(), true);
}

TEST_P(OperatorTable, WideOperatorsWithRegisterArguments) {
  Program p(GetParam());
  CompileOptions o;
  o.args = {"REG=5"};
  checkWide(*this, p, wideOps(), true, o);
}

// The arithmetic shift right of a 64-bit value (a run-time routine).
TEST_P(OperatorTable, WideArithmeticShiftRight) {
  Program p(GetParam());
  checkWide(*this, p, {kWideAsr}, false);
}

// Builds the source for `ops`, compiles it into `p` and compares every form with the host.
// GTEST_SKIP returns from this function only, so callers should have nothing left to do after it.
void checkWide(OperatorTable& t, Program& p, const std::vector<WideOp>& ops, bool prefixes,
               const CompileOptions& o) {
  auto run = [&](Program& q, const std::string& proc, const std::vector<Arg>& args) { return t.run(q, proc, args); };
  std::ostringstream src;
  // The counts lie on both sides of the word boundary, where bits start to cross from one half to
  // the other, and end at 63, the largest that is defined.
  const std::vector<I32> counts = {0, 1, 31, 32, 33, 63};
  for (const WideOp& op : ops) {
    if (op.compare) {
      // A comparison leaves an integer truth value, so its chain needs no closing "@" to return to
      // 32 bits.
      src << "PROC " << op.name << "_h(a, b) IS @a " << op.text << " b\n";
      src << "PROC " << op.name << "_t(a, b) IS @a + 0 " << op.text << " b\n";
      src << "PROC " << op.name << "_i(a, b) IS @a + 0 " << op.text << " b + 1\n";
      continue;
    }
    src << "PROC " << op.name << "_h(a, b) IS @a " << op.text << " b @\n";
    src << "PROC " << op.name << "_t(a, b) IS @a + 0 " << op.text << " b @\n";
    // Makes the upper half visible: 0x10000 * 0x10000 is 2^32, for which _h and _t return 0 and
    // _hi returns 1.
    src << "PROC " << op.name << "_hi(a, b) IS @a + 0 " << op.text << " b SHR 32 @\n";
    if (isShift(op)) {
      for (I32 k : counts) src << "PROC " << op.name << "_tc" << k << "(a) IS @a + 0 " << op.text << " " << k << " @\n";
    }
  }
  if (prefixes) {
    // SHR 16 brings back bits 16 to 47, so a single result holds parts of both words and shows a
    // carry lost between them.
    src << "PROC wneg(a, b) IS @a + 0 + -b SHR 16 @\n";
    src << "PROC winv(a, b) IS @a + 0 + Not b SHR 16 @\n";
    src << "PROC wabs(a, b) IS @a + 0 - Abs b SHR 16 @\n";
  }
  if (!t.compileOrSkip(p, src.str(), o)) GTEST_SKIP() << p.report();
  for (const WideOp& op : ops) {
    for (I32 a : kEdges) {
      std::vector<I32> rights = kEdges;
      if (isShift(op)) rights = counts;
      for (I32 b : rights) {
        if (!op.defined(a, b)) continue;
        // `a` is sign-extended when it is passed as I64, matching what "@" does to the argument in
        // the compiled code.
        I64 want = op.host(a, b);
        if (op.compare) {
          EXPECT_EQ(s(run(p, std::string(op.name) + "_h", {a, b})), truth(want != 0)) << a << op.text << b;
          EXPECT_EQ(s(run(p, std::string(op.name) + "_t", {a, b})), truth(want != 0)) << a << op.text << b;
          EXPECT_EQ(s(run(p, std::string(op.name) + "_i", {a, b})), truth(want != 0) + 1) << a << op.text << b;
          continue;
        }
        EXPECT_EQ(run(p, std::string(op.name) + "_h", {a, b}), static_cast<uint32_t>(uw(want))) << a << op.text << b;
        EXPECT_EQ(run(p, std::string(op.name) + "_t", {a, b}), static_cast<uint32_t>(uw(want))) << a << op.text << b;
        EXPECT_EQ(run(p, std::string(op.name) + "_hi", {a, b}), static_cast<uint32_t>(uw(want) >> 32))
            << a << op.text << b;
      }
      if (isShift(op)) {
        for (I32 k : counts) {
          EXPECT_EQ(run(p, std::string(op.name) + "_tc" + std::to_string(k), {a}),
                    static_cast<uint32_t>(uw(op.host(a, k))))
              << a << op.text << k;
        }
      }
    }
  }
  // Without `prefixes` the three procedures called below were not compiled.
  if (!prefixes) return;
  for (I32 a : kEdges) {
    for (I32 b : kEdges) {
      I64 wa = a, wb = b;
      EXPECT_EQ(run(p, "wneg", {a, b}), static_cast<uint32_t>(uw(wa - wb) >> 16)) << a << " " << b;
      EXPECT_EQ(run(p, "winv", {a, b}), static_cast<uint32_t>((uw(wa) + ~uw(wb)) >> 16)) << a << " " << b;
      // Abs works on the widened value here, so INT32_MIN becomes +2^31 and does not stay negative
      // as in the 32-bit test.
      EXPECT_EQ(run(p, "wabs", {a, b}), static_cast<uint32_t>(uw(wa - (wb < 0 ? -wb : wb)) >> 16)) << a << " " << b;
    }
  }
}

// The markers convert the accumulator in the middle of a chain.
TEST_P(OperatorTable, ModeConversionsInTheChain) {
  Program p(GetParam());
  if (!compileOrSkip(p,
                     "PROC i2f(a) IS a + 0 ! * 0.5 !\n"
                     "PROC i2w(a) IS a + 0 @ SHL 4 SHR 32 @\n"
                     "PROC f2w(a) IS !a * 4.0 @ SHR 32 @\n"
                     "PROC f2wlo(a) IS !a * 4.0 @ SHR 2 @\n"
                     "PROC w2f(a) IS @a * 3 ! * 0.25 !\n"))
    GTEST_SKIP() << p.report();
  for (I32 a : kEdges) {
    // The closing "!" converts back to an integer by cutting towards zero: -7 gives -3.5 and then
    // -3.
    EXPECT_EQ(s(run(p, "i2f", {a})), static_cast<I32>(std::trunc(double(a) * 0.5))) << a;
    EXPECT_EQ(run(p, "i2w", {a}), static_cast<uint32_t>(uw(static_cast<I64>(a) << 4) >> 32)) << a;
    // The product has to stay 64 bits wide until it is converted: 0x7FFFFFFF * 3 is 6442450941,
    // too large for 32 bits, while a quarter of it, 1610612735, fits again.
    EXPECT_EQ(s(run(p, "w2f", {a})), static_cast<I32>(std::trunc(double(static_cast<I64>(a) * 3) * 0.25))) << a;
  }
  for (float f : kFloats) {
    // Of kFloats this leaves out only 1e10.
    if (std::fabs(f) > 1e9f) continue;
    I64 w = static_cast<I64>(std::trunc(double(f) * 4.0));
    EXPECT_EQ(run(p, "f2w", {bits(f)}), static_cast<uint32_t>(uw(w) >> 32)) << f;
    EXPECT_EQ(run(p, "f2wlo", {bits(f)}), static_cast<uint32_t>(uw(w) >> 2)) << f;
  }
}



// Chains nested deeper than there are temporary registers: the tail's
// right operands and accumulators must stay apart while some are saved.
TEST_P(OperatorTable, NestedChainsBeyondTheTemporaryRegisters) {
  const int depth = 20;
  std::string e = "b";
  // Each level is ((a - b) - inner) * 3. The inner chain is a right operand, so a - b of every
  // enclosing level is pending while it is computed, 20 values at the deepest point.
  for (int i = 0; i < depth; ++i) e = "(a - b - " + e + " * 3)";
  std::string f = "b";
  for (int i = 0; i < depth; ++i) f = "(!a - b - " + f + " * 0.5)";
  Program p(GetParam());
  if (!compileOrSkip(p, "PROC f(a, b) IS " + e + "\nPROC g(a, b) IS " + f + "\n")) GTEST_SKIP() << p.report();
  for (I32 a : {0, 1, -7, 100}) {
    for (I32 b : {0, 2, -3}) {
      uint32_t want = u(b);
      // Works from the innermost level outwards, starting with b: for a = 1 and b = 0 the values
      // run 0, 3, -6, 21. Unsigned arithmetic lets the larger cases wrap as the 32-bit code does.
      for (int i = 0; i < depth; ++i) want = (u(a) - u(b) - want) * 3u;
      EXPECT_EQ(run(p, "f", {a, b}), want) << a << " " << b;
      float fa = static_cast<float>(a), fb = static_cast<float>(b);
      double w = fb;
      // All levels stay in double and only the final value is rounded to single, so the compiled
      // chain must not round in between, not even when it saves a temporary.
      for (int i = 0; i < depth; ++i) w = (double(fa) - double(fb) - w) * 0.5;
      EXPECT_EQ(run(p, "g", {bits(fa), bits(fb)}), bits(static_cast<float>(w))) << a << " " << b;
    }
  }
}

// Every test above runs once per entry of `kPpcTargets`, with the target's name in the test name.
INSTANTIATE_TEST_SUITE_P(Ppc, OperatorTable, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
