// The Amiga environment on Linux.
//
// qel was written against exec, dos, utility and intuition; here those few
// services are rebuilt on POSIX. The central record is the parsed command
// line, `ArgResult`: one `ArgValue` per entry of a dos-style argument
// template, filled the way dos ReadArgs fills its argument array. Around it
// sit the other things the compiler asks of its platform:
//
//   arguments  readArgs, splitArgumentLine, argumentLine     (read_args.cpp)
//   paths      hostPath, modulesDir, filePart, pathPart,
//              addPart, findIgnoringCase, PathLookupBatch     (paths.cpp)
//   files      readWholeFile, writeWholeFile, fileLength, isRegularFile,
//              deleteFile, makeExecutable, fullPath           (files.cpp)
//   variables  GetVar, dataDir, binaryDir                     (getvar.cpp)
//   time       DateStamp, dateStampNow, setFakeTime,
//              amiga2Date, dateToStr, timeToStr               (datestamp.cpp)
//   console    writeOut, readLine, installBreakHandler,
//              testBreak, setIoErr, ioErr, wbToFront          (console.cpp)
//   stack      runOnOwnStack, stackBottom                     (stack_thread.cpp)
//   memory     populatePages, populateAhead                   (memory_pages.cpp)
//
// Names in the AmigaDOS form "VOLUME:rest" whose volume is a known assign
// are mapped to host directories by every file function; any other name is
// a POSIX path used as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// ---------------------------------------------------------------------------
// Arguments

// One word of a command line. A word that was quoted is never taken as a
// keyword, so "QUIET" in quotes is a file name, not the switch.
struct ArgWord {
  std::string text;
  bool quoted = false;
};

// The value of one template entry. `present` tells whether the entry was
// given; `text` is the given text (switches: empty); `number` is the value
// of a /N entry.
struct ArgValue {
  bool present = false;
  std::string text;
  int32_t number = 0;
};

// The parsed command line: one value per template entry, in template order.
struct ArgResult {
  std::vector<ArgValue> values;

  const ArgValue& operator[](size_t i) const { return values.at(i); }
  size_t size() const { return values.size(); }
};

// Parses words against a template of entries separated by ",", each
// "NAME[=ALIAS...][/A][/S][/N][/K]". A word that names an entry (any
// spelling, any case) is a keyword: a switch is set by it, any other entry
// takes the text behind "=" or the next word. The remaining words fill,
// in order, the unfilled entries that are neither /S nor /K. Returns
// nothing when the words do not fit: a /A entry missing, a /N value that is
// no signed 32-bit decimal, a word left over (this is also what an unknown
// keyword becomes), a keyword without its value, a switch given a value,
// or, with `capacity` > 0, a text longer than `capacity` characters.
// An entry given twice keeps the last value.
std::optional<ArgResult> readArgs(std::string_view argTemplate, std::span<const ArgWord> words,
                                  size_t capacity = 0);
// The same for the words of argv (argv[0], the command, is not passed).
// The shell has removed the quotes, so any word may be a keyword; a word
// with blanks can only match as "KEY=text with blanks".
std::optional<ArgResult> readArgs(std::string_view argTemplate,
                                  const std::vector<std::string>& words, size_t capacity = 0);

// Splits a raw argument line into words: blanks, tabs and line ends
// separate words; "..." keeps blanks and may start in the middle of a word
// (KEY="a b"). A word that begins with a quote is marked quoted.
std::vector<ArgWord> splitArgumentLine(std::string_view line);

// The argument line as the user gave it, rebuilt from argv[1..]: the words
// joined with single blanks; a word that holds a blank or is empty is put
// in double quotes, so that splitArgumentLine gives the same words again.
std::string argumentLine(int argc, char** argv);

// ---------------------------------------------------------------------------
// Paths

// The module tree, the directory of the assign "qelmodules:": $QELMODULES,
// else the "modules" directory of the data directory (dataDir).
std::string modulesDir();
// The host path of an AmigaDOS-style name: "qelmodules:qel/x.m" becomes
// "<modulesDir>/qel/x.m" (volume names compare without case); every other
// name is returned as it stands.
std::string hostPath(std::string_view name);

// The file part of a path: what follows the last '/' or ':'.
std::string_view filePart(std::string_view path);
// The directory part: everything in front of the last '/', or up to and
// including the last ':' when that comes later ("a:b/c" -> "a:b",
// "a:c" -> "a:"). A POSIX root "/x" keeps its "/".
std::string_view pathPart(std::string_view path);
// Joins a directory and a name as dos AddPart does: "dir:" + "x" =
// "dir:x", "dir/" + "x" = "dir/x", "dir" + "x" = "dir/x", "" + "x" = "x".
// A name that is absolute (a volume or a leading '/') replaces the
// directory.
std::string addPart(std::string_view dir, std::string_view name);

// The host path of an existing file: the name itself when it exists,
// otherwise the path found by matching each component without regard to
// case. Empty when there is none. Assigns are mapped first.
std::string findIgnoringCase(std::string_view name);

// While one of these lives (on this thread), findIgnoringCase remembers
// which names exist and the entries of every directory it has scanned, so
// that a batch of lookups reads each directory once. Only for a batch
// during which nothing on disk is created or removed: outside a batch
// every lookup asks the file system afresh.
class PathLookupBatch {
 public:
  PathLookupBatch();
  ~PathLookupBatch();
  PathLookupBatch(const PathLookupBatch&) = delete;
  PathLookupBatch& operator=(const PathLookupBatch&) = delete;
};

// ---------------------------------------------------------------------------
// Files (names are mapped through hostPath)

// `missing`: no such file (or a directory on the way); `unopenable`: it
// exists but cannot be opened as a file (a directory, no permission), as
// dos Open fails on it; `other`: it was opened but could not be read.
enum class FileError { none, missing, unopenable, other };

struct FileData {
  std::vector<uint8_t> bytes;
  FileError error = FileError::none;
  bool ok() const { return error == FileError::none; }
};

// The whole file, or the reason it could not be had. With before and after,
// the bytes sit between that many zero bytes (room for the caller's own
// framing, read into place without a second copy).
FileData readWholeFile(std::string_view name, size_t before = 0, size_t after = 0);
// Creates or replaces the file with exactly these bytes; false on any
// failure (a partly written file may remain). *opened (when given) tells
// whether the file was opened for writing, so whether it was touched.
bool writeWholeFile(std::string_view name, std::span<const uint8_t> bytes, bool* opened = nullptr);
// The length of a file in bytes, or -1.
int64_t fileLength(std::string_view name);
bool isRegularFile(std::string_view name);
bool deleteFile(std::string_view name);
// Makes the file readable, writable and executable by its owner and
// executable by whoever the umask lets read it (what a cleared AmigaDOS
// protection mask means here).
bool makeExecutable(std::string_view name);
// The full path of a file (symbolic links resolved), or empty.
std::string fullPath(std::string_view name);

// ---------------------------------------------------------------------------
// Variables

// The directory of the running binary (from /proc/self/exe), or empty.
std::string binaryDir();
// The data directory that holds "env/" and "modules/": the first of the
// binary's own directory (the build tree), the installed data directory
// relative to it (PREFIX/share/qel beside PREFIX/bin) that has an "env"
// directory, else the one the build compiled in.
std::string dataDir();
// A variable: the process environment under the exact name, then the name
// upper-cased with '-' as '_', then the file "env/NAME" of the data
// directory. One trailing line end is removed.
std::optional<std::string> GetVar(std::string_view name);

// ---------------------------------------------------------------------------
// Time

// A dos date stamp in local time: days since 1 January 1978, minutes since
// midnight and ticks (1/50 s) within the minute.
struct DateStamp {
  int32_t days = 0;
  int32_t minute = 0;
  int32_t tick = 0;
};

// Broken-down date of utility Amiga2Date. `wday` 0 is Sunday.
struct ClockData {
  int32_t sec = 0, min = 0, hour = 0;
  int32_t mday = 0, month = 0, year = 0, wday = 0;
};

// Now, from the host clock. A fake time set by setFakeTime, else the
// environment variable QEL_FAKE_TIME ("YYYY-MM-DD HH:MM:SS", local time),
// stands in for the clock so that tests see a fixed date.
DateStamp dateStampNow();
void setFakeTime(std::optional<DateStamp> stamp);
// The stamp of a local calendar time; nothing for dates before 1978.
std::optional<DateStamp> makeDateStamp(int year, int month, int day, int hour, int min, int sec);
// Seconds since 1 January 1978 (days x 86400 + minutes x 60 + ticks / 50).
int64_t stampSeconds(const DateStamp& ds);
// utility Amiga2Date: the calendar fields of seconds since 1978.
ClockData amiga2Date(int64_t seconds);

// Date layouts of dos DateToStr.
enum class DateFormat { dos, international, usa, canadian };
// "05-Mar-25" (dos), "25-03-05" (international), "03-05-25" (usa),
// "05-03-25" (canadian); nothing for a stamp that is no valid date.
std::optional<std::string> dateToStr(const DateStamp& ds, DateFormat format);
// "09:07:03".
std::optional<std::string> timeToStr(const DateStamp& ds);

// ---------------------------------------------------------------------------
// Console and process state

// Writes text to standard output and flushes it, so that messages and a
// child's output interleave as they were written.
void writeOut(std::string_view text);
// One line from standard input without its line end; nothing at the end
// of the input.
std::optional<std::string> readLine();

// SIGINT sets a flag instead of ending the process.
void installBreakHandler();
// True when Ctrl-C arrived since the last test; the test clears it.
bool testBreak();
// Sets the flag as SIGINT would (for tests and for the handler).
void signalBreak();

// The secondary result of the process (dos IoErr).
void setIoErr(int32_t value);
int32_t ioErr();

// intuition WBenchToFront: there is no Workbench screen here.
void wbToFront();

// ---------------------------------------------------------------------------
// Stack

// Runs fn on a new thread whose stack is exactly `stackSize` bytes
// (rounded up to whole pages, at least the system minimum; an inaccessible
// page lies below it) and returns its result; an exception of fn travels
// on to the caller. No memory for the stack raises "MEM". The compile runs
// this way so that the free stack it measures is exact.
int runOnOwnStack(size_t stackSize, const std::function<int()>& fn);
// The lowest address of the current thread's stack. Read inline, since
// the free-stack measure asks for it at every expression; it is queried
// once per thread.
extern constinit thread_local uintptr_t recordedStackBottom;
uintptr_t queryStackBottom();
inline uintptr_t stackBottom() {
  const uintptr_t bottom = recordedStackBottom;
  return bottom ? bottom : queryStackBottom();
}

// ---------------------------------------------------------------------------
// Memory

// Makes the pages spanning [p, p + bytes) resident in one system call, just
// before they are written: that costs less than a fault per page. Nothing
// happens where the system cannot do it (or under AddressSanitizer).
void populatePages(void* p, size_t bytes);
// For a buffer at base written front to back up to `at`, with the first
// `ready` bytes resident and room for `end`: once `at` comes within half a
// step of `ready`, makes the next 64 KB step resident (never beyond end).
// Returns how far the buffer is resident now (at least `at` while at < end).
size_t populateAhead(void* base, size_t at, size_t ready, size_t end);

}  // namespace qel
