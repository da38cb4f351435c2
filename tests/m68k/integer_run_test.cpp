// 68k integer code run on the harness's 68020 and compared with host
// arithmetic: every operator of the integer dispatcher over edge values
// (register and constant right operands), the six conditions with and
// without compare fusion, memory elements of every size and sign, and an
// expression that holds more temporaries than there are registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/run_fixture.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

using I32 = int32_t;

// Values where a 16-bit and a 32-bit reading part: 0x8000 and 0xFFFF are positive here, but
// negative once their low word is sign-extended.
const std::vector<I32> kEdges = {0, 1, -1, 0x7FFFFFFF, INT32_MIN, 0x7FFF, 0x8000, 0xFFFF, 0x10000, -7, -32768, 100};
// Right operands around encoding limits: 8 and 9 straddle the ADDQ range, 32767 and -32768 are the
// ends of a signed word, and 31 and 32 straddle the last count that leaves any bit in a shifted
// longword.
const std::vector<I32> kConstants = {0, 1, 2, -1, 7, 8, 9, 31, 32, 32767, -32768, 65536, -8192};

// Host arithmetic goes through unsigned because signed overflow is undefined in C++, while the
// results expected here wrap modulo 2^32.
uint32_t u(I32 v) { return static_cast<uint32_t>(v); }
I32 s(uint32_t v) { return static_cast<I32>(v); }
I32 truth(bool b) { return b ? -1 : 0; }
bool always(I32, I32) { return true; }
// Besides zero divisors this leaves out INT32_MIN / -1, whose quotient 2^31 does not fit in 32
// bits and is undefined on the host as well.
bool divisible(I32 a, I32 b) { return b != 0 && !(a == INT32_MIN && b == -1); }
bool shiftCount(I32, I32 b) { return b >= 0 && b <= 32; }
// A count of 32 is part of the tested range but undefined for a host shift, so these helpers
// answer it themselves: 0 for the logical shifts, and copies of the sign for the arithmetic one,
// so -7 by 32 gives -1.
I32 shl32(I32 a, I32 c) { return c >= 32 ? 0 : s(u(a) << c); }
I32 shr32(I32 a, I32 c) { return c >= 32 ? 0 : s(u(a) >> c); }
I32 asr32(I32 a, I32 c) { return c >= 32 ? (a < 0 ? -1 : 0) : (a >> c); }

// One operator under test. The name prefixes the generated procedures, the text is spliced into
// their source, defined filters out operand pairs without a host result, and host computes the
// expected value.
struct IntOp {
  const char* name;
  const char* text;
  std::function<bool(I32, I32)> defined;
  std::function<I32(I32, I32)> host;
};

const std::vector<IntOp> kOps = {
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
    {"shr", "SHR", shiftCount, shr32},
    {"asr", ">>", shiftCount, asr32},
};

// Makes a constant usable inside a procedure name, where a minus sign would read as an operator:
// -8192 becomes m8192. Widening to 64 bits before negating keeps INT32_MIN from overflowing.
std::string constName(I32 k) { return k < 0 ? std::string("m").append(std::to_string(-static_cast<int64_t>(k))) : std::to_string(k); }

class Run68k : public ::testing::Test {
 public:
  // Only a failed compile makes this return false, so callers can stop with ASSERT_TRUE; the
  // message check fails the test but lets it go on.
  bool compiled(Program& p, const std::string& source) {
    bool ok = p.compile(source);
    EXPECT_TRUE(ok) << p.messages;
    EXPECT_EQ(p.messages.find(" is EMPTY !"), std::string::npos) << p.messages;
    return ok;
  }
  // A failed call is reported with its listing, yet r0 is still returned, so the caller's
  // comparison may add a second failure for the same cause.
  I32 run(Program& p, const std::string& proc, const std::vector<Arg>& args) {
    emu::CallResult r = p.call(proc, args);
    EXPECT_TRUE(r.ok()) << proc << ": " << emu::describe(r) << "\n" << p.listing(proc);
    return s(r.r0);
  }
};

TEST_F(Run68k, IntegerOperatorsMatchHostArithmetic) {
  std::ostringstream src;
  for (const IntOp& op : kOps) {
    src << "PROC " << op.name << "_h(a, b) IS a " << op.text << " b\n";
    // The source language is expected to evaluate strictly left to right: a + 0 * b must mean (a +
    // 0) * b, so -7 and 100 give -700 and not -7. The added 0 turns the left operand into a
    // computed value instead of a plain variable.
    src << "PROC " << op.name << "_t(a, b) IS a + 0 " << op.text << " b\n";
    // The constant is part of the source, so each one needs its own procedure. Pairs that are
    // never run, such as division by 0, are still compiled.
    for (I32 k : kConstants) {
      src << "PROC " << op.name << "_c" << constName(k) << "(a) IS a + 0 " << op.text << " " << k << "\n";
    }
  }
  src << "PROC neg(a) IS -a\nPROC inv(a) IS Not a\nPROC abs(a) IS Abs a\n";
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(compiled(p, src.str()));
  for (const IntOp& op : kOps) {
    for (I32 a : kEdges) {
      for (I32 b : kEdges) {
        if (!op.defined(a, b)) continue;
        for (const char* form : {"_h", "_t"}) {
          EXPECT_EQ(run(p, std::string(op.name) + form, {a, b}), op.host(a, b)) << a << " " << op.text << " " << b << form;
        }
      }
      for (I32 k : kConstants) {
        if (!op.defined(a, k)) continue;
        EXPECT_EQ(run(p, std::string(op.name) + "_c" + constName(k), {a}), op.host(a, k)) << a << " " << op.text << " " << k;
      }
    }
  }
  for (I32 a : kEdges) {
    // Subtracting from 0u wraps, so INT32_MIN is its own negation; the Abs case below expects the
    // same.
    EXPECT_EQ(run(p, "neg", {a}), s(0u - u(a))) << a;
    EXPECT_EQ(run(p, "inv", {a}), ~a) << a;
    EXPECT_EQ(run(p, "abs", {a}), a < 0 ? s(0u - u(a)) : a) << a;
  }
}

// A condition tested at once is fused with its compare; one that went
// through a variable is tested as a value.
TEST_F(Run68k, TheSixConditionsWithAndWithoutCompareFusion) {
  struct Cond {
    const char* name;
    const char* text;
    std::function<bool(I32, I32)> host;
  } conds[] = {
      {"eq", "=", [](I32 a, I32 b) { return a == b; }}, {"ne", "<>", [](I32 a, I32 b) { return a != b; }},
      {"lt", "<", [](I32 a, I32 b) { return a < b; }},  {"gt", ">", [](I32 a, I32 b) { return a > b; }},
      {"le", "<=", [](I32 a, I32 b) { return a <= b; }}, {"ge", ">=", [](I32 a, I32 b) { return a >= b; }},
  };
  std::ostringstream src;
  for (const Cond& c : conds) {
    src << "PROC " << c.name << "_f(a, b)\n  IF a " << c.text << " b THEN RETURN 1\nENDPROC 2\n";
    // The results are swapped to match the negation, so that this form, like the others, returns 1
    // when the condition holds and 2 when it does not.
    src << "PROC " << c.name << "_n(a, b)\n  IF Not (a " << c.text << " b) THEN RETURN 2\nENDPROC 1\n";
    src << "PROC " << c.name << "_v(a, b)\n  DEF x\n  x := a " << c.text << " b\n  IF x THEN RETURN 1\nENDPROC 2\n";
    src << "PROC " << c.name << "_k(a)\n  IF a " << c.text << " 100 THEN RETURN 1\nENDPROC 2\n";
    // The RETURN in the body leaves on the first pass; without it a true condition would loop
    // forever, since a and b never change.
    src << "PROC " << c.name << "_w(a, b)\n  WHILE a " << c.text << " b\n    RETURN 1\n  ENDWHILE\nENDPROC 2\n";
  }
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(compiled(p, src.str()));
  for (const Cond& c : conds) {
    for (I32 a : kEdges) {
      for (I32 b : kEdges) {
        I32 want = c.host(a, b) ? 1 : 2;
        for (const char* form : {"_f", "_n", "_v", "_w"}) {
          EXPECT_EQ(run(p, std::string(c.name) + form, {a, b}), want) << a << " " << c.text << " " << b << form;
        }
      }
      EXPECT_EQ(run(p, std::string(c.name) + "_k", {a}), c.host(a, 100) ? 1 : 2) << a << " " << c.text << " 100";
    }
  }
}

// The flag of a set-from-compare tested at once (the core's IF compares
// directly, so the pair is driven by hand): fused into one compare and
// branch, for a test of ne and of eq.
TEST_F(Run68k, FusedCompareAndTestAgreeWithTheCondition) {
  // Indexed by the condition number passed to the dispatcher, so the order eq, ne, lt, gt, le, ge
  // has to follow that numbering.
  const std::function<bool(I32, I32)> host[6] = {
      [](I32 a, I32 b) { return a == b; }, [](I32 a, I32 b) { return a != b; }, [](I32 a, I32 b) { return a < b; },
      [](I32 a, I32 b) { return a > b; },  [](I32 a, I32 b) { return a <= b; }, [](I32 a, I32 b) { return a >= b; }};
  for (int32_t cond = 0; cond < 6; ++cond) {
    for (int32_t test : {qel::condNe, qel::condEq}) {
      CompileOptions o;
      o.init = false;
      // Written by the generate callback while compile runs and checked afterwards, so it must
      // outlive the callback.
      uint8_t* fusedAt = nullptr;
      o.generate = [cond, test, &fusedAt] {
        auto* cg = static_cast<qel::m68amiga*>(qel::codeState.codeGen);
        qel::putWord(0x4E71);
        qel::setLabelHere(static_cast<qel::Label*>(qel::getHLN("f")->ident1));
        // No frame is set up, so the return address is at 0(A7), with the last argument just above
        // it and the first one at 8.
        qel::putWord(0x202F), qel::putWord(8);  // MOVE.L 8(A7),D0: a
        qel::putWord(0x222F), qel::putWord(4);  // MOVE.L 4(A7),D1: b
        qel::Label* yes = qel::newLabel();
        cg->dispatcher(qel::iid_sicreg, qel::opDREG, 0, 0, 0, cond, 1, 0);
        uint8_t* after = qel::codeState.codePtr;
        cg->dispatcher(qel::iid_bic, qel::opDREG, 1, qel::opIMM, 0, test, reinterpret_cast<intptr_t>(yes), 0);
        // Fusion is judged by size: the branch has to end less than 4 bytes past the end of the
        // set. A separate test and branch take at least two words, which is already 4 bytes, and
        // leave the pointer null.
        fusedAt = qel::codeState.codePtr < after + 4 ? qel::codeState.codePtr : nullptr;
        qel::putWord(0x7002), qel::putWord(0x4E75);  // MOVEQ #2,D0; RTS
        qel::setLabelHere(yes);
        qel::putWord(0x7001), qel::putWord(0x4E75);  // MOVEQ #1,D0; RTS
      };
      Program p(qel::targetAmigaOS);
      ASSERT_TRUE(p.compile("PROC f()\nENDPROC\n", o)) << p.messages;
      EXPECT_NE(fusedAt, nullptr) << "not fused: cond " << cond;
      for (I32 a : kEdges) {
        for (I32 b : kEdges) {
          // A test for ne branches when the flag is set, one for eq when it is clear. With cond 0,
          // a = b = 1 and a test for eq, the condition holds, the branch is not taken and the
          // result is 2.
          bool taken = host[cond](a, b) == (test == qel::condNe);
          EXPECT_EQ(run(p, "f", {a, b}), taken ? 1 : 2) << "cond " << cond << " test " << test << ": " << a << " " << b;
        }
      }
    }
  }
}

// 8-byte moves between slots, variables, memory elements and the stack,
// driven by hand in a procedure with a frame: the value comes back
// unchanged, also the bit patterns that an FPU would alter (signalling
// NaNs), and 4-byte values arrive sign-extended.
TEST_F(Run68k, SixtyFourBitMovesKeepEveryBitPattern) {
  CompileOptions o;
  o.init = false;
  o.generate = [] {
    auto* cg = static_cast<qel::m68amiga*>(qel::codeState.codeGen);
    // Builds an 8-byte variable at an offset from A5 without any source declaration. The record's
    // own address serves as its operand value, which is why the pointer is returned as an integer.
    auto local = [](int32_t off) {
      auto* v = qel::newRecord<qel::Variable>();
      v->isLocal = 1;
      v->baseRegister = 5;
      v->offset = static_cast<int16_t>(off);
      v->type.size = 8;
      v->operandKind = qel::opVAR64;
      v->operand = reinterpret_cast<intptr_t>(v);
      v->cacheable = 0;
      return reinterpret_cast<intptr_t>(v);
    };
    // Opens a procedure with a 160-byte frame on A5. The variables use -8 down to -32, the scratch
    // slot is at -64, and the slots picked by hand start at -72, so none of them overlap.
    auto proc = [cg](const char* name) {
      qel::putWord(0x4E71);
      qel::setLabelHere(static_cast<qel::Label*>(qel::getHLN(name)->ident1));
      qel::m68LinkWAnImm(5, -160);
      cg->d64Base = cg->lastD64 = -64;
      qel::codeState.scratchD64 = -64;
      cg->resetObtainStart();
    };
    auto end = [cg](int32_t slot) {
      qel::m68MoveDispDn(2, 5, slot, 1);  // D1: high word
      cg->d64to(slot, qel::opDREG, 0);    // D0: low word
      qel::m68Unlk(5);
      qel::m68Rts();
    };
    // raw(hi, lo): the 8 bytes through every 8-byte place.
    proc("raw");
    // Above A5 lie the saved A5 and the return address, so lo is at 8 and hi at 12. The high
    // longword goes to the lower address, -72, as big-endian order requires.
    qel::m68MoveDispDisp(2, 5, 12, 5, -72);
    qel::m68MoveDispDisp(2, 5, 8, 5, -68);
    intptr_t x = local(-8), y = local(-16);
    // Each step reads what the previous one wrote: -72, -8, -16, -24, -80, the stack, -32 and
    // finally -88. A single altering move therefore shows in the result.
    cg->copy(qel::opD64, -72, qel::opVAR64, x);
    cg->copy(qel::opVAR64, x, qel::opVAR64, y);
    cg->copy(qel::opVAR64, y, qel::opARXPO, qel::packARXPO(5, 8, -24, 0));
    cg->copy(qel::opARXPO, qel::packARXPO(5, 8, -24, 0), qel::opD64, -80);
    cg->dispatcher(qel::iid_push, qel::opD64, -80, 0, 0, 8, 0, 0);
    cg->dispatcher(qel::iid_pop, qel::opVAR64, local(-32), 0, 0, 8, 0, 0);
    cg->tod64(qel::opVAR64, local(-32), -88);
    end(-88);
    // wide(a): a 4-byte value widened on its way through.
    proc("wide");
    qel::m68MoveDispDn(2, 5, 8, 0);
    cg->dxto(0, qel::opD64, -72);
    cg->copy(qel::opD64, -72, qel::opVAR64, local(-8));
    qel::m68MoveDispDn(2, 5, 8, 2);
    cg->dxto(2, qel::opVAR64, local(-16));
    cg->copy(qel::opVAR64, local(-16), qel::opD64, -80);
    // Fills the result slot with 0 before the real value arrives, so a final copy that wrote
    // nothing would show for any nonzero argument.
    cg->tod64(qel::opIMM, 0, -88);
    cg->copy(qel::opD64, -80, qel::opD64, -88);
    end(-88);
  };
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(p.compile("PROC raw()\nENDPROC\nPROC wide()\nENDPROC\n", o)) << p.messages;
  // The first three are signalling NaNs, with the top mantissa bit clear. Passing through an FPU
  // register would set that bit and turn 7FF00000:00000001 into 7FF80000:00000001.
  const std::vector<std::pair<uint32_t, uint32_t>> patterns = {
      {0x7FF00000, 1}, {0x7FF7FFFF, 0xFFFFFFFF}, {0xFFF00000, 0x00000001}, {0x7FF80000, 0},
      {0x80000000, 0}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x12345678, 0x9ABCDEF0}};
  for (auto [hi, lo] : patterns) {
    emu::CallResult r = p.call("raw", {s(hi), s(lo)});
    ASSERT_TRUE(r.ok()) << emu::describe(r) << p.listing("raw");
    EXPECT_EQ(r.r1, hi) << std::hex << hi << ":" << lo;
    EXPECT_EQ(r.r0, lo) << std::hex << hi << ":" << lo;
  }
  for (I32 a : kEdges) {
    emu::CallResult r = p.call("wide", {a});
    ASSERT_TRUE(r.ok()) << emu::describe(r) << p.listing("wide");
    // The high word must be pure sign: -7 comes back as FFFFFFFF:FFFFFFF9.
    EXPECT_EQ(r.r1, a < 0 ? 0xFFFFFFFFu : 0u) << a;
    EXPECT_EQ(s(r.r0), a) << a;
  }
}

// Reads and writes of memory elements of every size and sign, globals,
// locals and pointers.
TEST_F(Run68k, OperandMovesOverEdgeValues) {
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(compiled(p,
                       "DEF g, bytes[8]:ARRAY OF CHAR, words[8]:ARRAY OF INT, longs[8]:ARRAY OF LONG\n"
                       "PROC storeb(i, v)\n  bytes[i] := v\nENDPROC bytes[i]\n"
                       "PROC storew(i, v)\n  words[i] := v\nENDPROC words[i]\n"
                       "PROC storel(i, v)\n  longs[i] := v\nENDPROC longs[i]\n"
                       "PROC viaptr(v)\n  DEF q:PTR TO INT\n  q := words\n  q[3] := v\nENDPROC q[3]\n"
                       "PROC global(v)\n  g := v\nENDPROC g + 0\n"
                       "PROC local(v)\n  DEF x, y\n  x := v\n  y := x\nENDPROC y\n"));
  for (I32 v : kEdges) {
    // First, inner and last element of the 8-element arrays.
    for (I32 i : {0, 3, 7}) {
      // CHAR elements read back unsigned and INT elements signed: storing -1 gives 255 from bytes,
      // and storing 0x8000 gives -32768 from words.
      EXPECT_EQ(run(p, "storeb", {i, v}), static_cast<I32>(static_cast<uint8_t>(v))) << i << " " << v;
      EXPECT_EQ(run(p, "storew", {i, v}), static_cast<I32>(static_cast<int16_t>(v))) << i << " " << v;
      EXPECT_EQ(run(p, "storel", {i, v}), v) << i << " " << v;
    }
    EXPECT_EQ(run(p, "viaptr", {v}), static_cast<I32>(static_cast<int16_t>(v))) << v;
    EXPECT_EQ(run(p, "global", {v}), v) << v;
    EXPECT_EQ(run(p, "local", {v}), v) << v;
  }
}

// Nested deeper than the three data temporaries: the held ones are saved
// on the stack and come back right.
TEST_F(Run68k, TheSpillCaseWithEveryTemporaryHeld) {
  Program p(qel::targetAmigaOS);
  // In deep, eight left operands are still pending when c * d is reached. In calls, four are
  // pending across a procedure call, so they must survive the callee's own use of the registers.
  ASSERT_TRUE(compiled(p,
                       "PROC deep(a, b, c, d, e, f)\n"
                       "ENDPROC a - (b * (c - (d + (e * (f - (a + (b - (c * d))))))))\n"
                       "PROC calls(a, b)\nENDPROC a - (b + (a * (b - deep(a, b, a, b, a, b))))\n"));
  // Mirrors the nesting in wrapping arithmetic. For a = 1 and b = 3 the call below passes c = 2, d
  // = 2, e = 3, f = 9: inner is 0, then 2 + 27 = 29, 2 - 29 = -27, and 1 + 81 = 82.
  auto deep = [](I32 a, I32 b, I32 c, I32 d, I32 e, I32 f) {
    uint32_t inner = u(a) + (u(b) - u(c) * u(d));
    return s(u(a) - u(b) * (u(c) - (u(d) + u(e) * (u(f) - inner))));
  };
  for (I32 a : {0, 1, -1, 7, 0x7FFFFFFF, INT32_MIN}) {
    for (I32 b : {3, -5, 0x10000}) {
      // Added as unsigned because a can be 0x7FFFFFFF, where a signed + 2 would overflow.
      I32 e = s(u(a) + 2u);
      EXPECT_EQ(run(p, "deep", {a, b, a ^ b, b - 1, e, 9}), deep(a, b, a ^ b, b - 1, e, 9)) << a << " " << b;
      I32 want = s(u(a) - (u(b) + u(a) * (u(b) - u(deep(a, b, a, b, a, b)))));
      EXPECT_EQ(run(p, "calls", {a, b}), want) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace qeltest::cg
