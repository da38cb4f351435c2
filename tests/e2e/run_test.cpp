// Whole runs that get past parsing: how the target is chosen, the progress
// lines, the target line, #warning and SHOWCONDSYMS, and the final message
// of a compile that wrote its executable, which then runs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

using e2e::banner;
using e2e::compile;
using e2e::maskSeconds;
using e2e::runExecutable;
using e2e::writtenMessage;

const char* const program = "PROC main()\n  WriteF('hi\\n')\nENDPROC\n";

TEST(Run, ProgramIsWrittenAndRuns) {
  auto r = compile(std::string("OPT MORPHOS\n") + program, {});
  EXPECT_EQ(maskSeconds(r.run.out), banner +
                                        "Lexical and syntax analysis..\n"
                                        "Targeting MorphOS executable.\n"
                                        "Parsing and generating..\n" +
                                        writtenMessage(r.dir + "/t"));
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_FALSE(std::filesystem::exists(r.dir + "/t.m"));
  auto ran = runExecutable(r.dir + "/t");
  EXPECT_EQ(ran.out, "hi\n") << ran.err;
  EXPECT_EQ(ran.status, 0);

  // ERRLINE changes only the code of a failure.
  r = compile(std::string("OPT MORPHOS\n") + program, {"ERRLINE"});
  EXPECT_EQ(r.run.status, 0);

  // A module compile skips linking and writes the module; the final
  // message counts its bytes.
  r = compile("OPT MODULE\nPROC f() IS 1\n", {"MORPHOS"});
  EXPECT_EQ(maskSeconds(r.run.out), banner +
                                        "Lexical and syntax analysis..\n"
                                        "Targeting MorphOS module.\n"
                                        "Parsing and generating..\n"
                                        "Unreferenced: f \n" +
                                        writtenMessage(r.dir + "/t.m"));
  EXPECT_EQ(r.run.status, 0);
  EXPECT_FALSE(std::filesystem::exists(r.dir + "/t"));

  // Nothing of a failed run is left behind, also when it fails in the last
  // statement.
  for (const char* source : {"OPT MORPHOS\nPROC main()\n  WriteF('hi')\n  x := 1\nENDPROC\n",
                             "OPT MORPHOS, MODULE\nPROC f()\n  x := 1\nENDPROC\n"}) {
    r = compile(source, {"QUIET"});
    EXPECT_TRUE(r.run.out.starts_with("ERROR: unknown label \"x\"\n")) << r.run.out;
    EXPECT_EQ(r.run.status, 10);
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/t")) << source;
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/t.m")) << source;
  }
}

// The statistics lines are printed under QUIET too; the item buffer counts
// the whole stream with its closing end item (nine items here) and its size
// is the pre-passed length rounded down to tens plus 40000. The code buffer
// holds what was generated, the out buffer the whole file.
TEST(Run, BufferStatistics) {
  auto r = compile(program, {"MORPHOS", "QUIET", "SHOWBUF"});
  EXPECT_EQ(r.run.status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.run.out.size();) {
    size_t end = r.run.out.find('\n', at);
    if (end == std::string::npos) end = r.run.out.size() - 1;
    lines.push_back(r.run.out.substr(at, end + 1 - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << r.run.out;
  EXPECT_TRUE(lines[0].starts_with("Stack: ") && lines[0].ends_with(" bytes FIXED.\n")) << lines[0];
  EXPECT_EQ(lines[1], "Item buffer: 90 of 40040 bytes used.\n");
  long used = 0, size = 0;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "Code buffer: %ld of %ld bytes used.\n", &used, &size), 2) << lines[2];
  EXPECT_GT(used, 0);
  EXPECT_LE(used, size);
  ASSERT_EQ(std::sscanf(lines[3].c_str(), "Out buffer: %ld of %ld bytes used\n", &used, &size), 2) << lines[3];
  EXPECT_EQ(used, static_cast<long>(std::filesystem::file_size(r.dir + "/t")));
  EXPECT_LE(used, size);
  EXPECT_EQ(runExecutable(r.dir + "/t").out, "hi\n");
}

TEST(Run, TargetLine) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    std::string line;
    std::string end = {};       // the output behind the phase line of a failure
    std::string warnings = {};  // in front of the final message of a success
  };
  const Case cases[] = {
      {program, {"MORPHOS"}, "Targeting MorphOS executable.\n"},
      {program, {"POWERPC"}, "Targeting MorphOS executable.\n"},
      {program, {"AMIGAOS4"}, "Targeting AmigaOS4 executable.\n"},
      {std::string("OPT AMIGAOS4\n") + program, {}, "Targeting AmigaOS4 executable.\n"},
      // The command line wins over the source's OPT.
      {std::string("OPT AMIGAOS\n") + program, {"MORPHOS"}, "Targeting MorphOS executable.\n", "",
       "Warning: target OPTion overridden   \n"},
      // The first target switch in the order MORPHOS, AMIGAOS, AMIGAOS4.
      {program, {"AMIGAOS4", "MORPHOS"}, "Targeting MorphOS executable.\n"},
      // Without a procedure the target module's __TARGET__ text is left out
      // (and there is no main to run).
      {"DEF x\n", {"MORPHOS"}, "Targeting executable.\n", "ERROR: \"main\" not found \nLine 3: ???\n"},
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
    rest = rest.substr(rest.find('\n') + 1);
    EXPECT_EQ(maskSeconds(rest), "Parsing and generating..\n" + (c.end.empty() ? c.warnings + writtenMessage(r.dir + "/t") : c.end))
        << c.source;
    EXPECT_EQ(r.run.status, c.end.empty() ? 0 : 10) << c.source;
    if (c.end.empty()) {
      EXPECT_EQ(runExecutable(r.dir + "/t").out, "hi\n") << c.source;
    }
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

// AMIGAOS on the command line, alone or before another target, and OPT
// AMIGAOS in the source all write a hunk executable that runs.
TEST(Run, AmigaOsProgramIsWrittenAndRuns) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"AMIGAOS"}, {"AMIGAOS", "AMIGAOS4"}}) {
    auto r = compile(program, args);
    EXPECT_EQ(maskSeconds(r.run.out), banner +
                                          "Lexical and syntax analysis..\n"
                                          "Targeting AmigaOS executable.\n"
                                          "Parsing and generating..\n" +
                                          writtenMessage(r.dir + "/t"));
    EXPECT_EQ(r.run.status, 0);
    auto ran = runExecutable(r.dir + "/t");
    EXPECT_EQ(ran.out, "hi\n") << ran.err;
    EXPECT_EQ(ran.status, 0);
  }
  auto r = compile(std::string("OPT AMIGAOS\n") + program, {"QUIET"});
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(runExecutable(r.dir + "/t").out, "hi\n");
}

TEST(Run, WarningDirectiveIsPrintedAtOnceWhateverQuietAndNoWarnSay) {
  const std::string source =
      "OPT PREPROCESS\n#warning 'careful \\d'\n#ifdef A\n#endif\nPROC main()\nENDPROC\n";
  const std::string warning = "#warning at line 2: 'careful %ld'\n";
  auto r = compile(source, {"MORPHOS"});
  EXPECT_EQ(maskSeconds(r.run.out), banner +
                                        "Lexical and syntax analysis..\n"
                                        "+Preprocessing..\n" +
                                        warning + "Targeting MorphOS executable.\nParsing and generating..\n" +
                                        writtenMessage(r.dir + "/t"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"MORPHOS", "QUIET"}, {"MORPHOS", "QUIET", "NOWARN"}, {"MORPHOS", "NOWARN", "QUIET"}}) {
    r = compile(source, args);
    EXPECT_EQ(r.run.out, warning) << args.back();
    EXPECT_EQ(r.run.status, 0);
  }
  // Skipped text prints nothing.
  r = compile("OPT PREPROCESS\n#ifdef NOSUCH\n#warning 'no'\n#endif\nPROC main()\nENDPROC\n", {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.status, 0);
}

// The tested symbols are listed after a successful compile only, each
// once; a compile that fails lists nothing, also when it fails in the code
// of its last statement.
TEST(Run, ConditionalSymbolsAreNotListedAfterAFailure) {
  const std::string source =
      "OPT PREPROCESS\n#ifdef A\n#endif\n#ifndef B\n#endif\n#ifdef A\n#endif\nPROC main()\nENDPROC\n";
  auto r = compile(source, {"MORPHOS", "QUIET", "SHOWCONDSYMS"});
  EXPECT_EQ(r.run.out, "Conditional symbols: B, A  \n");
  EXPECT_EQ(r.run.status, 0);
  r = compile(source + "#error 'stop'\n", {"MORPHOS", "QUIET", "SHOWCONDSYMS"});
  EXPECT_EQ(r.run.out, "ERROR: #error \nLine 10: #error 'stop'\n");
  r = compile("OPT PREPROCESS\n#ifdef A\n#endif\nPROC main()\n  x := 1\nENDPROC\n", {"MORPHOS", "QUIET", "SHOWCONDSYMS"});
  EXPECT_TRUE(r.run.out.starts_with("ERROR: unknown label \"x\"\n")) << r.run.out;
  EXPECT_EQ(r.run.out.find("Conditional symbols"), std::string::npos) << r.run.out;
  EXPECT_EQ(r.run.status, 10);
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
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.status, 0);
  r = compile(source, {"MORPHOS", "QUIET", "DEFINE", "A 1;B 3"});
  EXPECT_EQ(r.run.out, "ERROR: #error \nLine 8: #error 'B'\n");
}

// An object of the source is one of the source on any line (line 0 marks
// an object read from a module, and 65536 must not look like it): its
// method is compiled and called.
TEST(Run, MethodsOfAnObjectFarDownInTheSource) {
  auto r = compile(std::string(65535, '\n') +
                       "OBJECT a\n  x\nENDOBJECT\nPROC m() OF a IS self.x + 1\n"
                       "PROC main()\n  DEF p:PTR TO a\n  NEW p\n  p.x := 41\n  WriteF('\\d\\n', p.m())\nENDPROC\n",
                   {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.status, 0);
  auto ran = runExecutable(r.dir + "/t");
  EXPECT_EQ(ran.out, "42\n") << ran.err;
  EXPECT_EQ(ran.status, 0);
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
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  // A literal holds up to 16,000 characters. The formatting functions
  // format into the bottom of the stack, which must hold the text.
  r = compile("OPT STACK=100000\n" + source, {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.status, 0);
  auto ran = runExecutable(r.dir + "/t");
  EXPECT_EQ(ran.out, std::string(16000, 'a')) << ran.err;
  EXPECT_EQ(ran.status, 0);
  // An error behind them is still reported at its own line.
  r = compile(source + "x := $\n", {"MORPHOS", "QUIET"});
  EXPECT_EQ(r.run.out, "ERROR: $ or % value failed \nLine 7: x := $\n");
}

// A formatted text longer than the free part of the stack, where the
// formatting functions work, is cut at the stack's reserve; the frames above
// stay intact, so the program goes on and returns its own code.
TEST(Run, FormattedTextLongerThanTheStackIsCut) {
  const std::string text(16000, 'a');
  const std::string source = "DEF s[20000]:STRING\n"
                             "PROC main()\n"
                             "  DEF n\n"
                             "  n := WriteF('" + text + "')\n"
                             "  StringF(s, '" + text + "')\n"
                             "  WriteF('\\nafter \\d \\d\\n', n, EstrLen(s))\n"
                             "ENDPROC 5\n";
  for (const char* target : {"MORPHOS", "AMIGAOS4", "AMIGAOS"}) {
    SCOPED_TRACE(target);
    auto r = compile(source, {target, "QUIET"});
    ASSERT_EQ(r.run.status, 0) << r.run.out;
    auto ran = runExecutable(r.dir + "/t");
    EXPECT_EQ(ran.status, 5) << ran.err;
    size_t n = ran.out.find_first_not_of('a');
    ASSERT_NE(n, std::string::npos) << ran.err;
    // The default stack is the program's need plus 16000 (68k: 10000),
    // less the stack's reserve; StringF's text is cut where its own call
    // leaves the stack.
    unsigned written = 0, copied = 0;
    char end = 0;
    ASSERT_EQ(std::sscanf(ran.out.c_str() + n, "\nafter %u %u%c", &written, &copied, &end), 3) << ran.out.substr(n);
    EXPECT_EQ(end, '\n');
    EXPECT_EQ(written, n);
    for (size_t length : {n, size_t{copied}}) {
      EXPECT_GT(length, std::string(target) == "AMIGAOS" ? 9000u : 14000u);
      EXPECT_LT(length, 16000u);
    }
  }
}

// Work and memory grow with the length of a statement, not with its length
// times its depth: an immediate list of 32,000 IF expressions, and IF
// expressions, substatements and loops nested to the deepest level the
// compiler takes (and far beyond it, which ends at the nesting limit). The
// bounds are generous for a loaded machine and a sanitizer build; work that
// grows with the square of the length takes many times longer. The program
// of the long list (about 900 KB of code) also runs.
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
    std::string out;  // the output, or its beginning for a failure
    int status;
    bool run = false;  // the program is run too
  } cases[] = {
      {"32,000 IF expressions", "x := [" + ifs + "]", "Unreferenced: i \n", 0, true},
      {"nested IF expressions", "x := " + repeat("IF a THEN ", 990) + "1" + repeat(" ELSE 2", 990),
       "Unreferenced: i \n", 0},
      {"nested IF substatements", repeat("IF a THEN ", 990) + "NOP", "Unreferenced: x,i \n", 0},
      // The outermost loop's conditional branch spans more than the 32K a
      // PowerPC bc reaches: the whole compile ran when patchRefs finds it.
      {"nested FOR loops", repeat("FOR i := 1 TO 2 DO ", 990) + "NOP", "ERROR: too large distance \nLine 6: ???\n", 10},
      {"nested WHILE loops", repeat("WHILE a DO ", 990) + "NOP", "Unreferenced: x,i \n", 0},
      {"10,000 nested FOR loops", repeat("FOR i := 1 TO 2 DO ", 10000) + "NOP", stackOut, 10},
      {"10,000 nested IF expressions", "x := " + repeat("IF a THEN ", 10000) + "1" + repeat(" ELSE 2", 10000),
       stackOut, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = compile(head + c.statement + "\nENDPROC\n", {"MORPHOS", "QUIET"});
    if (c.status == 0)
      EXPECT_EQ(r.run.out, c.out);
    else
      EXPECT_EQ(r.run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(r.run.status, c.status);
    EXPECT_LT(r.run.cpuSeconds, cpuLimit);
    EXPECT_LT(r.run.maxRssKb, memoryLimitKb);
    if (c.run) {
      auto ran = runExecutable(r.dir + "/t");
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.status, 0) << ran.err;
    }
  }
}

}  // namespace
