// Fuzz target: an executable loaded and started by the run library of the
// harness, for the system its bytes name (and, for an ELF file, the other
// PowerPC system as well), with a small instruction budget.
#include <span>

#include "emu/program.h"
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qeltest::emu;
  std::span<const uint8_t> file(data, size);
  std::string error;
  (void)readElfProgram(file, error);
  (void)readHunkProgram(file, error);
  std::optional<ProgramSystem> system = systemOfExecutable(file);
  if (!system) return 0;
  ProgramOptions options;
  options.maxInstructions = 20'000;
  options.input = "fuzz\n";
  ProgramRun run = runProgram(file, *system, options);
  (void)run;
  return 0;
}
