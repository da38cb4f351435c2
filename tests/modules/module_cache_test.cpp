// The resident module cache: what later runs find, the lock that is never
// waited for, known-absent entries, the purge and corrupt areas.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/subprocess.h"
#include "modules/loading_fixture.h"
#include "support/bigendian.h"

namespace qeltest {
namespace {

using namespace qel;

using ModuleCacheTest = LoadingTest;

int32_t constValue(const char* name) {
  IdentRecord* r = getHLN(name)->ident1;
  return r && r->kind == kindConstant ? static_cast<Constant*>(r)->value : -999;
}

TEST_F(ModuleCacheTest, ASecondRunFindsTheModuleInTheCache) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 7));
  names.moduleDirList = {d};
  setupModuleCache();
  ASSERT_NE(moduleState.moduleCache, nullptr);
  loadModule("a");
  EXPECT_EQ(cachedModuleCount(), 1);

  nextRun();
  fs::remove(d + "a.m");  // only the cache has it now
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 7);

  // Without the cache the file is gone.
  nextRun();
  EXPECT_EQ(idText(failure([] { loadModule("a"); }).id), "OPEN");
}

// The same relative name seen from two working directories, and one
// volume name under two module trees, are two modules, not one.
TEST_F(ModuleCacheTest, EntriesBelongToFilesNotToSpellings) {
  std::string one = dir("one"), two = dir("two");
  fs::create_directories(one + "mods");
  fs::create_directories(two + "mods");
  writeFile(one + "mods/a.m", constModule("A_VALUE", 1));
  writeFile(two + "mods/a.m", constModule("A_VALUE", 2));
  fs::path saved = fs::current_path();
  names.moduleDirList = {"mods/"};

  fs::current_path(one);
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 1);
  nextRun();
  fs::current_path(two);
  setupModuleCache();
  names.moduleDirList = {"mods/"};
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 2);
  EXPECT_EQ(cachedModuleCount(), 2);
  fs::current_path(saved);
}

TEST_F(ModuleCacheTest, EachRunWorksOnAPrivateCopy) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 7));
  names.moduleDirList = {d};
  setupModuleCache();
  loadModule("a");
  // The loader's copy is the run's: changing it leaves the cached image.
  LoadedModule* m = moduleState.moduleList.at(0);
  std::memset(m->bytes + 0x2C, 0xAA, 4);
  nextRun();
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 7);
}

TEST_F(ModuleCacheTest, ARunThatCannotTakeTheLockWorksWithout) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 1));
  names.moduleDirList = {d};
  setupModuleCache();
  loadModule("a");
  ASSERT_EQ(cachedModuleCount(), 1);
  releaseModuleCache();

  // Another compile holds the area: a child process that takes it the same
  // way and waits until told to end.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setupModuleCache();
    char held = moduleState.moduleCache ? 'y' : 'n';
    (void)!write(fromChild[1], &held, 1);
    char go;
    (void)!read(toChild[0], &go, 1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(fromChild[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');

  nextRun();
  writeFile(d + "a.m", constModule("A_VALUE", 2));
  writeFile(d + "b.m", constModule("B_VALUE", 3));
  setupModuleCache();  // never waits
  EXPECT_EQ(moduleState.moduleCache, nullptr);
  loadModule("a");     // from disk, not the cached 1
  loadModule("b");
  EXPECT_EQ(constValue("A_VALUE"), 2);
  EXPECT_EQ(constValue("B_VALUE"), 3);
  purgeCachedModule(d + "a.m");  // without the cache: nothing
  releaseModuleCache();

  char go = 'x';
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);

  // The busy run changed nothing: the old entry is still there, b is not.
  nextRun();
  setupModuleCache();
  ASSERT_NE(moduleState.moduleCache, nullptr);
  EXPECT_EQ(cachedModuleCount(), 1);
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 1);
}

TEST_F(ModuleCacheTest, KnownAbsentEntrySendsTheNextRunToTheNextDirectory) {
  std::string d1 = dir("one"), d2 = dir("two");
  writeFile(d2 + "a.m", constModule("A_VALUE", 2));
  names.moduleDirList = {d1, d2};
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(cachedModuleCount(), 2);  // the absent one and the image
  EXPECT_EQ(getCachedModule(d1 + "a.m").id, makeId("DUM"));

  nextRun();
  writeFile(d1 + "a.m", constModule("A_VALUE", 1));  // the cache does not look
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(constValue("A_VALUE"), 2);
  // A direct fetch of the absent path is "OPEN".
  QelException e = failure([&] { fetchModule(d1 + "a.m"); });
  EXPECT_EQ(idText(e.id), "OPEN");
  EXPECT_EQ(e.info, d1 + "a.m");
}

TEST_F(ModuleCacheTest, OnlyMissingFilesAreRememberedAsAbsent) {
  std::string d1 = dir("one"), d2 = dir("two");
  fs::create_directories(d1 + "a.m");  // exists, but cannot be a module
  writeFile(d2 + "a.m", constModule("A_VALUE", 2));
  names.moduleDirList = {d1, d2};
  setupModuleCache();
  loadModule("a");
  EXPECT_EQ(cachedModuleCount(), 1);
  EXPECT_FALSE(getCachedModule(d1 + "a.m").found);
  EXPECT_EQ(getCachedModule(d1 + "a.m").id, 0u);
}

TEST_F(ModuleCacheTest, PurgeDropsTheWrittenModulesEntryByItsFullPath) {
  std::string d1 = dir("one"), d2 = dir("two");
  writeFile(d1 + "a.m", constModule("A_VALUE", 1));
  writeFile(d2 + "a.m", constModule("A_VALUE", 2));
  setupModuleCache();
  EXPECT_TRUE(fetchModule(d2 + "a.m").size() > 0);  // the MRU entry ...
  EXPECT_TRUE(fetchModule(d1 + "a.m").size() > 0);  // ... is now this one
  EXPECT_EQ(getCachedModule(d2 + "a.m").found, true);
  // The run wrote two/a.m, named through a link and "..": that entry goes,
  // the same file name in another directory stays.
  fs::create_directory_symlink(root / "two", root / "link");
  purgeCachedModule((root / "link/../link/a.m").string());
  EXPECT_EQ(cachedModuleCount(), 1);
  EXPECT_FALSE(getCachedModule(d2 + "a.m").found);
  EXPECT_TRUE(getCachedModule(d1 + "a.m").found);
}

TEST_F(ModuleCacheTest, PurgeAlsoDropsAKnownAbsentEntryOfTheWrittenPath) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  setupModuleCache();
  EXPECT_EQ(idText(failure([] { loadModule("new"); }).id), "OPEN");
  EXPECT_EQ(getCachedModule(d + "new.m").id, makeId("DUM"));
  writeFile(d + "new.m", constModule("NEW", 1));  // what the run wrote
  purgeCachedModule(d + "new.m");
  nextRun();
  setupModuleCache();
  loadModule("new");
  EXPECT_EQ(constValue("NEW"), 1);
}

// The purge decides most entries by one look at the disk; these are the
// entries where that look alone must not decide: a known-absent path whose
// file now exists under another case, a hard link (the same file under
// another name, which is another module), entries of directories that are
// gone.
TEST_F(ModuleCacheTest, PurgeAmongManyEntriesDropsExactlyTheWrittenFile) {
  std::string d = dir("m"), gone = dir("gone"), other = dir("other");
  names.moduleDirList = {d};
  setupModuleCache();
  EXPECT_EQ(idText(failure([] { loadModule("new"); }).id), "OPEN");  // absent: d/new.m
  writeFile(other + "a.m", constModule("A_VALUE", 1));
  fs::create_hard_link(other + "a.m", other + "hard.m");
  EXPECT_TRUE(fetchModule(other + "a.m").size() > 0);
  for (int i = 0; i < 40; ++i) {
    std::string sub = gone + "s" + std::to_string(i) + "/";
    fs::create_directories(sub);
    writeFile(sub + "new.m", constModule("NEW", i));
    EXPECT_TRUE(fetchModule(sub + "new.m").size() > 0);
  }
  fs::remove_all(gone);
  ASSERT_EQ(cachedModuleCount(), 42);

  // The run wrote d/NEW.m: the absent entry of d/new.m finds it
  // case-blind and goes; the entries of the vanished directories stay.
  writeFile(d + "NEW.m", constModule("NEW", 99));
  purgeCachedModule(d + "NEW.m");
  EXPECT_EQ(cachedModuleCount(), 41);
  EXPECT_FALSE(getCachedModule(d + "new.m").found);
  EXPECT_EQ(getCachedModule(d + "new.m").id, 0u);

  // The same file under another name is not the cached module.
  purgeCachedModule(other + "hard.m");
  EXPECT_EQ(cachedModuleCount(), 41);
  EXPECT_TRUE(getCachedModule(other + "a.m").found);

  // A path that is gone is still its own entry.
  purgeCachedModule(gone + "s7/new.m");
  EXPECT_EQ(cachedModuleCount(), 40);
  EXPECT_FALSE(getCachedModule(gone + "s7/new.m").found);
  EXPECT_TRUE(getCachedModule(gone + "s8/new.m").found);

  // And the file itself, named through "..".
  purgeCachedModule(other + "../other/a.m");
  EXPECT_EQ(cachedModuleCount(), 39);
  EXPECT_FALSE(getCachedModule(other + "a.m").found);
}

TEST_F(ModuleCacheTest, CorruptAreaIsMccAndTheRunStillReleasesIt) {
  setupModuleCache();
  std::span<uint8_t> area = cacheAreaBytes();
  ASSERT_GE(area.size(), 8u);
  putBe16(area.data() + 4, 0x1234);  // the "MC" magic
  EXPECT_EQ(getCachedModule("x.m").id, makeId("MCC"));
  nextRun();
  EXPECT_EQ(idText(failure([] { setupModuleCache(); }).id), "MCC");
  EXPECT_NE(moduleState.moduleCache, nullptr);  // held: the end of the run gives it back
  purgeCachedModule("x.m");                    // and the purge leaves it alone
  releaseModuleCache();
  EXPECT_EQ(moduleState.moduleCache, nullptr);
}

TEST_F(ModuleCacheTest, InconsistentEntriesAreMcc) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 1));
  setupModuleCache();
  fetchModule(d + "a.m");
  std::span<uint8_t> area = cacheAreaBytes();
  putBe32(area.data() + 32, getBe32(area.data() + 32) + 4);  // the entry's size
  EXPECT_EQ(idText(failure([&] { fetchModule(d + "a.m"); }).id), "MCC");
  EXPECT_EQ(cachedModuleCount(), -1);
}

TEST_F(ModuleCacheTest, CachedImageFailingItsChecksumIsSum) {
  std::string d = dir("m");
  std::vector<uint8_t> image = constModule("A_VALUE", 1);
  writeFile(d + "a.m", image);
  setupModuleCache();
  fetchModule(d + "a.m");
  // Find the image inside the area and damage a checksummed byte.
  std::span<uint8_t> area = cacheAreaBytes();
  auto at = std::search(area.begin(), area.end(), image.begin(), image.end());
  ASSERT_NE(at, area.end());
  at[0x2C] ^= 1;
  QelException e = failure([&] { fetchModule(d + "a.m"); });
  EXPECT_EQ(idText(e.id), "SUM");
  EXPECT_EQ(e.info, d + "a.m");
}

TEST_F(ModuleCacheTest, WithoutSetUpNothingIsCreated) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 1));
  names.moduleDirList = {d};
  loadModule("a");
  EXPECT_EQ(cachedModuleCount(), -1);
  int fd = shm_open(cacheName.c_str(), O_RDONLY, 0);
  EXPECT_LT(fd, 0);
  if (fd >= 0) close(fd);
}

TEST_F(ModuleCacheTest, TheAreaGrowsForLargeModules) {
  std::string d = dir("m");
  ModuleBuilder b;
  b.cpu = cpuAny;
  for (int i = 0; i < 4000; ++i) b.addConst("CONSTANT_WITH_A_LONG_NAME_" + std::to_string(i), i);
  std::vector<uint8_t> big = b.build();
  ASSERT_GT(big.size(), 64u * 1024);
  writeFile(d + "big.m", big);
  writeFile(d + "small.m", constModule("SMALL", 1));
  setupModuleCache();
  fetchModule(d + "small.m");
  fetchModule(d + "big.m");
  nextRun();
  fs::remove(d + "big.m");
  fs::remove(d + "small.m");
  setupModuleCache();
  EXPECT_EQ(fetchModule(d + "big.m"), big);
  EXPECT_EQ(cachedModuleCount(), 2);
}

}  // namespace
}  // namespace qeltest

namespace qeltest {
namespace {

using namespace qel;

// The end of a qel run, whatever became of the compile: the entry of the
// module it writes goes, the same file name in another directory stays, and
// IGNORECACHE touches nothing.
TEST_F(ModuleCacheTest, ARunOfQelDropsTheEntryOfTheModuleItWrites) {
  std::string d = dir("src"), other = dir("other");
  writeFile(d + "foo.m", constModule("FOO", 1));
  writeFile(other + "foo.m", constModule("FOO", 2));
  writeFile(d + "prog.e", {'P', 'R', 'O', 'C', ' ', 'm', 'a', 'i', 'n', '(', ')', '\n',
                           'E', 'N', 'D', 'P', 'R', 'O', 'C', '\n'});
  auto cacheBoth = [&] {
    setupModuleCache();
    ASSERT_NE(moduleState.moduleCache, nullptr);
    fetchModule(d + "foo.m");
    fetchModule(other + "foo.m");
    EXPECT_EQ(cachedModuleCount(), 2);
    releaseModuleCache();
  };
  // The child finds the area by the environment; the first entry counts.
  const char* inherited = std::getenv("QEL_CACHE_NAME");
  std::string saved = inherited ? inherited : "";
  setenv("QEL_CACHE_NAME", cacheName.c_str(), 1);
  auto runQel = [&](std::vector<std::string> args) { runProgram(QEL_BINARY, args, d); };

  cacheBoth();
  runQel({"prog.e", "MODNAME", "foo"});
  nextRun();
  setupModuleCache();
  EXPECT_EQ(cachedModuleCount(), 1);
  EXPECT_FALSE(getCachedModule(d + "foo.m").found);
  EXPECT_TRUE(getCachedModule(other + "foo.m").found);
  releaseModuleCache();

  nextRun();
  cacheBoth();
  runQel({"prog.e", "MODNAME", "foo", "IGNORECACHE"});
  nextRun();
  setupModuleCache();
  EXPECT_EQ(cachedModuleCount(), 2);
  releaseModuleCache();

  // Without MODNAME the module is prog.m, also when the compile fails
  // before the default names are set (here: no target while tokenising).
  nextRun();
  writeFile(d + "prog.m", constModule("PROG", 1));
  setupModuleCache();
  fetchModule(d + "prog.m");
  releaseModuleCache();
  runQel({"prog.e"});
  nextRun();
  setupModuleCache();
  EXPECT_FALSE(getCachedModule(d + "prog.m").found);

  if (inherited)
    setenv("QEL_CACHE_NAME", saved.c_str(), 1);
  else
    unsetenv("QEL_CACHE_NAME");
}

}  // namespace
}  // namespace qeltest

namespace qeltest {
namespace {

using namespace qel;

// An older-format file is translated on load, the translated image gets its
// checksum, and the cache keeps the translated form; a failed translation
// passes the translator's id on with the path.
TEST_F(ModuleCacheTest, OlderFormatFilesAreCachedTranslated) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  writeFile(d + "old.m", {'E', 'M', 'O', 'D', 0, 0, 0, 1});
  writeFile(d + "broken.m", {'E', 'M', 'O', 'D', 0, 0, 0, 2});
  static int translations;
  translations = 0;
  setOldModuleTranslator([](std::span<const uint8_t> file, const std::string&) {
    ++translations;
    FetchResult r;
    if (file[7] == 2) {
      r.id = makeId("TRNS");
      return r;
    }
    r.found = true;
    r.image = constModule("TRANSLATED", 5);
    putBe32(r.image.data() + 0x28, 0);  // the loader sets the checksum
    return r;
  });
  setupModuleCache();
  loadModule("old");
  EXPECT_EQ(constValue("TRANSLATED"), 5);
  QelException e = failure([] { loadModule("broken"); });
  EXPECT_EQ(idText(e.id), "TRNS");
  EXPECT_EQ(e.info, d + "broken.m");

  nextRun();
  fs::remove(d + "old.m");
  setupModuleCache();
  FetchResult cached = getCachedModule(d + "old.m");
  EXPECT_TRUE(cached.found);
  EXPECT_TRUE(cached.image.size() >= 12 && std::memcmp(cached.image.data() + 8, "QELM", 4) == 0);
  EXPECT_EQ(moduleChecksumBad(cached.image), 0);
  loadModule("old");
  EXPECT_EQ(constValue("TRANSLATED"), 5);
  EXPECT_EQ(translations, 2);
  setOldModuleTranslator(moduleTranslator);
}

}  // namespace
}  // namespace qeltest
