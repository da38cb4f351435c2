// Float and 64-bit operations of the 68k back end, run on the harness's
// 68k machine against host arithmetic (68k floats are IEEE singles), and
// their instruction words against GNU as.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "codegen/code_buffer.h"
#include "emu/emu.h"
#include "m68k/backend_fixture.h"
#include "m68k/encoder.h"

namespace qeltest::m68back {
namespace {

using emu::Arg;
using emu::CallResult;

// Checks float and 64-bit code generation by running the emitted code. The helpers give run() a
// lambda that moves stack arguments into registers or frame slots, dispatches an operation and
// loads the result into data registers; run() wraps that code in a frame, loads it into the
// machine and calls it, and the tests compare the registers with host results. The lambdas execute
// during emission, so the order of their calls is the order of the instructions. Other tests
// expect error texts for bad operands or compare instruction words.
constexpr int32_t kSrc = kD64Base - 8;   // slot 1
// A slot is named by the offset of its high longword; the low longword follows at +4.
constexpr int32_t kDst = kD64Base - 16;  // slot 2

// Arguments are pushed in the order given, so the last one lies nearest to A5, at 8(A5), behind
// the saved A5 and the return address. With two 64-bit arguments x and y, y is at 8 and 12, x at
// 16 and 20.
class FloatWideTest : public Backend68kTest {
 protected:
  // Runs a routine whose body `body` emits between LINK A5,#-128 with
  // D3 saved and the restore, UNLK A5, RTS, with `args` pushed by the 68k convention.
  CallResult run(const std::function<void()>& body, const std::vector<Arg>& args) {
    fresh();
    // The slots a body addresses must lie within these 128 bytes; below them come the saved D3 and
    // any pushes.
    qel::m68LinkWAnImm(5, -128);
    qel::m68MoveDnDec(2, 3, 7);
    body();
    // The body must leave A7 as it found it, or this pops something other than D3; UNLK repairs A7
    // only afterwards.
    qel::m68MoveIncDn(2, 7, 3);
    qel::m68Unlk(5);
    qel::m68Rts();
    // References are resolved before the copy, because the machine runs the copied bytes and not
    // codeBuf.
    qel::patchRefs();
    std::vector<uint8_t> code(qel::codeState.codeBuf, qel::codeState.codeBuf + qel::codeSize());
    uint32_t at = m.load(code);
    return m.call(at, args);
  }

  // x op y on 64 bits: x in the destination slot, y in the source slot;
  // the result in D0:D1.
  int64_t wide(int32_t iid, int64_t x, int64_t y) {
    // The operation computes kDst := kDst op kSrc, so subtracting with x = 7 and y = 1 leaves 6.
    // Exchanged copies would go unnoticed in the commutative operations.
    CallResult r = run(
        [&] {
          qel::m68MoveDispDisp(2, 5, 16, 5, kDst);
          qel::m68MoveDispDisp(2, 5, 20, 5, kDst + 4);
          qel::m68MoveDispDisp(2, 5, 8, 5, kSrc);
          qel::m68MoveDispDisp(2, 5, 12, 5, kSrc + 4);
          cg->dispatcher3(iid, qel::opD64, kSrc, qel::opD64, kDst, 0, 0, 0);
          EXPECT_TRUE(balanced());
          qel::m68MoveDispDn(2, 5, kDst, 0);
          qel::m68MoveDispDn(2, 5, kDst + 4, 1);
        },
        {Arg::wide(x), Arg::wide(y)});
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    // D0 is the high half. It is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined in C++.
    return static_cast<int64_t>((static_cast<uint64_t>(r.r0) << 32) | r.r1);
  }

  // x shifted by count, the count as a data register or an immediate.
  int64_t shift(int32_t iid, int64_t x, int32_t count, bool immediate) {
    // The count is pushed even when it is used as an immediate, which keeps x at 12 and 16 in both
    // forms.
    CallResult r = run(
        [&] {
          qel::m68MoveDispDisp(2, 5, 12, 5, kDst);
          qel::m68MoveDispDisp(2, 5, 16, 5, kDst + 4);
          if (immediate) {
            cg->dispatcher3(iid, qel::opIMM, count, qel::opD64, kDst, 0, 0, 0);
          } else {
            // The register is taken from the generator's allocator, so that the shift does not
            // pick the same one for its own work, and is released before balanced() is asked.
            int32_t c = cg->obtainDREG().reg;
            qel::m68MoveDispDn(2, 5, 8, c);
            cg->dispatcher3(iid, qel::opDREG, c, qel::opD64, kDst, 0, 0, 0);
            cg->releaseDREG(c, 0);
          }
          EXPECT_TRUE(balanced());
          qel::m68MoveDispDn(2, 5, kDst, 0);
          qel::m68MoveDispDn(2, 5, kDst + 4, 1);
        },
        {Arg::wide(x), Arg(count)});
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    return static_cast<int64_t>((static_cast<uint64_t>(r.r0) << 32) | r.r1);
  }

  // op on slot x in place (negation, absolute value, complement).
  int64_t unary(int32_t iid, int64_t x) {
    // The slot is passed as the source with no destination; the result replaces the operand and is
    // read from the same slot.
    CallResult r = run(
        [&] {
          qel::m68MoveDispDisp(2, 5, 8, 5, kSrc);
          qel::m68MoveDispDisp(2, 5, 12, 5, kSrc + 4);
          cg->dispatcher3(iid, qel::opD64, kSrc, 0, 0, 0, 0, 0);
          qel::m68MoveDispDn(2, 5, kSrc, 0);
          qel::m68MoveDispDn(2, 5, kSrc + 4, 1);
        },
        {Arg::wide(x)});
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    return static_cast<int64_t>((static_cast<uint64_t>(r.r0) << 32) | r.r1);
  }

  // Float x op y in FP2 := FP2 op FP1, the result as a single.
  float single(int32_t iid, float x, float y) {
    // On a 68k FPU, FP2 holds more bits than a single and the move to D0 rounds. With at least 2 *
    // 24 + 2 = 50 significant bits in the register, rounding twice gives the same single for these
    // four operators as rounding once, so bit patterns can be compared.
    CallResult r = run(
        [&] {
          qel::m68FmoveDispFp(1, 5, 12, 2);
          qel::m68FmoveDispFp(1, 5, 8, 1);
          cg->dispatcher2(iid, qel::opFREG, 1, qel::opFREG, 2, 0, 0, 0);
          qel::m68FmoveFpDn(1, 2, 0);
        },
        {Arg(std::bit_cast<uint32_t>(x)), Arg(std::bit_cast<uint32_t>(y))});
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    return std::bit_cast<float>(r.r0);
  }

  // Shared by the run() calls of one test; each loads its code anew and starts at the address
  // load() returns.
  emu::Machine68k m;
};

TEST_F(FloatWideTest, FloatOperatorsMatchHostSingles) {
  // No value is zero, so each quotient is defined. 16777216 is 2^24, above which singles are 2
  // apart: adding 1.5 gives 16777217.5, which rounds to 16777218.
  const float values[] = {1.5f, -2.25f, 0.1f, 3.0e10f, -7.0e-12f, 1.0f / 3.0f, 16777216.0f};
  for (float x : values) {
    for (float y : values) {
      EXPECT_EQ(std::bit_cast<uint32_t>(single(qel::iid_fadd, x, y)), std::bit_cast<uint32_t>(x + y)) << x << "+" << y;
      EXPECT_EQ(std::bit_cast<uint32_t>(single(qel::iid_fsub, x, y)), std::bit_cast<uint32_t>(x - y)) << x << "-" << y;
      EXPECT_EQ(std::bit_cast<uint32_t>(single(qel::iid_fmul, x, y)), std::bit_cast<uint32_t>(x * y)) << x << "*" << y;
      EXPECT_EQ(std::bit_cast<uint32_t>(single(qel::iid_fdiv, x, y)), std::bit_cast<uint32_t>(x / y)) << x << "/" << y;
    }
  }
}

TEST_F(FloatWideTest, FloatImmediateSourceAndUnaryOperators) {
  // The unary operators take their register in either operand position, and both are used. FP2
  // becomes -1.25 * 2.5 = -3.125, then 3.125; FP3 goes from -1.25 to 1.25 and stays there under
  // the absolute value.
  CallResult r = run(
      [&] {
        qel::m68FmoveDispFp(1, 5, 8, 2);
        cg->dispatcher2(qel::iid_fmul, qel::opIMM, std::bit_cast<uint32_t>(2.5f), qel::opFREG, 2, 0, 0, 0);
        cg->dispatcher2(qel::iid_fneg, 0, 2, 0, 0, 0, 0, 0);
        qel::m68FmoveFpDn(1, 2, 0);
        qel::m68FmoveDispFp(1, 5, 8, 3);
        cg->dispatcher2(qel::iid_fneg, 0, 0, qel::opFREG, 3, 0, 0, 0);
        cg->dispatcher2(qel::iid_fabs, 0, 3, 0, 0, 0, 0, 0);
        qel::m68FmoveFpDn(1, 3, 1);
      },
      {Arg(std::bit_cast<uint32_t>(-1.25f))});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(std::bit_cast<float>(r.r0), 3.125f);
  EXPECT_EQ(std::bit_cast<float>(r.r1), 1.25f);
}

TEST_F(FloatWideTest, FloatToIntegerTruncatesUnlessFpexp) {
  struct Case {
    float x;
    int32_t truncated, nearest;
  };
  // Nearest breaks ties towards the even integer: 2.5 gives 2 but 3.5 gives 4. Truncation goes
  // towards zero, so -3.5 gives -3.
  const Case cases[] = {{3.5f, 3, 4}, {-0.5f, 0, 0}, {2.5f, 2, 2}, {-3.5f, -3, -4}, {7.75f, 7, 8}};
  for (bool fpexp : {false, true}) {
    for (const Case& c : cases) {
      CallResult r = run(
          [&] {
            // Set inside the body, so it takes effect after fresh() and before the conversion is
            // emitted.
            qel::options.fpExp = fpexp;
            qel::m68FmoveDispFp(1, 5, 8, 1);
            cg->dispatcher2(qel::iid_f2i, qel::opFREG, 1, qel::opDREG, 0, 0, 0, 0);
            // The rounding mode the conversion leaves behind.
            qel::m68FmoveFpcrDn(1);
          },
          {Arg(std::bit_cast<uint32_t>(c.x))});
      ASSERT_TRUE(r.ok()) << emu::describe(r);
      EXPECT_EQ(static_cast<int32_t>(r.r0), fpexp ? c.nearest : c.truncated) << c.x << " fpexp " << fpexp;
      // Truncating needs another rounding mode in FPCR; if it stayed behind, later float
      // operations would truncate as well.
      EXPECT_EQ(r.r1, 0u) << "FPCR restored";
    }
  }
}

TEST_F(FloatWideTest, FloatCompareIntoRegister) {
  // D0 := FP1 cond FP2, for the six conditions.
  const float values[] = {-1.0f, 0.0f, 2.0f};
  // Conditions 0 to 5 are equal, not equal, less, greater, less or equal, greater or equal, in the
  // order of the chain below that computes the expected answer.
  for (int32_t cond = 0; cond < 6; ++cond) {
    for (float a : values) {
      for (float b : values) {
        CallResult r = run(
            [&] {
              qel::m68FmoveDispFp(1, 5, 12, 1);
              qel::m68FmoveDispFp(1, 5, 8, 2);
              cg->dispatcher2(qel::iid_fsicreg, qel::opFREG, 1, 0, 0, cond, 2, 0);
            },
            {Arg(std::bit_cast<uint32_t>(a)), Arg(std::bit_cast<uint32_t>(b))});
        ASSERT_TRUE(r.ok()) << emu::describe(r);
        bool want = cond == 0 ? a == b : cond == 1 ? a != b : cond == 2 ? a < b : cond == 3 ? a > b
                  : cond == 4 ? a <= b : a >= b;
        EXPECT_EQ(r.r0, want ? 0xFFFFFFFFu : 0u) << a << " cond " << cond << " " << b;
      }
    }
  }
}

TEST_F(FloatWideTest, FloatSourceOfNoFormIsAnInternalError) {
  fresh();
  // A non-empty text from raised() counts as the error. The last case passes condition 7, outside
  // the range 0 to 5.
  EXPECT_NE(raised([&] { cg->dispatcher2(qel::iid_fadd, qel::opVAR64, 0, qel::opFREG, 2, 0, 0, 0); }), "");
  fresh();
  EXPECT_NE(raised([&] { cg->dispatcher2(qel::iid_fsicreg, qel::opDREG, 1, 0, 0, qel::condLt, 2, 0); }), "");
  fresh();
  EXPECT_EQ(raised([&] { cg->dispatcher2(qel::iid_fsicreg, qel::opFREG, 1, 0, 0, 7, 2, 0); }),
            "68K b68_fsic() - unknown cond");
}

// The values lie around the seam between the halves and at the ends of the range: 0x80000000 has
// bit 31 set under a zero high half, and 0x1FFFFFFFF + 1 carries into the high half to give
// 0x200000000.
const int64_t kWideValues[] = {0,
                               1,
                               -1,
                               7,
                               -13,
                               0x7FFFFFFF,
                               static_cast<int64_t>(0x80000000u),
                               0x123456789ABCDEFLL,
                               -0x1000000001LL,
                               INT64_MAX,
                               INT64_MIN,
                               0x00000001FFFFFFFFLL};

// Expected values are computed unsigned, where overflow wraps modulo 2^64; signed overflow is
// undefined in C++.
uint64_t u(int64_t x) { return static_cast<uint64_t>(x); }

TEST_F(FloatWideTest, WideArithmeticMatchesHost) {
  for (int64_t x : kWideValues) {
    for (int64_t y : kWideValues) {
      EXPECT_EQ(wide(qel::iid_addd64, x, y), static_cast<int64_t>(u(x) + u(y))) << x << "+" << y;
      EXPECT_EQ(wide(qel::iid_subd64, x, y), static_cast<int64_t>(u(x) - u(y))) << x << "-" << y;
      EXPECT_EQ(wide(qel::iid_muld64, x, y), static_cast<int64_t>(u(x) * u(y))) << x << "*" << y;
      EXPECT_EQ(wide(qel::iid_ord64, x, y), x | y);
      EXPECT_EQ(wide(qel::iid_andd64, x, y), x & y);
      EXPECT_EQ(wide(qel::iid_xord64, x, y), x ^ y);
      if (y != 0) {
        // INT64_MIN / -1 overflows and is undefined on the host, as is a zero divisor, so the
        // wrapped quotient INT64_MIN is written out.
        int64_t q = (x == INT64_MIN && y == -1) ? INT64_MIN : x / y;
        EXPECT_EQ(wide(qel::iid_divd64, x, y), q) << x << "/" << y;
      }
    }
  }
}

TEST_F(FloatWideTest, WideUnaryOperators) {
  for (int64_t x : kWideValues) {
    // Negating INT64_MIN wraps to INT64_MIN, so its absolute value is expected to be negative too.
    EXPECT_EQ(unary(qel::iid_negd64, x), static_cast<int64_t>(0 - u(x))) << x;
    EXPECT_EQ(unary(qel::iid_absd64, x), x < 0 ? static_cast<int64_t>(0 - u(x)) : x) << x;
    EXPECT_EQ(unary(qel::iid_notd64, x), ~x) << x;
  }
}

TEST_F(FloatWideTest, WideShiftsByEveryEdgeCount) {
  const int32_t counts[] = {0, 1, 31, 32, 33, 63, 64, 40};
  const int64_t values[] = {0x123456789ABCDEFLL, -0x123456789ABCDEFLL, INT64_MIN, -1, 1};
  for (int64_t x : values) {
    for (int32_t c : counts) {
      // A C++ shift by 64 is undefined, so its outcome is spelled out: 0 for the logical shifts
      // and pure sign fill for the arithmetic one. For x = -1 and c = 64 that is 0, 0 and -1.
      uint64_t shl = c >= 64 ? 0 : u(x) << c;
      uint64_t shr = c >= 64 ? 0 : u(x) >> c;
      int64_t asr = c >= 64 ? (x < 0 ? -1 : 0) : x >> c;
      for (bool imm : {false, true}) {
        EXPECT_EQ(u(shift(qel::iid_shld64, x, c, imm)), shl) << x << "<<" << c << " imm " << imm;
        EXPECT_EQ(u(shift(qel::iid_shrd64, x, c, imm)), shr) << x << ">>" << c << " imm " << imm;
        EXPECT_EQ(shift(qel::iid_asrd64, x, c, imm), asr) << x << " asr " << c << " imm " << imm;
      }
    }
  }
}

TEST_F(FloatWideTest, WideCompareIntoRegister) {
  // Some pairs differ in one half only. For 0x80000000 against 1 the high halves are equal and the
  // low halves must be compared unsigned; as a signed longword 0x80000000 would be the smaller.
  const int64_t values[] = {0, 1, -1, static_cast<int64_t>(0x80000000u), 1, INT64_MIN, INT64_MAX, 0x100000000LL};
  for (int32_t cond = 0; cond < 6; ++cond) {
    for (int64_t a : values) {
      for (int64_t b : values) {
        CallResult r = run(
            [&] {
              // a, pushed first, goes to kSrc and is the left operand; b goes to kDst.
              qel::m68MoveDispDisp(2, 5, 16, 5, kSrc);
              qel::m68MoveDispDisp(2, 5, 20, 5, kSrc + 4);
              qel::m68MoveDispDisp(2, 5, 8, 5, kDst);
              qel::m68MoveDispDisp(2, 5, 12, 5, kDst + 4);
              cg->dispatcher3(qel::iid_sicd64, qel::opD64, kSrc, 0, 0, cond, kDst, 0);
            },
            {Arg::wide(a), Arg::wide(b)});
        ASSERT_TRUE(r.ok()) << emu::describe(r);
        bool want = cond == 0 ? a == b : cond == 1 ? a != b : cond == 2 ? a < b : cond == 3 ? a > b
                  : cond == 4 ? a <= b : a >= b;
        EXPECT_EQ(r.r0, want ? 0xFFFFFFFFu : 0u) << a << " cond " << cond << " " << b;
      }
    }
  }
}

TEST_F(FloatWideTest, WideTestAgainstZeroOrdersSigned) {
  // After test64: D0 = SEQ, D1 = SLT, D2 = SGT.
  for (int64_t x : kWideValues) {
    CallResult r = run(
        [&] {
          qel::m68MoveDispDisp(2, 5, 8, 5, kSrc);
          qel::m68MoveDispDisp(2, 5, 12, 5, kSrc + 4);
          cg->test64(kSrc);
          // Scc leaves the condition codes alone, so three in a row can read the flags of test64;
          // a move between them would overwrite those flags.
          qel::m68Scc(7, 0);
          qel::m68Scc(13, 1);
          qel::m68Scc(14, 2);
        },
        {Arg::wide(x)});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    // Scc writes only the low byte, so the rest is masked off. For x = 0x80000000 only SGT may
    // hold, although the low half alone looks negative.
    EXPECT_EQ(r.r0 & 0xFF, x == 0 ? 0xFFu : 0u) << x;
    EXPECT_EQ(r.r1 & 0xFF, x < 0 ? 0xFFu : 0u) << x;
    EXPECT_EQ(r.r2 & 0xFF, x > 0 ? 0xFFu : 0u) << x;
  }
}

TEST_F(FloatWideTest, WideAndIntegerConversions) {
  for (int32_t v : {0, 1, -1, 0x7FFFFFFF, INT32_MIN, 12345}) {
    CallResult r = run(
        [&] {
          // Widening copies the sign into the high half: -1 gives 0xFFFFFFFF in both. D1 is
          // finally reloaded from the slot, so it reports the stored low half and not the input;
          // D2 holds the value narrowed back.
          qel::m68MoveDispDn(2, 5, 8, 1);
          cg->dispatcher3(qel::iid_32tod64, qel::opDREG, 1, qel::opD64, kDst, 0, 0, 0);
          qel::m68MoveDispDn(2, 5, kDst, 0);
          cg->dispatcher3(qel::iid_d64to32, qel::opD64, kDst, qel::opDREG, 2, 0, 0, 0);
          qel::m68MoveDispDn(2, 5, kDst + 4, 1);
        },
        {Arg(v)});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), v < 0 ? -1 : 0);
    EXPECT_EQ(static_cast<int32_t>(r.r1), v);
    EXPECT_EQ(static_cast<int32_t>(r.r2), v);
  }
}

TEST_F(FloatWideTest, WideAndFloatConversions) {
  // 64-bit to float, rounded to a single as it is stored.
  for (int64_t x : kWideValues) {
    CallResult r = run(
        [&] {
          qel::m68MoveDispDisp(2, 5, 8, 5, kSrc);
          qel::m68MoveDispDisp(2, 5, 12, 5, kSrc + 4);
          cg->dispatcher3(qel::iid_d642f, qel::opD64, kSrc, qel::opFREG, 2, 0, 0, 0);
          EXPECT_TRUE(balanced());
          qel::m68FmoveFpDn(1, 2, 0);
        },
        {Arg::wide(x)});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    // 0x7FFFFFFF has 31 significant bits, too many for the 24 of a single, and becomes 2147483648
    // on both sides.
    EXPECT_EQ(std::bit_cast<float>(r.r0), static_cast<float>(x)) << x;
  }
  // Float to 64-bit, truncated.
  const float values[] = {0.0f, 1.5f, -1.5f, -0.5f, 3.0e9f, -3.0e9f, 1.0e18f, -1.0e18f, 4294967296.0f, 123456.75f};
  // 3.0e9 exceeds a signed longword, 4294967296 has the halves 1 and 0, and -1.5 must give -1,
  // with both halves 0xFFFFFFFF.
  for (float f : values) {
    CallResult r = run(
        [&] {
          qel::m68FmoveDispFp(1, 5, 8, 1);
          cg->dispatcher3(qel::iid_f2d64, qel::opFREG, 1, qel::opD64, kDst, 0, 0, 0);
          EXPECT_TRUE(balanced());
          qel::m68MoveDispDn(2, 5, kDst, 0);
          qel::m68MoveDispDn(2, 5, kDst + 4, 1);
          qel::m68FmoveFpcrDn(2);
        },
        {Arg(std::bit_cast<uint32_t>(f))});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    int64_t got = static_cast<int64_t>((static_cast<uint64_t>(r.r0) << 32) | r.r1);
    EXPECT_EQ(got, static_cast<int64_t>(f)) << f;
    EXPECT_EQ(r.r2, 0u) << "FPCR restored";
  }
}

TEST_F(FloatWideTest, UnknownOperationsAreInternalErrors) {
  fresh();
  // The operation iid_add is refused both for float registers and for 64-bit slots.
  EXPECT_NE(raised([&] { cg->dispatcher2(qel::iid_add, qel::opFREG, 1, qel::opFREG, 2, 0, 0, 0); }), "");
  fresh();
  EXPECT_NE(raised([&] { cg->dispatcher3(qel::iid_add, qel::opD64, kSrc, qel::opD64, kDst, 0, 0, 0); }), "");
  fresh();
  EXPECT_EQ(raised([&] { cg->dispatcher3(qel::iid_sicd64, qel::opD64, kSrc, 0, 0, 9, kDst, 0); }),
            "68K m68_sic64() - unknown cond");
}

// The instruction words of the single-instruction float forms.
TEST_F(FloatWideTest, FloatFormsAgainstGnuAs) {
  // Each row pairs assembler text with the dispatch expected to emit the same words. FCMP compares
  // the second register with the first, so FP1 < FP2 is tested as FP2 > FP1: condLt appears as
  // fsogt and condGe as fsole. In the 64-bit addition the low halves come first, and MOVE leaves
  // the X flag untouched, so the carry lasts until ADDX.
  checkRows({
      {"fadd.x %fp1,%fp2", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fadd, qel::opFREG, 1, qel::opFREG, 2, 0, 0, 0); }},
      {"fsub.s #0x40200000,%fp3", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fsub, qel::opIMM, 0x40200000, qel::opFREG, 3, 0, 0, 0); }},
      {"fmul.x %fp4,%fp1", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fmul, qel::opFREG, 4, qel::opFREG, 1, 0, 0, 0); }},
      {"fdiv.s #0x3f800000,%fp7", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fdiv, qel::opIMM, 0x3f800000, qel::opFREG, 7, 0, 0, 0); }},
      {"fmove.l %d2,%fp1", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_i2f, qel::opDREG, 2, qel::opFREG, 1, 0, 0, 0); }},
      {"fmove.l %fpcr,-(%sp); move.l #16,%d1; fmove.l %d1,%fpcr; fmove.l %fp2,%d1; fmove.l (%sp)+,%fpcr",
       [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_f2i, qel::opFREG, 2, qel::opDREG, 1, 0, 0, 0); }},
      {"fcmp.x %fp1,%fp2; fsogt %d0; extb.l %d0",
       [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fsicreg, qel::opFREG, 1, 0, 0, qel::condLt, 2, 0); }},
      {"fcmp.s #0x3f800000,%fp3; fsole %d2; extb.l %d2",
       [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fsicreg, qel::opIMM, 0x3f800000, 0, 0, qel::condGe, 3, 2); }},
      {"fneg.x %fp2", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fneg, 0, 2, 0, 0, 0, 0, 0); }},
      {"fabs.x %fp5", [](Backend68kTest& t) { t.cg->dispatcher2(qel::iid_fabs, 0, 0, qel::opFREG, 5, 0, 0, 0); }},
      {"move.l -40(%a5),%d3; add.l %d3,-44(%a5); move.l -44(%a5),%d3; move.l -48(%a5),%d0; addx.l %d3,%d0; move.l %d0,-48(%a5)",
       [](Backend68kTest& t) { t.cg->dispatcher3(qel::iid_addd64, qel::opD64, -44, qel::opD64, -48, 0, 0, 0); }},
  });
}

}  // namespace
}  // namespace qeltest::m68back
