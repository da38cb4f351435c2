// Inline 68k statements through the real tokeniser and parser: the
// canonical operand items they leave, the marks they set, and every error
// report of the operand parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "m68k/m68k.h"
#include "parser/parse_fixture.h"
#include "parser/parser.h"
#include "parser/statement_fixture.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {
namespace {

// Renders one item as the text the expected tables use. The sub field means different things by
// item: for mnemonics and registers it is a character, so 'L' gives ".L" and zero gives nothing,
// while for variables it is printed as a number, so x.W becomes "var:x/2" and an unsized x becomes
// "var:x/0".
std::string asmItemText(const Item& item) {
  auto letter = [](uint8_t sub) { return sub ? std::string(".") + static_cast<char>(sub) : std::string(); };
  switch (item.code) {
    case it_asm: return itemRecord<AsmEntry68k>(item)->name + letter(item.sub);
    case it_register: return itemRecord<AsmRegister>(item)->name + letter(item.sub);
    // The cast to signed 32 bits makes a value whose low bits are 0xFFFFFFFB print as -5, which
    // negative displacements in the tables rely on.
    case IT_VALUE: return std::to_string(static_cast<int32_t>(item.value));
    case it_label: return std::string("label:") + itemRecord<HLN>(item)->name;
    case it_var: return "var:" + std::string(itemRecord<Variable>(item)->hln->name) + "/" + std::to_string(item.sub);
    default:
      // Codes below 0x80 are the punctuation characters themselves, such as # , ( ) + and -.
      if (item.code < 0x80) return std::string(1, static_cast<char>(item.code));
      return resolvedItemText(item);
  }
}

// The way collect reaches the statement list of the AsmRun in progress. It is null outside runAsm,
// and collect then does nothing.
std::vector<std::string>* collected = nullptr;

// Statement observer. It keeps a statement only after it has been parsed, so the text shows the
// operand items as the parser left them, not as the tokeniser produced them. The slot at first is
// skipped: the statement's own items run from first + 1 up to, but not including, end.
// Declarations and PROC lines are dropped because their first item is not a mnemonic.
void collect(size_t first, size_t end, bool parsed) {
  if (!parsed || !collected) return;
  const Item* items = lexState.itemBuf;
  if (items[first + 1].code != it_asm) return;
  std::string s;
  for (size_t i = first + 1; i < end; ++i) {
    if (!s.empty()) s += ' ';
    s += asmItemText(items[i]);
  }
  collected->push_back(s);
}

struct AsmRun {
  std::vector<std::string> statements;  // the assembler statements only
  std::string output;
  bool failed = false;
  std::string exceptionId;
};

// A compile's set-up for the 68k: the target set up as the parser fixture
// does it, then the 68k table, names and operand parser.
AsmRun runAsm(const std::string& source, const std::function<void()>& setup = {}) {
  // State is reset on entry rather than on exit, so a test can still look up names, variables and
  // registers after runAsm returns.
  AsmRun r;
  qeltest::resetState();
  static int serial = 0;
  // The process id and the counter together keep the file names apart, both between test processes
  // running in parallel and between runs within one process.
  const std::string path = std::string(QEL_BUILD_DIR) + "/tests/asm68_source_" + std::to_string(getpid()) + "_" +
                           std::to_string(serial++) + ".e";
  std::ofstream(path, std::ios::binary) << source << "\n";
  names.sourceName = path;
  setMessageSink([&r](std::string_view text) { r.output += text; });
  try {
    initTarget();
    options.cpu = cpu68k;
    initAsm68k();
    initRegs68k();
    installAsm68kParser();
    // The hook runs after the tables are built and before any source is tokenised, so names it
    // adds are already known when the statements are read.
    if (setup) setup();
    collected = &r.statements;
    statementObserver = collect;
    std::string text = prepassText(source);
    itemizeProgram(text.c_str(), text.size());
  } catch (const QelException& e) {
    // A reported error ends the compile by exception. Statements collected before it stay in
    // r.statements, and the report text has already reached r.output through the sink.
    r.failed = true;
    r.exceptionId = idText(e.id);
  }
  // The observer and the sink refer to the local r, so both must be detached before it goes out of
  // scope.
  statementObserver = nullptr;
  collected = nullptr;
  setMessageSink({});
  std::remove(path.c_str());
  return r;
}

// Declarations every case may name.
constexpr const char* kPrelude =
    "OBJECT obj\n"
    "  a:LONG\n"
    "  b:LONG\n"
    "ENDOBJECT\n"
    "DEF x, y\n"
    "PROC other()\n"
    "ENDPROC\n"
    "PROC main()\n";  // line 8

// Gives the operand parser a library function to resolve: Open(A6) becomes displacement -30, and
// -Open(A6) becomes 30.
void addOpenFunction() {
  LibFunction* f = qeltest::addLibFunction("Open", "dosbase", 2);
  f->offset = -30;
}

// Returns the last assembler statement as text. A failed compile returns its report instead, so a
// mismatch in the table shows the cause.
std::string runOne(const std::string& statement) {
  AsmRun r = runAsm(std::string(kPrelude) + "  " + statement + "\nENDPROC\n", addOpenFunction);
  if (r.failed) return "failed: " + r.output;
  return r.statements.empty() ? std::string("none") : r.statements.back();
}

// Register lists become one mask with D0 at bit 15 down to D7 at bit 8, then A0 at bit 7 down to
// A7 at bit 0. D0-D2/A0/A6 is 57344 + 128 + 2 = 57474. The descending D3-D1 yields just its two
// ends, 4096 + 16384 = 20480. A pair packs as first * 8 + second, so D2:D3 is 19.
TEST(AsmParse68k, OperandForms) {
  struct {
    const char* statement;
    const char* items;
  } const cases[] = {
      // Registers, sizes, immediates.
      {"MOVE.L D0,A1", "MOVE.L D0 , A1"},
      {"MOVE.W D1.W,D2", "MOVE.W D1.W , D2"},
      {"MOVE.B #1+2,D0", "MOVE.B # 3 , D0"},
      {"MOVE #-5,D0", "MOVE # -5 , D0"},
      {"NOP", "NOP"},
      // Address register forms and their displacements.
      {"MOVE.L (A0),(A1)+", "MOVE.L ( A0 ) , ( A1 ) +"},
      {"MOVE.L D0,-(A7)", "MOVE.L D0 , - ( A7 )"},
      {"MOVE.L 0(A0),D0", "MOVE.L ( A0 ) , D0"},
      {"MOVE.L 0(A0)+,D0", "MOVE.L ( A0 ) + , D0"},
      {"MOVE.L -0(A0),D0", "MOVE.L - ( A0 ) , D0"},
      {"MOVE.L -8(A0),D0", "MOVE.L -8 ( A0 ) , D0"},
      {"MOVE.L 8(A1),D2", "MOVE.L 8 ( A1 ) , D2"},
      {"JSR Open(A6)", "JSR -30 ( A6 )"},
      {"JSR -Open(A6)", "JSR 30 ( A6 )"},
      // Indexed forms.
      {"MOVE.L (A0,D1),D0", "MOVE.L 0 ( A0 D1 ) , D0"},
      {"ADD.W D1,4(A0,D1.W*2)", "ADD.W D1 , 4 ( A0 D1.W 2 )"},
      {"MOVE.L -4(A2,D3.L*8),D0", "MOVE.L -4 ( A2 D3.L 8 ) , D0"},
      {"MOVE.L -(A2,D3*1),D0", "MOVE.L 0 ( A2 D3 1 ) , D0"},
      // Register lists and pairs.
      {"MOVEM.L D0-D2/A0/A6,-(A7)", "MOVEM.L # 57474 , - ( A7 )"},
      {"MOVEM.L (A7)+,D3-D1", "MOVEM.L ( A7 ) + , # 20480"},
      {"MOVEM.L D0/D7/A0/A7,-(A7)", "MOVEM.L # 33153 , - ( A7 )"},
      {"MOVEM.L A0-A7,-(A7)", "MOVEM.L # 255 , - ( A7 )"},
      {"DIVS.L D1,D2:D3", "DIVS.L D1 , # 19"},
      // Members, labels, variables.
      {"MOVE.L .b(A0:obj),D0", "MOVE.L 4 ( A0 ) , D0"},
      {"MOVE.L D0,.a(A3:obj)", "MOVE.L D0 , 0 ( A3 )"},
      {"BRA other", "BRA label:other"},
      {"LEA other(PC),A0", "LEA label:other , A0"},
      {"BSR Later", "BSR label:Later"},
      {"LEA Later(PC),A1", "LEA label:Later , A1"},
      {"MOVE.L x,D0", "MOVE.L var:x/0 , D0"},
      {"MOVE.L x.L,y.W", "MOVE.L var:x/4 , var:y/2"},
      {"MOVE.B x.B,D0", "MOVE.B var:x/1 , D0"},
      {"MOVE.L x.S,D0", "MOVE.L var:x/4 , D0"},
      {"MOVE.L x.D,D0", "MOVE.L var:x/8 , D0"},
      {"DBRA D0,.loop", "DBRA D0 , label:loop"},
      // A trailing comma ends the operands.
      {"MOVE.L D0,", "MOVE.L D0 ,"},
  };
  // A plain zero displacement vanishes, so 0(A0) equals (A0) and -0(A0) turns into predecrement,
  // whereas indexed and member forms always carry a displacement, even 0. The undeclared name
  // Later becomes a label.
  for (const auto& c : cases) EXPECT_EQ(runOne(c.statement), c.items) << c.statement;
}

TEST(AsmParse68k, LocalLabelBeforeItsDeclarationIsTheSameLabel) {
  AsmRun r = runAsm(std::string(kPrelude) +
                    "  DBRA D0,.loop\n"
                    "  BRA .loop\n"
                    ".loop:\n"
                    "ENDPROC\n");
  ASSERT_FALSE(r.failed) << r.output;
  ASSERT_EQ(r.statements.size(), 2u);
  // This branch also precedes the declaration, so it has to find the label that DBRA created.
  EXPECT_EQ(r.statements[1], "BRA label:loop");
  Procedure* main = static_cast<Procedure*>(getHLN("main")->ident1);
  ASSERT_NE(main->localLabels, nullptr);
  // One entry in the list shows that two references and the declaration did not create duplicates.
  EXPECT_EQ(main->localLabels->nextLocal, nullptr);
  EXPECT_EQ(main->localLabels->node.ident1, main->localLabels);
}

TEST(AsmParse68k, MarksRegistersAndVariables) {
  AsmRun r = runAsm(std::string(kPrelude) +
                    "  MOVEM.L D1-D3/A2,-(A7)\n"
                    "  DIVS.L D4,D5:D6\n"
                    "  MOVE.L 2(A3,D7.W*4),x\n"
                    "ENDPROC\n");
  ASSERT_FALSE(r.failed) << r.output;
  auto regs = m68kRegisters();
  // The mark is in the low 16 bits of the code field. Indexes 0 to 7 are D0 to D7 and 8 to 15 are
  // A0 to A7.
  auto used = [&](int i) { return regs[i].code & 0xFFFF; };
  // D2 is marked although it is only implied by D1-D3, and A3 and D7 are marked from inside an
  // indexed operand. Every register here occurs once in the source, so the expected mark is 1.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8 + 2, 8 + 3, 8 + 7}) EXPECT_EQ(used(i), 1u) << regs[i].name;
  for (int i : {0, 8 + 0, 8 + 1, 8 + 4, 16}) EXPECT_EQ(used(i), 0u) << regs[i].name;
  Variable* x = static_cast<Variable*>(getHLN("x")->ident1);
  Variable* y = static_cast<Variable*>(getHLN("y")->ident1);
  EXPECT_EQ(x->weight, 1);
  // Naming x as an operand moves cacheable to 0; y, which no statement names, still has -1.
  EXPECT_EQ(x->cacheable, 0);
  EXPECT_EQ(y->cacheable, -1);
  // The next compile starts with no register marked.
  initRegs68k();
  EXPECT_EQ(used(1), 0u);
}

// Register and size names are case-sensitive here: PC and .L are accepted in the operand table,
// while pc and .l are errors. Scales 1, 2, 4 and 8 pass elsewhere in these tests; 3 and 16 are
// rejected, and a variable is not a scale value at all.
TEST(AsmParse68k, ErrorReports) {
  struct {
    const char* statement;
    const char* report;
  } const cases[] = {
      {"MOVE.L #D0,D1", "ERROR: constant expression expected "},
      {"MOVEM.L D0/#1,-(A7)", "ERROR: register expected "},
      {"MOVEM.L D0-#1,-(A7)", "ERROR: register expected "},
      {"MOVEM.L D0/FP1,-(A7)", "ERROR: wrong type of register "},
      {"MOVEM.L D0-A3,-(A7)", "ERROR: wrong type of register "},
      {"DIVS.L D1,A2:D3", "ERROR: wrong type of register "},
      {"DIVS.L D1,D2:A3", "ERROR: wrong type of register "},
      {"DIVS.L D1,D2:#3", "ERROR: register expected "},
      {"MOVE.L .#1,D0", "ERROR: operand syntax "},
      {"LEA other(A0),A1", "ERROR: operand syntax "},
      {"LEA other(pc),A1", "ERROR: operand syntax "},
      {"LEA Later(x),A1", "ERROR: operand syntax "},
      {"MOVE.L (A0:D1),D1", "ERROR: operand syntax "},
      {"MOVE.L (D0),D1", "ERROR: address register expected "},
      {"MOVE.L (#1),D1", "ERROR: address register expected "},
      {"MOVE.L .a(D0:obj),D1", "ERROR: address register expected "},
      {"MOVE.L .a(#1:obj),D1", "ERROR: address register expected "},
      {"MOVE.L .a(A0,obj),D1", "ERROR: \":\" expected "},
      {"MOVE.L .a(A0:1),D1", "ERROR: object name expected "},
      {"MOVE.L .a(A0:nothing),D1", "ERROR: unknown object \"nothing\""},
      {"MOVE.L .a(A0:Open),D1", "ERROR: object name expected "},
      {"MOVE.L .c(A0:obj),D1", "ERROR: unknown member \"c\""},
      {"MOVE.L .a(A0:obj D1),D1", "ERROR: \")\" expected "},
      {"LEA other(PC+1),A1", "ERROR: \")\" expected "},
      {"MOVE.L 4(A0,D1*2 D1),D1", "ERROR: \")\" expected "},
      {"MOVE.L x.Q,D0", "ERROR: variable size syntax "},
      {"MOVE.L x.l,D0", "ERROR: variable size syntax "},
      {"MOVE.L x.#1,D0", "ERROR: variable size syntax "},
      {"MOVE.L 4,D0", "ERROR: \"(\" expected "},
      {"MOVE.L 'a',D0", "ERROR: \"(\" expected "},
      {"MOVE.L 4(A0,A1),D0", "ERROR: data register expected "},
      {"MOVE.L 4(A0,#1),D0", "ERROR: data register expected "},
      {"MOVE.L 4(A0,D1*x),D0", "ERROR: scale value expected "},
      {"MOVE.L 4(A0,D1*3),D0", "ERROR: ilegal scale value "},
      {"MOVE.L 4(A0,D1*16),D0", "ERROR: ilegal scale value "},
  };
  for (const auto& c : cases) {
    AsmRun r = runAsm(std::string(kPrelude) + "  " + c.statement + "\nENDPROC\n", addOpenFunction);
    ASSERT_TRUE(r.failed) << c.statement;
    EXPECT_EQ(r.exceptionId, "ERR") << c.statement;
    EXPECT_EQ(r.output, std::string(c.report) + "\nProcedure: main\nLine 9:   " + c.statement + "\n") << c.statement;
  }
}

// An object name is an object meaning; a name with another type meaning
// (a mnemonic) is "object expected".
TEST(AsmParse68k, ObjectNameOfAnotherMeaning) {
  AsmRun r = runAsm(std::string(kPrelude) + "  MOVE.L .a(A0:EXG),D1\nENDPROC\n");
  ASSERT_TRUE(r.failed);
  EXPECT_EQ(r.output, "ERROR: object expected \"EXG\"\nProcedure: main\nLine 9:   MOVE.L .a(A0:EXG),D1\n");
}

// A lower-case built-in reaches the operand parser as a plain name whose
// meaning no operand can have.
TEST(AsmParse68k, NameOfAnotherMeaningIsAnInternalError) {
  // The built-in is registered through the setup hook so that fn already has a meaning; an unknown
  // name would have become a label instead, as Later does.
  AsmRun r = runAsm(std::string(kPrelude) + "  JSR fn\nENDPROC\n", [] { qeltest::addBuiltin("fn", 0, 0); });
  ASSERT_TRUE(r.failed);
  EXPECT_EQ(r.output, "INTERNAL ERROR:  g_ops68k, it_label ? \"fn\"\nProcedure: main\nLine 9:   JSR fn\n");
}

// The 68k target set-up installs the operand parser before it builds the
// code generator.
TEST(AsmParse68k, InstalledByTheTargetSetUp) {
  // Does not use runAsm, which installs the parser itself and would hide whether initTarget does.
  // The processor and target are therefore chosen before initTarget is called.
  qeltest::resetState();
  options.cpu = cpu68k;
  options.target = targetAmigaOS;
  initTarget();
  EXPECT_EQ(parserHooks.parseAsm68k, &g_ops68k);
  resetCompilerState();
}

}  // namespace
}  // namespace qel
