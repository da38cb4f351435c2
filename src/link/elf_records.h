// The records of a 32-bit big-endian ELF file, as they lie on file.
#pragma once
#include <cstdint>

#include "support/bigendian.h"

namespace qel {

struct ElfHeader {
  uint8_t ident[16];  // 7F 'E' 'L' 'F', class 1, data 2 (big-endian), version 1
  be16 type;          // 1 ET_REL, 2 ET_EXEC
  be16 machine;       // 4 68k, 20 PowerPC
  be32 version;
  be32 entry;
  be32 phoff;
  be32 shoff;
  be32 flags;
  be16 ehsize;
  be16 phentsize;
  be16 phnum;
  be16 shentsize;
  be16 shnum;
  be16 shstrndx;
};
static_assert(sizeof(ElfHeader) == 52);

struct ElfSectionHeader {
  be32 name, type, flags, addr, offset, size, link, info, addralign, entsize;
};
static_assert(sizeof(ElfSectionHeader) == 40);

struct ElfSymbol {
  be32 name, value, size;
  uint8_t info, other;
  be16 shndx;
};
static_assert(sizeof(ElfSymbol) == 16);

struct ElfRela {
  be32 offset, info;
  bes32 addend;
};
static_assert(sizeof(ElfRela) == 12);

struct ElfProgramHeader {
  be32 type, offset, vaddr, paddr, filesz, memsz, flags, align;
};
static_assert(sizeof(ElfProgramHeader) == 32);

enum : uint32_t {
  etRel = 1,
  etExec = 2,
  emM68k = 4,
  emPpc = 20,
  shtProgbits = 1,
  shtSymtab = 2,
  shtStrtab = 3,
  shtRela = 4,
  shtNobits = 8,
  shfWrite = 1,
  shfAlloc = 2,
  shfExec = 4,
  shnAbs = 0xFFF1,
  ptLoad = 1,
  pfReadExec = 5,
};

// Relocation types (R_PPC_ADDR32 is also R_68K_32).
enum : uint32_t {
  rPpcAddr32 = 1,
  rPpcUaddr32 = 24,  // R_PPC_ADDR32 for a word that need not be 4-aligned
  rPpcRel24 = 10,
  rPpcSdaRel16 = 32,
  rPpcRel16Lo = 250,
  rPpcRel16Ha = 252,
  rMorphosDrelLo = 201,
  rMorphosDrelHa = 203,
  rAmigaosBrelLo = 211,
  rAmigaosBrelHa = 213,
};

// The section-name table every file carries, complete whether or not the
// debug sections exist; the link object names its data and bss sections
// ".ldbg" and ".vdbg" from it too.
inline constexpr char kShStrTab[] = "\0.text\0.rela.text\0.shstrtab\0.symtab\0.strtab\0.ldbg\0.vdbg";
inline constexpr uint32_t kShStrTabSize = sizeof kShStrTab;  // the last NUL included
static_assert(kShStrTabSize == 56);
enum : uint32_t {
  nameText = 1,
  nameRelaText = 7,
  nameShStrTab = 0x12,
  nameSymTab = 0x1c,
  nameStrTab = 0x24,
  nameLdbg = 0x2c,
  nameVdbg = 0x32,
};

// A header with the fixed identification and sizes; the rest is zero.
inline ElfHeader elfHeader(uint32_t type, uint32_t machine) {
  ElfHeader h{};
  const uint8_t ident[7] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
  for (int i = 0; i < 7; ++i) h.ident[i] = ident[i];
  h.type = static_cast<uint16_t>(type);
  h.machine = static_cast<uint16_t>(machine);
  h.version = 1;
  h.ehsize = sizeof(ElfHeader);
  h.shentsize = sizeof(ElfSectionHeader);
  h.shstrndx = 3;
  return h;
}

inline ElfSectionHeader sectionHeader(uint32_t name, uint32_t type, uint32_t flags, uint32_t offset, uint32_t size,
                                      uint32_t link, uint32_t info, uint32_t align, uint32_t entsize) {
  ElfSectionHeader s{};
  s.name = name;
  s.type = type;
  s.flags = flags;
  s.offset = offset;
  s.size = size;
  s.link = link;
  s.info = info;
  s.addralign = align;
  s.entsize = entsize;
  return s;
}

inline ElfSymbol elfSymbol(uint32_t name, uint32_t value, uint32_t size, uint8_t info, uint32_t shndx) {
  ElfSymbol s{};
  s.name = name;
  s.value = value;
  s.size = size;
  s.info = info;
  s.shndx = static_cast<uint16_t>(shndx);
  return s;
}

inline ElfRela elfRela(uint32_t offset, uint32_t symbol, uint32_t type, int32_t addend) {
  ElfRela r{};
  r.offset = offset;
  r.info = symbol << 8 | type;
  r.addend = addend;
  return r;
}

}  // namespace qel
