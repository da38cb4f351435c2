// cmake --install as a user runs it: an installed qel, started from another
// directory with no environment at all, finds the module tree and the
// variable files of its own prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/subprocess.h"

namespace {

namespace fs = std::filesystem;
using qeltest::runProgram;

// Installs the build into prefix; the manifest that cmake writes into the
// build tree is put back as it was.
void installInto(const std::string& prefix) {
  const std::string manifest = std::string(QEL_BUILD_DIR) + "/install_manifest.txt";
  std::optional<std::string> before;
  if (fs::exists(manifest)) before = qeltest::readFile(manifest);
  auto r = runProgram(QEL_CMAKE_COMMAND, {"--install", QEL_BUILD_DIR, "--prefix", prefix});
  if (before)
    qeltest::writeFile(manifest, *before);
  else
    fs::remove(manifest);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// An installed program with an empty environment, in dir; only the
// sanitizers' settings of a sanitizer build pass.
qeltest::RunResult runInstalled(const std::string& program, const std::vector<std::string>& args,
                                const std::string& dir) {
  std::vector<std::string> all{"-i"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) all.push_back(std::string(name) + "=" + value);
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("/usr/bin/env", all, dir);
}

TEST(Install, InstalledQelFindsItsModulesAndVariablesFromAnywhere) {
  std::string prefix = qeltest::makeTempDir("install");
  installInto(prefix);
  if (HasFatalFailure()) return;
  const std::string qel = prefix + "/bin/qel", data = prefix + "/share/qel";
  EXPECT_TRUE(fs::is_regular_file(qel));
  EXPECT_TRUE(fs::is_regular_file(prefix + "/bin/hunkview"));
  for (const char* var : {"qel-amigaos-dir", "qel-amigaos4-dir", "qel-morphos-dir"})
    EXPECT_TRUE(fs::is_regular_file(data + "/env/" + var)) << var;
  EXPECT_TRUE(fs::is_regular_file(data + "/modules/dos.m"));

  std::string work = qeltest::makeTempDir("install-work");
  qeltest::writeFile(work + "/hello.e", "OPT MORPHOS\nPROC main()\n  WriteF('Hello, world!\\n')\nENDPROC\n");
  auto r = runInstalled(qel, {"hello", "QUIET"}, work);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  r = runProgram(QELRUN_BINARY, {work + "/hello"});
  EXPECT_EQ(r.out, "Hello, world!\n") << r.err;
  EXPECT_EQ(r.status, 0);

  // A module that only the installed tree has, in a directory that only
  // the installed variable names: both come from the prefix.
  fs::create_directories(data + "/modules/extra");
  fs::copy_file(data + "/modules/dos.m", data + "/modules/extra/mydos.m");
  qeltest::writeFile(data + "/env/qel-morphos-dir", "qelmodules: qelmodules:extra/");
  qeltest::writeFile(work + "/mine.e", "OPT MORPHOS\nMODULE 'mydos'\nPROC main()\n  Open('x', 1005)\nENDPROC\n");
  r = runInstalled(qel, {"mine", "QUIET"}, work);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_regular_file(work + "/mine"));

  // hunkview runs from there too.
  r = runInstalled(prefix + "/bin/hunkview", {}, work);
  EXPECT_EQ(r.status, 10);
}

}  // namespace
