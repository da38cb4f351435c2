// Number conversions of the run-time library: Val and RealVal read
// numbers from text, RealF writes a float as text, Mod divides.
#pragma once
#include <cstdint>
#include <string_view>

#include "support/estring.h"

namespace qel {

struct ValResult {
  int32_t value = 0;
  int32_t count = 0;  // characters consumed, leading blanks included
};

// Skips bytes 1 to 0x20, then reads "%" binary, "$" hexadecimal, "-"
// decimal (negated) or decimal digits; the value wraps modulo 2^32. A
// "$" or "%" without digits counts its own character (value 0); a "-"
// without a decimal digit, the zero byte or any other character gives
// (0, 0). The count is also stored
// through countRef when one is given. The text ends at a zero byte or at
// the end of the view.
ValResult Val(std::string_view text, int32_t* countRef = nullptr);
ValResult Val(const char* text, int32_t* countRef = nullptr);

struct RealValResult {
  double value = 0;
  int32_t count = 0;
};

// Skips bytes 1 to 0x20, then reads an optional "-", decimal digits and
// optionally "." and more digits (no exponent). The count is 0 when no
// digit or "." follows the blanks and the sign.
RealValResult RealVal(std::string_view text);

// The value with `digits` decimals (0 to 20; outside that range the
// nearer end), rounded, as text in s, cut at its capacity; returns s.
EString* RealF(EString* s, double value, int32_t digits);

struct ModResult {
  int32_t remainder = 0;
  int32_t quotient = 0;
};

// Signed 32-bit division truncating toward zero; the remainder has the
// sign of a. It never traps: a / 0 gives (a, 0), and -2147483648 / -1
// wraps to (0, -2147483648), so that a == quotient * b + remainder holds
// in 32-bit arithmetic in every case.
ModResult Mod(int32_t a, int32_t b);

}  // namespace qel
