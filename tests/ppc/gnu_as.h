// Assembles PowerPC source with Debian's cross binutils, the reference the
// encoder and the inline-assembler table are checked against.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qeltest {

// Assembles one instruction per line (32-bit, all instruction sets,
// register names allowed) and returns the instruction words of .text.
// Fails the current test (and returns {}) when the assembler refuses.
std::vector<uint32_t> assemblePpc(const std::vector<std::string>& lines);

// The words in the code buffer so far.
std::vector<uint32_t> codeWords();

// Runs `emit` on a fresh compile state and code buffer and returns the
// words it appended.
std::vector<uint32_t> emittedWords(const std::function<void()>& emit);

}  // namespace qeltest
