/*
 * Expands a format and its arguments into one std::string, which the outer functions either cut
 * into a STRING or write to standard output. The main loop copies plain characters and, at a "%",
 * reads flags, width, limit and size in that fixed order before the type picks a conversion. Each
 * conversion only fills sign and body; padding is applied afterwards in one place. Arguments are
 * used up strictly from left to right.
 */
#include "support/format.h"

#include <cstring>

#include "platform/platform.h"

namespace qel {

namespace {

constexpr uint32_t kMaxWidth = 0xffff;  // keeps a silly width from eating memory

uint32_t readDecimal(std::string_view f, size_t& i) {
  uint32_t n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    n = n * 10 + static_cast<uint32_t>(f[i] - '0');
    // Clamping after each digit also keeps n * 10 from overflowing, however many digits follow:
    // "70000" ends as 65535.
    if (n > kMaxWidth) n = kMaxWidth;
    ++i;
  }
  return n;
}

std::string digits(uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Enough for the longest case in use, the 20 decimal digits of a 64-bit number.
  char buf[24];
  int n = 0;
  // Digits come out lowest first and are reversed below. The test stands at the end so that 0
  // still yields "0".
  do {
    buf[n++] = set[v % base];
    v /= base;
  } while (v);
  std::string s;
  while (n) s.push_back(buf[--n]);
  return s;
}

}  // namespace

std::string formatText(std::string_view format, std::span<const FmtArg> args) {
  format = format.substr(0, format.find('\0'));
  std::string out;
  size_t next = 0;
  auto takeArg = [&]() -> FmtArg { return next < args.size() ? args[next++] : FmtArg{}; };

  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    bool left = false, zero = false;
    while (i < format.size() && (format[i] == '-' || format[i] == '0')) {
      if (format[i] == '-') left = true;
      else zero = true;
      ++i;
    }
    uint32_t width = readDecimal(format, i);
    bool hasLimit = false;
    uint32_t limit = 0;
    if (i < format.size() && format[i] == '.') {
      ++i;
      hasLimit = true;
      limit = readDecimal(format, i);
    }
    int longs = 0;
    // A third "l" is left to be read as the type, which no case knows, so "%llld" is printed as it
    // stands.
    while (i < format.size() && format[i] == 'l' && longs < 2) {
      ++longs;
      ++i;
    }
    char type = i < format.size() ? format[i] : 0;

    std::string sign, body;
    switch (type) {
      case 'd': {
        FmtArg a = takeArg();
        // The casts cut the value and extend its sign again: 40000 under "%d" becomes -25536, and
        // under "%ld" stays 40000.
        int64_t v = longs == 2 ? a.value
                    : longs == 1 ? static_cast<int64_t>(static_cast<int32_t>(a.value))
                                 : static_cast<int64_t>(static_cast<int16_t>(a.value));
        if (v < 0) sign = "-";
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
        // does not fit in int64_t.
        body = digits(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        FmtArg a = takeArg();
        uint64_t v = longs == 2 ? static_cast<uint64_t>(a.value)
                     : longs == 1 ? static_cast<uint32_t>(a.value)
                                  : static_cast<uint16_t>(a.value);
        body = digits(v, type == 'u' ? 10 : 16, type == 'X');
        break;
      }
      case 'c':
        body.push_back(static_cast<char>(takeArg().value & 0xff));
        break;
      case 's': {
        FmtArg a = takeArg();
        // A number given to "%s" prints as empty text; its value is not taken for an address.
        std::string_view t = a.isText ? a.text : std::string_view();
        t = t.substr(0, t.find('\0'));
        if (hasLimit && t.size() > limit) t = t.substr(0, limit);
        body = t;
        break;
      }
      default:
        // No type: the sequence stands as it was written.
        out.append(format.substr(start, i - start + (type ? 1 : 0)));
        // At the end of the format there is no type character to step over. No argument was taken,
        // so the next placeholder gets it.
        i += type ? 1 : 0;
        continue;
    }
    ++i;
    size_t len = sign.size() + body.size();
    size_t pad = width > len ? width - len : 0;
    // "-" wins over "0" when both are given. For -42, "%05d" gives "-0042" and "%-5d" gives "-42"
    // and two blanks.
    if (left) {
      out += sign;
      out += body;
      out.append(pad, ' ');
    } else if (zero) {
      out += sign;
      out.append(pad, '0');
      out += body;
    } else {
      out.append(pad, ' ');
      out += sign;
      out += body;
    }
  }
  return out;
}

EString* StringF(EString* dest, std::string_view format, std::span<const FmtArg> args) {
  // The text is built apart from dest, so an argument may refer to dest's own characters.
  std::string text = formatText(format, args);
  // A "%c" of 0 may put a zero byte into the text; the length counts it.
  size_t len = text.size() > dest->capacity ? dest->capacity : text.size();
  std::memcpy(dest->chars(), text.data(), len);
  dest->chars()[len] = 0;
  dest->length = static_cast<uint16_t>(len);
  return dest;
}

EString* StringF(EString* dest, std::string_view format, std::initializer_list<FmtArg> args) {
  return StringF(dest, format, std::span<const FmtArg>(args.begin(), args.size()));
}

void WriteF(std::string_view format, std::span<const FmtArg> args) {
  writeOut(formatText(format, args));
}

void WriteF(std::string_view format, std::initializer_list<FmtArg> args) {
  WriteF(format, std::span<const FmtArg>(args.begin(), args.size()));
}

}  // namespace qel
