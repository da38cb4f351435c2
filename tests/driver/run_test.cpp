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

// A failed compile removes the stale executable it would have replaced, but
// nothing else: not the source, not a module of the same name.
TEST(Run, FailureDeletesOnlyTheStaleOutputOfItsMode) {
  std::string dir = qeltest::makeTempDir("driver_delete");
  const std::string hunk("\x00\x00\x03\xF3\x00\x00\x00\x00", 8);
  qeltest::writeFile(dir + "/prog.e", "");  // no target: the compile fails
  qeltest::writeFile(dir + "/prog", hunk);
  // A real module of the same name: it survives because of the mode alone.
  qeltest::writeFile(dir + "/prog.m", std::string("\0\0\0\0\0\0\0\0QELM\0\0\0\xA0", 16));
  auto r = runProgram(QEL_BINARY, {"prog", "QUIET"}, dir);
  EXPECT_EQ(r.status, 10) << r.out;
  EXPECT_FALSE(exists(dir + "/prog"));
  EXPECT_TRUE(exists(dir + "/prog.e"));
  EXPECT_TRUE(exists(dir + "/prog.m"));

  // Into a DESTDIR without its separator.
  std::filesystem::create_directory(dir + "/out");
  qeltest::writeFile(dir + "/out/prog", hunk);
  r = runProgram(QEL_BINARY, {"prog", "QUIET", "DESTDIR=out"}, dir);
  EXPECT_EQ(r.status, 10);
  EXPECT_FALSE(exists(dir + "/out/prog"));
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
