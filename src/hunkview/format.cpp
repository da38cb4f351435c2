// The formatter of the dump lines, in the manner of RawDoFmt: every number
// argument is one 32-bit slot ("%ld", "%lx", "%lc"), or a 16-bit word when
// the "l" is missing; "%s" takes a text. Each conversion is handed to
// snprintf with a C format of the same flags, width and precision.
#include <cstdio>
#include <cstring>

#include "hunkview.h"

namespace hunkview {

namespace {

// Appends one conversion; `cFormat` is a complete C format such as "%-24.24s".
template <typename T>
void appendFormatted(std::string& out, const char* cFormat, T value) {
  int need = std::snprintf(nullptr, 0, cFormat, value);
  if (need <= 0) return;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(need) + 1);
  std::snprintf(out.data() + at, static_cast<size_t>(need) + 1, cFormat, value);
  out.resize(at + static_cast<size_t>(need));
}

}  // namespace

std::string rawDoFmt(const char* format, std::initializer_list<FmtArg> args) {
  std::string out;
  const FmtArg* arg = args.begin();
  auto next = [&]() -> FmtArg {
    if (arg == args.end()) return FmtArg(0);  // a missing slot reads as 0
    return *arg++;
  };
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // %[-][0][width][.precision][l]conversion
    std::string cFormat = "%";
    const char* q = p + 1;
    while (*q == '-' || *q == '0') cFormat += *q++;
    while (*q >= '0' && *q <= '9') cFormat += *q++;
    if (*q == '.') {
      cFormat += *q++;
      while (*q >= '0' && *q <= '9') cFormat += *q++;
    }
    bool longArg = false;
    if (*q == 'l') {
      longArg = true;
      ++q;
    }
    char conversion = *q;
    if (conversion == '\0') {
      out.append(p);
      break;
    }
    p = q + 1;
    switch (conversion) {
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = next().value;
        if (!longArg) v &= 0xffff;
        cFormat += conversion;
        if (conversion == 'd') {
          int32_t s = longArg ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
          appendFormatted(out, cFormat.c_str(), static_cast<int>(s));
        } else {
          appendFormatted(out, cFormat.c_str(), static_cast<unsigned>(v));
        }
        break;
      }
      case 'c':
        cFormat += 'c';
        appendFormatted(out, cFormat.c_str(), static_cast<int>(next().value & 0xff));
        break;
      case 's': {
        const char* text = next().text;
        cFormat += 's';
        appendFormatted(out, cFormat.c_str(), text ? text : "");
        break;
      }
      case '%':
        out += '%';
        break;
      default:  // not a conversion: printed as written
        out.append(cFormat);
        if (longArg) out += 'l';
        out += conversion;
        break;
    }
  }
  return out;
}

void printF(const char* format, std::initializer_list<FmtArg> args) {
  std::string line = rawDoFmt(format, args);
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void writeF(const char* text) { std::fputs(text, stdout); }

}  // namespace hunkview
