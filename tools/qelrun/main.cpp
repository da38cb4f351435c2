// qelrun: runs an executable that qel wrote, on an emulated CPU with the
// fake OS of the test harness.
//
//   qelrun [--target amigaos|morphos|amigaos4] [--max-instructions N] FILE
//
// Without --target the system follows from the file: ELF ET_REL is
// MorphOS, ET_EXEC AmigaOS4, a hunk file AmigaOS. The program's console
// output goes to standard output; standard input, when it is not a
// terminal, is read whole and given to the program. qelrun exits with the
// program's return code. A fault (illegal instruction, a jump or access
// outside the program's memory, more than N instructions) is reported on
// standard error with its address and the nearest symbol, and qelrun exits
// with 126; a file that cannot be run, or a wrong command line, exits 127.
// A return code outside 0..255 (an exception id) is printed on standard
// error and qelrun exits with 125. A shared library that the program opens
// and that the harness does not have is loaded from the file of that name
// beside FILE.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "emu/program.h"

namespace {

constexpr int kFaultStatus = 126;
constexpr int kUnusable = 127;
constexpr int kWideReturnCode = 125;

int usage() {
  std::cerr << "usage: qelrun [--target amigaos|morphos|amigaos4] [--max-instructions N] FILE\n";
  return kUnusable;
}

}  // namespace

int main(int argc, char** argv) {
  using qeltest::emu::ProgramSystem;
  std::string file, target;
  qeltest::emu::ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--target" && i + 1 < argc) {
      target = argv[++i];
    } else if (a == "--max-instructions" && i + 1 < argc) {
      std::string n = argv[++i];
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return usage();
      options.maxInstructions = std::stoull(n);
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();

  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "qelrun: " << file << ": cannot open\n";
    return kUnusable;
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

  std::optional<ProgramSystem> system;
  if (target == "morphos") system = ProgramSystem::MorphOS;
  else if (target == "amigaos4") system = ProgramSystem::AmigaOS4;
  else if (target == "amigaos") system = ProgramSystem::AmigaOS;
  else if (!target.empty()) return usage();
  else system = qeltest::emu::systemOfExecutable(bytes);
  if (!system) {
    std::cerr << "qelrun: " << file << ": not an executable of AmigaOS, AmigaOS4 or MorphOS\n";
    return kUnusable;
  }

  if (!isatty(0)) {
    std::ostringstream input;
    input << std::cin.rdbuf();
    options.input = input.str();
  }

  options.libraryDir = std::filesystem::absolute(file).parent_path().string();
  qeltest::emu::ProgramRun run = qeltest::emu::runProgram(bytes, *system, options);
  std::fwrite(run.output.data(), 1, run.output.size(), stdout);
  std::fflush(stdout);
  switch (run.outcome) {
    case qeltest::emu::ProgramRun::Ended:
      // An exit status keeps 8 bits; a return code beyond them (an
      // exception id, a negative value) must not pass for another code, 0
      // least of all.
      if (run.returnCode < 0 || run.returnCode > 255) {
        std::cerr << "qelrun: " << file << ": return code " << run.returnCode << " (0x" << std::hex
                  << static_cast<uint32_t>(run.returnCode) << std::dec << ")\n";
        return kWideReturnCode;
      }
      return run.returnCode;
    case qeltest::emu::ProgramRun::Fault:
      std::cerr << "qelrun: " << file << ": fault: " << run.fault << "\n";
      return kFaultStatus;
    case qeltest::emu::ProgramRun::LoadError:
      break;
  }
  std::cerr << "qelrun: " << file << ": " << run.fault << "\n";
  return kUnusable;
}
