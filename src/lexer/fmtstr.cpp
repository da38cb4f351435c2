// #fmtstr NAME 'format' arg...: a #define whose body is a quoted literal,
// formatted at compile time from constants (numbers) and #define symbols
// (texts). The body includes its quotes, so that a use of the symbol
// inserts one complete literal.
#include <algorithm>
#include <string>
#include <vector>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"
#include "support/format.h"

namespace qel {

namespace {

constexpr size_t kFormatCapacity = 1024;
constexpr size_t kFormattedArgs = 16;

// The argument kinds that the placeholders of a format take, in order:
// true for a text ("%s"), false for a number. Read the way the formatter
// reads placeholders, so that each argument meets the code it fills.
std::vector<bool> placeholderTexts(std::string_view f) {
  std::vector<bool> texts;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    ++i;
    if (i < f.size() && f[i] == '%') continue;
    while (i < f.size() && (f[i] == '-' || f[i] == '0')) ++i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    }
    for (int longs = 0; i < f.size() && f[i] == 'l' && longs < 2; ++longs) ++i;
    if (i >= f.size()) break;
    switch (f[i]) {
      case 'd': case 'u': case 'x': case 'X': case 'c': texts.push_back(false); break;
      case 's': texts.push_back(true); break;
      default: break;  // no placeholder: it stands as written
    }
  }
  return texts;
}

// A #define's text as an argument: its body without leading blanks, and of
// a body that opens a literal only the literal's text.
std::string defineText(const Define* d) {
  checkMacroRecord(d, false);
  std::string_view body(d->body, static_cast<size_t>(d->bodyLength));
  size_t start = body.find_first_not_of(" \t");
  body = start == std::string_view::npos ? std::string_view() : body.substr(start);
  if (!body.empty() && body[0] == '\'') {
    body.remove_prefix(1);
    body = body.substr(0, body.find('\''));
  }
  return std::string(body);
}

// The converted format again as literal text: the characters that would
// read differently in a quoted literal (a quote, a backslash, a line feed,
// bytes that end a literal) are written as their escapes. "%" codes stay.
std::string escapedFormat(std::string_view converted) {
  std::string out;
  for (char c : converted) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\'') out += "\\a";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (u < 9) {
      out += "\\x0";
      out += static_cast<char>('0' + u);
    } else out += c;
  }
  return out;
}

}  // namespace

const char* preprocFmtStr(const char* text) {
  const char* p = skipBlanks(text);
  if (!isNameStart(*p)) reportError("preprocessor symbol expected");
  size_t n = identLength(p);
  HLN* node = enterName(std::string_view(p, n));
  p += n;
  if (node->ident1) reportError("symbol is already defined", node->name);

  p = skipBlanks(p);
  if (*p != '\'') reportError("string expected");
  std::string converted;
  const char* end = convertFormatCodes(p + 1, converted, kFormatCapacity);
  advanceLines(static_cast<int>(std::count(p, end, '\n')));
  p = end;
  std::string format(1, '\'');
  format += escapedFormat(converted);
  format += '\'';
  const std::vector<bool> wantsText = placeholderTexts(format);

  std::vector<std::string> texts;
  texts.reserve(kFormattedArgs);
  std::vector<FmtArg> args;
  for (size_t index = 0;; ++index) {
    p = skipBlanks(p);
    while (*p == '\\') {
      // "\" continues the directive on the next line.
      p = skipBlanks(p + 1);
      if (*p == '\n') {
        advanceLines(1);
        p = skipBlanks(p + 1);
      }
    }
    if (*p == '\n' || *p == 0) break;
    if (!isNameStart(*p)) reportError("#fmtstr syntax");
    n = identLength(p);
    HLN* arg = enterName(std::string_view(p, n));
    p += n;
    const IdentRecord* meaning = arg->ident1;
    if (!meaning) reportError("unknown identifier", arg->name);
    const bool isText = meaning->kind == kindDefine;
    if (!isText && meaning->kind != kindConstant) reportError("wrong type of identifier for #fmtstr", arg->name);
    if (index < wantsText.size() && wantsText[index] != isText)
      reportError("wrong type of identifier for #fmtstr", arg->name);
    if (args.size() == kFormattedArgs) continue;
    if (isText) {
      texts.push_back(defineText(static_cast<const Define*>(meaning)));
      args.emplace_back(std::string_view(texts.back()));
    } else {
      args.emplace_back(static_cast<const Constant*>(meaning)->value);
    }
  }

  std::string body = formatText(format, args);
  if (body.size() > lexWorkStringCapacity) body.resize(lexWorkStringCapacity);
  // Bound only now: the symbol cannot name itself among its arguments.
  Define* d = newRecord<Define>();
  d->name = node->name;
  d->body = copyOfText(body);
  d->bodyLength = static_cast<int32_t>(body.size());
  node->ident1 = d;
  exportMacro(d);
  return p;
}

}  // namespace qel
