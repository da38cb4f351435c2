// mkstartup: turns an assembled startup into a module image.
//
//   mkstartup --target morphos|amigaos4|amigaos --slots SLOTS OBJECT OUTPUT
//
// OBJECT is the big-endian ELF32 object that GNU as made from a startup
// source (PowerPC for MorphOS and AmigaOS4, 68k for AmigaOS): its .text
// becomes the module's code, its global symbols in .text the module's
// labels (___startup, ___startinfo), an absolute word (R_PPC_ADDR32 or
// R_68K_32 against .text) a 32-bit relocation, and a call of a run-time
// function (PowerPC: `bl P_NAME`, R_PPC_REL24; 68k: `bsr.l P_NAME`,
// R_68K_PC32 on the displacement; both against an undefined symbol) a
// built-in reference, the function's slot taken from SLOTS (the run-time
// unit's slot file). Any other relocation, data outside .text or an unknown run-time
// function fails the build, so that nothing the linker cannot place ends up
// in a startup.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modules/modules.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/targets.h"

namespace {

[[noreturn]] void fail(const std::string& msg) {
  std::cerr << "mkstartup: " << msg << "\n";
  std::exit(10);
}

struct Elf {
  std::vector<uint8_t> b;
  uint32_t u32(size_t at) const {
    if (at + 4 > b.size()) fail("truncated object");
    return qel::getBe32(b.data() + at);
  }
  uint32_t u16(size_t at) const {
    if (at + 2 > b.size()) fail("truncated object");
    return (uint32_t{b[at]} << 8) | b[at + 1];
  }
  std::string str(size_t at) const {
    std::string s;
    while (at < b.size() && b[at]) s.push_back(static_cast<char>(b[at++]));
    if (at >= b.size()) fail("unterminated name");
    return s;
  }
};

struct Section {
  std::string name;
  uint32_t type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0;
};

std::map<std::string, uint32_t> readSlots(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::map<std::string, uint32_t> slots;
  std::string line;
  uint32_t index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string symbol;
    ls >> symbol;
    slots[symbol] = index++;
  }
  return slots;
}

}  // namespace

int main(int argc, char** argv) {
  std::string target, slotsPath, objectPath, outPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--target" && i + 1 < argc) target = argv[++i];
    else if (a == "--slots" && i + 1 < argc) slotsPath = argv[++i];
    else if (objectPath.empty()) objectPath = a;
    else if (outPath.empty()) outPath = a;
    else fail("usage: mkstartup --target morphos|amigaos4|amigaos --slots SLOTS OBJECT OUTPUT");
  }
  if ((target != "morphos" && target != "amigaos4" && target != "amigaos") || slotsPath.empty() || outPath.empty())
    fail("usage: mkstartup --target morphos|amigaos4|amigaos --slots SLOTS OBJECT OUTPUT");
  const bool m68k = target == "amigaos";
  // Relocation types: an absolute word, a run-time call.
  const uint32_t relAbsolute = 1;  // R_PPC_ADDR32, R_68K_32
  const uint32_t relCall = m68k ? 4 : 10;  // R_68K_PC32, R_PPC_REL24
  std::map<std::string, uint32_t> slots = readSlots(slotsPath);

  Elf e;
  {
    std::ifstream in(objectPath, std::ios::binary);
    if (!in) fail("cannot open " + objectPath);
    e.b.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto& b = e.b;
  if (b.size() < 52 || b[0] != 0x7f || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 || b[5] != 2)
    fail(objectPath + ": not a big-endian ELF32 object");
  if (e.u16(18) != (m68k ? 4u : 20u)) fail(objectPath + (m68k ? ": not a 68k object" : ": not a PowerPC object"));
  uint32_t shoff = e.u32(0x20), shnum = e.u16(0x30), shstrndx = e.u16(0x32);
  if (e.u16(0x2e) != 40 || shstrndx >= shnum) fail(objectPath + ": bad section table");
  std::vector<Section> secs(shnum);
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t at = shoff + size_t{i} * 40;
    Section& s = secs[i];
    s.type = e.u32(at + 4);
    s.flags = e.u32(at + 8);
    s.offset = e.u32(at + 16);
    s.size = e.u32(at + 20);
    s.link = e.u32(at + 24);
    s.info = e.u32(at + 28);
    s.name = std::to_string(e.u32(at));
    if (s.type != 8 && size_t{s.offset} + s.size > b.size()) fail(objectPath + ": section outside the file");
  }
  for (auto& s : secs) s.name = e.str(secs[shstrndx].offset + std::stoul(s.name));

  uint32_t text = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    const Section& s = secs[i];
    if (s.name == ".text") text = i;
    else if ((s.flags & 2) && s.size) fail(objectPath + ": " + s.name + " holds bytes outside .text");
  }
  if (!text || secs[text].size % 4) fail(objectPath + ": no .text of whole longwords");

  qel::ModuleBuilder m;
  m.cpu = m68k ? qel::cpu68k : qel::cpuPPC;
  m.target = m68k ? qel::targetAmigaOS : target == "morphos" ? qel::targetMorphOS : qel::targetAmigaOS4;
  m.code.assign(b.begin() + secs[text].offset, b.begin() + secs[text].offset + secs[text].size);
  const uint32_t codeSize = static_cast<uint32_t>(m.code.size());

  struct Symbol {
    std::string name;
    uint32_t value, shndx;
    bool global;
  };
  std::vector<Symbol> symbols;
  for (const Section& s : secs) {
    if (s.type != 2) continue;
    if (s.link >= shnum) fail(objectPath + ": bad symbol table");
    for (uint32_t at = 0; at + 16 <= s.size; at += 16) {
      size_t x = s.offset + at;
      symbols.push_back({e.str(secs[s.link].offset + e.u32(x)), e.u32(x + 4), e.u16(x + 14), (b[x + 12] >> 4) == 1});
    }
  }
  bool hasStartup = false, hasStartinfo = false;
  for (const Symbol& s : symbols) {
    if (!s.global || s.shndx != text) continue;
    if (s.value >= codeSize) fail(s.name + " lies outside the code");
    m.addLabel(s.name, s.value);
    hasStartup |= s.name == "___startup";
    hasStartinfo |= s.name == "___startinfo";
  }
  if (!hasStartup || !hasStartinfo) fail(objectPath + ": ___startup and ___startinfo must be global labels");

  std::map<uint32_t, std::vector<uint32_t>> calls;  // slot -> call sites
  for (const Section& s : secs) {
    if (s.type == 9) fail(objectPath + ": REL relocations are not expected");
    if (s.type != 4 || s.info >= shnum || !(secs[s.info].flags & 2)) continue;
    if (s.info != text) fail(objectPath + ": relocations outside .text");
    for (uint32_t at = 0; at + 12 <= s.size; at += 12) {
      size_t x = s.offset + at;
      uint32_t site = e.u32(x), info = e.u32(x + 4);
      int32_t addend = static_cast<int32_t>(e.u32(x + 8));
      uint32_t sym = info >> 8, type = info & 0xff;
      if (sym >= symbols.size() || site >= codeSize) fail(objectPath + ": bad relocation");
      const Symbol& target = symbols[sym];
      // 68k code is aligned to words only, PowerPC code to longwords.
      if ((type == relAbsolute || type == relCall) && (site + 4 > codeSize || site % (m68k ? 2 : 4)))
        fail(objectPath + ": bad relocation");
      if (type == relAbsolute && target.shndx == text) {
        int64_t value = int64_t{target.value} + addend;
        if (value < 0 || value > codeSize) fail(objectPath + ": an absolute word points outside the code");
        qel::putBe32(m.code.data() + site, static_cast<uint32_t>(value));
        m.addReloc32(site);
      } else if (type == relCall && target.shndx == 0 && addend == 0) {
        auto it = slots.find(target.name);
        if (it == slots.end()) fail(objectPath + ": " + target.name + " is not a run-time function");
        if (m68k ? site < 2 || e.u16(secs[text].offset + site - 2) != 0x61ff
                 : (qel::getBe32(m.code.data() + site) & 0xfc000003u) != 0x48000001u)
          fail(objectPath + ": the call of " + target.name + (m68k ? " is not a bsr.l" : " is not a bl"));
        calls[it->second].push_back(site);
      } else {
        char msg[96];
        std::snprintf(msg, sizeof msg, ": relocation type %u at 0x%x cannot be linked", type, site);
        fail(objectPath + msg);
      }
    }
  }
  for (const auto& [slot, sites] : calls) m.addBuiltinRef(slot, sites);

  std::vector<uint8_t> image = m.build();
  try {
    qel::validateModuleImage(image, outPath);
  } catch (const qel::QelException& x) {
    fail("internal error: image refused (" + qel::idText(x.id) + ")");
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::remove(outPath.c_str());
    fail(outPath + ": cannot write");
  }
  return 0;
}
