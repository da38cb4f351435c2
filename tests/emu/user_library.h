// What the harness's library loader (fake_os_libraries.cpp) relies on of a
// library that qel built: the resident tag, the library base and the
// standard vectors, as modules/startup/conventions.txt lists them.
#pragma once
#include <cstdint>

namespace qeltest::emu::userlib {

constexpr uint16_t matchWord = 0x4afc;    // RTC_MATCHWORD; also a PowerPC entry of a jump table
constexpr uint16_t jmpAbs = 0x4ef9;       // a 68k entry of a jump table: JMP (address).L
constexpr uint32_t trapLib = 0xff000000;  // MorphOS: a gate of PowerPC code that 68k code calls
constexpr uint8_t ntLibrary = 9;
constexpr uint8_t rtfPpc = 0x08, rtfNative = 0x20;
// Offsets in the resident tag.
constexpr uint32_t rtMatchTag = 0x02, rtFlags = 0x0a, rtType = 0x0c, rtInit = 0x16, rtSize = 0x20;
// Offsets in a library base.
constexpr uint32_t libNegSize = 0x10, libVersion = 0x14;
constexpr int lvoOpen = -6, lvoClose = -12, lvoExpunge = -18;

}  // namespace qeltest::emu::userlib
