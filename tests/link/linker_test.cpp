// The linker over module files loaded by the real loader: every reference
// kind patched in place, word by word; the module's own CPU deciding how;
// run-time functions placed once; code-less modules dropped; the errors.
#include "link_fixture.h"
#include "parser/parser.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::options;

qel::ModuleBuilder::Method method(const char* name, uint32_t codeOffset) {
  qel::ModuleBuilder::Method m;
  m.name = name;
  m.codeOffset = codeOffset;
  return m;
}

qel::ModuleBuilder::RefSymbol refSymbol(const char* name, uint8_t subKind, std::vector<uint32_t> refs,
                                        std::vector<std::string> refNames = {}) {
  qel::ModuleBuilder::RefSymbol s;
  s.name = name;
  s.subKind = subKind;
  s.refs = std::move(refs);
  s.refNames = std::move(refNames);
  return s;
}

qel::VarDebugEntry globalRecord(uint8_t kind, int16_t offset) {
  qel::VarDebugEntry e;
  e.kind = kind;
  e.size = 4;
  e.offset = offset;
  return e;
}

TEST(RelocHaLo, StoresTheAdjustedHighHalf) {
  struct Case {
    uint16_t lo, hi;
    int32_t delta;
    uint32_t value;
    uint16_t newLo, newHi;
  };
  const Case cases[] = {
      {0x8000, 0x0001, 0, 0x18000, 0x8000, 0x0002},         // bit 15 set: high half one greater
      {0x7FF0, 0x0001, 0x0F, 0x17FFF, 0x7FFF, 0x0001},      // bit 15 clear: the plain high half
      {0x0010, 0x0000, -0x210, 0xFFFFFE00, 0xFE00, 0x0000}, // negative: high half wraps to 0
      {0xFFFF, 0x7FFF, 1, 0x80000000, 0x0000, 0x8000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pair = longs({kAddiR3 | c.lo, kAddisR3 | c.hi});
    EXPECT_EQ(qel::relocHaLo(pair.data(), c.delta), c.value);
    EXPECT_EQ(half(pair, 0), 0x386D);
    EXPECT_EQ(half(pair, 2), c.newLo) << std::hex << c.value;
    EXPECT_EQ(half(pair, 4), 0x3C63);
    EXPECT_EQ(half(pair, 6), c.newHi) << std::hex << c.value;
  }
}

TEST(SetHaLo, FillsTheCodePairBehindTheMflr) {
  std::vector<uint8_t> seq = longs({kMflr, kAddi, kAddis});
  qel::setHaLo(seq.data(), 0x00018000);
  EXPECT_EQ(word(seq, 0), kMflr);
  EXPECT_EQ(word(seq, 4), kAddi | 0x8000);
  EXPECT_EQ(word(seq, 8), kAddis | 0x0002);
  seq = longs({kMflr, kAddi, kAddis});
  qel::setHaLo(seq.data(), 0x00017FFC);
  EXPECT_EQ(word(seq, 4), kAddi | 0x7FFC);
  EXPECT_EQ(word(seq, 8), kAddis | 0x0001);
}

// Module b exports a procedure, a label and two objects with methods (bsub
// extends bobj in the same module); module a uses them by every reference
// kind, calls a run-time function, names a global of the program, has its
// own globals, static data, an absolute word, line and variable data and
// an initialisation routine; its object aobj extends b's bobj.
class TwoModules : public LinkTest {
 protected:
  uint32_t slot = 0;
  qel::LoadedModule* a = nullptr;
  qel::LoadedModule* b = nullptr;

  void build() {
    qel::ModuleBuilder mb;
    mb.cpu = qel::cpuPPC;
    mb.code = longs({kBlr, kBlr, kBlr, kBlr, 0, 4, 12, 0});
    mb.addProc("bproc", 8, {});
    mb.addLabel("blab", 12);
    qel::ModuleBuilder::Object bobj;
    bobj.name = "bobj";
    bobj.size = 8;
    bobj.classHeader.classTable = 16;
    bobj.methods = {method("m0", 0), method("m1", 4)};
    mb.addObject(bobj);
    qel::ModuleBuilder::Object bsub = bobj;
    bsub.name = "bsub";
    bsub.classHeader.classTable = 24;
    bsub.superName = "bobj";
    bsub.methods = {method("m0", 12), {}};
    mb.addObject(bsub);
    mb.addReloc32(16);
    mb.addReloc32(20);
    mb.addReloc32(24);
    mb.addGlobal(12, {});
    mb.addGlobInit(0x11111111);
    mb.addGlobInit(0x22222222);
    writeModule("b", mb);

    slot = callableSlot(codeState.ppcBuiltinTable);
    qel::ModuleBuilder ma;
    ma.cpu = qel::cpuPPC;
    ma.code = longs({0, kBl, 0, kMflr, kAddi, kAddis,  // 0..20: references to bproc
                     kBl,                              // 24: a run-time call
                     0x806D0000, 0x806D0004,           // 28, 32: lwz of gshared and of an own global
                     kAddiR3 | 0x10, kAddisR3,         // 36: static data at 0x10
                     0x10,                             // 44: an absolute code offset
                     kBlr, kBlr,                       // 48: init routine, 52: aobj.m0
                     52, 0});                          // 56: aobj's method table
    ma.addModuleRef(dir + "b.m", false,
                    {refSymbol("bproc", 1, {0x00000000, 0x01000004, 0x02000008, 0x0300000C}),
                     refSymbol("bobj", 2, {0x04000000}, {"aobj"})});
    ma.addBuiltinRef(slot, {24});
    ma.addGlobalRef("gshared", 4, 0, {30});
    ma.addGlobal(8, {34});
    ma.addDataRef(36);
    for (int i = 0; i < 4; ++i) ma.addGlobInit(0);
    ma.addReloc32(44);
    ma.addReloc32(56);
    ma.addLineDebug(3, 8);
    ma.addVarDebug(globalRecord(1, 4), "own");
    ma.addVarDebug(globalRecord(2, 0), "gshared");
    ma.setInitCode(3, 48);
    qel::ModuleBuilder::Object aobj;
    aobj.name = "aobj";
    aobj.size = 8;
    aobj.classHeader.classTable = 56;
    aobj.methods = {method("m0", 52), {}};
    ma.addObject(aobj);
    writeModule("a", ma);

    b = load("b");
    a = load("a");
    prepareLink();
  }

  qel::ObjectDef* object(const char* name) { return static_cast<qel::ObjectDef*>(qel::getHLN(name)->ident2); }
};

TEST_F(TwoModules, EveryReferenceKindIsPatched) {
  options.lineDebug = options.varDebug = true;
  build();
  ASSERT_EQ(b->codeBase, 8);
  ASSERT_EQ(a->codeBase, 40);
  ASSERT_EQ(codeState.codeOrigin, 104);
  qel::linkModules();

  std::vector<uint8_t> k = codeOf(*a);
  EXPECT_EQ(word(k, 0), 0xFFFFFFE8u);            // kind 0: bproc (16) - field (40)
  EXPECT_EQ(word(k, 4), 0x4BFFFFE5u);            // kind 1: bl bproc from 44
  EXPECT_EQ(word(k, 8), 16u);                    // kind 2: bproc's offset, relocated
  EXPECT_EQ(word(k, 12), kMflr);                 // kind 3: 16 - 52 = -36 in the pair
  EXPECT_EQ(word(k, 16), kAddi | 0xFFDC);
  EXPECT_EQ(word(k, 20), kAddis | 0x0000);
  EXPECT_EQ(word(k, 24), kBl | 40);              // run-time function at 104, call at 64
  EXPECT_EQ(word(k, 28), 0x806D0014u);           // gshared at 20, behind 12 + 8 module bytes
  EXPECT_EQ(word(k, 32), 0x806D0010u);           // own global 4 + G (12)
  EXPECT_EQ(word(k, 36), kAddiR3 | 0xFE00);      // 0x10 + (8 - (24 + 512)) = -0x200
  EXPECT_EQ(word(k, 40), kAddisR3 | 0x0000);
  EXPECT_EQ(word(k, 44), 0x38u);                 // 0x10 + B
  EXPECT_EQ(word(k, 56), 92u);                   // aobj.m0
  EXPECT_EQ(codeState.globalArrayBytes, 12);

  std::vector<uint8_t> kb = codeOf(*b);
  EXPECT_EQ(word(kb, 16), 8u);
  EXPECT_EQ(word(kb, 20), 12u);
  EXPECT_EQ(word(kb, 24), 20u);

  // The run-time function lies at the start of the main code buffer.
  const qel::BuiltinFunction* f = codeState.ppcBuiltinTable[slot];
  EXPECT_EQ(f->position, 104);
  EXPECT_EQ(qel::codeSize(), f->size);
  EXPECT_EQ(std::memcmp(codeState.codeBuf, f->code, f->size), 0);

  std::vector<int32_t> r = relocs();
  std::sort(r.begin(), r.end());
  EXPECT_EQ(r, (std::vector<int32_t>{24, 28, 32, 48, 84, 96}));

  // Line and variable data as the writers copy them; the init offset.
  qel::ModuleContents c = qel::decodeLoadedModule(*a);
  ASSERT_EQ(c.lineDebug.size(), 1u);
  EXPECT_EQ(c.lineDebug[0].codeOffset, 48u);
  ASSERT_EQ(c.varDebug.size(), 2u);
  EXPECT_EQ(c.varDebug[0].kind, 3);
  EXPECT_EQ(c.varDebug[0].offset, 16);
  EXPECT_EQ(c.varDebug[1].kind, 3);
  EXPECT_EQ(c.varDebug[1].offset, 20);
  EXPECT_EQ(c.section(qel::SectionId::InitCode).word2, 88u);

  EXPECT_EQ(object("aobj")->parent, object("bobj"));
  EXPECT_EQ(object("bsub")->parent, object("bobj"));
}

TEST_F(TwoModules, DebugDataStaysModuleRelativeWithoutTheOptions) {
  build();
  qel::linkModules();
  qel::ModuleContents c = qel::decodeLoadedModule(*a);
  EXPECT_EQ(c.lineDebug[0].codeOffset, 8u);
  EXPECT_EQ(c.varDebug[0].kind, 1);
  EXPECT_EQ(c.varDebug[0].offset, 4);
  EXPECT_EQ(c.varDebug[1].kind, 2);
}

TEST_F(TwoModules, InheritedMethodsReachTheModulesMethodTables) {
  build();
  qel::linkModules();
  qel::alignCode(4);
  qel::inheritModuleMethods();
  qel::fillModuleMethodSlots();
  qel::ObjectDef* aobj = object("aobj");
  qel::ObjectDef* bsub = object("bsub");
  EXPECT_EQ(aobj->methods[0]->position, 92);  // its own override stays
  EXPECT_EQ(aobj->methods[1]->position, 12);  // bobj.m1
  EXPECT_EQ(bsub->methods[0]->position, 20);
  EXPECT_EQ(bsub->methods[1]->position, 12);
  EXPECT_EQ(word(codeOf(*a), 56), 92u);
  EXPECT_EQ(word(codeOf(*a), 60), 12u);
  EXPECT_EQ(word(codeOf(*b), 28), 12u);
  std::vector<int32_t> r = relocs();
  EXPECT_NE(std::find(r.begin(), r.end(), 40 + 56 + 4), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), 8 + 24 + 4), r.end());
}

TEST_F(TwoModules, LinkedProgramIsAnElfFileThatBinutilsRead) {
  options.lineDebug = options.varDebug = options.symbolHunk = true;
  build();
  qel::linkModules();
  qel::alignCode(4);
  codeState.startupLabel = qel::newLabel();
  qel::setLabelHere(codeState.startupLabel);
  qel::emitWord(kBlr);
  qel::emitWord(0xFF020301);
  std::vector<uint8_t> image = qel::writeElfExe();
  ElfView elf(image);
  EXPECT_EQ(be32At(image, 52), 0x48000000u | static_cast<uint32_t>(codeState.startupLabel->position));
  // a's code at 40 in .text, as linked.
  EXPECT_EQ(be32At(image, 52 + 40 + 8), 16u);
  EXPECT_EQ(elf.relocs.size(), 6u);
  // The module's line data in program offsets, then the main chunk.
  const ElfSection& ldbg = elf.section(".ldbg");
  EXPECT_EQ(be32At(image, ldbg.offset), 0x4C444247u);  // "LDBG"
  EXPECT_EQ(be32At(image, ldbg.offset + 4), 1u);
  uint32_t nameLongs = be32At(image, ldbg.offset + 8);
  EXPECT_EQ(elf.text(ldbg.offset + 12), dir + "a.e");
  EXPECT_EQ(be32At(image, ldbg.offset + 12 + 4 * nameLongs), 3u);
  EXPECT_EQ(be32At(image, ldbg.offset + 16 + 4 * nameLongs), 48u);
  EXPECT_EQ(be32At(image, ldbg.offset + 20 + 4 * nameLongs), 0x4C444247u);
  EXPECT_EQ(elf.section(".vdbg").type, 1u);
  qeltest::RunResult r = binutils("powerpc-linux-gnu-readelf", {"-a", "-W", saveFile(image, "prog")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(unexpectedWarnings(r.err), "");
  r = binutils("powerpc-linux-gnu-objdump", {"-d", saveFile(image, "prog2")});
  EXPECT_EQ(r.status, 0) << r.err;
}

// TOADDR/ABSOLUTE: every absolute word of the linked code holds its
// address at the image's place.
TEST_F(TwoModules, RawImageHoldsTheCodeRelocatedForItsAddress) {
  build();
  qel::linkModules();
  qel::alignCode(4);
  codeState.startupLabel = qel::newLabel();
  qel::setLabelHere(codeState.startupLabel);
  qel::emitWord(0xFF020301);
  std::vector<uint8_t> image = qel::writeRawExe(0x20000, 0x20000);
  EXPECT_EQ(image.size(), static_cast<size_t>(codeState.codeOrigin) + qel::codeSize());
  EXPECT_EQ(be32At(image, 40 + 8), 0x20010u);   // a's reference to bproc
  EXPECT_EQ(be32At(image, 40 + 44), 0x20038u);  // a's own absolute word
  EXPECT_EQ(be32At(image, 8 + 16), 0x20008u);   // b's method table
  EXPECT_EQ(be32At(image, 40 + 0), 0xFFFFFFE8u); // relative fields stay
  EXPECT_EQ(failure([] { qel::writeRawExe(-1, 0x20000); }).id, qel::makeId("ERR"));
  EXPECT_NE(out.find("raw exe cannot have relocation data"), std::string::npos);
}

// A 68k module in a PowerPC program: its run-time calls are 32-bit
// PC-relative fields into the 68k table's function (placed without
// alignment), its static data references 32-bit additions.
TEST_F(LinkTest, M68kModuleIsPatchedByItsOwnCpusRules) {
  qel::ModuleBuilder pre;
  pre.cpu = qel::cpuPPC;
  pre.code = longs({kBlr, kBlr});
  pre.addGlobInit(0);
  uint32_t slot68 = callableSlot(codeState.m68kBuiltinTable);
  uint32_t slotPpc = callableSlot(codeState.ppcBuiltinTable);
  qel::ModuleBuilder pm;
  pm.cpu = qel::cpuPPC;
  pm.code = longs({kBl, kBlr});
  pm.addBuiltinRef(slotPpc, {0});
  writeModule("ppc2", pm);
  pre.addProc("ppcproc", 4, {});
  writeModule("ppc", pre);
  qel::ModuleBuilder m;
  m.cpu = qel::cpu68k;
  // jsr (a run-time call), lea d(a4),a0 with its data field, bsr.l to
  // ppcproc with its 32-bit field, rts; m68proc at 24.
  m.code = longs({0x4EB90000, 0, 0x41EC0000, 0x00000020, 0x61FF0000, 0, 0x4E754E75});
  m.addProc("m68proc", 24, {});
  m.addBuiltinRef(slot68, {4});
  m.addDataRef(12);
  m.addModuleRef(dir + "ppc.m", false, {refSymbol("ppcproc", 1, {0x00000014})});
  m.addGlobInit(0);
  m.addGlobInit(0);
  writeModule("m68", m);
  load("ppc2");
  load("ppc");
  qel::LoadedModule* mod = load("m68");
  prepareLink();
  ASSERT_EQ(mod->codeBase, 8 + 8 + 8);
  qel::linkModules();

  // ppc2's function first, 4-aligned at 52; the 68k one right behind it.
  const qel::BuiltinFunction* fp = codeState.ppcBuiltinTable[slotPpc];
  const qel::BuiltinFunction* f68 = codeState.m68kBuiltinTable[slot68];
  EXPECT_EQ(fp->position, 52);
  EXPECT_EQ(f68->position, 52 + static_cast<int32_t>(fp->size));
  std::vector<uint8_t> k = codeOf(*mod);
  EXPECT_EQ(word(k, 4), static_cast<uint32_t>(f68->position - (mod->codeBase + 4)));
  // Static data: ppc's 4 bytes first, m68's at 4; D = 4 - (12 + 512).
  EXPECT_EQ(word(k, 12), static_cast<uint32_t>(0x20 + 4 - 12 - 512));
  // The PC-relative field of the bsr.l: ppcproc (16 + 4) from the field.
  EXPECT_EQ(word(k, 20), static_cast<uint32_t>(20 - (mod->codeBase + 20)));
  auto* proc = static_cast<qel::LabelRecord*>(qel::getHLN("m68proc")->ident1);
  EXPECT_EQ(proc->position, mod->codeBase + 24);
  EXPECT_EQ(static_cast<qel::Procedure*>(proc)->abi, 0);
}

// A module that only another module uses comes in for linking after the
// source is read, behind the others; references to it are patched alike.
TEST_F(LinkTest, ModuleUsedOnlyByAModuleIsLinkedBehindTheOthers) {
  qel::ModuleBuilder lib;
  lib.cpu = qel::cpuPPC;
  lib.code = longs({kBlr, kBlr});
  lib.addProc("deep", 4, {});
  writeModule("lib", lib);
  qel::ModuleBuilder mid;
  mid.cpu = qel::cpuPPC;
  mid.code = longs({kBl, kBlr, 0});
  mid.addModuleRef(dir + "lib.m", false, {refSymbol("deep", 1, {0x01000000, 0x02000008})});
  writeModule("mid", mid);
  qel::LoadedModule* m = load("mid");
  prepareLink();
  ASSERT_EQ(qel::moduleState.moduleList.size(), 2u);
  qel::LoadedModule* l = qel::moduleState.moduleList[1];
  EXPECT_EQ(l->codeBase, 8 + 12);
  qel::linkModules();
  EXPECT_EQ(word(codeOf(*m), 0), kBl | static_cast<uint32_t>(l->codeBase + 4 - 8));
  EXPECT_EQ(word(codeOf(*m), 8), static_cast<uint32_t>(l->codeBase + 4));
}

// A module of the older header size brings no initialisation routine and
// no array storage.
TEST_F(LinkTest, OlderHeaderBringsNoInitialisation) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.headerSize = qel::oldHeaderSize;
  b.code = longs({kBlr, kBlr});
  b.setInitCode(5, 4);
  writeModule("old", b);
  load("old");
  prepareLink();
  qel::linkModules();
  EXPECT_EQ(codeState.globalArrayBytes, 0);
}

TEST_F(LinkTest, ModuleWithoutCodeIsDropped) {
  qel::ModuleBuilder consts;
  consts.cpu = qel::cpuAny;
  consts.addConst("ANSWER", 42);
  writeModule("consts", consts);
  qel::ModuleBuilder code;
  code.cpu = qel::cpuPPC;
  code.code = longs({kBlr, 0});
  code.addReloc32(4);
  writeModule("code", code);
  load("consts");
  qel::LoadedModule* m = load("code");
  prepareLink();
  ASSERT_EQ(qel::moduleState.moduleList.size(), 2u);
  qel::linkModules();
  ASSERT_EQ(qel::moduleState.moduleList.size(), 1u);
  EXPECT_EQ(qel::moduleState.moduleList[0], m);
  EXPECT_EQ(m->codeBase, 8);
  EXPECT_EQ(word(codeOf(*m), 4), 8u);
  codeState.startupLabel = qel::newLabel();
  qel::setLabelHere(codeState.startupLabel);
  qel::emitWord(0xFF020301);
  std::vector<uint8_t> image = qel::writeRawExe(0, 0);
  EXPECT_EQ(image.size(), 8u + 8u + 4u);
}

TEST_F(LinkTest, RunTimeFunctionCalledByTwoModulesIsPlacedOnce) {
  uint32_t slot = callableSlot(codeState.ppcBuiltinTable);
  uint32_t other = callableSlot(codeState.ppcBuiltinTable, slot + 1);
  for (const char* name : {"one", "two"}) {
    qel::ModuleBuilder b;
    b.cpu = qel::cpuPPC;
    b.code = longs({kBl, kBlr, kBl});
    b.addBuiltinRef(slot, {0});
    b.addBuiltinRef(other, {8});
    writeModule(name, b);
  }
  qel::LoadedModule* one = load("one");
  qel::LoadedModule* two = load("two");
  prepareLink();
  qel::linkModules();
  const qel::BuiltinFunction* f = codeState.ppcBuiltinTable[slot];
  const qel::BuiltinFunction* g = codeState.ppcBuiltinTable[other];
  EXPECT_EQ(f->position, 32);
  EXPECT_EQ(g->position, static_cast<int32_t>((32 + f->size + 3) & ~3u));
  EXPECT_EQ(qel::codeSize(), static_cast<size_t>(g->position - 32) + g->size);
  EXPECT_EQ(word(codeOf(*one), 0), kBl | static_cast<uint32_t>(32 - 8));
  EXPECT_EQ(word(codeOf(*two), 0), kBl | static_cast<uint32_t>(32 - 20));
  EXPECT_EQ(word(codeOf(*two), 8), kBl | static_cast<uint32_t>(g->position - 28));
}

TEST_F(LinkTest, ErrorTexts) {
  // A symbol that the used module does not export.
  qel::ModuleBuilder used;
  used.cpu = qel::cpuPPC;
  used.code = longs({kBlr, kBlr});
  used.addProc("there", 0, {});
  writeModule("used", used);
  qel::ModuleBuilder user;
  user.cpu = qel::cpuPPC;
  user.code = longs({kBl, kBlr});
  user.addModuleRef(dir + "used.m", false, {refSymbol("missing", 1, {0x01000000})});
  writeModule("user", user);
  load("used");
  load("user");
  prepareLink();
  EXPECT_EQ(failure([] { qel::linkModules(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: unknown symbol \"missing\"\n");
}

TEST_F(LinkTest, RetiredRunTimeFunctionIsRefused) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({kBl, kBlr});
  b.addBuiltinRef(retiredSlot(codeState.ppcBuiltinTable), {0});
  writeModule("old", b);
  load("old");
  prepareLink();
  EXPECT_EQ(failure([] { qel::linkModules(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: Some module is using old string formatting functions that are no longer supported \n");
}

// A module whose reference lies outside its code is refused as damaged
// before anything is patched.
TEST_F(LinkTest, ReferenceOutsideTheCodeIsForm) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({kBlr, 0});
  b.addReloc32(6);  // the word would end 2 bytes past the code
  std::string path = writeModule("bad", b);
  qel::QelException e = failure([this] { load("bad"); });
  EXPECT_EQ(e.id, qel::makeId("FORM"));
  EXPECT_EQ(e.info, path);
}

// A data reference without static data to refer to.
TEST_F(LinkTest, DataReferenceWithoutStaticDataIsForm) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({kAddiR3, kAddisR3});
  b.addDataRef(0);
  std::string path = writeModule("nodata", b);
  load("nodata");
  prepareLink();
  qel::QelException e = failure([] { qel::linkModules(); });
  EXPECT_EQ(e.id, qel::makeId("FORM"));
  EXPECT_EQ(e.info, path);
}

// An entry of the run-time unit without code is never placed: every call
// would run into whatever follows it.
TEST_F(LinkTest, RunTimeFunctionWithoutCodeIsRefused) {
  uint32_t empty = 0;
  for (uint32_t i = 0; i < codeState.ppcBuiltinTable.size(); ++i)
    if (codeState.ppcBuiltinTable[i]->size == 0 && codeState.ppcBuiltinTable[i]->mode != qel::builtinRetired) empty = i;
  ASSERT_NE(empty, 0u);
  qel::allocateCodeBuffer(4096);
  EXPECT_EQ(failure([empty] { qel::putInternalFunc(empty, true); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, std::string("INTERNAL ERROR: run-time function without code \"") +
                     codeState.ppcBuiltinTable[empty]->name.get() + "\"\n");
}

// A module object's empty method word takes the parent's method; a parent
// slot without code leaves it 0 (NIL), with no relocation that would make
// it the image's address.
TEST_F(LinkTest, EmptyMethodWordsTakeTheParentsCode) {
  std::vector<uint8_t> table = longs({0, 0, 0x40});
  qel::ObjectDef* parent = qel::newRecord<qel::ObjectDef>();
  parent->methodCount = 3;
  parent->methods = qel::newTable<qel::Procedure*>(4);
  for (int32_t i = 0; i < 3; ++i) parent->methods[i] = qel::newRecord<qel::Procedure>();
  parent->methods[0]->position = 100;
  parent->methods[2]->position = 200;
  qel::ObjectDef* child = qel::newRecord<qel::ObjectDef>();
  child->methodCount = 3;
  child->methods = qel::newTable<qel::Procedure*>(4);
  for (int32_t i = 0; i < 3; ++i) child->methods[i] = qel::newRecord<qel::Procedure>();
  child->methods[2]->position = 0x40;
  child->parent = parent;
  child->position = 60;
  child->runtimeMethods = table.data();
  qel::LoadedModule* m = qel::newLoadedModule(dir + "x.m", longs({0}));
  m->hasCode = true;
  m->info.symbols = child;
  qel::moduleState.moduleList.push_back(m);
  qel::inheritModuleMethods();
  qel::fillModuleMethodSlots();
  EXPECT_EQ(child->methods[0]->position, 100);
  EXPECT_EQ(child->methods[1]->position, 0);
  EXPECT_EQ(child->methods[2]->position, 0x40);  // its own
  EXPECT_EQ(word(table, 0), 100u);
  EXPECT_EQ(word(table, 4), 0u);
  EXPECT_EQ(word(table, 8), 0x40u);
  EXPECT_EQ(relocs(), (std::vector<int32_t>{60}));
}

TEST_F(LinkTest, GlobalsBeyond32KAreRefused) {
  for (int i = 0; i < 8193; ++i) {
    qel::Variable* v = qel::newRecord<qel::Variable>();
    v->hln = qel::getHLN(std::string("g").append(std::to_string(i)).c_str());
    v->type.size = 4;
    v->next = qel::parseState.globalList;
    qel::parseState.globalList = v;
  }
  EXPECT_EQ(failure([] { qel::allocateGlobals(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: global data beyond the 32 KB limit (32768 bytes) \"g0\"\n");
  // 8192 of them fit exactly.
  out.clear();
  codeState.globalDataSize = 0;
  qel::parseState.globalList = qel::parseState.globalList->next;
  qel::allocateGlobals();
  EXPECT_EQ(codeState.globalDataSize, 32768);
  EXPECT_EQ(qel::parseState.globalList->offset, 0);
}

}  // namespace
}  // namespace linktest
