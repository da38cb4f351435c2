// Formatted output on the three units: WriteF, PrintF, StringF, TextF and
// DebugF byte-exact through exec's formatting language, the console window
// opened once, and text that cannot run into the stack.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

class Format : public TextTest {
 protected:
  CallResult format(const std::string& fn, std::vector<Arg> declared, const std::vector<Arg>& varargs) {
    return m->callVarargs(address(fn), declared, varargs);
  }
};

TEST_P(Format, WriteFIsByteExact) {
  uint32_t ab = cstr("ab"), abcdef = cstr("abcdef"), xyz = cstr("xyz");
  struct Case {
    const char* fmt;
    std::vector<Arg> args;
    const char* want;
  } cases[] = {
      {"%ld|%ld\n", {-42, 7}, "-42|7\n"},
      {"%d %d|%ld", {0x00050007, 9}, "5 7|9"},  // without "l" a word each
      {"%d", {0xfffe0000u}, "-2"},
      {"%s=%lx/%lX/%x", {ab, 0xbeef, 0xbeef, 0x00ab0000}, "ab=beef/BEEF/ab"},
      {"[%5ld][%-5ld][%05ld][%05ld]", {42, 42, 42, -42}, "[   42][42   ][00042][-0042]"},
      {"%lc%lc%%", {'h', 'i'}, "hi%"},
      {"%.2s|%4.1s|%-4s|", {abcdef, xyz, ab}, "ab|   x|ab  |"},
      {"%lu %ld", {0xffffffffu, 0x80000000u}, "4294967295 -2147483648"},
      // "ll": 64 bits, high longword first (the language's \D and \H).
      {"%lld|%llx|%ld", {0xe8, 0xd4a51000u, 0xffffffffu, 0xfffffff0u, 7}, "1000000000000|fffffffffffffff0|7"},
      {"%lld", {0x80000000u, 0}, "-9223372036854775808"},
      {"plain text", {}, "plain text"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    m->os().console.clear();
    CallResult r = format("P_WRITEF", {cstr(c.fmt)}, c.args);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(m->os().console, c.want);
    EXPECT_EQ(r.r0, std::string(c.want).size());
  }
  expectCleanOs();
}

TEST_P(Format, WithoutOutputTheConsoleOpensOnce) {
  m->setGlobal(g::stdOut, 0);
  ASSERT_TRUE(format("P_WRITEF", {cstr("a")}, {}).ok());
  uint32_t con = global(g::console);
  EXPECT_NE(con, 0u);
  EXPECT_EQ(global(g::stdOut), con);
  ASSERT_TRUE(format("P_WRITEF", {cstr("%ld")}, {5}).ok());
  ASSERT_TRUE(format("P_PRINTF", {cstr("c")}, {}).ok());
  EXPECT_EQ(m->os().opened, std::vector<std::string>{"CON:///100/Output/CLOSE"});
  EXPECT_EQ(global(g::console), con);
  EXPECT_EQ(m->os().console, "a5c");
}

TEST_P(Format, PrintFOpensTheConsoleToo) {
  m->setGlobal(g::stdOut, 0);
  CallResult r = format("P_PRINTF", {cstr("%ld-%s")}, {12, cstr("x")});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 4u);
  EXPECT_EQ(m->os().console, "12-x");
  EXPECT_EQ(m->os().opened.size(), 1u);
}

TEST_P(Format, AConsoleThatCannotOpenEndsTheProgram) {
  m->setGlobal(g::stdOut, 0);
  m->os().consoleOpenFails = true;
  CallResult r = format("P_WRITEF", {cstr("x")}, {});
  ASSERT_EQ(r.outcome, CallResult::Exited) << describe(r);
  EXPECT_EQ(r.exitCode, 20u);
}

TEST_P(Format, StringFCutsAtTheMaximum) {
  uint32_t d = estr(3, "old");
  CallResult r = format("P_STRINGF", {d, cstr("abc%s")}, {cstr("def")});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, d);
  EXPECT_EQ(r.r1, 3u);
  EXPECT_EQ(text(d), "abc");
  EXPECT_EQ(m->read8(d + 4), 0xEEu);
  uint32_t e = estr(20, "");
  r = format("P_STRINGF", {e, cstr("%ld/%ld")}, {-1, 2});
  EXPECT_EQ(text(e), "-1/2");
  EXPECT_EQ(r.r1, 4u);
  EXPECT_EQ(length(e), 4u);
}

TEST_P(Format, TextFDrawsInTheStandardRastPort) {
  CallResult r = format("P_TEXTF", {10, 20, cstr("n=%ld")}, {7});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 0u);
  EXPECT_TRUE(m->os().log.empty());
  m->setGlobal(g::stdRast, 0x5000);
  r = format("P_TEXTF", {10, 20, cstr("n=%ld")}, {7});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 3u);
  ASSERT_EQ(m->os().log.size(), 2u);
  EXPECT_EQ(m->os().log[0].name, "Move");
  EXPECT_EQ(m->os().log[0].args, (std::vector<uint32_t>{0x5000, 10, 20}));
  EXPECT_EQ(m->os().log[1].name, "Text");
  EXPECT_EQ(m->os().log[1].args[0], 0x5000u);
  EXPECT_EQ(m->os().log[1].args[2], 3u);
  EXPECT_EQ(m->readCString(m->os().log[1].args[1]), "n=7");
}

TEST_P(Format, DebugFGoesToTheDebugOutput) {
  ASSERT_TRUE(format("P_DEBUGF", {cstr("x=%ld %s\n")}, {5, cstr("ok")}).ok());
  EXPECT_EQ(m->os().debug, "x=5 ok\n");
  EXPECT_TRUE(m->os().console.empty());
  m->os().debug.clear();
  ASSERT_TRUE(format("P_DEBUGF", {cstr("%ld%ld%ld%ld%ld")}, {1, 2, 3, 4, 5}).ok());
  EXPECT_EQ(m->os().debug, "12345");
  expectCleanOs();  // on AmigaOS4 the first argument words also in the frame
}

// With a work buffer just below the caller's frame, a long text is cut
// instead of running over the stack. (The PowerPC formats in RawDoFmt's
// store-into-buffer mode, which the caller cannot bound.)
TEST_P(Format, ALongTextIsCutBeforeTheStack) {
  if (ppc()) GTEST_SKIP() << "RawDoFmt stores the PowerPC text itself";
  m->setGlobal(g::stackBottom, m->sp() - 0x600);
  std::string longText(3000, 'q');
  m->instructionLimit = 10'000'000;
  for (const char* fn : {"P_WRITEF", "P_STRINGF"}) {
    SCOPED_TRACE(fn);
    m->os().console.clear();
    uint32_t d = estr(4000, "");
    std::vector<Arg> declared{cstr("%s!")};
    if (std::string(fn) == "P_STRINGF") declared.insert(declared.begin(), d);
    CallResult r = format(fn, declared, {cstr(longText)});
    ASSERT_TRUE(r.ok()) << describe(r);
    std::string out = std::string(fn) == "P_WRITEF" ? m->os().console : text(d);
    EXPECT_GT(out.size(), 0x300u);
    EXPECT_LT(out.size(), 0x600u);
    EXPECT_EQ(out, longText.substr(0, out.size()));
  }
}

// A work buffer that begins inside the margin has no room at all: the text
// is empty, and nothing is written below the buffer.
TEST_P(Format, NoRoomGivesAnEmptyTextAndNothingBelowTheBuffer) {
  if (ppc()) GTEST_SKIP() << "RawDoFmt stores the PowerPC text itself";
  uint32_t bottom = m->sp() - 0x100;
  m->setGlobal(g::stackBottom, bottom);
  m->fill(bottom - 4, 16, 0xAA);
  CallResult r = format("P_WRITEF", {cstr("%s!")}, {cstr("hello")});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(r.r0, 0u);
  EXPECT_EQ(m->os().console, "");
  EXPECT_EQ(m->read32(bottom - 4), 0xAAAAAAAAu);
  uint32_t d = estr(10, "old");
  r = format("P_STRINGF", {d, cstr("%ld")}, {12345});
  ASSERT_TRUE(r.ok()) << describe(r);
  EXPECT_EQ(text(d), "");
  EXPECT_EQ(r.r1, 0u);
  EXPECT_EQ(m->read32(bottom - 4), 0xAAAAAAAAu);
}

QEL_ALL_UNITS(Format);

}  // namespace
}  // namespace qeltest::emu
