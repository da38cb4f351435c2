/*
 * Each source goes through a temporary file, a cross assembler and objcopy, run as child
 * processes; the two public functions differ only in tools and flags.
 */
#include "emu/assemble.h"

#include <stdexcept>

#include "common/subprocess.h"

namespace qeltest::emu {

namespace {

std::vector<uint8_t> assemble(const std::string& as, const std::vector<std::string>& flags,
                              const std::string& objcopy, const std::string& source) {
  // Shared by both CPUs for the life of the process: the first call writes snippet0.s, the next
  // snippet1.s.
  static int counter = 0;
  std::string dir = makeTempDir("asm");
  std::string base = dir + "/snippet" + std::to_string(counter++);
  writeFile(base + ".s", source + "\n");
  std::vector<std::string> args = flags;
  args.insert(args.end(), {"-o", base + ".o", base + ".s"});
  RunResult r = runProgram(as, args);
  if (r.status != 0) throw std::runtime_error("assembler failed: " + r.err);
  // Nothing is linked: code or data put in other sections is dropped, and references to undefined
  // symbols stay unresolved.
  r = runProgram(objcopy, {"-O", "binary", "-j", ".text", base + ".o", base + ".bin"});
  if (r.status != 0) throw std::runtime_error("objcopy failed: " + r.err);
  std::string bytes = readFile(base + ".bin");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> assemble68k(const std::string& source) {
  return assemble("/usr/bin/m68k-linux-gnu-as", {"-m68020", "-m68881", "--register-prefix-optional"}, "/usr/bin/m68k-linux-gnu-objcopy",
                  source);
}

std::vector<uint8_t> assemblePpc(const std::string& source) {
  // -mregnames makes the assembler accept names such as r3, and -many instructions of any PowerPC
  // variant.
  return assemble("/usr/bin/powerpc-linux-gnu-as", {"-mregnames", "-a32", "-many"}, "/usr/bin/powerpc-linux-gnu-objcopy", source);
}

}  // namespace qeltest::emu
