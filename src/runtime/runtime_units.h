// The run-time library that travels inside the compiler.
//
// The central record is the `RuntimeUnit`: an Amiga hunk object, one per
// target, whose code hunk begins with the `RuntimeEntryTable` (N+1 big-endian
// offsets from the start of the code: function i is the byte range
// [offset i, offset i+1); equal neighbours are a slot without code). Slot i
// is entry i of the CPU's built-in function table and the number that module
// images store, so slots never move. The linker copies a function's bytes
// verbatim into the program, which is why every function is self-contained
// and position-independent, and keeps its state in the run-time globals
// below, at fixed negative offsets from the globals register (68k A4,
// PowerPC r13).
//
// The units are built from asm/ by tools/mkunit (see src/runtime/CMakeLists.txt),
// in the layout of link/hunk_format.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/unit_code.h"
#include "support/targets.h"

namespace qel {

constexpr int m68kRuntimeSlots = 153;
constexpr int ppcRuntimeSlots = 110;

// The unit of a target: 1 the 68k unit, 2 the AmigaOS4 unit, 3 the MorphOS
// unit. Any other number gives an empty span.
std::span<const uint8_t> runtimeUnit(int target);

// The P_ symbol of a slot of a target's unit ("P_FASTNEW"), empty for a slot
// number out of range. Meant for tools and tests; the compiler goes by slot.
std::string_view runtimeSlotName(int target, int slot);

// scanadosobject(unit) -> (code, longs): the first code byte of the unit (the
// first word of its entry table) and the code hunk's length in longwords.
// A malformed unit (unknown hunk id, counts beyond its end, no code hunk) is
// the internal error " scanadosobject: t" (bad hunk) or " scanadosobject: l"
// (no code).
UnitCode scanadosobject(std::span<const uint8_t> unit);

// Run-time globals: offsets from the globals register. The startup of each
// target lays them out and fills those it owns; the run-time functions share
// the rest. 68k and PowerPC differ where noted.
namespace rtg {
constexpr int32_t fastLists = -0x200;     // 64 free-list heads, class s at fastLists + s
constexpr int32_t taskPool = -0x78;       // startup: pool for String and List
constexpr int32_t chunkSize = -0x74;      // SetChunkSize
constexpr int32_t cells1 = -0x70;         // 68k retired cells: free cells
constexpr int32_t cells2 = -0x6c;         // 68k retired cells: chunk chain
constexpr int32_t fastBytesLeft = -0x68;  // bytes left in the current FastNew chunk
constexpr int32_t fastChunkPtr = -0x64;   // next free byte of that chunk
constexpr int32_t exceptionInfo = -0x60;  // second argument of the last Throw
constexpr int32_t stdIn = -0x5c;
constexpr int32_t exception = -0x54;      // current exception id
constexpr int32_t msgIaddr = -0x48;
constexpr int32_t msgCode = -0x44;        // u16 code, then u16 qualifier at -0x42
constexpr int32_t stackBottom = -0x40;    // startup: lowest stack address
constexpr int32_t graphicsBase = -0x34;
constexpr int32_t intuitionBase = -0x30;
constexpr int32_t dosBase = -0x2c;
constexpr int32_t returnCode = -0x1c;
constexpr int32_t memList = -0x14;        // tracked blocks {next, size}
constexpr int32_t stdRast = -0x10;
constexpr int32_t console = -0xc;
constexpr int32_t stdOut = -0x8;

// 68k only: the innermost handler as three globals; exec base at address 4.
constexpr int32_t handler68k = -0x4c;     // handler address, 0 = none
constexpr int32_t handlerSp68k = -0x50;
constexpr int32_t handlerFp68k = -0x58;   // its A5
constexpr int32_t exitPoint68k = -0x18;
constexpr int32_t mathSingTransBase68k = -0x3c;
constexpr int32_t mathSingBasBase68k = -0x38;

// PowerPC only.
constexpr int32_t handlerChainPpc = -0x94;  // innermost exceptFrame, 0 = none
constexpr int32_t exitPointPpc = -0x90;
constexpr int32_t rndSeedPpc = -0x8c;
constexpr int32_t execBasePpc = -0x28;
constexpr int32_t mathDoubTransBasePpc = -0xcc;
constexpr int32_t oldFormatterPpc = -0xc4;
constexpr int32_t iExecOs4 = -0xd0;
constexpr int32_t iDosOs4 = -0xd4;
constexpr int32_t iGraphicsOs4 = -0xd8;
constexpr int32_t iIntuitionOs4 = -0xdc;
}  // namespace rtg

}  // namespace qel
