/*
 * Turns PowerPC source into instruction words by running the cross assembler and objcopy on files
 * in a temporary directory, and reads the compiler's own code buffer into the same form. Both
 * paths decode big-endian words, so a test can compare the two vectors element by element.
 */
#include "ppc/gnu_as.h"

#include <gtest/gtest.h>

#include "codegen/code_buffer.h"
#include "common/subprocess.h"
#include "support/bigendian.h"

namespace qeltest {

std::vector<uint32_t> assemblePpc(const std::vector<std::string>& lines) {
  std::string dir = makeTempDir("ppc-as");
  std::string src;
  for (const std::string& l : lines) src += " " + l + "\n";
  writeFile(dir + "/in.s", src);
  RunResult as = runProgram("/usr/bin/powerpc-linux-gnu-as",
                            {"-mregnames", "-many", "-a32", "-o", dir + "/in.o", dir + "/in.s"});
  EXPECT_EQ(as.status, 0) << as.err;
  // EXPECT_EQ only records the failure and carries on, so this return is what keeps objcopy from
  // running without an object file.
  if (as.status != 0) return {};
  RunResult cp = runProgram("/usr/bin/powerpc-linux-gnu-objcopy",
                            {"-O", "binary", "-j", ".text", dir + "/in.o", dir + "/in.bin"});
  EXPECT_EQ(cp.status, 0) << cp.err;
  std::string bin = readFile(dir + "/in.bin");
  std::vector<uint32_t> words;
  for (size_t i = 0; i + 4 <= bin.size(); i += 4)
    words.push_back(qel::getBe32(reinterpret_cast<const uint8_t*>(bin.data() + i)));
  return words;
}

std::vector<uint32_t> codeWords() {
  std::vector<uint32_t> words;
  for (size_t i = 0; i + 4 <= qel::codeSize(); i += 4) words.push_back(qel::getBe32(qel::codeState.codeBuf + i));
  return words;
}

std::vector<uint32_t> emittedWords(const std::function<void()>& emit) {
  qel::resetCompilerState();
  qel::allocateCodeBuffer(256);
  emit();
  return codeWords();
}

}  // namespace qeltest
