// Every error of the tokeniser that a source can cause, with its report.
#include <gtest/gtest.h>

#include "parser/records.h"
#include "support/compile_region.h"
#include "lexer/lex_deps.h"
#include "lexer/lex_fixture.h"
#include "lexer/lexer.h"

namespace {

// Line n (from 1) of a source, as the report shows it.
std::string sourceLine(const std::string& source, int n) {
  // Each pass moves start just behind the next line feed: for n = 2 in "a := 1\nb & c" the find
  // gives 6, so start is 7 and the result is "b & c". The source must have at least n lines,
  // because a find that fails gives npos, and npos + 1 wraps to 0.
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = source.find('\n', start) + 1;
  // On a last line without a line feed the find gives npos; the count is then larger than the rest
  // of the text, and substr stops at its end.
  return source.substr(start, source.find('\n', start) - start);
}

struct ErrorCase {
  std::string source;
  // Compared exactly, so the blank that ends a message without a quoted argument belongs to the
  // expected text.
  std::string report;  // the "ERROR: ..." line
  // Counted from 1; it gives both the number and the source text expected in the second line of
  // the report.
  int line;
  // The setup copies this into the options. It stays false for "x := Sym", whose error is the very
  // lack of the option.
  bool preprocess = false;
};

TEST(TokeniserErrors, ReportsWithMessageAndLine) {
  const ErrorCase cases[] = {
      {"a := 1\nb & c", "ERROR: foreign character encountered \"ascii 38\"", 2},
      {"a := \x0c", "ERROR: foreign character encountered \"ascii 12\"", 1},
      {"a := \xC4", "ERROR: foreign character encountered \"ascii 196\"", 1},
      {"f(a,)", "ERROR: looks like missing expression ", 1},
      {"x := [a, 2 *]", "ERROR: looks like missing expression ", 1},
      {"x := (a, *)", "ERROR: looks like missing expression ", 1},
      {"a := b)", "ERROR: \")\" or \"]\" is unmatched ", 1},
      {"x := 1\nf(a,\nb\n\n", "ERROR: \"(\" or \"[\" is not terminated ", 2},
      {"f(a\nFOR\nb)", "ERROR: \"(\" or \"[\" is not terminated ", 1},
      {"x := $", "ERROR: $ or % value failed ", 1},
      {"x := %2", "ERROR: $ or % value failed ", 1},
      {"x := 0xg", "ERROR: $ or % value failed ", 1},
      {"x := 0x1F.5", "ERROR: illegal float value ", 1},
      {"s := '\\y'", "ERROR: illegal formatcode inside string ", 1},
      {"s := '\\x4'", "ERROR: illegal formatcode inside string ", 1},
      {"s := '\\xg1'", "ERROR: illegal formatcode inside string ", 1},
      {"s := '\\d[5'", "ERROR: illegal formatcode inside string ", 1},
      {"s := 'a\x01'", "ERROR: missing \"'\" ", 1},
      {"x := \"a\nb\"", "ERROR: value string syntax ", 1},
      {"x := \"\\y\"", "ERROR: unsupported formatcode inside value string \"y\"", 1},
      {"x := \"abcde\"", "ERROR: \" expected ", 1},
      {"OBJ := 1", "ERROR: identifier cannot start a statement \"OBJ\"", 1},
      {"x := Both", "ERROR: identifier has two meanings \"Both\"", 1},
      {"x := Sym", "ERROR: macro needs \"OPT PREPROCESS\" ", 1},
      {"x := MACRO", "ERROR: MACRO definition syntax ", 1, true},
      {"foo MACRO", "ERROR: MACRO lexical \"foo\"", 1, true},
      // An assembler line with an open bracket never swallows the next line.
      {"x := 1\nADD (a,\ny := 2", "ERROR: \"(\" or \"[\" is not terminated ", 2},
  };
  // Items refer to records in the compile region.
  static qel::IdentRecord& object = qel::lastingInRegion<qel::IdentRecord>(qel::IdentRecord{qel::kindObject});
  // Goes into ident1 of "Both" while object fills ident2, which gives that one name two meanings.
  static qel::IdentRecord& proc = qel::lastingInRegion<qel::IdentRecord>(qel::IdentRecord{qel::kindLabel});
  static qel::IdentRecord& define = qel::lastingInRegion<qel::IdentRecord>(qel::IdentRecord{qel::kindDefine});
  // Makes "ADD" open an assembler line in the last case.
  static qel::IdentRecord& mnemonic = qel::lastingInRegion<qel::IdentRecord>(qel::IdentRecord{qel::kindMnemonic});
  for (const ErrorCase& c : cases) {
    // lexSource resets the compiler state before it calls the setup, so the names and the option
    // are entered again for each source.
    qeltest::LexResult r = qeltest::lexSource(c.source, [&] {
      qel::getHLN("OBJ")->ident2 = &object;
      qel::getHLN("Both")->ident2 = &object;
      qel::getHLN("Both")->ident1 = &proc;
      qel::getHLN("Sym")->ident1 = &define;
      qel::getHLN("ADD")->ident2 = &mnemonic;
      qel::options.preprocess = c.preprocess;
    });
    EXPECT_TRUE(r.failed) << c.source;
    EXPECT_EQ(r.exceptionId, "ERR") << c.source;
    // The whole output is compared, so a second message or an extra line would fail the case as
    // well.
    EXPECT_EQ(r.output, c.report + "\nLine " + std::to_string(c.line) + ": " + sourceLine(c.source, c.line) + "\n")
        << c.source;
  }
}

TEST(TokeniserErrors, ReportNamesTheProcedure) {
  qeltest::LexResult r = qeltest::lexSource("x := 1\ny := $", [] {
    qel::Procedure* proc = qel::newRecord<qel::Procedure>();
    proc->name = qel::getHLN("main")->name;
    // With a current procedure set, the report gains a line between the message and the source
    // line.
    qel::reportState.currentProc = proc;
  });
  EXPECT_EQ(r.output, "ERROR: $ or % value failed \nProcedure: main\nLine 2: y := $\n");
}

// A format width without "]" and a "\x" with one digit must not read the
// closing quote as part of the code.
TEST(TokeniserErrors, EscapesNeverConsumeTheClosingQuote) {
  // The second line offers more quotes, so a literal that ran past its own end would find another
  // quote to stop at.
  EXPECT_TRUE(qeltest::lexSource("s := '\\d['\nt := 'x'").failed);
  EXPECT_TRUE(qeltest::lexSource("s := '\\x'\nt := 'x'").failed);
}

}  // namespace
