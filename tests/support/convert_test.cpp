/*
 * Checks the conversions between text and numbers, and an integer division defined for every pair
 * of operands. Val and RealVal return the value with the number of characters used, leading blanks
 * included; a count of 0 means that no number was found. RealF goes the other way and writes into
 * an EString, which is cut at its capacity and must be freed with DisposeLink.
 */
#include "support/convert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qel {
namespace {

TEST(Val, NumbersOfEveryBase) {
  struct {
    const char* text;
    int32_t value;
    int32_t count;
  } cases[] = {
      {"123", 123, 3},
      {"  42x", 42, 4},
      {"\t\n7", 7, 3},
      {"-15", -15, 3},
      {"$ff", 255, 3},
      {"$DeadBeef", -559038737, 9},
      {"%1011", 11, 5},
      {"%102", 2, 3},
      {"$", 0, 1},
      {"  $g", 0, 3},  // the "$" counts without a digit
      {"%", 0, 1},
      {"-", 0, 0},     // "-" is a number only with a digit behind it
      {"  -x", 0, 0},
      {"-$10", 0, 0},  // "-" takes decimal digits only
      {"--5", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {"x12", 0, 0},
      {"  +5", 0, 0},
      {"4294967296", 0, 10},  // wraps modulo 2^32
      {"4294967297", 1, 10},
      {"2147483648", -2147483647 - 1, 10},
      {"$123456789", 0x23456789, 10},
      // A hexadecimal number ends at the first character that is no hex
      // digit, also at the neighbours of the digit ranges.
      {"$1g", 1, 2},
      {"$1G", 1, 2},
      {"$fg", 15, 2},
      {"$F@", 15, 2},
      {"$9:", 9, 2},
      {"$a`", 10, 2},
      {"$/1", 0, 1},
      {"%12", 1, 2},
      {"9a", 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The count comes back in the result and through the pointer. No text can give -99, so a
    // pointer left unwritten shows.
    int32_t count = -99;
    ValResult r = Val(c.text, &count);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(count, c.count);
  }
  // The zero byte ends the number though the view goes on. The literal is split because "\03"
  // would be a single character.
  EXPECT_EQ(Val(std::string_view("12\0" "3", 4)).count, 2);
  EXPECT_EQ(Val(std::string_view("123", 2)).value, 12);
  EXPECT_EQ(Val(static_cast<const char*>(nullptr)).count, 0);
}

// An exponent is not read: "1e5" is 1 with a count of 1. A lone "." counts as one character, a
// lone "-" as none.
TEST(RealVal, DecimalsWithoutExponent) {
  struct {
    const char* text;
    double value;
    int32_t count;
  } cases[] = {
      {"1.5", 1.5, 3},   {"  -2.25x", -2.25, 7}, {"3", 3.0, 1},  {".5", 0.5, 2},
      {"7.", 7.0, 2},    {"1e5", 1.0, 1},        {".", 0.0, 1},  {"-", 0.0, 0},
      {"abc", 0.0, 0},   {"", 0.0, 0},           {"0.1", 0.1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RealValResult r = RealVal(c.text);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.count, c.count);
  }
}

// A negative number of digits acts like 0, and -1.5 without decimals rounds away from zero to -2.
TEST(RealF, RoundedDecimals) {
  struct {
    double value;
    int32_t digits;
    const char* text;
  } cases[] = {
      {3.14159, 2, "3.14"}, {2.675, 1, "2.7"}, {-1.5, 0, "-2"}, {0.5, 3, "0.500"},
      {1.0, -3, "1"},       {123456.0, 2, "123456.00"},
  };
  EString* s = String(40);
  for (const auto& c : cases) {
    RealF(s, c.value, c.digits);
    EXPECT_STREQ(s->c_str(), c.text) << c.value << " " << c.digits;
  }
  EString* small = String(4);
  RealF(small, 123.456, 2);
  // The whole text would be "123.46"; four characters of it fit.
  EXPECT_STREQ(small->c_str(), "123.");
  RealF(s, 1e300, 20);  // long texts are cut, never overrun
  EXPECT_EQ(s->length, 40);
  DisposeLink(s);
  DisposeLink(small);
}

// The remainder takes the sign of the dividend: -7 = 2 * -3 + -1. A divisor of 0 gives the
// quotient 0 and leaves the dividend as remainder. INT32_MIN / -1 would be 2^31, which does not
// fit, and wraps to INT32_MIN.
TEST(Mod, TruncatingDivisionThatNeverTraps) {
  struct {
    int32_t a, b, remainder, quotient;
  } cases[] = {
      {7, 2, 1, 3},    {-7, 2, -1, -3}, {7, -2, 1, -3}, {-7, -2, -1, 3}, {6, 3, 0, 2},
      {5, 0, 5, 0},    {0, 0, 0, 0},    {INT32_MIN, -1, 0, INT32_MIN},   {INT32_MIN, 1, 0, INT32_MIN},
  };
  for (const auto& c : cases) {
    ModResult r = Mod(c.a, c.b);
    EXPECT_EQ(r.remainder, c.remainder) << c.a << " / " << c.b;
    EXPECT_EQ(r.quotient, c.quotient) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace qel
