// What the writers share: the program's code image, checked access to the
// relocated words in it, and the SHOWBUF line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "modules/modules.h"
#include "support/bigendian.h"

namespace qel {


inline constexpr uint32_t kEndWord = 0xFF020301;

// A fixed record of big-endian fields, appended or overwritten as it lies.
template <typename T>
void putRecord(ByteWriter& out, const T& record) {
  out.bytes(&record, sizeof record);
}
template <typename T>
void patchRecord(ByteWriter& out, size_t at, const T& record) {
  std::memcpy(&out.data.at(at + sizeof record - 1) - (sizeof record - 1), &record, sizeof record);
}

inline size_t roundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// A section of a linked module's image, read from its bytes as the linker
// left them: a linked image no longer passes the loader's checks (its line
// data and initialisation offsets are program code offsets now), so only
// the extent is checked; a section that does not fit the image raises
// "FORM" with the module's path. `entries` covers count × entrySize bytes,
// for the string section word2 bytes of text.
struct LinkedSection {
  bool present = false;
  uint32_t count = 0;
  uint32_t word2 = 0;
  const uint8_t* entries = nullptr;
  size_t bytes = 0;
};
LinkedSection linkedSection(const LoadedModule& module, SectionId id, uint32_t entrySize);

// Appends the entry jump, each module's code and the main code buffer,
// codeOrigin + main code bytes in all. A module whose code does not start
// where the loader placed it, or code that does not end at codeOrigin, is
// an internal error: every code offset of the program would be wrong.
void appendProgramCode(ByteWriter& out);

// The `width` bytes at code offset `offset` of the code that starts at
// `codeStart` in out (a relocated word, a patched field): a field that does
// not lie inside the `codeBytes` bytes of the code is an internal error.
uint8_t* codeField(ByteWriter& out, size_t codeStart, size_t codeBytes, int64_t offset, size_t width = 4);

// The sum of the modules' line-debug entries, for the writers' estimates.
uint32_t moduleLineEntries();

// What symbols and debug data add to an executable writer's estimate, plus
// its slack; puts the string bytes of the variable debug data (0 without
// VARDEBUG) in varStrings. Puts the line-debug list in file order.
size_t symbolAndDebugEstimate(uint32_t& varStrings);

// The name of a module's debug chunks: its path with ".e" for the ".m",
// cut to `capacity` characters.
std::string moduleChunkName(const LoadedModule& module, size_t capacity);

// The SHOWBUF line of a writer (format with two %ld), when SHOWBUF is on.
// The buffer size is the writer's estimate, or the length once it grew
// beyond it.
void showBufferUse(const char* format, size_t length, size_t estimate);

}  // namespace qel
