// The source pre-pass: one walk over the whole source, in place, before the
// tokeniser runs. It removes comments, turns every line end into a plain
// line feed and no-break spaces into blanks, and rewrites doubled quote
// characters inside literals as the escapes "\a" and "\q", so that the
// tokeniser knows neither comments nor carriage returns.
#include <array>

#include "lexer/lexer.h"
#include "lexer/lex_deps.h"

namespace qel {

namespace {

enum class PrepassState { plain, quoted, value, comment };

[[noreturn]] void prepassError(int line, const char* msg) {
  setLine(line);
  reportError(msg);
}

// Characters that need a look in each state; any other character is
// copied as it is (or, in a comment, dropped). A zero byte ends the text.
enum : uint8_t { kPlainStop = 1, kQuotedStop = 2, kCommentStop = 4 };

constexpr std::array<uint8_t, 256> stopTable() {
  std::array<uint8_t, 256> t{};
  t[0] = kPlainStop | kQuotedStop | kCommentStop;
  t['\r'] = t['\n'] = kPlainStop | kQuotedStop | kCommentStop;
  for (char c : {'/', '*', '-', '\'', '"'}) t[static_cast<uint8_t>(c)] |= kPlainStop;
  t[0xA0] |= kPlainStop;
  t['\''] |= kQuotedStop;
  t['"'] |= kQuotedStop;
  t['/'] |= kCommentStop;
  t['*'] |= kCommentStop;
  return t;
}
constexpr std::array<uint8_t, 256> kStops = stopTable();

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
    // Runs of ordinary characters move in one piece; none of them is a
    // "-", a line end or a quote, so no state changes within a run.
    if (state != PrepassState::comment) {
      const uint8_t stop = state == PrepassState::plain ? kPlainStop : kQuotedStop;
      if (!(kStops[static_cast<uint8_t>(*in)] & stop)) {
        do *out++ = *in++;
        while (!(kStops[static_cast<uint8_t>(*in)] & stop));
        if (state == PrepassState::plain) afterMinus = false;
        continue;
      }
    } else if (!(kStops[static_cast<uint8_t>(*in)] & kCommentStop)) {
      do ++in;
      while (!(kStops[static_cast<uint8_t>(*in)] & kCommentStop));
      continue;
    }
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
