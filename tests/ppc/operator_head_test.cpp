// The operator head: which PowerPC form the first operator of a chain
// takes (immediate fields, register forms, fused multiply-add), checked
// against GNU as with the register fields masked out, and the value each
// form computes under the harness on both PowerPC targets.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "ppc/gnu_as.h"

namespace qeltest::cg {
namespace {

// Register fields of D-form (rD, rA) and of X/XO-form (rD, rA, rB).
constexpr uint32_t kDMask = 0xFC00FFFF, kXMask = 0xFC0007FF;

// A pattern for one instruction whatever registers the compiler picks. The mask clears the
// register fields on both sides: addi 3,3,1 is 0x38630001 and becomes 0x38000001 under kDMask, the
// same as addi 0,0,1. A li is an addi with base 0, so the two cannot be told apart here.
struct Form {
  std::string asmText;  // with register 0 in every register field
  uint32_t mask;
};

// Looks for the form in the whole range of words it is given, at any position and without regard
// to order or to neighbouring instructions.
bool contains(const std::vector<uint32_t>& code, const Form& f) {
  std::vector<uint32_t> ref = assemblePpc({f.asmText});
  if (ref.size() != 1) {
    // Returning false would satisfy the checks for absent forms, so text that does not assemble to
    // exactly one word has to fail the test by itself.
    ADD_FAILURE() << "GNU as gave no word for " << f.asmText;
    return false;
  }
  uint32_t want = ref[0] & f.mask;
  for (uint32_t w : code)
    if ((w & f.mask) == want) return true;
  return false;
}

// One expression, the instructions its code must and must not contain, and a C++ function giving
// the value it must compute. Empty lists leave only the value to be checked.
struct HeadCase {
  const char* expr;                 // of a and b
  std::vector<Form> present;
  std::vector<Form> absent;
  std::function<int32_t(int32_t, int32_t)> host;
};

// Signed overflow is undefined in C++, whereas mullw keeps the low 32 bits, so the host works in
// unsigned numbers. For example 0x7FFFFFFF * 12 gives -12.
int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// INT32_MIN negates to itself, as with the neg instruction.
int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The rows sit on both sides of the limits of each form. Constants beyond 16 bits are split with a
// sign-adjusted low half: -70000 is -65536 - 4464, and 100000 is 131072 - 31072. Division by 8
// shifts and then adds the carry, which rounds towards zero: -7 shifts to -1 and addze makes it 0.
// Divisor 8192 still shifts, while 16384 and negative divisors use divw.
const std::vector<HeadCase>& headCases() {
  static const std::vector<HeadCase> cases = {
      {"a + 1", {{"addi 0,0,1", kDMask}}, {}, [](int32_t a, int32_t) { return wrapAdd(a, 1); }},
      {"a - 70000", {{"addi 0,0,-4464", kDMask}, {"addis 0,0,-1", kDMask}}, {},
       [](int32_t a, int32_t) { return wrapAdd(a, -70000); }},
      {"a * 12", {{"mulli 0,0,12", kDMask}}, {{"mullw 0,0,0", kXMask}}, [](int32_t a, int32_t) { return wrapMul(a, 12); }},
      {"a * 32767", {{"mulli 0,0,32767", kDMask}}, {}, [](int32_t a, int32_t) { return wrapMul(a, 32767); }},
      {"a * -32768", {{"mullw 0,0,0", kXMask}}, {{"mulli 0,0,-32768", kDMask}},
       [](int32_t a, int32_t) { return wrapMul(a, -32768); }},
      {"a * 100000", {{"li 0,-31072", kDMask}, {"addis 0,0,2", kDMask}, {"mullw 0,0,0", kXMask}}, {},
       [](int32_t a, int32_t) { return wrapMul(a, 100000); }},
      {"a AND 255", {{"andi. 0,0,255", kDMask}}, {}, [](int32_t a, int32_t) { return a & 255; }},
      {"a AND 65535", {{"andi. 0,0,65535", kDMask}}, {}, [](int32_t a, int32_t) { return a & 65535; }},
      {"a AND 65536", {{"and 0,0,0", kXMask}}, {{"andi. 0,0,0", 0xFC000000}}, [](int32_t a, int32_t) { return a & 65536; }},
      {"a OR 4660", {{"ori 0,0,4660", kDMask}}, {}, [](int32_t a, int32_t) { return a | 4660; }},
      {"a XOR 65537", {{"xor 0,0,0", kXMask}}, {}, [](int32_t a, int32_t) { return a ^ 65537; }},
      {"a / 1", {}, {{"divw 0,0,0", kXMask}}, [](int32_t a, int32_t) { return a; }},
      {"a / 8", {{"srawi 0,0,3", kDMask}, {"addze 0,0", kXMask}}, {{"divw 0,0,0", kXMask}},
       [](int32_t a, int32_t) { return a / 8; }},
      {"a / 8192", {{"srawi 0,0,13", kDMask}}, {}, [](int32_t a, int32_t) { return a / 8192; }},
      {"a / 16384", {{"divw 0,0,0", kXMask}}, {}, [](int32_t a, int32_t) { return a / 16384; }},
      {"a / -4", {{"divw 0,0,0", kXMask}}, {}, [](int32_t a, int32_t) { return a / -4; }},
      {"a / 10", {{"divw 0,0,0", kXMask}}, {}, [](int32_t a, int32_t) { return a / 10; }},
      {"a SHL 3", {{"rlwinm 0,0,3,0,28", kDMask}}, {}, [](int32_t a, int32_t) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 3); }},
      {"a SHR 3", {{"rlwinm 0,0,29,3,31", kDMask}}, {}, [](int32_t a, int32_t) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> 3); }},
      {"a >> 3", {{"srawi 0,0,3", kDMask}}, {}, [](int32_t a, int32_t) { return a >> 3; }},
      // Constant shift counts of 0 and of 32 and more give what the
      // register forms give.
      {"a SHL 0", {}, {}, [](int32_t a, int32_t) { return a; }},
      {"a SHL 32", {}, {}, [](int32_t, int32_t) { return 0; }},
      {"a SHR 33", {}, {}, [](int32_t, int32_t) { return 0; }},
      {"a >> 40", {}, {}, [](int32_t a, int32_t) { return a < 0 ? -1 : 0; }},
      {"a AND Not b", {{"andc 0,0,0", kXMask}}, {}, [](int32_t a, int32_t b) { return a & ~b; }},
      {"a - b", {{"subf 0,0,0", kXMask}}, {}, [](int32_t a, int32_t b) { return wrapAdd(a, wrapNeg(b)); }},
      {"a * b", {{"mullw 0,0,0", kXMask}}, {}, [](int32_t a, int32_t b) { return wrapMul(a, b); }},
      {"a SHL b", {{"slw 0,0,0", kXMask}}, {}, [](int32_t a, int32_t b) { return (b & 63) >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); }},
      {"-a + b", {{"neg 0,0", kXMask}}, {}, [](int32_t a, int32_t b) { return wrapAdd(wrapNeg(a), b); }},
      {"Not a", {{"nor 0,0,0", kXMask}}, {}, [](int32_t a, int32_t) { return ~a; }},
      {"Abs a", {}, {}, [](int32_t a, int32_t) { return a < 0 ? wrapNeg(a) : a; }},
      // A prefix on the second operand takes the general form.
      {"a + -b", {}, {}, [](int32_t a, int32_t b) { return wrapAdd(a, wrapNeg(b)); }},
      // The head's destination stays reserved while the tail goes on.
      {"a * 3 + (b * 5) - 7", {{"mulli 0,0,3", kDMask}}, {},
       [](int32_t a, int32_t b) { return wrapAdd(wrapAdd(wrapMul(a, 3), wrapMul(b, 5)), -7); }},
  };
  return cases;
}

class OperatorHeadTest : public ::testing::TestWithParam<int> {};

TEST_P(OperatorHeadTest, IntegerForms) {
  // The pairs include both ends of the signed range and, for the shift by b, counts of 31, 32 and
  // -1. The last counts as 63 in slw, which looks at six bits, so the result is 0.
  const std::vector<std::pair<int32_t, int32_t>> values = {
      {0, 0}, {1, 2}, {-1, 3}, {0x7FFFFFFF, 5}, {INT32_MIN, 7}, {-100001, 31}, {12345, 32}, {-7, -1}};
  for (const HeadCase& c : headCases()) {
    Program p(GetParam());
    std::string src = std::string("PROC f(a, b) IS ") + c.expr + "\n";
    ASSERT_TRUE(p.compile(src)) << src << p.messages;
    // The absent forms are searched for in this same range, so it must hold no code besides that
    // of the one procedure.
    std::vector<uint32_t> code = p.words(p.labelOffset("f"), p.mainEnd());
    for (const Form& f : c.present) EXPECT_TRUE(contains(code, f)) << c.expr << ": " << f.asmText;
    for (const Form& f : c.absent) EXPECT_FALSE(contains(code, f)) << c.expr << ": " << f.asmText;
    for (auto [a, b] : values) {
      // Code is generated once per expression and then called with every pair, so the form checks
      // and the value checks look at the same code.
      emu::CallResult r = p.call("f", {static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
      ASSERT_TRUE(r.ok()) << c.expr << emu::describe(r);
      EXPECT_EQ(static_cast<int32_t>(r.r0), c.host(a, b)) << c.expr << " a=" << a << " b=" << b;
    }
  }
}

// Floats pass to and from the compiled code as their single-precision bits; 1.5 travels as
// 0x3FC00000.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The mask 0xFC00003F keeps the main opcode, the short extended opcode and the record bit. The
// expected forms are the double-precision ones; fmadds, with its other main opcode, would not
// match. Dividing by 4.0 may become a multiplication because 0.25 is exact.
TEST_P(OperatorHeadTest, FloatForms) {
  struct FloatCase {
    const char* expr;
    std::vector<Form> present;
    std::vector<Form> absent;
    std::function<float(float, float, float)> host;
  } cases[] = {
      {"!x * y + z", {{"fmadd 0,0,0,0", 0xFC00003F}}, {}, [](float x, float y, float z) { return x * y + z; }},
      {"!x * y - z", {{"fmsub 0,0,0,0", 0xFC00003F}}, {}, [](float x, float y, float z) { return x * y - z; }},
      {"!x / 4.0", {{"fmul 0,0,0", 0xFC00003F}}, {{"fdiv 0,0,0", 0xFC00003F}},
       [](float x, float, float) { return x * 0.25f; }},
      {"!x / y", {{"fdiv 0,0,0", 0xFC00003F}}, {}, [](float x, float y, float) { return x / y; }},
      {"!x - y", {}, {}, [](float x, float y, float) { return x - y; }},
      {"!-x", {}, {}, [](float x, float, float) { return -x; }},
      {"!Abs x", {}, {}, [](float x, float, float) { return x < 0 ? -x : x; }},
  };
  for (const auto& c : cases) {
    Program p(GetParam());
    std::string src = std::string("PROC f(x, y, z) IS ") + c.expr + "\n";
    ASSERT_TRUE(p.compile(src)) << src << p.messages;
    std::vector<uint32_t> code = p.words(p.labelOffset("f"), p.mainEnd());
    for (const Form& f : c.present) EXPECT_TRUE(contains(code, f)) << c.expr << ": " << f.asmText;
    for (const Form& f : c.absent) EXPECT_FALSE(contains(code, f)) << c.expr << ": " << f.asmText;
    // These values give exact products, quotients and sums, such as 1.5 * 2.0 + 0.25 = 3.25. A
    // fused multiply-add, which rounds once, therefore agrees with the host, which may round
    // twice.
    for (auto [x, y, z] : {std::tuple{1.5f, 2.0f, 0.25f}, std::tuple{-3.0f, 0.5f, 7.0f}}) {
      emu::CallResult r = p.call("f", {bits(x), bits(y), bits(z)});
      ASSERT_TRUE(r.ok()) << c.expr << emu::describe(r);
      EXPECT_EQ(r.r0, bits(c.host(x, y, z))) << c.expr;
    }
  }
}

// 64-bit mode: the first operand in a 64-bit slot, a prefix applied there,
// the rest of the chain in the tail; "@" at the end gives the low word.
TEST_P(OperatorHeadTest, WideForms) {
  struct WideCase {
    const char* expr;
    // The 32-bit arguments are sign-extended on the way into the host function. Its results fit 64
    // bits for the values below, so plain operators do here without the wrapping helpers.
    std::function<int64_t(int64_t, int64_t)> host;
  } cases[] = {
      {"@a * b @", [](int64_t a, int64_t b) { return a * b; }},
      {"@-a * b @", [](int64_t a, int64_t b) { return -a * b; }},
      {"@Not a @", [](int64_t a, int64_t) { return ~a; }},
      {"@Abs a @", [](int64_t a, int64_t) { return a < 0 ? -a : a; }},
      {"@a + b - 1 @", [](int64_t a, int64_t b) { return a + b - 1; }},
  };
  for (const auto& c : cases) {
    Program p(GetParam());
    std::string src = std::string("PROC f(a, b) IS ") + c.expr + "\n";
    ASSERT_TRUE(p.compile(src)) << src << p.messages;
    // INT32_MIN shows the wider arithmetic: its negation is 2147483648 in 64 bits, and times 3
    // that is 0x180000000, whose low word is 0x80000000.
    for (auto [a, b] : {std::pair<int32_t, int32_t>{3, 5}, {-7, 100000}, {INT32_MIN, 3}, {0x7FFFFFFF, -2}}) {
      emu::CallResult r = p.call("f", {static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
      ASSERT_TRUE(r.ok()) << c.expr << emu::describe(r);
      EXPECT_EQ(r.r0, static_cast<uint32_t>(c.host(a, b))) << c.expr << " a=" << a << " b=" << b;
    }
  }
}

// The name function has to give each target a distinct name of letters, digits or underscores, as
// GoogleTest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(Targets, OperatorHeadTest, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
