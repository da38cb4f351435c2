// Compile errors as a user sees them: the exact report on standard output
// and the exit status, 10 without ERRLINE and the line with it.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

struct ErrorCase {
  std::string source;
  std::vector<std::string> args;  // besides MORPHOS QUIET
  std::string report;             // everything qel prints
  int line;                       // the current line of the report, 0 when none
};

void expectReports(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    std::vector<std::string> args{"MORPHOS", "QUIET"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::Compile r = e2e::compile(c.source, args);
    EXPECT_EQ(r.run.out, c.report) << c.source;
    EXPECT_EQ(r.run.err, "") << c.source;
    EXPECT_EQ(r.run.status, 10) << c.source;

    args.push_back("ERRLINE");
    r = e2e::compile(c.source, args);
    EXPECT_EQ(r.run.out, c.report) << c.source << " (ERRLINE)";
    int expected = c.line == 0 ? 255 : std::min(c.line, 255);
    EXPECT_EQ(r.run.status, expected) << c.source << " (ERRLINE)";
  }
}

TEST(TokeniserErrors, ThroughTheBinary) {
  expectReports({
      {"PROC main()\n  x := $\nENDPROC\n",
       {}, "ERROR: $ or % value failed \nProcedure: main\nLine 2:   x := $\n", 2},
      {"PROC main()\n  x := 0xg\nENDPROC\n",
       {}, "ERROR: $ or % value failed \nProcedure: main\nLine 2:   x := 0xg\n", 2},
      // Outside a procedure there is no "Procedure:" line.
      {"DEF a\na := 1 & 2\n", {}, "ERROR: foreign character encountered \"ascii 38\"\nLine 2: a := 1 & 2\n", 2},
      {"PROC main()\n  WriteF(1,)\nENDPROC\n",
       {}, "ERROR: looks like missing expression \nProcedure: main\nLine 2:   WriteF(1,)\n", 2},
      {"PROC main()\n  DEF a\n  a := 1)\nENDPROC\n",
       {}, "ERROR: \")\" or \"]\" is unmatched \nProcedure: main\nLine 3:   a := 1)\n", 3},
      // An open bracket at the end of the source is reported at its own line.
      {"PROC main()\n  WriteF('x',\n\n", {},
       "ERROR: \"(\" or \"[\" is not terminated \nProcedure: main\nLine 2:   WriteF('x',\n", 2},
      {"PROC main()\n  DEF f\n  f := 0x1F.5\nENDPROC\n",
       {}, "ERROR: illegal float value \nProcedure: main\nLine 3:   f := 0x1F.5\n", 3},
      {"PROC main()\n  WriteF('\\y')\nENDPROC\n",
       {}, "ERROR: illegal formatcode inside string \nProcedure: main\nLine 2:   WriteF('\\y')\n", 2},
      {"PROC main()\n  WriteF('\\x4')\nENDPROC\n",
       {}, "ERROR: illegal formatcode inside string \nProcedure: main\nLine 2:   WriteF('\\x4')\n", 2},
      {"PROC main()\n  DEF v\n  v := \"abcde\"\nENDPROC\n",
       {}, "ERROR: \" expected \nProcedure: main\nLine 3:   v := \"abcde\"\n", 3},
      {"PROC main()\n  DEF v\n  v := \"\\y\"\nENDPROC\n", {},
       "ERROR: unsupported formatcode inside value string \"y\"\nProcedure: main\nLine 3:   v := \"\\y\"\n", 3},
      // A DEFINE symbol is known, but expanding it needs the preprocessor.
      {"PROC main()\n  DEF x\n  x := Sym\nENDPROC\n", {"DEFINE=Sym 1"},
       "ERROR: macro needs \"OPT PREPROCESS\" \nProcedure: main\nLine 3:   x := Sym\n", 3},
      // The pre-pass runs before any statement: no procedure is current.
      {"PROC main()\n  DEF s\n  s := 'abc\nENDPROC\n", {}, "ERROR: string not terminated \nLine 3:   s := 'abc\n", 3},
      {"PROC main()\n/* one\n/* two */\nENDPROC\n", {},
       "ERROR: start of multi line comment without end \nLine 2: /* one\n", 2},
      // The re-read line ends at a line feed; a carriage return at its end is
      // dropped as in a CRLF source.
      {"PROC main()\rENDPROC\r", {}, "ERROR: carriage return without newline \nLine 1: PROC main()\rENDPROC\n", 1},
      // CRLF line ends: the report shows the line without its carriage return.
      {"PROC main()\r\n  x := $\r\nENDPROC\r\n",
       {}, "ERROR: $ or % value failed \nProcedure: main\nLine 2:   x := $\n", 2},
  });
}

TEST(TokeniserErrors, ReportShowsAtMostAHundredCharactersOfTheLine) {
  std::string tail(120, 'a');
  e2e::Compile r = e2e::compile("PROC main()\n  x := $ -> " + tail + "\nENDPROC\n", {"MORPHOS", "QUIET"});
  std::string shown = ("  x := $ -> " + tail).substr(0, 100);
  EXPECT_EQ(r.run.out, "ERROR: $ or % value failed \nProcedure: main\nLine 2: " + shown + "\n");
  EXPECT_EQ(r.run.status, 10);
}

TEST(PreprocessorErrors, ThroughTheBinary) {
  expectReports({
      {"OPT PREPROCESS\nPROC main()\n#error 'stop \\d'\nENDPROC\n",
       {}, "ERROR: #error \nProcedure: main\nLine 3: #error 'stop \\d'\n", 3},
      {"OPT PREPROCESS\n#error stop\n", {}, "ERROR: string expected \nLine 2: #error stop\n", 2},
      {"OPT PREPROCESS\n#endif\n", {}, "ERROR: #endif without #if[(n)def] \nLine 2: #endif\n", 2},
      {"OPT PREPROCESS\n#else\n", {}, "ERROR: #else without #if[(n)def] \nLine 2: #else\n", 2},
      // A second branch after #else is refused.
      {"OPT PREPROCESS\n#ifdef X\n#else\n#elif A = 1\n#endif\n",
       {}, "ERROR: #elif without #if[(n)def] \nLine 4: #elif A = 1\n", 4},
      {"OPT PREPROCESS\n#ifdef\n#endif\n", {}, "ERROR: preprocessor symbol expected \nLine 2: #ifdef\n", 2},
      {"OPT PREPROCESS\n#if NOSUCH = 1\n#endif\n",
       {}, "ERROR: unknown preprocessor symbol \"NOSUCH\"\nLine 2: #if NOSUCH = 1\n", 2},
      {"OPT PREPROCESS\n#if V < 1\n#endif\n", {"DEFINE=V 1"}, "ERROR: preprocessor syntax \nLine 2: #if V < 1\n", 2},
      {"OPT PREPROCESS\n#define A 1\n#define A 2\n", {}, "ERROR: double declaration \"A\"\nLine 3: #define A 2\n", 3},
      // The source ends inside the condition: the line behind the end is
      // current, and it has no text.
      {"OPT PREPROCESS\n#ifdef X\nPROC main()\nENDPROC\n", {}, "ERROR: missing #endif \nLine 6: ???\n", 6},
      // Self-recursion ends in the error, not in a host stack overflow.
      {"OPT PREPROCESS\nM MACRO\n  M\nENDM\nPROC main()\n  M\nENDPROC\n",
       {}, "ERROR: excessive macro-recursion \"M\"\nProcedure: main\nLine 6:   M\n", 6},
      {"OPT PREPROCESS\n#define F(a) F(a)+1\nPROC main()\n  DEF x\n  x := F(1)\nENDPROC\n",
       {}, "ERROR: excessive macro-recursion \"F\"\nProcedure: main\nLine 5:   x := F(1)\n", 5},
      // Without the preprocessor a "#" is an item of its own.
      {"#warning 'x'\n", {}, "ERROR: statement does not compute \nLine 1: #warning 'x'\n", 1},
  });
}

TEST(ParserErrors, ThroughTheBinary) {
  expectReports({
      {"PROC main()\n  x := 1\nENDPROC\n", {}, "ERROR: unknown label \"x\"\nProcedure: main\nLine 2:   x := 1\n", 2},
      {"PROC main()\n  DEF a\n  a, zz := 1\nENDPROC\n",
       {}, "ERROR: unknown identifier \"zz\"\nProcedure: main\nLine 3:   a, zz := 1\n", 3},
      // The procedure being declared is the current one.
      {"PROC g(a=1, b)\nENDPROC\n", {}, "ERROR: syntax \nProcedure: g\nLine 1: PROC g(a=1, b)\n", 1},
      {"PROC main()\nENDPROC\nPROC main()\nENDPROC\n",
       {}, "ERROR: double declaration of procedure \"main\"\nProcedure: main\nLine 3: PROC main()\n", 3},
      {"PROC main()\n  PROC f()\nENDPROC\n", {}, "ERROR: scope \"PROC\"\nProcedure: main\nLine 2:   PROC f()\n", 2},
      {"ENDPROC\n", {}, "ERROR: scope \"ENDPROC\"\nLine 1: ENDPROC\n", 1},
      {"DEF a, a\n", {}, "ERROR: double declaration of global \"a\"\nLine 1: DEF a, a\n", 1},
      {"PROC main()\n  DEF a, a\nENDPROC\n",
       {}, "ERROR: double declaration of local \"a\"\nProcedure: main\nLine 2:   DEF a, a\n", 2},
      {"PROC main()\n  DEF v:VECTOR\nENDPROC\n",
       {}, "ERROR: illegal size of variable \"v\"\nProcedure: main\nLine 2:   DEF v:VECTOR\n", 2},
      {"PROC main()\n  DEF x\n  x := 1 / 0\nENDPROC\n",
       {}, "ERROR: division by zero \nProcedure: main\nLine 3:   x := 1 / 0\n", 3},
      {"PROC main()\n  WriteF()\nENDPROC\n",
       {}, "ERROR: too few parameters for function \"WriteF\"\nProcedure: main\nLine 2:   WriteF()\n", 2},
      // A continued statement is reported at the line where it went wrong.
      {"PROC main()\n  DEF x\n  x := 1 +\nENDPROC\n",
       {}, "ERROR: expression expected \nProcedure: main\nLine 4: ENDPROC\n", 4},
      {"PROC main()\n  FOR\nENDPROC\n", {}, "ERROR: variable expected \nProcedure: main\nLine 2:   FOR\n", 2},
      {"OPT FOO\n", {}, "ERROR: unknown OPT \"FOO\"\nLine 1: OPT FOO\n", 1},
      {"CONST A = 1\nCONST B = 2, A = 3\n",
       {}, "ERROR: double declaration of constant \"# 2\"\nLine 2: CONST B = 2, A = 3\n", 2},
      {"CONST low = 1\n", {}, "ERROR: lexical \"low\"\nLine 1: CONST low = 1\n", 1},
      {"OBJECT a\n  x, x\nENDOBJECT\n", {}, "ERROR: double declaration of member \"x\"\nLine 2:   x, x\n", 2},
      {"OBJECT a OF b\nENDOBJECT\n", {}, "ERROR: unknown object \"b\"\nLine 1: OBJECT a OF b\n", 1},
      {"PROC main()\n  DEF x\n  x := [1 2]\nENDPROC\n",
       {}, "ERROR: syntax error in immediate list \nProcedure: main\nLine 3:   x := [1 2]\n", 3},
      {"STATIC s = 5\n", {}, "ERROR: string or list expected for STATIC \nLine 1: STATIC s = 5\n", 1},
      {"PROC main()\n.x:\n.x:\nENDPROC\n",
       {}, "ERROR: double declaration of local label \"x\"\nProcedure: main\nLine 3: .x:\n", 3},
      // A pointer member resolves once the source is read, at the object's
      // line, whatever its size.
      {std::string(40000, '\n') + "OBJECT a\n  p:PTR TO nothing\nENDOBJECT\n",
       {}, "ERROR: unknown object \"nothing\"\nLine 40001: OBJECT a\n", 40001},
      // ERRLINE clamps a line above 255 to 255.
      {std::string(299, '\n') + "PROC main()\n  x := $\nENDPROC\n",
       {}, "ERROR: $ or % value failed \nProcedure: main\nLine 301:   x := $\n", 301},
  });
}

}  // namespace
