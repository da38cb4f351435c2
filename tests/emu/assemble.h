// Small test programs in assembler: assembled with the cross binutils, the
// bytes of their .text section returned for Machine::load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qeltest::emu {

// 68k sources take registers without '%' (d0, a6, sp); PowerPC sources take
// r0..r31. A source that does not assemble fails with the assembler's text.
std::vector<uint8_t> assemble68k(const std::string& source);
std::vector<uint8_t> assemblePpc(const std::string& source);

}  // namespace qeltest::emu
