// The module search path: splitting directory lists, the order of the
// three sources and reading a target's variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "common/compiler_test.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace {

using qel::names;

// Checks how the module search path in names.moduleDirList is built from text. addModuleDirs
// splits a list and puts each directory in front, so the last one named is searched first, and
// what it drops is noted as a warning. addTargetModuleDirs feeds it from the command line, the OPT
// setting and the environment variable of the chosen target, which readEnvVar fetches.
std::vector<std::string> warnings() {
  std::vector<std::string> texts;
  for (qel::WarningEntry* w = qel::reportState.warningList; w; w = w->next) texts.emplace_back(w->text);
  return texts;
}

class ModuleDirs : public qeltest::CompilerTest {};

TEST_F(ModuleDirs, SplitsBlankSeparatedLists) {
  // A blank ends a directory only after a colon or slash; otherwise it is part of the name. So
  // "Work:My Modules/" is one directory, while "Work:Modules Extra" runs to the end unfinished and
  // is dropped whole, with one warning.
  const std::string dropped = "module directory ignored (no final : or /) ";
  struct Case {
    // A std::string because one case has a NUL inside, given with its length of 5; the list ends
    // there and "B:" is not seen.
    std::string text;
    std::list<std::string> dirs;  // the search order, first searched first
    std::vector<std::string> warnings;
  } cases[] = {
      {"Work:Modules/ Extra:", {"Extra:", "Work:Modules/"}, {}},
      {"Work:Modules", {}, {dropped + "\"Work:Modules\""}},
      {"Work:My Modules/", {"Work:My Modules/"}, {}},
      {"Work:My Big Modules/ X:", {"X:", "Work:My Big Modules/"}, {}},
      // Two blanks end an unfinished word: it is dropped, the next one stays.
      {"Work:Modules  Extra:", {"Extra:"}, {dropped + "\"Work:Modules\""}},
      {"Work:Modules Extra", {}, {dropped + "\"Work:Modules Extra\""}},
      {"Work:Modules ", {}, {dropped + "\"Work:Modules\""}},
      {" Work:Modules/", {}, {"module directories after a leading blank ignored \"Work:Modules/\""}},
      {"A: B/\tC:\n", {"C:", "B/", "A:"}, {}},
      {"qelmodules: qelmodules:amigaos4/", {"qelmodules:amigaos4/", "qelmodules:"}, {}},
      // Bytes above 0x7f belong to words.
      {"W\xc3\xb6rk:M\xc3\xb6" "d/", {"W\xc3\xb6rk:M\xc3\xb6" "d/"}, {}},
      {std::string("A:\0B:", 5), {"A:"}, {}},
      {"", {}, {}},
      {"   ", {}, {}},
  };
  for (const Case& c : cases) {
    // Directories and warnings both pile up, so each case needs a fresh state.
    qel::resetCompilerState();
    qel::addModuleDirs(c.text);
    EXPECT_EQ(names.moduleDirList, c.dirs) << c.text;
    EXPECT_EQ(warnings(), c.warnings) << c.text;
  }
}

TEST_F(ModuleDirs, EachListGoesInFrontOfTheEarlierOnes) {
  names.moduleDirList = {"Old:"};
  qel::addModuleDirs("A: B:");
  // Goes in front of the finished list: "A: B:" gave B:, A:, Old:, and C: now leads.
  qel::addModuleDirs("C:");
  EXPECT_EQ(names.moduleDirList, (std::list<std::string>{"C:", "B:", "A:", "Old:"}));
}

TEST_F(ModuleDirs, MdirThenOptDirThenTheTargetsVariable) {
  ASSERT_EQ(setenv("qel-morphos-dir", "Env1: Env2:\nNextLine:", 1), 0);
  qel::options.target = qel::targetMorphOS;
  names.optDir = "Opt1: Opt2:";
  names.moduleDirArg = "Md1: Md2:";
  // The sources are added in reverse order of rank, variable, then optDir, then moduleDirArg, as
  // each goes in front of the last. "NextLine:" is missing since only the first line of a variable
  // counts.
  qel::addTargetModuleDirs();
  // The environment belongs to the whole process, so the variable is removed before later tests
  // run.
  unsetenv("qel-morphos-dir");
  EXPECT_EQ(names.moduleDirList,
            (std::list<std::string>{"Md2:", "Md1:", "Opt2:", "Opt1:", "Env2:", "Env1:"}));
}

TEST_F(ModuleDirs, OnlyTheChosenTargetsVariableIsRead) {
  ASSERT_EQ(setenv("qel-amigaos4-dir", "Four:", 1), 0);
  ASSERT_EQ(setenv("qel-morphos-dir", "Morph:", 1), 0);
  qel::options.target = qel::targetAmigaOS4;
  qel::addTargetModuleDirs();
  unsetenv("qel-amigaos4-dir");
  unsetenv("qel-morphos-dir");
  EXPECT_EQ(names.moduleDirList, (std::list<std::string>{"Four:"}));
}

TEST_F(ModuleDirs, TargetVariablesAndModules) {
  EXPECT_STREQ(qel::targetEnvVarName(qel::targetAmigaOS), "qel-amigaos-dir");
  EXPECT_STREQ(qel::targetEnvVarName(qel::targetAmigaOS4), "qel-amigaos4-dir");
  EXPECT_STREQ(qel::targetEnvVarName(qel::targetMorphOS), "qel-morphos-dir");
  // No target has no variable, and callers must expect null; the same holds for the module name of
  // a number that is no target.
  EXPECT_EQ(qel::targetEnvVarName(qel::targetNone), nullptr);
  EXPECT_STREQ(qel::targetModuleName(qel::targetAmigaOS), "qelmodules:qel/target_amigaos.m");
  EXPECT_STREQ(qel::targetModuleName(qel::targetAmigaOS4), "qelmodules:qel/target_amigaos4.m");
  EXPECT_STREQ(qel::targetModuleName(qel::targetMorphOS), "qelmodules:qel/target_morphos.m");
  EXPECT_EQ(qel::targetModuleName(4), nullptr);
}

TEST_F(ModuleDirs, ReadEnvVarStopsAtLineFeedAndCapacity) {
  ASSERT_EQ(setenv("qel-test-variable", "abcdef\nghi", 1), 0);
  std::string s = "old";
  qel::readEnvVar(s, "qel-test-variable");
  EXPECT_EQ(s, "abcdef");
  // Replaces the old text rather than adding to it, and the limit counts characters of text: 4
  // gives "abcd".
  qel::readEnvVar(s, "qel-test-variable", 4);
  EXPECT_EQ(s, "abcd");
  unsetenv("qel-test-variable");
}

TEST_F(ModuleDirs, AVariableFoundNowhereIsACompileError) {
  std::string s;
  try {
    qel::readEnvVar(s, "qel-nowhere-dir");
    // Without this, a call that returned normally would skip the id check unnoticed.
    FAIL() << "no error";
  } catch (const qel::QelException& e) {
    EXPECT_EQ(qel::idText(e.id), "ERR");
  }
  EXPECT_EQ(out, "ERROR: could not read environment variable \"qel-nowhere-dir\"\n");
}

}  // namespace
