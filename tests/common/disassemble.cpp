/*
 * Turns raw code bytes into readable instructions: the bytes go to a file in a temporary
 * directory, a cross objdump disassembles it, and the listing is cut down to the instruction
 * texts.
 */
#include "common/disassemble.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/subprocess.h"

namespace qeltest {

std::vector<std::string> objdumpInstructions(const std::vector<uint8_t>& bytes, uint32_t vma, bool ppc) {
  std::string dir = makeTempDir("objdump");
  writeFile(dir + "/code.bin", std::string(bytes.begin(), bytes.end()));
  // A raw binary carries no header, so the format, machine and start address all have to be given.
  std::vector<std::string> args = {"-D", "-b", "binary", "--adjust-vma=" + std::to_string(vma), dir + "/code.bin"};
  if (ppc)
    args.insert(args.begin(), {"-m", "powerpc:common", "-EB"});
  else
    args.insert(args.begin(), {"-m", "m68k:68020"});
  RunResult r = runProgram(ppc ? "/usr/bin/powerpc-linux-gnu-objdump" : "/usr/bin/m68k-linux-gnu-objdump", args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // Instruction lines hold an address, ":" and a tab, the code bytes, another tab, then the
    // text; headings lack the ":" and tab.
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    size_t text = line.find('\t', colon + 2);
    if (text == std::string::npos) continue;  // the rest of a long instruction's words
    std::string s, word;
    std::istringstream w(line.substr(text + 1));
    while (w >> word) s += (s.empty() ? "" : " ") + word;
    lines.push_back(s);
  }
  return lines;
}

}  // namespace qeltest
