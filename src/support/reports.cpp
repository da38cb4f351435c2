/*
 * Formats diagnostics and sends them through one sink. Errors are printed at once and leave by an
 * exception, so control does not return to the caller. Warnings and unreferenced names are instead
 * gathered in lists in reportState, with repeats counted, until their report functions print them.
 * Those lists live in compile memory, so they must be printed before resetCompilerState.
 */
#include "support/reports.h"

#include "platform/platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "parser/records.h"
#include "support/exception_id.h"
#include "support/state.h"

namespace qel {

namespace {

// Built on first use and kept outside the compiler state, so a sink that was set survives
// resetCompilerState.
MessageSink& sink() {
  static MessageSink s;
  return s;
}

// A text of exactly its length in compile-lifetime memory.
const char* keepText(std::string_view text) {
  // The additional byte is the terminator, already zero because compileAlloc clears its memory.
  char* copy = static_cast<char*>(compileAlloc(text.size() + 1, 1));
  std::memcpy(copy, text.data(), text.size());
  return copy;
}

// Prints heading, procedure and source line in that order, then raises "ERR". The message is out
// before the source file is read again, so a failure there cannot hide it.
[[noreturn]] void reportFailure(const char* heading, const char* msg, const char* name) {
  std::string text = heading;
  text += msg ? msg : "";
  text += ' ';
  if (name) {
    text += '"';
    text += name;
    text += '"';
  }
  text += '\n';
  printMessage(text);
  if (reportState.currentProc && reportState.currentProc->name) {
    printMessage(std::string("Procedure: ") + reportState.currentProc->name.get() + "\n");
  }
  if (reportState.currentLine != 0) {
    // The line text is fetched before anything of this line is printed, so
    // that a failure to re-read it leaves only the lines above.
    std::string line = fetchSourceLine();
    // |currentLine| in 64 bits: the most negative line has no 32-bit magnitude.
    int64_t number = reportState.currentLine;
    if (number < 0) number = -number;
    char head[32];
    std::snprintf(head, sizeof head, "Line %" PRId64 ": ", number);
    printMessage(head + line + "\n");
  }
  Raise(makeId("ERR"));
}

}  // namespace

void setMessageSink(MessageSink s) { sink() = std::move(s); }

void printMessage(std::string_view text) {
  if (sink()) {
    sink()(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushing each message keeps it from waiting in the buffer if the process ends abruptly.
    std::fflush(stdout);
  }
}

void setLine(int32_t line) {
  reportState.currentLine = line;
  // The constant is updated together with currentLine so that both hold the same number; the
  // pointer is null at the start of a compile.
  if (reportState.lineNumConst) reportState.lineNumConst->value = line;
}

void reportError(const char* msg, const char* name) { reportFailure("ERROR: ", msg, name); }

void reportInternalError(const char* msg, const char* name) {
  reportFailure("INTERNAL ERROR: ", msg, name);
}

void notBuiltYet(const char* phase) { reportInternalError("not built yet:", phase); }

// The returned length is that of the whole line only when a line feed was found. A 120-character
// line gives a copy of 100 and length 120 with a line feed, but length 100 and a null rest without
// one.
CopiedLine copyLine(std::string& str, const char* text, size_t capacity) {
  const char* lf = std::strchr(text, '\n');
  size_t length = lf ? static_cast<size_t>(lf - text) : std::strlen(text);
  str.assign(text, length < capacity ? length : capacity);
  if (!lf) return {nullptr, str.size()};
  return {lf + 1, length};
}

std::string fetchSourceLine() {
  int32_t wanted = reportState.currentLine;
  // Answered before the file is touched, so for -1 no read failure can replace the error being
  // reported.
  if (wanted == -1) return "???";
  const std::string& path = names.sourceName;
  FileData file = readWholeFile(path);
  if (file.error == FileError::missing || file.error == FileError::unopenable) Throw(makeId("OPEN"), path);
  if (!file.ok()) Throw(makeId("READ"), path);
  // The text ends in zero bytes, as the driver's source buffer does.
  std::string text(file.bytes.begin(), file.bytes.end());
  text.append(4, '\0');

  int32_t line = 1;
  const char* p = text.c_str();
  while (*p && line != wanted) {
    if (*p == '\n') ++line;
    ++p;
  }
  if (line != wanted) return "???";
  std::string str;
  CopiedLine copied = copyLine(str, p);
  // A carriage return in front of the line feed belongs to the line end, not
  // to the text shown.
  size_t full = copied.rest ? copied.length : std::strlen(p);
  // The carriage return is in str only if nothing was cut. With 99 characters before it, full and
  // str.size() are both 100 and it is removed; with 100 before it, full is 101 and the copy
  // already lacks it.
  if (full > 0 && p[full - 1] == '\r' && str.size() == full) str.pop_back();
  return str;
}

void addWarning(const char* msg, const char* name) {
  if (options.noWarn) return;
  std::string text = msg ? msg : "";
  text += ' ';
  if (name) {
    text += '"';
    text += name;
    text += '"';
  } else {
    text += "  ";
  }
  // Cutting comes before the search, so texts that differ only beyond the capacity count as one
  // warning.
  if (text.size() > kWarningTextCapacity) text.resize(kWarningTextCapacity);
  for (WarningEntry* w = reportState.warningList; w; w = w->next) {
    if (text == w->text) {
      ++w->count;
      return;
    }
  }
  auto* entry = static_cast<WarningEntry*>(compileAlloc(sizeof(WarningEntry), alignof(WarningEntry)));
  // The list outlives the local string, so the entry needs its own copy.
  entry->text = keepText(text);
  entry->count = 1;
  entry->next = reportState.warningList;
  reportState.warningList = entry;
}

// Only reads the list, so a second call prints the same warnings again. A count of 3 appends "
// (x3)".
void reportWarnings() {
  for (WarningEntry* w = reportState.warningList; w; w = w->next) {
    std::string line = "Warning: ";
    line += w->text;
    if (w->count > 1) {
      char repeat[32];
      std::snprintf(repeat, sizeof repeat, " (x%" PRId32 ")", w->count);
      line += repeat;
    }
    line += '\n';
    printMessage(line);
  }
}

void addUnreferenced(const char* name) {
  for (UnreferencedEntry* u = reportState.unreferencedList; u; u = u->next) {
    // Pointers are compared and the name is kept uncopied, so callers must pass the interned name;
    // an equal text at another address would get a separate entry.
    if (u->name == name) {
      ++u->count;
      return;
    }
  }
  auto* entry =
      static_cast<UnreferencedEntry*>(compileAlloc(sizeof(UnreferencedEntry), alignof(UnreferencedEntry)));
  entry->name = name;
  entry->count = 1;
  entry->next = reportState.unreferencedList;
  reportState.unreferencedList = entry;
}

void reportUnreferenced() {
  if (!reportState.unreferencedList) return;
  std::string line = "Unreferenced: ";
  for (UnreferencedEntry* u = reportState.unreferencedList; u; u = u->next) {
    line += u->name ? u->name : "";
    if (u->count > 1) {
      char repeat[32];
      std::snprintf(repeat, sizeof repeat, "*%" PRId32, u->count);
      line += repeat;
    }
    // Collecting a, b, b prints "Unreferenced: b*2,a " with a space after the last name, all in a
    // single message.
    line += u->next ? ',' : ' ';
  }
  line += '\n';
  printMessage(line);
}

}  // namespace qel
