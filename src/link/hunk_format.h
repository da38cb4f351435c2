// The AmigaDOS hunk format: the ids of the hunks qel writes and reads, and
// the layouts it uses them in. Every word is a big-endian longword; a count
// is in longwords. Shared by the hunk executable writer (link/), the
// run-time unit reader (runtime/) and the unit packer (tools/mkunit), which
// is built without the compiler's library, so this header stands alone.
//
// A hunk executable (writeAdosExe), one code hunk:
//   HUNK_HEADER  0, 1 hunk, first 0, last 0, N
//   HUNK_CODE    N, N longwords of program code (zero-padded)
//   HUNK_RELOC32 count, hunk 0, offsets newest first, 0 (only with relocations)
//   HUNK_DEBUG   longwords, LDBG chunks (LINEDEBUG); again for VDBG (VARDEBUG)
//   HUNK_SYMBOL  {name longwords, name, code offset}..., 0
//   HUNK_END
//
// A run-time unit (mkunit writes it, scanadosobject reads it), a hunk
// object ended by a zero longword:
//   HUNK_UNIT 0 | HUNK_NAME n <name> | HUNK_CODE n <entry table, functions> |
//   HUNK_RELOC32 <one longword per table entry> | HUNK_EXT 0 (68k) or
//   HUNK_SYMBOL <P_ names and local labels> (PowerPC) | HUNK_END | 0
// Its code hunk opens with the entry table: slot count + 1 offsets from the
// start of the code, function i being the bytes [offset i, offset i+1).
#pragma once
#include <cstdint>

namespace qel {

constexpr uint32_t HUNK_UNIT = 0x3E7;
constexpr uint32_t HUNK_NAME = 0x3E8;
constexpr uint32_t HUNK_CODE = 0x3E9;
constexpr uint32_t HUNK_RELOC32 = 0x3EC;
constexpr uint32_t HUNK_EXT = 0x3EF;
constexpr uint32_t HUNK_SYMBOL = 0x3F0;
constexpr uint32_t HUNK_DEBUG = 0x3F1;
constexpr uint32_t HUNK_END = 0x3F2;
constexpr uint32_t HUNK_HEADER = 0x3F3;

}  // namespace qel
