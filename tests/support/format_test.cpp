/*
 * Checks the formatting of text by percent codes and its three outlets: formatText returns a
 * std::string, StringF fills an EString up to its capacity, and WriteF prints to standard output.
 * Arguments are FmtArg values that hold numbers or texts, so missing arguments and ones of the
 * wrong kind have defined results too.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/subprocess.h"

namespace qel {
namespace {

struct Case {
  const char* format;
  std::vector<FmtArg> args;
  const char* expected;
};

// Without "l" a number keeps 16 bits: 0x12345 becomes 0x2345, which is 9029, and 0xffff is -1 when
// signed. A character keeps its low byte, so 0x142 prints as "B". Zero padding goes between the
// sign and the digits, as in "-0042", and left alignment switches it off.
TEST(Format, RawDoFmtCodes) {
  const Case cases[] = {
      {"no placeholders", {}, "no placeholders"},
      {"%ld", {42}, "42"},
      {"%ld", {-2147483647 - 1}, "-2147483648"},
      {"%ld", {int64_t{0x100000005}}, "5"},  // 32 bits of the argument
      {"%lu", {-1}, "4294967295"},
      {"%lx", {0xdeadbeefu}, "deadbeef"},
      {"%lX", {0xdeadbeefu}, "DEADBEEF"},
      {"%d", {0x12345}, "9029"},          // no "l": 16 bits
      {"%d", {0xffff}, "-1"},
      {"%u", {0x1ffff}, "65535"},
      {"%x", {0xabcdef}, "cdef"},
      {"%lld", {int64_t{-9000000000}}, "-9000000000"},
      {"%llx", {int64_t{0x123456789a}}, "123456789a"},
      {"%lld", {-5}, "-5"},
      {"%lc%c", {'A', 0x142}, "AB"},
      {"%s and %s", {"one", "two"}, "one and two"},
      {"[%5ld]", {42}, "[   42]"},
      {"[%-5ld]", {42}, "[42   ]"},
      {"[%05ld]", {-42}, "[-0042]"},
      {"[%-05ld]", {42}, "[42   ]"},
      {"%04.4ld", {7}, "0007"},
      {"%04.4ld", {123456}, "123456"},  // the limit cuts texts only
      {"%02.2ld:%02.2ld:%02.2ld", {9, 7, 3}, "09:07:03"},
      {"[%-10.10s]", {"abc"}, "[abc       ]"},
      {"[%-10.10s]", {"abcdefghijklmn"}, "[abcdefghij]"},
      {"[%.2s]", {"abc"}, "[ab]"},
      {"[%8s]", {"abc"}, "[     abc]"},
      {"100%%", {}, "100%"},
      {"%y %", {1}, "%y %"},             // no type: as written
      {"%ld %ld", {1}, "1 0"},           // a missing argument is 0
      {"[%s]", {}, "[]"},
      {"[%s]", {5}, "[]"},               // a number is no text
      {"[%s]", {static_cast<const char*>(nullptr)}, "[]"},
      {"a\0%ld", {1}, "a"},              // the format ends at its zero byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatText(c.format, c.args), c.expected);
  }
}

TEST(Format, StringFCutsAtCapacity) {
  EString* s = String(6);
  // The full text "abcd-12345" has ten characters, of which six fit.
  StringF(s, "%s-%ld", {"abcd", 12345});
  EXPECT_STREQ(s->c_str(), "abcd-1");
  EXPECT_EQ(s->length, 6);
  // A new call replaces the old text and its length; the argument list may be left out.
  StringF(s, "x");
  EXPECT_STREQ(s->c_str(), "x");
  EXPECT_EQ(s->length, 1);
  // The texts of STRINGs are arguments too.
  EString* t = String(10);
  StringF(t, "<%s>", {s});
  EXPECT_STREQ(t->c_str(), "<x>");
  DisposeLink(s);
  DisposeLink(t);
}

TEST(Format, WriteFGoesToStandardOutput) {
  // Standard output stays redirected until GetCapturedStdout fetches the text, so the two calls
  // belong together.
  testing::internal::CaptureStdout();
  WriteF("Line %ld: %s\n", {3, "x := 1"});
  WriteF("plain\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Line 3: x := 1\nplain\n");
}

}  // namespace
}  // namespace qel
