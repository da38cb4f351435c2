/*
 * Checks what the compiler prints about a program: error reports with their source line, warnings,
 * and unreferenced names. An error prints and then raises an exception, whereas warnings and
 * unreferenced names are collected first and printed by a later call. The tests fill the shared
 * state (names, options, reportState, parseState) by hand instead of parsing, then compare the
 * text gathered in out. Error reports read the source again from disk, so those tests write a real
 * file first.
 */
#include "support/reports.h"

#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "parser/parser.h"
#include "parser/records.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {
namespace {

class ReportsTest : public qeltest::CompilerTest {
 protected:
  // Tests that write no source leave sourcePath empty, and there is nothing to remove.
  void TearDown() override {
    CompilerTest::TearDown();
    if (!sourcePath.empty()) std::filesystem::remove(sourcePath);
  }

  void writeSource(const std::string& text) {
    // The process id keeps test processes that run at the same time from sharing one source.
    sourcePath = (std::filesystem::temp_directory_path() /
                  ("qel_reports_" + std::to_string(getpid()) + ".e"))
                     .string();
    // Binary mode keeps CR and LF as given. The temporary stream closes at the end of the
    // statement, so the text is on disk before a report reads it.
    std::ofstream(sourcePath, std::ios::binary) << text;
    names.sourceName = sourcePath;
  }

  // Runs reportError and returns the exception it raised.
  QelException raised(bool internal, const char* msg, const char* name) {
    try {
      if (internal)
        reportInternalError(msg, name);
      else
        reportError(msg, name);
    } catch (const QelException& e) {
      return e;
    }
    // Reached only when the report returned, which it must not do.
    ADD_FAILURE() << "no exception";
    return {};
  }

  Procedure* procNamed(const char* name) {
    Procedure* p = newRecord<Procedure>();
    // The record borrows the name kept by the identifier table and owns no copy.
    p->name = getHLN(name)->name;
    p->subKind = 1;
    return p;
  }

  std::string sourcePath;
};

TEST_F(ReportsTest, ErrorReports) {
  const std::string longLine(130, 'z');
  const std::string fullLine(100, 'f');
  writeSource("PROC main()\r\n  x := 1\n" + longLine + "\nlast line\n" + fullLine.substr(1) +
              "\r\n" + fullLine + "\r\n");
  struct Case {
    bool internal;
    const char* name;
    const char* proc;
    int32_t line;
    std::string expected;
  } cases[] = {
      {false, nullptr, nullptr, 7, "ERROR: bad thing \nLine 7: \n"},  // the empty line behind the last

      {false, nullptr, nullptr, 0, "ERROR: bad thing \n"},
      {false, "foo", nullptr, 0, "ERROR: bad thing \"foo\"\n"},
      {true, "foo", nullptr, 0, "INTERNAL ERROR: bad thing \"foo\"\n"},
      {false, nullptr, "main", 2, "ERROR: bad thing \nProcedure: main\nLine 2:   x := 1\n"},
      {false, nullptr, nullptr, 1, "ERROR: bad thing \nLine 1: PROC main()\n"},  // CR dropped
      {false, nullptr, nullptr, 3, "ERROR: bad thing \nLine 3: " + longLine.substr(0, 100) + "\n"},
      {false, nullptr, nullptr, 4, "ERROR: bad thing \nLine 4: last line\n"},
      {false, nullptr, nullptr, 5, "ERROR: bad thing \nLine 5: " + fullLine.substr(1) + "\n"},
      {false, nullptr, nullptr, 6, "ERROR: bad thing \nLine 6: " + fullLine + "\n"},
      {false, nullptr, nullptr, 9, "ERROR: bad thing \nLine 9: ???\n"},        // behind the end
      {false, nullptr, nullptr, -1, "ERROR: bad thing \nLine 1: ???\n"},
      {false, nullptr, nullptr, -3, "ERROR: bad thing \nLine 3: ???\n"},
      {false, nullptr, nullptr, INT32_MIN, "ERROR: bad thing \nLine 2147483648: ???\n"},
  };
  for (const Case& c : cases) {
    // The text and the current procedure outlast a report, so each case sets both anew.
    out.clear();
    reportState.currentProc = c.proc ? procNamed(c.proc) : nullptr;
    setLine(c.line);
    QelException e = raised(c.internal, "bad thing", c.name);
    EXPECT_EQ(e.id, makeId("ERR")) << c.line;
    EXPECT_EQ(out, c.expected) << c.line;
  }
}

TEST_F(ReportsTest, LastLineWithoutLineFeedIsShownWhole) {
  writeSource("one\ntwo");
  setLine(2);
  EXPECT_EQ(raised(false, "e", nullptr).id, makeId("ERR"));
  EXPECT_EQ(out, "ERROR: e \nLine 2: two\n");
}

TEST_F(ReportsTest, UnreadableSourceReplacesErr) {
  names.sourceName = "/nonexistent/dir/prog.e";
  // A line other than 0 makes the report open the source. The message is printed before that, and
  // the failed open then raises OPEN with the path in place of ERR.
  setLine(5);
  QelException e = raised(false, "oops", nullptr);
  EXPECT_EQ(e.id, makeId("OPEN"));
  EXPECT_EQ(e.info, "/nonexistent/dir/prog.e");
  EXPECT_EQ(out, "ERROR: oops \n");  // the lines printed so far stay
}

TEST_F(ReportsTest, SetLineUpdatesLinenum) {
  Constant* lineNum = newRecord<Constant>();
  reportState.lineNumConst = lineNum;
  // One call updates both the current line and the value of the constant that lineNumConst points
  // to.
  setLine(42);
  EXPECT_EQ(reportState.currentLine, 42);
  EXPECT_EQ(lineNum->value, 42);
}

// Message and name together identify a warning. A repeat raises the count of its entry but does
// not move it, so "p", added first, is listed last with x3.
TEST_F(ReportsTest, WarningsAreCountedAndListedNewestFirst) {
  addWarning("unsafe cast", "p");
  addWarning("variable used as function");
  addWarning("unsafe cast", "p");
  addWarning("unsafe cast", "q");
  addWarning("unsafe cast", "p");
  reportWarnings();
  EXPECT_EQ(out,
            "Warning: unsafe cast \"q\"\n"
            "Warning: variable used as function   \n"
            "Warning: unsafe cast \"p\" (x3)\n");
}

// The name is quoted before the cut, so the closing quote is lost with the rest. Texts are
// compared after the cut, which makes names that differ only behind it one warning.
TEST_F(ReportsTest, WarningTextIsCutAtItsCapacity) {
  std::string longName(300, 'n');
  addWarning("w", longName.c_str());
  addWarning("w", (longName + "tail").c_str());  // the same once cut
  reportWarnings();
  std::string text = ("w \"" + longName).substr(0, kWarningTextCapacity);
  EXPECT_EQ(out, "Warning: " + text + " (x2)\n");
}

TEST_F(ReportsTest, NowarnSilencesWarningsAndUnreferenced) {
  options.noWarn = true;
  addWarning("something");
  // This unused procedure would be listed if the option were off.
  Procedure* p = procNamed("unused");
  parseState.procList = p;
  collectUnreferenced();
  reportWarnings();
  reportUnreferenced();
  EXPECT_EQ(out, "");
}

class UnreferencedTest : public ReportsTest {
 protected:
  // A weight of 0 marks a variable as unused. New locals go in front, so they are walked in
  // reverse: y before x in procedure b.
  Variable* local(Procedure* p, const char* name, int16_t weight) {
    Variable* v = newRecord<Variable>();
    v->hln = getHLN(name);
    v->isLocal = 1;
    v->weight = weight;
    v->nextLocal = p->locals;
    p->locals = v;
    return v;
  }
  // Also links in front. Creating h, g, exception, m gives the walk m, exception, g, h, and so m
  // is collected before g.
  Variable* global(const char* name, int16_t weight, uint8_t origin) {
    Variable* v = newRecord<Variable>();
    v->hln = getHLN(name);
    v->weight = weight;
    v->origin = origin;
    v->next = parseState.globalList;
    parseState.globalList = v;
    return v;
  }

  // procList: a (unused, exported), b (used), label l (unused), data d (used).
  // Locals: x unused in a and b, y used in b; method local z unused.
  // Globals: m (module, unused), exception (internal, unused), g (unused),
  // h (used).
  void buildProgram() {
    Procedure* a = procNamed("a");
    a->exported = 1;
    local(a, "x", 0);
    Procedure* b = procNamed("b");
    b->used = 1;
    local(b, "x", 0);
    local(b, "y", 3);
    NamedLabel* l = newRecord<NamedLabel>();
    l->name = getHLN("l")->name;
    DataLabel* d = newRecord<DataLabel>();
    d->name = getHLN("d")->name;
    d->subKind = 3;
    d->used = 1;
    // Procedures, labels and data share this one chain, and its order is the order of collection.
    a->nextProc = b;
    b->nextProc = l;
    l->nextProc = d;
    parseState.procList = a;

    // The method is unused too but never appears in the expected lists; only its local z does.
    Procedure* method = procNamed("draw");
    method->kind = kindMethod;
    method->exported = 0xff;
    local(method, "z", 0);
    parseState.methodList = method;

    global("h", 2, originOwn);
    global("g", 0, originOwn);
    global("exception", 0, originInternal);
    global("m", 0, originModule);
  }
};

TEST_F(UnreferencedTest, ProgramListsNamesInReverseOrderWithCounts) {
  buildProgram();
  collectUnreferenced();
  // The newest name comes first, and the two locals x merge into one entry with its count. The
  // global exception is left out though unused, because its origin is internal.
  reportUnreferenced();
  // Collected: a, x, x, l, z, m, g.
  EXPECT_EQ(out, "Unreferenced: g,m,z,l,x*2,a \n");
}

TEST_F(UnreferencedTest, ModuleModeKeepsExportedAndModuleNames) {
  options.moduleMode = true;
  buildProgram();
  collectUnreferenced();
  reportUnreferenced();
  // The exported procedure a and the module's global m drop out, but the local x of a still
  // counts, hence x*2.
  EXPECT_EQ(out, "Unreferenced: g,z,l,x*2 \n");
}

TEST_F(UnreferencedTest, NothingUnusedPrintsNothing) {
  reportUnreferenced();
  EXPECT_EQ(out, "");
  addUnreferenced(getHLN("only")->name);
  reportUnreferenced();
  EXPECT_EQ(out, "Unreferenced: only \n");
}

}  // namespace
}  // namespace qel
