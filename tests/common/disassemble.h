// Code read back by Debian's cross disassemblers, as the tests of emitted
// code compare it with what the instructions should be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

// The instructions objdump reads in bytes that lie at address vma (PowerPC
// or 68020 code), each as "mnemonic operands" with single blanks; a failed
// run of objdump is a test failure.
std::vector<std::string> objdumpInstructions(const std::vector<uint8_t>& bytes, uint32_t vma, bool ppc);

}  // namespace qeltest
