// The hunk executable and the raw image: byte-exact small cases, hunkview on
// a full one.
#include "link/link.h"
#include "writer_fixture.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::options;

class HunkWriterTest : public WriterTest {};

// 68k: NOP, BRA.L to the startup at 16 (displacement from offset 4).
TEST_F(HunkWriterTest, MinimalExecutableIsByteExact) {
  options.cpu = qel::cpu68k;
  options.target = qel::targetAmigaOS;
  setMainCode({0x4E, 0x75, 0xFF, 0x02, 0x03, 0x01, 0xAA}, 16);  // 7 bytes: padded
  std::vector<uint8_t> image = qel::writeAdosExe();
  EXPECT_EQ(image, longs({0x3F3, 0, 1, 0, 0, 4,  //
                          0x3E9, 4, 0x4E7160FF, 12, 0x4E75FF02, 0x0301AA00,
                          0x3F0, 0, 0x3F2}));
}

TEST_F(HunkWriterTest, RelocationsNewestFirstAndShowBuf) {
  setMainCode(longs({0x60000000, 8, 12, 0xFF020301}), 8);
  qel::addReloc(12);
  qel::addReloc(16);
  options.showBuf = true;
  std::vector<uint8_t> image = qel::writeAdosExe();
  EXPECT_EQ(image, longs({0x3F3, 0, 1, 0, 0, 6,  //
                          0x3E9, 6, 0x48000008, 0, 0x60000000, 8, 12, 0xFF020301,
                          0x3EC, 2, 0, 16, 12, 0,  //
                          0x3F0, 0, 0x3F2}));
  // 84 + 8 + 16 + 2 * 4 set aside, and the 1000 of reserve.
  EXPECT_EQ(out, "Out buffer: 92 of 1116 bytes used\n");
}

// Names of 4 and 5 characters both take two longwords; a routine that was
// never placed has no symbol.
TEST_F(HunkWriterTest, SymbolHunkNamesRoutinesWithPositions) {
  setMainCode(longs({0, 0, 0xFF020301}), 8);
  addRoutine("abcd", 8);
  addRoutine("never", 0);
  addRoutine("fives", 12);
  options.symbolHunk = true;
  std::vector<uint8_t> image = qel::writeAdosExe();
  std::vector<uint8_t> tail(image.begin() + 8 * 4 + 5 * 4, image.end());
  EXPECT_EQ(tail, longs({0x3F0, 2, 0x66697665, 0x73000000, 12, 2, 0x61626364, 0, 8, 0, 0x3F2}));
}

// LDBG: a 7-character name takes 2 longwords, entries in order of creation;
// VDBG follows in its own HUNK_DEBUG.
TEST_F(HunkWriterTest, DebugHunksLineDataFirst) {
  setMainCode(longs({0, 0xFF020301}), 8);
  qel::names.sourceName = "/s/ab.e";
  addLine(3, 8);
  addLine(4, 12);
  options.lineDebug = true;
  options.varDebug = true;
  std::vector<uint8_t> image = qel::writeAdosExe();
  size_t at = 8 * 4 + 4 * 4;
  std::vector<uint8_t> lineHunk(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 4 * 12);
  EXPECT_EQ(lineHunk, longs({0x3F1, 10, 0x4C444247, 2, 2, 0x2F732F61, 0x622E6500, 3, 8, 4, 12, 0}));
  at += lineHunk.size();
  EXPECT_EQ(be32At(image, at), 0x3F1u);
  EXPECT_EQ(be32At(image, at + 8), 0x56444247u);  // "VDBG"
  uint32_t varLongs = be32At(image, at + 4);
  at += 8 + 4 * size_t{varLongs};
  EXPECT_EQ(be32At(image, at - 4), 0u);  // the sequence's zero longword
  EXPECT_EQ(be32At(image, at), 0x3F0u);
}

// A module's code goes between the entry jump and the main code, its
// relocations with the program's; hunkview reads the whole file.
TEST_F(HunkWriterTest, HunkviewListsTheWholeExecutable) {
  qel::ModuleBuilder b;
  b.code = longs({0x4E714E71, 0x4E75FF02});
  b.addLineDebug(7, 0);
  addModule("qelmodules:other/mod.m", b);
  setMainCode(longs({0x4E75, 8, 0xFF020301}), 16);
  options.cpu = qel::cpu68k;
  qel::addReloc(20);
  addRoutine("main", 16);
  options.symbolHunk = true;
  options.lineDebug = true;
  addLine(1, 16);
  std::string path = saveFile(qel::writeAdosExe(), "prog");
  qeltest::RunResult r = qeltest::runProgram(HUNKVIEW_BINARY, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "HUNK_HEADER\n"
            "   nr of hunks: 1 (0-0)\n"
            "   hunk 0 size: 28 bytes\n"
            "HUNK_CODE\n"
            "   size: 28 bytes\n"
            "HUNK_(ABS)RELOC32\n"
            "   1 entrys to hunk 0\n"
            "HUNK_DEBUG\n"
            "   size: 80 bytes\n"
            "HUNK_SYMBOL\n"
            "   main :    $10\n"
            "HUNK_END\n"
            "done.\n");
}

// ---------------------------------------------------------------- raw image

class RawWriterTest : public WriterTest {};

TEST_F(RawWriterTest, ImageIsTheCodeAlone) {
  setMainCode(longs({0x11, 0xFF020301}), 12);
  options.showBuf = true;
  EXPECT_EQ(qel::writeRawExe(-1, 0), longs({0x4800000C, 0, 0x11, 0xFF020301}));
  EXPECT_EQ(out, "OUTBUF: 16 of 16 bytes used\n");
}

TEST_F(RawWriterTest, AbsoluteResolvesRelocations) {
  struct Case {
    int32_t absolute;
    uint32_t word;
  } cases[] = {{0x10000, 0x11234}, {0, 0x1234}};
  for (const Case& c : cases) {
    SetUp();
    setMainCode(longs({0x1234, 0xFF020301}), 8);
    qel::addReloc(8);
    std::vector<uint8_t> image = qel::writeRawExe(c.absolute, 0x200000);
    EXPECT_EQ(be32At(image, 8), c.word) << c.absolute;
    EXPECT_EQ(image.size(), 16u);
  }
}

TEST_F(RawWriterTest, RelocationsWithoutAbsoluteAreRefused) {
  for (int32_t absolute : {-1, -5}) {
    SetUp();
    setMainCode(longs({0x1234, 0xFF020301}), 8);
    qel::addReloc(8);
    EXPECT_EQ(failureOf([&] { qel::writeRawExe(absolute, 0); }), qel::makeId("ERR"));
    EXPECT_NE(out.find("ERROR: raw exe cannot have relocation data"), std::string::npos) << out;
  }
}

// Faults of the state the writers are given end the compile with an
// internal error, never with a file that jumps or relocates wrongly.
TEST_F(RawWriterTest, InconsistentStateIsAnInternalError) {
  setMainCode(longs({0x1234}), 8);
  qel::addReloc(10);  // the word would reach past the code
  EXPECT_EQ(failureOf([] { qel::writeRawExe(0x100, 0); }), qel::makeId("ERR"));
  EXPECT_NE(out.find("INTERNAL ERROR: code reference outside the code at \"$a\""), std::string::npos) << out;

  SetUp();
  setMainCode(longs({0x1234}), 8);
  qel::codeState.startupLabel = nullptr;
  EXPECT_EQ(failureOf([] { qel::writeRawExe(0, 0); }), qel::makeId("ERR"));

  SetUp();
  setMainCode(longs({0x1234}), 8);
  qel::codeState.codeOrigin = 12;  // no module code fills 8..12
  EXPECT_EQ(failureOf([] { qel::writeAdosExe(); }), qel::makeId("ERR"));
}

}  // namespace
}  // namespace linktest
