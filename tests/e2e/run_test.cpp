// Whole runs that get past parsing: how the target is chosen, the progress
// lines, the target line, #warning and SHOWCONDSYMS, and the phase at which
// a correct program stops today.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

using e2e::banner;
using e2e::compile;
using e2e::notBuiltLink;

const char* const program = "PROC main()\n  WriteF('hi\\n')\nENDPROC\n";

// The source lines plus the two line feeds that frame the text: the line
// that is current once the whole source has been read.
const std::string afterProgram = "Line 5: ???\n";

TEST(Run, ProgramReachesTheFirstPhaseNotBuilt) {
  auto r = compile(std::string("OPT MORPHOS\n") + program, {});
  EXPECT_EQ(r.run.out, banner +
                           "Lexical and syntax analysis..\n"
                           "Targeting MorphOS executable.\n" +
                           notBuiltLink + "Line 6: ???\n");
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 10);

  r = compile(std::string("OPT MORPHOS\n") + program, {"ERRLINE"});
  EXPECT_EQ(r.run.status, 6);

  // A module compile skips linking, compiles its code and stops at the
  // class tables.
  r = compile("OPT MODULE\nPROC f() IS 1\n", {"MORPHOS"});
  EXPECT_EQ(r.run.out, banner +
                           "Lexical and syntax analysis..\n"
                           "Targeting MorphOS module.\n"
                           "Parsing and generating..\n" +
                           e2e::notBuiltClassTables + "Line 4: ???\n");
  EXPECT_EQ(r.run.status, 10);

  // Nothing of a failed run is left behind.
  EXPECT_FALSE(std::filesystem::exists(r.dir + "/t"));
  EXPECT_FALSE(std::filesystem::exists(r.dir + "/t.m"));
}

// The statistics lines are printed under QUIET too; the item buffer counts
// the whole stream with its closing end item (nine items here) and its size
// is the pre-passed length rounded down to tens plus 40000.
TEST(Run, BufferStatistics) {
  auto r = compile(program, {"MORPHOS", "QUIET", "SHOWBUF"});
  const std::string stackLine = r.run.out.substr(0, r.run.out.find('\n') + 1);
  EXPECT_TRUE(stackLine.starts_with("Stack: ") && stackLine.ends_with(" bytes FIXED.\n")) << stackLine;
  EXPECT_EQ(r.run.out.substr(stackLine.size()), "Item buffer: 90 of 40040 bytes used.\n" + notBuiltLink + afterProgram);
}

TEST(Run, TargetLine) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {program, {"MORPHOS"}, "Targeting MorphOS executable.\n"},
      {program, {"POWERPC"}, "Targeting MorphOS executable.\n"},
      {program, {"AMIGAOS4"}, "Targeting AmigaOS4 executable.\n"},
      {std::string("OPT AMIGAOS4\n") + program, {}, "Targeting AmigaOS4 executable.\n"},
      // The command line wins over the source's OPT.
      {std::string("OPT AMIGAOS\n") + program, {"MORPHOS"}, "Targeting MorphOS executable.\n"},
      // The first target switch in the order MORPHOS, AMIGAOS, AMIGAOS4.
      {program, {"AMIGAOS4", "MORPHOS"}, "Targeting MorphOS executable.\n"},
      // Without a procedure the target module's __TARGET__ text is left out.
      {"DEF x\n", {"MORPHOS"}, "Targeting executable.\n"},
      // Without the target module there is no __TARGET__ either (a target
      // switch on the command line would load it before the OPT is read).
      {std::string("OPT MORPHOS, ___NOTARGETMOD\n") + program, {}, "Targeting executable.\n"},
      {std::string("OPT OSVERSION=50\n") + program, {"MORPHOS"}, "Targeting MorphOS executable, osversion 50.\n"},
  };
  for (const Case& c : cases) {
    auto r = compile(c.source, c.args);
    EXPECT_EQ(r.run.out.substr(0, banner.size()), banner);
    std::string rest = r.run.out.substr(std::min(banner.size(), r.run.out.size()));
    EXPECT_EQ(rest.substr(0, rest.find('\n') + 1), "Lexical and syntax analysis..\n") << c.source;
    rest = rest.substr(rest.find('\n') + 1);
    EXPECT_EQ(rest.substr(0, rest.find('\n') + 1), c.line) << c.source;
    EXPECT_NE(rest.find(notBuiltLink), std::string::npos) << rest;
    EXPECT_EQ(r.run.status, 10);
  }
}

TEST(Run, NoTarget) {
  struct Case {
    std::string source;
    std::string report;
    int line;
  };
  const Case cases[] = {
      {program, "ERROR: no target defined \nLine 1: PROC main()\n", 1},
      {"DEF x\n", "ERROR: no target defined \nLine 1: DEF x\n", 1},
      // Nothing sets the target up early: it happens after tokenising.
      {"", "ERROR: no target defined \nLine 2: ???\n", 2},
      {"CONST A = 1\n", "ERROR: no target defined \nLine 3: ???\n", 3},
  };
  for (const Case& c : cases) {
    auto r = compile(c.source, {"QUIET"});
    EXPECT_EQ(r.run.out, c.report) << c.source;
    EXPECT_EQ(r.run.status, 10);
    r = compile(c.source, {"QUIET", "ERRLINE"});
    EXPECT_EQ(r.run.status, c.line) << c.source;
  }
}

TEST(Run, AmigaOsProgramReachesTheLinkerAsMorphOsDoes) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"AMIGAOS"}, {"AMIGAOS", "AMIGAOS4"}}) {
    auto r = compile(program, args);
    EXPECT_EQ(r.run.out, banner + "Lexical and syntax analysis..\nTargeting AmigaOS executable.\n" + notBuiltLink +
                             afterProgram);
    EXPECT_EQ(r.run.status, 10);
  }
  auto r = compile(std::string("OPT AMIGAOS\n") + program, {"QUIET"});
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 6: ???\n");
  EXPECT_EQ(r.run.status, 10);
}

TEST(Run, WarningDirectiveIsPrintedAtOnceWhateverQuietAndNoWarnSay) {
  const std::string source =
      "OPT PREPROCESS\n#warning 'careful \\d'\n#ifdef A\n#endif\nPROC main()\nENDPROC\n";
  const std::string warning = "#warning at line 2: 'careful %ld'\n";
  auto r = compile(source, {"MORPHOS"});
  EXPECT_EQ(r.run.out, banner +
                           "Lexical and syntax analysis..\n"
                           "+Preprocessing..\n" +
                           warning + "Targeting MorphOS executable.\n" + notBuiltLink + "Line 8: ???\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"MORPHOS", "QUIET"}, {"MORPHOS", "QUIET", "NOWARN"}, {"MORPHOS", "NOWARN", "QUIET"}}) {
    r = compile(source, args);
    EXPECT_EQ(r.run.out, warning + notBuiltLink + "Line 8: ???\n") << args.back();
    EXPECT_EQ(r.run.status, 10);
  }
  // Skipped text prints nothing.
  r = compile("OPT PREPROCESS\n#ifdef NOSUCH\n#warning 'no'\n#endif\nPROC main()\nENDPROC\n", {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 8: ???\n");
}

// The tested symbols are listed after a successful compile only; a compile
// that stops early (as every compile does until code generation lands)
// lists nothing.
TEST(Run, ConditionalSymbolsAreNotListedAfterAFailure) {
  const std::string source =
      "OPT PREPROCESS\n#ifdef A\n#endif\n#ifndef B\n#endif\n#ifdef A\n#endif\nPROC main()\nENDPROC\n";
  auto r = compile(source, {"MORPHOS", "QUIET", "SHOWCONDSYMS"});
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 11: ???\n");
  EXPECT_EQ(r.run.status, 10);
  r = compile(source + "#error 'stop'\n", {"MORPHOS", "QUIET", "SHOWCONDSYMS"});
  EXPECT_EQ(r.run.out, "ERROR: #error \nLine 10: #error 'stop'\n");
}

TEST(Run, DefineArgumentEntersEverySymbol) {
  // Each branch that is not taken would stop the compile with #error.
  const std::string source =
      "OPT PREPROCESS\n"
      "#if A = 1\n#else\n#error 'A'\n#endif\n"
      "#if B = 2\n#else\n#error 'B'\n#endif\n"
      "#ifdef C\n#error 'C'\n#endif\n"
      "PROC main()\nENDPROC\n";
  auto r = compile(source, {"MORPHOS", "QUIET", "DEFINE=A 1;B 2"});
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 16: ???\n");
  r = compile(source, {"MORPHOS", "QUIET", "DEFINE", "A 1;B 3"});
  EXPECT_EQ(r.run.out, "ERROR: #error \nLine 8: #error 'B'\n");
}

// An object of the source is one of the source on any line (line 0 marks
// an object read from a module, and 65536 must not look like it).
TEST(Run, MethodsOfAnObjectFarDownInTheSource) {
  auto r = compile(std::string(65535, '\n') + "OBJECT a\n  x\nENDOBJECT\nPROC m() OF a IS 0\n", {"MORPHOS", "QUIET"});
  // The method tables are built at each object's line.
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 65536: OBJECT a\n");
}

// Large statements go through the whole front end (the sanitizer build
// runs the same binary).
TEST(Run, VeryLongStatementsAndLiterals) {
  std::string list;
  for (int i = 0; i < 5000; ++i) {
    if (i) list += ',';
    list += std::to_string(i);
  }
  const std::string source = "PROC main()\n  DEF x\n  x := [" + list + "]\n  WriteF('" +
                             std::string(100000, 'a') + "' +\n    '" + std::string(70000, 'b') +
                             "')\nENDPROC\n";
  auto r = compile(source, {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, notBuiltLink + "Line 8: ???\n");
  EXPECT_EQ(r.run.err, "");
  // An error behind them is still reported at its own line.
  r = compile(source + "x := $\n", {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, "ERROR: $ or % value failed \nLine 7: x := $\n");
}

// Work and memory grow with the length of a statement, not with its length
// times its depth: an immediate list of 32,000 IF expressions, and IF
// expressions, substatements and loops nested to the deepest level the
// compiler takes (and far beyond it, which ends at the nesting limit). The
// bounds are generous for a loaded machine and a sanitizer build; work that
// grows with the square of the length takes many times longer.
TEST(Run, LongAndDeeplyNestedStatementsCostTheirLength) {
  const double cpuLimit = 8.0;
  const long memoryLimitKb = 400 * 1024;
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  std::string ifs;
  for (int i = 0; i < 32000; ++i) ifs += i ? ", IF a THEN 1 ELSE 2" : "IF a THEN 1 ELSE 2";
  const std::string head = "PROC main()\n  DEF x, a, i\n  ";
  const std::string stackOut = "INTERNAL ERROR: Ran out of stack! Please notify author.\n";
  const struct {
    const char* what;
    std::string statement;
    std::string out;
  } cases[] = {
      {"32,000 IF expressions", "x := [" + ifs + "]", notBuiltLink + "Line 6: ???\n"},
      {"nested IF expressions", "x := " + repeat("IF a THEN ", 990) + "1" + repeat(" ELSE 2", 990),
       notBuiltLink + "Line 6: ???\n"},
      {"nested IF substatements", repeat("IF a THEN ", 990) + "NOP", notBuiltLink + "Line 6: ???\n"},
      {"nested FOR loops", repeat("FOR i := 1 TO 2 DO ", 990) + "NOP", notBuiltLink + "Line 6: ???\n"},
      {"nested WHILE loops", repeat("WHILE a DO ", 990) + "NOP", notBuiltLink + "Line 6: ???\n"},
      {"10,000 nested FOR loops", repeat("FOR i := 1 TO 2 DO ", 10000) + "NOP", stackOut},
      {"10,000 nested IF expressions", "x := " + repeat("IF a THEN ", 10000) + "1" + repeat(" ELSE 2", 10000),
       stackOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = compile(head + c.statement + "\nENDPROC\n", {"MORPHOS", "QUIET"});
    EXPECT_EQ(r.run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(r.run.status, 10);
    EXPECT_LT(r.run.cpuSeconds, cpuLimit);
    EXPECT_LT(r.run.maxRssKb, memoryLimitKb);
  }
}

}  // namespace
