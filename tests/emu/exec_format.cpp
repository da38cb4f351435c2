/*
 * Expands a format string held in emulated memory into host text, reading each argument from a
 * data stream in the same memory. One loop copies plain characters and parses a directive at each
 * percent sign. The `number` lambda and the %s and %b cases advance `out.streamEnd` as they take
 * arguments, so the caller gets the text together with the stream position behind the last one.
 */
#include "emu/exec_format.h"

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

constexpr size_t formatLimit = 1 << 16;  // a runaway format stops here

// The loop tests `v` after storing a digit, so zero gives "0" rather than an empty string.
std::string digits(uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), set[v % base]);
    v /= base;
  } while (v);
  return s;
}

}  // namespace

ExecFormatted execFormat(Machine& m, uint32_t format, uint32_t stream) {
  ExecFormatted out{{}, stream};
  uint32_t at = format;
  auto next = [&]() { return static_cast<char>(m.read8(at++)); };
  for (size_t steps = 0; steps < formatLimit; ++steps) {
    char c = next();
    if (c == 0) break;
    if (c != '%') {
      out.text.push_back(c);
      continue;
    }
    bool left = false, zero = false, isLong = false, isWide = false;
    size_t width = 0, limit = std::string::npos;
    c = next();
    if (c == '-') left = true, c = next();
    if (c == '0') zero = true, c = next();
    while (c >= '0' && c <= '9') width = width * 10 + static_cast<size_t>(c - '0'), c = next();
    if (c == '.') {
      limit = 0;
      c = next();
      while (c >= '0' && c <= '9') limit = limit * 10 + static_cast<size_t>(c - '0'), c = next();
    }
    if (c == 'l') isLong = true, c = next();
    if (isLong && c == 'l') isWide = true, c = next();
    // The format ended inside a directive: it prints nothing and takes no argument.
    if (c == 0) break;
    // 16 bits, 32 with 'l', 64 (high longword first) with "ll".
    auto number = [&]() -> uint64_t {
      uint64_t v = isWide   ? (uint64_t{m.read32(out.streamEnd)} << 32) | m.read32(out.streamEnd + 4)
                   : isLong ? m.read32(out.streamEnd)
                            : m.read16(out.streamEnd);
      out.streamEnd += isWide ? 8 : isLong ? 4 : 2;
      return v;
    };
    std::string field, sign;
    switch (c) {
      case 'd': {
        uint64_t v = number();
        // Narrowing before widening gives the sign: the word 0xFFFF becomes -1, not 65535.
        int64_t s = isWide ? static_cast<int64_t>(v)
                    : isLong ? static_cast<int32_t>(static_cast<uint32_t>(v))
                             : static_cast<int16_t>(static_cast<uint16_t>(v));
        if (s < 0) sign = '-';
        // Negating as unsigned keeps the most negative 64-bit value defined.
        field = digits(s < 0 ? 0u - static_cast<uint64_t>(s) : static_cast<uint64_t>(s), 10, false);
        break;
      }
      case 'u': field = digits(number(), 10, false); break;
      case 'x': field = digits(number(), 16, false); break;
      case 'X': field = digits(number(), 16, true); break;
      case 'c': field = std::string(1, static_cast<char>(number() & 0xff)); break;
      case 's': {
        uint32_t p = m.read32(out.streamEnd);
        out.streamEnd += 4;
        field = m.readCString(p, formatLimit);
        if (field.size() > limit) field.resize(limit);
        break;
      }
      case 'b': {
        // A BPTR counts longwords, hence the shift; the first byte there is the text's length.
        uint32_t p = m.read32(out.streamEnd) << 2;
        out.streamEnd += 4;
        std::vector<uint8_t> bytes = m.readBytes(p + 1, m.read8(p));
        field.assign(bytes.begin(), bytes.end());
        if (field.size() > limit) field.resize(limit);
        break;
      }
      default: field = std::string(1, c); break;  // "%%" and unknown types print themselves
    }
    size_t len = sign.size() + field.size();
    // Padding behind the text is spaces even with '0'. For -42, %05d gives "-0042" and %-05d gives
    // "-42" and two spaces.
    std::string pad = width > len ? std::string(width - len, left ? ' ' : zero ? '0' : ' ') : "";
    if (left)
      out.text += sign + field + pad;
    else if (zero)
      out.text += sign + pad + field;
    else
      out.text += pad + sign + field;
  }
  return out;
}

}  // namespace qeltest::emu
