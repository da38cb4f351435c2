// The generation step of the inline PowerPC assembler: resolved statements
// from the real parser through ppc::doAsm, checked against GNU as, with
// label references patched and every refusal reported with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "ppc/asm_fixture.h"
#include "ppc/gnu_as.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {
namespace {

using qeltest::generate;
using qeltest::operandVariable;
using qeltest::parseAsmProgram;
using qeltest::assemblePpc;

std::string program(const std::string& statements) {
  return "OBJECT node\n  next, prev\nENDOBJECT\n"
         "DEF g, h\n"
         "PROC main()\n"
         "  DEF x, p:PTR TO node, r:REG LONG, q:REG PTR TO node, d:REG DOUBLE\n" +
         statements + "\nlater:\nENDPROC\n";
}

// The frame and register places the back end would have given.
void placeVariables(const qeltest::AsmProgram& p) {
  // operandVariable gives null for a name that no operand uses, hence the test before each
  // assignment. The chosen numbers reappear in the expected text: x at -12 gives "lwz 3,-12(1)", g
  // at 20 gives "stw 3,20(13)", and r in register 21 gives "add 3,21,4".
  if (Variable* x = operandVariable(p, "x")) x->offset = -12;
  if (Variable* g = operandVariable(p, "g")) g->offset = 20;
  if (Variable* r = operandVariable(p, "r")) r->operand = 21;
  if (Variable* q = operandVariable(p, "q")) q->operand = 22;
  if (Variable* d = operandVariable(p, "d")) d->operand = 23;
}

// All cases are compiled as one program and compared as one list of words, so their order in the
// source and in the GNU list must agree.
TEST(PpcAsmGenerate, WordsMatchGnuAs) {
  struct Case {
    const char* source;
    const char* gnu;
  } cases[] = {
      {"ADD R3,R4,R5", "add 3,4,5"},
      {"ADD. R3,R4,R5", "add. 3,4,5"},
      {"ADDO R3,R4,R5", "addo 3,4,5"},
      {"AND R3,R4,R5", "and 3,4,5"},
      {"ADDIC R3,R4,1", "addic 3,4,1"},
      {"ADDIC. R3,R4,1", "addic. 3,4,1"},
      {"ANDI. R3,R4,1", "andi. 3,4,1"},
      {"ADDI R3,R4,4*2+1", "addi 3,4,9"},
      {"LWZ R3,8(R4)", "lwz 3,8(4)"},
      {"LWZ R3,-8(R1)", "lwz 3,-8(1)"},
      {"STW R3,-4(R1)", "stw 3,-4(1)"},
      {"LFD F1,16(R3)", "lfd 1,16(3)"},
      {"FMADD F1,F2,F3,F4", "fmadd 1,2,3,4"},
      {"FADD F1,d,F2", "fadd 1,23,2"},
      {"RLWINM R3,R4,2,0,29", "rlwinm 3,4,2,0,29"},
      {"CMPI 0,0,R3,-1", "cmpwi 0,3,-1"},
      {"MFCR R3", "mfcr 3"},
      {"MFSPR R3,8", "mflr 3"},
      {"SC.", "sc"},
      {"NOP", "or 0,0,0"},
      {"LIW R3,$12345678", "li 3,0x5678\naddis 3,3,0x1234"},
      {"LWZ R3,x", "lwz 3,-12(1)"},
      {"STW R3,g", "stw 3,20(13)"},
      {"ADD R3,r,R4", "add 3,21,4"},
      {"LWZ R3,.prev(R4:node)", "lwz 3,4(4)"},
      {"LWZ R3,.next(q)", "lwz 3,0(22)"},
      {"LWZ R3,.prev(q:node)", "lwz 3,4(22)"},
  };
  std::string source;
  std::vector<std::string> gnu;
  for (const Case& c : cases) {
    source += "  " + std::string(c.source) + "\n";
    std::string g = c.gnu;
    // One statement may stand for several instructions, and each goes into the list as its own
    // line. For LIW R3,$12345678 the loop pushes "li 3,0x5678" and leaves "addis 3,3,0x1234" for
    // the push after it.
    for (size_t cut; (cut = g.find('\n')) != std::string::npos; g = g.substr(cut + 1)) gnu.push_back(g.substr(0, cut));
    gnu.push_back(g);
  }
  auto p = parseAsmProgram(program(source));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  // A case that the parser dropped or split would shift every later word, so the count is checked
  // before anything is generated.
  ASSERT_EQ(p.statements.size(), std::size(cases));
  // Places are set after the parse, which creates the variables, and before generate, which reads
  // them.
  placeVariables(p);
  auto g = generate(p);
  ASSERT_FALSE(g.failed) << g.output;
  EXPECT_EQ(g.words, assemblePpc(gnu));
}

TEST(PpcAsmGenerate, LibraryOffsetInANumberField) {
  // The setup gives the name Open a library function record. The operand then stands for that
  // function's offset, and the negative value has to survive into the signed 16-bit field as -30.
  auto p = parseAsmProgram(program("  ADDI R3,R6,Open"), [] {
    LibFunction* fn = newRecord<LibFunction>();
    HLN* h = getHLN("Open");
    fn->name = h->name;
    fn->offset = -30;
    h->ident1 = fn;
  });
  auto g = generate(p);
  ASSERT_FALSE(g.failed) << g.output;
  EXPECT_EQ(g.words, assemblePpc({"addi 3,6,-30"}));
}

TEST(PpcAsmGenerate, LabelsBeforeAndAfterAreResolved) {
  auto p = parseAsmProgram(program(".back:\n  NOP\n  B later\n  BC 12,2,.back\n  BL .back\n  LA R3,later\n  NOP"));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  ASSERT_EQ(p.statements.size(), 6u);
  // Reaches the label record behind an operand. The index counts items from the mnemonic at 0 and
  // commas count as well, so in "BC 12,2,.back" the label is item 5, while in "B later" it is item
  // 1.
  auto labelOf = [&](size_t statement, size_t operand) {
    return static_cast<Label*>(itemRecord<HLN>(p.statements[statement][operand])->ident1);
  };
  Label* back = labelOf(2, 5);
  Label* later = labelOf(1, 1);
  // patchRefs runs as the finish step because `later` gets its address only just before the last
  // statement; until then the forward references have no distance to fill in.
  auto g = generate(p, [] { patchRefs(); },
                    [&](size_t k) {
                      // The callback runs before a statement's words are emitted, so index 0
                      // places the label at address 0 and index 5 places it at 32, after the four
                      // words of LA.
                      if (k == 0) setLabelHere(back);
                      if (k == 5) setLabelHere(later);
                    });
  ASSERT_FALSE(g.failed) << g.output;
  // NOP at 0; b at 4; bc at 8; bl at 12; la at 16..31; nop at 32.
  std::vector<uint32_t> want = assemblePpc({"or 0,0,0", "b .+28", "beq .-8", "bl .-12", "bl .+4", "mflr 3",
                                            "addi 3,3,12", "addis 3,3,0", "or 0,0,0"});
  // LA adds the distance to the address that mflr receives, which is that of the mflr itself at
  // 20: 32 - 20 = 12. The addis stays, with 0, because the distance was unknown when the words
  // were emitted.
  EXPECT_EQ(g.words, want);
  EXPECT_TRUE(static_cast<LabelRecord*>(later)->used);
}

TEST(PpcAsmGenerate, ReturnsTheItemThatEndsTheStatement) {
  auto p = parseAsmProgram(program("  ADD R3,R4,R5 BUT x:=1\n  NOP"));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  ASSERT_EQ(p.statements.size(), 2u);
  allocateCodeBuffer(64);
  // The items are ADD, R3, comma, R4, comma, R5, so the BUT is item 6. The caller continues from
  // the returned pointer, and it must be exactly this one for the assignment after BUT to be
  // compiled.
  EXPECT_EQ(codeState.codeGen->doAsm(p.statements[0]), p.statements[0] + 6);  // the BUT
  // The next statement's line item follows in place of the end item.
  EXPECT_EQ(codeState.codeGen->doAsm(p.statements[1])->code, it_line);
  // The operand pointer must not outlive the statement it was set for.
  EXPECT_EQ(codeState.asmOperands, nullptr);
}

TEST(PpcAsmGenerate, ModuleGlobalsThroughVariableReferences) {
  auto p = parseAsmProgram(program("  LWZ R3,g\n  STW R4,h\n  ADDI R5,g"));
  ASSERT_FALSE(p.parsed.failed) << p.parsed.output;
  Variable* g = operandVariable(p, "g");
  Variable* h = operandVariable(p, "h");
  // The flag is set by hand between parse and generation. It makes doAsm treat the operand as a
  // reference to be recorded, while the offset is still written into the word: g at 8 gives "lwz
  // 3,8(13)".
  g->moduleGlobal = h->moduleGlobal = 1;
  g->offset = 8;
  h->offset = -4;
  auto out = generate(p);
  ASSERT_FALSE(out.failed) << out.output;
  EXPECT_EQ(out.words, assemblePpc({"lwz 3,8(13)", "stw 4,-4(13)", "addi 5,13,8"}));
  // The words alone would look the same for an ordinary global; the entry in refs is what tells
  // the two apart.
  ASSERT_NE(g->refs, nullptr);
  ASSERT_NE(h->refs, nullptr);
}

TEST(PpcAsmGenerate, RefusedStatementsNameTheMnemonic) {
  struct Case {
    const char* statement;
    const char* report;
    // Set for the LBZ case alone, where it is the module global that leads to the refusal.
    bool moduleGlobals = false;
  } cases[] = {
      {"LWZ.L R3,8(R1)", "ERROR: syntax for instruction \"LWZ\""},
      {"ADD R3,R4", "ERROR: wrong # of operands for instruction \"ADD\""},
      {"ADD R3,R4,R5,R6", "ERROR: wrong # of operands for instruction \"ADD\""},
      {"LWZ R3,8(R4),R5", "ERROR: wrong # of operands for instruction \"LWZ\""},
      {"NOP R3", "ERROR: wrong # of operands for instruction \"NOP\""},
      {"ADD R3,R4,5", "ERROR: wrong type of operand for instruction \"ADD\""},
      {"ADD R3,R4,F5", "ERROR: wrong type of operand for instruction \"ADD\""},
      {"MFCR 3", "ERROR: wrong type of operand for instruction \"MFCR\""},
      {"MFFS R0", "ERROR: wrong type of operand for instruction \"MFFS\""},
      {"LWZ R3,8", "ERROR: wrong type of operand for instruction \"LWZ\""},
      {"ADD R3,x,R4", "ERROR: wrong type of operand for instruction \"ADD\""},
      {"ADD R3,d,R4", "ERROR: wrong type of operand for instruction \"ADD\""},
      {"CMP 0,0,8(R4)", "ERROR: wrong type of operand for instruction \"CMP\""},
      {"LBZ R3,g", "ERROR: wrong type of operand for instruction \"LBZ\"", true},
      {"LFD F1,8(F2)", "ERROR: wrong operand type for instruction \"LFD\""},
      {"LWZ R3,8(x)", "ERROR: register expected for instruction \"LWZ\""},
      {"ANDI R3,R4,1", "ERROR: \".\" required for instruction \"ANDI\""},
      {"ADDI. R3,R4,1", "ERROR: \".\" not allowed for instruction \"ADDI\""},
      {"B nowhere", "ERROR: unknown identifier \"nowhere\""},
      {"B .nowhere", "ERROR: unknown identifier \"nowhere\""},
      {"ADD R3,R4,later", "ERROR: wrong type of label operand \"later\""},
      {"LWZ R3,.next(R4)", "ERROR: object expected "},
      {"LWZ R3,.next(p)", "ERROR: register expected "},
      {"LWZ R3,.next(F1:node)", "ERROR: register expected "},
      {"LWZ R3,.nope(R4:node)", "ERROR: unknown member \"nope\""},
      {"ADD R3,.next(R4:node)", "ERROR: wrong type of operand "},
  };
  // Each case gets its own parse and code buffer, since the first refusal ends a run.
  for (const Case& c : cases) {
    auto p = parseAsmProgram(program("  " + std::string(c.statement)));
    // The parse has to succeed, as these errors belong to generation. An undefined label such as
    // "nowhere" gets through the parser and is reported only here.
    ASSERT_FALSE(p.parsed.failed) << c.statement << "\n" << p.parsed.output;
    ASSERT_EQ(p.statements.size(), 1u) << c.statement;
    if (c.moduleGlobals) operandVariable(p, "g")->moduleGlobal = 1;
    auto g = generate(p);
    EXPECT_TRUE(g.failed) << c.statement;
    EXPECT_EQ(g.report(), c.report) << c.statement;
    // The report quotes the source line, whose two-space indent follows the space after the colon;
    // that makes three spaces in the expected text.
    EXPECT_NE(g.output.find("Line 7:   " + std::string(c.statement)), std::string::npos) << c.statement << "\n"
                                                                                         << g.output;
    // Nothing is emitted for a refused statement.
    EXPECT_TRUE(g.words.empty()) << c.statement;
  }
}

}  // namespace
}  // namespace qel
