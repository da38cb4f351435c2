// hunkview: lists the hunks of an Amiga hunk file and disassembles its
// PowerPC code.
//
// The central record is the loaded file: the whole file in one buffer with
// four cleared bytes behind it, so that the id read after the last hunk is
// always a zero longword ("done."). `dumpHunk` walks that buffer one hunk at
// a time by byte position. Every count and offset inside a hunk is checked
// against the file's length before it is used; a hunk that would run past
// the end stops the dump with the failure "TRNC".
//
// Failures travel as a `Failure` carrying a 4-character id, caught once in
// `viewerMain`, which prints the id's message and maps it to an exit status.
//
// hunkview shares no code with qel: it has its own big-endian reader, its
// own formatter and its own argument parser.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <initializer_list>
#include <string>
#include <vector>

namespace hunkview {

// ---- Big-endian longwords -------------------------------------------------

inline uint32_t getBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// ---- Failures (failure.cpp) -----------------------------------------------

// A 4-character id packed big-endian; three-letter ids get a leading zero.
template <size_t N>
consteval uint32_t makeId(const char (&s)[N]) {
  static_assert(N >= 2 && N <= 5);
  uint32_t id = 0;
  for (size_t i = 0; i + 1 < N; ++i) id = (id << 8) | static_cast<uint8_t>(s[i]);
  return id;
}

struct Failure {
  uint32_t id;
};

[[noreturn]] void raise(uint32_t id);

// Exit statuses: 0 after a complete dump, a Ctrl-C, or a dump that ended at
// an unsupported or unknown hunk id; otherwise one status per failure id.
//   10 "ARGS"  wrong arguments
//   11 "OPEN"  file cannot be opened
//   12 "FLEN"  file is empty
//   13 "MEM"   out of memory
//   14 "READ"  fewer bytes read than the file's length
//   15 "TRNC"  a hunk runs past the end of the file
//   20         any other failure
int exitStatus(uint32_t id);
// The message printed for a failure id; empty for 0.
const char* failureMessage(uint32_t id);

// ---- Formatting (format.cpp) ----------------------------------------------

// One argument of the formatter: a 32-bit value or a text, the way the
// platform formatter takes its data stream.
struct FmtArg {
  uint32_t value = 0;
  const char* text = nullptr;
  template <std::integral T>
  FmtArg(T v) : value(static_cast<uint32_t>(v)) {}  // NOLINT: implicit like a varargs slot
  FmtArg(const char* s) : text(s) {}                 // NOLINT
  FmtArg(const std::string& s) : text(s.c_str()) {}  // NOLINT
};

// Formats in the manner of RawDoFmt: "%ld" signed 32-bit, "%lx" hex, "%lc"
// the low byte as a character, "%s" a text, "%%"; without "l" the number is
// a 16-bit word. Flags "-" and "0", width and precision as in C.
std::string rawDoFmt(const char* format, std::initializer_list<FmtArg> args);
// The dump lines, to standard output.
void printF(const char* format, std::initializer_list<FmtArg> args = {});
// The error messages, to standard output as well.
void writeF(const char* text);

// ---- Arguments (arguments.cpp) --------------------------------------------

// The command line after the template "FILE/A,DIS/S".
struct Arguments {
  std::string file;
  bool dis = false;
};

// Parses argv[1..] in ReadArgs manner: keywords case-insensitive, FILE as
// the positional item, "FILE=x" or "FILE x". A lone "?" prints the template
// and reads the arguments from a line of standard input. False when they
// do not fit.
bool parseArguments(int argc, const char* const* argv, Arguments& out);

// ---- File loading (file_loading.cpp) --------------------------------------

// The file's size in bytes, or -1 when it cannot be examined.
int64_t fileLength(const std::string& path);

// Reads the whole file into a cleared buffer of length + 4 bytes. Raises
// "FLEN", "MEM", "OPEN" or "READ".
std::vector<uint8_t> loadFile(const std::string& path, size_t& length);

// ---- Hunk dump (hunk_dump.cpp) --------------------------------------------

// Hunk ids as they stand in the file.
enum HunkId : uint32_t {
  HUNK_UNIT = 999,
  HUNK_NAME = 1000,
  HUNK_CODE = 1001,
  HUNK_DATA = 1002,
  HUNK_BSS = 1003,
  HUNK_RELOC32 = 1004,
  HUNK_RELOC16 = 1005,
  HUNK_RELOC8 = 1006,
  HUNK_EXT = 1007,
  HUNK_SYMBOL = 1008,
  HUNK_DEBUG = 1009,
  HUNK_END = 1010,
  HUNK_HEADER = 1011,
  HUNK_OVERLAY = 1013,
  HUNK_BREAK = 1014,
  HUNK_PPC_CODE = 1015,
};

// The state of one dump.
struct ViewerState {
  bool dis = false;
  const uint8_t* buffer = nullptr;  // the file, followed by four zero bytes
  size_t length = 0;                // the file's length in bytes
  // The hunk sizes of the last HUNK_HEADER read.
  bool haveSizeTable = false;
  size_t sizeTable = 0;  // byte position of the first size longword
  uint32_t tableSize = 0;

  void reset() { *this = ViewerState{}; }
};
extern ViewerState viewer;

// Set by SIGINT; the dump loops test it between hunks and lines so that a
// break ends the listing.
extern volatile std::sig_atomic_t breakSignal;
bool ctrlC();

// Prints the hunk whose id longword lies at `position` and returns the
// position of the next hunk's id, or 0 when the dump is to end.
size_t dumpHunk(size_t position);

// Byte 0..3 of the longword at `p`, or '.' when not in 32..127.
char printableChar0(const uint8_t* p);
char printableChar1(const uint8_t* p);
char printableChar2(const uint8_t* p);
char printableChar3(const uint8_t* p);

// ---- PowerPC disassembler (ppc_disassembler.cpp, ppc_tables.cpp) ----------

constexpr size_t disasmTextSize = 100;  // capacity of the text, NUL included

// Writes the assembler text of one instruction word into `text` (capacity
// `disasmTextSize`) and returns it. `offset` is the word's byte offset in
// its hunk, the base of relative branch targets.
char* disassemblePpc(uint32_t offset, uint32_t word, char* text);

// ---- The program (main.cpp) -----------------------------------------------

// Parses, loads, dumps and reports; returns the failure id (0 for none).
uint32_t viewerMain(int argc, const char* const* argv);

}  // namespace hunkview
