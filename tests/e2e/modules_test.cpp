// Modules as a user meets them: what a MODULE statement makes known, the
// search through MDIR, the target's variable and the default tree, the
// messages of a missing module, and the resident cache across runs.
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::compile;
using e2e::ScopedEnv;

const std::string modulesTree = std::string(QEL_BUILD_DIR) + "/modules";

// A compile under QUIET that went through prints nothing and ends with 0.
::testing::AssertionResult compiled(const qeltest::RunResult& r) {
  if (r.out.empty() && r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "status " << r.status << ": " << r.out;
}

// The resolved items of a statement, as the item-dump tool shows them.
std::string resolvedLines(const std::string& source) {
  std::string dir = qeltest::makeTempDir("e2e_dump");
  qeltest::writeFile(dir + "/t.e", source);
  auto r = qeltest::runProgram(std::string(QEL_BUILD_DIR) + "/tools/itemdump", {"t.e"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string lines;
  size_t at = 0;
  while ((at = r.out.find("resolved: ", at)) != std::string::npos) {
    size_t end = r.out.find('\n', at);
    lines += r.out.substr(at + 10, end - at - 10) + "\n";
    at = end;
  }
  return lines;
}

TEST(Modules, ModuleStatementMakesLibraryFunctionsKnown) {
  const std::string body = "PROC main()\n  DEF x\n  x := Open('x', 1005)\n  x := dosbase\nENDPROC\n";
  std::string with = resolvedLines("OPT MORPHOS, NODEFMODS\nMODULE 'dos'\n" + body);
  EXPECT_NE(with.find("line:5 varexp{x := libfunc:Open@dosbase(string:'x',value:1005)}\n"), std::string::npos)
      << with;
  EXPECT_NE(with.find("line:6 varexp{x := var:dosbase}\n"), std::string::npos) << with;
  // Without the module the name is a procedure still to come.
  std::string without = resolvedLines("OPT MORPHOS, NODEFMODS\n" + body);
  EXPECT_NE(without.find("line:4 varexp{x := procfunc:Open(string:'x',value:1005)}\n"), std::string::npos)
      << without;
  // dos is a default module of the target: without NODEFMODS it is known.
  std::string byDefault = resolvedLines("OPT MORPHOS\n" + body);
  EXPECT_NE(byDefault.find("libfunc:Open@dosbase"), std::string::npos) << byDefault;

  // The same program through qel compiles; naming a default module again
  // loads nothing twice.
  auto r = compile("MODULE 'dos', 'dos'\n" + body, {"MORPHOS", "QUIET"});
  EXPECT_TRUE(compiled(r.run));
  EXPECT_TRUE(fs::exists(r.dir + "/t"));
}

TEST(Modules, MissingModuleNamesThePathTried) {
  struct Case {
    std::string source;
    std::string path;  // behind the run's directory when it begins with '/'
    int line;          // of the MODULE statement
  };
  const Case cases[] = {
      {"MODULE 'nothere'\n", "qelmodules:nothere.m", 1},
      {"MODULE 'sub/nothere'\n", "qelmodules:sub/nothere.m", 1},
      // A literal on a continued line takes the place of that line's item,
      // so the statement's own line stays current.
      {"CONST A = 1\nMODULE 'dos',\n  'nothere'\n", "qelmodules:nothere.m", 2},
      // "*" names lie beside the source.
      {"MODULE '*mine'\n", "/mine.m", 1},
  };
  for (const Case& c : cases) {
    for (bool errLine : {false, true}) {
      std::vector<std::string> args{"MORPHOS", "QUIET"};
      if (errLine) args.push_back("ERRLINE");
      auto r = compile(c.source, args);
      std::string path = c.path[0] == '/' ? fs::canonical(r.dir).string() + c.path : c.path;
      EXPECT_EQ(r.run.out, "ERROR: Unable to open file \"" + path + "\".\n") << c.source;
      EXPECT_EQ(r.run.status, errLine ? c.line : 10) << c.source;
    }
  }
}

TEST(Modules, StarNamesFromANestedSource) {
  std::string dir = qeltest::makeTempDir("e2e_star");
  fs::create_directories(dir + "/src/deep");
  fs::copy_file(modulesTree + "/dos.m", dir + "/src/mydos.m");
  qeltest::writeFile(dir + "/src/deep/t.e", "MODULE '*/mydos'\nPROC main()\nENDPROC\n");
  auto r = qeltest::runProgram(QEL_BINARY, {"src/deep/t", "MORPHOS", "QUIET"}, dir);
  EXPECT_TRUE(compiled(r));
  EXPECT_TRUE(fs::exists(dir + "/src/deep/t"));
  qeltest::writeFile(dir + "/src/deep/t.e", "MODULE '*mydos'\nPROC main()\nENDPROC\n");
  r = qeltest::runProgram(QEL_BINARY, {"src/deep/t", "MORPHOS", "QUIET"}, dir);
  EXPECT_EQ(r.out, "ERROR: Unable to open file \"" + fs::canonical(dir).string() + "/src/deep/mydos.m\".\n");
}

TEST(Modules, DamagedModuleFiles) {
  std::string dir = qeltest::makeTempDir("e2e_damaged");
  fs::create_directories(dir + "/bad");
  std::string good = qeltest::readFile(modulesTree + "/dos.m");
  std::string flipped = good;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  qeltest::writeFile(dir + "/bad/ident.m", std::string(64, 'x'));
  qeltest::writeFile(dir + "/bad/sum.m", flipped);
  qeltest::writeFile(dir + "/bad/size.m", good.substr(0, good.size() - 4));
  fs::create_directories(dir + "/bad/adir.m");
  struct Case {
    const char* name;
    std::string report;
  };
  const Case cases[] = {
      {"ident", "ERROR: Module failed identification \"bad/ident.m\".\n"},
      {"sum", "ERROR: Checksum failed for module \"bad/sum.m\".\n"},
      {"size", "ERROR: Corrupt module (wrong modsize) \"bad/size.m\"\n"},
      // Only regular files are modules; the search goes on and fails.
      {"adir", "ERROR: Unable to open file \"qelmodules:adir.m\".\n"},
  };
  for (const Case& c : cases) {
    for (const char* cache : {"ICA", "QUIET"}) {
      qeltest::writeFile(dir + "/t.e", std::string("MODULE '") + c.name + "'\nPROC main()\nENDPROC\n");
      auto r = qeltest::runProgram(QEL_BINARY, {"t", "MORPHOS", "QUIET", "MDIR=bad/", cache}, dir);
      EXPECT_EQ(r.out, c.report) << c.name << " " << cache;
      EXPECT_EQ(r.status, 10);
    }
  }
}

// A private module directory with one module of its own.
std::string moduleDir(const std::string& tag) {
  std::string dir = qeltest::makeTempDir(tag);
  fs::create_directories(dir + "/mods");
  fs::copy_file(modulesTree + "/dos.m", dir + "/mods/mydos.m");
  return dir;
}

const std::string usesMyDos = "MODULE 'mydos'\nPROC main()\n  Open('x', 1005)\nENDPROC\n";

qeltest::RunResult runIn(const std::string& dir, const std::vector<std::string>& args) {
  qeltest::writeFile(dir + "/t.e", usesMyDos);
  std::vector<std::string> all{"t", "MORPHOS", "QUIET"};
  all.insert(all.end(), args.begin(), args.end());
  return qeltest::runProgram(QEL_BINARY, all, dir);
}

TEST(Modules, ModuleDirArgument) {
  std::string dir = moduleDir("e2e_mdir");
  EXPECT_EQ(runIn(dir, {}).out, "ERROR: Unable to open file \"qelmodules:mydos.m\".\n");
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/"})));
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR", dir + "/mods/"})));
  // Two directories; the module is in the first word's.
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/ other/"})));
  // A word that does not end like a directory is not one.
  EXPECT_EQ(runIn(dir, {"MDIR=mods"}).out, "ERROR: Unable to open file \"qelmodules:mydos.m\".\n");
  // OPT DIR adds its directories the same way.
  qeltest::writeFile(dir + "/t.e", "OPT DIR = 'mods/'\n" + usesMyDos);
  EXPECT_TRUE(compiled(qeltest::runProgram(QEL_BINARY, {"t", "MORPHOS", "QUIET"}, dir)));
}

TEST(Modules, TargetVariableReplacesTheDefaultTree) {
  std::string dir = moduleDir("e2e_var");
  std::string mods = dir + "/mods/";
  {
    ScopedEnv var("QEL_MORPHOS_DIR", mods);
    // The default modules are searched there too, and are not there; the
    // message names the path of the last directory tried.
    EXPECT_EQ(runIn(dir, {}).out, "ERROR: Unable to open file \"" + mods + "graphics.m\".\n");
    EXPECT_TRUE(compiled(runIn(dir, {"NODEFMODS"})));
    // The target module is fetched from the module tree by its full name.
    qeltest::writeFile(dir + "/t.e", "MODULE 'dos'\nPROC main()\nENDPROC\n");
    auto r = qeltest::runProgram(QEL_BINARY, {"t", "MORPHOS", "QUIET", "NODEFMODS"}, dir);
    EXPECT_EQ(r.out, "ERROR: Unable to open file \"" + mods + "dos.m\".\n");
    // MDIR comes first in the search.
    EXPECT_TRUE(compiled(runIn(dir, {"NODEFMODS", "MDIR=" + modulesTree + "/"})));
  }
  {
    // The exact name of the variable is read before its upper-case form.
    ScopedEnv upper("QEL_MORPHOS_DIR", mods);
    ScopedEnv exact("qel-morphos-dir", "qelmodules:");
    EXPECT_EQ(runIn(dir, {"NODEFMODS"}).out, "ERROR: Unable to open file \"qelmodules:mydos.m\".\n");
  }
  // Only the chosen target's variable is read.
  ScopedEnv other("QEL_AMIGAOS4_DIR", mods);
  EXPECT_EQ(runIn(dir, {"NODEFMODS"}).out, "ERROR: Unable to open file \"qelmodules:mydos.m\".\n");
}

// Every run of this test works on a cache area of its own.
class ModuleCacheRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "/qele2e-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    shm_unlink(name_.c_str());
    env_.emplace("QEL_CACHE_NAME", name_);
  }
  void TearDown() override {
    env_.reset();
    shm_unlink(name_.c_str());
  }
  bool areaExists() const { return fs::exists("/dev/shm" + name_); }
  std::string name_;
  std::optional<ScopedEnv> env_;
};

TEST_F(ModuleCacheRuns, IgnoreCacheCreatesNothing) {
  std::string dir = moduleDir("e2e_ica");
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/", "ICA"})));
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/", "IGNORECACHE"})));
  EXPECT_FALSE(areaExists());
}

TEST_F(ModuleCacheRuns, SecondRunTakesTheModuleFromTheCache) {
  std::string dir = moduleDir("e2e_cache");
  std::vector<std::string> args{"MDIR=" + dir + "/mods/"};
  EXPECT_TRUE(compiled(runIn(dir, args)));
  EXPECT_TRUE(areaExists());
  EXPECT_TRUE(compiled(runIn(dir, args)));

  // With the file gone, only the cache still has the module.
  fs::remove(dir + "/mods/mydos.m");
  EXPECT_TRUE(compiled(runIn(dir, args)));
  args.push_back("ICA");
  EXPECT_EQ(runIn(dir, args).out, "ERROR: Unable to open file \"qelmodules:mydos.m\".\n");
}

TEST_F(ModuleCacheRuns, CorruptAreaIsReported) {
  std::string dir = moduleDir("e2e_mcc");
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/"})));
  ASSERT_TRUE(areaExists());
  qeltest::writeFile("/dev/shm" + name_, std::string(4096, 'x'));
  auto r = runIn(dir, {"MDIR=mods/"});
  EXPECT_EQ(r.out, "ERROR: Modulecache is corrupt! (reboot or use IGNORECACHE)\n");
  EXPECT_EQ(r.status, 10);
  EXPECT_TRUE(compiled(runIn(dir, {"MDIR=mods/", "ICA"})));
}

// A run drops the cache entry of the module it would write (its own name
// with ".m" in its output directory), so a module compiled anew is read anew.
TEST_F(ModuleCacheRuns, RunDropsTheEntryOfItsOwnModule) {
  std::string dir = fs::canonical(qeltest::makeTempDir("e2e_purge")).string();
  fs::copy_file(modulesTree + "/dos.m", dir + "/t.m");
  qeltest::writeFile(dir + "/u.e", "MODULE 't'\nPROC main()\nENDPROC\n");
  qeltest::writeFile(dir + "/t.e", "PROC main()\n  x := 1\nENDPROC\n");
  const std::vector<std::string> useT{dir + "/u", "MORPHOS", "QUIET", "MDIR=" + dir + "/"};
  EXPECT_TRUE(compiled(qeltest::runProgram(QEL_BINARY, useT)));
  // The compile of t fails in its code, and still drops the entry of t.m.
  EXPECT_EQ(qeltest::runProgram(QEL_BINARY, {dir + "/t", "MORPHOS", "QUIET"}).status, 10);
  fs::remove(dir + "/t.m");
  EXPECT_EQ(qeltest::runProgram(QEL_BINARY, useT).out, "ERROR: Unable to open file \"qelmodules:t.m\".\n");
}

}  // namespace

// A module that qel compiles anew is the one the next program gets, with
// the cache in use: the module's own compile drops the cached image, so
// the program's compile reads the new file (and caches that).
TEST_F(ModuleCacheRuns, RewrittenModuleServesTheNextProgram) {
  const char* const first = "OPT MODULE\nEXPORT PROC greet() IS 'one'\n";
  // Another layout: a global with its initialisation, more code.
  const char* const second =
      "OPT MODULE\nDEF count = 40\nEXPORT PROC greet()\n  count++\nENDPROC 'two'\nEXPORT PROC extra() IS count\n";
  for (const char* target : {"MORPHOS", "AMIGAOS4", "AMIGAOS"}) {
    SCOPED_TRACE(target);
    std::string dir = qeltest::makeTempDir("e2e_rewrite");
    qeltest::writeFile(dir + "/p.e", "MODULE '*greet'\nPROC main()\n  WriteF('\\s\\n', greet())\nENDPROC\n");
    auto build = [&](const char* module) {
      qeltest::writeFile(dir + "/greet.e", module);
      EXPECT_TRUE(compiled(qeltest::runProgram(QEL_BINARY, {"greet", target, "QUIET"}, dir)));
      EXPECT_TRUE(compiled(qeltest::runProgram(QEL_BINARY, {"p", target, "QUIET"}, dir)));
      return e2e::runExecutable(dir + "/p").out;
    };
    EXPECT_EQ(build(first), "one\n");
    EXPECT_TRUE(areaExists());
    // The program alone, compiled again, takes the module from the cache.
    EXPECT_TRUE(compiled(qeltest::runProgram(QEL_BINARY, {"p", target, "QUIET"}, dir)));
    EXPECT_EQ(build(second), "two\n");
    EXPECT_EQ(build(first), "one\n");
  }
}
