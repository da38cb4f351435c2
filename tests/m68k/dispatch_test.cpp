// The 68k dispatcher of 32-bit operations, compare fusion, branches,
// addresses, pushes and pops, code checked against GNU as.
#include <gtest/gtest.h>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend_fixture.h"
#include "m68k/encoder.h"

namespace qeltest::m68back {
namespace {

using namespace qel;
using T = Backend68kTest;

// Works out as -40: the high longword of the slot lies at -40(A5) and the low one at -36(A5), the
// offsets seen in the expected pushes and pops.
constexpr int32_t kSlot1 = kD64Base - 8;

// Shorthand for the two-operand form: o1 and d1 describe the source, d2 is the number of the data
// register that is both left operand and result. With iid_sub, opDREG, 0 and 2 this gives D2 = D2
// - D0.
void op(T& t, int32_t iid, int32_t o1, intptr_t d1, intptr_t d2) { t.cg->dispatcher(iid, o1, d1, 0, d2, 0, 0, 0); }

TEST_F(Backend68kTest, IntegerOperationsMatchGnuAs) {
  // An immediate shift encodes counts 1 to 8 only, so a longer one becomes a chain: 20 is 8+8+4
  // and 33 is four times 8 plus 1. The count is first reduced modulo 64, as the processor does
  // with a count in a register, so 64 leaves no code and 65 shifts by 1. Adding 5 fits ADDQ, whose
  // range is also 1 to 8, while 100 needs ADDI.
  checkRows({
      {"neg.l %d1", [](T& t) { t.cg->dispatcher(iid_neg, 0, 1, 0, 0, 0, 0, 0); }},
      {"not.l %d1", [](T& t) { t.cg->dispatcher(iid_not, 0, 1, 0, 0, 0, 0, 0); }},
      {"muls.l %d1,%d2", [](T& t) { op(t, iid_mul, opDREG, 1, 2); }},
      {"muls.l #-7,%d2", [](T& t) { op(t, iid_mul, opIMM, -7, 2); }},
      {"divs.l %d1,%d2", [](T& t) { op(t, iid_div, opDREG, 1, 2); }},
      {"divs.l #10,%d2", [](T& t) { op(t, iid_div, opIMM, 10, 2); }},
      {"lsr.l %d1,%d2", [](T& t) { op(t, iid_shr, opDREG, 1, 2); }},
      {"lsr.l #8,%d2; lsr.l #8,%d2; lsr.l #4,%d2", [](T& t) { op(t, iid_shr, opIMM, 20, 2); }},
      {"lsl.l #8,%d2", [](T& t) { op(t, iid_shl, opIMM, 8, 2); }},
      {"lsl.l #1,%d2", [](T& t) { op(t, iid_shl, opIMM, 1, 2); }},
      // A constant count acts as the same count in a register (modulo 64).
      {"lsl.l #8,%d2; lsl.l #8,%d2; lsl.l #8,%d2; lsl.l #8,%d2; lsl.l #1,%d2", [](T& t) { op(t, iid_shl, opIMM, 33, 2); }},
      {"", [](T& t) { op(t, iid_shr, opIMM, 64, 2); }},
      {"lsr.l #1,%d2", [](T& t) { op(t, iid_shr, opIMM, 65, 2); }},
      {"asr.l #8,%d2; asr.l #8,%d2; asr.l #4,%d2", [](T& t) { op(t, iid_asr, opIMM, 20, 2); }},
      {"asr.l %d0,%d2", [](T& t) { op(t, iid_asr, opDREG, 0, 2); }},
      {"addq.l #5,%d2", [](T& t) { op(t, iid_add, opIMM, 5, 2); }},
      {"addi.l #100,%d2", [](T& t) { op(t, iid_add, opIMM, 100, 2); }},
      {"add.l %d0,%d2", [](T& t) { op(t, iid_add, opDREG, 0, 2); }},
      {"sub.l %d0,%d2", [](T& t) { op(t, iid_sub, opDREG, 0, 2); }},
      {"subi.l #100,%d2", [](T& t) { op(t, iid_sub, opIMM, 100, 2); }},
      {"or.l %d0,%d2", [](T& t) { op(t, iid_or, opDREG, 0, 2); }},
      {"ori.l #0x80000000,%d2", [](T& t) { op(t, iid_or, opIMM, INT32_MIN, 2); }},
      {"and.l %d0,%d2", [](T& t) { op(t, iid_and, opDREG, 0, 2); }},
      {"andi.l #255,%d2", [](T& t) { op(t, iid_and, opIMM, 255, 2); }},
      {"eor.l %d0,%d2", [](T& t) { op(t, iid_xor, opDREG, 0, 2); }},
      {"eori.l #-1,%d2", [](T& t) { op(t, iid_xor, opIMM, -1, 2); }},
      // A source in memory is read into the scratch register first.
      {"move.l -4(%a5),%d3; add.l %d3,%d2", [](T& t) { op(t, iid_add, opVAR, rec(t.local(-4, 4)), 2); }},
  });
}

TEST_F(Backend68kTest, ControlAddressesPushesAndPopsMatchGnuAs) {
  // iid_dataaddr gives A4 plus the value less 512. A result of -32767 fits the LEA form, while
  // -32768 is built with MOVEA and ADDA. Adding -1 to an 8-byte variable subtracts 1 from the low
  // longword in memory, then takes the borrow from the high one with SUBX and a zeroed D0; the
  // MOVE of the high longword comes before the SUBQ, and nothing between SUBQ and SUBX may disturb
  // the extend flag.
  checkRows({
      {"rts", [](T& t) { t.cg->dispatcher(iid_return, 0, 0, 0, 0, 0, 0, 0); }},
      {"jmp (%a1)", [](T& t) { t.cg->dispatcher(iid_jumpreg, opAREG, 1, 0, 0, 0, 0, 0); }},
      {"jsr (%a2)", [](T& t) { t.cg->dispatcher(iid_callreg, opAREG, 2, 0, 0, 0, 0, 0); }},
      {"addq.l #8,%sp", [](T& t) { t.cg->dispatcher(iid_addimm, opAREG, 7, 0, 8, 0, 0, 0); }},
      {"lea -4(%a5),%a1", [](T& t) { t.cg->dispatcher(iid_varaddr, opVAR, rec(t.local(-4, 4)), opAREG, 1, 0, 0, 0); }},
      {"movea.l #-32768,%a1; adda.l %a4,%a1",
       [](T& t) { t.cg->dispatcher(iid_dataaddr, 0, 512 - 32768, opAREG, 1, 0, 0, 0); }},
      {"lea -32767(%a4),%a1", [](T& t) { t.cg->dispatcher(iid_dataaddr, 0, 512 - 32767, opAREG, 1, 0, 0, 0); }},
      {"addq.l #3,-4(%a5)", [](T& t) { t.cg->dispatcher(iid_addvar, opVAR, rec(t.local(-4, 4)), 0, 3, 0, 0, 0); }},
      {"addq.l #3,%d1; move.l %d1,-4(%a5)",
       [](T& t) {
         // With the variable cached in D1 the add is done in the register and then written through
         // to memory.
         auto* x = t.local(-4, 4);
         cacheIn(x, 1);
         t.cg->dispatcher(iid_addvar, opVAR, rec(x), 0, 3, 0, 0, 0);
         // The cache entry must survive the add, since D1 and memory hold the same new value
         // afterwards.
         EXPECT_EQ(m68amiga::cachedIntReg(x), 1);
       }},
      {"moveq #0,%d0; move.l -16(%a5),%d1; subq.l #1,-12(%a5); subx.l %d0,%d1; move.l %d1,-16(%a5)",
       [](T& t) { t.cg->dispatcher(iid_addvar, opVAR64, rec(t.local(-16, 8)), 0, -1, 0, 0, 0); }},
      {"move.l %d1,-(%sp)", [](T& t) { t.cg->dispatcher(iid_push, opDREG, 1, 0, 0, 4, 0, 0); }},
      {"move.l %a1,-(%sp)", [](T& t) { t.cg->dispatcher(iid_push, opAREG, 1, 0, 0, 4, 0, 0); }},
      {"move.l #300,%d3; move.l %d3,-(%sp)", [](T& t) { t.cg->dispatcher(iid_push, opIMM, 300, 0, 0, 4, 0, 0); }},
      {"fmove.d %fp2,-(%sp)", [](T& t) { t.cg->dispatcher(iid_push, opFREG, 2, 0, 0, 8, 0, 0); }},
      // 8-byte integers as two longwords, the high word at the lower address.
      {"move.l -36(%a5),-(%sp); move.l -40(%a5),-(%sp)",
       [](T& t) { t.cg->dispatcher(iid_push, opD64, kSlot1, 0, 0, 8, 0, 0); }},
      {"move.l (%sp)+,-40(%a5); move.l (%sp)+,-36(%a5)",
       [](T& t) { t.cg->dispatcher(iid_pop, opD64, kSlot1, 0, 0, 8, 0, 0); }},
      {"move.l -16(%a5),-40(%a5); move.l -12(%a5),-36(%a5); move.l -36(%a5),-(%sp); move.l -40(%a5),-(%sp)",
       [](T& t) { t.cg->dispatcher(iid_push, opVAR64, rec(t.local(-16, 8)), 0, 0, 8, 0, 0); }},
      {"move.l (%sp)+,%d2", [](T& t) { t.cg->dispatcher(iid_pop, opDREG, 2, 0, 0, 4, 0, 0); }},
      {"movea.l (%sp)+,%a2", [](T& t) { t.cg->dispatcher(iid_pop, opAREG, 2, 0, 0, 4, 0, 0); }},
      {"move.l (%sp)+,%d3; move.l %d3,-4(%a5)",
       [](T& t) { t.cg->dispatcher(iid_pop, opVAR, rec(t.local(-4, 4)), 0, 0, 4, 0, 0); }},
  });
}

// L: <code>; the branch back to L is part of the expected code.
TEST_F(Backend68kTest, CompareFusionMatchesGnuAs) {
  // Builds a row's emitter: a set of D1 from comparing D0 with D1 under cond, then a branch that
  // tests D1 against 0. condNe branches when the comparison held, condEq when it did not, so the
  // fused branch is inverted for condEq. The inner lambda captures by value because it runs after
  // this call has returned.
  auto sicThenBic = [](int32_t cond, int32_t testCond, bool labelBetween) {
    return [=](T& t) {
      // Puts the label at offset 2 instead of at the very start of the code; the expected source
      // opens with the same nop.
      m68Nop();
      Label* l = newLabel();
      placeLabel(l);
      t.cg->dispatcher(iid_sicreg, opDREG, 0, 0, 0, cond, 1, 0);
      // A jump may arrive at this label without having run the compare, so the flags cannot be
      // relied on and D1 must really be set and tested.
      if (labelBetween) placeLabel(newLabel());
      t.cg->dispatcher(iid_bic, opDREG, 1, opIMM, 0, testCond, reinterpret_cast<intptr_t>(l), 0);
    };
  };
  // CMP subtracts the source from the destination register, so a condition stated with the source
  // on the left is mirrored: D0 < D1 becomes SGT after cmp.l %d0,%d1, and 7 >= D1 becomes SLE. Scc
  // writes only a byte, 0 or 0xFF, which EXTB.L widens to 0 or -1.
  checkRows({
      {"cmp.l %d0,%d1; sgt %d1; extb.l %d1", [](T& t) { t.cg->dispatcher(iid_sicreg, opDREG, 0, 0, 0, condLt, 1, 0); }},
      {"cmpi.l #7,%d1; sle %d1; extb.l %d1", [](T& t) { t.cg->dispatcher(iid_sicreg, opIMM, 7, 0, 0, condGe, 1, 0); }},
      // Tested at once: the set is taken back and the operands compared.
      {"nop; 1: cmp.l %d0,%d1; bgt.s 1b", sicThenBic(condLt, condNe, false)},
      {"nop; 1: cmp.l %d0,%d1; ble.s 1b", sicThenBic(condLt, condEq, false)},
      {"nop; 1: cmp.l %d0,%d1; beq.s 1b", sicThenBic(condEq, condNe, false)},
      {"nop; 1: cmp.l %d0,%d1; blt.s 1b", sicThenBic(condLe, condEq, false)},
      // A label in between keeps both.
      {"nop; 1: cmp.l %d0,%d1; sgt %d1; extb.l %d1; tst.l %d1; bne.s 1b", sicThenBic(condLt, condNe, true)},
      {"nop; 1: cmpi.l #3,%d2; bge.s 1b",
       [](T& t) {
         m68Nop();
         Label* l = newLabel();
         placeLabel(l);
         // The register is the left operand here, which is the order CMPI works in, so condGe
         // stays BGE.
         t.cg->dispatcher(iid_bic, opDREG, 2, opIMM, 3, condGe, reinterpret_cast<intptr_t>(l), 0);
       }},
      {"nop; 1: cmp.l -4(%a5),%d2; blt.s 1b",
       [](T& t) {
         m68Nop();
         Label* l = newLabel();
         placeLabel(l);
         // Memory is on the left this time while CMP.L needs the register as destination, so
         // condGt turns into BLT.
         t.cg->dispatcher(iid_bic, opVAR, rec(t.local(-4, 4)), opDREG, 2, condGt, reinterpret_cast<intptr_t>(l), 0);
       }},
  });
}

// A fused compare of a late-bound global takes back the reference that
// the set had recorded, so that the linker patches only live code.
TEST_F(Backend68kTest, CompareFusionDropsTheReferencesOfTheCodeItTakesBack) {
  Variable* g = global(0x40, 4, true);
  m68Nop();
  Label* l = newLabel();
  placeLabel(l);
  cg->dispatcher(iid_sicreg, opVAR, rec(g), 0, 0, condEq, 1, 0);
  // Without a reference recorded by the set, the count below would not show that one was taken
  // back.
  ASSERT_NE(g->refs, nullptr);
  cg->dispatcher(iid_bic, opDREG, 1, opIMM, 0, condNe, reinterpret_cast<intptr_t>(l), 0);
  int refs = 0;
  for (VarRef* r = g->refs; r; r = r->next) {
    ++refs;
    // Two bytes of NOP and two of the CMP opcode come first, so the field to be patched starts at
    // offset 4.
    EXPECT_EQ(r->site, codeState.codeOrigin + 4);
  }
  // The count matters as much as the site: a reference left over from the set could point to the
  // same offset, as both compares start right after the NOP.
  EXPECT_EQ(refs, 1);
  EXPECT_TRUE(balanced());
}

// raised() joins the exception's id and information with a space, so "68K" is the id and the rest
// the information. Where only "ERR" comes back, the detail went to the message sink and is looked
// for in messages. The fresh() between the cases clears that text and drops whatever state the
// exception left behind.
TEST_F(Backend68kTest, UnknownConditionsAndIidsAreInternalErrors) {
  EXPECT_EQ(raised([this] { cg->dispatcher(iid_sicreg, opDREG, 0, 0, 0, 9, 1, 0); }), "68K b68_sic() - unknown cond");
  fresh();
  // Made after fresh(), so that the label belongs to the state in which it is used.
  Label* l = newLabel();
  EXPECT_EQ(raised([&] { cg->dispatcher(iid_bic, opDREG, 0, opDREG, 1, 7, reinterpret_cast<intptr_t>(l), 0); }),
            "68K b68_bic() - unknown cond");
  fresh();
  EXPECT_EQ(raised([this] { cg->dispatcher(99, 0, 0, 0, 0, 0, 0, 0); }), "ERR");
  EXPECT_NE(messages.find(".dispatcher() iid=?"), std::string::npos) << messages;
  fresh();
  // priv_cmp is called directly with an address register as second operand, a kind it refuses.
  EXPECT_EQ(raised([this] { cg->priv_cmp(opDREG, 0, opAREG, 1, 0); }), "ERR");
  EXPECT_NE(messages.find("m68amiga.priv_cmp o2 ?"), std::string::npos) << messages;
}

}  // namespace
}  // namespace qeltest::m68back
