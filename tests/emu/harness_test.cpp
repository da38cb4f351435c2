// The harness itself: calls by both conventions, the fake OS behind each
// calling style, and the guards that turn misbehaving code into a report.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/subprocess.h"
#include "emu/assemble.h"
#include "emu/emu.h"
#include "runtime/runtime_units.h"

namespace qeltest::emu {
namespace {

::testing::AssertionResult hasText(const std::string& text, const std::string& part) {
  // An AssertionResult instead of a bool makes a failing EXPECT_TRUE print both the searched text
  // and the part that is missing.
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << part << "\"";
}

// The last argument lies next to the return address: for {7, 100, 1}, 4(sp) is 1, 8(sp) is 100 and
// 12(sp) is 7. D0 becomes 100 - 1 = 99 and D1 becomes 7, so a reversed order would change both
// results.
TEST(Harness68k, PassesStackArgumentsAndReturnsD0D1) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k(
      "move.l 8(sp),d0\n sub.l 4(sp),d0\n move.l 12(sp),d1\n rts"));
  CallResult r = m.call(fn, {7, 100, 1});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 99u);
  EXPECT_EQ(r.r1, 7u);
}

// The integer ahead of the real does not move it to another register: 1.25 arrives in FP1, is
// doubled there, and is read back as f1.
TEST(Harness68k, FloatArgumentTravelsInFp1AndComesBack) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k("fadd.x fp1,fp1\n rts"));
  CallResult r = m.call(fn, {1, Arg::real(1.25)});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.f1, 2.5);
}

// Generated code needs the 64-bit forms of MULS.L and DIVS.L.
TEST(Harness68k, CpuHasTheLongMultiplyAndDivideForms) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k(
      "move.l 8(sp),d0\n muls.l 4(sp),d1:d0\n move.l d0,d2\n divs.l 4(sp),d1:d0\n rts"));
  // 0x40000000 * 16 is 2^34, which leaves 4 in D1 and 0 in D0. The division gives 0x40000000 again
  // only if it takes D1:D0 as one 64-bit dividend; from the low word alone the quotient would be
  // 0.
  CallResult r = m.call(fn, {0x40000000, 16});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r2, 0u);  // low word of 2^34
  EXPECT_EQ(r.r0, 0x40000000u);
  EXPECT_EQ(r.r1, 0u);
}

// The declared argument is found through the size, not by counting values. Here the two values
// fill 8 bytes but the size is 16, so 0x1234 lies at 8 + 16 = 24(sp), with 11 at 8(sp) and 22 at
// 12(sp).
TEST(Harness68k, VarargsBlockHoldsSizeThenValuesThenDeclared) {
  Machine68k m;
  // D0 = size, D1 = first variable argument, D2 = the declared argument.
  uint32_t fn = m.load(assemble68k(
      "move.l 4(sp),d0\n move.l 8(sp),d1\n move.l 8(sp,d0.l),d2\n move.l 12(sp),a0\n rts"));
  CallResult r = m.callVarargs(fn, {0x1234}, {11, 22});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 16u);
  EXPECT_EQ(r.r1, 11u);
  EXPECT_EQ(r.r2, 0x1234u);
  EXPECT_EQ(m.reg(A0), 22u);
}

// Vector -198 is exec's AllocMem, with the size in D0 and the attributes in D1. 0x10000 is
// MEMF_CLEAR, so the last longword of the 100 bytes, at offset 96, must read as 0.
TEST(Harness68k, ExecCallsReachTheFakeOs) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k(
      "move.l #100,d0\n move.l #0x10000,d1\n movea.l 4.w,a6\n jsr -198(a6)\n rts"));
  CallResult r = m.call(fn, {});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_TRUE(m.os().isAllocated(r.r0));
  EXPECT_EQ(m.os().lastAllocAttributes, 0x10000u);
  EXPECT_EQ(m.read32(r.r0 + 96), 0u);
}

// A logged call does not stop the run: the code returns normally, and the entry keeps the
// library's name, the vector offset and the registers, with A0 at index 4 of args.
TEST(Harness68k, UnknownLibraryCallsGoToTheLog) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k(
      "movea.l -0x30(a4),a6\n movea.l #0x1234,a0\n jsr -210(a6)\n rts"));
  CallResult r = m.call(fn, {});
  ASSERT_TRUE(r.ok()) << describe(r);
  ASSERT_EQ(m.os().log.size(), 1u);
  EXPECT_EQ(m.os().log[0].name, "intuition -210");
  EXPECT_EQ(m.os().log[0].args[4], 0x1234u);  // A0
}

// One row for both fault tests. The message is only a part of the expected fault text, so a row
// can leave out addresses that depend on where the code was loaded.
struct FaultCase {
  const char* what;
  const char* source;
  const char* message;
};

TEST(Harness68k, ReportsFaultsWithTheirAddress) {
  // The clobber rows reach their return and still count as faults. The unbalanced stack row pops
  // the return address, pushes two longwords and jumps back, so SP ends 8 bytes below where rts
  // would leave it. Vector -200 is misaligned because vectors are 6 bytes apart, while -198 is 33
  // * 6. The first row with an FPU condition above 31 has the bad words behind its rts: the code
  // is refused although control would not get there.
  const FaultCase cases[] = {
      {"jump into data", "jmp 0x00400010", "jump into data at address 0x00400010"},
      {"read of unmapped memory", "move.l 0x07000000,d0\n rts", "read of unmapped address 0x07000000"},
      {"write to low memory", "clr.l 0x100.w\n rts", "write to low memory 0x00000100"},
      {"illegal instruction", "illegal", "at pc"},
      {"D3 clobbered", "moveq #1,d3\n rts", "D3 not preserved"},
      {"A5 clobbered", "suba.l a5,a5\n rts", "A5 not preserved"},
      {"stack left unbalanced", "move.l (sp)+,a0\n clr.l -(sp)\n clr.l -(sp)\n jmp (a0)", "stack pointer"},
      {"runaway loop", "1: bra.s 1b", "no return after"},
      {"static data overwritten", "clr.l -0x204(a4)\n rts", "canary memory changed"},
      {"misaligned library vector", "movea.l 4.w,a6\n jsr -200(a6)\n rts", "misaligned exec vector"},
      // The emulator library never returns from a BKPT by itself.
      {"breakpoint", "nop\n bkpt #2", "breakpoint instruction (BKPT) at 68k pc"},
      // It aborts the process on a MOVEC of a control register it lacks.
      {"control register the emulator lacks", "movec caar,d0\n rts", "MOVEC of a control register"},
      // It runs code at an odd address, where the checks of written code
      // below do not look.
      {"jump to an odd address", "lea 1f(pc),a0\n addq.l #1,a0\n jmp (a0)\n1: nop\n rts", "jump to the odd address"},
      {"return to an odd address", "addq.l #1,(sp)\n rts", "jump to the odd address"},
      {"memory-indirect jump to an odd address", "lea 1f(pc),a0\n addq.l #1,a0\n move.l a0,-(sp)\n jmp ([sp])\n1: nop",
       "jump to the odd address"},
      {"branch with an odd displacement", ".short 0x6001\n nop\n nop\n rts", "jump to the odd address"},
      // Its translator crashes on an FPU condition above 31, loaded or
      // written by the code.
      {"FPU condition above 31 loaded", "rts\n .short 0xf2a0,0x0002", "68k code the emulator cannot translate"},
      // Its FSIN and others hang or crash on an unnormal extended value.
      {"extended-precision load", "lea 1f(pc),a0\n fmove.x (a0),fp0\n fsin.x fp0\n rts\n1: .long 0x40000000,0x40000000,0",
       "FPU load in extended precision"},
      {"extended-precision FMOVEM", "lea 1f(pc),a0\n fmovem.x (a0),fp2\n rts\n1: .long 0x40000000,0x40000000,0",
       "FPU load in extended precision"},
      {"FPU operation on a data register in extended format", "rts\n .short 0xf200,0x4800",
       "on a data register in a format it cannot hold"},
      {"FPU condition above 31 stored", "lea 1f(pc),a0\n move.l #0xf2400020,(a0)\n1: nop\n nop\n rts",
       "0xf240 0x0020, an FPU conditional"},
  };
  for (const auto& c : cases) {
    // Each row needs its own machine, because some rows leave words in code memory that would stop
    // later 68k code on the same machine.
    Machine68k m;
    // A low limit ends the endless loop quickly; the other rows need only a few instructions.
    m.instructionLimit = 10000;
    CallResult r = m.call(m.load(assemble68k(c.source)), {});
    // Checking the outcome as well as the text, without ending the test, lets the remaining rows
    // run after a failure.
    EXPECT_EQ(r.outcome, CallResult::Fault) << c.what;
    EXPECT_TRUE(hasText(r.fault, c.message)) << c.what;
  }
}

// Loaded code is read as instructions: a word pair inside an instruction
// that would look like one the translator crashes on (a far branch's
// displacement, an immediate) is no instruction, and the code runs.
TEST(Harness68k, WordsInsideInstructionsAreNoInstructions) {
  // The far call's displacement counts from its own first word: 4 bytes for itself, 2 for the rts
  // and 0x796f * 2 = 0xf2de of filling make 0xf2e4. D0 starts at 0, so 5 shows that the distant
  // target ran and returned.
  const struct {
    const char* what;
    const char* source;
    uint32_t d0;
  } cases[] = {
      // BSR.L over 0xf2e6 bytes: its displacement's low word is 0xf2e4.
      {"far call", "moveq #0,d0\n bsr.l 1f\n rts\n .fill 0x796f,2,0x4e71\n1: moveq #5,d0\n rts", 5},
      {"immediate", "move.l #0xf2e44fef,d0\n rts\n .fill 40,2,0x4e71", 0xf2e44fef},
  };
  for (const auto& c : cases) {
    Machine68k m;
    m.instructionLimit = 100000;
    CallResult r = m.call(m.load(assemble68k(c.source)), {});
    // A fault leaves no meaningful D0, so the test stops here and shows the fault text.
    ASSERT_EQ(r.outcome, CallResult::Returned) << c.what << ": " << r.fault;
    EXPECT_EQ(r.r0, c.d0) << c.what;
  }
}

// Such a word pair that the fake OS writes into code memory ends the run,
// and no 68k code runs on that machine afterwards; in data memory it is
// only data.
TEST(Harness68k, CodeTheEmulatorCannotTranslateNeverRuns) {
  Machine68k m;
  // The pair is placed in scratch memory first, and the check that follows shows that it is not
  // reported there. The low six bits of 0xf2a0 hold the condition, 0x20 = 32, one above the
  // highest that can be translated.
  uint32_t src = m.scratch(4);
  m.write32(src, 0xf2a00002);
  EXPECT_TRUE(m.untranslatable68k().empty());
  // The source address is known only at run time, so it is printed into the assembler text. Vector
  // -624 is exec's CopyMem, which takes A0 as source, A1 as destination and D0 as size, and here
  // replaces the two nops behind the call.
  char copy[200];
  std::snprintf(copy, sizeof copy,
                "movea.l #0x%x,a0\n lea 1f(pc),a1\n moveq #4,d0\n movea.l 4.w,a6\n jsr -624(a6)\n1: nop\n nop\n rts",
                src);
  CallResult r = m.call(m.load(assemble68k(copy)), {});
  EXPECT_EQ(r.outcome, CallResult::Fault);
  EXPECT_TRUE(hasText(r.fault, "68k code the emulator cannot translate")) << r.fault;
  // This code is harmless in itself; it is refused because the copied words are still in code
  // memory.
  r = m.call(m.load(assemble68k("moveq #1,d0\n rts")), {});
  EXPECT_EQ(r.outcome, CallResult::Fault);
  EXPECT_TRUE(hasText(m.untranslatable68k(), "0xf2a0 0x0002, an FPU conditional"));
}

// PowerPC code may hold or store such words: only 68k code cares.
TEST(HarnessPpc, WordsThe68kTranslatorCannotTakeDoNotStopPowerPcCode) {
  MachinePpc m(PpcSystem::MorphOS);
  uint32_t fn = m.load(assemblePpc("lis r4,0xf2a0\n stw r4,0(r3)\n li r3,7\n blr"));
  // The slot comes from load, not scratch, so the stored 0xf2a00000 lands in memory that is
  // checked for 68k code. The run must succeed and the words must still be reported.
  uint32_t slot = m.load(std::vector<uint8_t>(8, 0));
  CallResult r = m.call(fn, {slot});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 7u);
  EXPECT_TRUE(hasText(m.untranslatable68k(), "0xf2a0"));
}

// Reals take no general registers: the wide value fills r3 and r4 with 1 and 2, the reals go to f1
// and f2, and 9 follows in r5. Results r0 to r3 are the registers r3 to r6, which is why the code
// copies r5 to r6.
TEST(HarnessPpc, FloatArgumentsAndWideResultsUseTheirRegisters) {
  MachinePpc m(PpcSystem::MorphOS);
  uint32_t fn = m.load(assemblePpc("fadd f1,f1,f2\n mr r6,r5\n addi r3,r3,1\n blr"));
  CallResult r = m.call(fn, {Arg::wide(0x100000002LL), Arg::real(1.5), Arg::real(2.0), 9});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.f1, 3.5);
  EXPECT_EQ(r.r0, 2u);  // high word in r3, plus one
  EXPECT_EQ(r.r1, 2u);
  EXPECT_EQ(r.r3, 9u);
}

// The first eight integers travel in r3 to r10. The function builds no frame, so r1 is still the
// caller's, and the ninth and tenth arguments lie at 8(r1) and 12(r1).
TEST(HarnessPpc, NinthArgumentLiesInTheCallersFrame) {
  MachinePpc m(PpcSystem::MorphOS);
  uint32_t fn = m.load(assemblePpc("lwz r3,8(r1)\n lwz r4,12(r1)\n blr"));
  CallResult r = m.call(fn, {1, 2, 3, 4, 5, 6, 7, 8, 90, 100});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 90u);
  EXPECT_EQ(r.r1, 100u);
}

// With one declared argument in r3, the array's address comes in r4. The real takes two words in
// the array, 0x3ff00000 and 0 for 1.0. The second load overwrites r4, so it has to come last.
TEST(HarnessPpc, VarargsArrayFollowsTheDeclaredArguments) {
  MachinePpc m(PpcSystem::AmigaOS4);
  uint32_t fn = m.load(assemblePpc("lwz r3,0(r4)\n lwz r4,4(r4)\n blr"));
  CallResult r = m.callVarargs(fn, {5}, {Arg::real(1.0), 3});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 0x3ff00000u);  // the double's high word
  EXPECT_EQ(r.r1, 0u);
}

// r2 points to the 68k register image: D0 at 0, D1 at 4 and A6 at 0x38, the fifteenth longword.
// The vector offset goes in r3 and the entry is fetched from 0x64(r2). LR is saved first because
// bctrl overwrites it.
TEST(HarnessPpc, MorphOsEmulationCallTakesTheRegisterImage) {
  MachinePpc m(PpcSystem::MorphOS);
  uint32_t fn = m.load(assemblePpc(
      "mflr r0\n stw r0,4(r1)\n stwu r1,-16(r1)\n"
      "li r0,64\n stw r0,0(r2)\n lis r0,1\n stw r0,4(r2)\n"
      "lwz r0,-0x28(r13)\n stw r0,0x38(r2)\n li r3,-198\n lwz r0,0x64(r2)\n mtctr r0\n bctrl\n"
      "addi r1,r1,16\n lwz r0,4(r1)\n mtlr r0\n blr"));
  CallResult r = m.call(fn, {});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_TRUE(m.os().isAllocated(r.r0));
  EXPECT_EQ(m.os().lastAllocSize, 64u);
}

// r3 holds the interface itself, so the new signals are in r4 and the mask in r5. The call returns
// the old 0x3000 and clears the masked bit, leaving 0x2000; arguments read one register too early
// would give another result.
TEST(HarnessPpc, AmigaOs4InterfaceMethodsTakeArgumentsFromR4) {
  MachinePpc m(PpcSystem::AmigaOS4);
  m.os().signals = 0x3000;
  uint32_t fn = m.load(assemblePpc(
      "mflr r0\n stw r0,4(r1)\n stwu r1,-16(r1)\n"
      "lwz r3,-0xd0(r13)\n li r4,0\n li r5,0x1000\n lwz r0,0x120(r3)\n mtctr r0\n bctrl\n"
      "addi r1,r1,16\n lwz r0,4(r1)\n mtlr r0\n blr"));
  CallResult r = m.call(fn, {});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 0x3000u);
  EXPECT_EQ(m.os().signals, 0x2000u);
}

TEST(HarnessPpc, ReportsFaultsWithTheirAddress) {
  // In the last row r3 holds one interface while the method is taken from another, which a call
  // must not do. That row needs the AmigaOS 4 machine.
  const FaultCase cases[] = {
      {"jump into data", "lis r0,0x40\n mtctr r0\n bctr", "jump into data at address 0x00400000"},
      {"write to unmapped memory", "lis r4,0x700\n stw r3,0(r4)\n blr", "write to unmapped address 0x07000000"},
      {"illegal instruction", ".long 0", "at pc"},
      {"r13 clobbered", "li r13,0\n blr", "r13 not preserved"},
      {"r31 clobbered", "li r31,0\n blr", "r31 not preserved"},
      {"f14 clobbered", "fmr f14,f1\n blr", "f14 not preserved"},
      {"stack pointer moved", "addi r1,r1,-16\n blr", "r1 not preserved"},
      {"runaway loop", "1: b 1b", "no return after"},
      {"OS4 interface called with another r3", "lwz r3,-0xd4(r13)\n lwz r12,-0xd0(r13)\n lwz r0,0x68(r12)\n"
                                               "mtctr r0\n bctr", "called with r3"},
  };
  for (const auto& c : cases) {
    MachinePpc m(PpcSystem::AmigaOS4);
    m.instructionLimit = 10000;
    CallResult r = m.call(m.load(assemblePpc(c.source)), {});
    EXPECT_EQ(r.outcome, CallResult::Fault) << c.what;
    EXPECT_TRUE(hasText(r.fault, c.message)) << c.what;
  }
}

TEST(FakeOs, MemoryChecksSizesAndOverruns) {
  Machine68k m;
  FakeOs& os = m.os();
  uint32_t a = os.allocMem(10, 0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(m.read8(a), 0xA5);  // not cleared without MEMF_CLEAR
  // A free with the wrong size is refused and leaves the block allocated, which the correct free
  // below depends on.
  EXPECT_FALSE(os.freeMem(a, 12));
  // Offset 10 is the first byte past the block. The free still succeeds but records the overrun,
  // the second error after the size mismatch.
  m.write8(a + 10, 0);
  EXPECT_TRUE(os.freeMem(a, 10));
  EXPECT_EQ(os.errors.size(), 2u);
  EXPECT_EQ(os.allocMem(0, 0), 0u);
  EXPECT_EQ(os.allocMem(0x7ffffff0, 0), 0u);
  // One more allocation succeeds and the next one fails, so code can be tested at a chosen point
  // of memory shortage.
  os.failAllocationsAfter(1);
  EXPECT_NE(os.allocMem(8, 0), 0u);
  EXPECT_EQ(os.allocMem(8, 0), 0u);
}

// The vectors are CreatePool (-696), AllocPooled (-708) and DeletePool (-702). The pool's address
// waits on the stack during the allocation because A0 need not survive a call, and the block's
// address waits there during the deletion so that it can be returned.
TEST(FakeOs, PoolsAndVectorsAreReal) {
  Machine68k m;
  uint32_t fn = m.load(assemble68k(
      "moveq #0,d0\n move.l #0x10000,d0\n moveq #0,d1\n moveq #0,d2\n movea.l 4.w,a6\n jsr -696(a6)\n"
      "movea.l d0,a0\n move.l a0,-(sp)\n moveq #40,d0\n jsr -708(a6)\n movea.l (sp)+,a0\n"
      "move.l d0,-(sp)\n jsr -702(a6)\n move.l (sp)+,d0\n rts"));
  // The machine may hold blocks of its own, so the count is compared with this one and not with
  // zero.
  size_t before = m.os().blocksInUse();
  CallResult r = m.call(fn, {});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_NE(r.r0, 0u);
  EXPECT_EQ(m.os().blocksInUse(), before);  // DeletePool freed the block and the pool
  EXPECT_TRUE(m.os().errors.empty());
}

TEST(FakeOs, ConsoleAndFilesAreReal) {
  Machine68k m;
  std::string dir = makeTempDir("emu-files");
  m.os().fileDir = dir;
  // Read may take 64 bytes but stops at the line end, so it returns 9: eight characters and the
  // newline. The second line must appear in neither output.
  m.os().input = "line one\nline two\n";
  uint32_t name = m.scratch(16);
  m.writeBytes(name, std::vector<uint8_t>{'R', 'A', 'M', ':', 'o', 'u', 't', 0});
  uint32_t buf = m.scratch(64);
  // Read a line from standard input, write it to the console and to a file.
  uint32_t fn = m.load(assemble68k(
      "movem.l d2-d4,-(sp)\n movea.l -0x2c(a4),a6\n"
      "move.l -0x5c(a4),d1\n move.l 16(sp),d2\n moveq #64,d3\n jsr -42(a6)\n move.l d0,d4\n"
      "move.l -0x8(a4),d1\n move.l 16(sp),d2\n move.l d4,d3\n jsr -48(a6)\n"
      "move.l 20(sp),d1\n move.l #1006,d2\n jsr -30(a6)\n move.l d0,-(sp)\n"
      "move.l d0,d1\n move.l 20(sp),d2\n move.l d4,d3\n jsr -48(a6)\n"
      "move.l (sp)+,d1\n jsr -36(a6)\n move.l d4,d0\n movem.l (sp)+,d2-d4\n rts"));
  // The three saved registers take 12 bytes, so buf is at 16(sp) and name at 20(sp). Once the file
  // handle is pushed, buf moves to 20(sp), which the second write uses.
  CallResult r = m.call(fn, {name, buf});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 9u);
  EXPECT_EQ(m.os().console, "line one\n");
  // RAM:out is kept as the file out in fileDir, and the code has closed it before it is read here.
  EXPECT_EQ(readFile(dir + "/out"), "line one\n");
  EXPECT_TRUE(m.os().errors.empty());
}

}  // namespace
}  // namespace qeltest::emu
