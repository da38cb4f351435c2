// String functions and conversions on the three units: copying and
// comparing with length limits, searching at the edges, links, heap
// strings, Val, RealVal and RealF.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "text_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

class Strings : public TextTest {};

// The limit is the smaller of len and the room left in the destination. Adding "cdefg" to "ab"
// with a maximum of 5 leaves room for three characters, hence "abcde"; a full string stays as it
// is. StrCopy with a length of 0 empties the destination.
TEST_P(Strings, StrCopyAndStrAddStopAtTheLimitAndKeepTheNul) {
  struct Case {
    const char* fn;
    uint16_t max;
    const char* dest;
    const char* src;
    uint32_t len;
    const char* want;
  } cases[] = {
      {"P_STRCOPY", 5, "", "abcdefgh", ALL, "abcde"},
      {"P_STRCOPY", 10, "xyz", "ab", ALL, "ab"},
      {"P_STRCOPY", 10, "", "abcdef", 2, "ab"},
      {"P_STRCOPY", 10, "xyz", "abc", 0, ""},
      {"P_STRADD", 5, "ab", "cdefg", ALL, "abcde"},
      {"P_STRADD", 5, "abcde", "x", ALL, "abcde"},
      {"P_STRADD", 9, "ab", "cdef", 1, "abc"},
      {"P_STRADD", 9, "", "", ALL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.dest + " + " + c.src);
    uint32_t d = estr(c.max, c.dest);
    EXPECT_EQ(value(c.fn, {d, cstr(c.src), c.len}), d);
    EXPECT_EQ(text(d), c.want);
    // The length word in front of the text must agree with the NUL, as either could be wrong
    // alone.
    EXPECT_EQ(length(d), std::string(c.want).size());
    // The NUL of a full string is at d + max, so this is the first byte outside; estr filled it
    // with 0xEE.
    EXPECT_EQ(m->read8(d + c.max + 1), 0xEEu) << "written beyond the string";
  }
}

// StrCmp answers TRUE (all ones) or 0. OStrCmp gives 1 when the second text is greater, ALL (that
// is -1) when the first is, and 0 when they match. A text that ends early is the smaller one, and
// a length of 0 makes any two texts equal.
TEST_P(Strings, ComparisonsHonourTheLength) {
  struct Case {
    const char* fn;
    const char* a;
    const char* b;
    uint32_t len;
    uint32_t want;
  } cases[] = {
      {"P_STRCMP", "abc", "abd", 2, TRUE},  {"P_STRCMP", "abc", "abd", ALL, 0},
      {"P_STRCMP", "abc", "abc", ALL, TRUE}, {"P_STRCMP", "ab", "abc", ALL, 0},
      {"P_STRCMP", "x", "y", 0, TRUE},       {"P_OSTRCMP", "a", "b", ALL, 1},
      {"P_OSTRCMP", "b", "a", ALL, ALL},     {"P_OSTRCMP", "x", "x", ALL, 0},
      {"P_OSTRCMP", "ab", "abc", ALL, 1},    {"P_OSTRCMP", "abc", "abd", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.a + " " + c.b);
    EXPECT_EQ(value(c.fn, {cstr(c.a), cstr(c.b), c.len}), c.want);
  }
  // Bytes above 127 are negative on the 68k, large on the PowerPC.
  EXPECT_EQ(value("P_OSTRCMP", {cstr("\x80"), cstr("a"), ALL}), ppc() ? ALL : 1u);
}

TEST_P(Strings, LengthsTrimmingAndCase) {
  EXPECT_EQ(value("P_STRLEN", {cstr("hello")}), 5u);
  EXPECT_EQ(value("P_STRLEN", {cstr("")}), 0u);
  uint32_t s = cstr(" \t\n x y");
  // TrimStr returns an address inside the same text: the blank, tab, newline and blank are four
  // bytes. With nothing but blanks it ends at the NUL.
  EXPECT_EQ(value("P_TRIMSTR", {s}), s + 4);
  uint32_t blank = cstr("   ");
  EXPECT_EQ(value("P_TRIMSTR", {blank}), blank + 3);
  // 0xA0 is negative as a signed byte, so a signed "not above blank" comparison would skip it; it
  // has to stay.
  uint32_t high = cstr("\xa0x");
  EXPECT_EQ(value("P_TRIMSTR", {high}), high);
  // The characters { and ` sit directly beside a to z, and @ directly before A, so a range check
  // off by one would change them. Both functions work in place, and LowerStr starts from what
  // UpperStr left.
  uint32_t u = cstr("aZ1{`z@");
  EXPECT_EQ(value("P_UPPERSTR", {u}), u);
  EXPECT_EQ(text(u), "AZ1{`Z@");
  EXPECT_EQ(value("P_LOWERSTR", {u}), u);
  EXPECT_EQ(text(u), "az1{`z@");
}

TEST_P(Strings, AstrCopyAlwaysEndsWithANul) {
  uint32_t d = m->scratch(8);
  m->fill(d, 8, 0xEE);
  // The size includes the NUL: 4 bytes hold "abc" and the end mark, and the fifth byte keeps its
  // 0xEE.
  uint32_t r = value("P_ASTRCOPY", {d, cstr("abcdef"), 4});
  if (ppc()) {
    EXPECT_EQ(r, d);
  }
  EXPECT_EQ(text(d), "abc");
  EXPECT_EQ(m->read8(d + 4), 0xEEu);
  m->fill(d, 8, 0xEE);
  value("P_ASTRCOPY", {d, cstr("abcdef"), 0});
  // With a size of 0 there is no room even for the NUL, so nothing may be written.
  EXPECT_EQ(m->read8(d), 0xEEu);
  value("P_ASTRCOPY", {d, cstr("ab"), ALL});
  EXPECT_EQ(text(d), "ab");
}

// The text behind the NUL holds what a search reading too far would find.
TEST_P(Strings, InStrFindsOnlyInsideTheString) {
  uint32_t s = cstr("hello\0lo lo");
  m->writeBytes(s, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0, 'l', 'o', 'x', 0});
  // Results count from the beginning of the string, not from start: "l" searched from 3 is found
  // at 3. From 4 only "o" remains, so "lo" must fail although another one follows the NUL. An
  // empty search text is never found, and a start past the end gives ALL.
  struct Case {
    const char* sub;
    uint32_t start;
    uint32_t want;
  } cases[] = {{"lo", 0, 3}, {"lo", 4, ALL},  {"", 0, ALL},      {"l", 3, 3},   {"h", 0, 0},
               {"o", 5, ALL}, {"lo", 7, ALL}, {"lox", 100, ALL}, {"x", ALL, ALL}, {"hello!", 0, ALL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " from " + std::to_string(c.start));
    EXPECT_EQ(value("P_INSTR", {s, cstr(c.sub), c.start}), c.want);
  }
}

TEST_P(Strings, MidStrAndRightStrAtTheEdges) {
  uint32_t src = estr(20, "hello");
  // The string ends at src + 5, so XYZ lies behind its NUL but within its 20 characters of room; a
  // copy running too far would show it.
  m->writeBytes(src + 6, std::vector<uint8_t>{'X', 'Y', 'Z', 0});
  // MidStr takes a position from 0 and a count, RightStr only a count. RightStr picks its starting
  // point before the destination limits it: three from the right of "hello" is "llo", and a
  // maximum of 2 leaves "ll", not "lo". A count of ALL gives all the rest in MidStr but nothing in
  // RightStr.
  struct Case {
    const char* fn;
    uint16_t max;
    std::vector<uint32_t> args;  // after dest and src
    const char* want;
  } cases[] = {
      {"P_MIDSTR", 10, {1, 3}, "ell"},   {"P_MIDSTR", 10, {1, ALL}, "ello"}, {"P_MIDSTR", 2, {1, ALL}, "el"},
      {"P_MIDSTR", 10, {5, ALL}, ""},    {"P_MIDSTR", 10, {9, ALL}, ""},     {"P_MIDSTR", 10, {ALL, 3}, ""},
      {"P_RIGHTSTR", 10, {3}, "llo"},    {"P_RIGHTSTR", 10, {10}, "hello"},  {"P_RIGHTSTR", 2, {3}, "ll"},
      {"P_RIGHTSTR", 10, {0}, ""},       {"P_RIGHTSTR", 10, {ALL}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.want);
    uint32_t d = estr(c.max, "old");
    std::vector<Arg> args{d, src};
    for (uint32_t a : c.args) args.push_back(a);
    EXPECT_EQ(value(c.fn, args), d);
    EXPECT_EQ(text(d), c.want);
    EXPECT_EQ(length(d), std::string(c.want).size());
  }
}

TEST_P(Strings, ForwardFollowsLinksAndStopsAtNil) {
  // Built from the tail, because each string needs the address of the next one.
  uint32_t third = estr(4, "c");
  uint32_t second = estr(4, "b", third);
  uint32_t first = estr(4, "a", second);
  EXPECT_EQ(value("P_FORWARD", {first, 0}), first);
  EXPECT_EQ(value("P_FORWARD", {first, 1}), second);
  EXPECT_EQ(value("P_FORWARD", {first, 2}), third);
  // Five steps over three strings run off the end; the walk must stop at the 0 link instead of
  // reading through it.
  EXPECT_EQ(value("P_FORWARD", {first, 5}), 0u);
  EXPECT_EQ(value("P_FORWARD", {0, 1}), 0u);
}

TEST_P(Strings, SixtyEightKAccessorsOfStringsAndLinks) {
  if (ppc()) GTEST_SKIP() << "inline on the PowerPC";
  uint32_t s = estr(6, "abc");
  EXPECT_EQ(value("P_ESTRLEN", {s}), 3u);
  EXPECT_EQ(value("P_STRMAX", {s}), 6u);
  value("P_SETSTR", {s, 2});
  EXPECT_EQ(text(s), "ab");
  EXPECT_EQ(length(s), 2u);
  // A length above the maximum of 6 is ignored, not cut down to 6.
  value("P_SETSTR", {s, 7});
  EXPECT_EQ(length(s), 2u);
  uint32_t t = estr(4, "");
  // Link returns its first argument, so linking to NIL gives 0 as well.
  EXPECT_EQ(value("P_LINK", {s, t}), s);
  EXPECT_EQ(value("P_NEXT", {s}), t);
  EXPECT_EQ(value("P_NEXT", {0}), 0u);
  EXPECT_EQ(value("P_LINK", {0, t}), 0u);
}

// SetStr up to and around the maximum: n equal to it is taken (the NUL
// lands in the string's own last byte), one more is not, and the whole
// 32-bit n counts against the unsigned 16-bit maximum.
TEST_P(Strings, SixtyEightKSetStrUpToTheMaximum) {
  if (ppc()) GTEST_SKIP() << "inline on the PowerPC";
  // 0x10006 has 6 in its low 16 bits and would pass a word comparison. 0x8000 and 0xFFFF would be
  // negative as signed words, yet are valid maxima.
  struct Case {
    uint16_t max;
    uint32_t n;
    bool taken;
  } cases[] = {
      {6, 0, true},          {6, 2, true},      {6, 6, true},          {6, 7, false},
      {6, ALL, false},       {6, 0x10006, false}, {0, 0, true},        {0, 1, false},
      {0x8000, 0x8000, true}, {0x8000, 0x8001, false}, {0xFFFF, 0xFFFF, true}, {0xFFFF, 0x10000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + " " + std::to_string(c.n));
    // A maximum of 0 has no room for "abc", only for the NUL.
    uint32_t s = estr(c.max, c.max ? "abc" : "");
    uint32_t before = length(s);
    value("P_SETSTR", {s, c.n});
    if (c.taken) {
      EXPECT_EQ(length(s), c.n);
      EXPECT_EQ(m->read8(s + c.n), 0u);
    } else {
      EXPECT_EQ(length(s), before);
      EXPECT_EQ(m->read16(s - 4), c.max);
    }
    EXPECT_EQ(m->read8(s + c.max + 1), 0xEEu) << "written beyond the string";
  }
}

TEST_P(Strings, HeapStringsComeFromThePoolAndDisposeLinkFreesTheChain) {
  uint32_t pool = m->os().createPool(0);
  // Counted after the pool exists, so that the same number must come back once all strings are
  // gone.
  size_t before = m->os().blocksInUse();
  uint32_t a = value("P_STRING", {13, 0});
  uint32_t b = value("P_STRING", {3, pool});
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Header 12, text 13 and NUL 1 make 26 bytes, rounded up to a multiple of 4 on the 68k (28) and
  // of 8 on the PowerPC (32). For a maximum of 3 the sum is 16 on both.
  EXPECT_EQ(m->read32(a - 12), ppc() ? 32u : 28u);
  EXPECT_EQ(m->read32(a - 8), 0u);
  EXPECT_EQ(m->read32(a - 4), 13u << 16);
  EXPECT_EQ(m->read8(a), 0u);
  EXPECT_EQ(m->read32(b - 12), ppc() ? 16u : 16u);
  // The largest maximum whose block fits 16 bits, and the first that does not.
  uint32_t top = ppc() ? 65515 : 65519;
  uint32_t big = value("P_STRING", {top, 0});
  EXPECT_NE(big, 0u);
  EXPECT_EQ(m->read32(big - 12), ppc() ? 65528u : 65532u);
  // One character more rounds up to 65536 on either processor. ALL must fail too, although adding
  // 13 to it would wrap to 12.
  EXPECT_EQ(value("P_STRING", {top + 1, 0}), 0u);
  EXPECT_EQ(value("P_STRING", {ALL, 0}), 0u);
  if (!ppc()) {
    uint32_t old = value("P_STRING_OLD", {5});
    ASSERT_NE(old, 0u);
    // Hangs the block from the old function behind big, so that one DisposeLink below frees a, big
    // and old in one chain.
    m->write32(big - 8, old);
    value("P_DISPOSELINK_OLD", {0});
  }
  m->write32(a - 8, big);
  value("P_DISPOSELINK", {a, 0});
  // Goes back with the pool it was allocated from.
  value("P_DISPOSELINK", {b, pool});
  value("P_DISPOSELINK", {0, 0});
  EXPECT_EQ(m->os().blocksInUse(), before);
  // Has to come last, as allocations fail from here on. String then returns 0 and does not raise:
  // value() would report an exit.
  m->os().failAllocationsAfter(0);
  EXPECT_EQ(value("P_STRING", {10, 0}), 0u);
  expectCleanOs();
}

TEST_P(Strings, ValReadsDecimalHexAndBinaryWithSignsAndLimits) {
  // Value and count of characters read, per processor; the count includes leading blanks and is 0
  // without a digit. Only the 68k takes a sign before $ or %. Where a number is too long it gives
  // 0 and 0, while the PowerPC keeps the low 32 bits: $123456789 becomes 0x23456789 with 10
  // characters read.
  struct Case {
    const char* text;
    int32_t v68, n68;
    int32_t vPpc, nPpc;
  } cases[] = {
      {"  $1F", 31, 5, 31, 5},
      {"%101", 5, 4, 5, 4},
      {"-12x", -12, 3, -12, 3},
      {"abc", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"   ", 0, 0, 0, 0},
      {"-", 0, 0, 0, 0},
      {"$", 0, 0, 0, 0},
      {"%", 0, 0, 0, 0},
      {"-$10", -16, 4, 0, 0},
      {"-%11", -3, 4, 0, 0},
      {"$ffFF", 65535, 5, 65535, 5},
      {"2147483647", 2147483647, 10, 2147483647, 10},
      {"4294967295", -1, 10, -1, 10},
      {"4294967296", 0, 0, 0, 10},
      {"00000000001", 0, 0, 1, 11},
      {"$123456789", 0, 0, 0x23456789, 10},
      {"\xa0" "7", 7, 2, 0, 0},
      {"12 34", 12, 2, 12, 2},
      // A hexadecimal number ends at the first character that is no hex
      // digit, also at the neighbours of the digit ranges.
      {"$1g", 1, 2, 1, 2},
      {"$1G", 1, 2, 1, 2},
      {"$fg", 15, 2, 15, 2},
      {"$F@", 15, 2, 15, 2},
      {"$9:", 9, 2, 9, 2},
      {"$a`", 10, 2, 10, 2},
      {"%12", 1, 2, 1, 2},
      {"9a", 9, 1, 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t read = m->scratch(4);
    // A pattern no case expects, so that a count of 0 must really have been stored.
    m->write32(read, 0x55555555);
    CallResult r = call("P_VAL", {cstr(c.text), read});
    ASSERT_TRUE(r.ok()) << describe(r);
    int32_t v = ppc() ? c.vPpc : c.v68, n = ppc() ? c.nPpc : c.n68;
    EXPECT_EQ(static_cast<int32_t>(r.r0), v);
    EXPECT_EQ(static_cast<int32_t>(r.r1), n);
    EXPECT_EQ(static_cast<int32_t>(m->read32(read)), n);
  }
  // Without a read address only the results tell.
  CallResult r = call("P_VAL", {cstr("42"), 0});
  EXPECT_EQ(r.r0, 42u);
}

// RealVal's float: single precision in D0 on the 68k, double in f1 on the
// PowerPC; the count in D1 or r3.
TEST_P(Strings, RealValReadsSignIntegerAndFraction) {
  // The count covers blanks, sign and point: "7." is 2, and "1.5.5" stops before its second point
  // at 3. The 14-digit integer exceeds 32 bits, and the last digit of the 23-character text is too
  // small to change 2.0 but still counts.
  struct Case {
    const char* text;
    double want;
    uint32_t count;
  } cases[] = {
      {"  -1.25", -1.25, 7}, {"3", 3, 1},      {"1.5.5", 1.5, 3},   {".5x", 0.5, 2}, {"   ", 0, 0},
      {"", 0, 0},            {"-", 0, 0},      {"abc", 0, 0},       {"7.", 7, 2},    {"0.001", 0.001, 5},
      {"12345678901234", 12345678901234.0, 14}, {"2.000000000000000000001", 2.0, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CallResult r = call("P_REALVAL", {cstr(c.text)});
    ASSERT_TRUE(r.ok()) << describe(r);
    if (ppc()) {
      EXPECT_DOUBLE_EQ(r.f1, c.want);
      EXPECT_EQ(r.r0, c.count);
    } else {
      // D0 holds the bits of a single, so they are reinterpreted, not converted.
      EXPECT_FLOAT_EQ(std::bit_cast<float>(r.r0), static_cast<float>(c.want));
      EXPECT_EQ(r.r1, c.count);
    }
  }
}

TEST_P(Strings, RealFWritesRoundedDigits) {
  // Digits above 8 are cut to 8, so 1.5 with 12 gives "1.50000000". The maximum cuts the finished
  // text: 123.456 in three characters is "123".
  struct Case {
    double f;
    uint32_t digits;
    uint16_t max;
    const char* want;
  } cases[] = {
      {0.75, 0, 20, "1"},     {3, 2, 20, "3.00"},     {2.5, 1, 20, "2.5"},  {-2.25, 2, 20, "-2.25"},
      {0.05, 3, 20, "0.050"}, {123.456, 2, 3, "123"}, {1.5, 12, 20, "1.50000000"}, {0, 0, 20, "0"},
      {10.125, 1, 20, "10.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    uint32_t d = estr(c.max, "junk");
    // The 68k takes the bits of a single as an ordinary argument, the PowerPC a real one.
    Arg f = ppc() ? Arg::real(c.f) : Arg(std::bit_cast<uint32_t>(static_cast<float>(c.f)));
    EXPECT_EQ(value("P_REALF", {d, f, c.digits}), d);
    EXPECT_EQ(text(d), c.want);
    EXPECT_EQ(length(d), std::string(c.want).size());
  }
}

TEST_P(Strings, PowerPcRealFRoundsToEvenAndPrintsLargeValues) {
  if (!ppc()) GTEST_SKIP() << "PowerPC rounding and range";
  // -1.25 is exact in binary and so a true tie between -1.2 and -1.3; the even digit wins. The
  // larger values pass 2^31 and 2^32, where a 32-bit integer part would overflow.
  struct Case {
    double f;
    uint32_t digits;
    const char* want;
  } cases[] = {
      {-1.25, 1, "-1.2"},
      {2147483648.0, 0, "2147483648"},
      {4294967296.5, 1, "4294967296.5"},
      {-3e9, 2, "-3000000000.00"},
      {1e15, 0, "1000000000000000"},
      {1e300, 0, nullptr},
  };
  for (const auto& c : cases) {
    uint32_t d = estr(400, "");
    EXPECT_EQ(value("P_REALF", {d, Arg::real(c.f), c.digits}), d);
    if (c.want) {
      EXPECT_EQ(text(d), c.want);
    } else {
      // 1e300 has a 1 and 300 more digits. A double holds only about 16 of them exactly, so just
      // the length and the start are compared.
      EXPECT_EQ(length(d), 301u);
      EXPECT_EQ(text(d).substr(0, 3), "100");
    }
  }
}

QEL_ALL_UNITS(Strings);

}  // namespace
}  // namespace qeltest::emu
