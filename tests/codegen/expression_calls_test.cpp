// The back-end calls that the expression compilers make, seen through a
// recording back end: displacements that leave the 16-bit field, the order
// of register obtains and releases in the operator tail, and that compiling
// the same item run twice makes the same calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/asm_register.h"
#include "codegen/codegen_interface.h"
#include "codegen/variable_access.h"
#include "common/compiler_test.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "platform/platform.h"
#include "support/exception_id.h"
#include "support/state.h"

namespace qel {
namespace {

// Items refer to records and runs in the compile region, as a compile makes
// them.
template <typename T>
T& record() {
  return *newRecord<T>();
}
Item* regionRun(const std::vector<Item>& items) { return makeItemRun(items.data(), items.size()); }

std::string operand(int32_t o, intptr_t d) {
  char b[80];
  if (o == opARXPO) {
    ArxpoFields f = unpackARXPO(static_cast<uint32_t>(d));
    snprintf(b, sizeof b, "[r%d%+d]%d", f.base, f.disp, f.size);
  } else if (o == opARXPX) {
    ArxpxFields f = unpackARXPX(static_cast<uint32_t>(d));
    snprintf(b, sizeof b, "[r%d+r%d*%d]%d", f.base, f.index, f.scale, f.size);
  } else if (o == opVAR) {
    snprintf(b, sizeof b, "var");
  } else {
    snprintf(b, sizeof b, "%d:%ld", o, static_cast<long>(d));
  }
  return b;
}

// Hands out registers from a stack per class and logs every call; a
// release that is not the newest register of its class is logged as such.
class Recorder : public codegen {
 public:
  std::vector<std::string> log;
  std::vector<int32_t> gprs, fprs, slots;
  int32_t nextGpr = 3, nextFpr = 1, nextSlot = -8;

  RegPush obtainDREG() override { return {obtain(gprs, nextGpr++, "gpr"), 0}; }
  RegPush obtainAREG() override { return obtainDREG(); }
  RegPush obtainFREG() override { return {obtain(fprs, nextFpr++, "fpr"), 0}; }
  RegPush obtainD64() override { return {obtain(slots, (nextSlot -= 8) + 8, "slot"), 0}; }
  int32_t releaseDREG(int32_t r, int32_t b) override { return release(gprs, r, b, "gpr"); }
  int32_t releaseAREG(int32_t r, int32_t b) override { return releaseDREG(r, b); }
  int32_t releaseFREG(int32_t r, int32_t b) override { return release(fprs, r, b, "fpr"); }
  int32_t releaseD64(int32_t r, int32_t b) override { return release(slots, r, b, "slot"); }
  int32_t copyObtainToDREG(int32_t o, intptr_t d) override {
    int32_t r = obtainDREG().reg;
    copy(o, d, 1, r);
    return r;
  }
  int32_t copyObtainToAREG(int32_t o, intptr_t d) override { return copyObtainToDREG(o, d); }
  int32_t copyObtainToFREG(int32_t o, intptr_t d) override {
    int32_t r = obtainFREG().reg;
    copy(o, d, 4, r);
    return r;
  }
  int32_t getFreeDREG() override { return 9; }
  int32_t getFreeAREG() override { return 9; }
  void copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) override {
    log.push_back("copy " + operand(o1, d1) + " -> " + operand(o2, d2));
  }
  void dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                  intptr_t e3) override {
    logOp("op", iid, o1, d1, o2, d2, e1, e2, e3);
  }
  void dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override {
    logOp("fop", iid, o1, d1, o2, d2, e1, e2, e3);
  }
  void dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override {
    logOp("wop", iid, o1, d1, o2, d2, e1, e2, e3);
  }
  int32_t copyObtainToD64(int32_t o, intptr_t d) override {
    int32_t s = obtainD64().reg;
    copy(o, d, 13, s);
    return s;
  }
  void nilCheck(int32_t arx, int32_t) override { log.push_back("nilcheck r" + std::to_string(arx)); }
  // The first operand into a fresh accumulator, then the tail.
  ExpResult mathlogichead(Item* n, int32_t mode, int32_t, ResultHint*) override {
    int32_t acc = mode == 1 ? obtainFREG().reg : obtainDREG().reg;
    copy(n->code == IT_VALUE ? opIMM : 0, n->value, mode == 1 ? 4 : 1, acc);
    return domathlogictail(n + 1, mode, acc);
  }
  QuoteRegs quotehead() override {
    log.push_back("quotehead");
    return {21, 22};
  }
  void quotetail(int32_t qr1, int32_t qr2, int32_t o, intptr_t d, int32_t qarx) override {
    log.push_back("quotetail " + std::to_string(qr1) + " " + std::to_string(qr2) + " " + operand(o, d) + " r" +
                  std::to_string(qarx));
  }

 private:
  int32_t obtain(std::vector<int32_t>& held, int32_t r, const char* what) {
    held.push_back(r);
    log.push_back(std::string("obtain ") + what + " " + std::to_string(r));
    return r;
  }
  int32_t release(std::vector<int32_t>& held, int32_t r, int32_t b, const char* what) {
    std::string s = std::string("release ") + what + " " + std::to_string(r) + (b ? " keep" : "");
    if (held.empty() || held.back() != r) s += " OUT OF ORDER";
    if (!held.empty() && held.back() == r) held.pop_back();
    log.push_back(s);
    return r;
  }
  void logOp(const char* what, int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1,
             intptr_t e2, intptr_t e3) {
    char b[120];
    snprintf(b, sizeof b, "%s %d %s %s %ld %ld %ld", what, iid, operand(o1, d1).c_str(), operand(o2, d2).c_str(),
             static_cast<long>(e1), static_cast<long>(e2), static_cast<long>(e3));
    log.push_back(b);
  }
};

class ExpressionCalls : public qeltest::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    CodeState& cs = codeState;
    cs.kindDREG = cs.kindAREG = 1;
    cs.kindFREG = 4;
    cs.kindD64 = 13;
    cs.scratchAREG = 11;
    cs.scratchDREG = 12;
  }
  std::string joined() const {
    std::string s;
    for (const std::string& l : rec.log) s += l + "\n";
    return s;
  }
  Recorder rec;
};

// A member offset added to the displacement of an object in place: inside
// the field it is packed, outside it the address is computed in the work
// register.
TEST_F(ExpressionCalls, MemberDisplacementsBeyondSixteenBitsGoThroughARegister) {
  MemberDef& m = record<MemberDef>();
  m.size = 4;
  m.offset = 1000;
  Item items[2] = {{it_member, 0, reinterpret_cast<intptr_t>(&m)}, {}};
  AccessContext ctx{0, 0, 0, 0, 0};
  ResultHint ha{1, -1, 0};
  struct Case {
    int32_t displacement;
    const char* calls;
  };
  const Case cases[] = {
      {31767, "copy [r13+32767]4 -> 1:9\n"},
      {31768, "copy 1:13 -> 1:5\nop 54 0:5 0:32768 0 0 0\ncopy [r5+0]4 -> 1:9\n"},
      {-40000, "copy 1:13 -> 1:5\nop 54 0:5 0:-39000 0 0 0\ncopy [r5+0]4 -> 1:9\n"},
      {-33768, "copy [r13-32768]4 -> 1:9\n"},
  };
  for (const Case& c : cases) {
    rec.log.clear();
    ExpResult r = rec.dvs_member(nullptr, 13, c.displacement, items, 5, reinterpret_cast<intptr_t>(&ctx), &ha);
    EXPECT_EQ(joined(), c.calls) << c.displacement;
    EXPECT_EQ(r.next, items + 1);
    EXPECT_EQ(r.o, 1);
    EXPECT_EQ(r.d, 9);
  }
}

// A constant index whose displacement leaves the field indexes through a
// register holding the displacement; the register is released after the
// read.
TEST_F(ExpressionCalls, ConstantIndexesBeyondSixteenBitsGoThroughARegister) {
  TypeDesc pointer{};
  pointer.size = 4;
  pointer.esize = 4;
  AccessContext ctx{0, 0, 0, 0, 0};
  ResultHint ha{1, -1, 0};
  for (int32_t index : {8191, 8192, -8192, -8193}) {
    Item items[3] = {{IT_VALUE, 0, index}, {']', 0, 0}, {}};
    rec.log.clear();
    rec.nextGpr = 3;
    rec.dvs_index(items, &pointer, 7, 1, 7, reinterpret_cast<intptr_t>(&ctx), &ha);
    int32_t disp = index * 4;
    std::string want = disp >= -32768 && disp <= 32767
                           ? "copy [r7" + std::string(disp >= 0 ? "+" : "") + std::to_string(disp) + "]4 -> 1:9\n"
                           : "obtain gpr 3\ncopy 7:" + std::to_string(disp) +
                                 " -> 1:3\ncopy [r7+r3*1]4 -> 1:9\nrelease gpr 3\n";
    EXPECT_EQ(joined(), want) << index;
  }
}

// x < y in float mode: the result register is obtained before the right
// operand, the float registers are released newest first, and the chain
// goes on in integer mode with the truth value.
TEST_F(ExpressionCalls, FloatComparisonContinuesInIntegerMode) {
  Variable& y = record<Variable>();
  y.operandKind = opVAR;
  y.operand = reinterpret_cast<intptr_t>(&y);
  Item items[] = {{'<', 0, 0}, {it_var, 0, reinterpret_cast<intptr_t>(&y)}, {'+', 0, 0},
                  {IT_VALUE, 0, 1}, {}};
  rec.fprs.push_back(1);  // the accumulator, as the operator head holds it
  rec.nextFpr = 2;
  ExpResult r = rec.domathlogictail(items, 1, 1);
  EXPECT_EQ(joined(),
            "obtain gpr 3\n"
            "obtain fpr 2\n"
            "copy var -> 4:2\n"
            "fop 42 4:2 0:0 3 1 3\n"
            "release fpr 2\n"
            "release fpr 1\n"
            "op 9 7:1 1:3 0 0 0\n"
            "release gpr 3 keep\n");
  EXPECT_EQ(r.next, items + 4);
  EXPECT_EQ(r.o, 1);
  EXPECT_EQ(r.d, 3);
}

// Every comparison operator leaves the float mode, and its condition is
// the mirror of the source operator.
TEST_F(ExpressionCalls, ComparisonsPassTheMirroredCondition) {
  const std::pair<uint8_t, int32_t> cases[] = {{'=', condEq},         {it_notequal, condNe}, {'>', condLt},
                                               {'<', condGt},         {it_greaterEq, condLe},
                                               {it_lessEq, condGe}};
  for (auto [code, cond] : cases) {
    for (int32_t mode : {0, 1}) {
      Item items[] = {{code, 0, 0}, {IT_VALUE, 0, 5}, {'*', 0, 0}, {IT_VALUE, 0, 2}, {}};
      Recorder fresh;
      fresh.nextFpr = 2;
      ExpResult r = fresh.domathlogictail(items, mode, 1);
      EXPECT_EQ(r.o, 1) << code;
      std::string calls;
      for (const std::string& l : fresh.log) calls += l + "\n";
      std::string cmp = mode == 0 ? "op 13 7:5 0:0 " + std::to_string(cond) + " 1 0"
                                  : "fop 42 4:2 0:0 " + std::to_string(cond) + " 1 3";
      EXPECT_NE(calls.find(cmp), std::string::npos) << calls;
      // The "*" behind it is an integer multiplication by an immediate.
      EXPECT_NE(calls.find("op 5 7:2 1:"), std::string::npos) << calls;
    }
  }
}

TEST_F(ExpressionCalls, NotBeforeAFloatRightOperandIsRefused) {
  Variable& y = record<Variable>();
  y.operandKind = opVAR;
  Item items[] = {{'+', 0, 0}, {kw_Not, 0, 0}, {it_var, 0, reinterpret_cast<intptr_t>(&y)}, {}};
  EXPECT_THROW(rec.domathlogictail(items, 1, 1), QelException);
  EXPECT_NE(out.find("unsupported operator for floating point mode"), std::string::npos) << out;
}

// An assignment compiled twice makes the same calls: the value item that
// ends the chain while the value is compiled is put back.
TEST_F(ExpressionCalls, AnAssignmentCompilesTheSameTwice) {
  Variable& x = record<Variable>();
  x.operandKind = opVAR;
  x.operand = reinterpret_cast<intptr_t>(&x);
  x.type.size = 4;
  x.type.esize = 4;
  VarExpBlock* block = newVarExpBlock(4);
  block->variable = &x;
  block->assignOp = it_assign;
  block->valueIndex = 3;
  Item* items = block->items();
  items[0] = {'[', 0, 0};
  items[1] = {IT_VALUE, 0, 2};
  items[2] = {']', 0, 0};
  items[3] = {IT_VALUE, 0, 77};
  Item item{it_varexp, 0, reinterpret_cast<intptr_t>(block)};
  rec.doVarexp(&item, -1, nullptr);
  std::string first = joined();
  rec.log.clear();
  rec.nextGpr = 3;
  rec.doVarexp(&item, -1, nullptr);
  EXPECT_EQ(joined(), first);
  EXPECT_EQ(items[3].code, IT_VALUE);
  EXPECT_EQ(items[3].value, 77);
  EXPECT_NE(first.find("copy 1:3 -> [r4+8]4"), std::string::npos) << first;
  EXPECT_TRUE(rec.gprs.empty()) << first;
}

// A member read as a statement emits nothing; with "++" it steps the
// member in memory and leaves the old value in the scratch register.
TEST_F(ExpressionCalls, AMemberReadAsAStatementEmitsOnlyItsStep) {
  MemberDef& m = record<MemberDef>();
  m.size = 2;
  m.offset = 6;
  m.flags = typeSigned;
  ResultHint ha{1, -1, 0};
  AccessContext statement{0, 0, 0, -1, 0};
  Item plain[2] = {{it_member, 0, reinterpret_cast<intptr_t>(&m)}, {}};
  ExpResult r = rec.dvs_member(nullptr, 7, 0, plain, 5, reinterpret_cast<intptr_t>(&statement), &ha);
  EXPECT_EQ(joined(), "");
  EXPECT_EQ(r.o, 0);
  Item stepped[3] = {{it_member, 0, reinterpret_cast<intptr_t>(&m)}, {it_plusplus, 0, 0}, {}};
  r = rec.dvs_member(nullptr, 7, 0, stepped, 5, reinterpret_cast<intptr_t>(&statement), &ha);
  EXPECT_EQ(joined(),
            "copy [r7+6]2 -> 1:9\n"
            "copy 1:9 -> 1:12\n"
            "op 9 7:1 1:12 0 0 0\n"
            "copy 1:12 -> [r7+6]2\n");
  EXPECT_EQ(r.next, stepped + 2);
  EXPECT_EQ(r.d, 12);
}

// p[5] on 16-bit elements reads at displacement 10; p[i] indexes with
// scale 2 through a copy of i, released after the read.
TEST_F(ExpressionCalls, IndexesOfSixteenBitElements) {
  TypeDesc pointer{};
  pointer.size = 4;
  pointer.esize = 2;
  pointer.flags = typeSigned;
  Variable& i = record<Variable>();
  i.operandKind = 1;
  i.operand = 25;  // a register variable
  AccessContext ctx{0, 0, 0, 0, 0};
  ResultHint ha{1, -1, 0};
  Item constant[3] = {{IT_VALUE, 0, 5}, {']', 0, 0}, {}};
  rec.dvs_index(constant, &pointer, 7, 1, 7, reinterpret_cast<intptr_t>(&ctx), &ha);
  EXPECT_EQ(joined(), "copy [r7+10]2 -> 1:9\n");
  rec.log.clear();
  Item variable[3] = {{it_var, 0, reinterpret_cast<intptr_t>(&i)}, {']', 0, 0}, {}};
  rec.dvs_index(variable, &pointer, 7, 1, 7, reinterpret_cast<intptr_t>(&ctx), &ha);
  EXPECT_EQ(joined(),
            "obtain gpr 3\n"
            "copy 1:25 -> 1:3\n"
            "copy [r7+r3*2]2 -> 1:9\n"
            "release gpr 3\n");
}

// A 64-bit shift takes its count in a data register, also a constant one.
TEST_F(ExpressionCalls, WideShiftCountsGoIntoADataRegister) {
  Item items[] = {{it_shl, 0, 0}, {IT_VALUE, 0, 3}, {}};
  rec.slots.push_back(-8);
  rec.domathlogictail(items, 2, -8);
  EXPECT_EQ(joined(),
            "obtain gpr 3\n"
            "copy 7:3 -> 1:3\n"
            "wop 22 1:3 13:-8 0 0 0\n"
            "release gpr 3\n"
            "release slot -8 keep\n");
}

// A line item behind an expression is stepped over and makes its line
// current, so that a later report names the continued line; a lone
// constant is an immediate without any call.
TEST_F(ExpressionCalls, ALineItemBehindAnExpressionBecomesTheCurrentLine) {
  Item items[] = {{IT_VALUE, 0, 5}, {it_line, 0, 42}, {}};
  reportState.currentLine = 3;
  ExpResult r = rec.doExpression(items, nullptr);
  EXPECT_EQ(r.next, items + 2);
  EXPECT_EQ(r.o, opIMM);
  EXPECT_EQ(r.d, 5);
  EXPECT_EQ(reportState.currentLine, 42);
  EXPECT_EQ(joined(), "");
  // In an expression list, too.
  Item* run = regionRun({{'!', 0, 0}, {IT_VALUE, 0, 0x3F800000}});
  Item list[] = {{it_exprlist, 0, reinterpret_cast<intptr_t>(run)}, {it_end, 0, 0}};
  r = rec.doExpression(list, nullptr);
  EXPECT_EQ(r.next, list + 1);
  EXPECT_EQ(r.o, opIMM);
  EXPECT_EQ(r.d, 0x3F800000);
  EXPECT_EQ(joined(), "");
}

// A register name is the operand it names; a quoted expression is
// compiled between quotehead and quotetail and gives its code's address.
TEST_F(ExpressionCalls, RegistersAndQuotedExpressions) {
  AsmRegister& r5 = record<AsmRegister>();
  r5.kind = kindRegister;
  r5.code = asmRegisterCode(4, 5);
  Item reg[] = {{it_register, 0, reinterpret_cast<intptr_t>(&r5)}, {}};
  ExpResult r = rec.doExpression(reg, nullptr);
  EXPECT_EQ(r.o, 4);
  EXPECT_EQ(r.d, 5);
  EXPECT_EQ(r.next, reg + 1);

  Item* run = regionRun({{'`', 0, 0}, {IT_VALUE, 0, 5}});
  Item quoted[] = {{it_exprlist, 0, reinterpret_cast<intptr_t>(run)}, {}};
  ResultHint ha{1, 3, 0};
  r = rec.doExpression(quoted, &ha);
  EXPECT_EQ(joined(), "quotehead\nquotetail 21 22 7:5 r11\n");
  EXPECT_EQ(r.o, 1);
  EXPECT_EQ(r.d, 11);
  EXPECT_EQ(r.next, quoted + 1);
}

TEST_F(ExpressionCalls, InternalErrorsOfTheExpressionCompiler) {
  struct Case {
    std::vector<Item> run;
    const char* message;
  };
  const Case cases[] = {
      // A chain that stops before the end of its run.
      {{{IT_VALUE, 0, 1}, {'+', 0, 0}, {IT_VALUE, 0, 2}, {kw_THEN, 0, 0}, {}}, " cplx_exp not completed!"},
      // An item that is no operand.
      {{{'+', 0, 0}, {kw_THEN, 0, 0}, {}}, "doSingleExp unknown IT_"},
  };
  for (const Case& c : cases) {
    out.clear();
    Item* run = regionRun(c.run);
    Item list[] = {{it_exprlist, 0, reinterpret_cast<intptr_t>(run)}, {}};
    EXPECT_THROW(rec.doExpression(list, nullptr), QelException) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// Expressions nested deeper than the stack holds stop with "STCK" while
// enough stack is left, instead of overflowing it.
TEST_F(ExpressionCalls, DeepNestingStopsBeforeTheStackRunsOut) {
  constexpr int kDepth = 200000;
  std::vector<Item> lists(kDepth);
  for (int i = kDepth - 1; i >= 0; --i) {
    Item right = i + 1 < kDepth ? lists[static_cast<size_t>(i) + 1] : Item{IT_VALUE, 0, 1};
    Item* run = regionRun({{IT_VALUE, 0, 1}, {'+', 0, 0}, right});
    lists[static_cast<size_t>(i)] = {it_exprlist, 0, reinterpret_cast<intptr_t>(run)};
  }
  Item top[] = {lists[0], {}};
  exceptionId id = 0;
  int done = runOnOwnStack(size_t{1} << 20, [&] {
    try {
      rec.doExpression(top, nullptr);
    } catch (const QelException& e) {
      id = e.id;
    }
    return 1;
  });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(id, makeId("STCK"));
}

}  // namespace
}  // namespace qel
