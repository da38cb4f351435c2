// Character input/output and file sizes on the three units: ReadStr over
// empty, long and unterminated lines, Inp at the end, Out, FileLength, and
// the standard handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "text_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

// The tests set up console input, handles and a file directory through m->os(), call the unit's
// functions by symbol with value(), and then look at the result, at target memory and at the state
// of the simulated system.
class Files : public TextTest {};

// The string holds at most 5 characters, so the 12 characters of "longlongline" arrive as "longl",
// "ongli" and "ne". A result of 0 means that a newline ended the read, 1 that the string was full
// first, with the rest left for the next call. ALL means that the input ended, and "last" shows
// that the text read up to that point is still delivered.
TEST_P(Files, ReadStrReadsLinesAndKeepsTheLastOne) {
  m->os().input = "abc\n\nlonglongline\nlast";
  uint32_t in = m->os().stdInHandle();
  uint32_t d = estr(5, "");
  struct Step {
    const char* text;
    uint32_t result;
  } steps[] = {{"abc", 0}, {"", 0}, {"longl", 1}, {"ongli", 1}, {"ne", 0}, {"last", ALL}, {"", ALL}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(value("P_READSTR", {in, d}), s.result);
    EXPECT_EQ(text(d), s.text);
    EXPECT_EQ(length(d), std::string(s.text).size());
    // Five characters occupy d to d+4 and the terminator d+5, so the byte at d+6 must keep its
    // 0xEE even when the string is full.
    EXPECT_EQ(m->read8(d + 6), 0xEEu);
  }
}

// The byte 0xFF must come back as 255 without sign extension, or it could not be told from the end
// of input. The repeated call at the end checks that the result stays the same.
TEST_P(Files, InpGivesBytesThenMinusOne) {
  m->os().input = "A\xff";
  uint32_t in = m->os().stdInHandle();
  EXPECT_EQ(value("P_INP", {in}), 65u);
  EXPECT_EQ(value("P_INP", {in}), 255u);
  EXPECT_EQ(value("P_INP", {in}), ALL);
  EXPECT_EQ(value("P_INP", {in}), ALL);
}

TEST_P(Files, OutWritesTheLowByte) {
  uint32_t out = m->os().stdOutHandle();
  EXPECT_EQ(value("P_OUT", {out, 'x'}), 1u);
  // 0x141 is cut to 0x41, the letter A.
  EXPECT_EQ(value("P_OUT", {out, 0x141}), 1u);
  EXPECT_EQ(m->os().console, "xA");
}

TEST_P(Files, FileLengthOfPresentAndMissingFiles) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                              ("qel_files_" + std::to_string(GetParam()));
  // The directory name contains the target parameter, so the runs for different units do not share
  // files.
  std::filesystem::create_directories(dir);
  // The stream is a temporary that is closed at the end of the statement, so all 1234 bytes are on
  // disk before the target code asks for the length.
  std::ofstream(dir / "data.bin", std::ios::binary) << std::string(1234, 'z');
  std::ofstream(dir / "empty", std::ios::binary);
  m->os().fileDir = dir.string();
  EXPECT_EQ(value("P_FILELENGTH", {cstr("data.bin")}), 1234u);
  EXPECT_EQ(value("P_FILELENGTH", {cstr("DH0:data.bin")}), 1234u);
  EXPECT_EQ(value("P_FILELENGTH", {cstr("empty")}), 0u);
  EXPECT_EQ(value("P_FILELENGTH", {cstr("missing")}), ALL);
  // The file still exists here; only examining it fails, which must give the same result as a
  // missing file instead of a stale or zero length.
  m->os().examineFails = true;
  EXPECT_EQ(value("P_FILELENGTH", {cstr("data.bin")}), ALL);
  expectCleanOs();  // every lock was released, every block aligned
  std::filesystem::remove_all(dir);
}

TEST_P(Files, SettersReturnThePreviousHandle) {
  EXPECT_EQ(value("P_SETSTDOUT", {77}), m->os().stdOutHandle());
  EXPECT_EQ(global(g::stdOut), 77u);
  EXPECT_EQ(value("P_SETSTDIN", {88}), m->os().stdInHandle());
  EXPECT_EQ(global(g::stdIn), 88u);
  // NIL keeps the handle on the 68k and is stored on the PowerPC.
  EXPECT_EQ(value("P_SETSTDOUT", {0}), 77u);
  EXPECT_EQ(global(g::stdOut), ppc() ? 0u : 77u);
  EXPECT_EQ(value("P_SETSTDIN", {0}), 88u);
  EXPECT_EQ(global(g::stdIn), ppc() ? 0u : 88u);
}

QEL_ALL_UNITS(Files);

}  // namespace
}  // namespace qeltest::emu

namespace qeltest::emu {
namespace {

// Every string, list, formatting and file slot of each unit has code.
TEST(RuntimeUnit, StringListFormatAndFileFunctionsHaveCode) {
  const char* const both[] = {"P_STRING", "P_LIST", "P_DISPOSELINK", "P_STRCOPY", "P_STRADD", "P_STRCMP",
                              "P_OSTRCMP", "P_STRLEN", "P_TRIMSTR", "P_ASTRCOPY", "P_INSTR", "P_UPPERSTR",
                              "P_LOWERSTR", "P_MIDSTR", "P_RIGHTSTR", "P_FORWARD", "P_VAL", "P_REALVAL",
                              "P_REALF", "P_LISTCOPY", "P_LISTADD", "P_LISTCMP", "P_FORALL", "P_EXISTS",
                              "P_MAPLIST", "P_SELECTLIST", "P_WRITEF", "P_PRINTF", "P_STRINGF", "P_TEXTF",
                              "P_DEBUGF", "P_READSTR", "P_INP", "P_OUT", "P_FILELENGTH", "P_SETSTDIN",
                              "P_SETSTDOUT"};
  const char* const only68k[] = {"P_STRING_OLD", "P_DISPOSELINK_OLD", "P_ESTRLEN", "P_STRMAX", "P_SETSTR",
                                 "P_LINK", "P_NEXT", "P_LIST_OLD", "P_LISTLEN", "P_LISTMAX", "P_LISTITEM",
                                 "P_SETLIST", "P_NEWLIST", "P_EVAL"};
  const char* const onlyPpc[] = {"P_STRINGF_OLD", "P_WRITEF_OLD", "P_PRINTF_OLD", "P_TEXTF_OLD", "P_DEBUGF_OLD"};
  for (int target : {qel::targetAmigaOS, qel::targetAmigaOS4, qel::targetMorphOS}) {
    SCOPED_TRACE(target);
    UnitView v = unitView(target);
    auto check = [&](const char* name) {
      // ASSERT_GE leaves only the lambda, so a missing name is reported and not used as an index,
      // and the loop goes on with the next name.
      int slot = v.slotOf(name);
      ASSERT_GE(slot, 0) << name;
      EXPECT_GT(v.function(slot).size(), 0u) << name;
    };
    for (const char* n : both) check(n);
    // The two arrays have different lengths and thus different types; the spans give both branches
    // of the conditional one type to loop over.
    for (const char* n : target == qel::targetAmigaOS ? std::span<const char* const>(only68k)
                                                      : std::span<const char* const>(onlyPpc))
      check(n);
  }
}

}  // namespace
}  // namespace qeltest::emu
