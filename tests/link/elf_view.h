// A reader of the ELF files that the writers produce, for checks by field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writer_fixture.h"

namespace linktest {

struct ElfSection {
  std::string name;
  uint32_t type, flags, addr, offset, size, link, info, align, entsize;
};
struct ElfSym {
  std::string name;
  uint32_t nameOffset, value, size;
  uint8_t info;
  uint16_t shndx;
};
struct ElfRel {
  uint32_t offset, symbol, type;
  int32_t addend;
};

struct ElfView {
  const std::vector<uint8_t>& image;
  explicit ElfView(const std::vector<uint8_t>& bytes) : image(bytes) {
    uint32_t shoff = be32At(image, 32);
    uint16_t shnum = be16At(image, 48);
    uint16_t shstrndx = be16At(image, 50);
    for (uint16_t i = 0; i < shnum; ++i) {
      size_t at = shoff + size_t{40} * i;
      ElfSection s{};
      s.type = be32At(image, at + 4);
      s.flags = be32At(image, at + 8);
      s.addr = be32At(image, at + 12);
      s.offset = be32At(image, at + 16);
      s.size = be32At(image, at + 20);
      s.link = be32At(image, at + 24);
      s.info = be32At(image, at + 28);
      s.align = be32At(image, at + 32);
      s.entsize = be32At(image, at + 36);
      s.name = std::to_string(be32At(image, at));  // replaced below
      sections.push_back(s);
    }
    for (uint16_t i = 0; i < shnum; ++i)
      sections[i].name = text(sections.at(shstrndx).offset + std::stoul(sections[i].name));
    for (const ElfSection& s : sections) {
      if (s.name == ".symtab") {
        const ElfSection& names = sections.at(s.link);
        for (uint32_t at = s.offset; at < s.offset + s.size; at += 16) {
          ElfSym y{};
          y.nameOffset = be32At(image, at);
          y.name = text(names.offset + y.nameOffset);
          y.value = be32At(image, at + 4);
          y.size = be32At(image, at + 8);
          y.info = image.at(at + 12);
          y.shndx = be16At(image, at + 14);
          symbols.push_back(y);
        }
      }
      if (s.name == ".rela.text") {
        for (uint32_t at = s.offset; at < s.offset + s.size; at += 12) {
          uint32_t info = be32At(image, at + 4);
          relocs.push_back({be32At(image, at), info >> 8, info & 0xFF, static_cast<int32_t>(be32At(image, at + 8))});
        }
      }
    }
  }
  std::string text(size_t at) const {
    std::string s;
    while (image.at(at)) s += static_cast<char>(image.at(at++));
    return s;
  }
  const ElfSection& section(const std::string& name) const {
    for (const ElfSection& s : sections)
      if (s.name == name) return s;
    ADD_FAILURE() << "no section " << name;
    return sections.at(0);
  }
  std::vector<std::string> sectionNames() const {
    std::vector<std::string> v;
    for (const ElfSection& s : sections) v.push_back(s.name);
    return v;
  }
  std::vector<ElfSection> sections;
  std::vector<ElfSym> symbols;
  std::vector<ElfRel> relocs;
};

// readelf or objdump of the cross binutils on a file; their warnings come
// on standard error.
inline qeltest::RunResult binutils(const std::string& tool, const std::vector<std::string>& args) {
  return qeltest::runProgram("/usr/bin/" + tool, args);
}

// readelf's complaints other than the two that the format's fixed fields
// give by design: .symtab's info is 1 although symbol 1 (the section symbol)
// is local, and an empty .rela.text is a NULL header that keeps its info 1.
inline std::string unexpectedWarnings(const std::string& err) {
  std::string rest;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    at = end + 1;
    if (line.find("found at index >= .symtab's sh_info value of 1") != std::string::npos) continue;
    if (line.find("[ 2]: Unexpected value (1) in info field") != std::string::npos) continue;
    rest += line + "\n";
  }
  return rest;
}

}  // namespace linktest
