#include <gtest/gtest.h>

#include "common/scoped_env.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <vector>

#include "common/subprocess.h"
#include "platform/platform.h"

namespace qel {
namespace {

using qeltest::ScopedEnv;

TEST(Paths, FilePartAndPathPart) {
  struct {
    const char* path;
    const char* file;
    const char* dir;
  } cases[] = {
      {"a:b/c", "c", "a:b"},   {"a:c", "c", "a:"},     {"src/foo.e", "foo.e", "src"},
      {"foo.e", "foo.e", ""},  {"ram:", "", "ram:"},   {"a/b/", "", "a/b"},
      {"/x", "x", "/"},        {"a/b:c", "c", "a/b:"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(filePart(c.path), c.file);
    EXPECT_EQ(pathPart(c.path), c.dir);
  }
}

TEST(Paths, AddPartJoinsTheAmigaDosWay) {
  struct {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"dir:", "x", "dir:x"}, {"dir/", "x", "dir/x"}, {"dir", "x", "dir/x"},
      {"", "x", "x"},         {"dir", "", "dir"},     {"dir", "v:x", "v:x"},
      {"dir", "/abs", "/abs"},
  };
  for (const auto& c : cases) EXPECT_EQ(addPart(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST(Paths, ModuleAssignFollowsTheEnvironment) {
  {
    ScopedEnv env("QELMODULES", "/tmp/mods");
    EXPECT_EQ(modulesDir(), "/tmp/mods");
    EXPECT_EQ(hostPath("qelmodules:qel/target_morphos.m"), "/tmp/mods/qel/target_morphos.m");
    EXPECT_EQ(hostPath("QELModules:x.m"), "/tmp/mods/x.m");
    EXPECT_EQ(hostPath("qelmodules:"), "/tmp/mods");
  }
  EXPECT_EQ(hostPath("ram:t/x"), "ram:t/x");
  EXPECT_EQ(hostPath("src/foo.e"), "src/foo.e");
  {
    // Without the variable: beside the binary (none for tests/), else the
    // data directory of the build.
    ScopedEnv env("QELMODULES", nullptr);
    EXPECT_EQ(modulesDir(), std::string(QEL_DATA_DIR) + "/modules");
  }
}

TEST(Paths, CaseInsensitiveLookupOfEachComponent) {
  std::string dir = qeltest::makeTempDir("paths_case");
  ASSERT_EQ(mkdir((dir + "/Qel").c_str(), 0755), 0);
  qeltest::writeFile(dir + "/Qel/Target_MorphOS.m", "x");
  qeltest::writeFile(dir + "/exact.m", "x");
  qeltest::writeFile(dir + "/EXACT.m", "x");

  EXPECT_EQ(findIgnoringCase(dir + "/Qel/Target_MorphOS.m"), dir + "/Qel/Target_MorphOS.m");
  EXPECT_EQ(findIgnoringCase(dir + "/qel/target_morphos.m"), dir + "/Qel/Target_MorphOS.m");
  EXPECT_EQ(findIgnoringCase(dir + "/exact.m"), dir + "/exact.m");  // exact name first
  EXPECT_EQ(findIgnoringCase(dir + "/qel/missing.m"), "");
  EXPECT_EQ(findIgnoringCase(dir + "/nodir/x.m"), "");

  ScopedEnv env("QELMODULES", dir.c_str());
  EXPECT_EQ(findIgnoringCase("qelmodules:QEL/TARGET_MORPHOS.M"), dir + "/Qel/Target_MorphOS.m");
}

// Names that differ only in case: the lookup takes the first in byte order,
// every time and whatever order the directory lists them in; the exact
// spelling still comes first.
TEST(Paths, CaseBlindLookupTakesTheFirstNameInSortedOrder) {
  std::string dir = qeltest::makeTempDir("paths_sorted");
  const std::vector<std::string> spellings = {"ABC.m", "AbC.m", "Abc.m", "aBC.m", "abc.m"};
  for (const char* order : {"up", "down"}) {
    std::string d = dir + "/" + order;
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    std::vector<std::string> names = spellings;
    if (std::string(order) == "down") std::reverse(names.begin(), names.end());
    for (const std::string& n : names) {
      ASSERT_EQ(mkdir((d + "/" + n.substr(0, 3)).c_str(), 0755), 0);
      qeltest::writeFile(d + "/" + n.substr(0, 3) + "/x.m", n);
      qeltest::writeFile(d + "/" + n, n);
    }
    for (int i = 0; i < 3; ++i) {
      // The third round inside a batch of lookups, which answers the same.
      std::optional<PathLookupBatch> batch;
      if (i == 2) batch.emplace();
      EXPECT_EQ(findIgnoringCase(d + "/abC.m"), d + "/ABC.m") << order;
      EXPECT_EQ(findIgnoringCase(d + "/ABc.M"), d + "/ABC.m") << order;
      EXPECT_EQ(findIgnoringCase(d + "/abC/X.m"), d + "/ABC/x.m") << order;
    }
    EXPECT_EQ(findIgnoringCase(d + "/Abc.m"), d + "/Abc.m") << order;
    EXPECT_EQ(findIgnoringCase(d + "/aBC/x.m"), d + "/aBC/x.m") << order;
    EXPECT_EQ(findIgnoringCase(d + "/aBC/X.m"), d + "/aBC/x.m") << order;
  }
}

// A batch reads each directory once and answers as a lookup without one
// would; after the batch nothing it learnt is used, so a file created
// after a lookup is found by the next lookup, under any spelling.
TEST(Paths, LookupBatchAnswersAsSingleLookupsAndGoesStaleNever) {
  std::string dir = qeltest::makeTempDir("paths_batch");
  ASSERT_EQ(mkdir((dir + "/Sub").c_str(), 0755), 0);
  for (const char* n : {"Sub/B.m", "Sub/b.M", "Sub/c.m"}) qeltest::writeFile(dir + "/" + n, n);
  const std::vector<std::string> asked = {"sub/b.m", "SUB/C.M", "Sub/b.M", "sub/missing.m", "nodir/x.m", "SUB"};
  std::vector<std::string> single;
  for (const std::string& a : asked) single.push_back(findIgnoringCase(dir + "/" + a));
  EXPECT_EQ(single[0], dir + "/Sub/B.m");
  {
    PathLookupBatch batch;
    for (int round = 0; round < 2; ++round)
      for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(findIgnoringCase(dir + "/" + asked[i]), single[i]) << asked[i];
    PathLookupBatch nested;  // an inner batch shares what the outer learnt
    EXPECT_EQ(findIgnoringCase(dir + "/sub/B.M"), dir + "/Sub/B.m");
  }

  // Not there at the first lookup, created, then found: exactly, case-blind,
  // and in a directory created after it was found missing.
  EXPECT_EQ(findIgnoringCase(dir + "/sub/new.m"), "");
  EXPECT_EQ(findIgnoringCase(dir + "/late/x.m"), "");
  {
    PathLookupBatch batch;
    EXPECT_EQ(findIgnoringCase(dir + "/sub/new.m"), "");
  }
  qeltest::writeFile(dir + "/Sub/NEW.m", "x");
  ASSERT_EQ(mkdir((dir + "/Late").c_str(), 0755), 0);
  qeltest::writeFile(dir + "/Late/X.m", "x");
  EXPECT_EQ(findIgnoringCase(dir + "/sub/new.m"), dir + "/Sub/NEW.m");
  EXPECT_EQ(findIgnoringCase(dir + "/late/x.m"), dir + "/Late/X.m");
  // A smaller spelling added later wins from then on.
  qeltest::writeFile(dir + "/Sub/A.m", "x");
  EXPECT_EQ(findIgnoringCase(dir + "/sub/a.M"), dir + "/Sub/A.m");
  {
    PathLookupBatch batch;
    EXPECT_EQ(findIgnoringCase(dir + "/sub/new.M"), dir + "/Sub/NEW.m");
    EXPECT_EQ(findIgnoringCase(dir + "/sub/a.M"), dir + "/Sub/A.m");
  }
}

TEST(Files, WholeFilesAndTheirProperties) {
  std::string dir = qeltest::makeTempDir("files");
  std::string path = dir + "/out";
  const uint8_t bytes[] = {0x00, 0x00, 0x03, 0xf3, 0xff};
  ASSERT_TRUE(writeWholeFile(path, bytes));
  EXPECT_EQ(fileLength(path), 5);
  EXPECT_TRUE(isRegularFile(path));
  EXPECT_FALSE(isRegularFile(dir));
  FileData f = readWholeFile(path);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.bytes, std::vector<uint8_t>(bytes, bytes + 5));
  EXPECT_EQ(fullPath(dir + "/./out"), fullPath(path));
  EXPECT_EQ(fullPath(path)[0], '/');

  EXPECT_EQ(readWholeFile(dir + "/none").error, FileError::missing);
  EXPECT_EQ(readWholeFile(dir + "/none/deeper").error, FileError::missing);
  EXPECT_EQ(readWholeFile(dir).error, FileError::unopenable);
  EXPECT_FALSE(writeWholeFile(dir + "/nodir/out", bytes));
  // Whether the file was opened for writing, also when the write then fails.
  bool opened = true;
  EXPECT_FALSE(writeWholeFile(dir + "/nodir/out", bytes, &opened));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(writeWholeFile(path, bytes, &opened));
  EXPECT_TRUE(opened);
  if (access("/dev/full", W_OK) == 0) {
    opened = false;
    EXPECT_FALSE(writeWholeFile("/dev/full", bytes, &opened));
    EXPECT_TRUE(opened);
  }
  EXPECT_EQ(fileLength(dir + "/none"), -1);
  EXPECT_EQ(fullPath(dir + "/none"), "");

  // An empty file reads as no bytes, not as a failure.
  ASSERT_TRUE(writeWholeFile(path, {}));
  EXPECT_TRUE(readWholeFile(path).ok());
  EXPECT_TRUE(readWholeFile(path).bytes.empty());

  EXPECT_TRUE(deleteFile(path));
  EXPECT_FALSE(deleteFile(path));
}

TEST(Files, MakeExecutableOverAProtectedFile) {
  std::string path = qeltest::makeTempDir("files_exec") + "/prog";
  const uint8_t bytes[] = {1};
  ASSERT_TRUE(writeWholeFile(path, bytes));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  mode_t mask = umask(022);
  EXPECT_TRUE(makeExecutable(path));
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0711u);
  EXPECT_FALSE(makeExecutable(path + ".none"));
}

TEST(GetVar, EnvironmentThenUpperCaseThenEnvFile) {
  // The build installs env/qel-morphos-dir naming the module tree.
  ScopedEnv a("qel-morphos-dir", nullptr);
  ScopedEnv b("QEL_MORPHOS_DIR", nullptr);
  auto fromFile = GetVar("qel-morphos-dir");
  std::string file = std::string(QEL_DATA_DIR) + "/env/qel-morphos-dir";
  if (isRegularFile(file)) {
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->find('\n'), std::string::npos);
  } else {
    EXPECT_FALSE(fromFile);
  }
  {
    ScopedEnv upper("QEL_MORPHOS_DIR", "upper:");
    EXPECT_EQ(GetVar("qel-morphos-dir"), "upper:");
    ScopedEnv exact("qel-morphos-dir", "exact:");
    EXPECT_EQ(GetVar("qel-morphos-dir"), "exact:");
  }
  EXPECT_FALSE(GetVar("qel-no-such-variable"));
  EXPECT_FALSE(GetVar("../CMakeCache.txt"));
  EXPECT_FALSE(GetVar(""));
}

TEST(GetVar, VariableFileLosesOneLineEnd) {
  std::string dir = std::string(QEL_DATA_DIR) + "/env";
  mkdir(dir.c_str(), 0755);
  std::string file = dir + "/qel-test-getvar";
  qeltest::writeFile(file, "a: b/\n");
  EXPECT_EQ(GetVar("qel-test-getvar"), "a: b/");
  EXPECT_EQ(GetVar("QEL-TEST-GETVAR"), "a: b/");  // ENV: ignores case
  qeltest::writeFile(file, "x\n\n");
  EXPECT_EQ(GetVar("qel-test-getvar"), "x\n");
  deleteFile(file);
}

}  // namespace
}  // namespace qel
