// Finding modules: search order, "*" and volume names, and the failures of
// reading a module file with their final messages.
#include <sys/stat.h>

#include <cstring>

#include "driver/driver.h"
#include "modules/loading_fixture.h"
#include "support/bigendian.h"

namespace qeltest {
namespace {

using namespace qel;

using ModuleSearch = LoadingTest;

// Each test writes small module files below the fixture's root, points names.moduleDirList or
// names.sourceName at them and calls loadModule(). The outcome is read from
// moduleState.moduleList, from the identifiers a module entered, or from the exception that
// failure() hands back. Where more than one file could be taken, their constants differ in name or
// value, so a lookup shows which one was loaded. constValue() reads such a constant; for an absent
// or other identifier it records a failed expectation and returns 0 instead of making a wrong
// cast.
int32_t constValue(const char* name) {
  IdentRecord* r = getHLN(name)->ident1;
  EXPECT_TRUE(r && r->kind == kindConstant) << name;
  return r && r->kind == kindConstant ? static_cast<Constant*>(r)->value : 0;
}

// dir() results end in a separator, so a file name is appended directly. The first directory stays
// empty: the search must go on after a miss and record the path where the file was found.
TEST_F(ModuleSearch, ModuleOnlyInTheSecondDirectory) {
  std::string d1 = dir("one"), d2 = dir("two");
  writeFile(d2 + "a.m", constModule("A_VALUE", 2));
  names.moduleDirList = {d1, d2};
  loadModule("a");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  EXPECT_STREQ(moduleState.moduleList[0]->path, (d2 + "a.m").c_str());
  EXPECT_EQ(constValue("A_VALUE"), 2);
}

TEST_F(ModuleSearch, LoadedModuleWinsOverAFileInAnEarlierDirectory) {
  std::string d1 = dir("one"), d2 = dir("two");
  writeFile(d2 + "a.m", constModule("A_VALUE", 2));
  names.moduleDirList = {d1, d2};
  loadModule("a");
  // This file appears only after the first load. A new search would reach d1 first and find the
  // value 1; one list entry and the value 2 show that loaded modules are looked through before the
  // directories.
  writeFile(d1 + "a.m", constModule("A_VALUE", 1));
  loadModule("a");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  EXPECT_EQ(constValue("A_VALUE"), 2);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(ModuleSearch, OneNameTwiceAndInCapitalsLoadsOnce) {
  std::string d = dir("m");
  writeFile(d + "a.m", constModule("A_VALUE", 1));
  names.moduleDirList = {d};
  loadModule("a");
  loadModule("a");
  // The comparison with loaded modules ignores case, so this adds no second entry.
  loadModule("A");
  EXPECT_EQ(moduleState.moduleList.size(), 1u);
}

TEST_F(ModuleSearch, FileFoundWithoutRegardToCase) {
  std::string d = dir("m");
  writeFile(d + "Mixed.m", constModule("MIXED", 5));
  names.moduleDirList = {d};
  loadModule("Mixed");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  // The recorded path has the name in lower case, although both the request and the file on disk
  // say "Mixed".
  EXPECT_STREQ(moduleState.moduleList[0]->path, (d + "mixed.m").c_str());
  EXPECT_EQ(constValue("MIXED"), 5);
}

TEST_F(ModuleSearch, StarNamesAreRelativeToTheSource) {
  std::string src = dir("work/src/sub");
  writeFile(src + "mymod.m", constModule("HERE", 1));
  writeFile(dir("work/src") + "mymod.m", constModule("UP_ONE", 2));
  writeFile(dir("work") + "mymod.m", constModule("UP_TWO", 3));
  writeFile(src + "deeper/x.m", constModule("DEEPER", 4));
  struct Case {
    const char* name;
    std::string path;
    const char* constant;
    // What the module's entry keeps of the name: the part after "*", slashes included, with ".m"
    // added.
    const char* relative;
  } cases[] = {
      {"*mymod", src + "mymod.m", "HERE", "mymod.m"},
      {"*/mymod", (root / "work/src/mymod.m").string(), "UP_ONE", "/mymod.m"},
      {"*//mymod", (root / "work/mymod.m").string(), "UP_TWO", "//mymod.m"},
      {"*deeper/x", src + "deeper/x.m", "DEEPER", "deeper/x.m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case with no module loaded; otherwise the second case would already count two.
    nextRun();
    names.sourceName = src + "prog.e";
    loadModule(c.name);
    ASSERT_EQ(moduleState.moduleList.size(), 1u);
    EXPECT_EQ(moduleState.moduleList[0]->path, c.path);
    EXPECT_STREQ(moduleState.moduleList[0]->info.relativeName, c.relative);
    EXPECT_NE(getHLN(c.constant)->ident1, nullptr);
    loadModule(c.name);  // found loaded
    EXPECT_EQ(moduleState.moduleList.size(), 1u);
  }
}

TEST_F(ModuleSearch, NameWithAVolumeIsAPathNeverSearched) {
  std::string d = dir("m");
  // A decoy in the only search directory: looking up just the part after the colon would load it.
  writeFile(d + "exec.m", constModule("NOT_THE_REAL_ONE", 1));
  names.moduleDirList = {d};
  loadModule("qelmodules:exec");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  EXPECT_STREQ(moduleState.moduleList[0]->path, "qelmodules:exec.m");
  EXPECT_EQ(getHLN("NOT_THE_REAL_ONE")->ident1, nullptr);
  // A missing file is reported under the volume path itself, with ".m" added, not under a search
  // directory.
  EXPECT_EQ(failure([] { loadModule("qelmodules:nosuchmodule"); }).info, "qelmodules:nosuchmodule.m");
}

// Each failure raises its id with the path, and the driver prints it so.
TEST_F(ModuleSearch, FailuresCarryThePathAndPrintTheirMessages) {
  std::vector<uint8_t> good = constModule("X", 1);
  std::vector<uint8_t> noMagic = good;
  // Offset 8 is where the identification "QELM" begins.
  noMagic[8] = 'X';
  std::vector<uint8_t> badSum = good;
  badSum[0x2C] ^= 1;  // a zero field the checksum covers
  std::vector<uint8_t> badSize = good;
  putBe32(badSize.data() + 0x34, static_cast<uint32_t>(good.size() + 4));
  std::vector<uint8_t> badForm = good;
  putBe32(badForm.data() + 0x5C, static_cast<uint32_t>(good.size() + 64));  // constants beyond the end
  // Identification and size are judged before the checksum, so the copies above need no new one.
  // This copy does, or it could end with "SUM" before its sections are looked at.
  setModuleChecksum(badForm);
  // An older-format file whose sections need more headers than its
  // translation has room for.
  std::vector<uint8_t> oldFormat = {'E', 'M', 'O', 'D'};
  // Each round adds the section number 4 and a zero name length that ends the section at once. The
  // file is only 4 + 16 * 4 = 68 bytes long, so it is the number of headers that breaks the limit,
  // not the amount of contents.
  for (int i = 0; i < 16; ++i) oldFormat.insert(oldFormat.end(), {0, 4, 0, 0});  // empty procedures

  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;  // null: no file
    const char* id;
    const char* message;
  } cases[] = {
      {"missing", nullptr, "OPEN", "ERROR: Unable to open file \"%s\".\n"},
      {"no magic", &noMagic, "IDNT", "ERROR: Module failed identification \"%s\".\n"},
      {"checksum", &badSum, "SUM", "ERROR: Checksum failed for module \"%s\".\n"},
      {"size field", &badSize, "MODS", "ERROR: Corrupt module (wrong modsize) \"%s\"\n"},
      {"section outside", &badForm, "FORM", "ERROR: Bad module format for module \"%s\".\n"},
      {"older format", &oldFormat, "TRNS", "INTERNAL ERROR: Module translation failed for module \"%s\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nextRun();
    // Nothing is put into the first directory, so the search ends in the second. For the missing
    // file, the path reported is therefore that of the last directory tried.
    std::string d1 = dir("first"), d2 = dir(std::string("d-") + c.id);
    names.moduleDirList = {d1, d2};
    std::string path = d2 + "bad.m";
    fs::remove(path);
    if (c.bytes) writeFile(path, *c.bytes);
    QelException e = failure([] { loadModule("bad"); });
    EXPECT_EQ(idText(e.id), c.id);
    EXPECT_EQ(e.info, path);
    FinalMessageInput in;
    in.id = e.id;
    in.hasInfo = e.hasInfo;
    in.info = e.info;
    char expected[1024];
    std::snprintf(expected, sizeof expected, c.message, path.c_str());
    EXPECT_EQ(finalMessage(in), expected);
    // A refused module must leave no entry behind, whichever check refused it.
    EXPECT_TRUE(moduleState.moduleList.empty());
  }
}

TEST_F(ModuleSearch, OnlyRegularFilesAreModules) {
  std::string d1 = dir("one"), d2 = dir("two");
  fs::create_directories(d1 + "a.m");  // a directory of that name
  mkfifo((d1 + "b.m").c_str(), 0600);  // would block a plain open
  writeFile(d2 + "a.m", constModule("A_FROM_TWO", 1));
  writeFile(d2 + "b.m", constModule("B_FROM_TWO", 1));
  names.moduleDirList = {d1, d2};
  loadModule("a");
  loadModule("b");
  EXPECT_NE(getHLN("A_FROM_TWO")->ident1, nullptr);
  EXPECT_NE(getHLN("B_FROM_TWO")->ident1, nullptr);
  // fetchModule() is given one full path, so there is no second directory to fall back on and the
  // directory itself is the failure.
  EXPECT_EQ(idText(failure([&] { fetchModule(d1 + "a.m"); }).id), "OPEN");
}

// Files larger than any image can be are refused from their first bytes,
// never read into memory (the files are sparse: they take no disk space).
TEST_F(ModuleSearch, HugeFilesAreRefusedWithoutBeingRead) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  std::vector<uint8_t> good = constModule("X", 1);
  std::vector<uint8_t> noMagic = good;
  noMagic[8] = 'X';
  struct Case {
    const char* name;
    const std::vector<uint8_t>* head;
    // "big" passes identification and fails on its length; "junk" fails identification first, so
    // its length does not matter.
    const char* id;
  } cases[] = {{"big", &good, "MODS"}, {"junk", &noMagic, "IDNT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = d + c.name + ".m";
    writeFile(path, *c.head);
    // Extends the file with zeros to 6 GiB and keeps its first bytes. That is more than the 32-bit
    // size field can state. The shift is done in off_t because 6 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate(path.c_str(), off_t{6} << 30), 0);
    QelException e = failure([&] { loadModule(c.name); });
    EXPECT_EQ(idText(e.id), c.id);
    EXPECT_EQ(e.info, path);
  }
}

TEST_F(ModuleSearch, OverlongPathsAreRefusedNotCut) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  // This name fills the capacity even before the directory and ".m" are added. The file written
  // below has a path of exactly kModulePathCapacity characters: d.size() for the directory, the
  // x's, and 2 for ".m".
  std::string longName(kModulePathCapacity, 'x');
  // A cut path could name this file; the whole one names nothing.
  writeFile(d + std::string(kModulePathCapacity - d.size() - 2, 'x') + ".m", constModule("CUT", 1));
  QelException e = failure([&] { loadModule(longName); });
  EXPECT_EQ(idText(e.id), "OPEN");
  EXPECT_EQ(getHLN("CUT")->ident1, nullptr);
  names.sourceName = d + "prog.e";
  // The same limit must hold for a path joined from the source's directory.
  e = failure([&] { loadModule("*" + std::string(kModulePathCapacity, 'y')); });
  EXPECT_EQ(idText(e.id), "OPEN");
  // The error carries the whole path; one cut to the capacity could not be longer than it.
  EXPECT_GT(e.info.size(), kModulePathCapacity);
}

}  // namespace
}  // namespace qeltest
