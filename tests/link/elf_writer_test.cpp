// The ELF executable: fields by the view, structure by the cross binutils.
#include <cstring>

#include "elf_view.h"
#include "link/link.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::options;

// It has 42 characters, and the string table sizes and name offsets below are worked out from that
// length, so a changed text moves them too. It names MorphOS and PPC, so only tests that keep that
// target can rely on it.
const std::string kMarker = "Compiled with QEL 2.3.1 WIP (MorphOS,PPC).";

class ElfWriterTest : public WriterTest {};

TEST_F(ElfWriterTest, MorphosProgramWithoutOptions) {
  // The entry jump takes offsets 0 to 7, so these two words land at 8 and 12. The second argument
  // is the startup's code offset, here the first word behind the jump.
  setMainCode(longs({0x4E800020, 0xFF020301}), 8);
  std::vector<uint8_t> image = qel::writeElfExe();
  // The view keeps a reference to the image, not a copy, so the vector has to outlive it
  // unchanged.
  ElfView elf(image);
  EXPECT_EQ(be16At(image, 16), 1u);   // ET_REL
  EXPECT_EQ(be16At(image, 18), 20u);  // PowerPC
  EXPECT_EQ(be32At(image, 28), 0u);   // no program header
  EXPECT_EQ(be16At(image, 42), 0u);
  EXPECT_EQ(be16At(image, 44), 0u);
  EXPECT_EQ(elf.sectionNames(),
            (std::vector<std::string>{"", ".text", ".rela.text", ".shstrtab", ".symtab", ".strtab"}));

  const ElfSection& text = elf.section(".text");
  EXPECT_EQ(text.offset, 52u);
  // 8 bytes of entry jump, 8 of main code and the 4-byte OS longword at 16, which __abox__ names
  // below.
  EXPECT_EQ(text.size, 20u);
  EXPECT_EQ(be32At(image, 52), 0x48000008u);  // b startup
  EXPECT_EQ(be32At(image, 52 + 12), 0xFF020301u);
  EXPECT_EQ(be32At(image, 52 + 16), 1u);

  const ElfSection& rela = elf.section(".rela.text");
  EXPECT_EQ(rela.type, 0u);
  EXPECT_EQ(rela.size, 0u);
  // With no relocations the section takes no bytes, so the next data, .symtab, starts at the same
  // offset.
  EXPECT_EQ(rela.offset, elf.section(".symtab").offset);

  ASSERT_EQ(elf.symbols.size(), 3u);
  // The info byte is binding * 16 + type: 0x03 is a local section symbol, 0x11 a global object.
  EXPECT_EQ(elf.symbols[1].info, 0x03);
  EXPECT_EQ(elf.symbols[2].name, "__abox__");
  EXPECT_EQ(elf.symbols[2].nameOffset, 1u);
  EXPECT_EQ(elf.symbols[2].value, 16u);
  EXPECT_EQ(elf.symbols[2].size, 4u);
  EXPECT_EQ(elf.symbols[2].info, 0x11);

  const ElfSection& strtab = elf.section(".strtab");
  // The leading NUL, "__abox__" with its NUL, and the marker with its NUL make 1 + 9 + 42 + 1 = 53
  // bytes, rounded up to 56.
  EXPECT_EQ(strtab.size, (1 + 9 + kMarker.size() + 1 + 3) / 4 * 4);
  EXPECT_EQ(elf.text(strtab.offset + 10), kMarker);
  const ElfSection& shstrtab = elf.section(".shstrtab");
  // Data order differs from header order: .shstrtab is section 3, but its bytes come after those
  // of .strtab, section 5.
  EXPECT_EQ(shstrtab.offset, strtab.offset + strtab.size);
  EXPECT_EQ(be32At(image, 32), shstrtab.offset + 56);
  // The six section headers of 40 bytes end the file, as there is no program header here.
  EXPECT_EQ(image.size(), shstrtab.offset + 56 + 6 * 40);

  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-a", "-W", saveFile(image, "prog")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(unexpectedWarnings(r.err), "");
  EXPECT_NE(r.out.find("REL (Relocatable file)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OBJECT  GLOBAL DEFAULT    1 __abox__"), std::string::npos) << r.out;
}

// Module code lies behind the entry jump; each relocation's addend is the
// code offset its word holds, newest first.
TEST_F(ElfWriterTest, RelocationsCarryTheWordAsAddend) {
  qel::ModuleBuilder b;
  b.code = longs({0x4E800020, 0x0000000C});
  addModule("m.m", b);
  setMainCode(longs({0x4BFFFFF8, 0x00000010, 0xFF020301}), 20);
  // Offset 12 is the module's second word, which holds 0xC. Offset 20 is the main code's second
  // word, which holds 0x10, since the main code starts at 16 behind the 8 module bytes.
  qel::addReloc(12);
  qel::addReloc(20);
  options.showBuf = true;
  std::vector<uint8_t> image = qel::writeElfExe();
  ElfView elf(image);
  EXPECT_EQ(elf.section(".rela.text").type, 4u);
  ASSERT_EQ(elf.relocs.size(), 2u);
  EXPECT_EQ(elf.relocs[0].offset, 20u);
  EXPECT_EQ(elf.relocs[0].addend, 0x10);
  EXPECT_EQ(elf.relocs[1].offset, 12u);
  EXPECT_EQ(elf.relocs[1].addend, 0xC);
  for (const ElfRel& r : elf.relocs) {
    // Symbol 1 is the .text section symbol, so the addend alone gives the target's offset in
    // .text. Type 1 is R_PPC_ADDR32.
    EXPECT_EQ(r.symbol, 1u);
    EXPECT_EQ(r.type, 1u);
  }
  EXPECT_EQ(be32At(image, 52 + 8), 0x4E800020u);  // the module's code
  // 52 + 8 * 40 + 28 code bytes + 2 * 12 + 4 * 16, and the reserve.
  char line[80];
  // The sum is 52 + 320 + 28 + 24 + 64 = 488, and the reserve of 1000 makes it 1488.
  std::snprintf(line, sizeof line, "Out buffer: %zu of 1488 bytes used\n", image.size());
  EXPECT_EQ(out, line);

  qeltest::RunResult r = binutils("powerpc-linux-gnu-objdump", {"-dr", saveFile(image, "prog")});
  EXPECT_EQ(unexpectedWarnings(r.err), "");
  EXPECT_NE(r.out.find("R_PPC_ADDR32\t.text+0x10"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("R_PPC_ADDR32\t.text+0xc"), std::string::npos) << r.out;
}

TEST_F(ElfWriterTest, AmigaOs4ExecutableHasStartAndProgramHeader) {
  options.target = qel::targetAmigaOS4;
  options.elfExecType = true;
  qel::names.osSymbolName = "__amigaos4__";
  setMainCode(longs({0x4E800020, 0xFF020301}), 8);
  std::vector<uint8_t> image = qel::writeElfExe();
  ElfView elf(image);
  EXPECT_EQ(be16At(image, 16), 2u);  // ET_EXEC
  uint32_t phoff = be32At(image, 28);
  EXPECT_EQ(phoff, be32At(image, 32) + 6 * 40);
  EXPECT_EQ(be16At(image, 42), 32u);
  EXPECT_EQ(be16At(image, 44), 1u);
  EXPECT_EQ(image.size(), phoff + 32);
  std::vector<uint8_t> ph(image.begin() + phoff, image.end());
  // In order: PT_LOAD, file offset 52, virtual and physical address 0, file and memory size 20,
  // flags 5 (read and execute), alignment 4. The segment is exactly .text, without the ELF header.
  EXPECT_EQ(ph, longs({1, 52, 0, 0, 20, 20, 5, 4}));
  ASSERT_EQ(elf.symbols.size(), 4u);
  EXPECT_EQ(elf.symbols[2].name, "__amigaos4__");
  EXPECT_EQ(elf.symbols[3].name, "_start");
  // _start is the entry jump at offset 0, not the startup code at 8 that the jump leads to.
  EXPECT_EQ(elf.symbols[3].value, 0u);
  EXPECT_EQ(elf.symbols[3].info, 0x12);

  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-h", "-l", "-s", "-W", saveFile(image, "prog")});
  EXPECT_EQ(unexpectedWarnings(r.err), "");
  EXPECT_NE(r.out.find("EXEC (Executable file)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LOAD           0x000034 0x00000000 0x00000000 0x00014 0x00014 R E 0x4"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("FUNC    GLOBAL DEFAULT    1 _start"), std::string::npos) << r.out;
}

TEST_F(ElfWriterTest, M68kProgramGetsItsMachineAndJump) {
  options.cpu = qel::cpu68k;
  options.target = qel::targetAmigaOS;
  qel::names.osSymbolName = "__amigaos__";
  setMainCode(longs({0x4E754E75, 0xFF020301}), 12);
  std::vector<uint8_t> image = qel::writeElfExe();
  EXPECT_EQ(be16At(image, 18), 4u);
  // NOP and the opcode word of BRA.L. Its displacement counts from offset 4, so the 8 in the next
  // longword reaches the startup at 12.
  EXPECT_EQ(be32At(image, 52), 0x4E7160FFu);
  EXPECT_EQ(be32At(image, 56), 8u);
  qeltest::RunResult r = binutils("m68k-linux-gnu-readelf", {"-h", "-s", saveFile(image, "prog")});
  EXPECT_EQ(unexpectedWarnings(r.err), "");
  EXPECT_NE(r.out.find("MC68000"), std::string::npos) << r.out;
}

TEST_F(ElfWriterTest, DebugSectionsFollowShstrtab) {
  struct Case {
    bool lineDebug, varDebug;
    std::vector<std::string> extra;
  } cases[] = {
      {true, false, {".ldbg"}},
      {false, true, {".vdbg"}},
      {true, true, {".ldbg", ".vdbg"}},
  };
  for (const Case& c : cases) {
    // The framework runs SetUp once per test, but three images are built here, so each case sets
    // up again before it places code and lines.
    SetUp();
    setMainCode(longs({0, 0xFF020301}), 8);
    addLine(2, 8);
    options.lineDebug = c.lineDebug;
    options.varDebug = c.varDebug;
    std::vector<uint8_t> image = qel::writeElfExe();
    ElfView elf(image);
    std::vector<std::string> want{"", ".text", ".rela.text", ".shstrtab", ".symtab", ".strtab"};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(elf.sectionNames(), want);
    // The debug data starts where the section headers would otherwise be. The loop moves this
    // offset past each section, which proves that they adjoin, and the header table must then
    // start at its final value.
    uint32_t at = elf.section(".shstrtab").offset + 56;
    for (const std::string& name : c.extra) {
      const ElfSection& s = elf.section(name);
      EXPECT_EQ(s.offset, at) << name;
      EXPECT_EQ(s.type, 1u);
      EXPECT_EQ(s.flags, 0u);
      // The first longword spells "LDBG" or "VDBG" in ASCII.
      EXPECT_EQ(be32At(image, s.offset), name == ".ldbg" ? 0x4C444247u : 0x56444247u);
      EXPECT_EQ(be32At(image, s.offset + s.size - 4), 0u);
      at += s.size;
    }
    EXPECT_EQ(be32At(image, 32), at);
    qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-S", saveFile(image, "prog")});
    EXPECT_EQ(unexpectedWarnings(r.err), "") << c.lineDebug << c.varDebug;
  }
}

// SYMBOLHUNK routines are local functions behind the global symbols.
TEST_F(ElfWriterTest, SymbolHunkAddsLocalFunctions) {
  setMainCode(longs({0x4E800020, 0x4E800020, 0xFF020301}), 8);
  addRoutine("helper", 12);
  // Position 0 marks a routine that was never placed, so it gets no symbol: the five are the null,
  // section and OS symbols, main and helper.
  addRoutine("unplaced", 0);
  addRoutine("main", 8);
  options.symbolHunk = true;
  std::vector<uint8_t> image = qel::writeElfExe();
  ElfView elf(image);
  ASSERT_EQ(elf.symbols.size(), 5u);
  // Routines come newest first, so main, added last, precedes helper although its code offset is
  // lower.
  EXPECT_EQ(elf.symbols[3].name, "main");
  EXPECT_EQ(elf.symbols[3].value, 8u);
  EXPECT_EQ(elf.symbols[3].info, 0x02);
  EXPECT_EQ(elf.symbols[4].name, "helper");
  EXPECT_EQ(elf.symbols[4].value, 12u);
  // The marker lies between the OS symbol's name and the routines' names.
  EXPECT_EQ(elf.symbols[3].nameOffset, 1 + 9 + kMarker.size() + 1);
  EXPECT_EQ(elf.section(".symtab").info, 1u);
  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-s", "-W", saveFile(image, "prog")});
  EXPECT_NE(r.out.find("FUNC    LOCAL  DEFAULT    1 helper"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace linktest
