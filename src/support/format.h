// The formatter of WriteF and StringF, in the manner of exec RawDoFmt.
//
// A format is text with placeholders "%[-][0][width][.limit][l|ll]type":
// d signed decimal, u unsigned decimal, x and X hexadecimal (lower and
// upper case digits), c a character, s a text, and "%%" for "%". Without
// "l" a number is the low 16 bits of its argument, with "l" 32 bits, with
// "ll" 64 bits. "-" justifies left, "0" pads numbers with zeros behind the
// sign, width is the least number of characters and ".limit" the most
// characters taken of a text (numbers ignore it). The format ends at its
// first zero byte; a "%" sequence that names no type is printed as it
// stands, and a placeholder without an argument gets 0 or the empty text.
#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "support/estring.h"

namespace qel {

// One argument: a number, or a text for "%s" (the run time passes the
// text's address). A text ends at its first zero byte.
struct FmtArg {
  int64_t value = 0;
  std::string_view text;
  bool isText = false;

  FmtArg() = default;
  template <std::integral T>
  FmtArg(T v) : value(static_cast<int64_t>(v)) {}  // NOLINT: arguments convert implicitly
  FmtArg(const char* s) : text(s ? s : ""), isText(true) {}  // NOLINT
  FmtArg(std::string_view s) : text(s), isText(true) {}      // NOLINT
  FmtArg(const std::string& s) : text(s), isText(true) {}    // NOLINT
  FmtArg(const EString* s) : text(s ? s->view() : std::string_view()), isText(true) {}  // NOLINT
};

// The formatted text.
std::string formatText(std::string_view format, std::span<const FmtArg> args);

// Formats into dest, cut at its capacity, and sets its length; returns dest.
EString* StringF(EString* dest, std::string_view format, std::span<const FmtArg> args);
EString* StringF(EString* dest, std::string_view format, std::initializer_list<FmtArg> args = {});

// Formats to standard output.
void WriteF(std::string_view format, std::span<const FmtArg> args);
void WriteF(std::string_view format, std::initializer_list<FmtArg> args = {});

}  // namespace qel
