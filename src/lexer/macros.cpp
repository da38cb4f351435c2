// MACRO: a named run of statements with up to nine numbered parameters,
// defined on one line or up to "ENDM", called as the first item of a
// statement with the arguments on the rest of its line.
//
// Stored form of a body: each line end of the definition is ";", one more
// ";" ends the body; "\1" to "\9" are the bytes 2 to 10, "\0" (the size
// suffix of the call) the byte 1, and a tab is a blank, so that no source
// character reads as a parameter.
#include <cstring>
#include <vector>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"
#include "support/exception_id.h"

namespace qel {

namespace {

// The line that closes a multi-line body: its first characters other than
// blanks and tabs are "ENDM". Returns where "ENDM" begins, or null.
const char* endmOfLine(const char* line) {
  const char* p = skipBlanks(line);
  return std::strncmp(p, "ENDM", 4) == 0 ? p : nullptr;
}

// Converts the body text [from, to) into the stored form.
void storeBody(Macro* m, const char* from, const char* to) {
  std::string& buf = lexState.macroBodyBuf;
  const size_t start = buf.size();
  auto put = [&](char c) { putChecked(buf, c, BufferFull::defineBody, m->name); };
  int argCount = 0;
  for (const char* p = from; p < to; ++p) {
    const char c = *p;
    if (c == '\n') {
      put(';');
      advanceLines(1);
    } else if (c == '\\' && p + 1 < to && p[1] >= '0' && p[1] <= '9') {
      const int digit = p[1] - '0';
      put(static_cast<char>(digit + 1));
      if (digit > argCount) argCount = digit;
      ++p;
    } else {
      put(c == '\t' ? ' ' : c);
    }
  }
  put(';');
  m->argCount = static_cast<uint8_t>(argCount);
  m->body = copyOfText(std::string_view(buf).substr(start));
  m->bodyLength = static_cast<int32_t>(buf.size() - start);
  buf.resize(start);
}

// The end of one argument of a call: a line feed at bracket depth 0, a ";"
// outside quotes, or the ")" and "," that end an argument of a #define.
// Line feeds inside brackets become blanks. Null for an empty argument or
// when the text ends first.
char* scanMacroArgEnd(char* p) {
  if (*p == ')' || *p == ',') return nullptr;
  bool quoted = false, value = false;
  int parens = 0, squares = 0;
  for (;; ++p) {
    const char c = *p;
    if (c == 0) return nullptr;
    if (c == '\t') {
      *p = ' ';
      continue;
    }
    if (c == '\'' && !value) {
      quoted = !quoted;
      continue;
    }
    if (c == '"' && !quoted) {
      value = !value;
      continue;
    }
    if (c == '\n') {
      if (parens <= 0 && squares <= 0) return p;
      // Counted here once: as a blank it is no line again when the
      // expansion is tokenised.
      advanceLines(1);
      *p = ' ';
      continue;
    }
    if (quoted || value) continue;
    switch (c) {
      case ';': return p;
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

// Splits the call's line collected into macroExpandBuf from start.
std::vector<std::string_view> splitMacroArgs(const Macro* m, size_t start) {
  std::string& buf = lexState.macroExpandBuf;
  std::vector<std::string_view> args;
  char* p = buf.data() + start;
  if (m->argCount == 0) {
    // What follows the name is not used; its continuation lines still
    // count.
    const char* last = buf.data() + buf.size() - 1;
    for (const char* q = p; q < last; ++q)
      if (*q == '\n') advanceLines(1);
    return args;
  }
  for (int i = 0; i < m->argCount; ++i) {
    p = const_cast<char*>(skipBlanks(p));
    char* end = scanMacroArgEnd(p);
    if (!end || end == p) reportError("parameter expected for MACRO", m->name);
    args.emplace_back(p, static_cast<size_t>(end - p));
    if (i + 1 < m->argCount) {
      if (*end != ',') reportError("parameter expected for MACRO", m->name);
      p = skipWhiteCounting(end + 1);
    } else if (*end != '\n' && *end != ';') {
      reportError("unterminated MACRO", m->name);
    }
  }
  return args;
}

void substituteMacroArgs(const Macro* m, std::string_view suffix, const std::vector<std::string_view>& args) {
  std::string& buf = lexState.macroArgBuf;
  for (int32_t i = 0; i < m->bodyLength; ++i) {
    const unsigned char b = static_cast<unsigned char>(m->body[i]);
    if (b == 1) putChecked(buf, suffix, BufferFull::macroArgs);
    else if (b >= 2 && b <= m->argCount + 1u) putChecked(buf, args[b - 2], BufferFull::macroArgs);
    else putChecked(buf, static_cast<char>(b), BufferFull::macroArgs);
  }
  putChecked(buf, '\0', BufferFull::macroArgs);
}

}  // namespace

const char* parseMacro(HLN* node, const char* text) {
  const char* p = skipBlanks(text);
  if (node->ident2) reportError("double declaration of MACRO", node->name);
  Macro* m = newRecord<Macro>();
  m->name = node->name;
  m->flags = 2;
  node->ident2 = m;
  exportMacro(m);
  p = skipBlanks(p);
  if (*p == '\n') {
    // The body runs from the next line to the line that opens with "ENDM".
    // A definition may close at once: the body is then empty.
    advanceLines(1);
    const char* from = p + 1;
    const char* line = from;
    for (;;) {
      if (const char* endm = endmOfLine(line)) {
        // Blanks in front of "ENDM" on its line belong to the body.
        storeBody(m, from, endm);
        return endm + 4;
      }
      const char* lf = std::strchr(line, '\n');
      if (!lf) reportError("missing \"ENDM\" for", m->name);
      line = lf + 1;
    }
  }
  const char* lf = std::strchr(p, '\n');
  if (!lf) reportError("syntax for MACRO", m->name);
  storeBody(m, p, lf);
  return lf;
}

const char* expandMacroAt(HLN* node, const char* text, size_t* write, std::string& dest) {
  Macro* m = static_cast<Macro*>(node->ident2);
  checkMacroRecord(m, true);
  ensureMacroBuffers();
  ExpansionLevel level(m->name);
  LexState& ls = lexState;
  const char* p = text;
  std::string_view suffix;
  if (*p == '.') {
    if (p[1] == 'L' || p[1] == 'W' || p[1] == 'B' || p[1] == 'D') {
      suffix = std::string_view(p, 2);
      p += 2;
    } else {
      suffix = std::string_view(p, 1);
      ++p;
    }
  }
  p = skipBlanks(p);
  const size_t destStart = dest.size();
  const size_t expandStart = ls.macroExpandBuf.size();
  p = expandDefineArgs(p, '\n');
  std::vector<std::string_view> args = splitMacroArgs(m, expandStart);
  if (bufferAlmostFull(ls.macroArgBuf)) reportBufferFull(BufferFull::macroArgs, m->name);
  const size_t argStart = ls.macroArgBuf.size();
  substituteMacroArgs(m, suffix, args);
  ls.macroExpandBuf.resize(expandStart);
  level.enterBody();
  expandDefineBody(ls.macroArgBuf.data() + argStart, dest);
  ls.macroArgBuf.resize(argStart);
  if (write) {
    putChecked(dest, ';', BufferFull::bodyProcessing);
    tokeniseExpansion(dest, destStart, *write);
  }
  return p;
}

const char* expandMacro(HLN* node, const char* text, size_t& write) {
  ensureMacroBuffers();
  return expandMacroAt(node, text, &write, lexState.macroBodyBuf);
}

}  // namespace qel
