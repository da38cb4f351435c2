// Golden listings of small hunk files, the command line and the messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "hunk_fixture.h"
#include "runtime/runtime_units.h"

namespace hunkviewtest {
namespace {

// An executable: header with names and a size carrying a memory-type bit,
// PowerPC code, relocations (good, broken, to a hunk the table lacks), data,
// BSS. It ends with HUNK_END; "done." comes from the zero behind the file.
std::string executableFile() {
  HunkBuilder b;
  b.longs({1011, 1}).name("lib", 1).longs({2}).name("abcdefgh", 2).longs({0});
  b.longs({2, 0, 1, 3, 0x40000002});
  b.longs({1015, 3, 0x60000000, 0x4bfffffc, 0x7c0802a6});
  b.longs({1004, 3, 1, 0, 4, 5, 1, 0, 0x80000000, 1, 2, 0, 0});
  b.longs({1010});
  b.longs({1002, 2, 0x41424344, 0x00ff2021});
  b.longs({1003, 5});
  b.longs({1010});
  return b.bytes();
}

const char* const executableHead =
    "HUNK_HEADER\n"
    "   hunk 0 'lib'\n"
    "   hunk 1 'abcdefgh'\n"
    "   nr of hunks: 2 (0-1)\n"
    "   hunk 0 size: 12 bytes\n"
    "   hunk 1 size: 8 bytes\n"
    "HUNK_PPC_CODE\n"
    "   size: 12 bytes\n";

const char* const executableWithDis =
    "L0000000: ori r0,r0,0              [60000000] '`...'\n"
    "L0000004: b L0                     [4bfffffc] 'K...'\n"
    "L0000008: mfspr r0,8               [7c0802a6] '|...'\n"
    "HUNK_(ABS)RELOC32\n"
    "   3 entrys to hunk 1\n"
    "      $0\n"
    "      $4\n"
    "   broken offset $5\n"
    "   1 entrys to hunk 0\n"
    "   broken offset $80000000\n"
    "   1 entrys to hunk 2\n"
    "   broken offset $0\n"
    "HUNK_END\n"
    "HUNK_DATA\n"
    "   size: 8 bytes\n"
    "L0000000: $41424344 'ABCD'\n"
    "L0000004: $00ff2021 '.. !'\n"
    "HUNK_BSS\n"
    "   size: 20 bytes\n"
    "HUNK_END\n"
    "done.\n";

const char* const executableWithoutDis =
    "HUNK_(ABS)RELOC32\n"
    "   3 entrys to hunk 1\n"
    "   broken offset $5\n"
    "   1 entrys to hunk 0\n"
    "   broken offset $80000000\n"
    "   1 entrys to hunk 2\n"
    "   broken offset $0\n"
    "HUNK_END\n"
    "HUNK_DATA\n"
    "   size: 8 bytes\n"
    "HUNK_BSS\n"
    "   size: 20 bytes\n"
    "HUNK_END\n"
    "done.\n";

// An object: unit and hunk names (one filling its longword), 68k-style code
// hunk, unchecked relocation (no header), every external symbol type, symbols,
// debug data and an explicit zero longword at the end.
std::string objectFile() {
  HunkBuilder b;
  b.longs({999, 2}).name("unit", 2);
  b.longs({1000, 1}).name("code", 1);
  b.longs({1001, 2, 0x38600001, 0x4e800020});
  b.longs({1004, 1, 0, 4, 0});
  b.longs({1007});
  b.longs({0x00000001}).name("sym", 1).longs({5});
  b.longs({0x01000001}).name("def", 1).longs({0x10});
  b.longs({0x02000001}).name("abs", 1).longs({7});
  b.longs({0x81000002}).name("ref32", 2).longs({2, 0, 8});
  b.longs({0x83000001}).name("r16", 1).longs({0});
  b.longs({0x85000001}).name("d32", 1).longs({1, 12});
  b.longs({0x86000001}).name("d16", 1).longs({0});
  b.longs({0x88000006}).name("a_very_long_symbol_name", 6).longs({1, 4});
  b.longs({0x82000001}).name("com", 1).longs({0});
  b.longs({0});
  b.longs({1008, 1}).name("main", 1).longs({0, 2}).name("helper", 2).longs({4, 0});
  b.longs({1009, 2, 0x4c494e45, 1});
  b.longs({1010, 0});
  return b.bytes();
}

const char* const objectWithDis =
    "HUNK_UNIT unit\n"
    "HUNK_NAME code\n"
    "HUNK_CODE\n"
    "   size: 8 bytes\n"
    "L0000000: addi r3,r0,1             [38600001] '8`..' (0\n"
    "L0000004: bclr 20,0                [4e800020] 'N.. ' (4\n"
    "HUNK_(ABS)RELOC32\n"
    "   1 entrys to hunk 0\n"
    "      $4\n"
    "HUNK_EXT\n"
    "   SYMB     sym                  \n"
    "   DEF      def                  \n"
    "   ABS      abs                  \n"
    "   REF32    ref32                (2 references)\n"
    "                                 $0\n"
    "                                 $8\n"
    "   REF16    r16                  (0 references)\n"
    "   DEXT32   d32                  (1 references)\n"
    "                                 $c\n"
    "   DEXT16   d16                  (0 references)\n"
    "   RELREF32 a_very_long_symbol_n (1 references)\n"
    "                                 $4\n"
    "   ???      com                  (0 references)\n"
    "HUNK_SYMBOL\n"
    "   main :    $0\n"
    "   helper :    $4\n"
    "HUNK_DEBUG\n"
    "   size: 8 bytes\n"
    "   $4c494e45 'LINE'\n"
    "   $00000001 '....'\n"
    "HUNK_END\n"
    "done.\n";

const char* const objectWithoutDis =
    "HUNK_UNIT unit\n"
    "HUNK_NAME code\n"
    "HUNK_CODE\n"
    "   size: 8 bytes\n"
    "HUNK_(ABS)RELOC32\n"
    "   1 entrys to hunk 0\n"
    "HUNK_EXT\n"
    "   SYMB     sym                  \n"
    "   DEF      def                  \n"
    "   ABS      abs                  \n"
    "   REF32    ref32                (2 references)\n"
    "   REF16    r16                  (0 references)\n"
    "   DEXT32   d32                  (1 references)\n"
    "   DEXT16   d16                  (0 references)\n"
    "   RELREF32 a_very_long_symbol_n (1 references)\n"
    "   ???      com                  (0 references)\n"
    "HUNK_SYMBOL\n"
    "   main :    $0\n"
    "   helper :    $4\n"
    "HUNK_DEBUG\n"
    "   size: 8 bytes\n"
    "HUNK_END\n"
    "done.\n";

TEST(HunkDump, ExecutableWithAndWithoutDis) {
  auto dis = runOnBytes(executableFile(), {"DIS"});
  EXPECT_EQ(dis.out, std::string(executableHead) + executableWithDis);
  EXPECT_EQ(dis.status, 0);
  auto plain = runOnBytes(executableFile());
  EXPECT_EQ(plain.out, std::string(executableHead) + executableWithoutDis);
  EXPECT_EQ(plain.status, 0);
}

TEST(HunkDump, ObjectWithAndWithoutDis) {
  auto dis = runOnBytes(objectFile(), {"dis"});
  EXPECT_EQ(dis.out, objectWithDis);
  EXPECT_EQ(dis.status, 0);
  auto plain = runOnBytes(objectFile());
  EXPECT_EQ(plain.out, objectWithoutDis);
  EXPECT_EQ(plain.status, 0);
}

// A relocation must leave a whole longword inside its hunk: with a hunk of
// 8 bytes, offset 4 is the last good one.
TEST(HunkDump, RelocationBoundary) {
  struct Case {
    uint32_t offset;
    const char* line;
  } cases[] = {
      {3, "      $3\n"},
      {4, "      $4\n"},
      {5, "   broken offset $5\n"},
      {8, "   broken offset $8\n"},
      {0x7ffffffc, "   broken offset $7ffffffc\n"},
  };
  for (const Case& c : cases) {
    HunkBuilder b;
    b.longs({1011, 0, 1, 0, 0, 2, 1001, 2, 0, 0, 1004, 1, 0, c.offset, 0, 1010});
    auto r = runOnBytes(b.bytes(), {"DIS"});
    std::string expected = std::string("   1 entrys to hunk 0\n") + c.line + "HUNK_END\ndone.\n";
    ASSERT_GE(r.out.size(), expected.size()) << c.offset;
    EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected) << c.offset;
  }
}

// Ids the viewer does not read end the dump silently; ids it does not know
// end it with their number. Neither is a failure.
TEST(HunkDump, UnreadAndUnknownIdsEndTheDump) {
  struct Case {
    uint32_t id;
    const char* tail;
  } cases[] = {
      {1005, ""}, {1006, ""}, {1013, ""}, {1014, ""}, {1016, ""}, {1022, ""},
      {1012, "HUNK_unknown! ID: $3f4\n"},
      {1023, "HUNK_unknown! ID: $3ff\n"},
      {0x400003e9, "HUNK_unknown! ID: $400003e9\n"},
  };
  for (const Case& c : cases) {
    HunkBuilder b;
    b.longs({1010, c.id, 1010});
    auto r = runOnBytes(b.bytes(), {"DIS"});
    EXPECT_EQ(r.out, std::string("HUNK_END\n") + c.tail) << c.id;
    EXPECT_EQ(r.status, 0) << c.id;
  }
}

// A file whose length is no multiple of four: the last id is read with the
// cleared bytes behind the file.
TEST(HunkDump, TrailingPartialLongword) {
  HunkBuilder b;
  b.longs({1010}).raw(std::string("\0\0", 2));
  auto r = runOnBytes(b.bytes());
  EXPECT_EQ(r.out, "HUNK_END\ndone.\n");
  EXPECT_EQ(r.status, 0);
}

// qel's own run-time units are hunk objects: unit and section names, the
// code with its entry table, one relocation per table longword (none
// broken), the 68k unit's empty HUNK_EXT or the PowerPC units' HUNK_SYMBOL.
TEST(HunkDump, RuntimeUnits) {
  struct Case {
    int target;
    const char* name;
    uint32_t entries;  // table longwords
    const char* symbols;
  } cases[] = {
      {1, "TEXT", 154, "HUNK_EXT\n"},
      {2, ".text", 111, "HUNK_SYMBOL\n"},
      {3, ".text", 111, "HUNK_SYMBOL\n"},
  };
  for (const Case& c : cases) {
    std::span<const uint8_t> unit = qel::runtimeUnit(c.target);
    ASSERT_FALSE(unit.empty()) << c.target;
    // HUNK_UNIT 0, HUNK_NAME n name, HUNK_CODE n: the code length sits there.
    const uint32_t nameLongs = qel::getBe32(unit.data() + 12);
    const uint32_t codeLongs = qel::getBe32(unit.data() + 20 + 4 * nameLongs);
    const std::string contents(unit.begin(), unit.end());
    const std::string head = std::string("HUNK_UNIT \nHUNK_NAME ") + c.name + "\nHUNK_CODE\n   size: " +
                             std::to_string(4 * codeLongs) + " bytes\n";
    const std::string relocs = "HUNK_(ABS)RELOC32\n   " + std::to_string(c.entries) + " entrys to hunk 0\n";

    auto plain = runOnBytes(contents, {}, "hunkview-unit");
    EXPECT_EQ(plain.status, 0) << c.target;
    EXPECT_EQ(plain.out.substr(0, head.size() + relocs.size()), head + relocs) << c.target;
    EXPECT_NE(plain.out.find(relocs + c.symbols), std::string::npos) << c.target;
    EXPECT_TRUE(plain.out.ends_with("HUNK_END\ndone.\n")) << c.target;

    auto dis = runOnBytes(contents, {"DIS"}, "hunkview-unit");
    EXPECT_EQ(dis.status, 0) << c.target;
    EXPECT_EQ(dis.out.find("broken offset"), std::string::npos) << c.target;
    std::istringstream lines(dis.out);
    std::string line;
    uint32_t words = 0;
    std::string firstFunction;
    while (std::getline(lines, line)) {
      if (line.size() < 10 || line[0] != 'L' || line[8] != ':') continue;
      if (words == c.entries) firstFunction = line;
      ++words;
    }
    EXPECT_EQ(words, codeLongs) << c.target;
    // The entry table holds offsets, which decode as nothing; on PowerPC the
    // first function begins with an instruction.
    if (c.target != 1) {
      EXPECT_EQ(firstFunction.find("-?"), std::string::npos) << firstFunction;
    }
  }
}

TEST(HunkViewArguments, Template) {
  std::string path = qeltest::makeTempDir("hunkview-args") + "/end.hunk";
  qeltest::writeFile(path, HunkBuilder().longs({1001, 1, 0x60000000, 1010}).bytes());
  const std::string plain = "HUNK_CODE\n   size: 4 bytes\nHUNK_END\ndone.\n";
  const std::string dis =
      "HUNK_CODE\n   size: 4 bytes\n"
      "L0000000: ori r0,r0,0              [60000000] '`...' (0\nHUNK_END\ndone.\n";
  const std::string wrong = "Error: wrong arguments!\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{path}, plain, 0},
      {{path, "DIS"}, dis, 0},
      {{"Dis", path}, dis, 0},
      {{"FILE=" + path}, plain, 0},
      {{"file", path, "dis"}, dis, 0},
      {{"DIS", "FILE", path}, dis, 0},
      {{}, wrong, 10},
      {{"DIS"}, wrong, 10},
      {{"FILE"}, wrong, 10},
      {{"FILE="}, wrong, 10},
      {{path, path}, wrong, 10},
      {{"FILE=" + path, path}, wrong, 10},
      {{path, "DIS=1"}, wrong, 10},
      {{path, "DISASSEMBLE"}, wrong, 10},
  };
  for (const Case& c : cases) {
    auto r = qeltest::runProgram(HUNKVIEW_BINARY, c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
  }
}

// A lone "?" shows the template and reads the arguments from standard
// input; a word in double quotes there is never a keyword.
TEST(HunkViewArguments, QuestionMarkAsksForThem) {
  std::string dir = qeltest::makeTempDir("hunkview-ask");
  qeltest::writeFile(dir + "/end.hunk", HunkBuilder().longs({1001, 1, 0x60000000, 1010}).bytes());
  qeltest::writeFile(dir + "/DIS", HunkBuilder().longs({1001, 1, 0x60000000, 1010}).bytes());
  const std::string prompt = "FILE/A,DIS/S: ";
  const std::string plain = "HUNK_CODE\n   size: 4 bytes\nHUNK_END\ndone.\n";
  const std::string dis =
      "HUNK_CODE\n   size: 4 bytes\n"
      "L0000000: ori r0,r0,0              [60000000] '`...' (0\nHUNK_END\ndone.\n";
  const std::string wrong = "Error: wrong arguments!\n";
  const struct {
    std::string line;
    std::string out;
    int status;
  } cases[] = {
      {"end.hunk\n", prompt + plain, 0},
      {"dis FILE=end.hunk\n", prompt + dis, 0},
      {"\"DIS\"\n", prompt + plain, 0},  // the file named DIS
      {"\"DIS\" DIS", prompt + dis, 0},
      {"DIS\n", prompt + wrong, 10},
      {"\n", prompt + wrong, 10},
      {"", prompt + wrong, 10},
  };
  for (const auto& c : cases) {
    auto r = qeltest::runProgram(HUNKVIEW_BINARY, {"?"}, dir, c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.status, c.status) << c.line;
  }
}

TEST(HunkViewMessages, FileErrors) {
  std::string dir = qeltest::makeTempDir("hunkview-files");
  qeltest::writeFile(dir + "/empty", "");
  struct Case {
    std::string path;
    const char* out;
    int status;
  } cases[] = {
      {dir + "/missing", "Error: could not open file!\n", 11},
      {dir, "Error: could not open file!\n", 11},
      {dir + "/empty", "Error: file is empty!\n", 12},
  };
  for (const Case& c : cases) {
    auto r = qeltest::runProgram(HUNKVIEW_BINARY, {c.path});
    EXPECT_EQ(r.out, c.out) << c.path;
    EXPECT_EQ(r.status, c.status) << c.path;
  }
}

// A file too large for the 32-bit offsets of a hunk file gets no buffer. The
// file is sparse, so the test costs no disk space.
TEST(HunkViewMessages, OutOfMemory) {
  std::string path = qeltest::makeTempDir("hunkview-huge") + "/huge";
  ASSERT_EQ(truncate(path.c_str(), 0), -1);  // not there yet
  qeltest::writeFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), int64_t{3} << 30), 0);
  auto r = qeltest::runProgram(HUNKVIEW_BINARY, {path});
  EXPECT_EQ(r.out, "Error: out of memory!\n");
  EXPECT_EQ(r.status, 13);
  unlink(path.c_str());
}

// A file that delivers fewer bytes than its length: files under /sys report
// a page of length and read far less.
TEST(HunkViewMessages, ShortRead) {
  const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (access(path, R_OK) != 0) GTEST_SKIP() << "no " << path;
  auto r = qeltest::runProgram(HUNKVIEW_BINARY, {path});
  EXPECT_EQ(r.out, "Error: unknown!\n");
  EXPECT_EQ(r.status, 14);
}

}  // namespace
}  // namespace hunkviewtest
