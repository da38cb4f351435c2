// MorphOS code that runs 68k code through the emulation's 68k-call entry:
// the 68k CPU starts from the register image, works on the same memory as
// the PowerPC code, and its D0 comes back in r3.
#include <gtest/gtest.h>

#include <cstdio>

#include "emu/assemble.h"
#include "emu/emu.h"

namespace qeltest::emu {
namespace {

// r3 the 68k code, r4 the image's D0 and the word at r5, r5 the image's A0;
// after the call r4 holds the word at r5+4.
const char* const caller =
    "mflr r0\n stw r0,4(r1)\n stwu r1,-16(r1)\n stw r5,8(r1)\n"
    "stw r4,0(r5)\n stw r4,0(r2)\n stw r5,0x20(r2)\n"
    "lwz r0,0x68(r2)\n mtlr r0\n blrl\n"
    "lwz r5,8(r1)\n lwz r4,4(r5)\n"
    "addi r1,r1,16\n lwz r0,4(r1)\n mtlr r0\n blr";

struct Gate {
  MachinePpc m{PpcSystem::MorphOS};
  uint32_t data = m.scratch(16);
  CallResult call(const std::string& code68k, uint32_t d0) {
    uint32_t code = m.load(assemble68k(code68k));
    uint32_t fn = m.load(assemblePpc(caller));
    return m.call(fn, {code, d0, data});
  }
};

TEST(MorphOs68k, RunsOnTheImageAndSharesTheMemory) {
  Gate t;
  CallResult r = t.call(
      "move.l (a0),d1\n move.l d1,4(a0)\n add.l d0,d0\n move.l #0x1234,d7\n move.l sp,d2\n rts", 21);
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 42u);  // D0
  EXPECT_EQ(r.r1, 21u);  // what the 68k code stored, read by the PowerPC code
  // The registers go back into the image. The 68k stack lies on the
  // task's stack below the caller's frame.
  EXPECT_EQ(t.m.read32(mem::emulBase + 4 * D0), 42u);
  EXPECT_EQ(t.m.read32(mem::emulBase + 4 * D1), 21u);
  EXPECT_EQ(t.m.read32(mem::emulBase + 4 * D7), 0x1234u);
  uint32_t a7 = t.m.read32(mem::emulBase + 4 * D2);
  EXPECT_LT(a7, t.m.sp() - 0x100);
  EXPECT_GT(a7, mem::stackBase + mem::stackSize / 2);

  // A second call on the same machine starts from the image again.
  r = t.call("sub.l d0,d0\n rts", 5);
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 0u);
}

TEST(MorphOs68k, LibraryCallsOf68kCodeReachTheFakeOs) {
  Gate t;
  CallResult r = t.call("move.l 4.w,a6\n move.l #64,d0\n move.l #0x10000,d1\n jsr -198(a6)\n rts", 0);
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_TRUE(t.m.os().isAllocated(r.r0));
  EXPECT_EQ(t.m.os().lastAllocSize, 64u);
}

// 68k code calls PowerPC code through the gate word: the PowerPC code runs
// with r2 at the image (D0 at 0) on a stack below the 68k stack, and the
// 68k code goes on after its BSR with r3 in D0, its other registers kept.
TEST(MorphOs68k, GateWordCallsPowerPcCodeAndReturns) {
  Gate t;
  uint32_t ppc = t.m.load(assemblePpc("lwz r3,0(r2)\n slwi r3,r3,1\n lwz r4,0x24(r2)\n stw r1,0(r4)\n blr"));
  char source[256];
  std::snprintf(source, sizeof source,
                "lea -8(sp),a1\n move.l d0,d7\n bsr.l 1f\n add.l d7,d0\n rts\n"
                ".p2align 2\n1: .long 0xff000000, 0x%x",
                ppc);
  CallResult r = t.call(source, 14);
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 42u);
  EXPECT_EQ(t.m.read32(mem::emulBase + 4 * D7), 14u);
  // The PowerPC code's stack pointer lay below the 68k stack.
  EXPECT_LT(t.m.read32(t.m.read32(mem::emulBase + 4 * A1)), t.m.read32(mem::emulBase + 4 * A1));
}

TEST(MorphOs68k, FaultsOf68kCodeEndTheRun) {
  struct Case {
    const char* what;
    const char* source;
    const char* message;
  } const cases[] = {
      {"runaway loop", "1: bra.s 1b", "did not return after"},
      {"jump into data", "jmp 0x400000", "68k code: jump into data at address 0x00400000"},
      {"write to unmapped memory", "move.l d0,0x7000000", "68k code: write to unmapped address 0x07000000"},
      {"illegal instruction", ".short 0x4afc", "68k code: Unhandled CPU exception"},
      {"F-line word that is no gate", ".short 0xff00, 1", "68k code: Unhandled CPU exception 11"},
      {"stack pointer moved", "move.l (sp),-(sp)\n rts", "returned with A7"},
      {"library call with another A6", "move.l 4.w,a0\n sub.l a6,a6\n jsr -198(a0)\n rts", "called with A6"},
      {"breakpoint", "bkpt #2", "breakpoint instruction (BKPT) at 68k pc"},
      {"return to an odd address", "addq.l #1,(sp)\n rts", "jump to the odd address"},
      {"control register the emulator lacks", ".short 0x4e7b,0x1123", "MOVEC of a control register"},
      {"FPU condition above 31", "rts\n .short 0xf27c,0x0020", "68k code the emulator cannot translate"},
  };
  for (const auto& c : cases) {
    Gate t;
    t.m.instructionLimit = 10000;
    CallResult r = t.call(c.source, 0);
    EXPECT_EQ(r.outcome, CallResult::Fault) << c.what;
    EXPECT_NE(r.fault.find(c.message), std::string::npos) << c.what << ": " << r.fault;
  }
}

}  // namespace
}  // namespace qeltest::emu
