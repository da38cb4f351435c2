// The PowerPC dispatchers run under the harness and compared with host
// arithmetic over the edge values: every integer operation in its register
// and immediate forms, the set-from-comparison code and its fusion into a
// branch, the float operations and conversions, and the 64-bit operations
// on frame slots.
#include <bit>
#include <cmath>
#include <optional>

#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "ppc/backend_fixture.h"

namespace qeltest::ppcback {
namespace {

using namespace qel;
using I32 = int32_t;
using I64 = int64_t;
using U32 = uint32_t;
using emu::Arg;

// The values sit on the borders where encodings change: 0x7FFF and -0x8000 are the last that fit a
// signed 16-bit field, 0x8000 and -0x8001 the first that do not, 0xFFFF is the last unsigned one,
// and 0x7FFFFFFF and INT32_MIN are where 32-bit arithmetic wraps.
const std::vector<I32> kEdges = {0,      1,       -1,      0x7FFFFFFF, INT32_MIN, 0x7FFF, 0x8000,
                                 0xFFFF, 0x10000, -0x8000, -0x8001,    12345,     -7};
// These stand as right operands inside the instructions, so powers of two for multiply and divide
// and the shift counts around 32 and 64 join the 16-bit borders.
const std::vector<I32> kConstants = {0,  1,     -1,     0x7FFFFFFF, INT32_MIN, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                     32767, -32768, 65535, 65536, 2, 8192, 16384, 31, 32, 33, 63, 64, -3, 10};

// What the register form of each operation gives (a op b), or nothing when
// the host has no defined result.
std::optional<U32> host(I32 iid, I32 a, I32 b) {
  // Arithmetic is done on unsigned copies because signed overflow is undefined in C++, while the
  // machine wraps: 0x7FFFFFFF + 1 has to give 0x80000000 here.
  U32 ua = static_cast<U32>(a), ub = static_cast<U32>(b);
  // PowerPC word shifts look at the low six bits of the count, so 33 shifts everything out, 64
  // counts as 0 and leaves the value alone, and -1 counts as 63. A C++ shift of a 32-bit value by
  // 32 or more is undefined, hence the separate answers for n >= 32 below.
  int n = b & 63;
  switch (iid) {
    case iid_mul: return ua * ub;
    case iid_div:
      // Both cases are also undefined for the divw instruction, so there is nothing to compare and
      // the callers skip the pair.
      if (b == 0 || (a == INT32_MIN && b == -1)) return std::nullopt;
      return static_cast<U32>(a / b);
    case iid_shr: return n >= 32 ? 0 : ua >> n;
    case iid_shl: return n >= 32 ? 0 : ua << n;
    // A count of 32 or more leaves only copies of the sign bit: -7 shifted by 40 gives -1, and
    // 12345 gives 0.
    case iid_asr: return static_cast<U32>(n >= 32 ? a >> 31 : a >> n);
    case iid_add: return ua + ub;
    case iid_sub: return ua - ub;
    case iid_or: return ua | ub;
    case iid_and: return ua & ub;
    case iid_xor: return ua ^ ub;
  }
  // An operation without a case ends here, and the callers skip empty results without complaint.
  // An entry added to kBinary therefore needs its own case above, or its loop checks nothing.
  return std::nullopt;
}

// The operands are 64 bits wide so that one function serves the word tests, whose values arrive
// sign-extended, and the slot tests. The comparison is signed in both.
bool holds(I32 cond, I64 a, I64 b) {
  switch (cond) {
    case condEq: return a == b;
    case condNe: return a != b;
    case condLt: return a < b;
    case condGt: return a > b;
    case condLe: return a <= b;
    default: return a >= b;
  }
}

// Each entry is run in register form and in constant form, with host() giving the expected value
// for both.
const I32 kBinary[] = {iid_mul, iid_div, iid_shr, iid_shl, iid_asr, iid_add, iid_sub, iid_or, iid_and, iid_xor};
const I32 kConds[] = {condEq, condNe, condLt, condGt, condLe, condGe};

class Dispatch : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // The exact-code tests repeat this call before each table entry, because their expected
    // instructions name fixed scratch registers such as r9 and so need the same starting state
    // every time.
    cg->resetObtainStart();
  }
};

TEST_F(Dispatch, IntegerOperationsInRegisterForm) {
  for (I32 iid : kBinary) {
    // The second operand pair is both left operand and destination, so this emits r3 := r3 op r4.
    // With a in r3 and b in r4, iid_sub on 5 and 3 leaves 2 in r3, which the harness returns as
    // r0.
    uint32_t fn = function([&] { cg->dispatcher(iid, opGPR, 4, opGPR, 3, 0, 0, 0); });
    for (I32 a : kEdges) {
      for (I32 b : kEdges) {
        std::optional<U32> want = host(iid, a, b);
        if (!want) continue;
        EXPECT_EQ(call(fn, {a, b}).r0, *want) << "iid " << iid << ": " << a << ", " << b;
      }
    }
  }
}

TEST_F(Dispatch, IntegerOperationsWithConstantsMatchTheRegisterForm) {
  for (I32 iid : kBinary) {
    for (I32 c : kConstants) {
      // The constant becomes part of the instructions, so every pair of operation and constant
      // needs its own function. Only the left operand is still passed at run time.
      uint32_t fn = function([&] { cg->dispatcher(iid, opIMM, c, opGPR, 3, 0, 0, 0); });
      for (I32 a : kEdges) {
        std::optional<U32> want = host(iid, a, c);
        if (!want) continue;
        EXPECT_EQ(call(fn, {a}).r0, *want) << "iid " << iid << ": " << a << ", constant " << c;
      }
    }
  }
  // Constants that do not fit an immediate field take a scratch register. After all the emissions
  // above no register may still be counted as in use, so a path that forgets to release one shows
  // up here.
  for (int i = 0; i < kRegUseEntries; ++i) EXPECT_EQ(codeState.regusetab[i].useCount, 0) << i;
}

// Pins the exact instructions. addi sign-extends its field, so a low half of 0x8000 or more is
// compensated in the high half: 100000 is 0x186A0, built as -31072 plus 2 * 65536. ori
// zero-extends, so 0x12345 splits plainly into 0x2345 and 1.
TEST_F(Dispatch, ConstantFieldsAndTheirLimits) {
  // A right shift by 3 is a left rotation by 32 - 3 = 29 with the top three bits masked off.
  // Dividing by 8 needs addze after srawi to round towards zero: -7 shifted by 3 gives -1 with the
  // carry set, and adding the carry gives 0.
  struct Case {
    I32 iid, c;
    std::vector<std::string> as;
  } cases[] = {
      {iid_mul, 10, {"mulli 3,3,10"}},
      {iid_mul, -32768, {"mulli 3,3,-32768"}},
      {iid_mul, 100000, {"addi 9,0,-31072", "addis 9,9,2", "mullw 3,3,9"}},
      {iid_and, 0xFF, {"andi. 3,3,255"}},
      {iid_and, 0x10000, {"li 9,0", "addis 9,9,1", "and 3,3,9"}},
      {iid_or, 0x12345, {"ori 3,3,0x2345", "oris 3,3,1"}},
      {iid_shl, 3, {"rlwinm 3,3,3,0,28"}},
      {iid_shr, 3, {"rlwinm 3,3,29,3,31"}},
      {iid_shr, 0, {}},
      {iid_shl, 32, {"li 3,0"}},
      {iid_asr, 40, {"srawi 3,3,31"}},
      {iid_div, 8, {"srawi 9,3,3", "addze 9,9", "mr 3,9"}},
      {iid_add, 0x8000, {"addi 3,3,-32768", "addis 3,3,1"}},
  };
  for (const Case& c : cases) {
    cg->resetObtainStart();
    // The code is compared word for word and not run, so a different sequence with the same result
    // fails here too. The previous test covers the results.
    EXPECT_EQ(emitted([&] { cg->dispatcher(c.iid, opIMM, c.c, opGPR, 3, 0, 0, 0); }), assemblePpc(c.as))
        << c.iid << " " << c.c;
  }
}

TEST_F(Dispatch, UnaryOperations) {
  // The unary operations take their register in the first operand pair and leave the result in it.
  uint32_t neg = function([&] { cg->dispatcher(iid_neg, opGPR, 3, 0, 0, 0, 0, 0); });
  uint32_t inv = function([&] { cg->dispatcher(iid_not, opGPR, 3, 0, 0, 0, 0, 0); });
  uint32_t abs = function([&] { cg->dispatcher(iid_abs, opGPR, 3, 0, 0, 0, 0, 0); });
  for (I32 a : kEdges) {
    U32 ua = static_cast<U32>(a);
    // The unsigned subtraction wraps, so INT32_MIN negates to itself. The absolute value below has
    // the same edge: INT32_MIN stays 0x80000000.
    EXPECT_EQ(call(neg, {a}).r0, 0u - ua) << a;
    EXPECT_EQ(call(inv, {a}).r0, ~ua) << a;
    EXPECT_EQ(call(abs, {a}).r0, a < 0 ? 0u - ua : ua) << a;
  }
}

TEST_F(Dispatch, SetFromComparisonGivesMinusOneOrZero) {
  for (I32 cond : kConds) {
    // r3 := (r4 cond r3), and with a constant: (c cond r3).
    uint32_t regs = function([&] { cg->dispatcher(iid_sicreg, opGPR, 4, 0, 0, cond, 3, 0); });
    for (I32 a : kEdges) {
      for (I32 b : kEdges) {
        // The first argument lands in r3, which is the right side of the comparison, so the
        // operands are swapped for holds(). With a = 1 and b = 0, condLt asks whether 0 < 1 and
        // the result is -1.
        EXPECT_EQ(static_cast<I32>(call(regs, {a, b}).r0), holds(cond, b, a) ? -1 : 0)
            << b << " cond " << cond << " " << a;
      }
    }
    // 0x7FFF and -0x8000 still fit the signed field of a compare immediate; 0x12345 and INT32_MIN
    // do not.
    for (I32 c : {0, 1, -1, 0x7FFF, -0x8000, 0x12345, INT32_MIN}) {
      uint32_t imm = function([&] { cg->dispatcher(iid_sicreg, opIMM, c, 0, 0, cond, 3, 0); });
      for (I32 a : kEdges) {
        EXPECT_EQ(static_cast<I32>(call(imm, {a}).r0), holds(cond, c, a) ? -1 : 0) << c << " cond " << cond << " " << a;
      }
    }
  }
}

TEST_F(Dispatch, ComparisonTestedAtOnceBecomesOneCompareAndBranch) {
  for (I32 cond : kConds) {
    for (I32 when : {condNe, condEq}) {  // branch on true, on false
      size_t from = codeSize();
      uint32_t fn = function([&] {
        cg->dispatcher(iid_sicreg, opGPR, 4, 0, 0, cond, 3, 0);
        Label* yes = newLabel();
        // The boolean in r3 is -1 or 0, so comparing it with 0 under condNe branches when the
        // comparison held, and under condEq when it did not.
        cg->dispatcher(iid_bic, opGPR, 3, opIMM, 0, when, reinterpret_cast<intptr_t>(yes), 0);
        ppcAddi(3, 0, 0);
        // Jumps two words ahead, past the single instruction at the label, so falling through
        // returns 0 and taking the branch returns 1. The other branch tests use the same tail.
        ppcB(2, 0, 0);
        setLabelHere(yes);
        ppcAddi(3, 0, 1);
      });
      std::vector<uint32_t> words = wordsFrom(from);
      // Entry (3 words), the compare, the branch, li, b, li, exit (4).
      ASSERT_EQ(words.size(), 12u) << cond;
      // The top six bits of a word are its primary opcode. Index 3 is the first word after the
      // three entry words.
      EXPECT_EQ(words[3] >> 26, 31u) << "cmpw";
      EXPECT_EQ(words[4] >> 26, 16u) << "bc";
      for (I32 a : kEdges) {
        for (I32 b : kEdges) {
          // Under condEq the outcome is inverted: for condLt with b = 0 and a = 1 the comparison
          // holds, so the branch is not taken and the function returns 0.
          bool taken = holds(cond, b, a) == (when == condNe);
          EXPECT_EQ(call(fn, {a, b}).r0, taken ? 1u : 0u) << b << " cond " << cond << " " << a << " when " << when;
        }
      }
    }
  }
  // A label between the two keeps the set-from-comparison code.
  size_t from = codeSize();
  cg->dispatcher(iid_sicreg, opGPR, 4, 0, 0, condLt, 3, 0);
  size_t afterSet = codeSize();
  // Once a label stands here, control may arrive with an r3 that the comparison did not set, so
  // the pending comparison must be forgotten and r3 really tested.
  codeState.compareFusion->iid = 0;  // what placing a label does
  Label* l = newLabel();
  cg->dispatcher(iid_bic, opGPR, 3, opIMM, 0, condNe, reinterpret_cast<intptr_t>(l), 0);
  // Two instructions of four bytes: the compare of r3 with 0 and the conditional branch. The next
  // check shows that the longer code computing the boolean was left in place before them.
  EXPECT_EQ(codeSize() - afterSet, 8u);
  EXPECT_GT(afterSet - from, 8u);
}

TEST_F(Dispatch, FloatComparisonsAreNeverFused) {
  cg->dispatcher2(iid_fsicreg, opFREG, 2, 0, 0, condLt, 3, 3);  // float register f3, boolean in r3
  size_t after = codeSize();
  Label* l = newLabel();
  cg->dispatcher(iid_bic, opGPR, 3, opIMM, 0, condNe, reinterpret_cast<intptr_t>(l), 0);
  EXPECT_EQ(codeSize() - after, 8u);  // cmpwi r3,0 and bc behind the kept code
}

TEST_F(Dispatch, CompareAndBranchOfTwoRegisters) {
  for (I32 cond : kConds) {
    uint32_t fn = function([&] {
      Label* yes = newLabel();
      // The first operand is the left side, so r3 cond r4 matches holds(cond, a, b) without
      // swapping the arguments.
      cg->dispatcher(iid_bic, opGPR, 3, opGPR, 4, cond, reinterpret_cast<intptr_t>(yes), 0);
      ppcAddi(3, 0, 0);
      ppcB(2, 0, 0);
      setLabelHere(yes);
      ppcAddi(3, 0, 1);
    });
    for (I32 a : kEdges) {
      for (I32 b : kEdges) EXPECT_EQ(call(fn, {a, b}).r0, holds(cond, a, b) ? 1u : 0u) << a << " " << cond << " " << b;
    }
  }
}

TEST_F(Dispatch, FloatOperationsAndConversions) {
  // None of the values is a NaN, so every pair is less, equal or greater. The two of size 3e9 lie
  // outside the 32-bit integer range and are therefore not reused for the conversion to integer.
  const std::vector<double> values = {0.0, 1.0, -1.0, 0.5, -2.25, 3e9, -3e9, 1e-3, 12345.678};
  struct Op {
    I32 iid;
    std::function<double(double, double)> f;
  } ops[] = {
      {iid_fadd, [](double a, double b) { return a + b; }},
      {iid_fsub, [](double a, double b) { return a - b; }},
      {iid_fmul, [](double a, double b) { return a * b; }},
      {iid_fdiv, [](double a, double b) { return a / b; }},
  };
  for (const Op& op : ops) {
    // As with integers, the second pair is left operand and destination: f1 := f1 op f2. Results
    // are compared exactly, since host and target both work on IEEE doubles.
    uint32_t fn = function([&] { cg->dispatcher2(op.iid, opFREG, 2, opFREG, 1, 0, 0, 0); });
    for (double a : values) {
      for (double b : values) {
        if (op.iid == iid_fdiv && b == 0) continue;
        EXPECT_EQ(call(fn, {Arg::real(a), Arg::real(b)}).f1, op.f(a, b)) << a << " " << b;
      }
    }
  }
  // iid_fneg takes its register in the first operand pair, iid_fabs in the second; both work on f1
  // in place.
  uint32_t neg = function([&] { cg->dispatcher2(iid_fneg, 0, 1, 0, 0, 0, 0, 0); });
  uint32_t abs = function([&] { cg->dispatcher2(iid_fabs, 0, 0, opFREG, 1, 0, 0, 0); });
  for (double a : values) {
    EXPECT_EQ(call(neg, {Arg::real(a)}).f1, -a);
    EXPECT_EQ(call(abs, {Arg::real(a)}).f1, std::fabs(a));
  }
  // i2f leaves its source register as it was; f2i truncates and keeps f1.
  uint32_t i2f = function([&] { cg->dispatcher2(iid_i2f, opGPR, 3, opFREG, 1, 0, 0, 0); });
  // A double holds every 32-bit integer exactly, so equality is the right check even for
  // 0x7FFFFFFF and INT32_MIN.
  for (I32 a : kEdges) {
    emu::CallResult r = call(i2f, {a});
    EXPECT_EQ(r.f1, static_cast<double>(a)) << a;
    EXPECT_EQ(static_cast<I32>(r.r0), a) << a;
  }
  uint32_t f2i = function([&] { cg->dispatcher2(iid_f2i, opFREG, 1, opGPR, 3, 0, 0, 0); });
  // All inputs are inside the int32_t range after truncation, which also keeps the host's cast
  // defined. 2.5 must give 2 and -2.5 must give -2, so rounding down or to nearest would fail.
  for (double a : {0.0, 0.9, -0.9, 2.5, -2.5, 2147483647.0, -2147483648.0, 1e6 + 0.75}) {
    emu::CallResult r = call(f2i, {Arg::real(a)});
    EXPECT_EQ(static_cast<I32>(r.r0), static_cast<I32>(std::trunc(a))) << a;
    EXPECT_EQ(r.f1, a);
  }
  for (I32 cond : kConds) {
    uint32_t fn = function([&] { cg->dispatcher2(iid_fsicreg, opFREG, 2, 0, 0, cond, 1, 3); });
    for (double a : values) {
      for (double b : values) {
        // The order of the two doubles is reduced to 1, -1 or 0 and compared with 0, because
        // holds() takes integers. For b = 0.5 and a = 1.0 that is -1, so condLt gives -1 and
        // condGe gives 0.
        EXPECT_EQ(static_cast<I32>(call(fn, {Arg::real(a), Arg::real(b)}).r0),
                  holds(cond, b > a ? 1 : b < a ? -1 : 0, 0) ? -1 : 0)
            << b << " cond " << cond << " " << a;
      }
    }
  }
}

TEST_F(Dispatch, PushPopAddressesAndJumps) {
  Variable* v = local(0x40, 4);
  // With this size set, the expected displacement from r13 is the offset minus 0x300: 0x20 gives
  // -736, while 0x9000 gives 0x8d00, which is too large for a signed 16-bit field and needs an
  // addis of 1 to make up for the negative low half.
  parseState.dataBufSize = 0x100;
  struct Case {
    const char* what;
    std::function<void()> emit;
    std::vector<std::string> as;
  } cases[] = {
      {"push a register, pop it back", [&] {
         // Pushing does not move r1. The position is tracked at compile time in pushOffset, so the
         // first push goes to frame offset 0x200, which is kD64Base.
         cg->dispatcher(iid_push, opGPR, 5, 0, 0, 4, 0, 0);
         cg->dispatcher(iid_pop, opGPR, 6, 0, 0, 4, 0, 0);
       }, {"stw 5,0x200(1)", "lwz 6,0x200(1)"}},
      {"push a variable and a double, pop into memory", [&] {
         // Memory operands pass through r12 for words and f0 for doubles. The double lies directly
         // behind the word at 0x204, with no alignment gap, and the pops must come in reverse
         // order with the same sizes.
         cg->dispatcher(iid_push, opVAR, rec(v), 0, 0, 4, 0, 0);
         cg->dispatcher(iid_push, opFREG, 3, 0, 0, 8, 0, 0);
         cg->dispatcher(iid_pop, opD64, 0x1f8, 0, 0, 8, 0, 0);
         cg->dispatcher(iid_pop, opVAR, rec(v), 0, 0, 4, 0, 0);
       }, {"lwz 12,0x40(1)", "stw 12,0x200(1)", "stfd 3,0x204(1)", "lfd 0,0x204(1)", "stfd 0,0x1f8(1)",
           "lwz 12,0x200(1)", "stw 12,0x40(1)"}},
      {"address of a local", [&] { cg->dispatcher(iid_varaddr, 0, rec(v), 0, 4, 0, 0, 0); }, {"addi 4,1,0x40"}},
      {"address of data", [&] { cg->dispatcher(iid_dataaddr, 0, 0x20, 0, 4, 0, 0, 0); }, {"addi 4,13,-736"}},
      {"address of far data", [&] { cg->dispatcher(iid_dataaddr, 0, 0x9000, 0, 4, 0, 0, 0); },
       {"addi 4,13,0x8d00-0x10000", "addis 4,4,1"}},
      {"add a constant", [&] { cg->dispatcher(iid_addimm, 0, 7, 0, 0x12345, 0, 0, 0); },
       {"addi 7,7,0x2345", "addis 7,7,1"}},
      {"jump through a register", [&] { cg->dispatcher(iid_jumpreg, 0, 9, 0, 0, 0, 0, 0); }, {"mtctr 9", "bctr"}},
      {"call through a register", [&] { cg->dispatcher(iid_callreg, 0, 9, 0, 0, 0, 0, 0); }, {"mtctr 9", "bctrl"}},
      {"return outside a procedure's labels", [&] { cg->dispatcher(iid_return, 0, 0, 0, 0, 0, 0, 0); }, {"blr"}},
  };
  for (const Case& c : cases) {
    cg->resetObtainStart();
    EXPECT_EQ(emitted(c.emit), assemblePpc(c.as)) << c.what;
    // Pushes and pops balance in every case. The next one relies on it, since its expected offsets
    // start at 0x200 again.
    EXPECT_EQ(cg->pushOffset, kD64Base) << c.what;
  }
  // Popping more than was pushed.
  EXPECT_EQ(raised([&] { cg->dispatcher(iid_pop, opGPR, 3, 0, 0, 4, 0, 0); }), "ERR");
  // The sink appends every report to messages, so the text is searched for and not compared as a
  // whole.
  EXPECT_NE(messages.find("poped too far"), std::string::npos) << messages;
  // An unknown operation has to raise in each of the three dispatchers instead of silently
  // emitting nothing.
  EXPECT_EQ(raised([&] { cg->dispatcher(99, 0, 0, 0, 0, 0, 0, 0); }), "ERR");
  EXPECT_EQ(raised([&] { cg->dispatcher2(99, 0, 0, 0, 0, 0, 0, 0); }), "ERR");
  EXPECT_EQ(raised([&] { cg->dispatcher3(99, 0, 0, 0, 0, 0, 0, 0); }), "ERR");
  EXPECT_NE(messages.find("dispatcher3() iid=?"), std::string::npos) << messages;
}

// ---- 64 bits -------------------------------------------------------------------------

const std::vector<I64> kWide = {0,           1,           -1,          0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                0x100000000, -0x80000000, -0x100000000, INT64_MAX,  INT64_MIN,  0x7FFF,
                                0x8000,      0xFFFF,      0x10000,     -12345678901LL};
constexpr int32_t kA = 0x1c0, kB = 0x1c8;  // slots the allocator hands out last

// Pairs are big-endian, with the high word in the first register: r3 = 1 and r4 = 0 is
// 0x100000000. Combining them unsigned keeps the low word from being sign-extended over the high
// one.
I64 wideOf(const emu::CallResult& r) { return static_cast<I64>((static_cast<uint64_t>(r.r0) << 32) | r.r1); }

class Dispatch64 : public Dispatch {
 protected:
  // a in r3:r4 into slot A, b in r5:r6 into slot B; body; A back in r3:r4.
  uint32_t wide(const std::function<void()>& body) {
    // The operands are stored to the slots first because the operations under test work on frame
    // memory. Both pairs are always stored, so callers of unary operations still pass a zero for
    // b.
    return function([&] {
      cg->x2rto(3, opD64, kA);
      cg->x2rto(5, opD64, kB);
      body();
      cg->tox2r(opD64, kA, 3);
    });
  }
};

TEST_F(Dispatch64, ArithmeticOnSlots) {
  struct Op {
    I32 iid;
    std::function<uint64_t(uint64_t, uint64_t)> f;
  } ops[] = {
      {iid_addd64, [](uint64_t a, uint64_t b) { return a + b; }},
      {iid_subd64, [](uint64_t a, uint64_t b) { return a - b; }},
      {iid_muld64, [](uint64_t a, uint64_t b) { return a * b; }},
      {iid_andd64, [](uint64_t a, uint64_t b) { return a & b; }},
      {iid_ord64, [](uint64_t a, uint64_t b) { return a | b; }},
      {iid_xord64, [](uint64_t a, uint64_t b) { return a ^ b; }},
  };
  for (const Op& op : ops) {
    // Slot A is left operand and destination, slot B only a source. Subtraction therefore gives a
    // - b, and the final load of A picks up the result.
    uint32_t fn = wide([&] { cg->dispatcher3(op.iid, opD64, kB, opD64, kA, 0, 0, 0); });
    for (I64 a : kWide) {
      for (I64 b : kWide) {
        EXPECT_EQ(static_cast<uint64_t>(wideOf(call(fn, {Arg::wide(a), Arg::wide(b)}))),
                  op.f(static_cast<uint64_t>(a), static_cast<uint64_t>(b)))
            << op.iid << ": " << a << ", " << b;
      }
    }
  }
  uint32_t neg = wide([&] { cg->dispatcher3(iid_negd64, opD64, kA, 0, 0, 0, 0, 0); });
  uint32_t inv = wide([&] { cg->dispatcher3(iid_notd64, opD64, kA, 0, 0, 0, 0, 0); });
  uint32_t abs = wide([&] { cg->dispatcher3(iid_absd64, opD64, kA, 0, 0, 0, 0, 0); });
  for (I64 a : kWide) {
    uint64_t ua = static_cast<uint64_t>(a);
    EXPECT_EQ(static_cast<uint64_t>(wideOf(call(neg, {Arg::wide(a), Arg::wide(0)}))), 0 - ua) << a;
    EXPECT_EQ(static_cast<uint64_t>(wideOf(call(inv, {Arg::wide(a), Arg::wide(0)}))), ~ua) << a;
    EXPECT_EQ(static_cast<uint64_t>(wideOf(call(abs, {Arg::wide(a), Arg::wide(0)}))), a < 0 ? 0 - ua : ua) << a;
  }
  // A constant right operand is put into a slot first.
  uint32_t addc = wide([&] { cg->dispatcher3(iid_addd64, opIMM, -2, opD64, kA, 0, 0, 0); });
  // The constant has to be sign-extended into the high word: 1 + -2 is -1, whereas a zero high
  // word would give 0xFFFFFFFF.
  EXPECT_EQ(wideOf(call(addc, {Arg::wide(1), Arg::wide(0)})), -1);
}

TEST_F(Dispatch64, ComparisonsAndConversions) {
  for (I32 cond : kConds) {
    uint32_t set = function([&] {
      cg->x2rto(3, opD64, kA);
      cg->x2rto(5, opD64, kB);
      // The right operand's slot and the result register travel in the last two arguments, the
      // condition in the one before them.
      cg->dispatcher3(iid_sicd64, opD64, kA, 0, 0, cond, kB, 3);
    });
    uint32_t branch = function([&] {
      cg->x2rto(3, opD64, kA);
      cg->x2rto(5, opD64, kB);
      Label* yes = newLabel();
      cg->dispatcher(iid_bic, opD64, kA, opD64, kB, cond, reinterpret_cast<intptr_t>(yes), 0);
      ppcAddi(3, 0, 0);
      ppcB(2, 0, 0);
      setLabelHere(yes);
      ppcAddi(3, 0, 1);
    });
    // Pairs such as 0x7FFFFFFF and 0x80000000 have equal high words, so the low words decide and
    // must be compared unsigned; a signed comparison would reverse their order. The high words
    // must be compared signed, as 1 against -1 shows.
    for (I64 a : kWide) {
      for (I64 b : kWide) {
        EXPECT_EQ(static_cast<I32>(call(set, {Arg::wide(a), Arg::wide(b)}).r0), holds(cond, a, b) ? -1 : 0)
            << a << " cond " << cond << " " << b;
        EXPECT_EQ(call(branch, {Arg::wide(a), Arg::wide(b)}).r0, holds(cond, a, b) ? 1u : 0u)
            << a << " cond " << cond << " " << b;
      }
    }
    uint32_t zero = function([&] {
      cg->x2rto(3, opD64, kA);
      Label* yes = newLabel();
      cg->dispatcher(iid_bic, opD64, kA, opIMM, 0, cond, reinterpret_cast<intptr_t>(yes), 0);
      ppcAddi(3, 0, 0);
      ppcB(2, 0, 0);
      setLabelHere(yes);
      ppcAddi(3, 0, 1);
    });
    for (I64 a : kWide) EXPECT_EQ(call(zero, {Arg::wide(a)}).r0, holds(cond, a, 0) ? 1u : 0u) << a << " " << cond;
  }
  uint32_t widen = function([&] {
    cg->dispatcher3(iid_32tod64, opGPR, 3, opD64, kA, 0, 0, 0);
    cg->tox2r(opD64, kA, 3);
  });
  uint32_t narrow = function([&] {
    cg->x2rto(3, opD64, kA);
    cg->dispatcher3(iid_d64to32, opD64, kA, opGPR, 3, 0, 0, 0);
  });
  // Widening copies the sign into the high word, so -7 becomes 0xFFFFFFFF:FFFFFFF9. Narrowing, on
  // the next line, keeps just the low word: 0x100000000 gives 0.
  for (I32 a : kEdges) EXPECT_EQ(wideOf(call(widen, {a})), static_cast<I64>(a)) << a;
  for (I64 a : kWide) EXPECT_EQ(call(narrow, {Arg::wide(a)}).r0, static_cast<U32>(a)) << a;
}

TEST_F(Dispatch64, VariablesAndPairsAgainstConstants) {
  Variable* w = local(0x40, 8);
  for (I32 cond : kConds) {
    // A 32-bit constant counts as a signed 64-bit value, so -1 must not equal 0xFFFFFFFF, which is
    // among the tested values.
    for (I32 c : {0, -1, 5, 0x12345, INT32_MIN}) {
      auto branchOn = [&](int32_t o, intptr_t d) {
        Label* yes = newLabel();
        cg->dispatcher(iid_bic, o, d, opIMM, c, cond, reinterpret_cast<intptr_t>(yes), 0);
        ppcAddi(3, 0, 0);
        ppcB(2, 0, 0);
        setLabelHere(yes);
        ppcAddi(3, 0, 1);
      };
      uint32_t var = function([&] {
        cg->x2rto(3, opVAR64, rec(w));
        branchOn(opVAR64, rec(w));
      });
      // The argument already arrives in r3:r4, so this form branches on the register pair
      // directly, without a store to the frame.
      uint32_t pair = function([&] { branchOn(opX2R, 3); });
      for (I64 a : kWide) {
        EXPECT_EQ(call(var, {Arg::wide(a)}).r0, holds(cond, a, c) ? 1u : 0u) << a << " cond " << cond << " " << c;
        EXPECT_EQ(call(pair, {Arg::wide(a)}).r0, holds(cond, a, c) ? 1u : 0u) << a << " cond " << cond << " " << c;
      }
    }
  }
}

TEST_F(Dispatch64, AddConstantToVariables) {
  Variable* w = local(0x40, 8);
  Variable* v = local(0x48, 4);
  // The steps cover a single immediate, a low half of zero, and values that need both halves, in
  // both directions.
  for (I32 step : {1, -1, 0x7FFF, -0x8000, 0x10000, -0x10001, 0x7FFFFFFF}) {
    uint32_t fn = function([&] {
      cg->x2rto(3, opVAR64, rec(w));
      cg->dispatcher(iid_addvar, 0, rec(w), 0, step, 0, 0, 0);
      cg->tox2r(opVAR64, rec(w), 3);
    });
    for (I64 a : kWide) {
      // The step is sign-extended before the unsigned addition. The carry has to cross the words:
      // 0xFFFFFFFF + 1 gives 0x100000000, and 0 + -1 sets both words to 0xFFFFFFFF.
      EXPECT_EQ(static_cast<uint64_t>(wideOf(call(fn, {Arg::wide(a)}))),
                static_cast<uint64_t>(a) + static_cast<uint64_t>(static_cast<I64>(step)))
          << a << " + " << step;
    }
    uint32_t fn32 = function([&] {
      cg->regto(3, opVAR, rec(v));
      cg->dispatcher(iid_addvar, 0, rec(v), 0, step, 0, 0, 0);
      v->argCompanion = 0;  // read the word back from memory
      cg->toreg(opVAR, rec(v), 3);
    });
    // The word variable wraps at 32 bits: 0x7FFFFFFF + 1 gives 0x80000000.
    for (I32 a : kEdges) EXPECT_EQ(call(fn32, {a}).r0, static_cast<U32>(a) + static_cast<U32>(step)) << a << " + " << step;
  }
}

}  // namespace
}  // namespace qeltest::ppcback
