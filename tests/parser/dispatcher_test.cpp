// The statement dispatcher: framing, labels, BUT chains, identifier
// statements by meaning, INCBIN, routed statements, and its errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "parser/parse_fixture.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// Every test starts from resetParser, so names, labels and settings of one test do not reach the
// next. A test that parses more than once resets again in between, or a second label of the same
// name would be a double declaration.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { resetParser(); }
};

TEST_F(DispatcherTest, Streams) {
  struct Case {
    const char* source;
    const char* items;
  } cases[] = {
      {"DEF a\nlab:", "line:1 line:2 label:lab"},
      {"DEF a\nlab: a := 1", "line:1 line:2 label:lab varexp{a := value:1}"},
      {"DEF a, b\na := 1 BUT b := 2", "line:1 line:2 varexp{a := value:1} BUT varexp{b := value:2}"},
      {"DEF a, b\na := 1 BUT\nb := 2", "line:1 line:2 varexp{a := value:1} BUT line:3 varexp{b := value:2}"},
      {"DEF a\na := 1; a := 2", "line:1 line:2 varexp{a := value:1} line:2 varexp{a := value:2}"},
      {"f(1)\nPROC f(x)\nENDPROC", "line:1 procfunc:f(value:1) line:2 proc:f line:3 ENDPROC"},
      {"PROC f(x) IS x * 2", "line:1 proc:f IS/1 exprlist[var:x * value:2]"},
      {"PROC f()\nRETURN 1, 2\nENDPROC 3", "line:1 proc:f line:2 RETURN/2 value:1 value:2 line:3 ENDPROC/1 value:3"},
      {"DEF a\nWHILEN a > 1\nENDWHILE", "line:1 line:2 WHILE/1 exprlist[var:a > value:1] line:3 ENDWHILE"},
      {"DEF a\nFOR a := 1 TO 9 STEP 2\nENDFOR",
       "line:1 line:2 FOR var:a value:1 value:9 STEP value:2 line:3 ENDFOR"},
      {"DEF a\nSELECT a\nCASE 1, 3 TO 5\nDEFAULT\nENDSELECT",
       "line:1 line:2 SELECT var:a line:3 CASE value:1 , value:3 TO value:5 line:4 DEFAULT line:5 ENDSELECT"},
      {"DEF a\nIFN a\nELSEIF a = 2\nELSE\nENDIF",
       "line:1 line:2 IF/1 var:a line:3 ELSEIF exprlist[var:a = value:2] line:4 ELSE line:5 ENDIF"},
      {"lab:\nJUMP lab", "line:1 label:lab line:2 JUMP label:lab"},
      {"DEF a\nINC a\nVOID a + 1", "line:1 line:2 INC var:a line:3 VOID exprlist[var:a + value:1]"},
      {"DEF a\nLOOP\nEXIT a\nENDLOOP", "line:1 line:2 LOOP line:3 EXIT var:a line:4 ENDLOOP"},
      {"Max(1, 2)", "line:1 intfunc:Max(value:1,value:2)"},
  };
  for (const auto& c : cases) {
    resetParser();
    addBuiltin("Max", 2, 0);
    ParseRun run = parseSource(c.source);
    EXPECT_FALSE(run.failed) << c.source << "\n" << run.output;
    EXPECT_EQ(run.items, c.items) << c.source;
  }
}

TEST_F(DispatcherTest, LabelRecord) {
  ParseRun run = parseSource("EXPORT lab:");
  ASSERT_FALSE(run.failed) << run.output;
  auto* label = static_cast<NamedLabel*>(getHLN("lab")->ident1);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->kind, kindLabel);
  EXPECT_EQ(label->subKind, 0);
  // The lexer drops the word EXPORT and raises lexState.exportLine; the label gets its mark from
  // that flag.
  EXPECT_EQ(label->exported, 1);
  EXPECT_EQ(codeState.labelList, label);
  EXPECT_EQ(parseState.procList, label);
  EXPECT_EQ(parseState.routineList, label);
  // The lexer clears the flag only when it starts a further statement, and there is none here, so
  // it is the parser that has taken it back.
  EXPECT_FALSE(lexState.exportLine);
}

TEST_F(DispatcherTest, Incbin) {
  std::string dir = std::filesystem::temp_directory_path().string();
  std::string name = "qel_incbin_" + std::to_string(getpid()) + ".bin";
  // The unnamed stream is destroyed at the end of this line, which flushes and closes the file, so
  // its 5 bytes are written before the parser opens it.
  std::ofstream(dir + "/" + name, std::ios::binary) << "12345";
  // The source lies in the temporary directory: a name without ":" is
  // taken relative to it.
  ParseRun run = parseSource("INCBIN '" + name + "'");
  ASSERT_FALSE(run.failed) << run.output;
  EXPECT_EQ(run.items, "line:1 INCBIN:'" + dir + "/" + name + "':5");
  EXPECT_EQ(parseState.incbinSize, 5);
  resetParser();
  run = parseSource("INCBIN 'qel_no_such_file.bin'");
  ASSERT_TRUE(run.failed);
  EXPECT_EQ(run.error.id, makeId("OPEN"));
  // The reported name may carry a directory in front, so only the part written in the source is
  // searched for.
  EXPECT_NE(run.error.info.find("qel_no_such_file.bin"), std::string::npos);
  std::filesystem::remove(dir + "/" + name);
}

TEST_F(DispatcherTest, IncbinNameThroughAnAssign) {
  namespace fs = std::filesystem;
  const char* before = std::getenv("QELMODULES");
  // getenv points into the environment, which setenv may overwrite, so the old value is copied.
  // The pointer itself is later used only to tell an unset variable from an empty one.
  std::string saved = before ? before : "";
  fs::path dir = fs::temp_directory_path() / ("qel_incbin_assign_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "data.bin", std::ios::binary) << "abc";
  setenv("QELMODULES", dir.c_str(), 1);
  ParseRun run = parseSource("INCBIN 'qelmodules:data.bin'");
  // The environment is put back before the first assertion: ASSERT_FALSE leaves the test at once
  // and would otherwise carry the changed variable into later tests.
  if (before) {
    setenv("QELMODULES", saved.c_str(), 1);
  } else {
    unsetenv("QELMODULES");
  }
  fs::remove_all(dir);
  ASSERT_FALSE(run.failed) << run.output;
  // The item keeps the name as written; the size is the mapped file's.
  EXPECT_EQ(run.items, "line:1 INCBIN:'qelmodules:data.bin':3");
  EXPECT_EQ(parseState.incbinSize, 3);
}

TEST_F(DispatcherTest, IncbinNameWithVolumeIsUsedAsItStands) {
  ParseRun run = parseSource("INCBIN 'qelnovolume:x.bin'");
  ASSERT_TRUE(run.failed);
  EXPECT_EQ(run.error.id, makeId("OPEN"));
  // The whole text is compared: no directory was put in front of a name with a colon, although the
  // source lies in the temporary directory.
  EXPECT_EQ(run.error.info, "qelnovolume:x.bin");
}

TEST_F(DispatcherTest, Errors) {
  struct Case {
    // One statement can be enough to fail, but many cases first declare a name, since the same
    // text gives another error for an undeclared one: "a" is a variable syntax error, "zz" an
    // unknown label.
    const char* source;
    const char* report;
  } cases[] = {
      {")", "ERROR: statement does not compute "},
      {"DEF a\na := 1 2", "ERROR: unexpected characters following statement "},
      {"zz", "ERROR: unknown label \"zz\""},
      {"zz + 1", "ERROR: unknown label \"zz\""},
      {"DEF a\na = 1", "ERROR: assignment spelled wrong ? "},
      {"DEF a\na", "ERROR: variable syntax \"a\""},
      {"DEF a\na 1", "ERROR: variable syntax \"a\""},
      {"lab:\nlab:", "ERROR: double declaration of label \"lab\""},
      {"lab:\nlab 1", "ERROR: label syntax \"lab\""},
      {"lab:\nMODULE 'x'", "ERROR: scope \"MODULE\""},
      {"MODULE 5", "ERROR: string expected "},
      {"INCBIN 5", "ERROR: string expected "},
      {"DEF a\nFOR 5", "ERROR: variable expected "},
      {"FOR zz := 1 TO 2", "ERROR: unknown identifier \"zz\""},
      {"DEF a\nFOR a = 1 TO 2", "ERROR: \":=\" expected "},
      {"DEF a\nFOR a := 1, 2", "ERROR: \"TO\" expected "},
      {"JUMP 5", "ERROR: label expected "},
      {"lab:\nINC lab", "ERROR: variable expected \"lab\""},
      // Statements routed to the declaration and statement parsers.
      {"OPT REG", "ERROR: = expected "},
      {"CONST A", "ERROR: \"=\" expected "},
      {"OBJECT O", "ERROR: lexical \"O\""},
      {"DEF a\na, b := 1", "ERROR: unknown identifier \"b\""},
      {"DEF a\nIF a THEN 5", "ERROR: substatement does not compute "},
  };
  for (const auto& c : cases) {
    resetParser();
    ParseRun run = parseSource(c.source);
    ASSERT_TRUE(run.failed) << c.source;
    // Only the first line of the report counts; the lines behind it show where the error is. A
    // report without an argument keeps the blank after its text, hence the trailing blanks in the
    // table.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.report) << c.source;
  }
}

TEST_F(DispatcherTest, StatementWithoutLineItemIsInternalError) {
  // lexItems adds no line item, so the parser meets the name x where the line item belongs.
  std::vector<Item> items = lexItems("x");
  std::string out;
  setMessageSink([&out](std::string_view s) { out += s; });
  EXPECT_THROW(parseStatementAt(items.data()), QelException);
  setMessageSink({});
  EXPECT_EQ(out.substr(0, out.find('\n')), "INTERNAL ERROR: parseELine(), didnt start with newline ");
}

TEST_F(DispatcherTest, ParseELineWorksInTheItemBuffer) {
  // One statement in the item buffer, as the tokeniser hands it over.
  std::vector<Item> items = lexItems("DEF a");
  // lexItems has already closed the statement with an end item; the extra slot is for the line
  // item in front. DEF, a and the end item make 3, so the store holds 4.
  lexState.itemStore.assign(items.size() + 1, Item{});
  lexState.itemStore[0] = Item{it_line, 0, 3};
  std::copy(items.begin(), items.end(), lexState.itemStore.begin() + 1);
  lexState.itemBuf = lexState.itemStore.data();
  lexState.itemPtr = lexState.itemBuf;
  lexState.itemBufEnd = lexState.itemBuf + lexState.itemStore.size();
  EXPECT_EQ(parseELine(), 1u);  // only the line item stays
  EXPECT_EQ(reportState.currentLine, 3);
  EXPECT_NE(getHLN("a")->ident1, nullptr);
}

}  // namespace
}  // namespace qeltest
