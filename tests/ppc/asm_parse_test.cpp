// The parse step of the inline PowerPC assembler: operand tokens from the
// real tokeniser become resolved items, and malformed operands are compile
// errors with the source line.
#include <gtest/gtest.h>

#include <string>

#include "parser/records.h"
#include "ppc/asm_fixture.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {
namespace {

using qeltest::asmText;
using qeltest::parseAsmProgram;

// A procedure with a few declarations around one statement.
std::string program(const std::string& statement) {
  return "OBJECT node\n  next, prev\nENDOBJECT\n"
         "DEF g\n"
         "PROC main()\n"
         "  DEF x, p:PTR TO node, r:REG LONG\n" +
         statement + "\nlater:\nENDPROC\n";
}

// Only the item form is checked; no code is generated. Constant expressions are already folded at
// this point, so 4*2+1 is the single value 9, and a member access stays as a dot, a name and a
// bracketed base for the generation step to resolve.
TEST(PpcAsmParse, OperandsBecomeResolvedItems) {
  struct Case {
    const char* statement;
    const char* items;
  } cases[] = {
      {"  ADD R3,R4,R5", "ADD R3 , R4 , R5"},
      {"  ADD. R3,R4,R5", "ADD. R3 , R4 , R5"},
      {"  FMADD F1,F2,F3,F4", "FMADD F1 , F2 , F3 , F4"},
      {"  LWZ R3,-8(R1)", "LWZ R3 , -8 ( R1 )"},
      {"  LWZ R3,8(x)", "LWZ R3 , 8 ( var:x )"},
      {"  ADDI R3,R4,4*2+1", "ADDI R3 , R4 , 9"},
      {"  ADDI R3,R4,-$10", "ADDI R3 , R4 , -16"},
      {"  LWZ R3,x", "LWZ R3 , var:x"},
      {"  LWZ R3,g", "LWZ R3 , var:g"},
      {"  ADD R3,r,R4", "ADD R3 , var:r , R4"},
      {"  LWZ R3,.prev(R4:node)", "LWZ R3 , . label:prev ( R4 : object:node )"},
      {"  LWZ R3,.next(p)", "LWZ R3 , . label:next ( var:p )"},
      {"  B later", "B label:later"},
      {"  BL main", "BL label:main"},
      {"  BC 12,2,later", "BC 12 , 2 , label:later"},
      {"  NOP", "NOP"},
      {"  NOP BUT x:=1", "NOP"},
  };
  for (const Case& c : cases) {
    auto p = parseAsmProgram(program(c.statement));
    ASSERT_FALSE(p.parsed.failed) << c.statement << "\n" << p.parsed.output;
    ASSERT_FALSE(p.statements.empty()) << c.statement;
    // asmText stops at a BUT item, which is why the statement with an assignment after it still
    // reads "NOP".
    EXPECT_EQ(asmText(p.statements[0]), c.items) << c.statement;
  }
}

TEST(PpcAsmParse, LocalLabelsCarryTheirIdentifierPair) {
  auto p = parseAsmProgram(program("  B .fwd\n.back:\n  BC 12,2,.back\n.fwd:"));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  // Label definitions add no assembler items, so the list holds just the two branches.
  ASSERT_EQ(p.statements.size(), 2u);
  EXPECT_EQ(asmText(p.statements[0]), "B label:fwd");
  // Both uses of a local label name the node that its definition fills.
  const HLN* fwd = itemRecord<HLN>(p.statements[0][1]);
  // The record must exist although .fwd is defined after its use, because generation takes the
  // label from this node.
  ASSERT_NE(fwd->ident1, nullptr);
  EXPECT_EQ(fwd->ident1->kind, kindLabel);
  const HLN* back = itemRecord<HLN>(p.statements[1][5]);
  EXPECT_NE(back->ident1, nullptr);
}

TEST(PpcAsmParse, LibraryFunctionIsItsVectorOffset) {
  // The setup installs the record under the name Open, so that the parser meets a known library
  // function and replaces the name by its offset, -30.
  auto p = parseAsmProgram(program("  LIW R3,Open"), [] {
    LibFunction* fn = newRecord<LibFunction>();
    HLN* h = getHLN("Open");
    fn->name = h->name;
    fn->offset = -30;
    h->ident1 = fn;
  });
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  EXPECT_EQ(asmText(p.statements[0]), "LIW R3 , -30");
}

TEST(PpcAsmParse, VariablesStayInMemory) {
  auto p = parseAsmProgram(program("  LWZ R3,x"));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  Variable* x = qeltest::operandVariable(p, "x");
  // x is checked before the second parse, which works on the same global compiler state.
  ASSERT_NE(x, nullptr);
  // A value of 0 here, against -1 for the variable declared REG below, shows that use as an
  // operand has not made x a register variable.
  EXPECT_EQ(x->reg, 0);
  EXPECT_EQ(x->weight, 1);
  // A register variable keeps its register.
  auto q = parseAsmProgram(program("  ADD R3,r,R4"));
  Variable* r = qeltest::operandVariable(q, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reg, -1);
  EXPECT_EQ(r->weight, 1);
}

// These statements must already fail in the parser. Some near neighbours pass it and are refused
// only by doAsm, such as .next(R4) without an object, or .next(p) where p is not a register
// variable.
TEST(PpcAsmParse, MalformedOperandsAreErrors) {
  struct Case {
    const char* statement;
    const char* report;
  } cases[] = {
      {"  ADD R3,R4,'s'", "ERROR: operand syntax "},
      {"  ADD R3,,R4", "ERROR: operand syntax "},
      {"  LWZ R3,.(R4)", "ERROR: member expected "},
      {"  LWZ R3,.next(nothere)", "ERROR: unknown identifier \"nothere\""},
      {"  LWZ R3,.next(main)", "ERROR: operand syntax "},
      {"  LWZ R3,.next(8)", "ERROR: register expected "},
      {"  LWZ R3,.next(R4:nothere)", "ERROR: unknown identifier \"nothere\""},
      {"  LWZ R3,.next(R4:8)", "ERROR: object expected "},
      {"  LWZ R3,.next(R4:ADD)", "ERROR: object expected \"ADD\""},
      {"  LWZ R3,.next(R4 R5)", "ERROR: \")\" expected "},
      // An assembler line never continues on the next one.
      {"  ADD R3,R4,", "ERROR: operand syntax "},
      {"  LWZ R3,8(9)", "ERROR: register expected "},
      {"  LWZ R3,8(R4 R5)", "ERROR: \")\" expected "},
      {"  LWZ R3,8(nothere)", "ERROR: unknown identifier \"nothere\""},
  };
  for (const Case& c : cases) {
    auto p = parseAsmProgram(program(c.statement));
    EXPECT_TRUE(p.parsed.failed) << c.statement;
    EXPECT_EQ(p.parsed.report(), c.report) << c.statement;
    // The quoted line includes the statement's own indent, so the whole source line must come back
    // unchanged.
    EXPECT_NE(p.parsed.output.find("Line 7: " + std::string(c.statement)), std::string::npos)
        << c.statement << "\n" << p.parsed.output;
  }
}

}  // namespace
}  // namespace qel
