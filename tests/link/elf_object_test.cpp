// The LINKOBJECT object: symbols and relocations by field, and what the
// cross binutils make of them.
#include "elf_view.h"
#include "link/link.h"
#include "runtime/builtin_tables.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::options;
using qel::parseState;

const std::string kMarker = "Compiled with QEL 2.3.1 WIP (MorphOS,PPC)";

class ElfObjectTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    options.moduleMode = true;
    options.linkObjectMode = true;
    codeState.codeOrigin = 0;
  }
  void setCode(const std::vector<uint8_t>& code) {
    qel::allocateCodeBuffer(code.size() + 16);
    qel::emitBytes(code);
  }
  qel::LabelRecord* addProc(const char* name, int32_t position, bool exported) {
    auto* p = qel::newRecord<qel::Procedure>();
    p->subKind = 1;
    p->name = qel::getHLN(name)->name;
    p->position = position;
    p->exported = exported ? 1 : 0;
    p->nextProc = parseState.procList;
    parseState.procList = p;
    return p;
  }
  void addConst(const char* name, int32_t value) {
    auto* c = qel::newRecord<qel::Constant>();
    c->name = qel::getHLN(name)->name;
    c->value = value;
    c->nextExported = parseState.exportedConstList;
    parseState.exportedConstList = c;
  }
  qel::BuiltinFunction* addBuiltin(const char* name) {
    auto* f = qel::newRecord<qel::BuiltinFunction>();
    f->name = qel::getHLN(name)->name;
    codeState.ppcBuiltinTable.push_back(f);
    return f;
  }
  qel::NamedLabel* addUses(const char* name) {
    auto* l = qel::newRecord<qel::NamedLabel>();
    l->name = qel::getHLN(name)->name;
    l->next = parseState.usesList;
    parseState.usesList = l;
    return l;
  }
  void addDataRef(int32_t site) {
    auto* d = qel::newRecord<qel::DataRef>();
    d->site = site;
    d->next = codeState.dataRefList;
    codeState.dataRefList = d;
  }

  // Every kind of symbol and reference once or twice.
  void setUpFullObject() {
    setCode(longs({
        0x4E800020,  // 00 blr
        0x00000010,  // 04 an absolute code address
        0x806DFFF8,  // 08 lwz r3,own(r13)
        0x806D0000,  // 0C lwz r3,ext(r13)
        0x808D0000,  // 10 lwz r4,ext(r13)
        0x386D8000,  // 14 addi r3,r13,lo   data pair of 0x18000
        0x3C630001,  // 18 addis r3,r3,hi
        0x48000001,  // 1C bl StrCopy
        0x48000001,  // 20 bl outside
        0x80ADFFF8,  // 24 lwz r5,own(r13)
        0xFF020301,  // 28 end word
    }));
    qel::addReloc(4);
    addConst("B", -2);
    addConst("A", 99);
    qel::Variable* own = newGlobal("own", 4, -8);
    qel::addVarRef(own, 0x0A);
    qel::addVarRef(own, 0x26);
    newGlobal("unusedext", 4, 0)->exported = 1;
    qel::Variable* ext = newGlobal("ext", 8, 0);
    ext->exported = 1;
    qel::addVarRef(ext, 0x0E);
    qel::addVarRef(ext, 0x12);
    addProc("hidden", 4, false);
    addProc("entry", 8, true);
    addDataRef(0x14);
    addBuiltin("Abs");
    qel::addLabelRef(addBuiltin("StrCopy"), 0x1C, qel::refPpcBranch);
    addUses("notcalled");
    qel::addLabelRef(addUses("outside"), 0x20, qel::refPpcBranch);
    codeState.dataBuf = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    parseState.dataBufSize = 16;
    codeState.globalDataSize = 12;
  }
};

TEST_F(ElfObjectTest, EmptyObjectHasFourSymbolsAndAnEmptyRela) {
  setCode(longs({0xFF020301}));
  std::vector<uint8_t> image = qel::writeElfObject();
  ElfView elf(image);
  EXPECT_EQ(be16At(image, 16), 1u);
  EXPECT_EQ(be16At(image, 18), 20u);
  EXPECT_EQ(be16At(image, 48), 8u);
  EXPECT_EQ(elf.sectionNames(), (std::vector<std::string>{"", ".text", ".rela.text", ".shstrtab", ".symtab",
                                                          ".strtab", ".ldbg", ".vdbg"}));
  const ElfSection& rela = elf.section(".rela.text");
  EXPECT_EQ(rela.type, 4u);
  EXPECT_EQ(rela.size, 0u);
  ASSERT_EQ(elf.symbols.size(), 4u);
  // The first global symbol would come behind the four local ones.
  EXPECT_EQ(elf.section(".symtab").info, 4u);
  const ElfSection& strtab = elf.section(".strtab");
  EXPECT_EQ(strtab.size, (4 + kMarker.size() + 1 + 3) / 4 * 4);
  EXPECT_EQ(elf.text(strtab.offset + 4), kMarker);
  EXPECT_EQ(be32At(image, 52), 0xFF020301u);
  // .text, .symtab, .rela.text, .strtab in this order.
  EXPECT_EQ(elf.section(".symtab").offset, 56u);
  EXPECT_EQ(rela.offset, 56u + 4 * 16);
  EXPECT_EQ(strtab.offset, rela.offset);
}

TEST_F(ElfObjectTest, SymbolsInTheirGroups) {
  setUpFullObject();
  std::vector<uint8_t> image = qel::writeElfObject();
  ElfView elf(image);
  struct Want {
    std::string name;
    uint32_t value, size;
    uint8_t info;
    uint16_t shndx;
  } want[] = {
      {"", 0, 0, 0, 0},           {"", 0, 0, 3, 1},         {"", 0, 0, 3, 6},
      {"", 0, 0, 3, 7},           {"A", 99, 0, 0x15, 0xFFF1}, {"B", 0xFFFFFFFE, 0, 0x15, 0xFFF1},
      {"ext", 0, 8, 0x10, 0},     {"entry", 8, 0, 0x10, 1}, {"StrCopy", 0, 0, 0x10, 0},
      {"outside", 0, 0, 0x10, 0},
  };
  ASSERT_EQ(elf.symbols.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const ElfSym& s = elf.symbols[i];
    EXPECT_EQ(s.name, want[i].name) << i;
    EXPECT_EQ(s.value, want[i].value) << i;
    EXPECT_EQ(s.size, want[i].size) << i;
    EXPECT_EQ(s.info, want[i].info) << i;
    EXPECT_EQ(s.shndx, want[i].shndx) << i;
  }
  EXPECT_EQ(elf.symbols[4].nameOffset, kMarker.size() + 5);
  // The writer names an outside global by its link name, filling it in.
  for (qel::Variable* v = parseState.globalList; v; v = v->next)
    if (v->hln->name == std::string("ext")) {
      EXPECT_STREQ(v->linkName, "ext");
    }
}

TEST_F(ElfObjectTest, RelocationsInTheirOrder) {
  setUpFullObject();
  std::vector<uint8_t> image = qel::writeElfObject();
  ElfView elf(image);
  const ElfRel want[] = {
      {0x04, 1, 1, 0x10},                              // absolute code word
      {0x12, 6, 32, 0},      {0x0E, 6, 32, 0},          // the outside global, by its symbol
      {0x26, 3, 32, -8},     {0x0A, 3, 32, -8},         // an own global: bss and its offset
      {0x16, 2, 201, 0x18000}, {0x1A, 2, 203, 0x18000},  // the data pair, low half first
      {0x1C, 8, 10, 0},                                // run-time function
      {0x20, 9, 10, 0},                                // USES external
  };
  ASSERT_EQ(elf.relocs.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(elf.relocs[i].offset, want[i].offset) << i;
    EXPECT_EQ(elf.relocs[i].symbol, want[i].symbol) << i;
    EXPECT_EQ(elf.relocs[i].type, want[i].type) << i;
    EXPECT_EQ(elf.relocs[i].addend, want[i].addend) << i;
  }

  const ElfSection& data = elf.section(".ldbg");
  EXPECT_EQ(data.type, 1u);
  EXPECT_EQ(data.flags, 3u);
  EXPECT_EQ(data.size, 16u);
  EXPECT_EQ(data.align, 16u);
  EXPECT_EQ(be32At(image, data.offset), 0x01020304u);
  EXPECT_EQ(be32At(image, 32), data.offset + 16);
  const ElfSection& bss = elf.section(".vdbg");
  EXPECT_EQ(bss.type, 8u);
  EXPECT_EQ(bss.offset, 0u);
  EXPECT_EQ(bss.size, 12u);

  std::string path = saveFile(image, "obj.o");
  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-a", "-W", path});
  EXPECT_EQ(r.err, "");  // the object draws no warning at all
  for (const char* text : {"R_PPC_ADDR32", "R_PPC_SDAREL16         00000000   ext + 0", "R_PPC_REL24",
                           "NOTYPE  GLOBAL DEFAULT  UND StrCopy", "NOTYPE  GLOBAL DEFAULT    1 entry",
                           "00000063     0 COMMON  GLOBAL DEFAULT  ABS A", "unrecognized: c9"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  // objdump refuses the MorphOS data-pair types; the rest it disassembles.
  codeState.dataRefList = nullptr;
  r = binutils("powerpc-linux-gnu-objdump", {"-dr", saveFile(qel::writeElfObject(), "nodata.o")});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("R_PPC_REL24\toutside"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("R_PPC_SDAREL16\t.vdbg-0x8"), std::string::npos) << r.out;
}

TEST_F(ElfObjectTest, AmigaOs4DataPairsUseItsOwnTypes) {
  options.target = qel::targetAmigaOS4;
  setCode(longs({0x386D0004, 0x3C630000, 0xFF020301}));
  addDataRef(0);
  options.showBuf = true;
  std::vector<uint8_t> image = qel::writeElfObject();
  ElfView elf(image);
  ASSERT_EQ(elf.relocs.size(), 2u);
  EXPECT_EQ(elf.relocs[0].offset, 2u);
  EXPECT_EQ(elf.relocs[0].type, 211u);
  EXPECT_EQ(elf.relocs[1].offset, 6u);
  EXPECT_EQ(elf.relocs[1].type, 213u);
  EXPECT_EQ(elf.relocs[1].addend, 4);
  // 52 + 7 * 40 + 12 code bytes + 3 * 16 + 1000 + 24 per data reference, and
  // the reserve (no names were entered).
  char line[80];
  std::snprintf(line, sizeof line, "OUTBUF: %zu of %d bytes used\n", image.size(), 52 + 280 + 12 + 48 + 1000 + 24 + 1000);
  EXPECT_EQ(out, line);
}

// A USES symbol (or run-time function) is called (REL24 at the bl), has
// its address taken (bl .+4, mflr, addi, addis: the PC-relative lo/ha pair
// at the two immediates, counting from the mflr) or stands in a data word
// (ADDR32).
TEST_F(ElfObjectTest, OutsideReferencesByTheirKind) {
  setCode(longs({
      0x48000001,  // 00 bl outside
      0x48000005,  // 04 bl .+4
      0x7C6802A6,  // 08 mflr r3
      0x38630000,  // 0C addi r3,r3,0
      0x3C630000,  // 10 addis r3,r3,0
      0x00000000,  // 14 LONG outside
      0x48000001,  // 18 bl StrCopy
      0xFF020301,
  }));
  qel::NamedLabel* outside = addUses("outside");
  qel::addLabelRef(outside, 0x00, qel::refPpcBranch);
  qel::addLabelRef(outside, 0x08, qel::refPpcAddrPair);
  qel::addLabelRef(outside, 0x14, qel::refAbsolute32);
  qel::addLabelRef(addBuiltin("StrCopy"), 0x18, qel::refPpcBranch);
  std::vector<uint8_t> image = qel::writeElfObject();
  ElfView elf(image);
  const ElfRel want[] = {
      {0x18, 4, 10, 0},                                      // the run-time call
      {0x14, 5, 1, 0},                                       // newest reference first
      {0x0E, 5, 250, 6}, {0x12, 5, 252, 10},
      {0x00, 5, 10, 0},
  };
  ASSERT_EQ(elf.relocs.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(elf.relocs[i].offset, want[i].offset) << i;
    EXPECT_EQ(elf.relocs[i].symbol, want[i].symbol) << i;
    EXPECT_EQ(elf.relocs[i].type, want[i].type) << i;
    EXPECT_EQ(elf.relocs[i].addend, want[i].addend) << i;
  }
  EXPECT_EQ(be32At(image, 52 + 8), 0x7C6802A6u);  // the mflr stays as it was
  std::string path = saveFile(image, "outside.o");
  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-a", "-W", path});
  EXPECT_EQ(r.err, "");
  r = binutils("powerpc-linux-gnu-objdump", {"-dr", path});
  EXPECT_EQ(r.err, "");
  for (const char* text : {"e: R_PPC_REL16_LO\toutside+0x6", "12: R_PPC_REL16_HA\toutside+0xa",
                           "14: R_PPC_ADDR32\toutside", "18: R_PPC_REL24\tStrCopy"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// A kind that no relocation type stands for (a conditional branch to an
// outside label) is an internal error, never a wrong relocation.
TEST_F(ElfObjectTest, OutsideReferenceOfAnotherKindIsAnInternalError) {
  setCode(longs({0x41820000, 0xFF020301}));
  qel::addLabelRef(addUses("outside"), 0, qel::refPpcBc);
  EXPECT_EQ(failureOf([] { qel::writeElfObject(); }), qel::makeId("ERR"));
  EXPECT_NE(out.find("INTERNAL ERROR: reference to an outside symbol of a kind the link object cannot relocate"),
            std::string::npos)
      << out;
}

TEST_F(ElfObjectTest, ReferenceOutsideTheCodeIsAnInternalError) {
  setCode(longs({0xFF020301}));
  qel::addVarRef(newGlobal("g", 4, 0), 3);  // the 16-bit field would end past the code
  EXPECT_EQ(failureOf([] { qel::writeElfObject(); }), qel::makeId("ERR"));
  EXPECT_NE(out.find("INTERNAL ERROR: code reference outside the code"), std::string::npos) << out;
}

}  // namespace
}  // namespace linktest
