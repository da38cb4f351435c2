// The two literal converters and the number scanner. They read pre-passed
// text and know nothing of items: the tokeniser calls them and writes the
// items.
//
// Quoted literals double as the format texts of the run-time output
// functions, so their backslash codes become the characters and "%" codes
// that the run time expects ("\d" is "%ld", "\z\h[8]" is "%08.8lx").
// Value literals pack up to four characters into one 32-bit number.
#include <cstdio>
#include <cstring>

#include "lexer/lex_deps.h"
#include "support/convert.h"
#include "lexer/lexer.h"

namespace qel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends within the destination's capacity; what does not fit is dropped.
void put(std::string& dest, size_t capacity, char c) {
  if (dest.size() < capacity) dest += c;
}
void put(std::string& dest, size_t capacity, const char* s) {
  while (*s) put(dest, capacity, *s++);
}

}  // namespace

NumberScan scanNumber(const char* text) {
  const char* p = text;
  if (p[0] == '0' && p[1] == 'x') {
    // "0x" is another spelling of "$"; a "." behind it cannot make a float.
    p += 2;
    uint32_t v = 0;
    const char* digits = p;
    for (int d; (d = hexDigit(*p)) >= 0; ++p) v = v * 16u + static_cast<uint32_t>(d);
    if (p == digits) reportError("$ or % value failed");
    if (*p == '.') reportError("illegal float value");
    return {v, false, p};
  }
  if (*p == '$' || *p == '%') {
    ValResult s = Val(p);
    if (s.count <= 1) reportError("$ or % value failed");  // the prefix alone
    return {static_cast<uint32_t>(s.value), false, p + s.count};
  }
  const char* q = p;
  while (isDigit(*q)) ++q;
  if (q == p && *p != '.') reportInternalError("scanNumber");
  if (*q != '.' && q != p) {
    // Decimal digits alone, read as Val reads them (wrapping in 32 bits).
    uint32_t v = 0;
    for (const char* d = p; d < q; ++d) v = v * 10u + static_cast<uint32_t>(*d - '0');
    return {v, false, q};
  }
  // A float: integer digits, ".", fraction digits; no exponent. It is read
  // in double precision and rounded to single precision.
  if (*q == '.') ++q;
  while (isDigit(*q)) ++q;
  RealValResult real = RealVal(std::string_view(p, static_cast<size_t>(q - p)));
  if (real.count == 0) reportError("illegal float value");
  float f = static_cast<float>(real.value);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return {bits, true, q};
}

const char* convertFormatCodes(const char* text, std::string& dest, size_t capacity) {
  bool leftJustify = false, zeroFill = false;
  const char* p = text;
  while (*p != '\'' && static_cast<unsigned char>(*p) >= 9) {
    if (*p != '\\') {
      put(dest, capacity, *p++);
      continue;
    }
    const char c = p[1];
    p += 2;
    const char* conversion = nullptr;  // the "%" code's letters, if c is one
    bool numeric = true;
    switch (c) {
      case 'n': put(dest, capacity, '\n'); continue;
      case 't': put(dest, capacity, '\t'); continue;
      case 'e': put(dest, capacity, '\x1b'); continue;
      case 'b': put(dest, capacity, '\r'); continue;
      case '!': put(dest, capacity, '\a'); continue;
      case 'v': put(dest, capacity, '\v'); continue;
      case 'a': put(dest, capacity, '\''); continue;
      case 'q': put(dest, capacity, '"'); continue;
      case '\\': put(dest, capacity, '\\'); continue;
      case 'x': {
        // Both hex digits are required: a lone digit must not swallow the
        // closing quote.
        int hi = hexDigit(p[0]);
        int lo = hi < 0 ? -1 : hexDigit(p[1]);
        if (lo < 0) reportError("illegal formatcode inside string");
        put(dest, capacity, static_cast<char>(hi * 16 + lo));
        p += 2;
        continue;
      }
      case 'd': conversion = "ld"; break;
      case 'h': conversion = "lx"; break;
      case 'D': conversion = "lld"; break;
      case 'H': conversion = "llx"; break;
      case 's': conversion = "s"; numeric = false; break;
      case 'c':
        put(dest, capacity, "%lc");
        zeroFill = false;
        continue;
      case 'l': leftJustify = true; continue;
      case 'r': leftJustify = false; continue;
      case 'z': zeroFill = true; continue;
      case '~': continue;
      default:
        if (isDigit(c)) {
          put(dest, capacity, static_cast<char>(c - '0'));
          continue;
        }
        reportError("illegal formatcode inside string");
    }
    put(dest, capacity, '%');
    if (leftJustify) put(dest, capacity, '-');
    if (zeroFill && numeric) put(dest, capacity, '0');
    if (*p == '[') {
      ValResult width = Val(p + 1);
      const char* close = p + 1 + width.count;
      // A width must be closed by "]"; anything else would let the scan run
      // over the literal's closing quote.
      if (*close != ']') reportError("illegal formatcode inside string");
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d.%d", static_cast<int32_t>(width.value),
                    static_cast<int32_t>(width.value));
      put(dest, capacity, buf);
      p = close + 1;
    }
    put(dest, capacity, conversion);
    zeroFill = false;
  }
  if (*p != '\'') reportError("missing \"'\"");
  return p + 1;
}

ValueStringScan parseValueString(const char* text) {
  uint32_t value = 0;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char c = *p;
    if (c == '"') return {value, p};
    if (c == '\n' || c == 0) reportError("value string syntax");
    if (c == '\\') {
      const char e = p[1];
      switch (e) {
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case 'q': c = '"'; break;
        case 'a': c = '\''; break;
        case '\\': c = '\\'; break;
        case 'e': c = '\x1b'; break;
        case 'b': c = '\r'; break;
        default:
          if (isDigit(e)) {
            c = static_cast<char>(e - '0');
            break;
          }
          {
            const char name[2] = {e, 0};
            reportError("unsupported formatcode inside value string", name);
          }
      }
      p += 2;
    } else {
      ++p;
    }
    value = value * 256u + static_cast<unsigned char>(c);
  }
  return {value, p};
}

}  // namespace qel
