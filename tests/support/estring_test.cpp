/*
 * Checks strings of fixed capacity and the functions that fill, compare, search and trim text.
 * String allocates one or returns null, StrCopy and StrAdd cut what does not fit, and DisposeLink
 * frees a string with everything linked behind it. AstrCopy does the same cutting for a plain char
 * buffer whose size the caller gives.
 */
#include "support/estring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace qel {
namespace {

// Frees a Str at the end of its scope, also when an assertion leaves the test early. The whole
// chain goes, so a string linked behind another must not have a Str of its own.
struct StringDeleter {
  void operator()(EString* s) const { DisposeLink(s); }
};
using Str = std::unique_ptr<EString, StringDeleter>;

Str make(int32_t cap) { return Str(String(cap)); }

TEST(EString, CopyAndAddCutAtCapacity) {
  Str s = make(5);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->capacity, 5);
  EXPECT_EQ(s->length, 0);
  EXPECT_STREQ(s->c_str(), "");

  // One string passes through all steps, so each result depends on the row above: "xy" has room
  // for three more characters and becomes "xy123". An n of -1 takes the whole source.
  struct {
    const char* op;
    const char* src;
    int32_t n;
    const char* result;
  } steps[] = {
      {"copy", "abcdefgh", -1, "abcde"}, {"copy", "xy", -1, "xy"},  {"add", "123456", -1, "xy123"},
      {"add", "z", -1, "xy123"},         {"copy", "abcdef", 2, "ab"}, {"add", "cdef", 1, "abc"},
      {"copy", "", -1, ""},              {"copy", "abc", 0, ""},
  };
  for (const auto& st : steps) {
    if (std::string_view(st.op) == "copy")
      StrCopy(s.get(), st.src, st.n);
    else
      StrAdd(s.get(), st.src, st.n);
    EXPECT_STREQ(s->c_str(), st.result) << st.op << " " << st.src;
    EXPECT_EQ(s->length, std::strlen(st.result));
  }
  // A view stops at its zero byte, as the run time stops at it.
  StrCopy(s.get(), std::string_view("ab\0cd", 5));
  EXPECT_EQ(s->length, 2);
}

// Capacities from 0 to 65535 are valid; outside them String returns null and raises nothing.
TEST(EString, CapacityRangeAndLinks) {
  EXPECT_EQ(String(-1), nullptr);
  EXPECT_EQ(String(65536), nullptr);
  Str big = make(65535);
  ASSERT_TRUE(big);
  Str empty = make(0);
  StrCopy(empty.get(), "abc");
  EXPECT_EQ(empty->length, 0);
  EXPECT_STREQ(empty->c_str(), "");
  // DisposeLink frees the whole chain.
  EString* a = String(4);
  a->next = String(4);
  a->next->next = String(4);
  DisposeLink(a);
}

// A limit n compares the first n characters, and -1 compares all. Two texts that both end before
// the limit are equal, but "ab" and "abc" differ at 3, where one has already ended.
TEST(EString, CompareSearchAndCase) {
  struct {
    const char* a;
    const char* b;
    int32_t n;
    bool equal;
  } cmp[] = {
      {"abc", "abc", -1, true}, {"abc", "abd", -1, false}, {"abc", "ab", -1, false},
      {"abc", "abd", 2, true},  {"ab", "ab", 5, true},     {"ab", "abc", 3, false},
      {"x", "y", 0, true},      {"OPT", "OPTI", 3, true},
  };
  for (const auto& c : cmp) EXPECT_EQ(StrCmp(c.a, c.b, c.n), c.equal) << c.a << " " << c.b << " " << c.n;

  EXPECT_EQ(InStr("hello world", "o"), 4);
  // Positions count from the start of the text, not from where the search began. An empty pattern
  // matches at the start position, even at the very end, and a start outside the text gives -1.
  EXPECT_EQ(InStr("hello world", "o", 5), 7);
  EXPECT_EQ(InStr("hello", "x"), -1);
  EXPECT_EQ(InStr("hello", "", 5), 5);
  EXPECT_EQ(InStr("hello", "o", 6), -1);
  EXPECT_EQ(InStr("hello", "h", -1), -1);
  EXPECT_EQ(StrLen("four"), 4);

  Str s = make(20);
  StrCopy(s.get(), "MixEd 1\xe4");
  EXPECT_STREQ(UpperStr(s.get())->c_str(), "MIXED 1\xe4");
  EXPECT_STREQ(LowerStr(s.get())->c_str(), "mixed 1\xe4");

  EXPECT_STREQ(TrimStr(" \t\n x "), "x ");
  EXPECT_STREQ(TrimStr("   "), "");
  EXPECT_STREQ(TrimStr("\xa0y"), "\xa0y");  // bytes above 0x20 stay, also above 0x7f
}

// The size includes the zero byte, so 4 keeps "abc" and leaves buf[4] alone. Size 0 writes nothing
// at all, and -1 sets no limit.
TEST(EString, AstrCopyBoundsAndZeroByte) {
  char buf[8];
  std::memset(buf, 'z', sizeof buf);
  AstrCopy(buf, "abcdefghij", 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'z');
  AstrCopy(buf, "ab", 8);
  EXPECT_STREQ(buf, "ab");
  buf[0] = 'q';
  AstrCopy(buf, "ab", 0);
  EXPECT_EQ(buf[0], 'q');
  AstrCopy(buf, "abcd", -1);
  EXPECT_STREQ(buf, "abcd");
  AstrCopy(buf, "ab", 1);
  EXPECT_STREQ(buf, "");
}

}  // namespace
}  // namespace qel
