// The 68k encoder's shorter replacements, displacement and extension-word
// edges, masking of out-of-range fields and the end of the code buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "m68k/encoder.h"
#include "m68k/gnu_as.h"
#include "support/exception_id.h"

namespace qel {
namespace {

using qeltest::assemble68k;
using qeltest::emitted68k;

// One expectation in plain opcode words. The text in what only labels a failure; words is the
// complete output, so an empty list demands that nothing is appended.
struct WordsRow {
  const char* what;
  std::function<void()> emit;
  std::vector<uint16_t> words;
};

// Compares whole vectors, so a surplus or missing word fails just as a wrong one does. EXPECT lets
// the remaining rows run after a mismatch.
void checkWords(const std::vector<WordsRow>& rows) {
  for (const WordsRow& r : rows) EXPECT_EQ(emitted68k(r.emit), r.words) << r.what;
}

// One expectation in assembler syntax, for cases where the instruction that comes out differs from
// the one the called function is named after.
struct AsRow {
  const char* gas;  // the instruction that must come out; "" for nothing
  std::function<void()> emit;
};

// Both sides are lists of 16-bit words: one from running the encoder, the other from GNU as. An
// empty source stands for an empty list, which is how a row says that the instruction vanishes.
void checkAgainstGnuAs(const std::vector<AsRow>& rows) {
  for (const AsRow& r : rows) EXPECT_EQ(emitted68k(r.emit), assemble68k({r.gas})) << r.gas;
}

// Each replacement checked against what the assembler makes of the
// instruction that must come out instead.
TEST(Encoder68kEdges, ShorterReplacementsMatchGnuAs) {
  // The quick field holds 1 to 8, which sets most limits here: adding -8 to A3 is SUBQ #8, while
  // -9 needs LEA. ADDA #0 can vanish because it leaves the condition codes alone; ADDI #0 sets
  // them and stays. SUBA.L #v is treated as adding -v except for INT32_MIN, whose negation does
  // not fit in 32 bits. A multiplication by 1 with a 64-bit result stays because it still writes
  // the high register, and DIVSL by 1 because it writes the remainder.
  checkAgainstGnuAs({
      // ADDQ/SUBQ: 0 is nothing, with or without extension words; 8 is 0.
      {"", [] { m68AddqImmDisp(2, 0, 3, 0x20); }},
      {"", [] { m68AddqImmIdx(2, 0, 3, 4, 2, 5); }},
      {"subq.l #8,0x20(%a2)", [] { m68SubqImmDisp(2, 8, 2, 0x20); }},
      // ADDI/SUBI: 1-8 become ADDQ/SUBQ with the same extension words.
      {"addq.l #8,%d3", [] { m68AddiLImmDn(8, 3); }},
      {"addq.w #3,(%a4)+", [] { m68AddiWImmInc(3, 4); }},
      {"addq.b #1,-2(%a3,%d4.l*4)", [] { m68AddiBImmIdx(1, 3, 4, 4, -2); }},
      {"subq.w #8,0x1234(%a3)", [] { m68SubiWImmDisp(8, 3, 0x1234); }},
      {"addi.l #0,%d3", [] { m68AddiLImmDn(0, 3); }},
      {"addi.l #9,%d3", [] { m68AddiLImmDn(9, 3); }},
      {"subi.w #-1,(%a3)", [] { m68SubiWImmInd(-1, 3); }},
      {"addi.w #300,(%a4)+", [] { m68AddiWImmInc(300, 4); }},
      // ADDA.L/SUBA.L #imm: ADDQ/SUBQ, LEA or nothing within a word.
      {"", [] { m68AddaLImmAn(0, 3); }},
      {"addq.l #5,%a3", [] { m68AddaLImmAn(5, 3); }},
      {"subq.l #8,%a3", [] { m68AddaLImmAn(-8, 3); }},
      {"lea 9(%a3),%a3", [] { m68AddaLImmAn(9, 3); }},
      {"lea -9(%a3),%a3", [] { m68AddaLImmAn(-9, 3); }},
      {"lea 32767(%a3),%a3", [] { m68AddaLImmAn(32767, 3); }},
      {"lea -32767(%a3),%a3", [] { m68AddaLImmAn(-32767, 3); }},
      {"adda.l #32768,%a3", [] { m68AddaLImmAn(32768, 3); }},
      {"adda.l #-32768,%a3", [] { m68AddaLImmAn(-32768, 3); }},
      {"adda.l #-2147483648,%a3", [] { m68AddaLImmAn(INT32_MIN, 3); }},
      {"addq.l #5,%a3", [] { m68SubaLImmAn(-5, 3); }},
      {"lea -9(%a3),%a3", [] { m68SubaLImmAn(9, 3); }},
      {"suba.l #-2147483648,%a3", [] { m68SubaLImmAn(INT32_MIN, 3); }},
      {"", [] { m68SubaLImmAn(0, 3); }},
      // ADDA.W/SUBA.W: only the quick values are replaced; 0 stays.
      {"adda.w #0,%a3", [] { m68AddaWImmAn(0, 3); }},
      {"addq.w #8,%a3", [] { m68AddaWImmAn(8, 3); }},
      {"suba.w #-1,%a3", [] { m68SubaWImmAn(-1, 3); }},
      {"subq.w #2,%a3", [] { m68SubaWImmAn(2, 3); }},
      // LEA d(An),An within -8..8 is ADDQ/SUBQ/nothing; another An keeps LEA.
      {"", [] { m68LeaDispAn(3, 0, 3); }},
      {"addq.l #8,%a3", [] { m68LeaDispAn(3, 8, 3); }},
      {"subq.l #8,%a3", [] { m68LeaDispAn(3, -8, 3); }},
      {"lea 9(%a3),%a3", [] { m68LeaDispAn(3, 9, 3); }},
      {"lea 4(%a3),%a4", [] { m68LeaDispAn(3, 4, 4); }},
      // CMPI #0 and CMPA #0 become TST.
      {"tst.b (%a3)+", [] { m68CmpiBImmInc(0, 3); }},
      {"tst.l 0x12(%a5,%a2.l*8)", [] { m68CmpiLImmIdx(0, 5, 10, 8, 0x12); }},
      {"tst.w -6(%a5)", [] { m68CmpiWImmDisp(0, 5, -6); }},
      {"tst.l %a3", [] { m68CmpaLImmAn(0, 3); }},
      {"tst.w %a3", [] { m68CmpaWImmAn(0, 3); }},
      {"cmpi.l #1,%d3", [] { m68CmpiLImmDn(1, 3); }},
      // CLR.L Dn is MOVEQ #0.
      {"moveq #0,%d3", [] { m68ClrDn(2, 3); }},
      {"clr.b %d3", [] { m68ClrDn(0, 3); }},
      // ANDI masks that clear a byte or a word.
      {"clr.w %d3", [] { m68AndiLImmDn(0xFFFF0000, 3); }},
      {"clr.b %d3", [] { m68AndiLImmDn(0xFFFFFF00, 3); }},
      {"clr.b %d3", [] { m68AndiWImmDn(0xFF00, 3); }},
      {"andi.l #0xff,%d3", [] { m68AndiLImmDn(0xFF, 3); }},
      {"andi.l #0xffff,%d3", [] { m68AndiLImmDn(0xFFFF, 3); }},
      {"andi.w #0xff00,(%a3)", [] { m68AndiWImmInd(0xFF00, 3); }},
      // MOVE.L #imm,Dn is MOVEQ only for -7..7.
      {"moveq #7,%d3", [] { m68MoveLImmDn(7, 3); }},
      {"moveq #-7,%d3", [] { m68MoveLImmDn(-7, 3); }},
      {"moveq #0,%d3", [] { m68MoveLImmDn(0, 3); }},
      {"move.l #-2147483648,%d3", [] { m68MoveLImmDn(INT32_MIN, 3); }},
      // MOVEA.L #imm: 0 is SUBA.L, a word value MOVEA.W.
      {"suba.l %a3,%a3", [] { m68MoveaLImmAn(0, 3); }},
      {"movea.w #32766,%a3", [] { m68MoveaLImmAn(32766, 3); }},
      {"movea.w #-32766,%a3", [] { m68MoveaLImmAn(-32766, 3); }},
      {"movea.l #32767,%a3", [] { m68MoveaLImmAn(32767, 3); }},
      {"movea.l #-32767,%a3", [] { m68MoveaLImmAn(-32767, 3); }},
      {"movea.w #0,%a3", [] { m68MoveaWImmAn(0, 3); }},
      // MOVE #0 is CLR; MOVE.L #imm,-(A7) is PEA.
      {"clr.w %d3", [] { m68MoveWImmDn(0, 3); }},
      {"clr.b %d3", [] { m68MoveBImmDn(0, 3); }},
      {"clr.b 0x12(%a5,%a2.l*8)", [] { m68MoveBImmIdx(0, 5, 10, 8, 0x12); }},
      {"clr.l -6(%a5)", [] { m68MoveLImmDisp(0, 5, -6); }},
      {"clr.w (%a5)+", [] { m68MoveWImmInc(0, 5); }},
      {"clr.l -(%sp)", [] { m68MoveLImmDec(0, 7); }},
      {"clr.l -(%a3)", [] { m68MoveLImmDec(0, 3); }},
      {"pea 5.w", [] { m68MoveLImmDec(5, 7); }},
      {"pea -32766.w", [] { m68MoveLImmDec(-32766, 7); }},
      {"pea 32767.l", [] { m68MoveLImmDec(32767, 7); }},
      {"move.l #5,-(%a3)", [] { m68MoveLImmDec(5, 3); }},
      {"pea 32766.w", [] { m68PeaAbs(32766); }},
      {"pea -32767.l", [] { m68PeaAbs(-32767); }},
      {"pea -2147483648.l", [] { m68PeaAbs(INT32_MIN); }},
      // MULS.L/DIVS.L #1 is nothing only where no register changes.
      {"", [] { m68MulsLImmDn(0, 1, 0, 3); }},
      {"", [] { m68DivuLImmDn(0, 1, 3, 3); }},
      {"muls.l #1,%d2:%d3", [] { m68MulsLImmDn(1, 1, 2, 3); }},
      {"divs.l #1,%d2:%d3", [] { m68DivsLImmDn(1, 1, 2, 3); }},
      {"divsl.l #1,%d2:%d3", [] { m68DivsLImmDn(0, 1, 2, 3); }},
      {"muls.w #1,%d2", [] { m68MulsWImmDn(1, 2); }},
      // Immediate shift counts: 8 is encoded as 0.
      {"asl.l #8,%d1", [] { m68AslImmDn(2, 8, 1); }},
      {"roxr.b #1,%d1", [] { m68RoxrImmDn(0, 1, 1); }},
      // CLR An is not an instruction: SUBA.L An,An clears it.
      {"suba.l %a3,%a3", [] { m68ClrAn(1, 3); }},
      {"suba.l %a1,%a1", [] { m68ClrDn(2, 9); }},
      // ADDQ.B/SUBQ.B to An is not an instruction: the word form does the same.
      {"addq.w #1,%a0", [] { m68AddqImmAn(0, 1, 0); }},
      {"subq.w #8,%a0", [] { m68SubqImmAn(0, 8, 0); }},
      {"addq.l #2,%a0", [] { m68AddqImmAn(2, 2, 0); }},
  });
}

// The documented edge cases: what each one appends, word by word.
TEST(Encoder68kEdges, WordsOfTheEdges) {
  // ADD.L D3,D5 shows how a word is put together: 0xD000, register 5 in bits 11-9 (0x0A00), long
  // size (0x0080) and source 3 give 0xDA83. Register numbers 8 to 15 mean A0 to A7 where a field
  // has room for them, so index 9 with scale 4 gives 0x9C00: 9 in the top four bits, 0x0800 for a
  // long index and 0x0400 for the scale. Extension words follow the opcode in a fixed order, an
  // immediate or the source's words before those of the destination; swapping them would make the
  // processor read one as the other.
  checkWords({
      {"ADD.L D3,D5", [] { m68AddDnDn(2, 3, 5); }, {0xDA83}},
      {"ADDA.L D3,A5", [] { m68AddaDnAn(2, 3, 5); }, {0xDBC3}},
      {"Dn 9 as source is A1", [] { m68MoveDnDn(2, 9, 2); }, {0x2409}},
      {"Dn 15 as source is A7", [] { m68MoveDnDec(2, 15, 7); }, {0x2F0F}},
      {"TST.L A1", [] { m68TstDn(2, 9); }, {0x4A89}},
      {"CMP.L A1,D2", [] { m68CmpDnDn(2, 9, 2); }, {0xB489}},
      {"index 9 is A1", [] { m68MoveIdxDn(2, 3, 9, 4, 0, 1); }, {0x2233, 0x9C00}},
      {"LEA 0(A3),A4", [] { m68LeaDispAn(3, 0, 4); }, {0x49EB, 0x0000}},
      {"ADDA.L #32768,A3", [] { m68AddaLImmAn(32768, 3); }, {0xD7FC, 0x0000, 0x8000}},
      {"ADDI.L #0,D3", [] { m68AddiLImmDn(0, 3); }, {0x0683, 0x0000, 0x0000}},
      {"byte immediate keeps its upper byte", [] { m68AddiBImmDn(0x1FF, 4); }, {0x0604, 0x01FF}},
      {"immediate before the index word", [] { m68MoveBImmIdx(0x41, 3, 4, 2, 6); }, {0x17BC, 0x0041, 0x4A06}},
      {"MOVE.L #v,d8(An,Dx.L*4)", [] { m68MoveLImmIdx(0x12345678, 3, 4, 4, 6); },
       {0x27BC, 0x1234, 0x5678, 0x4C06}},
      {"two index words, source first", [] { m68MoveIdxIdx(1, 3, 4, 2, -2, 5, 10, 8, 0x12); },
       {0x3BB3, 0x4AFE, 0xAE12}},
      {"two displacements, source first", [] { m68MoveDispDisp(2, 3, 0x1234, 5, -6); }, {0x2B6B, 0x1234, 0xFFFA}},
      {"DIVS.L D1,D2:D3 32-bit", [] { m68DivsLDnDn(0, 1, 2, 3); }, {0x4C41, 0x3802}},
      {"DIVS.L D1,D2:D3 64-bit", [] { m68DivsLDnDn(1, 1, 2, 3); }, {0x4C41, 0x3C02}},
      {"DIVS.L #1 32-bit, Dr = Dq", [] { m68DivsLImmDn(0, 1, 3, 3); }, {}},
      {"MULS.W #1", [] { m68MulsWImmDn(1, 2); }, {0xC5FC, 0x0001}},
      {"CMP2.L (A3),A4", [] { m68Cmp2(2, 3, 12); }, {0x04D3, 0xC000}},
      {"CMPM.W (A3)+,(A4)+", [] { m68Cmpm(1, 3, 4); }, {0xB94B}},
      {"SUBQ.L #8,0x20(A2)", [] { m68SubqImmDisp(1, 8, 2, 0x20); }, {0x516A, 0x0020}},
      {"ANDI.L #0xFFFF0000,D3", [] { m68AndiLImmDn(0xFFFF0000, 3); }, {0x4243}},
      {"BEQ.S -2", [] { m68BccS(7, -2); }, {0x67FE}},
      {"BCC.S takes the low byte as it is", [] { m68BccS(7, 0x1FE); }, {0x67FE}},
      {"BRA.L", [] { m68BccL(0, 0x12345678); }, {0x60FF, 0x1234, 0x5678}},
      {"DBLE D2", [] { m68Dbcc(15, 2, -10); }, {0x5FCA, 0xFFF6}},
      {"LINK.L A5,#-100000", [] { m68LinkLAnImm(5, -100000); }, {0x480D, 0xFFFE, 0x7960}},
      {"FADD.S #1.0,FP2", [] { m68FaddImmFp(0x3F800000, 2); }, {0xF23C, 0x4522, 0x3F80, 0x0000}},
      {"FNEG FP3", [] { m68FnegFpFp(3, 3); }, {0xF200, 0x0D9A}},
      {"FCMP.W 0x1234(A1),FP2", [] { m68FcmpDispFp(4, 1, 0x1234, 2); }, {0xF229, 0x5138, 0x1234}},
      {"FMOVE.D FP2,0x1234(A2)", [] { m68FmoveFpDisp(5, 1, 2, 0x1234); }, {0xF22A, 0x7480, 0x1234}},
      {"FMOVE.W D1,FP2", [] { m68FmoveDnFp(4, 1, 2); }, {0xF201, 0x5100}},
      {"FMOVE FPCR,-(A7)", [] { m68FmoveFpcrDec(7); }, {0xF227, 0xB000}},
      {"FMOVE (A7)+,FPCR", [] { m68FmoveIncFpcr(7); }, {0xF21F, 0x9000}},
  });
}

// A value too wide for its field must not reach a neighbouring field.
TEST(Encoder68kEdges, OutOfRangeValuesStayInTheirFields) {
  // Each number is cut to the width of its field. Register 11 in a three-bit field is 11 & 7 = 3,
  // and condition 17 in four bits is 1. Quick value 9 becomes 1 and shift count 13 becomes 5. Size
  // codes are not masked: other than 0 and 1 they count as long, and a scale that is not 1, 2, 4
  // or 8 counts as 1. The briefExtWord row combines several cuts: 3 leaves the address bit set, 9
  // gives register 1, 2 clears the long bit, 5 gives scale code 1 and 0x1AB gives 0xAB, together
  // 0x92AB.
  checkWords({
      {"data register 11 in bits 11-9", [] { m68AddDnDn(2, 3, 11); }, {0xD683}},
      {"data register 16 in the EA field", [] { m68TstDn(2, 16); }, {0x4A80}},
      {"address register 9", [] { m68MoveIndDn(2, 9, 2); }, {0x2411}},
      {"MOVE destination Dn 9", [] { m68MoveDnDn(1, 1, 9); }, {0x3201}},
      {"size code 3 counts as long", [] { m68NegDn(3, 1); }, {0x4481}},
      {"negative size counts as long", [] { m68MoveDnDn(-1, 1, 2); }, {0x2401}},
      {"ADDA with byte size is word", [] { m68AddaDnAn(0, 3, 5); }, {0xDAC3}},
      {"quick value 9", [] { m68AddqImmDn(2, 9, 1); }, {0x5281}},
      {"shift count 13", [] { m68LslImmDn(2, 13, 1); }, {0xEB89}},
      {"shift count register 9", [] { m68LsrDnDn(1, 9, 2); }, {0xE26A}},
      {"condition 17", [] { m68BccS(17, 4); }, {0x6104}},
      {"Scc condition 16", [] { m68Scc(16, 3); }, {0x50C3}},
      {"DBcc register 12", [] { m68Dbcc(1, 12, 0); }, {0x51CC, 0x0000}},
      {"displacement beyond 16 bits", [] { m68MoveDispDn(2, 1, 0x12345, 2); }, {0x2429, 0x2345}},
      {"index displacement beyond 8 bits", [] { m68LeaIdxAn(1, 2, 1, 0x1FF, 3); }, {0x47F1, 0x28FF}},
      {"index register 17", [] { m68LeaIdxAn(1, 17, 1, 0, 3); }, {0x47F1, 0x1800}},
      {"scale 3 is not a factor", [] { m68LeaIdxAn(1, 2, 3, 0, 3); }, {0x47F1, 0x2800}},
      {"scale 16 and -1", [] { m68LeaIdxAn(1, 2, 16, 0, 3); m68LeaIdxAn(1, 2, -1, 0, 3); },
       {0x47F1, 0x2800, 0x47F1, 0x2800}},
      {"briefExtWord fields", [] { putWord(static_cast<int32_t>(briefExtWord(3, 9, 2, 5, 0x1AB))); }, {0x92AB}},
      {"MOVEQ value", [] { m68MoveqImmDn(0x1FF, 1); }, {0x72FF}},
      {"MULS.L registers", [] { m68MulsLDnDn(3, 1, 10, 11); }, {0x4C01, 0x3C02}},
      {"CMP2 register 17", [] { m68Cmp2(2, 3, 17); }, {0x04D3, 0x1000}},
      {"float register 9, format 9", [] { m68FmoveDnFp(9, 1, 9); }, {0xF201, 0x4480}},
      {"FScc predicate 0x45", [] { m68Fscc(0x45, 3); }, {0xF243, 0x0005}},
      {"LINK register 9", [] { m68LinkWAnImm(9, -4); }, {0x4E51, 0xFFFC}},
      {"putByte", [] { putByte(0x1AB); putByte(0xCD); }, {0xABCD}},
  });
}

// The last instruction that fits goes in whole; the next raises "CBUF" and
// writes nothing past the end.
TEST(Encoder68kEdges, CodeBufferEndRaisesCbuf) {
  // The reset clears the state that earlier tests left, so that codeSize() counts from an empty
  // buffer.
  resetCompilerState();
  // Eight bytes hold one six-byte instruction and a single further word, so the next long
  // instruction runs out in the middle.
  allocateCodeBuffer(8);
  // The value is far outside the MOVEQ range, so the full form is emitted: an opcode and two
  // immediate words.
  m68MoveLImmDn(0x12345678, 1);  // 6 bytes
  EXPECT_EQ(codeSize(), 6u);
  // Stays 0 if nothing is thrown, which makes the comparison after the catch fail.
  uint32_t id = 0;
  try {
    // 0x1000 is too large for the ADDQ replacement, which would have fitted into the two bytes
    // left.
    m68AddiLImmDn(0x1000, 1);  // 6 bytes: opcode fits, the immediate does not
  } catch (const QelException& e) {
    id = e.id;
  }
  EXPECT_EQ(id, makeId("CBUF"));
  // An upper bound instead of an exact size: the check holds whether or not the opcode of the
  // failed instruction remains in the buffer.
  EXPECT_LE(codeSize(), 8u);
  try {
    // Depending on that, there is room for one NOP or for none. Two are emitted so that one of
    // them must raise the exception in either case.
    m68Nop();
    m68Nop();
    // Reached only if both NOPs were accepted; it records a failure, as the catch below would
    // simply be skipped.
    ADD_FAILURE() << "no CBUF";
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("CBUF"));
  }
  // The limit must hold after a repeated overflow too, not just after the first.
  EXPECT_LE(codeSize(), 8u);
}

}  // namespace
}  // namespace qel
