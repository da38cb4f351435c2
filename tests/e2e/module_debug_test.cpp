// Line and variable debug data of a module and of a program that uses it,
// for every target: the module's chunks travel into the program with their
// code offsets and global offsets made final, the program's own chunk
// follows, and every record names the right line or variable. The hunk
// file (HUNK_DEBUG, HUNK_SYMBOL) and the ELF file (.ldbg, .vdbg, .symtab)
// are read here field by field.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

// Line numbers matter below: each line is named in the checks.
const char* const moduleSource =
    "-> A module with line and variable data.\n"  // 1
    "OPT MODULE\n"                                 // 2
    "\n"                                           // 3
    "EXPORT DEF hits\n"                            // 4
    "DEF total = 5\n"                              // 5
    "\n"                                           // 6
    "EXPORT PROC addUp(x)\n"                       // 7
    "  DEF y\n"                                    // 8
    "  y := x * 2\n"                               // 9
    "  total := total + y\n"                       // 10
    "  hits++\n"                                   // 11
    "ENDPROC total\n";                             // 12

const char* const programSource =
    "MODULE '*dm'\n"                     // 1
    "\n"                                 // 2
    "PROC main()\n"                      // 3
    "  DEF r\n"                          // 4
    "  r := addUp(4)\n"                  // 5
    "  -> nothing here\n"                // 6
    "  WriteF('\\d \\d\\n', r, hits)\n"  // 7
    "ENDPROC\n";                         // 8

uint32_t be32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) throw std::out_of_range("past the file");
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

std::string cText(const std::string& b, size_t at, size_t limit) {
  std::string s;
  while (at < limit && b.at(at)) s += b[at++];
  return s;
}

struct LineChunk {
  std::string name;
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // {line, code offset}
};

struct VarRecord {
  std::string name, owner, object;
  uint8_t kind, size, reg;
  int16_t offset;
};

struct VarChunk {
  std::string name;
  std::vector<VarRecord> records;
};

struct DebugData {
  std::vector<LineChunk> lines;
  std::vector<VarChunk> vars;
  std::multimap<std::string, uint32_t> symbols;  // name -> code offset
};

// The chunk sequences of one block: LDBG and VDBG chunks up to the zero
// longword.
void readChunks(const std::string& b, size_t at, size_t end, DebugData& d) {
  while (at + 4 <= end) {
    uint32_t magic = be32(b, at);
    if (magic == 0) return;
    if (magic == 0x4C444247) {  // "LDBG"
      LineChunk c;
      uint32_t entries = be32(b, at + 4), nameLongs = be32(b, at + 8);
      c.name = cText(b, at + 12, at + 12 + 4 * nameLongs);
      at += 12 + 4 * nameLongs;
      for (uint32_t i = 0; i < entries; ++i, at += 8) c.lines.push_back({be32(b, at), be32(b, at + 4)});
      d.lines.push_back(c);
    } else if (magic == 0x56444247) {  // "VDBG"
      VarChunk c;
      uint32_t nameLongs = be32(b, at + 4), stringLongs = be32(b, at + 8), records = be32(b, at + 12);
      c.name = cText(b, at + 20, at + 20 + 4 * nameLongs);
      size_t strings = at + 20 + 4 * nameLongs, stringsEnd = strings + 4 * stringLongs;
      at = stringsEnd;
      for (uint32_t i = 0; i < records; ++i, at += 24) {
        VarRecord r;
        r.name = cText(b, strings + be32(b, at), stringsEnd);
        r.kind = static_cast<uint8_t>(b.at(at + 12));
        r.size = static_cast<uint8_t>(b.at(at + 13));
        r.reg = static_cast<uint8_t>(b.at(at + 15));
        r.offset = static_cast<int16_t>(be32(b, at + 16) >> 16);
        // A global's owner field 0 is no name: kinds tell globals apart.
        if (r.kind == 4) r.owner = cText(b, strings + be32(b, at + 4), stringsEnd);
        if (be32(b, at + 8)) r.object = cText(b, strings + be32(b, at + 8), stringsEnd);
        c.records.push_back(r);
      }
      d.vars.push_back(c);
    } else {
      ADD_FAILURE() << "unknown chunk " << std::hex << magic << " at " << at;
      return;
    }
  }
}

DebugData readHunkFile(const std::string& b) {
  DebugData d;
  EXPECT_EQ(be32(b, 0), 0x3F3u);  // HUNK_HEADER
  uint32_t first = be32(b, 12), last = be32(b, 16);
  size_t at = 20 + 4 * (last - first + 1);
  while (at + 4 <= b.size()) {
    uint32_t id = be32(b, at) & 0x3FFFFFFF;
    at += 4;
    if (id == 0x3E9) {  // HUNK_CODE
      at += 4 + 4 * be32(b, at);
    } else if (id == 0x3EC) {  // HUNK_RELOC32
      for (uint32_t n; (n = be32(b, at)) != 0;) at += 8 + 4 * n;
      at += 4;
    } else if (id == 0x3F1) {  // HUNK_DEBUG
      uint32_t longs = be32(b, at);
      readChunks(b, at + 4, at + 4 + 4 * longs, d);
      at += 4 + 4 * longs;
    } else if (id == 0x3F0) {  // HUNK_SYMBOL
      for (uint32_t n; (n = be32(b, at)) != 0;) {
        d.symbols.insert({cText(b, at + 4, at + 4 + 4 * n), be32(b, at + 4 + 4 * n)});
        at += 8 + 4 * n;
      }
      at += 4;
    } else if (id == 0x3F2) {  // HUNK_END
      break;
    } else {
      ADD_FAILURE() << "unknown hunk " << std::hex << id;
      break;
    }
  }
  return d;
}

DebugData readElfFile(const std::string& b) {
  DebugData d;
  uint32_t shoff = be32(b, 32);
  uint32_t counts = be32(b, 48);
  uint32_t shnum = counts >> 16, shstrndx = counts & 0xFFFF;
  auto field = [&](uint32_t i, int f) { return be32(b, shoff + 40 * i + 4 * f); };
  for (uint32_t i = 0; i < shnum; ++i) {
    std::string name = cText(b, field(shstrndx, 4) + field(i, 0), b.size());
    uint32_t offset = field(i, 4), size = field(i, 5);
    if (name == ".ldbg" || name == ".vdbg") readChunks(b, offset, offset + size, d);
    if (name == ".symtab") {
      uint32_t names = field(field(i, 6), 4);
      for (uint32_t s = offset; s < offset + size; s += 16)
        if ((b.at(s + 12) & 0xF) == 2) d.symbols.insert({cText(b, names + be32(b, s), b.size()), be32(b, s + 4)});
    }
  }
  return d;
}

uint32_t symbol(const DebugData& d, const std::string& name) {
  auto it = d.symbols.find(name);
  EXPECT_NE(it, d.symbols.end()) << "no symbol " << name;
  return it == d.symbols.end() ? 0 : it->second;
}

// The code offset of a line's entry; -1 when the chunk has none.
int64_t lineAt(const LineChunk& c, uint32_t line) {
  for (const auto& [l, offset] : c.lines)
    if (l == line) return offset;
  return -1;
}

const VarRecord* record(const VarChunk& c, const std::string& name, uint8_t kind) {
  for (const VarRecord& r : c.records)
    if (r.name == name && r.kind == kind) return &r;
  ADD_FAILURE() << "no record " << name << " of kind " << int{kind} << " in " << c.name;
  return nullptr;
}

bool endsWith(const std::string& s, const std::string& tail) { return s.ends_with(tail); }

TEST(ModuleDebugData, ModuleAndProgramRecordsNameTheirLinesAndVariables) {
  struct Target {
    const char* option;
    bool hunk;
    uint8_t globalsReg;
  };
  for (const Target& t : {Target{"MORPHOS", false, 13}, Target{"AMIGAOS4", false, 13}, Target{"AMIGAOS", true, 4}}) {
    SCOPED_TRACE(t.option);
    std::string dir = qeltest::makeTempDir("e2e_moddebug");
    qeltest::writeFile(dir + "/dm.e", moduleSource);
    qeltest::writeFile(dir + "/dp.e", programSource);
    auto r = qeltest::runProgram(QEL_BINARY, {"dm", t.option, "QUIET", "IGNORECACHE", "VARDEBUG"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // VARDEBUG brings LINEDEBUG and SYMBOLHUNK with it.
    r = qeltest::runProgram(QEL_BINARY, {"dp", t.option, "QUIET", "IGNORECACHE", "VARDEBUG"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    auto ran = e2e::runExecutable(dir + "/dp");
    EXPECT_EQ(ran.out, "13 1\n") << ran.err;

    const std::string file = qeltest::readFile(dir + "/dp");
    DebugData d = t.hunk ? readHunkFile(file) : readElfFile(file);

    // One chunk of each kind for the module, then the program's.
    ASSERT_EQ(d.lines.size(), 2u);
    ASSERT_EQ(d.vars.size(), 2u);
    EXPECT_TRUE(endsWith(d.lines[0].name, "/dm.e")) << d.lines[0].name;
    EXPECT_TRUE(endsWith(d.lines[1].name, "/dp.e")) << d.lines[1].name;
    EXPECT_EQ(d.vars[0].name, d.lines[0].name);
    EXPECT_EQ(d.vars[1].name, d.lines[1].name);

    // The module's lines lie in its procedure, in source order, at their
    // final offsets in the program; the declaration line 8 has no code, so
    // the code after the prologue is line 9's.
    const uint32_t addUp = symbol(d, "addUp"), main = symbol(d, "main");
    ASSERT_LT(addUp, main);  // module code comes before the program's
    const LineChunk& m = d.lines[0];
    EXPECT_EQ(lineAt(m, 8), -1);
    int64_t previous = addUp;
    for (uint32_t line : {9u, 10u, 11u, 12u}) {
      SCOPED_TRACE("module line " + std::to_string(line));
      int64_t at = lineAt(m, line);
      EXPECT_GT(at, previous);
      EXPECT_LT(at, main);
      previous = at;
    }
    const LineChunk& p = d.lines[1];
    EXPECT_EQ(lineAt(p, 4), -1);
    EXPECT_EQ(lineAt(p, 6), -1);
    previous = main;
    for (uint32_t line : {5u, 7u, 8u}) {
      SCOPED_TRACE("program line " + std::to_string(line));
      int64_t at = lineAt(p, line);
      EXPECT_GT(at, previous);
      previous = at;
    }

    // The module's variables: the argument and the local of its procedure,
    // its private and its exported global with their final offsets; the
    // program's chunk holds its local and the module's global it uses, at
    // the same offset.
    const VarChunk& mv = d.vars[0];
    for (const char* local : {"x", "y"}) {
      const VarRecord* v = record(mv, local, 4);
      if (v) {
        EXPECT_EQ(v->owner, "addUp");
      }
    }
    const VarRecord* total = record(mv, "total", 3);
    const VarRecord* hits = record(mv, "hits", 3);
    const VarChunk& pv = d.vars[1];
    const VarRecord* local = record(pv, "r", 4);
    if (local) {
      EXPECT_EQ(local->owner, "main");
    }
    const VarRecord* used = record(pv, "hits", 3);
    ASSERT_TRUE(total && hits && used);
    EXPECT_EQ(used->offset, hits->offset);
    EXPECT_NE(total->offset, hits->offset);
    for (const VarRecord* g : {total, hits, used}) {
      EXPECT_EQ(g->reg, t.globalsReg);
      EXPECT_EQ(g->size, 4);
      EXPECT_GE(g->offset, 0);
    }
  }
}

}  // namespace
