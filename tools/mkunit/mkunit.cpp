// mkunit: packs assembled run-time functions into a run-time unit.
//
// Input: the big-endian ELF32 objects that GNU as made from the run-time
// sources, where every function sits in a section of its own named
// ".text.P_NAME", and a slot file that gives the order of the entry table.
// Output: a C++ source holding the unit as a constant byte array, an Amiga
// hunk object laid out as link/hunk_format.h shows.
//
// The linker copies each function's bytes verbatim to a place of its own
// choosing, so a function must not refer to anything outside itself. The
// assembler resolves references inside a section by itself; whatever it
// leaves as a relocation would point elsewhere, and the build fails on it.
//
// This tool does not link the compiler's library, on purpose: the units are
// compiled into that library. It shares only the header of the hunk format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/hunk_format.h"

namespace {

using namespace qel;

[[noreturn]] void fail(const std::string& msg) {
  std::fprintf(stderr, "mkunit: %s\n", msg.c_str());
  std::exit(1);
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) fail("truncated object");
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint32_t be16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) fail("truncated object");
  return (uint32_t{b[at]} << 8) | b[at + 1];
}

struct Section {
  std::string name;
  uint32_t type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0;
};

struct Function {
  std::string name;
  std::vector<uint8_t> code;
  std::vector<std::pair<std::string, uint32_t>> labels;  // local labels, offsets in the function
  std::string origin;
};

std::string cString(const std::vector<uint8_t>& b, size_t at) {
  std::string s;
  while (at < b.size() && b[at]) s.push_back(static_cast<char>(b[at++]));
  if (at >= b.size()) fail("unterminated string in object");
  return s;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads one object and adds its function sections to `out`.
void readObject(const std::string& path, uint32_t machine, std::vector<Function>& out) {
  std::vector<uint8_t> b = readFile(path);
  if (b.size() < 52 || b[0] != 0x7f || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 || b[5] != 2)
    fail(path + ": not a big-endian ELF32 object");
  if (be16(b, 18) != machine) fail(path + ": object for another CPU");
  uint32_t shoff = be32(b, 0x20), shentsize = be16(b, 0x2e), shnum = be16(b, 0x30), shstrndx = be16(b, 0x32);
  if (shentsize != 40 || shstrndx >= shnum) fail(path + ": bad section table");
  std::vector<Section> secs(shnum);
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t at = shoff + size_t{i} * 40;
    Section& s = secs[i];
    s.type = be32(b, at + 4);
    s.flags = be32(b, at + 8);
    s.offset = be32(b, at + 16);
    s.size = be32(b, at + 20);
    s.link = be32(b, at + 24);
    s.info = be32(b, at + 28);
    s.name = std::to_string(be32(b, at));  // resolved below
    if (s.type != 8 /*NOBITS*/ && size_t{s.offset} + s.size > b.size()) fail(path + ": section outside file");
  }
  const Section& strs = secs[shstrndx];
  for (auto& s : secs) s.name = cString(b, strs.offset + std::stoul(s.name));

  std::map<uint32_t, size_t> funcOf;  // section index -> index in out
  for (uint32_t i = 0; i < shnum; ++i) {
    const Section& s = secs[i];
    bool alloc = s.flags & 2;
    if (s.name.rfind(".text.P_", 0) == 0) {
      if (s.type != 1 /*PROGBITS*/) fail(path + ": " + s.name + " is not code");
      Function f;
      f.name = s.name.substr(6);
      f.code.assign(b.begin() + s.offset, b.begin() + s.offset + s.size);
      f.origin = path;
      funcOf[i] = out.size();
      out.push_back(std::move(f));
    } else if (alloc && s.size != 0) {
      fail(path + ": section " + s.name + " holds bytes outside any function");
    }
  }
  for (const Section& s : secs) {
    if (s.type != 4 /*RELA*/ && s.type != 9 /*REL*/) continue;
    if (s.info >= shnum || !(secs[s.info].flags & 2)) continue;
    uint32_t entsize = s.type == 4 ? 12 : 8;
    if (s.size == 0) continue;
    std::ostringstream msg;
    msg << path << ": " << (s.size / entsize) << " relocation(s) in " << secs[s.info].name
        << " (first at offset 0x" << std::hex << be32(b, s.offset) << std::dec
        << "): a run-time function may refer to nothing outside itself";
    fail(msg.str());
  }
  for (const Section& s : secs) {
    if (s.type != 2 /*SYMTAB*/) continue;
    if (s.link >= shnum) fail(path + ": bad symbol table");
    const Section& names = secs[s.link];
    for (uint32_t at = 16; at + 16 <= s.size; at += 16) {
      size_t e = s.offset + at;
      std::string name = cString(b, names.offset + be32(b, e));
      uint32_t value = be32(b, e + 4), shndx = be16(b, e + 14);
      auto it = funcOf.find(shndx);
      if (it == funcOf.end()) continue;
      if (!name.empty() && (name[0] == '_' || name[0] == '$')) out[it->second].labels.emplace_back(name, value);
    }
  }
}

struct Slot {
  std::string symbol;
  std::string builtin;
};

std::vector<Slot> readSlots(const std::string& path, std::vector<std::string>& trailers) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::vector<Slot> slots;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    Slot s;
    ls >> s.symbol >> s.builtin;
    if (s.symbol.empty()) continue;
    if (s.symbol[0] == '+') {  // code behind the end offset, covered by no entry
      trailers.push_back(s.symbol.substr(1));
      continue;
    }
    if (s.builtin.empty()) fail(path + ": slot line without built-in name: " + line);
    slots.push_back(s);
  }
  return slots;
}

class Words {
 public:
  std::vector<uint8_t> data;
  void u32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(v >> shift));
  }
  void name(const std::string& s) {  // length in longwords, then the padded text
    uint32_t longs = static_cast<uint32_t>((s.size() + 3) / 4);
    u32(longs);
    for (size_t i = 0; i < longs * 4; ++i) data.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string cpu, slotsPath, ident, outPath, mapPath;
  std::vector<std::string> objects;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value for " + a);
      return argv[++i];
    };
    if (a == "--cpu") cpu = value();
    else if (a == "--slots") slotsPath = value();
    else if (a == "--ident") ident = value();
    else if (a == "--out") outPath = value();
    else if (a == "--map") mapPath = value();
    else objects.push_back(a);
  }
  if ((cpu != "m68k" && cpu != "ppc") || slotsPath.empty() || ident.empty() || outPath.empty())
    fail("usage: mkunit --cpu m68k|ppc --slots FILE --ident NAME --out FILE.cpp [--map FILE] OBJECT...");
  bool ppc = cpu == "ppc";

  std::vector<std::string> trailers;
  std::vector<Slot> slots = readSlots(slotsPath, trailers);
  std::vector<Function> funcs;
  for (const auto& o : objects) readObject(o, ppc ? 20 : 4, funcs);

  std::map<std::string, const Function*> byName;
  for (const auto& f : funcs)
    if (!byName.emplace(f.name, &f).second) fail("function " + f.name + " is defined twice (" + f.origin + ")");
  std::set<std::string> known;
  for (const auto& s : slots)
    if (!known.insert(s.symbol).second) fail("slot symbol " + s.symbol + " listed twice");
  for (const auto& t : trailers) known.insert(t);
  for (const auto& f : funcs)
    if (!known.count(f.name)) fail(f.origin + ": section .text." + f.name + " names no slot");

  // Lay out: the entry table, the functions in slot order, the trailers.
  const uint32_t n = static_cast<uint32_t>(slots.size());
  const uint32_t align = ppc ? 4 : 2;
  std::vector<uint8_t> code((n + 1) * 4, 0);
  std::vector<uint32_t> offsets;
  struct Symbol {
    std::string name;
    uint32_t value;
  };
  std::vector<Symbol> symbols;
  auto place = [&](const Function& f) {
    uint32_t at = static_cast<uint32_t>(code.size());
    code.insert(code.end(), f.code.begin(), f.code.end());
    while (code.size() % align) code.push_back(0);
    for (const auto& [label, off] : f.labels) symbols.push_back({label, at + off});
  };
  for (const auto& s : slots) {
    offsets.push_back(static_cast<uint32_t>(code.size()));
    symbols.push_back({s.symbol, offsets.back()});
    auto it = byName.find(s.symbol);
    if (it != byName.end()) place(*it->second);
  }
  uint32_t end = static_cast<uint32_t>(code.size());
  offsets.push_back(end);
  symbols.push_back({"P_CODEEND", end});
  for (const auto& t : trailers) {
    auto it = byName.find(t);
    if (it == byName.end()) fail("trailer " + t + " has no code");
    symbols.push_back({t, static_cast<uint32_t>(code.size())});
    place(*it->second);
  }
  while (code.size() % 4) code.push_back(0);
  for (uint32_t i = 0; i <= n; ++i)
    for (int k = 0; k < 4; ++k) code[i * 4 + k] = static_cast<uint8_t>(offsets[i] >> (24 - 8 * k));

  Words w;
  w.u32(HUNK_UNIT);
  w.u32(0);
  w.u32(HUNK_NAME);
  w.name(ppc ? ".text" : "TEXT");
  w.u32(HUNK_CODE);
  w.u32(static_cast<uint32_t>(code.size() / 4));
  w.data.insert(w.data.end(), code.begin(), code.end());
  w.u32(HUNK_RELOC32);
  w.u32(n + 1);
  w.u32(0);
  for (uint32_t i = 0; i <= n; ++i) w.u32(i * 4);
  w.u32(0);
  if (ppc) {
    w.u32(HUNK_SYMBOL);
    for (const auto& s : symbols) {
      w.name(s.name);
      w.u32(s.value);
    }
    w.u32(0);
  } else {
    w.u32(HUNK_EXT);
    w.u32(0);
  }
  w.u32(HUNK_END);
  w.u32(0);

  std::ostringstream src;
  src << "// Generated by mkunit from " << slotsPath << "; do not edit.\n"
      << "#include <cstddef>\n#include <cstdint>\n\nnamespace qel {\n\n"
      << "extern const uint8_t " << ident << "[];\n"
      << "extern const size_t " << ident << "Size;\n"
      << "extern const char* const " << ident << "Slots[];\n\n"
      << "const uint8_t " << ident << "[] = {";
  for (size_t i = 0; i < w.data.size(); ++i) {
    if (i % 16 == 0) src << "\n ";
    char buf[8];
    std::snprintf(buf, sizeof buf, " 0x%02x,", w.data[i]);
    src << buf;
  }
  src << "\n};\nconst size_t " << ident << "Size = sizeof " << ident << ";\n\n"
      << "const char* const " << ident << "Slots[] = {\n";
  for (const auto& s : slots) src << "  \"" << s.symbol << "\",\n";
  src << "  nullptr,\n};\n\n}  // namespace qel\n";
  std::ofstream out(outPath);
  out << src.str();
  if (!out) fail("cannot write " + outPath);

  if (!mapPath.empty()) {
    std::ofstream map(mapPath);
    for (uint32_t i = 0; i < n; ++i) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%3u %06x %5u %s\n", i, offsets[i], offsets[i + 1] - offsets[i],
                    slots[i].symbol.c_str());
      map << buf;
    }
  }
  return 0;
}
