// qel as a user runs it: exact output and exit status of whole runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/subprocess.h"

namespace {

using qeltest::runProgram;

const std::string banner =
    "QEL 2.3.1 WIP (MorphOS,PPC) a compiler for AmigaOS, AmigaOS4 and MorphOS.\n"
    "QEL 2.3.1 WIP MorphOS,PPC.\n";

bool exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(Run, NoArgumentsIsInvalid) {
  auto r = runProgram(QEL_BINARY, {});
  EXPECT_EQ(r.out, "ERROR: Invalid arguments.\n");
  EXPECT_EQ(r.status, 10);
}

TEST(Run, CommandLinesThatDoNotFitTheTemplate) {
  const std::vector<std::vector<std::string>> lines = {
      {"a.e", "b.e"},              // a word left over
      {"a.e", "REG=x"},            // not a number
      {"a.e", "EXENAME"},          // keyword without its text
      {"a.e", "ERRLINE", "extra"}, // ERRLINE never applies to a failed command line
      {"a.e", "DESTDIR=" + std::string(257, 'd')},  // longer than its global
  };
  for (const auto& args : lines) {
    auto r = runProgram(QEL_BINARY, args);
    EXPECT_EQ(r.out, "ERROR: Invalid arguments.\n") << args.back();
    EXPECT_EQ(r.status, 10) << args.back();
  }
}

// A lone "?" shows the template and reads the command line from standard
// input; a word in double quotes there is never a keyword.
TEST(Run, QuestionMarkAsksForTheArguments) {
  std::string dir = qeltest::makeTempDir("driver_ask");
  const std::string prompt =
      "SOURCE/A,NIL=NILCHECK/S,HOLD/S,WBTOFRONT/S,OPTI/S,LARGE/S,SHOWFNAME/S,NOWARN/S,VAR=VARDEBUG/S,"
      "LINE=LINEDEBUG/S,SYM=SYMBOLHUNK/S,ICA=IGNORECACHE/S,NODEFMODS/S,SHOWBUF/S,REG=NUMREGALLOC/N,"
      "FREG=NUMFREGALLOC/N,TOADDR/N,ABSOLUTE/N,MDIR=MODULEDIR/K,DEFINE/K,DDIR=DESTDIR/K,QUIET/S,EXENAME/K,"
      "MODNAME/K,STEP=STEPDEBUG/S,POWERPC/S,MORPHOS/S,AMIGAOS/S,SHOWARGS/S,AMIGAOS4/S,OUTFORMAT/K,"
      "SHOWCONDSYMS/S,ERRLINE/S,VARFILL/N: ";
  const struct {
    std::string line;
    std::string out;
  } cases[] = {
      {"foo QUIET SHOWARGS\n", prompt + "Arguments: \"foo QUIET SHOWARGS\"\nERROR: Unable to open file \"foo.e\".\n"},
      {"\"QUIET\" QUIET", prompt + "ERROR: Unable to open file \"QUIET.e\".\n"},
      {"\"my prog\" QUIET SHOWFNAME\n", prompt + "-> my prog.e\nERROR: Unable to open file \"my prog.e\".\n"},
      {"foo REG=x ERRLINE\n", prompt + "ERROR: Invalid arguments.\n"},
      {"\n", prompt + "ERROR: Invalid arguments.\n"},
      {"", prompt + "ERROR: Invalid arguments.\n"},  // no line at all
  };
  for (const auto& c : cases) {
    auto r = runProgram(QEL_BINARY, {"?"}, dir, c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.status, 10) << c.line;
  }
}

TEST(Run, ShowLinesAndQuiet) {
  std::string dir = qeltest::makeTempDir("driver_show");
  auto r = runProgram(QEL_BINARY, {"foo.e", "SHOWARGS", "SHOWFNAME"}, dir);
  EXPECT_EQ(r.out, banner +
                       "Arguments: \"foo.e SHOWARGS SHOWFNAME\"\n"
                       "-> foo.e\n"
                       "ERROR: Unable to open file \"foo.e\".\n");
  EXPECT_EQ(r.status, 10);

  // QUIET drops the banner only; the SHOW lines and the error stay.
  r = runProgram(QEL_BINARY, {"foo", "QUIET", "SHOWFNAME"}, dir);
  EXPECT_EQ(r.out, "-> foo.e\nERROR: Unable to open file \"foo.e\".\n");
}

TEST(Run, MissingSourceWithAndWithoutErrLine) {
  std::string dir = qeltest::makeTempDir("driver_missing");
  auto r = runProgram(QEL_BINARY, {"nothere", "QUIET"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"nothere.e\".\n");
  EXPECT_EQ(r.status, 10);
  r = runProgram(QEL_BINARY, {"nothere", "QUIET", "ERRLINE"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"nothere.e\".\n");
  EXPECT_EQ(r.status, 255);  // no line is current, and a failure never exits 0

  // A directory of the source's name cannot be opened as a file either.
  std::filesystem::create_directory(dir + "/adir.e");
  r = runProgram(QEL_BINARY, {"adir", "QUIET"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"adir.e\".\n");
  EXPECT_EQ(r.status, 10);
}

// A failed compile deletes only what it opened for writing. The output is
// written last, so a compile that fails even in its last statement leaves
// every file that sits at an output path (the executable's, the module's,
// both for a LIBRARY) as it was, whatever it holds, in every mode, also in
// a DESTDIR and also when the run fails before it knows its mode.
TEST(Run, FailureKeepsEveryFileItDidNotWrite) {
  const struct {
    const char* what;
    std::string bytes;
  } contents[] = {
      {"module", std::string("\0\0\0\0\0\0\0\0QELM\0\0\0\xA0", 16)},
      {"older-format module", "EMOD\0\0\0\0"},
      {"hunk object", std::string("\x00\x00\x03\xE7\0\0\0\0", 8)},
      {"hunk executable", std::string("\x00\x00\x03\xF3\0\0\0\0", 8)},
      {"unrelated file", "notes\n"},
  };
  // The last statement names a variable that is not declared.
  const std::string unknownX = "ERROR: unknown label \"x\"\n";
  const struct {
    const char* mode;
    std::string source;
    std::vector<std::string> args;
    std::string stop;
  } modes[] = {
      {"program", "PROC main()\n  WriteF('hi')\n  x := 1\nENDPROC\n", {"MORPHOS"}, unknownX},
      {"module", "OPT MODULE\nEXPORT PROC f()\n  WriteF('hi')\n  x := 1\nENDPROC\n", {"MORPHOS"}, unknownX},
      {"library", "LIBRARY 'my.library', 1, 0, 'my 1.0' IS f\nPROC f()\nENDPROC\nPROC main()\n  x := 1\nENDPROC\n",
       {"MORPHOS"}, unknownX},
      {"no target", "PROC main()\nENDPROC\n", {"NODEFMODS"}, "ERROR: no target defined \n"},
  };
  for (const auto& m : modes) {
    for (const auto& c : contents) {
      for (const char* destDir : {"", "out"}) {
        SCOPED_TRACE(std::string(m.mode) + ", " + c.what + (*destDir ? ", DESTDIR" : ""));
        std::string dir = qeltest::makeTempDir("driver_keep");
        std::string outDir = *destDir ? dir + "/" + destDir : dir;
        std::filesystem::create_directories(outDir);
        qeltest::writeFile(dir + "/prog.e", m.source);
        qeltest::writeFile(outDir + "/prog", c.bytes);
        qeltest::writeFile(outDir + "/prog.m", c.bytes);
        std::vector<std::string> args{"prog", "QUIET"};
        args.insert(args.end(), m.args.begin(), m.args.end());
        if (*destDir) args.push_back(std::string("DESTDIR=") + destDir);
        auto r = runProgram(QEL_BINARY, args, dir);
        EXPECT_EQ(r.out.substr(0, m.stop.size()), m.stop);
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(qeltest::readFile(outDir + "/prog"), c.bytes);
        EXPECT_EQ(qeltest::readFile(outDir + "/prog.m"), c.bytes);
        EXPECT_EQ(qeltest::readFile(dir + "/prog.e"), m.source);
      }
    }
  }
}

// A module named as the source by mistake: "mods/mine.m.e" cannot be
// opened, and "mods/mine.m", at the would-be executable's path, stays.
TEST(Run, ModuleNamedAsTheSourceStays) {
  std::string dir = qeltest::makeTempDir("driver_delete");
  std::filesystem::create_directory(dir + "/mods");
  const std::string module("\0\0\0\0\0\0\0\0QELM\0\0\0\xA0", 16);
  qeltest::writeFile(dir + "/mods/mine.m", module);
  auto r = runProgram(QEL_BINARY, {"mods/mine.m", "QUIET"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"mods/mine.m.e\".\n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(qeltest::readFile(dir + "/mods/mine.m"), module);
}

TEST(Run, FailureKeepsUserFilesNamedLikeTheOutput) {
  std::string dir = qeltest::makeTempDir("driver_keep");
  // "Foo.E" names the source "Foo.E.e"; the user's text file "Foo.E" is the
  // would-be executable's name and must survive the failure.
  qeltest::writeFile(dir + "/Foo.E", "PROC main()\nENDPROC\n");
  auto r = runProgram(QEL_BINARY, {"Foo.E", "QUIET"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"Foo.E.e\".\n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(qeltest::readFile(dir + "/Foo.E"), "PROC main()\nENDPROC\n");

  // A failed command line deletes nothing at all.
  const std::string hunk("\x00\x00\x03\xF3", 4);
  qeltest::writeFile(dir + "/prog", hunk);
  r = runProgram(QEL_BINARY, {"prog", "REG=many"}, dir);
  EXPECT_EQ(r.status, 10);
  EXPECT_TRUE(exists(dir + "/prog"));
}

}  // namespace
