// Assembles 68k source with Debian's cross binutils, the reference the 68k
// encoder is checked against.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qeltest {

// Assembles the lines (Motorola syntax, %-prefixed registers; ";" may
// separate instructions on one line) for a 68020 with a 68881 and returns
// the 16-bit words of .text. Fails the current test (and returns {}) when
// the assembler refuses.
std::vector<uint16_t> assemble68k(const std::vector<std::string>& lines);

// Runs `emit` on a fresh compile state and code buffer of `capacity`
// bytes and returns the 16-bit words it appended.
std::vector<uint16_t> emitted68k(const std::function<void()>& emit, size_t capacity = 256);

}  // namespace qeltest
