// Every compile error of the declaration and statement parsers, with its
// exact report, and the limits of their fixed tables.
#include <gtest/gtest.h>

#include <string>

#include "m68k/registers.h"
#include "parser/parse_fixture.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "parser/parser.h"
#include "parser/statement_fixture.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// The report is compared to the last character, so a message that quotes no name ends in a blank.
struct ErrorCase {
  const char* source;
  const char* report;
};

// Each source starts from a fresh compiler state, because parseProgram resets it and runs the
// setup again, so declarations can't carry over from one row to the next. A failed check doesn't
// stop the loop, and its message names the source.
void expectErrors(const ErrorCase* cases, size_t n, const std::function<void()>& setup = {}) {
  for (size_t k = 0; k < n; ++k) {
    Parsed r = parseProgram(cases[k].source, setup);
    EXPECT_TRUE(r.failed) << cases[k].source;
    EXPECT_EQ(r.report(), cases[k].report) << cases[k].source;
  }
}

// Some rows lie just beyond an accepted case. QELVERSION = 58 is taken, 59 is not. An object may
// have 32766 bytes; with x[32765] the CHAR is at 32765 and the INT starts at 32766, so it ends
// past the limit. An object isn't known inside its own declaration, so it can't contain itself or
// be its own parent, though a pointer to itself works.
TEST(StatementErrors, OptConstAndObject) {
  // Members of a second parent are moved behind the first parent's, but its methods can't be taken
  // over. In the last row the PROC must therefore stand before OBJECT a, so that q already has a
  // method when it is named as second parent.
  const ErrorCase cases[] = {
      {"OPT STACK", "ERROR: = expected "},
      {"OPT REG = x", "ERROR: value expected "},
      {"OPT EXENAME = 5", "ERROR: string expected "},
      {"OPT MODULE, OUTFORMAT = 'ELF'", "ERROR: OUTFORMAT makes no sense for module "},
      {"OPT OUTFORMAT 'ELF'", "ERROR: \"=\" expected "},
      {"OPT QELVERSION = x", "ERROR: version expected "},
      {"OPT QELVERSION", "ERROR: \"=\" expected "},
      {"OPT QELVERSION = 59", "ERROR: source requires later version of QEL "},
      {"OPT FOO", "ERROR: unknown OPT \"FOO\""},
      {"OPT 'x'", "ERROR: unknown OPT "},
      {"CONST A = 1\nCONST B = 2, A = 3", "ERROR: double declaration of constant \"# 2\""},
      {"CONST 'x'", "ERROR: label expected for CONST/SET/ENUM "},
      {"Q:\nCONST Q = 1", "ERROR: double declaration \"Q\""},
      {"CONST low = 1", "ERROR: lexical \"low\""},
      {"CONST A 1", "ERROR: \"=\" expected "},
      {"CONST A = b", "ERROR: constant expression expected "},
      {"SET A = b", "ERROR: value expected "},
      {"ENUM A = -b", "ERROR: value expected "},
      {"OBJECT a\nOBJECT b", "ERROR: scope \"OBJECT\""},
      {"OBJECT 5", "ERROR: label expected "},
      {"OBJECT Up", "ERROR: lexical \"Up\""},
      {"OBJECT a\nENDOBJECT\nOBJECT a", "ERROR: double declaration of object \"a\""},
      {"OBJECT a OF b", "ERROR: unknown object \"b\""},
      {"OBJECT a OF", "ERROR: label expected "},
      {"OBJECT a\n x:b\nENDOBJECT", "ERROR: unknown object \"b\""},
      {"OBJECT a\n x @ y\nENDOBJECT", "ERROR: unknown member \"y\""},
      {"OBJECT a\n v:VECTOR\nENDOBJECT", "ERROR: illegal size of variable \"v\""},
      {"OBJECT a\n v[2]:ARRAY OF VECTOR\nENDOBJECT", "ERROR: illegal size of variable \"v\""},
      {"OBJECT a\n x @ 'q'\nENDOBJECT", "ERROR: union syntax "},
      {"OBJECT a\n x, x\nENDOBJECT", "ERROR: double declaration of member \"x\""},
      {"OBJECT p\n x\nENDOBJECT\nOBJECT a OF p\n x\nENDOBJECT", "ERROR: double declaration of member \"x\""},
      {"ENDOBJECT", "ERROR: ENDOBJECT scope "},
      {"OBJECT a\n x[32767]:ARRAY\nENDOBJECT", "ERROR: OBJECT is too large \"a\""},
      {"OBJECT a\n x[32765]:ARRAY, y:CHAR, z:INT\nENDOBJECT", "ERROR: OBJECT is too large \"a\""},
      {"OBJECT a\n x:a\nENDOBJECT", "ERROR: unknown object \"a\""},
      {"OBJECT a OF a", "ERROR: unknown object \"a\""},
      {"OBJECT p\nENDOBJECT\nOBJECT q\nENDOBJECT\nPROC m() OF q IS 0\nOBJECT a OF p, q",
       "ERROR: multiple inheritance of methods for object \"q\""},
  };
  expectErrors(cases, std::size(cases));
}

// D0 to D7 and A0 to A6 are 15 registers, one above the limit of 14. The eight arguments before j
// fill r3 to r10, so j is reported. Seven integers leave only r10, which can't hold the pair that
// w needs. Four result types fit, so a fifth is met where the closing bracket must be.
TEST(StatementErrors, LibraryStaticAndLinkObject) {
  // Several rows depend on what stands before the failing statement: a local label needs an open
  // procedure, and LINKOBJECT is refused inside a procedure or once module mode is on. STATIC
  // [1]:e fails because an object without members has no place for a value.
  const ErrorCase cases[] = {
      {"OPT NOSTARTUP\nLIBRARY 'l', 1, 0, 'i' IS a", "ERROR: LIBRARY mode and OPT NOSTARTUP is bad idea "},
      {"LIBRARY PPC 'l', 1, 0, 'i' IS a", "ERROR: syntax \"PPC\""},
      {"LIBRARY 'l', 1, 0, 'i' IS a\nLIBRARY 'm', 1, 0, 'i' IS b", "ERROR: LIBRARY scope "},
      {"LIBRARY 5", "ERROR: string expected "},
      {"LIBRARY 'l' 1", "ERROR: \",\" expected "},
      {"LIBRARY 'l', x", "ERROR: value expected "},
      {"LIBRARY 'l', 1, 0, 7", "ERROR: string expected "},
      {"LIBRARY 'l', 1, 0, 'i' TAGS 5", "ERROR: unknown label "},
      {"LIBRARY 'l', 1, 0, 'i' FAST IS a", "ERROR: unknown LIBRARY option \"FAST\""},
      {"LIBRARY 'l', 1, 0, 'i' a", "ERROR: unknown LIBRARY option \"a\""},
      {"LIBRARY 'l', 1, 0, 'i', a", "ERROR: \"IS\" expected "},
      {"LIBRARY 'l', 1, 0, 'i' IS 1", "ERROR: illegal value for entry "},
      {"LIBRARY SYSV 'l', 1, 0, 'i' IS a(D0)", "ERROR: only allowed on 68k "},
      {"LIBRARY 'l', 1, 0, 'i' IS a(D0 D1)", "ERROR: LIBRARY syntax \"a\""},
      {"LIBRARY 'l', 1, 0, 'i' IS a(5)", "ERROR: LIBRARY syntax \"a\""},
      {"LIBRARY 'l', 1, 0, 'i' IS 'x'", "ERROR: IS syntax "},
      {"LIBRARY 'l', 1, 0, 'i' IS a(D0,D1,D2,D3,D4,D5,D6,D7,A0,A1,A2,A3,A4,A5,A6)",
       "ERROR: too many argument registers for LIBRARY entry (at most 14) \"a\""},
      {"STATIC 5", "ERROR: label for STATIC expected "},
      {"STATIC Up = 'x'", "ERROR: STATIC lexical \"Up\""},
      {"DEF s\nSTATIC s = 'x'", "ERROR: double declaration of label \"s\""},
      {"STATIC s 'x'", "ERROR: \"=\" expected "},
      {"STATIC s = 5", "ERROR: string or list expected for STATIC "},
      {"STATIC s = [DEF]", "ERROR: value expected in STATIC list "},
      {"STATIC s = [1 2]", "ERROR: syntax error in STATIC list "},
      {"STATIC s = [1]:nothing", "ERROR: unknown object \"nothing\""},
      {"OBJECT e\nENDOBJECT\nSTATIC s = [1]:e", "ERROR: STATIC object must have members \"e\""},
      {"STATIC s = [1]:STRING", "ERROR: unknown type for STATIC list "},
      {"JUMP .x", "ERROR: local label scope \"x\""},
      {".x:", "ERROR: local label scope \"x\""},
      {"DEF v\nv := .x", "ERROR: local label scope \"x\""},
      {"PROC f()\n.x:\n.x:", "ERROR: double declaration of local label \"x\""},
      {"PROC f()\n.x", "ERROR: \":\" expected "},
      {"OPT MODULE\nLINKOBJECT", "ERROR: scope of LINKOBJECT "},
      {"PROC f()\nLINKOBJECT", "ERROR: scope of LINKOBJECT "},
      {"LINKOBJECT USES 5", "ERROR: label expected for USES "},
      // A label: DEF would set up the target, and LINKOBJECT must come first.
      {"g:\nLINKOBJECT USES g", "ERROR: double declaration of label for USES \"g\""},
      {"LINKOBJECT USES g(a = 1, b)", "ERROR: default argument syntax "},
      {"LINKOBJECT USES g(v:VECTOR)", "ERROR: illegal size of argument \"v\""},
      {"LINKOBJECT USES g(a b)", "ERROR: USES syntax "},
      {"LINKOBJECT USES g()(LONG, LONG, LONG, LONG, LONG)", "ERROR: \")\" expected "},
      {"LINKOBJECT USES g(a,b,c,d,e,f,h,i,j)", "ERROR: too many integer arguments for USES (r3 to r10) \"j\""},
      {"LINKOBJECT USES g(a,b,c,d,e,f,h,w:WIDE)", "ERROR: too many integer arguments for USES (r3 to r10) \"w\""},
  };
  // The LIBRARY rows use names such as D0 and A0, so the 68k registers are entered for each row,
  // after its reset.
  expectErrors(cases, std::size(cases), [] { initRegs68k(); });
}

TEST(StatementErrors, StatementsAndExpressions) {
  // Every row runs inside the open procedure f with these names. They tell failures apart: zz is
  // undeclared, lab is known but no variable, o has a member and e has none. An error in the
  // prelude itself would show up in all rows.
  const char* prelude = "OBJECT o\n m\nENDOBJECT\nOBJECT e\nENDOBJECT\nDEF a, b, c, d, x, p:PTR TO o\nlab:\nPROC f()\n";
  // FOR and INC appear both after THEN and as plain statements, because the two places have to
  // report the same mistakes. Five assignment targets get the report for a missing := and none of
  // their own, just as a variable after STEP is reported as a missing DO.
  const ErrorCase cases[] = {
      {"a, 5 := 1", "ERROR: variable expected "},
      {"a, zz := 1", "ERROR: unknown identifier \"zz\""},
      {"a, lab := 1", "ERROR: variable expected \"lab\""},
      {"a, b = 1", "ERROR: \":=\" expected "},
      {"a, b, c, d, x := 1", "ERROR: \":=\" expected "},
      {"IF a THEN [1] := 2", "ERROR: \"<=>\" expected "},
      {"[1] := 2", "ERROR: \"<=>\" expected "},
      {"IF a THEN x", "ERROR: substatement syntax "},
      {"IF a THEN zz", "ERROR: substatement syntax "},
      {"IF a THEN FOR 5", "ERROR: variable expected "},
      {"IF a THEN FOR zz := 1", "ERROR: unknown identifier \"zz\""},
      {"IF a THEN FOR lab := 1", "ERROR: variable expected "},
      {"IF a THEN FOR x = 1", "ERROR: \":=\" expected "},
      {"IF a THEN FOR x := 1, 2", "ERROR: \"TO\" expected "},
      {"IF a THEN FOR x := 1 TO 2 STEP a DO NOP", "ERROR: \"DO\" expected "},
      {"IF a THEN WHILE a NOP", "ERROR: \"DO\" expected "},
      {"IF a THEN LOOP NOP", "ERROR: \"DO\" expected "},
      {"IF a THEN IF b x := 1", "ERROR: \"THEN\" expected "},
      {"x := IF a 1", "ERROR: \"THEN\" expected "},
      {"IF a THEN JUMP 5", "ERROR: label expected "},
      {"IF a THEN JUMP .5", "ERROR: label expected "},
      {"IF a THEN INC lab", "ERROR: variable expected \"lab\""},
      {"IF a THEN DEC zz", "ERROR: unknown identifier \"zz\""},
      {"FOR lab := 1 TO 2", "ERROR: variable expected "},
      {"FOR zz := 1 TO 2", "ERROR: unknown identifier \"zz\""},
      {"INC lab", "ERROR: variable expected \"lab\""},
      {"IF a THEN ENDIF", "ERROR: substatement does not compute "},
      {"IF a THEN ELSE x := 1", "ERROR: substatement error "},
      {"x := [1 2]", "ERROR: syntax error in immediate list "},
      {"x := [1]:zz", "ERROR: unknown identifier \"zz\""},
      {"x := [1]:STRING", "ERROR: illegal type for list "},
      {"x := [1]:e", "ERROR: immediate object must have members \"e\""},
      {"x <=> 5", "ERROR: \"[\" or \"<\" expected "},
      {"x <=> [zz]", "ERROR: unknown identifier \"zz\""},
      {"x <=> [lab]", "ERROR: variable expected \"lab\""},
      {"x <=> [a b]", "ERROR: unification syntax "},
      {"x <=> [a, 'q']", "ERROR: \"]\" or \">\" expected "},
      {"x <=> [a]:STRING", "ERROR: syntax "},
      {"x <=> [a]:zz", "ERROR: unknown identifier \"zz\""},
      {"NEW p := 5", "ERROR: illegal assignment for variable \"p\""},
      {"END p += 5", "ERROR: illegal modification for variable \"p\""},
      {"SUPER p.m", "ERROR: SUPER needs method "},
      {"CHAR lab", "ERROR: inline syntax "},
      {"INT lab", "ERROR: inline syntax "},
      {"DOUBLE 'x'", "ERROR: inline syntax "},
      {"DOUBLE lab", "ERROR: inline syntax "},
      {"DOUBLE -lab", "ERROR: constant expression expected "},
      {"FLOAT lab", "ERROR: inline syntax "},
      {"FLOAT 'x'", "ERROR: inline syntax "},
      {"WIDE 1,", "ERROR: inline syntax "},
  };
  // expectErrors isn't used because the prelude has to be joined to each source; the messages show
  // only the row's own part.
  for (const ErrorCase& c : cases) {
    Parsed r = parseProgram(std::string(prelude) + c.source);
    EXPECT_TRUE(r.failed) << c.source;
    EXPECT_EQ(r.report(), c.report) << c.source;
  }
}

// An override must agree with the method it replaces: m(x) has one argument where m() has none,
// and a method declared OF CLASS can't replace a plain one. Such conflicts may be found while
// parsing or only in buildMethodTables, and the test accepts either.
TEST(StatementErrors, MethodTables) {
  const ErrorCase cases[] = {
      {"OBJECT a\n x", "ERROR: missing \"ENDOBJECT\" \"a\""},
      {"OBJECT a\n p:PTR TO nowhere\nENDOBJECT", "ERROR: unknown object \"nowhere\""},
      {"OBJECT a\nENDOBJECT\nPROC m() OF a IS 0\nPROC m() OF a IS 1", "ERROR: double declaration of method \"m\""},
      {"OBJECT a\nENDOBJECT\nOBJECT b OF a\nENDOBJECT\nPROC m() OF a IS 0\nPROC m(x) OF b IS 1",
       "ERROR: arguments doesn't match for redefinition of method \"m\""},
      {"OBJECT a\nENDOBJECT\nOBJECT b OF a\nENDOBJECT\nPROC m() OF a IS 0\nPROC m() OF CLASS b IS 1",
       "ERROR: redefined method is of different type \"m\""},
  };
  for (const ErrorCase& c : cases) {
    Parsed r = parseProgram(c.source);
    // A source that failed while parsing has its report already, so the tables are built only
    // after a complete parse.
    if (!r.failed) {
      // parseProgram removed its sink before it returned, so without a new one the report of this
      // second stage would be missing from r.output.
      setMessageSink([&r](std::string_view text) { r.output += text; });
      try {
        buildMethodTables();
      } catch (const QelException&) {
        r.failed = true;
      }
      // The sink refers to r, which ends with this round of the loop.
      setMessageSink({});
    }
    EXPECT_TRUE(r.failed) << c.source;
    EXPECT_EQ(r.report(), c.report) << c.source;
  }
}

// Lists and argument lists left open: the tokeniser stops at an open
// bracket itself, so these reach the parsers only from item streams.
TEST(StatementErrors, OpenListsInItemStreams) {
  // The report depends on which list is open: USES arguments run into the end of the source,
  // result types and a bracketed substatement miss their round bracket, and an immediate list
  // misses its square one.
  const ErrorCase cases[] = {
      {"LINKOBJECT USES g(a,", "ERROR: unexpected end of source "},
      {"LINKOBJECT USES g()(LONG", "ERROR: \")\" expected "},
      {"DEF a, x\nPROC f()\nIF a THEN (x := 1", "ERROR: \")\" expected "},
      {"DEF x\nx := [1,", "ERROR: \"]\" expected "},
      {"PROC f()\n.5", "ERROR: label expected "},
  };
  for (const ErrorCase& c : cases) {
    // parseSource keeps the state between calls, so each row needs its own reset.
    qeltest::resetParser();
    qeltest::ParseRun run = qeltest::parseSource(c.source);
    EXPECT_TRUE(run.failed) << c.source;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.report) << c.source;
  }
}

// Runs of fixed size refuse what would not fit.
TEST(StatementErrors, Limits) {
  // One name and 1024 zeros make 1025 entries, one above the limit, as a 0 counts like a name.
  std::string entries = "LIBRARY 'l', 1, 0, 'i' IS a";
  for (int i = 0; i < 1024; ++i) entries += ",\n0";
  // One a and 255 more give 256 elements, one above the limit.
  std::string pattern = "DEF x, a\nx <=> [a";
  for (int i = 0; i < 255; ++i) pattern += ",a";
  pattern += "]";
  // BUT INC a adds three items, so 90 repeats and the first INC a come to 272, above 255.
  std::string body = "DEF a\nPROC f()\nIF a THEN INC a";
  for (int i = 0; i < 90; ++i) body += " BUT INC a";
  // The first 0 and 32767 more make 32768 elements, one more than a signed 16-bit count can hold.
  std::string list = "DEF x\nx := [0";
  for (int i = 0; i < 32767; ++i) list += ",\n0";
  list += "]";
  // The rows point into the strings above, which must stay unchanged until expectErrors returns.
  const ErrorCase cases[] = {
      {entries.c_str(), "ERROR: too many LIBRARY entries (at most 1024) "},
      {pattern.c_str(), "ERROR: too many elements in unification pattern (255) "},
      {body.c_str(), "ERROR: substatement too long (at most 255 items) "},
      {list.c_str(), "ERROR: too large immediate list "},
  };
  expectErrors(cases, std::size(cases));
}

}  // namespace
}  // namespace qeltest
