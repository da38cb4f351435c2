/*
 * Turns 68k code into vectors of 16-bit words that tests can compare directly. One path writes
 * source text to a temporary directory, runs the assembler and objcopy on it and reads back the
 * bare .text bytes; the other runs a callback against a freshly reset code buffer. Both decode
 * big-endian pairs of bytes.
 */
#include "m68k/gnu_as.h"

#include <gtest/gtest.h>

#include "codegen/code_buffer.h"
#include "common/subprocess.h"
#include "support/bigendian.h"
#include "support/state.h"

namespace qeltest {

std::vector<uint16_t> assemble68k(const std::vector<std::string>& lines) {
  std::string dir = makeTempDir("m68k-as");
  std::string src;
  for (const std::string& l : lines) {
    src += " ";
    for (char c : l) src += c == ';' ? std::string("\n ") : std::string(1, c);
    src += "\n";
  }
  writeFile(dir + "/in.s", src);
  RunResult as = runProgram("/usr/bin/m68k-linux-gnu-as", {"-m68020", "-m68881", "-o", dir + "/in.o", dir + "/in.s"});
  EXPECT_EQ(as.status, 0) << as.err;
  if (as.status != 0) return {};
  RunResult cp =
      runProgram("/usr/bin/m68k-linux-gnu-objcopy", {"-O", "binary", "-j", ".text", dir + "/in.o", dir + "/in.bin"});
  EXPECT_EQ(cp.status, 0) << cp.err;
  std::string bin = readFile(dir + "/in.bin");
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 2 <= bin.size(); i += 2)
    words.push_back(qel::getBe16(reinterpret_cast<const uint8_t*>(bin.data() + i)));
  return words;
}

std::vector<uint16_t> emitted68k(const std::function<void()>& emit, size_t capacity) {
  qel::resetCompilerState();
  qel::allocateCodeBuffer(capacity);
  emit();
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 2 <= qel::codeSize(); i += 2) words.push_back(qel::getBe16(qel::codeState.codeBuf + i));
  // The loop drops an odd last byte, so 3 bytes would yield one word and could still match; this
  // failure makes that visible.
  if (qel::codeSize() % 2 != 0) ADD_FAILURE() << "odd number of bytes appended";
  return words;
}

}  // namespace qeltest
