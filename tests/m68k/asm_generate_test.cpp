// The inline 68k assembler at code generation: statements compiled inside
// a procedure through the whole front end, their words compared with GNU
// as, programs mixing inline code with register variables, locals and
// labels run on the 68k machine, and every refusal with its text and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "codegen/code_buffer.h"
#include "m68k/gnu_as.h"
#include "parser/records.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

using qeltest::assemble68k;

// Puts a blank in front of each word, so expected strings start with a blank too, and an empty
// list gives an empty string. Comparing text lets a failed check show both instruction sequences
// in hex.
std::string hex(const std::vector<uint16_t>& w) {
  std::string s;
  // A blank, four hex digits and the terminating zero take 6 bytes; a 16-bit value never needs
  // more digits.
  char buf[8];
  for (uint16_t x : w) {
    snprintf(buf, sizeof buf, " %04X", x);
    s += buf;
  }
  return s;
}

// The words of one statement compiled between two labels of a procedure.
std::vector<uint16_t> statementWords(Program& p, const std::string& statement) {
  // The labels enclose the statement without adding code, so the words between them are the
  // statement's own. They also serve as branch targets: "from" is already placed when the
  // statement is compiled, "to" is not.
  const std::string src = "PROC f()\n  DEF x\nfrom:\n  " + statement + "\nto:\nENDPROC\n";
  if (!p.compile(src)) {
    ADD_FAILURE() << statement << ": " << p.messages;
    // An empty result also stands for a statement that emits nothing. The failure recorded above
    // keeps a statement that was refused from passing as one of those.
    return {};
  }
  return p.halves(p.labelOffset("from"), p.labelOffset("to"));
}

// The two texts need not be the same mnemonic. Where the inline assembler picks a shorter or
// equivalent instruction, gnu names the one expected in its place.
struct AsCase {
  std::string source;  // the inline statement
  std::string gnu;     // the same instruction for GNU as ("1:" is the label before it, "2:" the one after)
};

void expectSameWords(const std::vector<AsCase>& cases) {
  for (const AsCase& c : cases) {
    // A new Program for each case, so that labels and code of one statement cannot affect the
    // next.
    Program p(qel::targetAmigaOS);
    const std::vector<uint16_t> ours = statementWords(p, c.source);
    // "1:" and "2:" stand where "from" and "to" stand in the inline source, so a branch has the
    // same distance on both sides.
    EXPECT_EQ(hex(ours), hex(assemble68k({"1:", c.gnu, "2:"}))) << c.source << "\n" << p.messages;
  }
}

// Without a size suffix MOVE, MOVEA and CLR work on longs, and so does an index register. Some
// forms are replaced by shorter ones: MOVE.L #5,D0 and CLR.L D0 become MOVEQ, and a long constant
// pushed on A7 becomes PEA, with a word address when it fits (-2) and a long one when it does not
// (70000). MOVE to an address register becomes MOVEA, which leaves the condition codes alone.
TEST(Asm68kGenerate, DataMovementMatchesGnuAs) {
  expectSameWords({
      {"MOVE.L D0,D1", "move.l %d0,%d1"},
      {"MOVE D0,(A0)", "move.l %d0,(%a0)"},
      {"MOVE.W D0,A1", "movea.w %d0,%a1"},
      {"MOVE.L A0,D0", "move.l %a0,%d0"},
      {"MOVE.L A0,-(A7)", "move.l %a0,-(%a7)"},
      {"MOVE.L A1,A2", "movea.l %a1,%a2"},
      {"MOVE.L A1,8(A2,D0*4)", "move.l %a1,8(%a2,%d0.l*4)"},
      {"MOVE.B (A0)+,4(A1)", "move.b (%a0)+,4(%a1)"},
      {"MOVE.W 8(A1),D2", "move.w 8(%a1),%d2"},
      {"MOVE.L -(A2),(A3)", "move.l -(%a2),(%a3)"},
      {"MOVE.W (A0),-(A1)", "move.w (%a0),-(%a1)"},
      {"MOVE.B 4(A2,D3*2),(A0)+", "move.b 4(%a2,%d3.l*2),(%a0)+"},
      {"MOVE.L D1,4(A2,D3.L*4)", "move.l %d1,4(%a2,%d3.l*4)"},
      {"MOVE.L 8(A1),4(A2,D3*2)", "move.l 8(%a1),4(%a2,%d3.l*2)"},
      {"MOVE.W -2(A0,D1),A3", "movea.w -2(%a0,%d1.l),%a3"},
      {"MOVE.L #70000,-(A7)", "pea (70000).l"},
      {"MOVE.L #-2,-(A7)", "pea (-2).w"},
      {"MOVE.W #1,(A0)+", "move.w #1,(%a0)+"},
      {"MOVE.W #-3,-(A0)", "move.w #-3,-(%a0)"},
      {"MOVE.B #-1,D0", "move.b #-1,%d0"},
      {"MOVE.B #7,(A1)", "move.b #7,(%a1)"},
      {"MOVE.B #7,2(A1)", "move.b #7,2(%a1)"},
      {"MOVE.W #1000,2(A1,D2*8)", "move.w #1000,2(%a1,%d2.l*8)"},
      {"MOVE.L #70000,D0", "move.l #70000,%d0"},
      {"MOVE.L #5,D0", "moveq #5,%d0"},
      {"MOVE.L #70000,A0", "movea.l #70000,%a0"},
      {"MOVE.W #1,A0", "movea.w #1,%a0"},
      {"MOVEA.L (A0),A1", "movea.l (%a0),%a1"},
      {"MOVEA.W -(A0),A1", "movea.w -(%a0),%a1"},
      {"MOVEA.L (A0)+,A1", "movea.l (%a0)+,%a1"},
      {"MOVEA.L 2(A0,D1),A1", "movea.l 2(%a0,%d1.l),%a1"},
      {"MOVEA D1,A2", "movea.l %d1,%a2"},
      {"MOVEA.W A1,A2", "movea.w %a1,%a2"},
      {"MOVEA.L 6(A3),A4", "movea.l 6(%a3),%a4"},
      {"MOVEA.L #70000,A2", "movea.l #70000,%a2"},
      {"MOVEQ #-1,D0", "moveq #-1,%d0"},
      {"MOVEQ #127,D7", "moveq #127,%d7"},
      {"MOVEM.L D0-D2/A0/A6,-(A7)", "movem.l %d0-%d2/%a0/%a6,-(%a7)"},
      {"MOVEM.L (A7)+,D0-D1/A6", "movem.l (%a7)+,%d0-%d1/%a6"},
      {"MOVEM.W (A0),D3/D4", "movem.w (%a0),%d3/%d4"},
      {"MOVEM.L D2/A3,(A1)", "movem.l %d2/%a3,(%a1)"},
      {"MOVEM.W D0/D7,-(A2)", "movem.w %d0/%d7,-(%a2)"},
      {"LEA 8(A5),A0", "lea 8(%a5),%a0"},
      {"LEA (A1),A2", "lea (%a1),%a2"},
      {"LEA -100(A6),A7", "lea -100(%a6),%a7"},
      {"PEA (A3)", "pea (%a3)"},
      {"PEA -4(A5)", "pea -4(%a5)"},
      {"EXG D1,D2", "exg %d1,%d2"},
      {"EXG D1,A2", "exg %d1,%a2"},
      {"EXG A0,A1", "exg %a0,%a1"},
      {"SWAP D3", "swap %d3"},
      {"LINK A5,#-20", "link.w %a5,#-20"},
      {"LINK.W A6,#0", "link.w %a6,#0"},
      {"LINK.L A5,#-100000", "link.l %a5,#-100000"},
      {"UNLK A5", "unlk %a5"},
      {"UNLK FP5", "unlk %a5"},
      {"CLR.L D0", "moveq #0,%d0"},
      {"CLR.W D1", "clr.w %d1"},
      {"CLR.B (A0)+", "clr.b (%a0)+"},
      {"CLR.L -(A1)", "clr.l -(%a1)"},
      {"CLR.W 6(A2)", "clr.w 6(%a2)"},
      {"CLR.B 1(A0,D1*8)", "clr.b 1(%a0,%d1.l*8)"},
      {"CLR (A0)", "clr.l (%a0)"},
      // No CLR of an address register: SUBA.L An,An clears it.
      {"CLR.L A3", "suba.l %a3,%a3"},
  });
}

// Constants choose the instruction. 1 to 8 gives ADDQ or SUBQ even when ADDI or SUBI was written;
// a long constant for an address register becomes LEA if it fits 16 bits (300, or -1000 for a
// subtraction) and ADDA.L or SUBA.L if not (70000). CMP.L #0,D0 becomes TST. Without a suffix the
// size is long, except for MULS and DIVU, where it is word.
TEST(Asm68kGenerate, ArithmeticAndCompareMatchGnuAs) {
  expectSameWords({
      {"ADD.W 6(A0),D3", "add.w 6(%a0),%d3"},
      {"ADD.L A1,D0", "add.l %a1,%d0"},
      {"ADD.W A1,D0", "add.w %a1,%d0"},
      {"ADD.B (A0),D1", "add.b (%a0),%d1"},
      {"ADD.L 2(A0,D1),D2", "add.l 2(%a0,%d1.l),%d2"},
      {"ADD.L D0,(A0)+", "add.l %d0,(%a0)+"},
      {"ADD.B D0,-(A0)", "add.b %d0,-(%a0)"},
      {"ADD.W D0,4(A2,D3*2)", "add.w %d0,4(%a2,%d3.l*2)"},
      {"ADD.W D0,(A2)", "add.w %d0,(%a2)"},
      {"ADD.L D0,2(A2)", "add.l %d0,2(%a2)"},
      {"ADD D1,D2", "add.l %d1,%d2"},
      {"ADD.W D0,A1", "adda.w %d0,%a1"},
      {"ADD.L (A0),A1", "adda.l (%a0),%a1"},
      {"ADD.L A0,A1", "adda.l %a0,%a1"},
      {"ADD.W 4(A0),A1", "adda.w 4(%a0),%a1"},
      {"ADD.L 4(A0,D0),A1", "adda.l 4(%a0,%d0.l),%a1"},
      {"ADD.L #5,D1", "addq.l #5,%d1"},
      {"ADD.L #500,D1", "addi.l #500,%d1"},
      {"ADD.W #500,(A0)+", "addi.w #500,(%a0)+"},
      {"ADD.L #500,-(A0)", "addi.l #500,-(%a0)"},
      {"ADD.B #100,3(A0)", "addi.b #100,3(%a0)"},
      {"ADD.B #100,(A0)", "addi.b #100,(%a0)"},
      {"ADD.W #100,3(A0,D1)", "addi.w #100,3(%a0,%d1.l)"},
      {"ADD.L #300,A0", "lea 300(%a0),%a0"},
      {"ADD.L #70000,A0", "adda.l #70000,%a0"},
      {"ADD.W #300,A0", "adda.w #300,%a0"},
      {"SUB.L D1,D2", "sub.l %d1,%d2"},
      {"SUB.B D1,-(A2)", "sub.b %d1,-(%a2)"},
      {"SUB.W (A1),D2", "sub.w (%a1),%d2"},
      {"SUB.W A1,D2", "sub.w %a1,%d2"},
      {"SUB.L 4(A1),A2", "suba.l 4(%a1),%a2"},
      {"SUB.L #1000,-(A0)", "subi.l #1000,-(%a0)"},
      {"SUB.W #1000,A0", "suba.w #1000,%a0"},
      {"SUBI.W #2,A3", "subq.w #2,%a3"},
      {"SUBI.L #1000,A3", "lea -1000(%a3),%a3"},
      {"SUBI.L #70000,A3", "suba.l #70000,%a3"},
      {"SUBI.B #100,D0", "subi.b #100,%d0"},
      {"SUBI.W #1000,(A0)+", "subi.w #1000,(%a0)+"},
      {"ADDA.W D0,A1", "adda.w %d0,%a1"},
      {"ADDA.L 4(A0,D1),A2", "adda.l 4(%a0,%d1.l),%a2"},
      {"ADDA.L #70000,A0", "adda.l #70000,%a0"},
      {"SUBA.L A1,A2", "suba.l %a1,%a2"},
      {"SUBA.W (A1),A2", "suba.w (%a1),%a2"},
      {"SUBA.L 2(A1,D2),A2", "suba.l 2(%a1,%d2.l),%a2"},
      {"SUBA.W #-500,A1", "suba.w #-500,%a1"},
      {"ADDI.L #1000,D0", "addi.l #1000,%d0"},
      {"ADDI.W #7,(A0)", "addq.w #7,(%a0)"},
      {"ADDI.L #1000,4(A0,D1)", "addi.l #1000,4(%a0,%d1.l)"},
      {"ADDQ.L #1,D0", "addq.l #1,%d0"},
      {"ADDQ.B #8,(A0)+", "addq.b #8,(%a0)+"},
      {"ADDQ.W #3,A0", "addq.w #3,%a0"},
      // No byte operation on an address register: the word form acts alike.
      {"ADDQ.B #1,A0", "addq.w #1,%a0"},
      {"ADDQ.W #2,(A0)", "addq.w #2,(%a0)"},
      {"ADDQ.L #2,-(A0)", "addq.l #2,-(%a0)"},
      {"ADDQ.L #1,3(A0,D2*4)", "addq.l #1,3(%a0,%d2.l*4)"},
      {"SUBQ.L #4,A7", "subq.l #4,%a7"},
      {"SUBQ.W #2,-(A0)", "subq.w #2,-(%a0)"},
      {"SUBQ.B #5,6(A0)", "subq.b #5,6(%a0)"},
      {"SUBQ #1,D7", "subq.l #1,%d7"},
      {"ADDX.L D0,D1", "addx.l %d0,%d1"},
      {"ADDX.L -(A0),-(A1)", "addx.l -(%a0),-(%a1)"},
      {"SUBX.B D2,D3", "subx.b %d2,%d3"},
      {"SUBX.W -(A2),-(A3)", "subx.w -(%a2),-(%a3)"},
      {"NEG.L D0", "neg.l %d0"},
      {"NEG.W (A0)+", "neg.w (%a0)+"},
      {"NEG.B (A0)", "neg.b (%a0)"},
      {"NEGX.B -(A1)", "negx.b -(%a1)"},
      {"NEG.L 4(A0)", "neg.l 4(%a0)"},
      {"NEGX.W 2(A0,D0)", "negx.w 2(%a0,%d0.l)"},
      {"NEGX D3", "negx.l %d3"},
      {"CMP.L D0,D1", "cmp.l %d0,%d1"},
      {"CMP.B (A0)+,D1", "cmp.b (%a0)+,%d1"},
      {"CMP.W -(A0),D1", "cmp.w -(%a0),%d1"},
      {"CMP.L (A0),D1", "cmp.l (%a0),%d1"},
      {"CMP.W 2(A0),D1", "cmp.w 2(%a0),%d1"},
      {"CMP.B 2(A0,D2),D1", "cmp.b 2(%a0,%d2.l),%d1"},
      {"CMP.W A1,A2", "cmpa.w %a1,%a2"},
      {"CMP.L D0,A1", "cmpa.l %d0,%a1"},
      {"CMP.L (A0)+,A1", "cmpa.l (%a0)+,%a1"},
      {"CMP.W A0,D0", "cmp.w %a0,%d0"},
      {"CMP.L #5,D0", "cmpi.l #5,%d0"},
      {"CMP.L #0,D0", "tst.l %d0"},
      {"CMP.W #5,A0", "cmpa.w #5,%a0"},
      {"CMP.L #70000,A0", "cmpa.l #70000,%a0"},
      {"CMP.B #3,(A0)", "cmpi.b #3,(%a0)"},
      {"CMP.W #3,(A0)+", "cmpi.w #3,(%a0)+"},
      {"CMP.L #3,-(A0)", "cmpi.l #3,-(%a0)"},
      {"CMP.B #3,5(A0)", "cmpi.b #3,5(%a0)"},
      {"CMP.W #3,5(A0,D0)", "cmpi.w #3,5(%a0,%d0.l)"},
      {"CMPA.L -(A0),A1", "cmpa.l -(%a0),%a1"},
      {"CMPA.W 4(A0,D1*2),A1", "cmpa.w 4(%a0,%d1.l*2),%a1"},
      {"CMPA.W #1,A0", "cmpa.w #1,%a0"},
      {"CMPI.W #10,(A1)+", "cmpi.w #10,(%a1)+"},
      {"CMPI.L #1,4(A0,D1)", "cmpi.l #1,4(%a0,%d1.l)"},
      {"CMPI.B #1,D1", "cmpi.b #1,%d1"},
      {"CMPM.L (A0)+,(A1)+", "cmpm.l (%a0)+,(%a1)+"},
      {"CMPM.B (A2)+,(A3)+", "cmpm.b (%a2)+,(%a3)+"},
      {"CMPM.W (A2)+,(A3)+", "cmpm.w (%a2)+,(%a3)+"},
      {"TST.W (A0)+", "tst.w (%a0)+"},
      {"TST.L A0", "tst.l %a0"},
      {"TST.B 3(A1)", "tst.b 3(%a1)"},
      {"TST D0", "tst.l %d0"},
      {"TST.W -(A0)", "tst.w -(%a0)"},
      {"TST.B (A0)", "tst.b (%a0)"},
      {"TST.B 1(A0,D1*2)", "tst.b 1(%a0,%d1.l*2)"},
      {"MULS D1,D2", "muls.w %d1,%d2"},
      {"MULU.W (A0),D1", "mulu.w (%a0),%d1"},
      {"MULS.W 4(A0),D1", "muls.w 4(%a0),%d1"},
      {"MULU.W #10,D2", "mulu.w #10,%d2"},
      {"MULS.L D1,D2", "muls.l %d1,%d2"},
      {"MULS.L D1,D2:D3", "muls.l %d1,%d2:%d3"},
      {"MULU.L #7,D0", "mulu.l #7,%d0"},
      {"MULU.L (A0),D4:D5", "mulu.l (%a0),%d4:%d5"},
      {"MULS.L 8(A0),D6", "muls.l 8(%a0),%d6"},
      {"DIVS.W D1,D2", "divs.w %d1,%d2"},
      {"DIVU (A1),D2", "divu.w (%a1),%d2"},
      {"DIVS.W -4(A1),D2", "divs.w -4(%a1),%d2"},
      {"DIVU.W #3,D2", "divu.w #3,%d2"},
      {"DIVU.L #10,D4", "divu.l #10,%d4"},
      {"DIVS.L D1,D2:D3", "divs.l %d1,%d2:%d3"},
      {"DIVU.L 4(A0),D1:D2", "divu.l 4(%a0),%d1:%d2"},
      {"DIVS.L (A0),D3", "divs.l (%a0),%d3"},
      {"DIVS.L #7,D0:D1", "divs.l #7,%d0:%d1"},
      {"EXT.W D0", "ext.w %d0"},
      {"EXT.L D1", "ext.l %d1"},
      {"EXT D2", "ext.l %d2"},
      {"EXTB.L D3", "extb.l %d3"},
      {"EXTB D4", "extb.l %d4"},
  });
}

// AND, OR and EOR with a constant become the immediate instructions. The combinations of size and
// operand are listed one by one because what is accepted differs between them: AND.L #1,(A0)+ is
// taken here, while AND.W #1,(A0)+ is among the errors below. Shifts without a suffix work on
// longs, and a count is either a constant or a data register.
TEST(Asm68kGenerate, LogicShiftsAndRotatesMatchGnuAs) {
  expectSameWords({
      {"AND.W (A0)+,D1", "and.w (%a0)+,%d1"},
      {"AND.L D0,D1", "and.l %d0,%d1"},
      {"AND.B -(A1),D2", "and.b -(%a1),%d2"},
      {"AND.L 4(A0),D0", "and.l 4(%a0),%d0"},
      {"AND.W 2(A0,D1),D3", "and.w 2(%a0,%d1.l),%d3"},
      {"AND.B (A0),D3", "and.b (%a0),%d3"},
      {"AND.L #1,(A0)+", "andi.l #1,(%a0)+"},
      {"AND.L #1,-(A0)", "andi.l #1,-(%a0)"},
      {"AND.W #255,D0", "andi.w #255,%d0"},
      {"AND.B #15,(A0)", "andi.b #15,(%a0)"},
      {"AND.W #15,2(A0)", "andi.w #15,2(%a0)"},
      {"AND.L #15,2(A0,D0)", "andi.l #15,2(%a0,%d0.l)"},
      {"OR.L #128,4(A2)", "ori.l #128,4(%a2)"},
      {"OR.B (A0),D1", "or.b (%a0),%d1"},
      {"OR.W (A0)+,D1", "or.w (%a0)+,%d1"},
      {"OR.L -(A0),D1", "or.l -(%a0),%d1"},
      {"OR.W 2(A0),D1", "or.w 2(%a0),%d1"},
      {"OR.B 2(A0,D4),D1", "or.b 2(%a0,%d4.l),%d1"},
      {"OR D2,D1", "or.l %d2,%d1"},
      {"OR.L #1,-(A0)", "ori.l #1,-(%a0)"},
      {"OR.L #1,(A0)+", "ori.l #1,(%a0)+"},
      {"OR.B #1,(A0)", "ori.b #1,(%a0)"},
      {"ANDI.B #15,(A0)", "andi.b #15,(%a0)"},
      {"ANDI.L #-2,D0", "andi.l #-2,%d0"},
      {"ORI.W #1,D0", "ori.w #1,%d0"},
      {"ORI.L #1,(A0)+", "ori.l #1,(%a0)+"},
      {"EOR.B D3,(A1)", "eor.b %d3,(%a1)"},
      {"EOR.W D1,(A0)+", "eor.w %d1,(%a0)+"},
      {"EOR.L D1,-(A0)", "eor.l %d1,-(%a0)"},
      {"EOR.L D0,D1", "eor.l %d0,%d1"},
      {"EOR.W D0,2(A1)", "eor.w %d0,2(%a1)"},
      {"EOR.B D0,2(A1,D2)", "eor.b %d0,2(%a1,%d2.l)"},
      {"EOR.W #1,-(A0)", "eori.w #1,-(%a0)"},
      {"EOR.W #1,(A0)+", "eori.w #1,(%a0)+"},
      {"EOR.B #1,D0", "eori.b #1,%d0"},
      {"EORI.L #-1,4(A0,D1)", "eori.l #-1,4(%a0,%d1.l)"},
      {"EORI.W #3,(A0)", "eori.w #3,(%a0)"},
      {"NOT.L D5", "not.l %d5"},
      {"NOT.W (A0)+", "not.w (%a0)+"},
      {"NOT.W -(A0)", "not.w -(%a0)"},
      {"NOT.B 4(A0)", "not.b 4(%a0)"},
      {"NOT.B (A0)", "not.b (%a0)"},
      {"NOT 4(A0,D0)", "not.l 4(%a0,%d0.l)"},
      {"LSL.W #3,D0", "lsl.w #3,%d0"},
      {"ROXR.B D1,D2", "roxr.b %d1,%d2"},
      {"ASL.L D0,D1", "asl.l %d0,%d1"},
      {"ASR.W #8,D2", "asr.w #8,%d2"},
      {"ASR D2,D3", "asr.l %d2,%d3"},
      {"LSR.L #1,D3", "lsr.l #1,%d3"},
      {"LSR.B D1,D3", "lsr.b %d1,%d3"},
      {"ROL.B #4,D4", "rol.b #4,%d4"},
      {"ROL.W D0,D4", "rol.w %d0,%d4"},
      {"ROR.L D5,D6", "ror.l %d5,%d6"},
      {"ROR.W #2,D6", "ror.w #2,%d6"},
      {"ROXL.W #2,D7", "roxl.w #2,%d7"},
      {"ROXL.L D1,D7", "roxl.l %d1,%d7"},
      {"ROXR.L #7,D0", "roxr.l #7,%d0"},
  });
}

// The size of a branch is fixed when it is compiled. Back to "from" the distance is known and fits
// a byte; for "to" it is not yet known, so a wider form must be kept. BSR differs from BRA: it
// takes the word form backwards and the long form forwards.
TEST(Asm68kGenerate, ProgramControlMatchesGnuAs) {
  std::vector<AsCase> cases = {
      {"JSR -30(A6)", "jsr -30(%a6)"},
      {"JSR (A0)", "jsr (%a0)"},
      {"JSR 2(A0,D0*4)", "jsr 2(%a0,%d0.l*4)"},
      {"JMP 2(A0,D0*4)", "jmp 2(%a0,%d0.l*4)"},
      {"JMP (A1)", "jmp (%a1)"},
      {"JMP 8(A1)", "jmp 8(%a1)"},
      {"RTD #8", "rtd #8"},
      {"NOP", "nop"},
      {"RTS", "rts"},
      {"RTR", "rtr"},
      {"RTE", "rte"},
      // A placed label near: the short form; one not yet placed: the word form.
      {"BRA from", "bra.s 1b"},
      {"BT from", "bra.s 1b"},
      {"BRA.W to", "bra.w 2f"},
      {"BSR from", "bsr.w 1b"},
      {"BSR to", "bsr.l 2f"},
      {"DBRA D0,from", "dbf %d0,1b"},
      {"DBF D1,to", "dbf %d1,2f"},
  };
  // The sixteen condition names of the 68k. Scc and DBcc exist for every one of them, which gives
  // 32 cases, and the 14 real conditions add two branches each.
  const char* conditions[] = {"T", "F", "HI", "LS", "CC", "CS", "NE", "EQ", "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};
  for (const char* cc : conditions) {
    std::string lower;
    // The arithmetic works because the names consist of capital letters A to Z only.
    for (const char* q = cc; *q; ++q) lower += static_cast<char>(*q - 'A' + 'a');
    cases.push_back({std::string("S") + cc + " D3", "s" + lower + " %d3"});
    cases.push_back({std::string("DB") + cc + " D2,from", "db" + lower + " %d2,1b"});
    // With T and F there is no condition to test: BT is covered above as a plain BRA, and BF,
    // which emits nothing, has its own test.
    if (std::string(cc) != "T" && std::string(cc) != "F") {
      cases.push_back({std::string("B") + cc + " from", "b" + lower + ".s 1b"});
      cases.push_back({std::string("B") + cc + " to", "b" + lower + ".w 2f"});
    }
  }
  expectSameWords(cases);
}

// Inline code reading and writing a register variable, a local (whole,
// its low word and low byte) and an argument.
TEST(Asm68kGenerate, RegisterVariablesAndLocalsRun) {
  // With a = 100, D0 becomes 100 + 3 = 103 and goes to x. The word access raises x to 104, 0x68,
  // and the byte access replaces that with 0xFF. The 68k is big-endian, so the low word and byte
  // lie at x + 2 and x + 3; a byte written at x itself would give 0xFF000068.
  RunResult r = runProc(
      "PROC f(a)\n"
      "  DEF x, r:REG LONG\n"
      "  x := a\n"
      "  r := 3\n"
      "  MOVE.L x,D0\n"
      "  ADD.L r,D0\n"        // 103
      "  MOVE.L D0,x.L\n"
      "  ADDQ.W #1,x.W\n"     // low word: 104
      "  MOVE.B #$FF,x.B\n"   // low byte: 0xFF
      "  MOVE.L a,D1\n"
      "  ADD.L D1,r\n"        // 103
      "ENDPROC x, r\n",
      "f", {100}, qel::targetAmigaOS);
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  // The upper three bytes of x are zero from the long store, so the whole result is 0xFF.
  EXPECT_EQ(r.d0, 0xFFu);
  // The second return value: r was 3, and adding D1 = 100 gives 103.
  EXPECT_EQ(r.d1, 103u);
}

// A forward branch to a label not yet placed, a backward conditional
// branch, DBRA back to a label, and BSR into a procedure.
TEST(Asm68kGenerate, BranchesToLabelsRun) {
  // The first loop is entered at its test, so n = 0 would add nothing. For n = 10 it sums 10 + 9 +
  // ... + 1 = 55. DBRA stops when the counter passes below 0, so starting at 4 gives five rounds
  // of 2, which is 10. That goes to twice on the stack, and the caller removes the 4 bytes
  // afterwards.
  RunResult r = runProc(
      "PROC twice(v) IS v + v\n"
      "PROC f(n)\n"
      "  DEF s, c\n"
      "  MOVEQ #0,D0\n"
      "  MOVE.L n,D1\n"
      "  BRA test\n"
      "loop:\n"
      "  ADD.L D1,D0\n"
      "  SUBQ.L #1,D1\n"
      "test:\n"
      "  TST.L D1\n"
      "  BGT loop\n"
      "  MOVE.L D0,s\n"     // n + ... + 1
      "  MOVEQ #0,D0\n"
      "  MOVEQ #4,D2\n"
      "again:\n"
      "  ADDQ.L #2,D0\n"
      "  DBRA D2,again\n"   // five rounds
      "  MOVE.L D0,-(A7)\n"
      "  BSR twice\n"
      "  ADDQ.L #4,A7\n"
      "  MOVE.L D0,c\n"
      "ENDPROC s, c\n",
      "f", {10}, qel::targetAmigaOS);
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  EXPECT_EQ(r.d0, 55u);
  // twice(10), stored in c and returned in D1 as the second value.
  EXPECT_EQ(r.d1, 20u);
}

// A library called through A6: exec's AllocMem by its vector offset.
TEST(Asm68kGenerate, LibraryCallThroughA6Runs) {
  // On the Amiga the long at address 4 holds the base of exec. Loading 4 into A0 and reading
  // through it brings that base into A6, which a library call needs as its base register. The size
  // goes in D0 and the memory attributes in D1; the address of the block comes back in D0 and is
  // saved in m.
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(p.compile(
      "PROC f()\n"
      "  DEF m\n"
      "  MOVEA.L #4,A0\n"
      "  MOVEA.L (A0),A6\n"
      "  MOVE.L #100,D0\n"
      "  MOVEQ #1,D1\n"
      "  JSR -198(A6)\n"
      "  MOVE.L D0,m\n"
      "ENDPROC m\n"))
      << p.messages;
  emu::CallResult r = p.call("f");
  ASSERT_TRUE(r.ok()) << emu::describe(r) << "\n" << p.listing("f");
  // The block has to start inside the emulated heap; the upper bound is not part of it.
  EXPECT_GE(r.r0, emu::mem::heapBase);
  EXPECT_LT(r.r0, emu::mem::heapBase + emu::mem::heapSize);
}

// Globals of a module are reached through a reference the linker
// completes: the displacement is left 0 and a VarRef marks it; a local's
// size suffix reaches the low-order part of the long.
TEST(Asm68kGenerate, ModuleGlobalsAndSuffixedLocals) {
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(p.compile("OPT MODULE\nDEF g\nEXPORT PROC f()\nfrom:\n  MOVE.L g,D0\n  ADDQ.L #1,g\nto:\nENDPROC\n"))
      << p.messages;
  // Both instructions are an opcode followed by a 16-bit displacement from A4, which the compiler
  // leaves at 0 for the linker.
  EXPECT_EQ(hex(p.halves(p.labelOffset("from"), p.labelOffset("to"))),
            " 202C 0000 52AC 0000");  // MOVE.L 0(A4),D0; ADDQ.L #1,0(A4)
  // One reference for each of the two accesses to g. They are read from the global parser state,
  // so the counting has to be done before the second Program is compiled.
  int refs = 0;
  for (qel::Variable* v = qel::parseState.globalList; v; v = v->next)
    for (qel::VarRef* r = v->refs; r; r = r->next) ++refs;
  EXPECT_EQ(refs, 2);

  Program q(qel::targetAmigaOS);
  ASSERT_TRUE(q.compile("PROC f(a)\n  DEF x\nfrom:\n  MOVE.L x.B,D0\n  MOVE.L x.W,D0\n  MOVE.L x.L,D0\n"
                        "  MOVE.L x.D,D0\n  MOVE.L x,D0\nto:\nENDPROC\n"))
      << q.messages;
  // Five instructions of two words each: opcodes at even indexes, displacements at odd ones.
  const std::vector<uint16_t> w = q.halves(q.labelOffset("from"), q.labelOffset("to"));
  ASSERT_EQ(w.size(), 10u) << hex(w);
  // The plain x comes last and gives the address to measure the others against, so the test does
  // not depend on where the compiler puts the local. The displacements are signed, hence the
  // casts.
  const int16_t x = static_cast<int16_t>(w[9]);
  EXPECT_EQ(w[0], 0x202D);  // MOVE.L d16(A5),D0
  // The long is stored high byte first, so its lowest byte is 3 bytes on and its low word 2 bytes
  // on. If x were at -4, they would be at -1 and -2.
  EXPECT_EQ(static_cast<int16_t>(w[1]), x + 3);
  EXPECT_EQ(static_cast<int16_t>(w[3]), x + 2);
  EXPECT_EQ(static_cast<int16_t>(w[5]), x);
  // The D suffix reaches 4 bytes below x, in contrast to L, which is x itself.
  EXPECT_EQ(static_cast<int16_t>(w[7]), x - 4);
}

// A register variable is its data register; after an inline statement no
// variable counts as cached in a register the statement may have changed.
TEST(Asm68kGenerate, RegisterVariableOperandAndCacheForgotten) {
  Program p(qel::targetAmigaOS);
  ASSERT_TRUE(p.compile("PROC f()\n  DEF r:REG LONG\n  r := 1\nfrom:\n  ADD.L r,D0\nto:\nENDPROC r\n")) << p.messages;
  const std::vector<uint16_t> w = p.halves(p.labelOffset("from"), p.labelOffset("to"));
  ASSERT_EQ(w.size(), 1u) << hex(w);
  // The lowest three bits hold the number of the source register. Masking them leaves the opcode,
  // which says that the source is a data register and the target D0.
  EXPECT_EQ(w[0] & 0xFFF8, 0xD080) << hex(w);  // ADD.L Dn,D0
  // Only the range is checked, D4 to D7, so the allocator may choose any of them.
  EXPECT_GE(w[0] & 7, 4) << hex(w);            // a register-variable register

  // y is computed as 42 just before the inline code clears D0 to D3 and A0 to A3. If the compiler
  // still believed that one of these held y, it would return 0; it has to read the local from
  // memory again.
  RunResult r = runProc(
      "PROC f(a)\n"
      "  DEF y\n"
      "  y := a + 1\n"
      "  MOVEQ #0,D0\n  MOVEQ #0,D1\n  MOVEQ #0,D2\n  MOVEQ #0,D3\n"
      "  SUBA.L A0,A0\n  SUBA.L A1,A1\n  SUBA.L A2,A2\n  SUBA.L A3,A3\n"
      "ENDPROC y\n",
      "f", {41}, qel::targetAmigaOS);
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  EXPECT_EQ(r.d0, 42u);
}

// STATIC data by its label (LEA and MOVE.L label) and local labels used
// before they are declared.
TEST(Asm68kGenerate, StaticDataAndLocalLabelsRun) {
  // LEA gives the address of the list, so 4(A0) is its second long, 20. MOVE.L s,D1 reads the
  // contents at the label, not the address, and yields the first, 10. The loop is entered at the
  // DBRA, which counts D2 from 3 down to 2, 1 and 0 before each round and leaves at -1: 2 + 1 + 0
  // = 3.
  RunResult r = runProc(
      "STATIC s = [10, 20, 30]\n"
      "PROC f()\n"
      "  DEF a, b, c\n"
      "  LEA s,A0\n"
      "  MOVE.L 4(A0),D0\n"
      "  MOVE.L D0,a\n"
      "  MOVE.L s,D1\n"
      "  MOVE.L D1,b\n"
      "  MOVEQ #3,D2\n"
      "  MOVEQ #0,D0\n"
      "  BRA .test\n"
      ".loop:\n"
      "  ADD.L D2,D0\n"
      ".test:\n"
      "  DBRA D2,.loop\n"  // adds 2, 1, 0
      "  MOVE.L D0,c\n"
      "ENDPROC a, b, c\n",
      "f", {}, qel::targetAmigaOS);
  ASSERT_TRUE(r.compiled) << r.messages;
  ASSERT_TRUE(r.call.ok()) << emu::describe(r.call);
  EXPECT_EQ(r.d0, 20u);
  EXPECT_EQ(r.d1, 10u);
  // The third return value comes back in D2, the register the inline loop used as its counter; c
  // has to be kept apart from it.
  EXPECT_EQ(r.d2, 3u);
}

// BF never branches: it emits nothing.
TEST(Asm68kGenerate, BranchNeverEmitsNothing) {
  Program p(qel::targetAmigaOS);
  // If the statement were refused, statementWords would return an empty list too, but it also
  // records a failure, so the test could not pass by accident.
  EXPECT_EQ(statementWords(p, "BF to").size(), 0u);
}

// The operand checks are narrower than the processor's own rules and depend on size and direction.
// EXG D1,A2 compiles but EXG A0,D0 does not, CMP.L D0,A1 does but CMP.W D0,A1 does not, and a
// label is no target for MOVE, JSR or JMP. A size on a branch is limited as well: BRA.W is taken,
// BRA.S and BRA.L are refused, though BRA picks the short form by itself. Changing what is
// accepted means changing this table along with the ones above.
TEST(Asm68kGenerate, ErrorsWithTextAndLine) {
  struct Case {
    const char* statement;
    const char* report;
  } cases[] = {
      {"SWAP.L D3", "ERROR: illegal size for instruction \"SWAP\""},
      {"MOVE.S D0,D1", "ERROR: illegal size for instruction \"MOVE\""},
      {"ADD.D D0,D1", "ERROR: illegal size for instruction \"ADD\""},
      {"BRA.S to", "ERROR: illegal size for instruction \"BRA\""},
      {"BRA.L to", "ERROR: illegal size for instruction \"BRA\""},
      {"BSR.W to", "ERROR: illegal size for instruction \"BSR\""},
      {"MOVE.L D0", "ERROR: \",\" expected"},
      {"ASL D0", "ERROR: \",\" expected"},
      {"MOVE.L D0,", "ERROR: operand expected"},
      {"MOVE.L #1,#2", "ERROR: illegal operand"},
      {"MOVE.L D0,to", "ERROR: illegal operand"},
      {"MOVE.W A0,D0", "ERROR: illegal operand"},
      {"MOVE.B D0,A1", "ERROR: illegal operand"},
      {"MOVE.B #1,(A0)+", "ERROR: illegal operand"},
      {"MOVE.L to,4(A0,D1)", "ERROR: illegal operand"},
      {"PEA A3", "ERROR: illegal operand"},
      {"PEA 4(A3,D0)", "ERROR: illegal operand"},
      {"EXG A0,D0", "ERROR: illegal operand"},
      {"MOVEM.L (A7)+,D3", "ERROR: illegal operand"},
      {"MOVEM.L D0-D7/A0-A6,to", "ERROR: illegal operand"},
      {"ADD.L (A0)+,D0", "ERROR: illegal operand"},
      {"SUB.W -(A1),D2", "ERROR: illegal operand"},
      {"ADD.B D0,A1", "ERROR: illegal operand"},
      // The 68k has no byte operation on an address register.
      {"ADD.B A0,D0", "ERROR: illegal operand"},
      {"CMP.B A0,D0", "ERROR: illegal operand"},
      {"CMP.W D0,A1", "ERROR: illegal operand"},
      {"MULS.W D1,D2:D3", "ERROR: illegal operand"},
      {"TST.B A0", "ERROR: illegal operand"},
      {"AND.L D0,(A0)", "ERROR: illegal operand"},
      {"OR.W D1,4(A2)", "ERROR: illegal operand"},
      {"AND.L A0,D0", "ERROR: illegal operand"},
      {"ANDI.W #1,(A0)+", "ERROR: illegal operand"},
      {"AND.W #1,(A0)+", "ERROR: illegal operand"},
      {"EORI.W #1,(A0)+", "ERROR: illegal operand"},
      {"NOT.B (A0)+", "ERROR: illegal operand"},
      {"ASL.L #2,(A0)", "ERROR: illegal operand"},
      {"JSR to", "ERROR: illegal operand"},
      {"JMP to", "ERROR: illegal operand"},
      {"SEQ (A0)", "ERROR: illegal operand"},
      {"DBNE A0,to", "ERROR: illegal operand"},
      {"MOVE.L 4(A0,D1.W),D0", "ERROR: wrong size of value"},
      {"BRA nowhere", "ERROR: unknown identifier \"nowhere\""},
  };
  for (const Case& c : cases) {
    Program p(qel::targetAmigaOS);
    // "to" is declared behind the statement, so a case that names it fails on the operand or the
    // size and not on an unknown label.
    EXPECT_FALSE(p.compile(std::string("PROC f()\n  DEF x\n  ") + c.statement + "\nto:\nENDPROC\n"))
        << c.statement;
    // A report without a name ends in the blank before the absent name.
    std::string report = p.report();
    while (!report.empty() && report.back() == ' ') report.pop_back();
    EXPECT_EQ(report, c.report) << c.statement;
    // The statement stands on the third line of the source. The undefined label of the last case
    // must be reported there too, at the branch and not at the end of the procedure.
    EXPECT_NE(p.messages.find("Line 3:"), std::string::npos) << c.statement << "\n" << p.messages;
  }
}

// DBcc has only a 16-bit displacement.
TEST(Asm68kGenerate, DecrementAndBranchTooFar) {
  std::string src = "PROC f()\nback:\n";
  // A constant of 70000 needs a full long, so the instruction cannot shrink to MOVEQ and takes 6
  // bytes. 7000 of them make 42000 bytes, more than the 32768 that a 16-bit displacement reaches
  // backwards.
  for (int i = 0; i < 7000; ++i) src += "  MOVE.L #70000,D0\n";
  src += "  DBNE D1,back\nENDPROC\n";
  Program p(qel::targetAmigaOS);
  EXPECT_FALSE(p.compile(src));
  EXPECT_EQ(p.report(), "ERROR: Too large distance \"back\"");
  EXPECT_NE(p.messages.find("Line 7003:"), std::string::npos) << p.messages;
}

}  // namespace
}  // namespace qeltest::cg
