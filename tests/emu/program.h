// Whole programs under the harness: an executable that qel wrote is loaded
// and started the way its operating system starts a program, with the fake
// OS behind every call of the startup and of the run-time functions. Used
// by the end-to-end tests and by qelrun.
//
// MorphOS loads a relocatable ELF file (ET_REL), AmigaOS4 an executable
// (ET_EXEC); for both the code of .text is placed and every relocation of
// .rela.text applied, then the code is entered at the start of .text.
// AmigaOS loads a hunk executable: every hunk (code, data, bss) gets memory
// of the size its header gives, its RELOC32 entries are applied, and the
// first hunk is entered as a CLI command.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emu/emu.h"

namespace qeltest::emu {

enum class ProgramSystem { AmigaOS, MorphOS, AmigaOS4 };

// The system an executable is for, from its own bytes: ELF ET_REL is
// MorphOS, ET_EXEC AmigaOS4, a hunk file AmigaOS; nothing for other bytes.
std::optional<ProgramSystem> systemOfExecutable(std::span<const uint8_t> file);

struct ElfSymbol {
  std::string name;
  uint32_t value = 0;  // offset in .text
};

// What the loader takes from an ELF file.
struct ElfProgram {
  bool executable = false;  // ET_EXEC
  std::vector<uint8_t> text;
  struct Reloc {
    uint32_t offset = 0, type = 0, symbol = 0;
    int32_t addend = 0;
  };
  std::vector<Reloc> relocs;
  std::vector<ElfSymbol> symbols;  // those in .text, sorted by value
};
// Reads a big-endian PowerPC ELF file; on failure `error` says why.
std::optional<ElfProgram> readElfProgram(std::span<const uint8_t> file, std::string& error);

// What the loader takes from a hunk executable.
struct HunkProgram {
  struct Hunk {
    uint32_t type = 0;            // HUNK_CODE, HUNK_DATA or HUNK_BSS
    uint32_t memSize = 0;         // bytes, from the header
    std::vector<uint8_t> bytes;   // the loaded part (none for bss)
    // RELOC32: (offset in this hunk, hunk whose address is added)
    std::vector<std::pair<uint32_t, uint32_t>> relocs;
    std::vector<ElfSymbol> symbols;  // of HUNK_SYMBOL, sorted by value
  };
  std::vector<Hunk> hunks;
};
// Reads a hunk executable; debug hunks are skipped, symbols kept. On
// failure `error` says why.
std::optional<HunkProgram> readHunkProgram(std::span<const uint8_t> file, std::string& error);
// Places every hunk in the code region and writes each one relocated, in
// one piece (so that its code is checked as instructions, not word by
// word); the hunks' addresses. Throws std::runtime_error when the region
// is full or a relocation lies outside its hunk.
std::vector<uint32_t> loadHunkProgram(Machine& m, const HunkProgram& p);

struct ProgramOptions {
  std::string input;                 // what the program reads from standard input
  uint64_t maxInstructions = 200'000'000;
  std::string fileDir;               // where the program's files live (empty: none)
  std::string libraryDir;            // where libraries not in fileDir are looked for (empty: none)
  std::string arguments;             // AmigaOS: the command line after the name; the CLI adds a line feed
};

struct ProgramRun {
  enum Outcome { Ended, Fault, LoadError } outcome = LoadError;
  int32_t returnCode = 0;  // r3 or D0 when the startup returned
  std::string output;      // everything written to the console
  std::string fault;       // what went wrong, with the address and the nearest symbol
  std::vector<std::string> osErrors;  // misuse the fake OS saw
  // What the program left behind when it ended: memory blocks, open
  // libraries and interfaces (all 0 after a clean exit).
  size_t blocksLeft = 0;
  int librariesLeft = 0;
  int interfacesLeft = 0;
};

ProgramRun runProgram(std::span<const uint8_t> file, ProgramSystem system, const ProgramOptions& options = {});

// "name+0x10" for the symbol at or below the offset, "" when there is none.
std::string nearestSymbol(const std::vector<ElfSymbol>& symbols, uint32_t offset);

}  // namespace qeltest::emu
