// The 68k label and variable reference emitters against GNU as: forward
// references completed by patchRefs and VarRef fields filled with a
// stand-in offset must give exactly the assembler's words, which checks
// the recorded sites as well as the instructions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "m68k/encoder.h"
#include "m68k/gnu_as.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

using qeltest::assemble68k;

// Runs emit on a fresh code buffer, then patchRefs, then writes `fill`
// into every VarRef site of the variables; returns the words.
std::vector<uint16_t> emitted(const std::function<void()>& emit, const std::vector<std::pair<Variable*, int32_t>>& fill = {},
                              size_t capacity = 0x20000) {
  // The reset comes first, so each run starts from an empty compile state and records made before
  // this call cannot be relied on: tests must create their Labels and Variables inside emit.
  // Nothing is reset on the way out, which lets a test read v->refs, codeState.relocList or the
  // buffer after emitted returns, until the next call or TearDown.
  resetCompilerState();
  allocateCodeBuffer(capacity);
  emit();
  patchRefs();
  // The fill runs after patchRefs and overwrites two bytes at each recorded site, so a wrongly
  // recorded site spoils some other word and the comparison with the assembler fails. With the
  // default empty list the sites keep what the emitters put there.
  for (const auto& [v, value] : fill)
    for (VarRef* r = v->refs; r; r = r->next) putBe16(codeAt(r->site, 2), static_cast<uint32_t>(value));
  std::vector<uint16_t> words;
  // Writing the test as i + 2 <= codeSize() avoids an unsigned subtraction that would wrap on an
  // empty buffer; an empty buffer yields no words.
  for (size_t i = 0; i + 2 <= codeSize(); i += 2) words.push_back(getBe16(codeState.codeBuf + i));
  return words;
}

// Counts by walking the chain, so a variable that no instruction has referred to, with a null
// head, gives 0.
int refCount(const Variable* v) {
  int n = 0;
  for (const VarRef* r = v->refs; r; r = r->next) ++n;
  return n;
}

// The records of the last compile state go with the test.
class M68kLabelRefs : public ::testing::Test {
 protected:
  // gtest runs this even when an ASSERT has left the test body early, so a failing test does not
  // hand its labels and buffer to the next one.
  void TearDown() override { resetCompilerState(); }
};

// Words for a NOP, so no label sits at offset 0.
void nop() { m68Nop(); }

// The distance is unknown when the instruction is made, so the emitters must pick a form without
// it. The 40 NOPs put the label only 80 bytes past the instruction, where a short branch would
// reach, and the rows still expect the word or long form.
TEST_F(M68kLabelRefs, BranchesToLabelsNotYetPlaced) {
  struct Row {
    const char* gas;
    std::function<void(Label*)> emit;
  };
  // The first argument of bccLabel68k and dbccLabel68k is the processor's condition number: 0 is
  // always true, 1 false, 6 NE, 15 LE. Both values of the second bsrLabel68k argument give BSR.L
  // here, because the label has no position yet.
  const std::vector<Row> rows = {
      {"bsr.l 1f", [](Label* l) { bsrLabel68k(l, 0); }},
      {"bsr.l 1f", [](Label* l) { bsrLabel68k(l, 1); }},
      {"bne.w 1f", [](Label* l) { bccLabel68k(6, l); }},
      {"bra.w 1f", [](Label* l) { bccLabel68k(0, l); }},
      {"dbf %d3,1f", [](Label* l) { dbccLabel68k(1, 3, l); }},
      {"dble %d7,1f", [](Label* l) { dbccLabel68k(15, 7, l); }},
      {"move.l 1f(%pc),%d3", [](Label* l) { labelRef68kMoveLabelDn(l, 3); }},
      {"movea.l 1f(%pc),%a2", [](Label* l) { labelRef68kMoveaLabelAn(l, 2); }},
      {"move.l 1f(%pc),(%a1)", [](Label* l) { labelRef68kMoveLabelInd(l, 1); }},
      {"move.l 1f(%pc),(%a1)+", [](Label* l) { labelRef68kMoveLabelInc(l, 1); }},
      {"move.l 1f(%pc),-(%a7)", [](Label* l) { labelRef68kMoveLabelDec(l, 7); }},
      {"move.l 1f(%pc),-8(%a5)", [](Label* l) { labelRef68kMoveLabelDisp(l, 5, -8); }},
  };
  for (const Row& r : rows) {
    // For bne.w the layout is NOP at 0, opcode at 2, displacement word at 4, forty NOPs from 6 and
    // the label at 86. The displacement counts from the word after the opcode, so patchRefs must
    // leave 86 - 4 = 82 there.
    std::vector<uint16_t> got = emitted([&] {
      nop();
      Label* l = newLabel();
      r.emit(l);
      for (int i = 0; i < 40; ++i) nop();
      setLabelHere(l);
      nop();
    });
    // GNU as sees the same layout, with 1f meaning the next label named 1, so it works out the
    // displacement independently of patchRefs.
    EXPECT_EQ(got, assemble68k({"nop", r.gas, ".rept 40", "nop", ".endr", "1:", "nop"})) << r.gas;
  }
}

TEST_F(M68kLabelRefs, PcRelativeFormsReferToPlacedLabelsToo) {
  // The label is at 2 and the MOVE at 2 + 32 = 34, with its displacement word at 36, so the
  // finished field is 2 - 36 = -34, or FFDE.
  std::vector<uint16_t> got = emitted([] {
    nop();
    Label* l = newLabel();
    setLabelHere(l);
    for (int i = 0; i < 16; ++i) nop();
    labelRef68kMoveLabelDn(l, 0);
    // A reference is recorded although the position is already known. The check sits inside the
    // lambda so that it looks at the list before patchRefs runs.
    EXPECT_NE(l->refs, nullptr);
  });
  EXPECT_EQ(got, assemble68k({"nop", "1:", ".rept 16", "nop", ".endr", "move.l 1b(%pc),%d0"}));
}

// Backward branches take the shortest form that reaches.
TEST_F(M68kLabelRefs, BranchesToPlacedLabelsChooseTheirSize) {
  struct Row {
    // Each NOP is two bytes, and the displacement counts from two bytes past the start of the
    // branch, so a branch after n NOPs has the displacement -(2n + 2).
    int nops;  // between the label and the branch
    const char* gas;
    std::function<void(Label*)> emit;
  };
  // At 62 NOPs the displacement is -(124 + 2) = -126 and the short form is expected; at 63 it is
  // -128 and the word form is. A second argument of 1 makes bsrLabel68k use the long form even
  // when ten NOPs back, while 0 lets distance decide. The last LEA has -(32764 + 2) = -32766,
  // which still fits the signed 16-bit field.
  const std::vector<Row> rows = {
      {50, "beq.s 1b", [](Label* l) { bccLabel68k(7, l); }},    // 100 bytes back
      {62, "bra.s 1b", [](Label* l) { bccLabel68k(0, l); }},    // 126: the last short one
      {63, "bra.w 1b", [](Label* l) { bccLabel68k(0, l); }},    // 128
      {100, "bne.w 1b", [](Label* l) { bccLabel68k(6, l); }},   // 200 bytes back
      {10, "bsr.w 1b", [](Label* l) { bsrLabel68k(l, 0); }},
      {10, "bsr.l 1b", [](Label* l) { bsrLabel68k(l, 1); }},
      {10, "dbne %d0,1b", [](Label* l) { dbccLabel68k(6, 0, l); }},
      {20000, "bsr.l 1b", [](Label* l) { bsrLabel68k(l, 0); }},  // 40000 back
      {10, "lea 1b(%pc),%a6", [](Label* l) { labelRef68kLeaLabelAn(l, 6); }},
      {16382, "lea 1b(%pc),%a0", [](Label* l) { labelRef68kLeaLabelAn(l, 0); }},
  };
  for (const Row& r : rows) {
    std::vector<uint16_t> got = emitted([&] {
      nop();
      Label* l = newLabel();
      setLabelHere(l);
      for (int i = 0; i < r.nops; ++i) nop();
      r.emit(l);
    });
    // The NOP count goes into .rept, so the assembler's label lies at the same distance as the
    // emitted one; the count is printed too because several rows share an instruction.
    EXPECT_EQ(got, assemble68k({"nop", "1:", ".rept " + std::to_string(r.nops), "nop", ".endr", r.gas}))
        << r.gas << " after " << r.nops;
  }
}

TEST_F(M68kLabelRefs, BranchesOutOfReachAreRefused) {
  // The refusals expected here also report a message; an empty sink keeps them out of the test
  // output.
  setMessageSink([](std::string_view) {});
  for (int dbcc = 0; dbcc < 2; ++dbcc) {
    // The state is rebuilt for each form, since the exception leaves the previous attempt half
    // done. Pass 0 tries Bcc and pass 1 DBcc; both would need about -40002, below the -32768 a
    // word displacement can hold.
    resetCompilerState();
    allocateCodeBuffer(0x20000);
    nop();
    Label* l = newLabel();
    setLabelHere(l);
    for (int i = 0; i < 20000; ++i) nop();  // 40000 bytes back
    try {
      if (dbcc)
        dbccLabel68k(1, 0, l);
      else
        bccLabel68k(6, l);
      // Reached only if the emitter did not throw. ADD_FAILURE does not leave the function, so the
      // other form is still tried and the message sink is still put back below.
      ADD_FAILURE() << "no error";
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ERR"));
    }
  }
  // The sink outlives this test, so the silent one must be taken out again or later tests would
  // lose their messages.
  setMessageSink({});
}

// A label placed later, however far, is never refused when the branch is
// made; the patch tests it.
TEST_F(M68kLabelRefs, ForwardBranchesAreNotTestedWhenMade) {
  resetCompilerState();
  allocateCodeBuffer(0x20000);
  for (int i = 0; i < 20000; ++i) nop();
  // The label is never placed and patchRefs is not called, so the test sees the instructions just
  // as they were made.
  Label* l = newLabel();
  dbccLabel68k(1, 0, l);
  bccLabel68k(0, l);
  // 20000 NOPs fill 40000 bytes, so DBF stands at 40000 and takes four bytes, which puts BRA.W at
  // 40004. Only the opcode words are compared, as the displacements are not settled: 51C8 is DBF
  // with D0, 6000 is BRA with a word displacement.
  EXPECT_EQ(getBe16(codeAt(40000, 2)), 0x51C8);
  EXPECT_EQ(getBe16(codeAt(40004, 2)), 0x6000);
}

// LEA to a label: near and placed PC-relative, otherwise an absolute
// MOVEA.L with a relocation.
TEST_F(M68kLabelRefs, LabelAddressIsPcRelativeOrRelocated) {
  // Not yet placed: the position comes with patchRefs.
  std::vector<uint16_t> got = emitted([] {
    nop();
    Label* l = newLabel();
    labelRef68kLeaLabelAn(l, 2);
    nop();
    // NOP takes 2 bytes, MOVEA.L with a long immediate 6 and the second NOP 2, which gives the
    // label its position of 10.
    setLabelHere(l);  // at 10
  });
  EXPECT_EQ(got, assemble68k({"nop", "movea.l #10,%a2", "nop"}));
  ASSERT_NE(codeState.relocList, nullptr);
  // The relocation names the longword to adjust, not the instruction: the opcode is at 2, so its
  // immediate is at 4.
  EXPECT_EQ(codeState.relocList->offset, 4);
  // Placed more than 32 KB back.
  got = emitted([] {
    // The LEA would start at 2 + 32768 = 32770 with its field at 32772, and 2 - 32772 = -32770
    // does not fit 16 bits, so the absolute form is needed.
    nop();
    Label* l = newLabel();
    setLabelHere(l);
    for (int i = 0; i < 16384; ++i) nop();
    labelRef68kLeaLabelAn(l, 3);
  });
  // The opcode and the long immediate make three words, so comparing the last three is enough and
  // the 16384 NOPs need not be assembled again. The immediate is 2, the label's position.
  std::vector<uint16_t> tail(got.end() - 3, got.end());
  EXPECT_EQ(tail, assemble68k({"movea.l #2,%a3"}));
  ASSERT_NE(codeState.relocList, nullptr);
  EXPECT_EQ(codeState.relocList->offset, 2 + 32768 + 2);
}

// Every VarRef member: the instruction with the variable's displacement
// field where the VarRef says. 0x1234 stands in for the linker's offset.
TEST_F(M68kLabelRefs, VarRefFormsRecordTheirDisplacementField) {
  // emit gets two variables so that all rows share one signature; refs is the total recorded on
  // both, and is 2 only for the move from variable to variable.
  struct Row {
    const char* gas;
    std::function<void(Variable*, Variable*)> emit;
    int refs = 1;
  };
  // The field's place varies with what precedes it: at 2 in clr.l, at 4 in fmove.d after the
  // command word, at 6 in subi.l after the long immediate. Immediates also choose the instruction:
  // 0 turns MOVE into CLR and CMPI into TST, and 1 or 8 select the quick add or subtract, while 0,
  // 9 and -1 keep SUBI.
  const std::vector<Row> rows = {
      {"move.l %d3,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveDnVar(3, 4, v); }},
      {"move.l %a2,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveAnVar(2, 4, v); }},
      {"move.l (%a1),0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveIndVar(1, 4, v); }},
      {"move.l (%a1)+,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveIncVar(1, 4, v); }},
      {"move.l -(%a1),0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveDecVar(1, 4, v); }},
      {"move.l 20(%a1),0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveDispVar(1, 20, 4, v); }},
      {"move.l 0x1234(%a4),0x5678(%a5)", [](Variable* v, Variable* w) { varRef68kMoveVarVar(4, v, 5, w); }, 2},
      {"move.l 6(%a1,%d2.l*4),0x1234(%a4)",
       [](Variable* v, Variable*) { varRef68kMoveIdxVar(1, 2, 4, 6, 4, v); }},
      {"move.l #100000,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveImmVar(100000, 4, v); }},
      {"move.l #5,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveImmVar(5, 4, v); }},
      {"clr.l 0x1234(%a4)", [](Variable* v, Variable*) { varRef68kMoveImmVar(0, 4, v); }},
      {"clr.l 0x1234(%a4)", [](Variable* v, Variable*) { varRef68kClrVar(4, v); }},
      {"move.l 0x1234(%a4),%d1", [](Variable* v, Variable*) { varRef68kMoveVarDn(4, v, 1); }},
      {"movea.l 0x1234(%a4),%a3", [](Variable* v, Variable*) { varRef68kMoveaVarAn(4, v, 3); }},
      {"move.w 0x1234(%a4),(%a0)", [](Variable* v, Variable*) { varRef68kMoveVarInd(1, 4, v, 0); }},
      {"move.b 0x1234(%a4),(%a0)", [](Variable* v, Variable*) { varRef68kMoveVarInd(0, 4, v, 0); }},
      {"move.l 0x1234(%a4),(%a0)+", [](Variable* v, Variable*) { varRef68kMoveVarInc(4, v, 0); }},
      {"move.l 0x1234(%a4),-(%a7)", [](Variable* v, Variable*) { varRef68kMoveVarDec(4, v, 7); }},
      {"move.l 0x1234(%a4),-4(%a5)", [](Variable* v, Variable*) { varRef68kMoveVarDisp(2, 4, v, 5, -4); }},
      {"move.w 0x1234(%a4),2(%a1,%d0.l*2)", [](Variable* v, Variable*) { varRef68kMoveVarIdx(1, 4, v, 1, 0, 2, 2); }},
      {"lea 0x1234(%a4),%a1", [](Variable* v, Variable*) { varRef68kLeaVarAn(4, v, 1); }},
      {"lea 0x1234(%a4),%a4", [](Variable* v, Variable*) { varRef68kLeaVarAn(4, v, 4); }},
      {"cmpi.l #-1,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kCmpiImmVar(-1, 4, v); }},
      {"tst.l 0x1234(%a4)", [](Variable* v, Variable*) { varRef68kCmpiImmVar(0, 4, v); }},
      {"tst.l 0x1234(%a4)", [](Variable* v, Variable*) { varRef68kTstVar(4, v); }},
      {"cmp.l 0x1234(%a4),%d2", [](Variable* v, Variable*) { varRef68kCmpVarDn(4, v, 2); }},
      {"cmpa.l 0x1234(%a4),%a2", [](Variable* v, Variable*) { varRef68kCmpaVarAn(4, v, 2); }},
      {"subq.l #8,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubiImmVar(8, 4, v); }},
      {"subi.l #9,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubiImmVar(9, 4, v); }},
      {"subi.l #0,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubiImmVar(0, 4, v); }},
      {"subi.l #-1,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubiImmVar(-1, 4, v); }},
      {"subq.l #3,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubqImmVar(3, 4, v); }},
      {"sub.l %d1,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kSubDnVar(1, 4, v); }},
      {"sub.l 0x1234(%a4),%d1", [](Variable* v, Variable*) { varRef68kSubVarDn(4, v, 1); }},
      {"suba.l 0x1234(%a4),%a1", [](Variable* v, Variable*) { varRef68kSubaVarAn(4, v, 1); }},
      {"addq.l #1,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kAddiImmVar(1, 4, v); }},
      {"addi.l #1000,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kAddiImmVar(1000, 4, v); }},
      {"addq.l #8,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kAddqImmVar(8, 4, v); }},
      {"add.l %d0,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kAddDnVar(0, 4, v); }},
      {"add.l 0x1234(%a4),%d0", [](Variable* v, Variable*) { varRef68kAddVarDn(4, v, 0); }},
      {"adda.l 0x1234(%a4),%a0", [](Variable* v, Variable*) { varRef68kAddaVarAn(4, v, 0); }},
      {"fmove.d 0x1234(%a4),%fp3", [](Variable* v, Variable*) { varRef68kFmoveVarFp(5, 4, v, 3); }},
      {"fmove.s 0x1234(%a4),%fp0", [](Variable* v, Variable*) { varRef68kFmoveVarFp(1, 4, v, 0); }},
      {"fmove.d %fp2,0x1234(%a4)", [](Variable* v, Variable*) { varRef68kFmoveFpVar(5, 2, 4, v); }},
      {"fmove.l %fp7,0x1234(%a5)", [](Variable* v, Variable*) { varRef68kFmoveFpVar(0, 7, 5, v); }},
  };
  for (const Row& r : rows) {
    Variable* v = nullptr;
    Variable* w = nullptr;
    std::vector<uint16_t> got = emitted(
        [&] {
          // The records must be made in here, after emitted has reset the state. For the same
          // reason they cannot be passed in the fill list, which is built while both pointers are
          // still null.
          v = newRecord<Variable>();
          w = newRecord<Variable>();
          r.emit(v, w);
          EXPECT_EQ(refCount(v) + refCount(w), r.refs) << r.gas;
        },
        {});
    // The fill runs on the records of this compile: redo it by hand.
    for (VarRef* x = v->refs; x; x = x->next) putBe16(codeAt(x->site, 2), 0x1234);
    for (VarRef* x = w->refs; x; x = x->next) putBe16(codeAt(x->site, 2), 0x5678);
    // The words returned by emitted predate the fill, so they are dropped and read again from the
    // buffer.
    got.clear();
    for (size_t i = 0; i + 2 <= codeSize(); i += 2) got.push_back(getBe16(codeState.codeBuf + i));
    EXPECT_EQ(got, assemble68k({r.gas})) << r.gas;
  }
}

// MOVE.L label(PC),var: a LabelRef at 2 and a VarRef at 4.
TEST_F(M68kLabelRefs, LabelIntoAVariable) {
  Variable* v = nullptr;
  std::vector<uint16_t> got = emitted([&] {
    nop();
    Label* l = newLabel();
    v = newRecord<Variable>();
    labelRef68kMoveLabelVar(l, 4, v);
    nop();
    setLabelHere(l);
  });
  ASSERT_EQ(refCount(v), 1);
  // With the NOP in front, the opcode is at 2, the label's displacement at 4 and the variable's at
  // 6.
  EXPECT_EQ(v->refs->site, 6);
  putBe16(codeAt(6, 2), 0x0100);
  // got was copied before the fill, so the value goes in here as well: byte 6 is word 3. The label
  // lands at 10, which makes its own displacement 10 - 4 = 6.
  got[3] = 0x0100;
  EXPECT_EQ(got, assemble68k({"nop", "move.l 1f(%pc),0x100(%a4)", "nop", "1:"}));
}

}  // namespace
}  // namespace qel
