// Compound assignments on memory, register, float and 64-bit variables,
// members and elements, multiple assignment of a call's results, and the
// addresses of variables and labels, run on both PowerPC targets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"

namespace qeltest::cg {
namespace {

// The parameter is a target number. Each test hands GetParam() to Program or runProc, and the
// instantiation at the end repeats the whole suite for each entry of kPpcTargets.
class Assignments : public ::testing::TestWithParam<int> {};

struct OpCase {
  const char* op;
  // Computes on the host what the compiled assignment must yield; the first argument is the old
  // value of the target, the second the right-hand side.
  int32_t (*host)(int32_t, int32_t);
};

// Shifting the unsigned value brings in zeros from the left: -100 by 3 gives 0x1FFFFFF3, while the
// signed shift in the table's ">>=" row gives -13.
int32_t hostShr(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> b); }
// The cast keeps a bit that moves into or past the sign position from being a signed overflow. The
// count must stay below 32; the value pairs of the tests go up to 31.
int32_t hostShl(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << b); }

// Sums, differences and products go through uint32_t so that an overflow wraps modulo 2^32 as the
// target's registers do, instead of being undefined on the host. "/=" truncates towards zero, so
// -100 / 3 is -33. SHL= and <<= share one function because they agree, whereas SHR= is the logical
// and >>= the arithmetic shift.
const OpCase kOps[] = {
    {"+=", [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }},
    {"-=", [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }},
    {"*=", [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }},
    {"/=", [](int32_t a, int32_t b) { return a / b; }},
    {"AND=", [](int32_t a, int32_t b) { return a & b; }},
    {"OR=", [](int32_t a, int32_t b) { return a | b; }},
    {"XOR=", [](int32_t a, int32_t b) { return a ^ b; }},
    {"SHL=", hostShl},
    {"<<=", hostShl},
    {"SHR=", hostShr},
    {">>=", [](int32_t a, int32_t b) { return a >> b; }},
};

// The target of "x OP= b" in each kind of place; the procedure returns
// the target's value afterwards, and `expression` the value of the
// assignment as an expression.
struct Place {
  const char* name;
  // Must define f with two arguments and contain the "%s" once, since withOp replaces the first
  // one it finds.
  const char* source;  // %s stands for the operator
};
// The members and elements lie behind others (m after pad, g[2], p[1]), so an address that loses
// its offset hits the wrong storage and changes the result. The last entry returns y instead of x,
// which checks the value of the assignment itself rather than what was stored.
const Place kPlaces[] = {
    {"global", "DEF g\nPROC f(a, b)\n  g := a\n  g %s b\nENDPROC g"},
    {"local", "PROC f(a, b)\n  DEF x\n  x := a\n  x %s b\nENDPROC x"},
    {"register", "PROC f(a, b)\n  DEF x:REG LONG\n  x := a\n  x %s b\nENDPROC x"},
    {"argument", "PROC f(a, b)\n  a %s b\nENDPROC a"},
    {"member", "OBJECT o\n  pad:INT, m:LONG\nENDOBJECT\nPROC f(a, b)\n  DEF p:PTR TO o\n  p := [0, 0]:o\n"
               "  p.m := a\n  p.m %s b\nENDPROC p.m"},
    {"in-place member", "OBJECT o\n  pad:INT, m:LONG\nENDOBJECT\nPROC f(a, b)\n  DEF v:o\n"
                        "  v.m := a\n  v.m %s b\nENDPROC v.m"},
    {"global element", "DEF g[3]:ARRAY OF LONG\nPROC f(a, b)\n  g[2] := a\n  g[2] %s b\nENDPROC g[2]"},
    {"element", "PROC f(a, b)\n  DEF p:PTR TO LONG\n  p := [0, 0, 0]\n  p[1] := a\n  p[1] %s b\nENDPROC p[1]"},
    {"expression", "PROC f(a, b)\n  DEF x, y\n  x := a\n  y := (x %s b)\nENDPROC y"},
};

// "x %s b" with "SHL=" becomes "x SHL= b". A source without "%s" makes find return npos, and
// replace then throws std::out_of_range.
std::string withOp(const char* source, const char* op) {
  std::string s = source;
  s.replace(s.find("%s"), 2, op);
  return s;
}

// Nine places times eleven operators give 99 programs per target, each compiled once and called
// with four value pairs.
TEST_P(Assignments, CompoundAssignmentsInEveryPlace) {
  // The right-hand values are never zero, because "/=" runs on all of them. {7, 1} tells +=, OR=
  // and XOR= apart with 8, 7 and 6; {-1, 31} tells the right shifts apart with 1 for SHR= and -1
  // for >>=.
  const std::pair<int32_t, int32_t> values[] = {{-100, 3}, {0x12345678, 4}, {7, 1}, {-1, 31}};
  for (const Place& place : kPlaces) {
    for (const OpCase& op : kOps) {
      Program p(GetParam());
      std::string source = withOp(place.source, op.op);
      ASSERT_TRUE(p.compile(source)) << source << "\n" << p.messages;
      // The calls share one program, so a global keeps its value from the call before; each source
      // that uses one assigns a to it first.
      for (auto [a, b] : values) {
        emu::CallResult r = p.call("f", {a, b});
        ASSERT_TRUE(r.ok()) << source << "\n" << emu::describe(r);
        EXPECT_EQ(static_cast<int32_t>(r.r0), op.host(a, b)) << place.name << " " << a << " " << op.op << " " << b;
      }
    }
  }
}

// With OPTI the locals and arguments live in registers of their own.
TEST_P(Assignments, CompoundAssignmentsUnderOpti) {
  CompileOptions o;
  o.args = {"OPTI"};
  for (const Place& place : kPlaces) {
    for (const OpCase& op : kOps) {
      Program p(GetParam());
      std::string source = withOp(place.source, op.op);
      ASSERT_TRUE(p.compile(source, o)) << source << "\n" << p.messages;
      emu::CallResult r = p.call("f", {-100, 3});
      ASSERT_TRUE(r.ok()) << source << "\n" << emu::describe(r);
      EXPECT_EQ(static_cast<int32_t>(r.r0), op.host(-100, 3)) << place.name << " " << op.op;
    }
  }
}

TEST_P(Assignments, CompoundAssignmentWithAConstant) {
  // From 10 the steps give 11, 55, -69945 and -279780. 70000 does not fit a signed 16-bit
  // immediate, so that subtraction needs a longer sequence than the small constants do.
  RunResult r = runProc("PROC f(a)\n  a += 1\n  a *= 5\n  a -= 70000\n  a SHL= 2\nENDPROC a", "f", {10}, GetParam());
  ASSERT_TRUE(r.ok()) << r.messages << emu::describe(r.call);
  EXPECT_EQ(static_cast<int32_t>(r.r3), ((10 + 1) * 5 - 70000) * 4);
}

// PowerPC memory is big-endian here: the word at the lower address holds the sign, the exponent
// and the upper mantissa bits. 5.5, for example, is 0x40160000 followed by 0. memcpy moves the
// bits into the double without converting the number.
double readDouble(Program& p, uint32_t address) {
  uint64_t bits = (uint64_t{p.machine().read32(address)} << 32) | p.machine().read32(address + 4);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

uint64_t read64(Program& p, uint32_t address) {
  // The first word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  return (uint64_t{p.machine().read32(address)} << 32) | p.machine().read32(address + 4);
}

TEST_P(Assignments, FloatVariables) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF d:DOUBLE, e:DOUBLE\nPROC f()\n  d := 1.5\n  d *= 4.0\n  d -= 0.5\n  d /= 2.0\n"
                        "  d += 0.25\n  e := 3.0\n  e -= d\nENDPROC"))
      << p.messages;
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // d runs through 1.5, 6.0, 5.5, 2.75 and 3.0, which leaves 0.0 in e. All of these are exact in
  // binary, so the test can compare for equality without a tolerance.
  EXPECT_EQ(readDouble(p, p.globalAddress("d")), (1.5 * 4.0 - 0.5) / 2.0 + 0.25);
  EXPECT_EQ(readDouble(p, p.globalAddress("e")), 3.0 - ((1.5 * 4.0 - 0.5) / 2.0 + 0.25));
}

TEST_P(Assignments, FloatRegisterVariable) {
  Program p(GetParam());
  // A REG variable has no memory the test could read, so f copies the result, 5.5, to the global
  // gd.
  ASSERT_TRUE(p.compile("DEF gd:DOUBLE\nPROC f()\n  DEF d:REG DOUBLE\n  d := 1.5\n  d *= 4.0\n  d -= 0.5\n"
                        "  gd := d\nENDPROC"))
      << p.messages;
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(readDouble(p, p.globalAddress("gd")), 5.5);
}

// 4-byte floats hold single precision; the results are their bits.
TEST_P(Assignments, SinglePrecisionVariablesAndElements) {
  struct Case {
    const char* source;
    // Compared as a bit pattern, so no rounding on the host can hide a difference; 1.5 - 2.0 must
    // give 0xBF000000, the sign bit set on 0.5.
    uint32_t bits;
  } cases[] = {
      {"DEF g:FLOAT\nPROC f()\n  g := 1.5\n  g += 1.0\nENDPROC g\n", 0x40200000},  // 2.5
      {"PROC f()\n  DEF g:FLOAT\n  g := 1.5\n  g *= 3.0\nENDPROC g\n", 0x40900000},  // 4.5
      {"PROC f()\n  DEF p:PTR TO FLOAT\n  p := [0.5, 1.5]:FLOAT\n  p[1] -= 2.0\nENDPROC p[1]\n",
       0xBF000000},  // -0.5
  };
  for (const Case& c : cases) {
    RunResult r = runProc(c.source, "f", {}, GetParam());
    ASSERT_TRUE(r.ok()) << c.source << r.messages << emu::describe(r.call);
    EXPECT_EQ(r.r3, c.bits) << c.source;
  }
}

TEST_P(Assignments, WideVariablesAndElementsUse64BitOperations) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF w:WIDE, v:WIDE, q:PTR TO WIDE\nPROC f(n)\n  w := 5\n  w *= 1000000000\n"
                        "  w += 7\n  w SHL= n\n  v := -1\n  v SHR= n\n"
                        "  q := [0, 0]:WIDE\n  q[1] := 3\n  q[1] *= 1000000000\n  q[1] *= 10\nENDPROC q"))
      << p.messages;
  // The shift count arrives as an argument, so neither shift can be folded while compiling.
  emu::CallResult r = p.call("f", {3});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // 5000000007 already needs more than 32 bits; shifted by 3 it is 40000000056. A product or sum
  // cut to 32 bits would lose the upper word.
  EXPECT_EQ(read64(p, p.globalAddress("w")), uint64_t{(5ull * 1000000000ull + 7ull) << 3});
  // SHR= is logical on 64 bits too: three zeros enter at the top of -1.
  EXPECT_EQ(read64(p, p.globalAddress("v")), ~uint64_t{0} >> 3);
  // f returns q, and element 1 of a WIDE array starts 8 bytes in. Element 0 must still be zero,
  // which shows that the stores stayed within their element.
  EXPECT_EQ(read64(p, r.r0 + 8), 30000000000ull);
  EXPECT_EQ(read64(p, r.r0), 0u);
}

TEST_P(Assignments, IllegalModificationOfAFloat) {
  Program p(GetParam());
  EXPECT_FALSE(p.compile("PROC f()\n  DEF d:DOUBLE\n  d AND= 1\nENDPROC"));
  EXPECT_EQ(p.report(), "ERROR: illegal modification ");
  // The refused assignment stands on the third line of the source.
  EXPECT_NE(p.messages.find("Line 3: "), std::string::npos) << p.messages;
}

// f mixes an ordinary and a REG variable as targets and copies both to globals, where the test can
// read them; two(20) gives 21 and 40. g then takes four results straight into globals, overwriting
// ga and gb from the first call.
TEST_P(Assignments, MultipleAssignmentTakesEveryResult) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF ga, gb, gc, gd\n"
                        "PROC two(x)\nENDPROC x + 1, x * 2\n"
                        "PROC four(x)\nENDPROC x, x + 1, x + 2, x + 3\n"
                        "PROC f(x)\n  DEF a, b:REG LONG\n  a, b := two(x)\n  ga := a\n  gb := b\n"
                        "ENDPROC\n"
                        "PROC g(x)\n  ga, gb, gc, gd := four(x)\nENDPROC\n"))
      << p.messages;
  emu::CallResult r = p.call("f", {20});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(p.global("ga"), 21u);
  EXPECT_EQ(p.global("gb"), 40u);
  r = p.call("g", {7});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(p.global("ga"), 7u);
  EXPECT_EQ(p.global("gb"), 8u);
  EXPECT_EQ(p.global("gc"), 9u);
  EXPECT_EQ(p.global("gd"), 10u);
}

TEST_P(Assignments, MultipleAssignmentWithoutACall) {
  const char* sources[] = {
      "PROC f()\n  DEF a, b\n  a, b := 5\nENDPROC",
      // A call of an earlier statement does not count.
      "PROC two() IS 1, 2\nPROC f()\n  DEF a, b\n  two()\n  a, b := 5\nENDPROC",
  };
  // Each source gets a Program of its own, so the report read below belongs to this compile alone.
  for (const char* s : sources) {
    Program p(GetParam());
    EXPECT_FALSE(p.compile(s)) << s;
    EXPECT_EQ(p.report(), "ERROR: multiple assign error ") << s << "\n" << p.messages;
    EXPECT_NE(p.messages.find("a, b := 5"), std::string::npos) << p.messages;
  }
}

TEST_P(Assignments, AddressesOfVariablesAndLabels) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("DEF g\nSTATIC s = [1, 2]\n"
                        "PROC ofGlobal() IS {g}\n"
                        "PROC ofProc() IS {ofGlobal}\n"
                        "PROC ofData() IS {s}\n"
                        "PROC ofLocal()\n  DEF x, p\n  x := 5\n  p := {x}\n  PutLong(p, 9)\nENDPROC x\n"))
      << p.messages;
  emu::CallResult r = p.call("ofGlobal");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, p.globalAddress("g"));
  r = p.call("ofProc");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // A label's position is an offset into the code; codeAddress turns it into the address in the
  // emulated machine that {ofGlobal} must yield.
  EXPECT_EQ(r.r0, p.codeAddress(p.labelOffset("ofGlobal")));
  r = p.call("ofData");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, p.codeAddress(p.labelOffset("s")));
  // The address of s leads to the list's contents: the second LONG, 4 bytes in, is 2.
  EXPECT_EQ(p.machine().read32(r.r0 + 4), 2u);
  r = p.call("ofLocal");
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  // The 9 written through p must come back as x. A compiler that still trusted a register holding
  // the 5 stored earlier would return 5.
  EXPECT_EQ(r.r0, 9u);
}

TEST_P(Assignments, AddressRefusals) {
  struct Case {
    const char* source;
    const char* report;
  } cases[] = {
      {"PROC f()\n  DEF r:REG LONG\n  RETURN {r}\nENDPROC", "ERROR: not suitable for {} \"r\""},
      {"PROC f()\n  DEF d:REG DOUBLE\n  RETURN {d}\nENDPROC", "ERROR: not suitable for {} \"d\""},
      {"PROC f()\n  DEF x\n  RETURN {nowhere}\nENDPROC", "ERROR: unknown label \"nowhere\""},
  };
  for (const Case& c : cases) {
    Program p(GetParam());
    EXPECT_FALSE(p.compile(c.source)) << c.source;
    EXPECT_EQ(p.report(), c.report) << c.source << "\n" << p.messages;
    EXPECT_NE(p.messages.find("Line 3: "), std::string::npos) << c.source << "\n" << p.messages;
  }
}

// ppcTargetName supplies the suffix of each test's name, so a failure shows the target it happened
// on.
INSTANTIATE_TEST_SUITE_P(Ppc, Assignments, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
