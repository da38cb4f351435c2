/*
 * Reads integers and doubles from text, writes doubles as text, and divides without trapping. Both
 * readers start alike: they cut the view at its zero byte and skip the blanks, then walk one index
 * over the number, so that its final position is the consumed count. No state is kept between
 * calls. A count of 0 tells a caller that there was no number, which the value 0 alone cannot.
 */
#include "support/convert.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace qel {

namespace {

// A character that is no digit of the base gives -1, which ends the loop in Val: '2' gives 2 in
// base 10 but -1 in base 2.
int digitValue(char c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

// The text up to its zero byte.
std::string_view untilZero(std::string_view t) {
  return t.substr(0, t.find('\0'));
}

size_t skipBlanks(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) <= 0x20) ++i;
  return i;
}

}  // namespace

ValResult Val(std::string_view text, int32_t* countRef) {
  text = untilZero(text);
  size_t i = skipBlanks(text);
  ValResult r;
  if (i < text.size()) {
    unsigned base = 10;
    bool negative = false;
    bool number = true;
    auto isDecimal = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    switch (text[i]) {
      case '%': base = 2; ++i; break;
      case '$': base = 16; ++i; break;
      // Unlike "$" and "%", a "-" is part of a number only with a digit.
      case '-': negative = true; number = isDecimal(i + 1); ++i; break;
      default: number = isDecimal(i);
    }
    if (number) {
      uint32_t v = 0;
      int d;
      while (i < text.size() && (d = digitValue(text[i], base)) >= 0) {
        // For "$ff" v becomes 15, then 15 * 16 + 15 = 255, with a count of 3. Unsigned arithmetic
        // wraps on overflow, where signed would be undefined.
        v = v * base + static_cast<uint32_t>(d);
        ++i;
      }
      if (negative) v = 0u - v;
      r.value = static_cast<int32_t>(v);
      r.count = static_cast<int32_t>(i);
    }
  }
  if (countRef) *countRef = r.count;
  return r;
}

ValResult Val(const char* text, int32_t* countRef) {
  return Val(text ? std::string_view(text) : std::string_view(), countRef);
}

RealValResult RealVal(std::string_view text) {
  text = untilZero(text);
  size_t i = skipBlanks(text);
  size_t start = i;
  if (i < text.size() && text[i] == '-') ++i;
  size_t numberStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  RealValResult r;
  if (i == numberStart) return r;  // neither a digit nor "."
  // from_chars reads the same digits exactly rounded and ignores the locale.
  std::string_view number = text.substr(start, i - start);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size()) {
    // "." or "-." alone: no digit, the value 0 (with its sign).
    v = text[start] == '-' ? -0.0 : 0.0;
  }
  r.value = v;
  r.count = static_cast<int32_t>(i);
  return r;
}

EString* RealF(EString* s, double value, int32_t digits) {
  if (digits < 0) digits = 0;
  if (digits > 20) digits = 20;
  // This call only measures: a large double can have over 300 digits before its decimals, so no
  // small fixed buffer would do.
  int n = std::snprintf(nullptr, 0, "%.*f", static_cast<int>(digits), value);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(text.data(), text.size() + 1, "%.*f", static_cast<int>(digits), value);
  return StrCopy(s, text);
}

ModResult Mod(int32_t a, int32_t b) {
  if (b == 0) return {a, 0};
  // The true quotient, 2147483648, does not fit in 32 bits, so the division below would be
  // undefined.
  if (a == INT32_MIN && b == -1) return {0, INT32_MIN};
  return {a % b, a / b};
}

}  // namespace qel
