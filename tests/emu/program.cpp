// Loading and running whole executables; see program.h.
#include "emu/program.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "support/bigendian.h"

namespace qeltest::emu {

namespace {

// Turns the bytes of an executable into an ElfProgram or HunkProgram, places that in an emulated
// machine, runs it and reports how it ended. Both readers go through bounds-checked helpers that
// throw on truncated input, and each reader catches what is thrown and turns it into its error
// string. Relocations are applied only after the load addresses are known. A run keeps the outcome
// LoadError until startProgram has been called, and after that it is Ended or Fault. The state of
// the fake OS is copied out before the machine goes out of scope.
constexpr uint32_t kRelPpcAddr32 = 1;
constexpr uint32_t kRelPpcUaddr32 = 24;
constexpr uint32_t kHunkHeader = 0x3f3;
constexpr uint32_t kHunkName = 0x3e8, kHunkCode = 0x3e9, kHunkData = 0x3ea, kHunkBss = 0x3eb;
constexpr uint32_t kHunkReloc32 = 0x3ec, kHunkSymbol = 0x3f0, kHunkDebug = 0x3f1, kHunkEnd = 0x3f2;

// Throws instead of returning an error, so the readers can chain many reads without a test after
// each. The sum is taken in size_t, so callers widen 32-bit file offsets before they add to them.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  if (at + 4 > b.size()) throw std::out_of_range("truncated file");
  return qel::getBe32(b.data() + at);
}
uint32_t be16(std::span<const uint8_t> b, size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("truncated file");
  return qel::getBe16(b.data() + at);
}
// The terminating zero must lie inside the file: a name that runs up to the last byte throws, as
// does a start beyond the end. The bound is the file, not the string table.
std::string cString(std::span<const uint8_t> b, size_t at) {
  std::string s;
  while (at < b.size() && b[at]) s.push_back(static_cast<char>(b[at++]));
  if (at >= b.size()) throw std::out_of_range("unterminated name");
  return s;
}
// 52 bytes is the size of a 32-bit ELF header, so the header fields up to 0x32 can be read once
// this holds.
bool isElf(std::span<const uint8_t> f) {
  return f.size() >= 52 && f[0] == 0x7f && f[1] == 'E' && f[2] == 'L' && f[3] == 'F';
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

// Looks at the ELF type alone; word size, byte order and machine are left to readElfProgram. The
// type is read big-endian, so a little-endian file with the bytes 01 00 gives 256 and no system.
std::optional<ProgramSystem> systemOfExecutable(std::span<const uint8_t> file) {
  if (isElf(file) && file.size() >= 18) {
    uint32_t type = qel::getBe16(file.data() + 16);
    if (type == 1) return ProgramSystem::MorphOS;
    if (type == 2) return ProgramSystem::AmigaOS4;
    return std::nullopt;
  }
  if (file.size() >= 4 && qel::getBe32(file.data()) == kHunkHeader) return ProgramSystem::AmigaOS;
  return std::nullopt;
}

std::optional<ElfProgram> readElfProgram(std::span<const uint8_t> f, std::string& error) {
  try {
    // Byte 4 is the word size (1: 32 bits) and byte 5 the byte order (2: big-endian). This comes
    // before the other fields because be16 and be32 only make sense for big-endian files.
    if (!isElf(f) || f[4] != 1 || f[5] != 2) {
      error = "not a big-endian 32-bit ELF file";
      return std::nullopt;
    }
    // 20 is the ELF machine number of 32-bit PowerPC.
    if (be16(f, 18) != 20) {
      error = "not a PowerPC file";
      return std::nullopt;
    }
    ElfProgram p;
    p.executable = be16(f, 16) == 2;
    uint32_t shoff = be32(f, 0x20), shentsize = be16(f, 0x2e), shnum = be16(f, 0x30), shstrndx = be16(f, 0x32);
    // The loop below steps by 40 bytes, so another entry size would misread every header after the
    // first. The second test also refuses an empty table, since no index is below 0.
    if (shentsize != 40 || shstrndx >= shnum) {
      error = "bad section table";
      return std::nullopt;
    }
    struct Sec {
      std::string name;
      uint32_t type, offset, size, link, info;
    };
    std::vector<Sec> secs(shnum);
    for (uint32_t i = 0; i < shnum; ++i) {
      size_t at = shoff + size_t{i} * 40;
      // The name field is an offset into a string table whose own header may not have been read
      // yet. It is parked in name as decimal text and replaced once all headers are in.
      secs[i] = {std::to_string(be32(f, at)), be32(f, at + 4), be32(f, at + 16), be32(f, at + 20), be32(f, at + 24),
                 be32(f, at + 28)};
      // Type 8 (NOBITS) takes no room in the file, so its offset and size say nothing about the
      // file's length.
      if (secs[i].type != 8 && size_t{secs[i].offset} + secs[i].size > f.size()) {
        error = "a section lies outside the file";
        return std::nullopt;
      }
    }
    for (auto& s : secs) s.name = cString(f, size_t{secs[shstrndx].offset} + std::stoul(s.name));
    auto text = std::find_if(secs.begin(), secs.end(), [](const Sec& s) { return s.name == ".text"; });
    if (text == secs.end()) {
      error = "no .text section";
      return std::nullopt;
    }
    // Symbols and relocation sections refer to .text by this index, not by its name.
    const uint32_t textIndex = static_cast<uint32_t>(text - secs.begin());
    p.text.assign(f.begin() + text->offset, f.begin() + text->offset + text->size);
    std::vector<uint32_t> symbolValue;
    for (const Sec& s : secs) {
      if (s.type != 2 || s.link >= shnum) continue;
      for (uint32_t at = 0; at + 16 <= s.size; at += 16) {
        size_t e = size_t{s.offset} + at;
        uint32_t value = be32(f, e + 4), shndx = be16(f, e + 14);
        // Relocations name symbols by table index, so every entry is pushed, even one that is not
        // kept in p.symbols; skipping one would shift all later indices. A symbol outside .text
        // counts as 0.
        symbolValue.push_back(shndx == textIndex ? value : 0);
        std::string name = cString(f, size_t{secs[s.link].offset} + be32(f, e));
        uint8_t type = f[e + 12] & 0xf;
        // Section symbols and nameless ones are left out because this list only serves to name
        // places in fault messages.
        if (shndx == textIndex && !name.empty() && type != 3 /*SECTION*/) p.symbols.push_back({name, value});
      }
    }
    std::sort(p.symbols.begin(), p.symbols.end(),
              [](const ElfSymbol& a, const ElfSymbol& b) { return a.value < b.value; });
    // A separate pass after the symbols, since a relocation section may stand before the symbol
    // table in the file. Type 4 is RELA, and info is the section its entries patch.
    for (const Sec& s : secs) {
      if (s.type != 4 || s.info != textIndex) continue;
      for (uint32_t at = 0; at + 12 <= s.size; at += 12) {
        size_t e = size_t{s.offset} + at;
        // The info word holds the type in its low 8 bits and the symbol index above: 0x00000501 is
        // type 1 with symbol 5.
        ElfProgram::Reloc r{be32(f, e), be32(f, e + 4) & 0xff, be32(f, e + 4) >> 8,
                            static_cast<int32_t>(be32(f, e + 8))};
        // As a loader may: R_PPC_ADDR32 names an aligned word, R_PPC_UADDR32
        // any word.
        bool placed = r.type == kRelPpcAddr32 ? r.offset % 4 == 0 : r.type == kRelPpcUaddr32;
        if (!placed || size_t{r.offset} + 4 > p.text.size() ||
            r.symbol >= symbolValue.size()) {
          error = "relocation at " + hex(r.offset) + " of type " + std::to_string(r.type) + " cannot be applied";
          return std::nullopt;
        }
        // The symbol's value is folded into the addend, so the loader only adds the base. Symbol
        // value 0x40 with addend 4 becomes 0x44, and at base 0x10000 the word gets 0x10044.
        r.addend += static_cast<int32_t>(symbolValue[r.symbol]);
        p.relocs.push_back(r);
      }
    }
    return p;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Works in two passes: every hunk gets its address first, because a relocation may point to a
// later hunk. Only then are the images built and written.
std::vector<uint32_t> loadHunkProgram(Machine& m, const HunkProgram& p) {
  std::vector<uint32_t> bases;
  for (const HunkProgram::Hunk& h : p.hunks) bases.push_back(m.placeHunk(h.memSize));
  for (size_t k = 0; k < p.hunks.size(); ++k) {
    const HunkProgram::Hunk& h = p.hunks[k];
    // Starting from zeros clears a bss hunk as well as the tail of a hunk whose memory is larger
    // than its loaded bytes. The copy relies on bytes being no longer than memSize, which
    // readHunkProgram checks.
    std::vector<uint8_t> image(h.memSize, 0);
    std::copy(h.bytes.begin(), h.bytes.end(), image.begin());
    for (const auto& [offset, target] : h.relocs) {
      // The first test keeps the subtraction in the second from wrapping below zero.
      if (offset > image.size() || image.size() - offset < 4 || target >= bases.size())
        throw std::runtime_error("relocation outside its hunk");
      // The longword in the file already holds an offset into the target hunk, so the base is
      // added to it: 0x10 with a target at 0x20000 becomes 0x20010. Listing an offset twice would
      // add twice.
      qel::putBe32(image.data() + offset, qel::getBe32(image.data() + offset) + bases[target]);
    }
    m.writeHunk(bases[k], image);
  }
  return bases;
}

std::optional<HunkProgram> readHunkProgram(std::span<const uint8_t> f, std::string& error) {
  try {
    if (be32(f, 0) != kHunkHeader) {
      error = "not a hunk executable";
      return std::nullopt;
    }
    size_t at = 4;
    // The header's list of library names ends with a zero longword, so a zero right here means an
    // empty list.
    if (be32(f, at) != 0) {
      error = "resident library names in the header";
      return std::nullopt;
    }
    at += 4;
    uint32_t tableSize = be32(f, at), first = be32(f, at + 4), last = be32(f, at + 8);
    at += 12;
    // The count is checked in 32 bits: last = 0xffffffff wraps to 0 and passes with a table size
    // of 0. That empty program is caught by the test for a first code hunk at the end.
    if (first != 0 || last < first || last - first + 1 != tableSize || tableSize > 64) {
      error = "bad hunk table";
      return std::nullopt;
    }
    HunkProgram p;
    p.hunks.resize(tableSize);
    for (auto& h : p.hunks) {
      uint32_t word = be32(f, at);
      at += 4;
      // The two top bits ask for a kind of memory; both set: a longword of
      // attributes follows.
      if ((word >> 30) == 3) at += 4;
      // The low 30 bits count longwords: 0x40000010 asks for 16 of them, 64 bytes. The largest
      // count times 4 still fits in 32 bits.
      h.memSize = (word & 0x3fffffffu) * 4;
      if (h.memSize > 0x100000) {
        error = "hunk too large";
        return std::nullopt;
      }
    }
    // The hunk being read. It moves on only at HUNK_END, so relocations and symbols that follow
    // the contents belong to the same hunk.
    size_t k = 0;
    bool open = false;  // the current hunk has its contents
    while (at < f.size()) {
      uint32_t id = be32(f, at) & 0x3fffffffu;
      at += 4;
      if (id == kHunkCode || id == kHunkData || id == kHunkBss) {
        if (k >= p.hunks.size() || open) {
          error = "more hunks than the header gives";
          return std::nullopt;
        }
        HunkProgram::Hunk& h = p.hunks[k];
        uint32_t longs = be32(f, at) & 0x3fffffffu;
        at += 4;
        h.type = id;
        // Fewer bytes than the header gives are fine; the rest stays zero when the hunk is loaded.
        if (size_t{longs} * 4 > h.memSize) {
          error = "hunk " + std::to_string(k) + " larger than its header says";
          return std::nullopt;
        }
        // A bss hunk has the size word but no bytes after it.
        if (id != kHunkBss) {
          if (at + size_t{longs} * 4 > f.size()) throw std::out_of_range("truncated file");
          h.bytes.assign(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + size_t{longs} * 4));
          at += size_t{longs} * 4;
        }
        open = true;
      } else if (id == kHunkReloc32) {
        if (!open) throw std::out_of_range("relocations outside a hunk");
        HunkProgram::Hunk& h = p.hunks[k];
        // Each group is a count, a target hunk and that many offsets; a count of 0 ends the list.
        // An absurd count runs into the end of the file, where be32 throws.
        for (;;) {
          uint32_t count = be32(f, at);
          at += 4;
          if (count == 0) break;
          uint32_t target = be32(f, at);
          at += 4;
          if (target >= p.hunks.size()) {
            error = "relocation to hunk " + std::to_string(target) + ", which does not exist";
            return std::nullopt;
          }
          for (uint32_t i = 0; i < count; ++i, at += 4) {
            uint32_t offset = be32(f, at);
            // Offsets need only be even, as 68k longwords may lie on any word boundary. They must
            // fall in the loaded bytes, not in the zeroed tail, so a bss hunk can have no
            // relocations.
            if (offset % 2 || size_t{offset} + 4 > h.bytes.size()) {
              error = "relocation at " + hex(offset) + " outside hunk " + std::to_string(k);
              return std::nullopt;
            }
            h.relocs.emplace_back(offset, target);
          }
        }
      } else if (id == kHunkSymbol) {
        if (!open) throw std::out_of_range("symbols outside a hunk");
        HunkProgram::Hunk& h = p.hunks[k];
        for (;;) {
          // The top byte is the symbol's type and the lower 24 bits the name's length in
          // longwords.
          uint32_t longs = be32(f, at) & 0x00ffffffu;
          at += 4;
          if (longs == 0) break;
          if (at + size_t{longs} * 4 + 4 > f.size()) throw std::out_of_range("truncated file");
          std::string name(reinterpret_cast<const char*>(f.data() + at), size_t{longs} * 4);
          // Names are padded with zeros to a full longword. One that fills it exactly, such as
          // "main", has no zero and is kept whole.
          name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
          at += size_t{longs} * 4;
          h.symbols.push_back({name, be32(f, at)});
          at += 4;
        }
        std::sort(h.symbols.begin(), h.symbols.end(),
                  [](const ElfSymbol& a, const ElfSymbol& b) { return a.value < b.value; });
      } else if (id == kHunkDebug || id == kHunkName) {
        uint32_t longs = be32(f, at);
        at += 4 + size_t{longs} * 4;
        if (at > f.size()) throw std::out_of_range("truncated file");
      } else if (id == kHunkEnd) {
        if (!open) throw std::out_of_range("HUNK_END without a hunk");
        open = false;
        ++k;
      } else {
        error = "unknown hunk " + hex(id) + " at file offset " + hex(static_cast<uint32_t>(at - 4));
        return std::nullopt;
      }
    }
    // Every hunk in the header's table must have appeared and been closed by HUNK_END.
    if (open || k != p.hunks.size()) {
      error = "the file ends inside hunk " + std::to_string(k);
      return std::nullopt;
    }
    if (p.hunks.empty() || p.hunks[0].type != kHunkCode) {
      error = "the first hunk holds no code";
      return std::nullopt;
    }
    return p;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Needs the list sorted by value, since the last symbol at or below the offset wins. With symbols
// at 0 and 0x40, offset 0x48 gives the second one's name and "+0x8"; an exact hit gives the bare
// name.
std::string nearestSymbol(const std::vector<ElfSymbol>& symbols, uint32_t offset) {
  const ElfSymbol* best = nullptr;
  for (const ElfSymbol& s : symbols)
    if (s.value <= offset) best = &s;
  if (!best) return "";
  char buf[24];
  std::snprintf(buf, sizeof buf, "+0x%x", offset - best->value);
  return best->name + (offset == best->value ? "" : buf);
}

namespace {

// Called after a normal end and after a fault alike. Blocks that existed before the start are
// subtracted, so only what the program itself left is counted.
void takeOsState(Machine& m, size_t blocksBefore, ProgramRun& run) {
  run.output = m.os().console;
  run.osErrors = m.os().errors;
  run.blocksLeft = m.os().blocksInUse() - blocksBefore;
  for (const auto& [name, count] : m.os().openLibraries) run.librariesLeft += count;
  run.interfacesLeft = m.os().openInterfaces;
}

ProgramRun runHunkProgram(std::span<const uint8_t> file, const ProgramOptions& options) {
  ProgramRun run;
  std::string error;
  std::optional<HunkProgram> p = readHunkProgram(file, error);
  if (!p) {
    run.fault = error;
    return run;
  }
  Machine68k m;
  m.instructionLimit = options.maxInstructions;
  m.os().input = options.input;
  m.os().fileDir = options.fileDir;
  m.os().libraryDir = options.libraryDir;
  std::vector<uint32_t> bases;
  try {
    bases = loadHunkProgram(m, *p);
  } catch (const std::exception& e) {
    run.fault = e.what();
    return run;
  }
  // Code that would take the emulator down is not started.
  if (!m.untranslatable68k().empty()) {
    run.fault = m.untranslatable68k();
    return run;
  }

  const size_t blocksBefore = m.os().blocksInUse();
  // bases[0] exists because readHunkProgram refuses a file without a first code hunk.
  CallResult r = m.startProgram(bases[0], options.arguments);
  takeOsState(m, blocksBefore, run);
  if (r.outcome == CallResult::Returned) {
    run.outcome = ProgramRun::Ended;
    run.returnCode = static_cast<int32_t>(r.r0);
    return run;
  }
  run.outcome = ProgramRun::Fault;
  run.fault = r.fault;
  // Finds the hunk that holds the faulting address and appends, for example, " (hunk 0 offset
  // 0x48, main+0x8)". An address outside all hunks leaves the message as it is.
  for (size_t k = 0; k < p->hunks.size(); ++k) {
    if (r.pc < bases[k] || r.pc >= bases[k] + p->hunks[k].memSize) continue;
    char at[64];
    std::snprintf(at, sizeof at, " (hunk %zu offset 0x%x", k, r.pc - bases[k]);
    std::string symbol = nearestSymbol(p->hunks[k].symbols, r.pc - bases[k]);
    run.fault += std::string(at) + (symbol.empty() ? "" : ", " + symbol) + ")";
  }
  return run;
}

}  // namespace

// The system is taken from the caller and not compared with the file's ELF type. An ELF file run
// as AmigaOS comes back as a LoadError with the hunk reader's message.
ProgramRun runProgram(std::span<const uint8_t> file, ProgramSystem system, const ProgramOptions& options) {
  if (system == ProgramSystem::AmigaOS) return runHunkProgram(file, options);
  ProgramRun run;
  std::string error;
  std::optional<ElfProgram> p = readElfProgram(file, error);
  if (!p) {
    run.fault = error;
    return run;
  }
  MachinePpc m(system == ProgramSystem::MorphOS ? PpcSystem::MorphOS : PpcSystem::AmigaOS4);
  m.instructionLimit = options.maxInstructions;
  m.os().input = options.input;
  m.os().fileDir = options.fileDir;
  m.os().libraryDir = options.libraryDir;
  uint32_t base = 0;
  try {
    base = m.load(p->text);
  } catch (const std::exception& e) {
    run.fault = e.what();
    return run;
  }
  // The word is overwritten, not added to, because RELA entries carry the whole addend. The
  // offsets were checked against the text size by readElfProgram.
  for (const ElfProgram::Reloc& r : p->relocs) m.write32(base + r.offset, base + static_cast<uint32_t>(r.addend));

  // The machine lays out a pool of its own for tests of single functions.
  const size_t blocksBefore = m.os().blocksInUse();
  CallResult r = m.startProgram(base);
  takeOsState(m, blocksBefore, run);
  if (r.outcome == CallResult::Returned) {
    run.outcome = ProgramRun::Ended;
    run.returnCode = static_cast<int32_t>(r.r0);
    return run;
  }
  run.outcome = ProgramRun::Fault;
  run.fault = r.fault;
  // The offset and symbol make sense only inside the program's own text; a fault elsewhere keeps
  // the plain message.
  if (r.pc >= base && r.pc < base + p->text.size()) {
    char at[48];
    std::snprintf(at, sizeof at, " (code offset 0x%x", r.pc - base);
    std::string symbol = nearestSymbol(p->symbols, r.pc - base);
    run.fault += std::string(at) + (symbol.empty() ? "" : ", " + symbol) + ")";
  }
  return run;
}

}  // namespace qeltest::emu
