// #define symbols: the directive, the DEFINE argument of the command line,
// and the expansion of a use, whose replacement text (arguments substituted,
// nested symbols and macros expanded) is tokenised on the spot.
//
// Stored form of a body: the n-th named parameter is the byte n, "..." of a
// variable tail the byte argCount + 1, tabs are blanks and trailing blanks
// are gone; everything else, quotes and text inside them included, stands
// as written.
#include <cstring>
#include <vector>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"
#include "support/exception_id.h"

namespace qel {

namespace {

constexpr int kMaxDefineArgs = 17;

// Quote states of a walk over text: a "'" inside a value literal, or a
// double quote inside a quoted literal, is an ordinary character.
struct QuoteState {
  bool quoted = false;
  bool value = false;
  bool inside() const { return quoted || value; }
  void see(char c) {
    if (c == '\'' && !value) quoted = !quoted;
    else if (c == '"' && !quoted) value = !value;
  }
};

Define* defineOf(HLN* node) { return static_cast<Define*>(node->ident1); }

bool isDefine(const HLN* node) { return node && node->ident1 && node->ident1->kind == kindDefine; }
bool isMacro(const HLN* node) { return node && node->ident2 && node->ident2->kind == kindMacro; }

// "(" a [, b]... [, ...] ")" behind the symbol's name.
const char* readParameters(Define* d, const char* p) {
  std::vector<const char*> names;
  d->flags = 1;
  ++p;
  for (;;) {
    p = skipBlanks(p);
    if (static_cast<int>(names.size()) == kMaxDefineArgs) reportError("too many args for #define");
    if (isNameStart(*p)) {
      size_t n = identLength(p);
      names.push_back(enterName(std::string_view(p, n))->name);
      p += n;
    } else if (p[0] == '.' && p[1] == '.' && p[2] == '.') {
      d->flags = 3;
      p += 3;
    } else {
      reportError("#define syntax");
    }
    p = skipBlanks(p);
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == ')') break;
    reportError("\")\" or \",\" expected for #define");
  }
  d->argCount = static_cast<uint8_t>(names.size());
  d->argNames = newTable<const char*>(names.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) d->argNames[i] = names[i];
  return p + 1;
}

// The byte of the parameter called name, or 0.
char parameterByte(const Define* d, std::string_view name) {
  for (int i = 0; i < d->argCount; ++i)
    if (name == d->argNames[i]) return static_cast<char>(i + 1);
  return 0;
}

// The body up to the line end or a ";" outside quotes, in stored form.
const char* readBody(Define* d, const char* p) {
  std::string& buf = lexState.macroBodyBuf;
  const size_t start = buf.size();
  auto put = [&](char c) { putChecked(buf, c, BufferFull::defineBody, d->name); };
  QuoteState quotes;
  p = skipBlanks(p);
  for (;;) {
    const char c = *p;
    if (c == 0 || c == '\n') break;
    if (c == ';' && !quotes.inside()) break;
    if (c == '\\' && p[1] == '\n') {
      advanceLines(1);
      p += 2;
    } else if (c == '.' && p[1] == '.' && p[2] == '.') {
      // "..." in a literal is text unless the list has a variable tail.
      if (d->flags == 3) put(static_cast<char>(d->argCount + 1));
      else if (quotes.inside()) putChecked(buf, "...", BufferFull::defineBody, d->name);
      else reportError("#define body syntax", "...");
      p += 3;
    } else if (isNameChar(c)) {
      // A run that starts with a digit is a number, never a parameter.
      const size_t n = identLength(p);
      const std::string_view run(p, n);
      const char byte = isNameStart(c) ? parameterByte(d, run) : 0;
      if (byte) put(byte);
      else putChecked(buf, run, BufferFull::defineBody, d->name);
      p += n;
    } else {
      quotes.see(c);
      put(c == '\t' ? ' ' : c);
      ++p;
    }
  }
  size_t end = buf.size();
  while (end > start && buf[end - 1] == ' ') --end;
  d->body = copyOfText(std::string_view(buf).substr(start, end - start));
  d->bodyLength = static_cast<int32_t>(end - start);
  buf.resize(start);
  return p;
}

// The end of one argument of a use: the first ")" at bracket depth 0, or
// "," at bracket and square-bracket depth 0, outside quotes. White space
// becomes blanks (line feeds counted). Null for an empty argument or when
// the text ends first.
char* scanDefineArgEnd(char* p) {
  if (*p == ')' || *p == ',') return nullptr;
  QuoteState quotes;
  int parens = 0, squares = 0;
  for (;; ++p) {
    char c = *p;
    if (c == 0) return nullptr;
    if (c == '\n') {
      advanceLines(1);
      *p = ' ';
      continue;
    }
    if (c == '\t') {
      *p = ' ';
      continue;
    }
    quotes.see(c);
    if (quotes.inside() || c == '\'' || c == '"') continue;
    switch (c) {
      case '(': ++parens; break;
      case ')':
        if (parens == 0) return p;
        --parens;
        break;
      case '[': ++squares; break;
      case ']': --squares; break;
      case ',':
        if (parens == 0 && squares <= 0) return p;
        break;
      default: break;
    }
  }
}

// The closing ")" of the collected text, or null when it has none.
char* closingParenthesis(std::string& buf, size_t start) {
  if (buf.size() > start && buf.back() == ')') return buf.data() + buf.size() - 1;
  return nullptr;
}

struct DefineArgs {
  std::vector<std::string_view> args;
  std::string_view tail;
};

// Splits the argument text collected into macroExpandBuf from start.
DefineArgs splitDefineArgs(const Define* d, size_t start) {
  std::string& buf = lexState.macroExpandBuf;
  DefineArgs out;
  char* p = buf.data() + start;
  char* closing = closingParenthesis(buf, start);
  if (d->argCount == 0) {
    if (d->flags == 1 && *p != ')') reportError("\")\" expected for macro", d->name);
  }
  for (int i = 0; i < d->argCount; ++i) {
    char* end = scanDefineArgEnd(p);
    if (!end) reportError("parameter expected for macro", d->name);
    out.args.emplace_back(p, static_cast<size_t>(end - p));
    if (i + 1 < d->argCount) {
      if (*end != ',') reportError("\",\" expected for macro", d->name);
      p = skipWhiteCounting(end + 1);
      continue;
    }
    if (d->flags == 1) {
      if (*end != ')') reportError("\")\" expected for macro", d->name);
      return out;
    }
    if (*end == ')') return out;
    if (*end != ',') reportError("\")\" or \",\" expected for macro", d->name);
    p = skipWhiteCounting(end + 1);
  }
  if (d->flags == 3) {
    // The rest up to the closing ")", commas included.
    if (!closing || p > closing) reportError("\")\" expected for macro", d->name);
    for (char* q = p; q < closing; ++q) {
      if (*q == '\n') advanceLines(1);
      if (*q == '\n' || *q == '\t') *q = ' ';
    }
    out.tail = std::string_view(p, static_cast<size_t>(closing - p));
  }
  return out;
}

// The body with the arguments in place of their bytes, into macroArgBuf.
void substituteDefineArgs(const Define* d, const DefineArgs& a) {
  std::string& buf = lexState.macroArgBuf;
  const size_t start = buf.size();
  const unsigned tailByte = d->flags == 3 ? d->argCount + 1u : 0u;
  for (int32_t i = 0; i < d->bodyLength; ++i) {
    const unsigned char b = static_cast<unsigned char>(d->body[i]);
    if (b >= 1 && b <= d->argCount) {
      putChecked(buf, a.args[b - 1], BufferFull::substitution);
    } else if (b == tailByte) {
      // Without a tail, the comma that would have led into it goes too.
      if (!a.tail.empty()) putChecked(buf, a.tail, BufferFull::substitution);
      else if (buf.size() > start && buf.back() == ',') buf.pop_back();
    } else {
      putChecked(buf, static_cast<char>(b), BufferFull::substitution);
    }
  }
  putChecked(buf, '\0', BufferFull::substitution);
}

// Lifts the value meaning of a symbol without parameters for the time of
// its own expansion, so that its name inside its body stays a plain name.
class LiftedMeaning {
 public:
  explicit LiftedMeaning(HLN* node) : node_(node), meaning_(node->ident1) { node->ident1 = nullptr; }
  ~LiftedMeaning() { node_->ident1 = meaning_; }
  LiftedMeaning(const LiftedMeaning&) = delete;
  LiftedMeaning& operator=(const LiftedMeaning&) = delete;

 private:
  HLN* node_;
  IdentRecord* meaning_;
};

}  // namespace

const char* parseDefine(const char* text) {
  const char* p = skipBlanks(text);
  if (!isNameStart(*p)) reportError("preprocessor symbol expected");
  const size_t n = identLength(p);
  HLN* node = enterName(std::string_view(p, n));
  p += n;
  if (node->ident1) reportError("double declaration", node->name);
  Define* d = newRecord<Define>();
  d->name = node->name;
  node->ident1 = d;
  exportMacro(d);
  if (*p == '(') p = readParameters(d, p);
  return readBody(d, p);
}

const char* expandDefineAt(HLN* node, const char* text, size_t* write, std::string& dest) {
  Define* d = defineOf(node);
  checkMacroRecord(d, false);
  ensureMacroBuffers();
  ExpansionLevel level(d->name);
  LexState& ls = lexState;
  const size_t destStart = dest.size();
  if (d->flags == 0) {
    LiftedMeaning lifted(node);
    const size_t argStart = ls.macroArgBuf.size();
    putChecked(ls.macroArgBuf, std::string_view(d->body, static_cast<size_t>(d->bodyLength)),
               BufferFull::substitution);
    putChecked(ls.macroArgBuf, '\0', BufferFull::substitution);
    level.enterBody();
    expandDefineBody(ls.macroArgBuf.data() + argStart, dest);
    if (write) tokeniseExpansion(dest, destStart, *write);
    ls.macroArgBuf.resize(argStart);
    return text;
  }
  const char* p = skipBlanks(text);
  if (*p != '(') reportError("\"(\" expected for macro", d->name);
  ++p;
  while (*p != 0 && static_cast<unsigned char>(*p) <= 0x20) {
    if (*p == '\n') advanceLines(1);
    ++p;
  }
  const size_t expandStart = ls.macroExpandBuf.size();
  p = expandDefineArgs(p, ')');
  DefineArgs args = splitDefineArgs(d, expandStart);
  if (bufferAlmostFull(ls.macroArgBuf)) reportBufferFull(BufferFull::substitution, nullptr);
  const size_t argStart = ls.macroArgBuf.size();
  substituteDefineArgs(d, args);
  ls.macroExpandBuf.resize(expandStart);
  level.enterBody();
  expandDefineBody(ls.macroArgBuf.data() + argStart, dest);
  ls.macroArgBuf.resize(argStart);
  if (write) tokeniseExpansion(dest, destStart, *write);
  return p;
}

const char* expandDefine(HLN* node, const char* text, size_t& write) {
  ensureMacroBuffers();
  return expandDefineAt(node, text, &write, lexState.macroBodyBuf);
}

const char* expandDefineArgs(const char* text, char end) {
  std::string& buf = lexState.macroExpandBuf;
  auto put = [&](char c) { putChecked(buf, c, BufferFull::argProcessing); };
  QuoteState quotes;
  int depth = 0;
  const char* p = text;
  for (;;) {
    const char c = *p;
    if (c == 0) {
      // The end of the text (of a #define body, say) ends a MACRO call
      // too; the mark is no line of the source.
      if (end == '\n') put(';');
      break;
    }
    if (c == ' ' || c == '\t') {
      put(' ');
      ++p;
      if (!quotes.inside()) p = skipBlanks(p);
      continue;
    }
    if (c == '\n') {
      put(c);
      if (end == '\n') break;
      ++p;
      continue;
    }
    if (c == ';' && end == '\n' && !quotes.inside()) {
      // The statements behind a MACRO call on its line stay source.
      put(c);
      break;
    }
    if (c == '\'' || c == '"') {
      quotes.see(c);
      put(c);
      ++p;
      continue;
    }
    if (quotes.inside()) {
      put(c);
      ++p;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (end == ')' && depth == 0) {
        put(c);
        ++p;
        break;
      }
      --depth;
    } else if (c == ',') {
      put(c);
      ++p;
      while (*p != 0 && static_cast<unsigned char>(*p) <= 0x20) {
        if (*p == '\n') put('\n');
        ++p;
      }
      continue;
    } else if (isNameChar(c)) {
      const size_t n = identLength(p);
      HLN* node = isNameStart(c) ? findName(std::string_view(p, n)) : nullptr;
      if (isDefine(node) && (defineOf(node)->flags == 0 || p[n] == '(')) {
        p = expandDefineAt(node, p + n, nullptr, buf);
      } else {
        putChecked(buf, std::string_view(p, n), BufferFull::argProcessing);
        p += n;
      }
      continue;
    }
    put(c);
    ++p;
  }
  if (bufferAlmostFull(buf)) reportBufferFull(BufferFull::argProcessing, nullptr);
  return p;
}

void expandDefineBody(const char* text, std::string& dest) {
  QuoteState quotes;
  const char* p = text;
  while (*p != 0) {
    const char c = *p;
    if (!quotes.inside() && isNameStart(c)) {
      const size_t n = identLength(p);
      HLN* node = findName(std::string_view(p, n));
      if (isDefine(node) && (defineOf(node)->flags == 0 || p[n] == '(')) {
        p = expandDefineAt(node, p + n, nullptr, dest);
      } else if (!isDefine(node) && isMacro(node)) {
        p = expandMacroAt(node, p + n, nullptr, dest);
      } else {
        putChecked(dest, std::string_view(p, n), BufferFull::bodyProcessing);
        p += n;
      }
      continue;
    }
    if (isNameChar(c)) {
      // A number (or a name inside quotes) is copied whole.
      const size_t n = identLength(p);
      putChecked(dest, std::string_view(p, n), BufferFull::bodyProcessing);
      p += n;
      continue;
    }
    quotes.see(c);
    putChecked(dest, c, BufferFull::bodyProcessing);
    ++p;
  }
  if (bufferAlmostFull(dest)) reportBufferFull(BufferFull::bodyProcessing, nullptr);
}

void defineCommandLineSymbols(const char* text) {
  const char* p = text;
  for (;;) {
    // Blanks behind a ";" do not end the list.
    p = skipBlanks(p);
    if (!isNameStart(*p)) return;
    const size_t n = identLength(p);
    HLN* node = enterName(std::string_view(p, n));
    p = skipBlanks(p + n);
    const char* end = std::strchr(p, ';');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    Define* d = newRecord<Define>();
    d->name = node->name;
    d->body = copyOfText(std::string_view(p, len));
    d->bodyLength = static_cast<int32_t>(len);
    node->ident1 = d;
    if (!end) return;
    p = end + 1;
  }
}

}  // namespace qel
