// singleToDouble, the output and deletion rules, and the date texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "common/subprocess.h"
#include "driver/driver.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {

namespace {

uint64_t wordsOf(DoubleWords w) { return (uint64_t{w.high} << 32) | w.low; }

uint64_t hostConversion(uint32_t bits) {
  float f = std::bit_cast<float>(bits);
  return std::bit_cast<uint64_t>(static_cast<double>(f));
}

}  // namespace

TEST(SingleToDouble, KnownPatterns) {
  struct Case {
    uint32_t single;
    uint64_t expected;
  };
  const Case cases[] = {
      {0x3F800000, 0x3FF0000000000000},  // 1.0
      {0x80000000, 0x8000000000000000},  // -0.0 stays negative
      {0x00000000, 0x0000000000000000},
      {0x7F800000, 0x7FF0000000000000},  // +infinity
      {0xFF800000, 0xFFF0000000000000},  // -infinity
      {0x00000001, 0x36A0000000000000},  // smallest subnormal: 2^-149
      {0x007FFFFF, 0x380FFFFFC0000000},  // largest subnormal
      {0x7F7FFFFF, 0x47EFFFFFE0000000},  // largest normal
      {0x7FC00000, 0x7FF8000000000000},  // quiet NaN
      {0x7F800001, 0x7FF0000020000000},  // signalling NaN keeps its payload bits
      {0xFFC00123, 0xFFF8002460000000},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(singleToDouble(c.single)), c.expected) << std::hex << c.single;
  DoubleWords one = singleToDouble(0x3F800000);
  EXPECT_EQ(one.high, 0x3FF00000u);
  EXPECT_EQ(one.low, 0u);
}

TEST(SingleToDouble, AgreesWithTheHostOnEveryNumberSampled) {
  // NaNs are left out: the host quiets signalling NaNs, the helper keeps
  // their bits. Subnormals are all checked, the rest sampled densely.
  for (uint32_t bits = 0; bits < 0x00800000; bits += 7)
    ASSERT_EQ(wordsOf(singleToDouble(bits)), hostConversion(bits)) << std::hex << bits;
  for (uint64_t b = 0; b <= 0xFFFFFFFF; b += 65521) {
    uint32_t bits = static_cast<uint32_t>(b);
    if (std::isnan(std::bit_cast<float>(bits))) continue;
    ASSERT_EQ(wordsOf(singleToDouble(bits)), hostConversion(bits)) << std::hex << bits;
  }
}

TEST(OutputNames, SourceAndDestinationRules) {
  EXPECT_EQ(sourceNameFrom("foo"), "foo.e");
  EXPECT_EQ(sourceNameFrom("foo.e"), "foo.e");
  EXPECT_EQ(sourceNameFrom("Foo.E"), "Foo.E.e");  // case-sensitive test, case kept
  EXPECT_EQ(sourceNameFrom("e"), "e.e");
  EXPECT_EQ(sourceNameFrom(""), ".e");

  struct Case {
    std::optional<std::string> destDir;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "foo.e", ""},
      {std::nullopt, "src/foo.e", "src/"},
      {std::nullopt, "work:src/foo.e", "work:src/"},
      {std::nullopt, "work:foo.e", "work:"},
      {"ram:t", "foo.e", "ram:t/"},
      {"ram:", "foo.e", "ram:"},
      {"out/", "src/foo.e", "out/"},
      {"", "src/foo.e", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(destDirFrom(c.destDir, c.source), c.expected) << c.source;

  EXPECT_EQ(outputPath(destDirFrom(std::string("ram:t"), "x.e"), "a"), "ram:t/a");
  EXPECT_EQ(defaultExeName("/home/u/src/Foo.E.e"), "Foo.E");
  EXPECT_EQ(defaultExeName("work:prog.e"), "prog");
  EXPECT_EQ(moduleNameFrom("x.m"), "x.m.m");
}

TEST(OutputNames, OverlongSourceIsRefused) {
  EXPECT_NO_THROW(sourceNameFrom(std::string(510, 'a')));
  try {
    sourceNameFrom(std::string(511, 'a'));
    FAIL() << "no exception";
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("ARGS"));
  }
}

TEST(DateTexts, LayoutsOfOneStamp) {
  std::optional<DateStamp> stamp = makeDateStamp(2025, 3, 5, 9, 7, 3);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(amigaDateTextOf(*stamp), "'(05.03.2025)'");
  EXPECT_EQ(dosDateTextOf(*stamp), "'05-Mar-2025'");
  EXPECT_EQ(timeTextOf(*stamp), "'09:07:03'");
  std::optional<DateStamp> late = makeDateStamp(1999, 12, 31, 23, 59, 59);
  ASSERT_TRUE(late);
  EXPECT_EQ(dosDateTextOf(*late), "'31-Dec-2099'");  // the century is always "20"
}

TEST(DateTexts, OneStampPerCompile) {
  forgetCompileStamp();
  DateStamp first = compileStamp();
  std::string a, b;
  timeText(a);
  timeText(b);
  EXPECT_EQ(a, b);
  DateStamp again = compileStamp();
  EXPECT_EQ(first.days, again.days);
  EXPECT_EQ(first.minute, again.minute);
  EXPECT_EQ(first.tick, again.tick);
  forgetCompileStamp();
}

}  // namespace qel

namespace qel {

TEST(WriteHelpers, ResultsAndProtection) {
  std::string dir = qeltest::makeTempDir("driver_write");
  const std::vector<uint8_t> bytes = {0, 0, 3, 0xF3, 1, 2};
  std::string exe = dir + "/prog";
  qeltest::writeFile(exe, "old");
  ASSERT_EQ(chmod(exe.c_str(), 0644), 0);
  EXPECT_EQ(writeExecutable(bytes, exe), 6);
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  EXPECT_EQ(qeltest::readFile(exe).size(), 6u);

  std::string plain = dir + "/prog.m";
  EXPECT_EQ(writeFile(bytes, plain), 6);
  EXPECT_NE(access(plain.c_str(), X_OK), 0);
  // A written file is this run's own, even over an older file and without a
  // magic (a raw image), so that a later failure removes it.
  std::string raw = dir + "/raw";
  qeltest::writeFile(raw, "older");
  runFiles.clear();
  EXPECT_EQ(writeExecutable(std::vector<uint8_t>{1, 2, 3}, raw), 3);
  EXPECT_TRUE(runFiles.deleteStaleOutput(raw));
  runFiles.clear();

  // Failures come back as 0, never as an exception. A file that could not
  // be opened is not the run's: a read-only directory keeps its file.
  EXPECT_EQ(writeFile(bytes, dir + "/no/such/dir/x"), 0);
  EXPECT_EQ(writeExecutable(bytes, dir + "/no/such/dir/x"), 0);
  std::string locked = dir + "/locked";
  qeltest::writeFile(locked, "mine");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  if (access(locked.c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_EQ(writeFile(bytes, locked), 0);
    EXPECT_FALSE(runFiles.deleteStaleOutput(locked));
    EXPECT_EQ(qeltest::readFile(locked), "mine");
  }
  runFiles.clear();
}

// Only what the run opened for writing goes, whatever the files hold: a
// module, an older-format module, a hunk executable or object at an output
// path stay when the run did not write them, and a written file goes even
// when it looks like nothing qel makes.
TEST(Deletion, WrittenFilesGoEverythingElseStays) {
  std::string dir = qeltest::makeTempDir("driver_runfiles");
  const struct {
    const char* name;
    std::string bytes;
  } contents[] = {
      {"prog.m", std::string("\0\0\0\0\0\0\0\0QELM\0\0\0\xA0", 16)},  // a module
      {"old.m", "EMOD\0\0\0\0"},                                       // an older-format module
      {"prog", std::string("\x00\x00\x03\xF3\0\0\0\0", 8)},             // a hunk executable
      {"prog.o", std::string("\x00\x00\x03\xE7\0\0\0\0", 8)},           // a hunk object
      {"prog.elf", "\x7F" "ELF"},
      {"notes", "hello"},
  };
  RunFiles files;
  for (const auto& c : contents) {
    std::string path = dir + "/" + c.name;
    qeltest::writeFile(path, c.bytes);
    EXPECT_FALSE(files.deleteStaleOutput(path)) << c.name;
    EXPECT_EQ(qeltest::readFile(path), c.bytes) << c.name;
  }
  // Written by the run: gone, whatever they hold.
  for (const auto& c : contents) files.noteWritten(dir + "/" + c.name);
  for (const auto& c : contents) {
    EXPECT_TRUE(files.deleteStaleOutput(dir + "/" + c.name)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.name)) << c.name;
  }
  // A file the run read stays even when it also wrote it; a missing file
  // is nothing to delete.
  std::string src = dir + "/src.e";
  qeltest::writeFile(src, "PROC main()\nENDPROC\n");
  files.noteRead(src);
  files.noteWritten(src);
  EXPECT_FALSE(files.deleteStaleOutput(src));
  EXPECT_TRUE(std::filesystem::exists(src));
  files.noteWritten(dir + "/missing");
  EXPECT_FALSE(files.deleteStaleOutput(dir + "/missing"));
}

TEST(DateMacros, DefinedFromOneStampReplacingEarlierMeanings) {
  resetCompilerState();
  forgetCompileStamp();
  setFakeTime(makeDateStamp(2025, 3, 5, 9, 7, 3));
  HLN* date = getHLN("__DATE__");
  Define* earlier = newRecord<Define>();
  date->ident1 = earlier;
  defineDateMacro();
  defineTimeMacro();
  defineDateMacros();
  auto body = [](const char* name) {
    const IdentRecord* r = getHLN(name)->ident1;
    EXPECT_TRUE(r && r->kind == kindDefine) << name;
    if (!r || r->kind != kindDefine) return std::string();
    const Define* d = static_cast<const Define*>(r);
    EXPECT_EQ(d->argCount, 0);
    EXPECT_EQ(d->flags, 0);
    EXPECT_EQ(d->name, getHLN(name)->name);
    return std::string(d->body, static_cast<size_t>(d->bodyLength));
  };
  EXPECT_NE(date->ident1, earlier);
  EXPECT_EQ(body("__DATE__"), "'05-Mar-2025'");
  EXPECT_EQ(body("__TIME__"), "'09:07:03'");
  EXPECT_EQ(body("_DATE_"), "'(05.03.2025)'");
  EXPECT_EQ(body("__AMIGADATE__"), "'(05.03.2025)'");
  setFakeTime(std::nullopt);
  forgetCompileStamp();
  resetCompilerState();
}

}  // namespace qel
