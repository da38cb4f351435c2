// The source pre-pass: one walk over the whole source, in place, before the
// tokeniser runs. It removes comments, turns every line end into a plain
// line feed and no-break spaces into blanks, and rewrites doubled quote
// characters inside literals as the escapes "\a" and "\q", so that the
// tokeniser knows neither comments nor carriage returns.
#include "lexer/lexer.h"
#include "lexer/lex_deps.h"

namespace qel {

namespace {

enum class PrepassState { plain, quoted, value, comment };

[[noreturn]] void prepassError(int line, const char* msg) {
  setLine(line);
  reportError(msg);
}

}  // namespace

char* prepassSource(char* buffer) {
  const char* in = buffer;
  char* out = buffer;  // never overtakes `in`: nothing written is longer than what was read
  PrepassState state = PrepassState::plain;
  int depth = 0;
  int line = 0;
  int commentLine = 0, quotedLine = 0, valueLine = 0;
  bool afterMinus = false;  // the last plain character written was a "-"

  while (*in) {
    char c = in[0];
    // A carriage return ends a line only together with its line feed; the
    // pair counts one line in every state.
    if (c == '\r' && in[1] == '\n') {
      ++in;
      continue;
    }
    switch (state) {
      case PrepassState::plain:
        if (c == '/' && in[1] == '*') {
          state = PrepassState::comment;
          depth = 1;
          commentLine = line;
          in += 2;
          *out++ = ' ';
          afterMinus = false;
          continue;
        }
        if (c == '*' && in[1] == '/') prepassError(line, "end of multi line comment without start");
        if (c == '-' && in[1] == '>' && !afterMinus) {
          while (*in && *in != '\n') ++in;
          // A CR in front of the line feed belongs to the line end, not to
          // the comment; the loop above has already skipped it.
          afterMinus = false;
          continue;
        }
        if (c == '\r') prepassError(line, "carriage return without newline");
        if (c == '\'') {
          state = PrepassState::quoted;
          quotedLine = line;
        } else if (c == '"') {
          state = PrepassState::value;
          valueLine = line;
        } else if (c == '\n') {
          ++line;
        } else if (static_cast<unsigned char>(c) == 0xA0) {
          c = ' ';
        }
        afterMinus = c == '-';
        *out++ = c;
        ++in;
        break;

      case PrepassState::comment:
        if (c == '/' && in[1] == '*') {
          ++depth;
          in += 2;
          continue;
        }
        if (c == '*' && in[1] == '/') {
          in += 2;
          if (--depth == 0) state = PrepassState::plain;
          continue;
        }
        if (c == '\n') {
          ++line;
          *out++ = c;
        }
        ++in;
        break;

      case PrepassState::quoted:
      case PrepassState::value: {
        const char quote = state == PrepassState::quoted ? '\'' : '"';
        if (c == quote) {
          if (in[1] == quote) {
            *out++ = '\\';
            *out++ = state == PrepassState::quoted ? 'a' : 'q';
            in += 2;
            continue;
          }
          state = PrepassState::plain;
          afterMinus = false;
        } else if (c == '\n') {
          ++line;
        }
        *out++ = c;
        ++in;
        break;
      }
    }
  }

  // The text always ends with a line feed; the buffer's layout (a line feed
  // and two zero bytes behind the file) leaves room for it.
  if (out == buffer || out[-1] != '\n') *out++ = '\n';
  *out++ = 0;

  if (state == PrepassState::comment) prepassError(commentLine, "start of multi line comment without end");
  if (state == PrepassState::quoted) prepassError(quotedLine, "string not terminated");
  if (state == PrepassState::value) prepassError(valueLine, "string value not terminated");
  return out;
}

std::string prepassText(std::string_view fileText) {
  std::string buffer;
  buffer.reserve(fileText.size() + 4);
  buffer += '\n';
  buffer += fileText;
  buffer += '\n';
  buffer.append(2, '\0');
  char* end = prepassSource(buffer.data());
  buffer.resize(static_cast<size_t>(end - buffer.data()) - 1);
  return buffer;
}

}  // namespace qel
