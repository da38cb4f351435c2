// The 68k operand moves and register allocator, code checked against GNU
// as; register-content cache and hold bookkeeping checked on the records.
#include <gtest/gtest.h>

#include "m68k/backend_fixture.h"

namespace qeltest::m68back {
namespace {

using qel::opAREG;
using qel::opARXPO;
using qel::opARXPX;
using qel::opD64;
using qel::opDREG;
using qel::opFREG;
using qel::opIMM;
using qel::opVAR;
using qel::opVAR64;
using qel::opX2R;
using qel::packARXPO;
using qel::packARXPX;
using T = Backend68kTest;

// The first 64-bit slot, at -40 from A5 as the rows below show. The high longword is at -40 and
// the low one at -36, in the processor's big-endian order.
constexpr int32_t kSlot1 = kD64Base - 8;

// Each row pairs a sequence for the assembler with the call that must produce it, so scratch
// registers and instruction order are fixed as well as the result. A change that picks another
// temporary fails here even if it computes the same value.
TEST_F(Backend68kTest, OperandMovesMatchGnuAs) {
  // packARXPO takes base register, size, offset and flags; packARXPX puts index register and scale
  // after the size. Flag 4 asks for sign extension and 2 marks a float, while size 0 means the
  // address itself, hence the LEA row. Reading an 8-byte integer into a data register takes its
  // low half, so offset 8 becomes 12.
  checkRows({
      {"moveq #5,%d0; move.l %d0,-4(%a5)", [](T& t) { t.cg->copy(opIMM, 5, opVAR, rec(t.local(-4, 4))); }},
      // A variable cached in an address register, into a data register,
      // a byte and a float destination: valid forms only.
      {"move.l %a1,%d2",
       [](T& t) {
         auto* x = t.local(-4, 4);
         // Integer registers are numbered with the address registers after the data registers, so
         // 9 is 8 + 1, A1. The value must come from A1 rather than from the variable's memory.
         cacheIn(x, 9);
         t.cg->todx(opVAR, rec(x), 2);
       }},
      {"move.l %a1,%d0; move.b %d0,3(%a0)",
       [](T& t) {
         // The 68k has no byte move from an address register, so the value has to pass through a
         // data register first.
         auto* x = t.local(-4, 4);
         cacheIn(x, 9);
         t.cg->copy(opVAR, rec(x), opARXPO, packARXPO(0, 1, 3, 0));
       }},
      {"fmove.s -4(%a5),%fp2",
       [](T& t) {
         // FMOVE cannot take an address register as its source, so the cached copy in A1 is passed
         // over and the variable is read from memory.
         auto* x = t.local(-4, 4);
         cacheIn(x, 9);
         t.cg->copy(opVAR, rec(x), opFREG, 2);
       }},
      {"move.l %a1,%d0; move.l %d0,%d1; move.l %d0,-12(%a5); move.w #31,%d1; asr.l %d1,%d1; move.l %d1,-16(%a5)",
       [](T& t) {
         // Widening stores the low longword at -12 and the sign at -16. MOVE.W #31 replaces only
         // the low half of D1, leaving the sign in bit 31, and D1 then serves as its own shift
         // count. For -3, FFFFFFFD becomes FFFF001F and shifts to FFFFFFFF; for 5, 0000001F shifts
         // to 0. No second register is needed for the count.
         auto* x = t.local(-4, 4);
         cacheIn(x, 9);
         t.cg->copy(opVAR, rec(x), opVAR64, rec(t.local(-16, 8)));
       }},
      // A float register into an address register carries its value.
      {"fmove.s %fp3,-(%sp); movea.l (%sp)+,%a2", [](T& t) { t.cg->fregto(3, opAREG, 2); }},
      {"fmove.s %fp3,-(%sp); movea.l (%sp)+,%a2", [](T& t) { t.cg->copy(opFREG, 3, opAREG, 2); }},
      {"move.l %a3,%d0; fmove.s %d0,%fp4", [](T& t) { t.cg->copy(opAREG, 3, opFREG, 4); }},
      // 64-bit integers move as longwords, never through the FPU.
      {"move.l -16(%a5),-24(%a5); move.l -12(%a5),-20(%a5)",
       [](T& t) { t.cg->copy(opVAR64, rec(t.local(-16, 8)), opVAR64, rec(t.local(-24, 8))); }},
      {"move.l -16(%a5),-40(%a5); move.l -12(%a5),-36(%a5)",
       [](T& t) { t.cg->tod64(opVAR64, rec(t.local(-16, 8)), kSlot1); }},
      {"move.l -40(%a5),8(%a2); move.l -36(%a5),12(%a2)",
       [](T& t) { t.cg->d64to(kSlot1, opARXPO, packARXPO(2, 8, 8, 0)); }},
      {"lea 0(%a2,%d1.l*4),%a0; move.l -40(%a5),(%a0); move.l -36(%a5),4(%a0)",
       [](T& t) { t.cg->d64to(kSlot1, opARXPX, packARXPX(2, 8, 1, 4, 0)); }},
      {"lea 0x100(%a4),%a0; move.l %d2,%d0; move.l %d2,4(%a0); move.w #31,%d0; asr.l %d0,%d0; move.l %d0,(%a0)",
       [](T& t) { t.cg->dxto(2, opVAR64, rec(t.global(0x100, 8, true))); }},
      {"move.l -12(%a5),%d3", [](T& t) { t.cg->copy(opVAR64, rec(t.local(-16, 8)), opDREG, 3); }},
      {"lea 0x100(%a4),%a0; move.l 4(%a0),%d1",
       [](T& t) { t.cg->todx(opVAR64, rec(t.global(0x100, 8, true)), 1); }},
      {"move.l %d0,%d1; move.l %d0,-20(%a5); move.w #31,%d1; asr.l %d1,%d1; move.l %d1,-24(%a5)",
       [](T& t) {
         // D0 is held by the caller, so its value must survive: the sign is worked out in a copy
         // in D1. In the next row D1 is itself turned into the sign word and is then reloaded from
         // the low half of the slot.
         t.cg->lockDREG(0);
         t.cg->dxto(0, opVAR64, rec(t.local(-24, 8)));
         t.cg->releaseDREG(0, 0);
       }},
      {"move.l %d1,-36(%a5); move.w #31,%d1; asr.l %d1,%d1; move.l %d1,-40(%a5); move.l -36(%a5),%d1",
       [](T& t) { t.cg->dxto(1, opD64, kSlot1); }},
      {"move.l #-1,-40(%a5); move.l #-3,-36(%a5)", [](T& t) { t.cg->tod64(opIMM, -3, kSlot1); }},
      {"move.l -36(%a5),0(%a1,%d2.l*4)", [](T& t) { t.cg->d64to(kSlot1, opARXPX, packARXPX(1, 4, 2, 4, 0)); }},
      {"move.l -36(%a5),%d2", [](T& t) { t.cg->d64to(kSlot1, opDREG, 2); }},
      // Memory elements by size and sign.
      {"moveq #0,%d1; move.w 6(%a0),%d1", [](T& t) { t.cg->todx(opARXPO, packARXPO(0, 2, 6, 0), 1); }},
      {"move.w 6(%a0),%d1; ext.l %d1", [](T& t) { t.cg->todx(opARXPO, packARXPO(0, 2, 6, 4), 1); }},
      {"move.b 6(%a0),%d1; extb.l %d1", [](T& t) { t.cg->todx(opARXPO, packARXPO(0, 1, 6, 4), 1); }},
      {"moveq #0,%d1; move.b 0(%a0,%d2.l*1),%d1", [](T& t) { t.cg->todx(opARXPX, packARXPX(0, 1, 2, 1, 0), 1); }},
      {"lea 8(%a2),%a0; move.l %a0,%d1", [](T& t) { t.cg->todx(opARXPO, packARXPO(2, 0, 8, 0), 1); }},
      {"move.l 12(%a2),%d1", [](T& t) { t.cg->todx(opARXPO, packARXPO(2, 8, 8, 0), 1); }},
      {"move.w %d4,6(%a0)", [](T& t) { t.cg->dxto(4, opARXPO, packARXPO(0, 2, 6, 0)); }},
      {"move.l %a1,%d0; move.b %d0,6(%a0)", [](T& t) { t.cg->axto(1, opARXPO, packARXPO(0, 1, 6, 0)); }},
      {"movea.l 6(%a0),%a2", [](T& t) { t.cg->toax(opARXPO, packARXPO(0, 4, 6, 0), 2); }},
      {"move.w 6(%a0),%d0; ext.l %d0; movea.l %d0,%a2", [](T& t) { t.cg->toax(opARXPO, packARXPO(0, 2, 6, 4), 2); }},
      // Floats: singles in 4 bytes, doubles in 8.
      {"fmove.s %fp2,%d1",
       [](T& t) {
         // For a float variable the number given to cacheIn is a float register, here FP2. A data
         // register receives the value as a 32-bit single, although the variable is a double of 8
         // bytes.
         auto* y = t.local(-16, 8, true);
         cacheIn(y, 2);
         t.cg->copy(opVAR64, rec(y), opDREG, 1);
       }},
      {"fmove.d -16(%a5),%fp1; fmove.d %fp1,-24(%a5)",
       [](T& t) { t.cg->copy(opVAR64, rec(t.local(-16, 8, true)), opVAR64, rec(t.local(-24, 8, true))); }},
      {"fmove.d 8(%a2),%fp3", [](T& t) { t.cg->tofreg(opARXPO, packARXPO(2, 8, 8, 2), 3); }},
      {"move.l 0(%a2,%d1.l*4),%d0; fmove.s %d0,%fp3",
       [](T& t) { t.cg->tofreg(opARXPX, packARXPX(2, 4, 1, 4, 0), 3); }},
      {"fmove.s #0x40490fdb,%fp3", [](T& t) { t.cg->tofreg(opIMM, 0x40490fdb, 3); }},
      // X2R: the 8 bytes pass below the stack pointer.
      {"fmove.d %fp2,-8(%sp); move.l -4(%sp),%d1", [](T& t) { t.cg->x2rto(2, opDREG, 1); }},
      {"move.l #-1,-8(%sp); move.l #-3,-4(%sp); fmove.d -8(%sp),%fp1", [](T& t) { t.cg->tox2r(opIMM, -3, 1); }},
      {"move.l %d2,-(%sp); move.w #31,%d2; asr.l %d2,%d2; move.l %d2,-(%sp); move.l 4(%sp),%d2; "
       "fmove.d (%sp)+,%fp1",
       [](T& t) { t.cg->tox2r(opDREG, 2, 1); }},
      {"fmove.d %fp2,-40(%a5)", [](T& t) { t.cg->x2rto(2, opD64, kSlot1); }},
  });
}

// A global whose offset is fixed later gets a reference at the
// displacement word of every instruction that addresses it.
TEST_F(Backend68kTest, LateBoundGlobalsGetAReferenceAtTheirDisplacement) {
  // The site depends on the code before the addressing instruction. In the last row FMOVE.S to D0
  // takes 4 bytes and the MOVE opcode 2, so the displacement is at 6; in the others the addressing
  // instruction comes first and it is at 2.
  struct Case {
    const char* gas;
    int32_t site;  // byte offset of the displacement in the sequence
    std::function<void(T&, qel::Variable*)> emit;
  } cases[] = {
      {"move.l 0x40(%a4),%d1", 2, [](T& t, qel::Variable* g) { t.cg->todx(opVAR, rec(g), 1); }},
      {"move.l %d2,0x40(%a4)", 2, [](T& t, qel::Variable* g) { t.cg->dxto(2, opVAR, rec(g)); }},
      {"movea.l 0x40(%a4),%a1", 2, [](T& t, qel::Variable* g) { t.cg->toax(opVAR, rec(g), 1); }},
      {"move.l %a3,0x40(%a4)", 2, [](T& t, qel::Variable* g) { t.cg->axto(3, opVAR, rec(g)); }},
      {"move.l 0x40(%a4),%d0; fmove.s %d0,%fp2", 2, [](T& t, qel::Variable* g) { t.cg->tofreg(opVAR, rec(g), 2); }},
      {"fmove.s %fp2,%d0; move.l %d0,0x40(%a4)", 6, [](T& t, qel::Variable* g) { t.cg->fregto(2, opVAR, rec(g)); }},
  };
  for (const Case& c : cases) {
    fresh();
    // The third argument marks the offset as fixed later. The offset 0x40 is already in the words,
    // so they can be compared with the assembler's while the reference is checked separately.
    qel::Variable* g = global(0x40, 4, true);
    c.emit(*this, g);
    EXPECT_EQ(hex(words()), hex(assemble68k({c.gas}))) << c.gas;
    // The two checks after this one read through the pointer, so a missing reference must end the
    // test here.
    ASSERT_NE(g->refs, nullptr) << c.gas;
    // Sites count from codeOrigin, not from the start of this row's code, so the origin has to be
    // added to the row's offset.
    EXPECT_EQ(g->refs->site, qel::codeState.codeOrigin + c.site) << c.gas;
    // Exactly one reference is wanted: a second entry for the same field would have it processed
    // twice.
    EXPECT_EQ(g->refs->next, nullptr) << c.gas;
    EXPECT_TRUE(balanced()) << c.gas;
  }
}

// A cached register must hold the variable's current value, so the cache has to follow writes to
// the register as well as writes to the variable. The steps build on one another and their order
// matters.
TEST_F(Backend68kTest, CopyCachesTheStoredVariable) {
  auto* x = local(-4, 4);
  cg->copy(opIMM, 5, opVAR, rec(x));
  // The immediate passes through D0 on its way to memory, so D0 holds the value of x afterwards.
  EXPECT_EQ(qel::m68amiga::cachedIntReg(x), 0);
  // A register write of D0 forgets it.
  cg->todx(opIMM, 1, 0);
  // D0 now holds 1 while x is still 5, so the link must be gone; -1 means that no integer register
  // caches the variable.
  EXPECT_EQ(qel::m68amiga::cachedIntReg(x), -1);
  // A read into D1 caches it there; a float register store does not.
  cg->todx(opVAR, rec(x), 1);
  EXPECT_EQ(qel::m68amiga::cachedIntReg(x), 1);
  cg->fregto(2, opVAR, rec(x));
  // The store from FP2 changed x in memory, which makes the copy in D1 out of date.
  EXPECT_EQ(qel::m68amiga::cachedIntReg(x), -1);
  // An 8-byte integer is never cached.
  auto* w = local(-16, 8);
  cg->copy(opIMM, 7, opVAR64, rec(w));
  // A variable counts as cached when the two fields have a bit in common, so the test is on their
  // intersection and not on either field alone.
  EXPECT_EQ(w->argCompanion & w->cacheable, 0);
  EXPECT_TRUE(balanced());
}

TEST_F(Backend68kTest, WrongOperandKindsRaise68K) {
  // These cases raise an exception whose own id text names the routine and the operand, and want
  // is compared with it directly. The second table covers errors that raise the general ERR id and
  // put the detail in the message.
  struct Case {
    const char* what;
    std::function<void()> f;
    std::string want;
  } cases[] = {
      {"dxto IMM", [this] { cg->dxto(0, opIMM, 3); }, "68K dxto() o"},
      {"todx kind 0", [this] { cg->todx(0, 0, 1); }, "68K todx() o"},
      {"toax size 8", [this] { cg->toax(opARXPO, packARXPO(0, 8, 0, 0), 1); }, "68K ARXPO size"},
      {"axto ARXPX size 8", [this] { cg->axto(1, opARXPX, packARXPX(0, 8, 1, 1, 0)); }, "68K ARXPX size"},
      {"tofreg IMM kind 12", [this] { cg->tofreg(12, 0, 1); }, "68K tofreg() o"},
  };
  for (const Case& c : cases) {
    // A throw can leave registers held and code half written, so each case starts from a fresh
    // state.
    fresh();
    EXPECT_EQ(raised(c.f), c.want) << c.what;
  }
  // Several of these pairs fail because an address register holds 32 bits and cannot carry a
  // 64-bit or double value; the last two fail on element size, a byte as a float and a word as a
  // 64-bit integer.
  struct Err {
    const char* what;
    std::function<void()> f;
    const char* message;
  } errors[] = {
      {"var64 into An", [this] { cg->toax(opVAR64, rec(local(-16, 8)), 1); }, "68k var64->ax"},
      {"An into var64", [this] { cg->axto(1, opVAR64, rec(local(-16, 8))); }, "68k ax->var64"},
      {"An into slot", [this] { cg->tod64(opAREG, 1, kSlot1); }, "tod64->arx"},
      {"slot into An", [this] { cg->d64to(kSlot1, opAREG, 1); }, "d64to->arx"},
      {"container into An", [this] { cg->x2rto(1, opAREG, 1); }, "x2rtp->arx"},
      {"An into container", [this] { cg->tox2r(opAREG, 1, 1); }, "tox2r arx"},
      {"byte as float", [this] { cg->tofreg(opARXPO, packARXPO(0, 1, 0, 0), 1); }, "value is not suitable for float"},
      {"word as 64-bit", [this] { cg->tod64(opARXPO, packARXPO(0, 2, 0, 0), kSlot1); }, "unsupported conversion"},
  };
  for (const Err& e : errors) {
    fresh();
    EXPECT_EQ(raised(e.f), "ERR") << e.what;
    // The text is searched for rather than compared whole, since the report may hold more around
    // it.
    EXPECT_NE(messages.find(e.message), std::string::npos) << e.what << ": " << messages;
  }
}

TEST_F(Backend68kTest, RegisterAllocationMatchesGnuAs) {
  checkRows({
      // All three data temporaries held: the fourth saves the first
      // candidate after the rotation point that its lock saved.
      {"move.l %d0,-(%sp); move.l (%sp)+,%d0",
       [](T& t) {
         // The obtains are separate declarators and so run from left to right, which makes the
         // expected numbers 0, 1 and 2 certain.
         int32_t a = t.cg->obtainDREG().reg, b = t.cg->obtainDREG().reg, c = t.cg->obtainDREG().reg;
         EXPECT_EQ(a, 0);
         EXPECT_EQ(b, 1);
         EXPECT_EQ(c, 2);
         // D0 is handed out a second time, so its first holder's value is pushed; pushed = -1
         // reports that. Releasing it pops the value, and for this reason releases must run in the
         // reverse order of the obtains.
         qel::RegPush d = t.cg->obtainDREG();
         EXPECT_EQ(d.reg, 0);
         EXPECT_EQ(d.pushed, -1);
         EXPECT_EQ(t.cg->releaseDREG(d.reg, 0), 0);
         t.cg->releaseDREG(c, 0);
         t.cg->releaseDREG(b, 0);
         t.cg->releaseDREG(a, 0);
       }},
      {"move.l %d0,-(%sp); move.l %d0,%d3; move.l (%sp)+,%d0",
       [](T& t) {
         int32_t a = t.cg->obtainDREG().reg, b = t.cg->obtainDREG().reg, c = t.cg->obtainDREG().reg;
         qel::RegPush d = t.cg->obtainDREG();
         // The second argument 1 says that the value is still wanted. The pop is about to
         // overwrite D0, so the value moves to D3 first, and the caller must go on with the
         // returned register instead of the one it obtained.
         EXPECT_EQ(t.cg->releaseDREG(d.reg, 1), 3);
         t.cg->releaseDREG(c, 0);
         t.cg->releaseDREG(b, 0);
         t.cg->releaseDREG(a, 0);
       }},
      {"move.l %a0,-(%sp); movea.l (%sp)+,%a0",
       [](T& t) {
         int32_t r[4];
         // Four obtains use up the address temporaries, so the fifth has to share A0 and save it.
         for (int32_t& x : r) x = t.cg->obtainAREG().reg;
         qel::RegPush e = t.cg->obtainAREG();
         EXPECT_EQ(e.reg, 0);
         t.cg->releaseAREG(e.reg, 0);
         for (int i = 3; i >= 0; --i) t.cg->releaseAREG(r[i], 0);
       }},
      {"fmove.d %fp1,-(%sp); fmove.d (%sp)+,%fp1",
       [](T& t) {
         // The float temporaries run from FP1 to FP7; FP0 is not handed out. The eighth obtain
         // therefore comes back to FP1 and saves it as an 8-byte double.
         int32_t r[7];
         for (int32_t& x : r) x = t.cg->obtainFREG().reg;
         EXPECT_EQ(r[0], 1);
         EXPECT_EQ(r[6], 7);
         qel::RegPush e = t.cg->obtainFREG();
         EXPECT_EQ(e.reg, 1);
         t.cg->releaseFREG(e.reg, 0);
         for (int i = 6; i >= 0; --i) t.cg->releaseFREG(r[i], 0);
       }},
      // Saved once however often held; restored floats first, then
      // address, then data registers, each downwards.
      {"move.l %d1,-(%sp); move.l %d2,-(%sp); move.l %a2,-(%sp); fmove.d %fp3,-(%sp); "
       "fmove.d (%sp)+,%fp3; movea.l (%sp)+,%a2; move.l (%sp)+,%d2; move.l (%sp)+,%d1",
       [](T& t) {
         // The use count is set directly to 2, as if two holders shared D1. The expected code
         // still pushes D1 once, so the count must be kept in the buffer and not on the stack.
         qel::codeState.regusetab[1] = {2, 0};  // two shared reads
         t.cg->lockDREG(2);
         t.cg->lockAREG(2);
         t.cg->lockFREG(3);
         qel::RegUseEntry buf[qel::kRegUseEntries];
         t.cg->saveObtained(buf);
         // Once saved, the registers no longer count as held, so a call made at this point finds
         // the temporaries free.
         EXPECT_TRUE(balanced());
         t.cg->loadObtained(buf);
         // Loading brings back the counts as well as the values, so both holders of D1 can still
         // release it, as the two calls at the end do.
         EXPECT_EQ(qel::codeState.regusetab[1].useCount, 2);
         t.cg->releaseFREG(3, 0);
         t.cg->releaseAREG(2, 0);
         t.cg->releaseDREG(2, 0);
         t.cg->releaseDREG(1, 0);
         t.cg->releaseDREG(1, 0);
       }},
      {"move.l %d0,%d3",
       [](T& t) {
         qel::RegUseEntry buf[qel::kRegUseEntries] = {};
         // A count of 1 says D0 was held when the registers were saved, so restoring would
         // overwrite a result left there and it has to move to D3. With a count of 0 the result
         // stays in D0 and no code is made, which is why the row has a single instruction.
         buf[0].useCount = 1;
         EXPECT_EQ(t.cg->secureReturn(opDREG, 0, buf).d, 3);
         buf[0].useCount = 0;
         EXPECT_EQ(t.cg->secureReturn(opDREG, 0, buf).d, 0);
       }},
  });
}

TEST_F(Backend68kTest, FreeRegistersPreferThoseCachingNothing) {
  auto* x = local(-4, 4);
  cacheIn(x, 1);
  // The search starts after the last register given out, so with 2 it begins at D0.
  cg->lastDREG = 2;
  EXPECT_EQ(cg->getFreeDREG(), 0);
  cg->lockDREG(0);
  cg->lockDREG(2);
  // With D0 and D2 held, D1 is the one left and is offered although it caches x: a cached copy can
  // be dropped, a held value cannot.
  EXPECT_EQ(cg->getFreeDREG(), 1);
  cg->lockDREG(1);
  // 3 is one past the last data temporary and means that none is free.
  EXPECT_EQ(cg->getFreeDREG(), 3);
  // A copy-obtain of a register variable or of a variable cached in a free
  // temporary takes no new register.
  fresh();
  // D5 is outside the temporaries, so the register is used in place and handed back under its own
  // number; its release returns 5 as well.
  EXPECT_EQ(cg->copyObtainToDREG(opDREG, 5), 5);
  EXPECT_TRUE(balanced());
  EXPECT_EQ(cg->releaseDREG(5, 0), 5);
  auto* y = local(-8, 4);
  cacheIn(y, 2);
  EXPECT_EQ(cg->copyObtainToDREG(opVAR, rec(y)), 2);
  // The value was already in D2, so no instruction may appear.
  EXPECT_EQ(qel::codeSize(), 0u);
  cg->releaseDREG(2, 0);
  EXPECT_TRUE(balanced());
}

TEST_F(Backend68kTest, SixtyFourBitSlotsRotateAndANinthIsAnInternalError) {
  std::vector<int32_t> slots;
  for (int i = 0; i < 8; ++i) slots.push_back(cg->obtainD64().reg);
  EXPECT_EQ(slots, (std::vector<int32_t>{-40, -48, -56, -64, -72, -80, -88, -96}));
  // With all eight slots taken the search returns kD64Base itself, -32, which is not a slot; the
  // first slot lies 8 below it.
  EXPECT_EQ(cg->getFreeD64(), kD64Base);
  EXPECT_EQ(raised([this] { cg->obtainD64(); }), "ERR");
  EXPECT_NE(messages.find("INTERNAL ERROR"), std::string::npos) << messages;
  // A new state is needed because the eight slots above are still held.
  fresh();
  cg->obtainD64();
  int32_t b = cg->obtainD64().reg;
  cg->releaseD64(b, 0);
  // The first slot, -40, is still held, so the slot just released, -48, must be the one offered.
  EXPECT_EQ(cg->getFreeD64(), b);
  // Slot -48 was released above, so this second release finds nothing to give back and must raise
  // instead of letting the count go below zero.
  EXPECT_EQ(raised([this] { cg->releaseD64(-48, 0); }), "ERR");
  EXPECT_NE(messages.find("releaseD64: too many!"), std::string::npos) << messages;
}

// Counts start at zero in each case, so one release without an obtain is enough to trigger the
// check. FP0 has its own message because it is not among the registers handed out.
TEST_F(Backend68kTest, ReleasesOfRegistersNotHeldAreInternalErrors) {
  struct Case {
    std::function<void()> f;
    const char* message;
  } cases[] = {
      {[this] { cg->releaseDREG(1, 0); }, " releaseDREG() use=0 r < 4"},
      {[this] { cg->releaseAREG(1, 0); }, " 68K, releaseAREG, use < 1"},
      {[this] { cg->releaseFREG(0, 0); }, "68k releaseFREG() r=0!"},
      {[this] { cg->releaseFREG(2, 0); }, "releaseFREG() use = 0"},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(raised(c.f), "ERR") << c.message;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
  fresh();
  // D6 lies above the range whose uses are counted, so releasing it without an obtain is allowed;
  // raised gives an empty string when nothing is thrown.
  EXPECT_EQ(raised([this] { cg->releaseDREG(6, 0); }), "");  // a register variable
}

}  // namespace
}  // namespace qeltest::m68back
