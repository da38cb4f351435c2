// The startup module, the run-time functions behind the main code, the
// class tables and the entry information, with a startup module of the
// fixture's own in a private "qelmodules:" tree.
#include "common/scoped_env.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::options;

// Filler preset in the words of the test modules. A word that still reads as this after
// putEntryInfo was not written; any other value there shows that it was.
constexpr uint32_t kUntouched = 0x77777777;

class StartupTest : public LinkTest {
 protected:
  // Held by pointer so that SetUp can create it after the base fixture has run and TearDown can
  // end it before the base fixture's clean-up. A plain member would live until the fixture object
  // itself is destroyed.
  std::unique_ptr<qeltest::ScopedEnv> tree;
  // Index in codeState.ppcBuiltinTable of the run-time function that the test modules call.
  uint32_t slot = 0;

  void SetUp() override {
    LinkTest::SetUp();
    // Uses dir of the base fixture, so the base SetUp has to come first.
    tree = std::make_unique<qeltest::ScopedEnv>("QELMODULES", dir.c_str());
    slot = callableSlot(codeState.ppcBuiltinTable);
    qel::allocateCodeBuffer(64 * 1024);
  }
  void TearDown() override {
    tree.reset();
    LinkTest::TearDown();
  }

  // qel/<name>.m: ___startup at 0 calls a run-time function, ___startinfo
  // at 8 (8 words, word 3 preset), ___startglobals behind it, an absolute
  // word pointing at the record at 44.
  qel::ModuleBuilder startupModule() {
    qel::ModuleBuilder b;
    b.cpu = qel::cpuPPC;
    // Twelve words, 48 bytes. The last one, at 44, holds 8, the offset of ___startinfo inside the
    // module; placed at code offset 8 it must become 16. The word at 40 belongs to ___startglobals
    // and lies just behind the eight words of the record.
    b.code = longs({kBl, kBlr, 0, 0, 0, 0x33333333, 0, kUntouched, kUntouched, kUntouched, kUntouched, 8});
    b.addLabel("___startup", 0);
    b.addLabel("___startinfo", 8);
    b.addLabel("___startglobals", 40);
    // Marks the bl at 0 as a call of the function in slot; its displacement can be filled in only
    // once that function has a position.
    b.addBuiltinRef(slot, {0});
    b.addReloc32(44);
    return b;
  }
  // The default name is the one looked up for MorphOS without minStartup or library mode. Library
  // tests have to pass "multilibrary_morphos" instead.
  void writeStartup(const qel::ModuleBuilder& b, const std::string& name = "startup_morphos") {
    writeModule("qel/" + name, b);
  }

  // PROC main at the current position.
  qel::Procedure* placeMain() {
    // Builds by hand what the parser would leave for a procedure: the record, its name, and the
    // link from the name back to it, through which putEntryInfo finds "main". The body is a single
    // blr, so code placed directly behind it starts at position + 4.
    qel::Procedure* p = qel::newRecord<qel::Procedure>();
    p->subKind = 1;
    qel::HLN* h = qel::getHLN("main");
    p->name = h->name;
    h->ident1 = p;
    qel::setLabelHere(p);
    qel::emitWord(kBlr);
    return p;
  }

  // The name must already mean a label. The cast is unchecked and a null ident1 would be
  // dereferenced, so call this only after putStartup or putUsrLibTab has defined the name.
  static int32_t labelPosition(const char* name) {
    return static_cast<qel::Label*>(qel::getHLN(name)->ident1)->position;
  }
  // Reads a word of the record where it lies in the main code. Word 8 is one past the record's
  // eight words and reaches ___startglobals in the module built by startupModule.
  static uint32_t startInfo(int word) { return mainWord(labelPosition("___startinfo") + 4 * word); }
};

TEST_F(StartupTest, StartupMainRunTimeFunctionAndEntryInformation) {
  writeStartup(startupModule());
  // The sizes set here are all different, so that a sum in the record that leaves one out or takes
  // the wrong one gives another number.
  codeState.stackSize = 5000;
  options.osVersion = 39;
  qel::moduleState.staticDataBase = 16;
  qel::parseState.dataBufSize = 32;
  codeState.globalDataSize = 20;
  codeState.globalArrayBytes = 100;

  qel::putStartup();
  // The code origin is 8, so the module's offset 0 lands at 8 and its ___startinfo, at 8 inside
  // the module, at 16.
  EXPECT_EQ(codeState.startupLabel->position, 8);
  ASSERT_EQ(labelPosition("___startinfo"), 16);
  EXPECT_EQ(mainWord(52), 16u);  // relocated for its place
  // The bl is relative to its own place and needs no relocation; the absolute word at 44 + 8 does.
  EXPECT_EQ(relocs(), (std::vector<int32_t>{52}));

  qel::Procedure* main = placeMain();
  qel::alignCode(4);
  qel::placeInternalFuncs();
  const qel::BuiltinFunction* f = codeState.ppcBuiltinTable[slot];
  // The run-time function is laid down behind the code that exists when placeInternalFuncs is
  // called, here directly after main's one word.
  EXPECT_EQ(f->position, main->position + 4);
  // The bl sits at 8, so its displacement is the function's position less 8.
  EXPECT_EQ(mainWord(8), kBl | static_cast<uint32_t>(f->position - 8));

  qel::alignCode(4);
  // Taken after aligning and just before putEntryInfo, because that call emits the initialisation
  // routine at the current offset.
  int32_t init = qel::codeOffset();
  qel::putEntryInfo();
  EXPECT_EQ(mainWord(init), InitOnlyCodegen::kInitWord);
  EXPECT_EQ(codegen.globsize, 20);
  EXPECT_EQ(codegen.ivarsize, 512);
  // The size of the whole data block: 16 + 32 + 512 + 20 + 100 = 680 bytes.
  EXPECT_EQ(startInfo(0), 16u + 32 + 512 + 20 + 100);
  // Code addresses are stored relative to ___startinfo itself, which lies at 16, and not to the
  // start of the code. The same holds for main in word 3.
  EXPECT_EQ(startInfo(1), static_cast<uint32_t>(init - 16));
  // 5000 + 16000 = 21000, rounded up to a multiple of 16.
  EXPECT_EQ(startInfo(2), 21008u);
  // Replaces the preset 0x33333333, so the record's old content is not added in.
  EXPECT_EQ(startInfo(3), static_cast<uint32_t>(main->position - 16));
  EXPECT_EQ(startInfo(4), 39u);
  EXPECT_EQ(startInfo(5), kUntouched);  // LIBRARY words stay
  // 560, the block without the 20 bytes of global data and the 100 bytes of arrays, which
  // therefore lie above this point.
  EXPECT_EQ(startInfo(8), 16u + 32 + 512);  // where r13 points in the block
  EXPECT_EQ(main->used, 1);
  EXPECT_EQ(qel::codeOffset(), init + 4);
}

TEST_F(StartupTest, StackTable) {
  struct Case {
    int32_t cpu, need, optStack;
    bool library;
    int32_t stack;
    bool warns;
  };
  // Without OPT STACK the expected size is the need plus 16000 on PowerPC or 10000 on the 68k, and
  // a library gets 32768 whatever it needs. A size from the option replaces these. Results are
  // multiples of 16, so 9001 becomes 9008. The warning comes when the option is below the need, as
  // 8000 is below 9000, but not in library mode.
  const Case cases[] = {
      {qel::cpuPPC, 5000, 0, false, 21008, false},
      {qel::cpu68k, 5000, 0, false, 15008, false},
      {qel::cpuPPC, 9000, 8000, false, 8000, true},
      {qel::cpuPPC, 5000, 9001, false, 9008, false},
      {qel::cpuPPC, 9000, 9000, false, 9008, false},
      {qel::cpuPPC, 100000, 0, true, 32768, false},
      {qel::cpuPPC, 100000, 50000, true, 50000, false},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a warning left by an earlier one is not taken for this one's.
    qel::reportState.warningList = nullptr;
    options.cpu = c.cpu;
    options.optStack = c.optStack;
    options.libraryMode = c.library;
    codeState.stackSize = c.need;
    EXPECT_EQ(qel::programStackSize(), c.stack) << c.need << " " << c.optStack;
    qel::WarningEntry* w = qel::reportState.warningList;
    EXPECT_EQ(w != nullptr, c.warns) << c.need << " " << c.optStack;
    if (w) {
      // rfind with start 0 can match only at the beginning, which makes this a prefix test; the
      // text behind it is left open.
      EXPECT_EQ(std::string(w->text).rfind("stack size lowered by OPT", 0), 0u) << w->text;
    }
  }
}

TEST_F(StartupTest, StartupModulePaths) {
  struct Case {
    int32_t target;
    bool minStartup, library;
    const char* path;
  };
  // The last row sets both flags: library mode decides and minStartup is ignored.
  const Case cases[] = {
      {qel::targetMorphOS, false, false, "qelmodules:qel/startup_morphos.m"},
      {qel::targetMorphOS, true, false, "qelmodules:qel/minstartup_morphos.m"},
      {qel::targetAmigaOS4, false, false, "qelmodules:qel/startup_amigaos4.m"},
      {qel::targetAmigaOS4, true, false, "qelmodules:qel/minstartup_amigaos4.m"},
      {qel::targetAmigaOS, false, false, "qelmodules:qel/startup_amigaos.m"},
      {qel::targetMorphOS, true, true, "qelmodules:qel/multilibrary_morphos.m"},
  };
  for (const Case& c : cases) {
    options.target = c.target;
    options.minStartup = c.minStartup;
    options.libraryMode = c.library;
    EXPECT_EQ(qel::startupModulePath(), c.path);
  }
  // A target without a startup module has to end in an exception, not in a path.
  options.target = qel::targetNone;
  EXPECT_EQ(failure([] { qel::startupModulePath(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: putStartup()/OSID \n");
}

// OPT NOSTARTUP: the entry jump lands behind the modules' run-time
// functions, and neither main nor ___startinfo is looked for.
TEST_F(StartupTest, NoStartup) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  // Two words at 8, so the function that linkModules places behind the module starts at 16.
  b.code = longs({kBl, kBlr});
  b.addBuiltinRef(slot, {0});
  writeModule("calls", b);
  load("calls");
  prepareLink();
  options.noStartup = true;
  qel::linkModules();
  qel::alignCode(4);
  qel::putStartup();
  const qel::BuiltinFunction* f = codeState.ppcBuiltinTable[slot];
  EXPECT_EQ(f->position, 16);
  // The end of the function, 16 + size, rounded up to 4. With a size of 10 it would be 26 and the
  // label would stand at 28.
  EXPECT_EQ(codeState.startupLabel->position, static_cast<int32_t>((16 + f->size + 3) & ~3u));
  qel::emitWord(kBlr);  // the program's own code
  int32_t end = qel::codeOffset();
  qel::placeInternalFuncs();
  qel::putEntryInfo();
  EXPECT_EQ(qel::codeOffset(), end);  // no initialisation routine
  // The code generator was not asked for an initialisation routine, so it recorded no size.
  EXPECT_EQ(codegen.globsize, -1);
  EXPECT_EQ(out, "");
  qel::emitWord(0xFF020301);
  std::vector<uint8_t> image = qel::writeElfExe();
  // An ELF32 header is 52 bytes long, so this is the first word of the code. It is a relative
  // branch at code offset 0, and its displacement therefore equals the position of the startup
  // label.
  EXPECT_EQ(be32At(image, 52), 0x48000000u | static_cast<uint32_t>(codeState.startupLabel->position));
}

TEST_F(StartupTest, EntryInformationErrors) {
  writeStartup(startupModule());
  qel::putStartup();
  EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: \"main\" not found \n");

  out.clear();
  // A variable is not a label. It is given as the meaning first of "main" and then of
  // ___startinfo, to reach the two type checks.
  qel::Variable* v = qel::newRecord<qel::Variable>();
  qel::getHLN("main")->ident1 = v;
  EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: \"main\" is not label \n");

  out.clear();
  // "main" still means the variable here, yet the report is about ___startinfo: the record is
  // checked before main.
  qel::getHLN("___startinfo")->ident1 = v;
  EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: \"___startinfo\" is not label \n");

  out.clear();
  qel::getHLN("___startinfo")->ident1 = nullptr;
  EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: ___startinfo not found \n");
}

TEST_F(StartupTest, StartupModuleErrors) {
  // Missing: the reader's id with the module path.
  qel::QelException e = failure([] { qel::putStartup(); });
  EXPECT_EQ(e.id, qel::makeId("OPEN"));
  EXPECT_EQ(e.info, "qelmodules:qel/startup_morphos.m");

  // Without ___startup.
  qel::ModuleBuilder nolabel;
  nolabel.cpu = qel::cpuPPC;
  nolabel.code = longs({kBlr, kBlr});
  nolabel.addLabel("___startinfo", 4);
  writeStartup(nolabel);
  EXPECT_EQ(failure([] { qel::putStartup(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: ___startup is missing \n");
}

TEST_F(StartupTest, StartupGlobalReferences) {
  qel::ModuleBuilder b = startupModule();
  // A 16-bit reference at 6, the low half of the blr at 4. In the main code that word is at 12,
  // and -0x54 as a halfword is 0xFFAC.
  b.addGlobalRef("exception", 4, 0, {6});
  writeStartup(b);
  qel::Variable* v = qel::newRecord<qel::Variable>();
  // Linked both ways: the variable knows its name, and the name leads to the variable, which is
  // how the reference is resolved.
  v->hln = qel::getHLN("exception");
  v->offset = -0x54;
  v->hln->ident1 = v;
  qel::putStartup();
  EXPECT_EQ(mainWord(12), 0x4E80FFACu);  // the low half of blr at 4 took -0x54

  // A name without a variable, and a name that means a procedure.
  qel::resetCompilerState();
  usePowerPC(qel::targetMorphOS);
  qel::allocateCodeBuffer(4096);
  qel::codeState.codeOrigin = 8;
  out.clear();
  EXPECT_EQ(failure([] { qel::putStartup(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: linkmodules global not allocated \"exception\"\n");
  out.clear();
  // Rewinds the buffer so that the next attempt starts at the code origin again, whatever the
  // failed one emitted.
  qel::codeState.codePtr = qel::codeState.codeBuf;
  qel::getHLN("exception")->ident1 = qel::newRecord<qel::Procedure>();
  EXPECT_EQ(failure([] { qel::putStartup(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: symbol collision \"exception\"\n");
}

TEST_F(StartupTest, DamagedStartupIsForm) {
  qel::ModuleBuilder b = startupModule();
  // The module has 48 bytes and a word at 46 would need bytes 46 to 49.
  b.addReloc32(46);  // a word that would end past the code
  writeStartup(b);
  qel::QelException e = failure([] { qel::putStartup(); });
  EXPECT_EQ(e.id, qel::makeId("FORM"));
  EXPECT_EQ(e.info, "qelmodules:qel/startup_morphos.m");
}

// A retired function may not be linked by the startup (or the main
// source) either.
TEST_F(StartupTest, RetiredFunctionOfTheStartupIsRefused) {
  qel::ModuleBuilder b = startupModule();
  b.addBuiltinRef(retiredSlot(codeState.ppcBuiltinTable), {4});
  writeStartup(b);
  // Linking the startup module succeeds; the refusal comes only when the functions it refers to
  // are placed.
  qel::putStartup();
  EXPECT_EQ(failure([] { qel::placeInternalFuncs(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "ERROR: Some module is using old string formatting functions that are no longer supported \n");
}

TEST_F(StartupTest, ClassTables) {
  qel::emitWord(kBlr);  // a method at 8
  qel::Procedure* m0 = qel::newRecord<qel::Procedure>();
  m0->position = 8;
  // Keeps position 0, which is how a method without code looks; its slot must stay 0 and get no
  // relocation.
  qel::Procedure* abstract = qel::newRecord<qel::Procedure>();
  qel::ObjectDef* o = qel::newRecord<qel::ObjectDef>();
  o->name = qel::getHLN("thing")->name;
  o->size = 12;
  o->methodCount = 2;
  o->methods = qel::newTable<qel::Procedure*>(3);
  o->methods[0] = m0;
  o->methods[1] = abstract;
  qel::ObjectDef* plain = qel::newRecord<qel::ObjectDef>();
  plain->name = qel::getHLN("plain")->name;
  // The class without methods comes first in the list. Had it emitted anything, the offsets
  // expected for the other class would move.
  plain->nextObject = o;
  qel::parseState.objectList = plain;
  // The order matters: the table refers to the name, the string is placed next, and patchRefs can
  // then fill in its address.
  qel::putClassTables();
  qel::emitPooledStrings();
  qel::patchRefs();
  // The class position is that of the first method slot. The name pointer at 12 and the object
  // size at 16 lie in front of it.
  EXPECT_EQ(o->position, 20);
  EXPECT_EQ(plain->position, 0);  // no methods: no table
  EXPECT_EQ(mainWord(12), 28u);  // the name, pooled behind the table
  EXPECT_EQ(mainWord(16), 12u);
  EXPECT_EQ(mainWord(20), 8u);
  EXPECT_EQ(mainWord(24), 0u);
  // The name is at code offset 28, which is byte 20 of the buffer because of the origin of 8.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codeState.codeBuf + 20)), "thing");
  std::vector<int32_t> r = relocs();
  std::sort(r.begin(), r.end());
  // The name pointer and the method with code. The size and the empty slot are plain numbers.
  EXPECT_EQ(r, (std::vector<int32_t>{12, 20}));
}

}  // namespace
}  // namespace linktest

namespace linktest {
namespace {

// A LIBRARY: the multi-library startup with its resident tag, the
// function table ___usrlibtab, and the entry information of a library.
TEST_F(StartupTest, LibraryTableTagAndEntryInformation) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  // Nine words, of which the last eight are the record. Words 5 to 7 are preset: the table and
  // "close" must replace the first two, while the third has to survive.
  std::vector<uint32_t> code = {kBlr, 0, 0, 0, 0, 0, 0x55555555, kUntouched, kUntouched};  // ___startinfo at 4
  code.resize(9 + 8, 0);  // ___libtag at 36, 32 bytes
  qel::ByteWriter w;
  for (uint32_t v : code) w.u32(v);
  b.code = w.data;
  b.addLabel("___startup", 0);
  b.addLabel("___startinfo", 4);
  b.addLabel("___libtag", 36);
  writeStartup(b, "multilibrary_morphos");
  options.libraryMode = true;
  qel::libraryState.libName = "test.library";
  qel::libraryState.libIdString = "test 3.7";
  qel::libraryState.libVersion = 3;
  qel::libraryState.libRevision = 7;
  qel::libraryState.libTagsLabel = qel::getHLN("tags")->name;
  qel::LibEntry* entries[2];
  for (int i = 0; i < 2; ++i) {
    entries[i] = qel::newRecord<qel::LibEntry>();
    entries[i]->sysv = i == 0;
    // The label is part of the entry and not a record of its own, so the test puts it into the
    // label list itself.
    entries[i]->label.next = codeState.labelList;
    codeState.labelList = &entries[i]->label;
    qel::libraryState.libEntryTable[static_cast<size_t>(i)] = entries[i];
  }
  qel::libraryState.libEntryCount = 2;

  qel::putStartup();
  ASSERT_EQ(labelPosition("___startinfo"), 12);
  qel::putUsrLibTab();
  int32_t table = labelPosition("___usrlibtab");
  // The module is 17 words long, 68 bytes, and starts at 8.
  EXPECT_EQ(table, 8 + 68);
  EXPECT_EQ(qel::codeOffset(), table + 6 + 6 + 2 + 2);  // two entries, the end word, align 4

  // The glue, "close" and the TAGS label, somewhere behind.
  auto place = [](qel::Label* l) {
    qel::setLabelHere(l);
    qel::emitWord(kBlr);
  };
  place(&entries[0]->label);
  place(&entries[1]->label);
  qel::Procedure* close = qel::newRecord<qel::Procedure>();
  qel::getHLN("close")->ident1 = close;
  place(close);
  qel::NamedLabel* tags = qel::newRecord<qel::NamedLabel>();
  qel::getHLN("tags")->ident1 = tags;
  place(tags);
  // Positions are known now, but the absolute addresses in table and tag are checked only after
  // patchRefs has filled them in.
  qel::putEntryInfo();
  qel::patchRefs();

  // An entry is a 16-bit word followed by a 32-bit address, 6 bytes. The first word depends on
  // sysv, which is set for entry 0 only.
  EXPECT_EQ(qel::getBe16(qel::codeAt(table, 2)), 0x4AFC);
  EXPECT_EQ(qel::getBe32(qel::codeAt(table + 2, 4)), static_cast<uint32_t>(entries[0]->label.position));
  EXPECT_EQ(qel::getBe16(qel::codeAt(table + 6, 2)), 0x4EF9);
  EXPECT_EQ(qel::getBe32(qel::codeAt(table + 8, 4)), static_cast<uint32_t>(entries[1]->label.position));
  EXPECT_EQ(qel::getBe16(qel::codeAt(table + 12, 2)), 0xFFFF);

  EXPECT_EQ(startInfo(2), 32768u);
  EXPECT_EQ(startInfo(3), 0u);  // no main in a library: left as it was
  EXPECT_EQ(startInfo(5), static_cast<uint32_t>(table - 12));
  EXPECT_EQ(startInfo(6), static_cast<uint32_t>(close->position - 12));
  EXPECT_EQ(startInfo(7), kUntouched);  // no "query"
  EXPECT_EQ(close->used, 1);

  const int32_t tag = labelPosition("___libtag");
  int32_t name = static_cast<int32_t>(mainWord(tag + 0x0e));
  int32_t id = static_cast<int32_t>(mainWord(tag + 0x12));
  // Thirteen bytes are asked for so that the terminating zero lies within the code as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(qel::codeAt(name, 13))), "test.library");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(qel::codeAt(id, 9))), "test 3.7");
  EXPECT_EQ(mainWord(tag + 0x1c), static_cast<uint32_t>(tags->position));
  EXPECT_EQ(*qel::codeAt(tag + 0x0a, 1), 0x40);
  EXPECT_EQ(*qel::codeAt(tag + 0x0b, 1), 3);
  EXPECT_EQ(qel::getBe16(qel::codeAt(tag + 0x1a, 2)), 7);
  // The tag's three pointers and the two table addresses are absolute and must be relocated. Other
  // relocations are not ruled out.
  std::vector<int32_t> r = relocs();
  for (int32_t at : {tag + 0x0e, tag + 0x12, tag + 0x1c, table + 2, table + 8})
    EXPECT_NE(std::find(r.begin(), r.end(), at), r.end()) << at;
}

}  // namespace
}  // namespace linktest

namespace linktest {
namespace {

TEST_F(StartupTest, LibraryEntryInformationErrors) {
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({kBlr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  b.addLabel("___startup", 0);
  b.addLabel("___startinfo", 4);
  b.addLabel("___libtag", 36);
  writeStartup(b, "multilibrary_morphos");
  options.libraryMode = true;
  qel::putStartup();
  qel::Variable* v = qel::newRecord<qel::Variable>();
  struct Case {
    const char* name;       // a name given a variable as its meaning
    const char* tags;       // the TAGS label, or null
    const char* text;
  };
  // A row spoils one thing at a time. In the rows for "close", "query" and the TAGS label
  // ___usrlibtab is missing too, yet it is not what gets reported: the missing table is noticed
  // after them.
  const Case cases[] = {
      {nullptr, nullptr, "INTERNAL ERROR: ___usrlibtab not found \n"},
      {"___usrlibtab", nullptr, "INTERNAL ERROR: ___usrlibtab is wrong type \n"},
      {"close", nullptr, "ERROR: \"close\" is not label \n"},
      {"query", nullptr, "ERROR: \"query\" is not label \n"},
      {nullptr, "notthere", "ERROR: unknown label \"notthere\"\n"},
      {"tagvar", "tagvar", "ERROR: label expected \"tagvar\"\n"},
      {"___libtag", nullptr, "INTERNAL ERROR: ___libtag is wrong type \n"},
  };
  // Saved because one row overwrites the meaning of ___libtag, and the others need the real label.
  qel::Label* libtag = static_cast<qel::Label*>(qel::getHLN("___libtag")->ident1);
  for (const Case& c : cases) {
    qel::getHLN("___libtag")->ident1 = libtag;
    // Clears what the row before has set, so that one row's error cannot hide another's.
    for (const char* n : {"___usrlibtab", "close", "query", "tagvar"}) qel::getHLN(n)->ident1 = nullptr;
    if (c.name) qel::getHLN(c.name)->ident1 = v;
    qel::libraryState.libTagsLabel = c.tags ? qel::getHLN(c.tags)->name : nullptr;
    out.clear();
    EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR")) << c.text;
    EXPECT_EQ(out, c.text);
  }
  qel::getHLN("___libtag")->ident1 = nullptr;
  out.clear();
  EXPECT_EQ(failure([] { qel::putEntryInfo(); }).id, qel::makeId("ERR"));
  EXPECT_EQ(out, "INTERNAL ERROR: ___libtag not found \n");
}

}  // namespace
}  // namespace linktest

namespace linktest {
namespace {

// The project's own startup modules, as the build made them: each links,
// and its ___startinfo takes the whole entry information inside its code.
TEST_F(StartupTest, ProjectStartupModulesTakeTheEntryInformation) {
  // Overrides the fixture's private tree for this test. It is a local and so ends before TearDown
  // resets tree, which keeps the two settings properly nested.
  qeltest::ScopedEnv built("QELMODULES", (std::string(QEL_BUILD_DIR) + "/modules").c_str());
  struct Case {
    int32_t target;
    bool minStartup;
  };
  for (const Case& c : {Case{qel::targetMorphOS, false}, Case{qel::targetMorphOS, true},
                        Case{qel::targetAmigaOS4, false}, Case{qel::targetAmigaOS4, true},
                        Case{qel::targetAmigaOS, false}, Case{qel::targetAmigaOS, true}}) {
    qel::resetCompilerState();
    const bool m68k = c.target == qel::targetAmigaOS;
    // Also called for the 68k, with MorphOS as target, for the rest of the setup; processor and
    // target are then replaced below.
    usePowerPC(m68k ? qel::targetMorphOS : c.target);
    if (m68k) {
      options.cpu = qel::cpu68k;
      options.target = qel::targetAmigaOS;
    }
    options.minStartup = c.minStartup;
    codeState.codeOrigin = 8;
    codeState.codeGen = &codegen;
    codeState.stackSize = 100;
    qel::allocateCodeBuffer(64 * 1024);
    std::string path = qel::startupModulePath();
    // Looked up directly so that a module that was not built is named and the remaining ones are
    // still tested.
    if (!fs::exists(std::string(QEL_BUILD_DIR) + "/modules/qel/" + fs::path(path).filename().string())) {
      ADD_FAILURE() << path << " is not built";
      continue;
    }
    qel::putStartup();
    int32_t info = labelPosition("___startinfo");
    // The 32 bytes of the record must end within the code laid down. Positions count from the code
    // origin, so it is taken off before comparing with the size.
    ASSERT_LE(info + 32 - codeState.codeOrigin, static_cast<int32_t>(qel::codeSize())) << path;
    qel::Procedure* main = placeMain();
    qel::placeInternalFuncs();
    qel::alignCode(4);
    int32_t init = qel::codeOffset();
    qel::putEntryInfo();
    EXPECT_EQ(startInfo(1), static_cast<uint32_t>(init - info)) << path;
    // 100 + 10000 = 10100 and 100 + 16000 = 16100, both rounded up to a multiple of 16.
    EXPECT_EQ(startInfo(2), m68k ? 10112u : 16112u) << path;
    EXPECT_EQ(startInfo(3), static_cast<uint32_t>(main->position - info)) << path;
    EXPECT_EQ(codeState.startupLabel->position, 8) << path;
  }
}

}  // namespace
}  // namespace linktest
