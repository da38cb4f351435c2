// A LIBRARY compile as a user runs it, for the three targets: the build's
// module tree with a multi-library startup of the test's own (___startup,
// ___startinfo, ___libtag, laid out as a real one is), so that what the
// compiler adds around it can be read back: the function table, the
// entry glue, the resident tag's fields, the relocations, and the
// interface module written beside the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/disassemble.h"
#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "modules/modules.h"
#include "support/bigendian.h"
#include "support/state.h"

namespace {

namespace fs = std::filesystem;
using qeltest::runProgram;

// The startup's code: ___startup at 0 (returns 20), ___startinfo at 8
// (eight words), ___libtag at 42, so that the tag's name and id fields
// (+0x0e, +0x12) are longword-aligned and its TAGS field (+0x1c) is not.
constexpr uint32_t kStartInfo = 8;
constexpr uint32_t kLibTag = 42;

std::vector<uint8_t> startupCode(bool ppc) {
  qel::ByteWriter w;
  if (ppc) {
    w.u32(0x38600014);  // li r3,20
    w.u32(0x4E800020);  // blr
  } else {
    w.u32(0x70144E75);  // MOVEQ #20,D0; RTS
    w.u32(0x4E714E71);
  }
  for (int i = 0; i < 8; ++i) w.u32(0);
  w.u16(0);
  w.u16(0x4AFC);
  for (int i = 0; i < 15; ++i) w.u16(0);
  w.u16(0);  // to a multiple of 4
  return w.data;
}

std::string libraryTree() {
  std::string tree = qeltest::makeTempDir("lib_tree");
  fs::copy(std::string(QEL_BUILD_DIR) + "/modules", tree, fs::copy_options::recursive);
  for (const char* os : {"morphos", "amigaos4", "amigaos"}) {
    qel::ModuleBuilder b;
    const bool ppc = std::string(os) != "amigaos";
    b.cpu = ppc ? qel::cpuPPC : qel::cpu68k;
    b.code = startupCode(ppc);
    b.addLabel("___startup", 0);
    b.addLabel("___startinfo", kStartInfo);
    b.addLabel("___libtag", kLibTag);
    std::vector<uint8_t> image = b.build();
    std::string path = tree + "/qel/multilibrary_" + os + ".m";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  return tree;
}

const std::string& tree() {
  static const std::string t = libraryTree();
  return t;
}

struct Compile {
  std::string dir;
  qeltest::RunResult run;
};

Compile compile(const std::string& source, const std::string& target) {
  Compile c;
  c.dir = qeltest::makeTempDir("lib_compile");
  qeltest::writeFile(c.dir + "/t.e", source);
  qeltest::ScopedEnv modules("QELMODULES", tree().c_str());
  c.run = runProgram(QEL_BINARY, {"t", target, "QUIET", "IGNORECACHE"}, c.dir);
  return c;
}

const std::string kSource =
    "LIBRARY 'my.library',1,2,'my 1.2' IS f0,0,f2,f8\n"
    "PROC f0() IS 7\n"
    "PROC f2(a,b) IS a+b\n"
    "PROC f8(a,b,c,d,e,f,g,h) IS a+b+c+d+e+f+g+h\n"
    "PROC close() IS 0\n";

// The code of an executable with its relocated offsets and, for ELF, the
// relocation type of each.
struct Code {
  std::vector<uint8_t> bytes;
  std::map<uint32_t, uint32_t> relocs;  // code offset -> type (hunk: 0)
  uint32_t word(uint32_t at) const { return qel::getBe32(&bytes.at(at + 3) - 3); }
  uint16_t half(uint32_t at) const { return qel::getBe16(&bytes.at(at + 1) - 1); }
  std::string text(uint32_t at) const {
    std::string s;
    while (bytes.at(at)) s += static_cast<char>(bytes.at(at++));
    return s;
  }
  // The startup's position, from the entry jump.
  uint32_t startup(bool ppc) const { return ppc ? word(0) & 0x03FFFFFC : 4 + word(4); }
};

Code elfCode(const std::string& file) {
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(file.at(at)); };
  auto be32 = [&](size_t at) { return qel::getBe32(reinterpret_cast<const uint8_t*>(file.data()) + at); };
  Code c;
  uint32_t shoff = be32(32);
  uint32_t textSize = be32(shoff + 40 + 20);
  for (uint32_t i = 0; i < textSize; ++i) c.bytes.push_back(u8(52 + i));
  uint32_t rela = shoff + 80;
  for (uint32_t at = 0; at < be32(rela + 20); at += 12)
    c.relocs[be32(be32(rela + 16) + at)] = be32(be32(rela + 16) + at + 4) & 0xFF;
  return c;
}

Code hunkCode(const std::string& file) {
  auto be32 = [&](size_t at) { return qel::getBe32(reinterpret_cast<const uint8_t*>(file.data()) + at); };
  Code c;
  EXPECT_EQ(be32(0), 0x3F3u);
  EXPECT_EQ(be32(24), 0x3E9u);
  uint32_t n = be32(28);
  for (uint32_t i = 0; i < 4 * n; ++i) c.bytes.push_back(static_cast<uint8_t>(file.at(32 + i)));
  size_t at = 32 + 4 * size_t{n};
  if (be32(at) == 0x3EC) {
    uint32_t count = be32(at + 4);
    for (uint32_t i = 0; i < count; ++i) c.relocs[be32(at + 12 + 4 * i)] = 0;
  }
  return c;
}

std::vector<std::string> disassemble(const Code& code, uint32_t from, uint32_t to, bool ppc) {
  return qeltest::objdumpInstructions(std::vector<uint8_t>(code.bytes.begin() + from, code.bytes.begin() + to), from,
                                      ppc);
}

struct Target {
  const char* name;
  bool ppc;
  bool elf;
};
const Target kTargets[] = {{"MORPHOS", true, true}, {"AMIGAOS4", true, true}, {"AMIGAOS", false, false}};

TEST(LibraryCompile, WritesTheLibraryWithItsTableGlueAndTagForEveryTarget) {
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    Compile c = compile(kSource, t.name);
    EXPECT_EQ(c.run.out, "");
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_TRUE(fs::exists(c.dir + "/my.library"));
    ASSERT_TRUE(fs::exists(c.dir + "/my.m"));
    std::string file = qeltest::readFile(c.dir + "/my.library");
    Code code = t.elf ? elfCode(file) : hunkCode(file);

    const uint32_t startup = code.startup(t.ppc);
    const uint32_t info = startup + kStartInfo;
    const uint32_t tag = startup + kLibTag;
    EXPECT_EQ(code.word(info + 8), 32768u);  // a library's stack
    const uint32_t table = info + code.word(info + 20);
    EXPECT_EQ(table % 4, 0u);
    EXPECT_NE(code.word(info + 24), 0u);  // close
    EXPECT_EQ(code.word(info + 28), 0u);  // no query

    // Four 6-byte entries of the 68k-register kind, then the end mark.
    std::vector<uint32_t> glue;
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(code.half(table + 6 * i), 0x4EF9u);
      glue.push_back(code.word(table + 6 * i + 2));
      ASSERT_TRUE(code.relocs.count(table + 6 * i + 2)) << i;
      // The PowerPC relocation type follows the word's alignment.
      if (t.elf) {
        EXPECT_EQ(code.relocs.at(table + 6 * i + 2), t.ppc && i % 2 == 0 ? 24u : 1u) << i;
      }
      EXPECT_EQ(glue.back() % (t.ppc ? 4 : 2), 0u) << i;
    }
    EXPECT_EQ(code.half(table + 24), 0xFFFFu);

    // The resident tag: version, revision, name and id string.
    EXPECT_EQ(code.bytes.at(tag + 0x0b), 1);
    EXPECT_EQ(code.half(tag + 0x1a), 2u);
    EXPECT_EQ(code.text(code.word(tag + 0x0e)), "my.library");
    EXPECT_EQ(code.text(code.word(tag + 0x12)), "my 1.2");
    if (t.elf) {
      EXPECT_EQ(code.relocs.at(tag + 0x0e), 1u);
      EXPECT_EQ(code.relocs.at(tag + 0x12), 1u);
    }

    // Glue: the reserved slot returns 0; the others call their procedure.
    EXPECT_EQ(code.word(glue[1]), 0x70004E75u);
    if (t.ppc) {
      // The emulation's gate, and behind it the PowerPC code.
      for (uint32_t g : {glue[0], glue[2], glue[3]}) {
        EXPECT_EQ(code.word(g), 0xFF000000u);
        EXPECT_EQ(code.word(g + 4), g + 8);
        EXPECT_TRUE(code.relocs.count(g + 4));
      }
      std::vector<std::string> f2 = disassemble(code, glue[2] + 8, glue[3], true);
      ASSERT_EQ(f2.size(), 14u);
      EXPECT_EQ(f2[2], "lwz r12,56(r2)");
      EXPECT_EQ(f2[6], "lwz r3,0(r2)");
      EXPECT_EQ(f2[7], "lwz r4,4(r2)");
      EXPECT_EQ(f2[8].substr(0, 3), "bl ");
    } else {
      std::vector<std::string> f2 = disassemble(code, glue[2], glue[3], false);
      ASSERT_EQ(f2.size(), 8u);
      EXPECT_EQ(f2[0], "moveml %d2-%d7/%a2-%fp,%sp@-");
      EXPECT_EQ(f2[1], "moveal %fp@(52),%a4");
      EXPECT_EQ(f2[2], "movel %d0,%sp@-");
      EXPECT_EQ(f2[3], "movel %d1,%sp@-");
      EXPECT_EQ(f2[5], "addql #8,%sp");
      EXPECT_EQ(f2[7], "rts");
      // Eight arguments: D0 D1 A0 A1 D2 D3 A2 A3, dropped with LEA.
      std::vector<std::string> f8 = disassemble(code, glue[3], glue[3] + 40, false);
      EXPECT_EQ(f8[9], "movel %a3,%sp@-");
      EXPECT_EQ(f8[11], "lea %sp@(32),%sp");
    }
  }
}

TEST(LibraryCompile, SysvLibraryGivesPowerPcEntries) {
  for (const Target& t : {kTargets[0], kTargets[1]}) {
    SCOPED_TRACE(t.name);
    Compile c = compile(
        "LIBRARY SYSV 'my.library',1,2,'my 1.2' IS f0,0,f2\n"
        "PROC f0() IS 7\n"
        "PROC f2(a,b) IS a+b\n",
        t.name);
    EXPECT_EQ(c.run.out, "");
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    Code code = elfCode(qeltest::readFile(c.dir + "/my.library"));
    const uint32_t info = code.startup(true) + kStartInfo;
    const uint32_t table = info + code.word(info + 20);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(code.half(table + 6 * i), 0x4AFCu);
    const uint32_t f2 = code.word(table + 14);
    EXPECT_EQ(code.word(code.word(table + 8)), 0x38600000u);  // li r3,0
    std::vector<std::string> glue = disassemble(code, f2, f2 + 40, true);
    EXPECT_EQ(std::vector<std::string>(glue.begin(), glue.begin() + 5),
              (std::vector<std::string>{"stwu r1,-64(r1)", "mflr r0", "stw r0,68(r1)", "stw r13,60(r1)",
                                        "lwz r13,52(r12)"}));
    // The interface module beside it names the base and the functions.
    std::string m = qeltest::readFile(c.dir + "/my.m");
    EXPECT_EQ(m.substr(8, 4), "QELM");
    EXPECT_NE(m.find(std::string("mybase\0", 7)), std::string::npos);
    EXPECT_NE(m.find(std::string("F2\0", 3)), std::string::npos);
  }
}

TEST(LibraryCompile, EntryErrorsNameTheEntry) {
  struct Case {
    const char* source;
    const char* message;
    const char* target = "MORPHOS";
  };
  const Case cases[] = {
      {"LIBRARY 'my.library',1,2,'x' IS nothere\nPROC f() IS 0\n", "ERROR: unknown identifier \"nothere\""},
      {"LIBRARY 'my.library',1,2,'x' IS g\nDEF g\nPROC f() IS 0\n", "ERROR: not suitable for entry \"g\""},
      {"LIBRARY 'my.library',1,2,'x' IS f\nPROC f(r:REAL, x) IS 0\n",
       "ERROR: procedure is not suitable as entry \"f\""},
      {"LIBRARY 'my.library',1,2,'x' IS f\nPROC f() (REAL) IS 1.5\n",
       "ERROR: procedure is not suitable as entry \"f\""},
      {"LIBRARY 'my.library',1,2,'x' IS f\nPROC f(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o) IS 0\n",
       "ERROR: too many arguments for LIBRARY entry (at most 14) \"f\""},
      {"LIBRARY SYSV 'my.library',1,2,'x' IS f\nPROC f() IS 0\n", "ERROR: SYSV LIBRARY needs a PowerPC target ",
       "AMIGAOS"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.source);
    Compile c = compile(k.source, k.target);
    EXPECT_EQ(c.run.out.substr(0, c.run.out.find('\n')), k.message);
    EXPECT_EQ(c.run.status, 10);
    EXPECT_FALSE(fs::exists(c.dir + "/my.library"));
    EXPECT_FALSE(fs::exists(c.dir + "/my.m"));
  }
}

}  // namespace
