// Compile errors, warnings and the unreferenced-name report.
//
// The first compile error ends the compile: reportError prints the message,
// the procedure being compiled and the source line (re-read from the source
// file) and raises "ERR", which the driver's one handler catches. Warnings
// are collected, equal texts counted, and printed after a successful compile;
// so is the list of procedures, labels and variables nothing used.
//
// All messages go through one replaceable sink (standard output by default)
// so that tests can capture them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qel {

// A collected warning: its text and how often it was added.
struct WarningEntry {
  WarningEntry* next;
  const char* text;
  int32_t count;
};

// A name for the unreferenced report: the interned name pointer and how
// often it was collected.
struct UnreferencedEntry {
  UnreferencedEntry* next;
  const char* name;
  int32_t count;
};

// Capacities of the report texts; longer texts are cut.
constexpr size_t kWarningTextCapacity = 256;
constexpr size_t kSourceLineCapacity = 100;

// ---- Output -------------------------------------------------------------------

using MessageSink = std::function<void(std::string_view)>;
// Replaces the sink; an empty sink restores standard output.
void setMessageSink(MessageSink sink);
// Writes text to the sink as it stands.
void printMessage(std::string_view text);

// ---- Errors ---------------------------------------------------------------------

// currentLine = line, and the value of the constant LINENUM.
void setLine(int32_t line);

// "ERROR: msg" with name in double quotes when given, then the procedure and
// the source line; raises "ERR". A failure while re-reading the line
// ("OPEN", "EXAM", "READ") replaces "ERR".
[[noreturn]] void reportError(const char* msg, const char* name = nullptr);
// The same under "INTERNAL ERROR: ".
[[noreturn]] void reportInternalError(const char* msg, const char* name = nullptr);
// What every part of the compiler that is not in the tree yet does when it
// is reached: the internal error `not built yet: "<phase>"`. Each stand-in
// lives in the folder that will build the real one, which replaces it.
[[noreturn]] void notBuiltYet(const char* phase);

// The text of source line currentLine, cut at kSourceLineCapacity, or "???".
std::string fetchSourceLine();

struct CopiedLine {
  const char* rest;  // the character behind the line feed, or null
  size_t length;     // characters before the line feed (or of the copy)
};
// Copies text up to its first line feed into str, cut at capacity.
CopiedLine copyLine(std::string& str, const char* text, size_t capacity = kSourceLineCapacity);

// ---- Warnings ---------------------------------------------------------------------

// Collects "msg \"name\"" (or "msg   " without a name) unless NOWARN.
void addWarning(const char* msg, const char* name = nullptr);
// "Warning: text" per entry, newest distinct text first, " (xN)" for repeats.
void reportWarnings();

// ---- Unreferenced names -------------------------------------------------------------

// One name for the report; collectUnreferenced (parser/parser.h) gathers
// them.
void addUnreferenced(const char* name);
// "Unreferenced: a,b*2,c \n"-style line, names in reverse order of collection.
void reportUnreferenced();

}  // namespace qel
