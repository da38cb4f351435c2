// The module writer: what a compiled module exports and how, the sections
// of its code, and reading the image back into a fresh compile.
#include <cstring>
#include <map>

#include "modules/modules.h"
#include "modules/writer_fixture.h"
#include "parser/parse_fixture.h"
#include "parser/statement_records.h"
#include "runtime/builtin_tables.h"

namespace qeltest {
namespace {

using namespace qel;

using ModuleWriter = WriterTest;

// Goes through the same decoder that the validating tests use, so the assertions can name entries
// instead of byte positions.
ModuleContents decoded(const std::vector<uint8_t>& image) { return decodeModuleImage(image, "w.m"); }

// Looks a name up as a variable. The result is null when the name has no first meaning or one of
// another kind; the kind is tested before the cast because the record could be of a different
// type.
Variable* variable(const char* text) {
  IdentRecord* r = getHLN(text)->ident1;
  return r && r->kind == kindVariable ? static_cast<Variable*>(r) : nullptr;
}

// Compares the whole file byte for byte, so a stray nonzero byte in an unused field fails as
// surely as a wrong value does.
TEST_F(ModuleWriter, DeclarationsOnlyLayoutIsByteExact) {
  options.cpu = cpu68k;
  options.target = targetAmigaOS;
  options.osVersion = 39;
  constant("answer", 42);
  std::vector<uint8_t> image = writeAndCheck();

  // Every always-present section takes its 12 bytes from 160 on (only the
  // constants have an offset); the string section lies where the sizing
  // put it: 160 + 300 + 16 for the one constant.
  std::vector<uint8_t> expected(500, 0);
  // Everything not set below must be zero in the written file, as the vector starts zeroed.
  uint8_t* p = expected.data();
  std::memcpy(p + 8, "QELM", 4);
  putBe16(p + 0x12, 160);
  putBe16(p + 0x30, 0);
  // The recorded total equals the vector's length: 476 + 12 for the string section's header + 11
  // of text is 499, padded to 500.
  putBe32(p + 0x34, 500);
  putBe16(p + 0x3C, 39);
  putBe16(p + 0x3E, 1);
  putBe32(p + 0x4C, 1);
  // Offset of the string section, 160 + 300 + 16.
  putBe32(p + 0x50, 476);
  // Offset of the constants. Three 12-byte sections come before them: 160 + 3 x 12 = 196.
  putBe32(p + 0x5C, 196);
  putBe32(p + 196 + 4, 1);    // one constant
  // Entries start after the 12-byte section header, at 208. The name is an offset into the string
  // text, where "---" and its NUL take bytes 0 to 3.
  putBe32(p + 208, 4);        // its name "answer"
  putBe32(p + 212, 42);
  putBe32(p + 476 + 4, 2);    // "---", "answer"
  // Text length with both terminators: 4 for "---" and 7 for "answer".
  putBe32(p + 476 + 8, 11);
  // Copying 11 bytes takes in the NUL that the compiler adds at the end of the literal.
  std::memcpy(p + 488, "---\0answer", 11);
  // Comes last because the checksum has to be made from the finished fields.
  setModuleChecksum(expected);
  EXPECT_EQ(image, expected);
}

// Writes one of each kind of declaration, then loads the file in a new run and checks what each
// became. The private ones, "hidden", "secret" and "local", must not come back.
TEST_F(ModuleWriter, DeclarationsReadBackIntoAFreshCompile) {
  options.cpu = cpu68k;
  constant("first", 1);
  constant("second", -2);
  define("TWICE", "\x01+\x02", {"a", "b"});
  define("PLAIN", "17");
  define("shout", "WriteF('\x02')\n", {}, true)->argCount = 1;
  ObjectDef* point = object("point", 8, {{"x", 0, 4}, {"y", 4, 4}});
  // The private member sits between two public ones, so its removal would show if the offset of
  // "v" were recomputed instead of kept at 8.
  ObjectDef* node = object("node", 16, {{"next", 0, 4, 0, point}, {"hidden", 4, 4, typePrivate}, {"v", 8, 8, typeFloat}});
  Procedure* m0 = method(node, "init", 40, {arg("size", 8, 0, 3)}, 1);
  Procedure* m2 = method(node, "end", 48);
  // The null in the middle leaves slot 1 empty. Slots are found by index, so dropping it would
  // move "end" from 2 to 1.
  methods(node, 40, {m0, nullptr, m2});
  // A byte offset into the slots: "end" has index 2, and 2 x 4 = 8.
  node->endSlot = 8;
  object("secret", 4, {{"s", 0, 4}}, false);
  // One default for two arguments belongs to the last, so "b" carries the 5. The four different
  // return kinds show whether their order survives.
  proc("add", {arg("a", 0, 0, 3), arg("b", 5, 0, 4)}, 1, true, 12,
       {kTestDREG, kTestFREG, 14, kTestVREG});
  proc("local", {arg("a")}, 0, false, 20);
  label("table", 24);
  dataLabel("points", 28, 16, 255, point);
  // 16 longwords are 64 bytes, enough for the highest position used above, the method at 48, and
  // for the data label that ends at 28 + 16 = 44.
  code(16);  // procedures are read only from a module with code
  writeAndCheck();

  // From here on the records are looked up again by name; point, node and the other pointers above
  // belong to the run that wrote the file.
  loadInNextRun();
  // Empty output shows that loading printed no complaint, which makes the lookups below worth
  // reading.
  ASSERT_EQ(output, "");
  ASSERT_EQ(meaning("first")->kind, kindConstant);
  EXPECT_EQ(static_cast<Constant*>(meaning("first"))->value, 1);
  EXPECT_EQ(static_cast<Constant*>(meaning("second"))->value, -2);

  auto* twice = static_cast<Define*>(meaning("TWICE"));
  ASSERT_EQ(twice->kind, kindDefine);
  // Built with the stored length, so bodyLength is tested as well as the bytes. "PLAIN" below is
  // read up to its NUL instead and so tests the terminator.
  EXPECT_EQ(std::string(twice->body, static_cast<size_t>(twice->bodyLength)), "\x01+\x02");
  EXPECT_EQ(twice->flags, 1);
  ASSERT_EQ(twice->argCount, 2);
  EXPECT_STREQ(twice->argNames[0], "a");
  EXPECT_STREQ(twice->argNames[1], "b");
  EXPECT_EQ(std::string(static_cast<Define*>(meaning("PLAIN"))->body), "17");
  // Macros and objects are found through ident2, whereas constants, labels and procedures are
  // fetched with meaning().
  auto* shout = static_cast<Macro*>(getHLN("shout")->ident2);
  ASSERT_EQ(shout->kind, kindMacro);
  EXPECT_EQ(shout->argCount, 1);
  EXPECT_EQ(std::string(shout->body), "WriteF('\x02')\n");

  auto* n = static_cast<ObjectDef*>(getHLN("node")->ident2);
  ASSERT_EQ(n->kind, kindObject);
  EXPECT_EQ(n->size, 16);
  // The private member is gone; the others keep their offsets.
  ASSERT_EQ(n->memberCount, 2);
  EXPECT_STREQ(n->members[0]->name, "next");
  // The member refers to the other object through its name record, the one getHLN returns, not
  // through a pointer to an ObjectDef.
  EXPECT_EQ(n->members[0]->pendingObject, getHLN("point"));
  EXPECT_STREQ(n->members[1]->name, "v");
  EXPECT_EQ(n->members[1]->offset, 8);
  EXPECT_EQ(n->members[1]->flags, typeFloat);
  ASSERT_EQ(n->methodCount, 3);
  EXPECT_EQ(n->endSlot, 8);
  EXPECT_STREQ(n->methods[0]->name, "init");
  EXPECT_EQ(n->methods[0]->selfRegister, 12);
  ASSERT_EQ(n->methods[0]->argCount, 1);
  // The default count and the default value are stored apart: one default, and its value 8 in the
  // argument itself.
  EXPECT_EQ(n->methods[0]->defaultCount, 1);
  EXPECT_EQ(n->methods[0]->args[0]->init, 8);
  EXPECT_EQ(n->methods[0]->args[0]->argLoc, 3);
  EXPECT_EQ(n->methods[1]->name, nullptr);  // the empty slot keeps its place
  EXPECT_STREQ(n->methods[2]->name, "end");
  // The name record itself exists after the lookup, but no object is attached to it.
  EXPECT_EQ(getHLN("secret")->ident2, nullptr);

  auto* add = static_cast<Procedure*>(meaning("add"));
  ASSERT_EQ(add->kind, kindLabel);
  EXPECT_EQ(add->subKind, 1);
  EXPECT_EQ(add->position, 12);
  ASSERT_EQ(add->argCount, 2);
  EXPECT_EQ(add->defaultCount, 1);
  EXPECT_STREQ(add->args[1]->hln->name, "b");
  EXPECT_EQ(add->args[1]->init, 5);
  EXPECT_EQ(add->args[1]->argLoc, 4);
  // Position by position, because swapped kinds would still be four valid ones.
  EXPECT_EQ(add->returns.kinds[0], kTestDREG);
  EXPECT_EQ(add->returns.kinds[1], kTestFREG);
  EXPECT_EQ(add->returns.kinds[2], 14);
  EXPECT_EQ(add->returns.kinds[3], kTestVREG);
  EXPECT_EQ(meaning("local"), nullptr);
  // The loaded subKind tells the labels apart: 0 for this plain label, 1 for the procedure above
  // and 3 for the data label below.
  EXPECT_EQ(static_cast<NamedLabel*>(meaning("table"))->subKind, 0);
  auto* points = static_cast<DataLabel*>(meaning("points"));
  EXPECT_EQ(points->subKind, 3);
  EXPECT_EQ(points->dataSize, 16u);
  EXPECT_EQ(points->type.pendingObject, getHLN("point"));
}

// Compares string offsets, not just texts: equal offsets mean one shared copy, different offsets
// mean that the text was stored again.
TEST_F(ModuleWriter, NamesThatRecurAreSharedAndDefinitionNamesAreNot) {
  // An argument name is looked up; a constant of the same name added after
  // it is not.
  proc("one", {arg("value")});
  proc("two", {arg("value")});
  constant("value", 3);
  code(4);
  ModuleContents c = decoded(writeAndCheck());
  ASSERT_EQ(c.procs.size(), 2u);
  EXPECT_EQ(c.procs[0].args[0].name, c.procs[1].args[0].name);
  ASSERT_EQ(c.consts.size(), 1u);
  // The offsets differ although the text is the same, as the next check confirms.
  EXPECT_NE(c.consts[0].name, c.procs[0].args[0].name);
  EXPECT_EQ(c.name(c.consts[0].name), "value");
}

// Besides the exported objects, the file carries the classes that the
// program must complete: every class that inherits from an object of
// another module, and the parent of a carried class. Those are marked
// private to the module. Other private objects stay out.
TEST_F(ModuleWriter, PrivateClassesTheProgramMustLinkAreWrittenMarked) {
  // Stands for the class of another module. It is the root that "child" inherits from directly and
  // "grandchild" through "child".
  ObjectDef* imported = object("base", 4, {{"n", 0, 4}}, false);
  imported->line = 0;  // read from a module
  Procedure* inherited = method(imported, "show", 0);
  methods(imported, 0, {inherited});
  ObjectDef* child = object("child", 4, {}, false);  // private, on the module's class
  child->parent = imported;
  methods(child, 12, {method(child, "show", 20)});
  ObjectDef* grandchild = object("grandchild", 4, {}, false);  // private, two levels down
  grandchild->parent = child;
  // The slot holds the imported class's own method record, so "grandchild" adds no method of its
  // own and still has to be written.
  methods(grandchild, 16, {inherited});
  // Private and without a parent, this class is carried only because the exported "shown" inherits
  // from it.
  ObjectDef* hidden = object("hidden", 4, {}, false);  // private parent of an exported class
  methods(hidden, 24, {method(hidden, "run", 28)});
  ObjectDef* shown = object("shown", 4, {});
  shown->parent = hidden;
  methods(shown, 32, {method(shown, "run", 36)});
  ObjectDef* local = object("local", 4, {}, false);  // private, on a private class of this source
  ObjectDef* plain = object("plain", 4, {}, false);
  // Both classes are private and their chain does not reach an imported one, so neither may appear
  // in the file.
  local->parent = plain;
  methods(local, 40, {method(local, "run", 44)});
  object("record", 4, {}, false)->parent = imported;  // no methods: nothing to fill
  code(12);
  ModuleContents c = decoded(writeAndCheck());
  // A map makes the comparison independent of the order in which the writer emits objects.
  std::map<std::string, uint8_t> written;  // name -> flags
  for (const ObjectEntry& e : c.objects) written[std::string(c.name(e.name))] = e.flags;
  // Equality of the whole map also proves absences: "base", "local", "plain" and "record" must be
  // missing, and only the exported "shown" has no flag.
  EXPECT_EQ(written, (std::map<std::string, uint8_t>{{"child", objectPrivateToModule},
                                                     {"grandchild", objectPrivateToModule},
                                                     {"hidden", objectPrivateToModule},
                                                     {"shown", 0}}));
}

// Fills each list of the code state by hand, writes once and checks every resulting section. The
// lists are linked newest first, which decides the order expected below.
TEST_F(ModuleWriter, CodeAndWhatOnlyTheProgramResolves) {
  options.cpu = cpu68k;
  options.lineDebug = true;
  code(8);  // 32 bytes
  global("stdout", originInternal, 0xff);                  // unused internal: absent
  global("unused", originModule, 1);                        // unused module global: absent
  // Site 14 is what makes this global used; "unused" differs from it by having no site and is left
  // out.
  global("other", originModule, 1, 0, {14});                // used module global
  global("dosbase", originLibraryBase, 1);                  // library base: always
  // An exported global of this module travels by name like a foreign one, so it is expected among
  // globalRefs and not among globals.
  Variable* shared = global("shared", originOwn, 1);        // exported own global
  shared->type.esize = 255;
  // The object is private, yet its name must still appear in the type record of "shared".
  shared->type.object = object("point", 8, {{"x", 0, 4}}, false);
  global("second", originOwn, 0, 12);
  // Offset 8 with sites 2 and 10, the low halves of the first and third longwords, which the
  // writer has to patch.
  Variable* counter = global("counter", originOwn, 0, 8, {2, 10});
  counter->initKind = 7;

  // Starts from an empty list so that just the two sites added here can appear. Each is put in
  // front, giving 20, 16.
  codeState.dataRefList = nullptr;
  for (int32_t site : {16, 20}) {
    DataRef* d = newRecord<DataRef>();
    d->site = site;
    d->next = codeState.dataRefList;
    codeState.dataRefList = d;
  }
  addReloc(24);
  addReloc(28);
  // The reference hangs on the last of three functions. The expected index 2 therefore tests the
  // position in the table, and the two without references must be skipped.
  for (int i = 0; i < 3; ++i) codeState.m68kBuiltinTable.push_back(newRecord<BuiltinFunction>());
  addLabelRef(codeState.m68kBuiltinTable[2], 4, refPcRel32);
  for (auto [line, offset] : {std::pair{1, 0}, std::pair{3, 8}}) {
    LineDebugEntry* e = newRecord<LineDebugEntry>();
    e->line = line;
    e->offset = offset;
    e->next = codeState.lineDebugList;
    codeState.lineDebugList = e;
  }
  // The size and the buffer are set together: 8 bytes make the two longwords counted below, the
  // second being 0x05060708.
  parseState.dataBufSize = 8;
  codeState.dataBuf = {1, 2, 3, 4, 5, 6, 7, 8};
  codeState.moduleInitLabel = newLabel();
  codeState.moduleInitLabel->position = 20;

  std::vector<uint8_t> image = writeAndCheck();
  ModuleContents c = decoded(image);
  EXPECT_EQ(c.cpu, 0);
  ASSERT_TRUE(c.hasCode());
  EXPECT_EQ(c.codeBytes, 32u);
  // The private global's fields now hold its offset inside the module's
  // globals; the rest of the code is copied as it stands.
  const uint8_t* codeBytes = image.data() + c.codeAt;
  // Bytes 2 and 3 now hold the offset 8 and the upper half stays 0x1111. The longword at 4 has no
  // site and must be unchanged.
  EXPECT_EQ(getBe32(codeBytes), 0x11110008u);
  EXPECT_EQ(getBe32(codeBytes + 8), 0x11110008u);
  EXPECT_EQ(getBe32(codeBytes + 4), 0x11110001u);
  EXPECT_EQ(getBe32(codeBytes + 28), 0xFF020301u);

  ASSERT_EQ(c.globals.size(), 2u);  // globalList order: counter, second
  EXPECT_EQ(c.globals[0].sites, (std::vector<uint32_t>{2, 10}));
  EXPECT_TRUE(c.globals[1].sites.empty());
  EXPECT_EQ(c.section(SectionId::Globals).word2, 8u);

  std::vector<std::string> refNames;
  for (const GlobalRefEntry& g : c.globalRefs) refNames.push_back(std::string(c.name(g.name)));
  // Reverse order of creation. "stdout" and "unused" are missing because nothing refers to them,
  // while "dosbase" is kept without a site.
  EXPECT_EQ(refNames, (std::vector<std::string>{"shared", "dosbase", "other"}));
  EXPECT_EQ(c.globalRefs[2].sites, (std::vector<uint32_t>{14}));
  EXPECT_EQ(c.globalRefs[0].size, 4);
  ASSERT_EQ(c.globalTypes.size(), 1u);
  EXPECT_EQ(c.name(c.globalTypes[0].name), "shared");
  EXPECT_EQ(c.globalTypes[0].elementType, 255);
  EXPECT_EQ(c.name(c.globalTypes[0].objectName), "point");

  EXPECT_EQ(c.dataRefs, (std::vector<uint32_t>{20, 16}));
  EXPECT_EQ(c.reloc32, (std::vector<uint32_t>{28, 24}));
  // One entry for three table functions, since two have no references.
  ASSERT_EQ(c.builtinRefs.size(), 1u);
  EXPECT_EQ(c.builtinRefs[0].index, 2u);
  EXPECT_EQ(c.builtinRefs[0].sites, (std::vector<uint32_t>{4}));
  EXPECT_EQ(c.section(SectionId::BuiltinRefs).word2, 0u);
  ASSERT_EQ(c.lineDebug.size(), 2u);  // source order
  EXPECT_EQ(c.lineDebug[0].line, 1u);
  EXPECT_EQ(c.lineDebug[1].codeOffset, 8u);
  ASSERT_EQ(c.section(SectionId::GlobInit).count, 2u);
  EXPECT_EQ(getBe32(image.data() + c.section(SectionId::GlobInit).entries() + 4), 0x05060708u);
  ASSERT_TRUE(c.section(SectionId::InitCode).present());
  EXPECT_EQ(c.section(SectionId::InitCode).word2, 20u);
  // No global array bytes were set, so the count is 0 although the section exists for the routine
  // at offset 20.
  EXPECT_EQ(c.section(SectionId::InitCode).count, 0u);

  // A program that loads the module places the named globals by name.
  loadInNextRun();
  ASSERT_EQ(output, "");
  for (const char* g : {"shared", "dosbase", "other"}) {
    SCOPED_TRACE(g);
    ASSERT_NE(variable(g), nullptr);
    // Whatever their origin when written, own global, library base or foreign, the loading program
    // sees all three as belonging to a module.
    EXPECT_EQ(variable(g)->origin, originModule);
  }
  EXPECT_EQ(variable("unused"), nullptr);
  EXPECT_EQ(variable("stdout"), nullptr);
}

// Each case has an init label and a line entry, so the presence of those records alone must not
// bring the sections into the file.
TEST_F(ModuleWriter, SectionsThatNeedCodeOrContentStayOut) {
  struct Case {
    const char* what;
    size_t codeLongs;
    int32_t arrayBytes;
    bool privateInit;
    bool initCode;
    uint8_t exported = 0;       // the global travels by name
    uint8_t origin = originOwn;
  } cases[] = {
      {"no code", 0, 16, true, false},
      {"only an end word", 1, 16, true, false},
      {"code, nothing to initialise", 4, 0, false, false},
      {"code and global arrays", 4, 16, false, true},
      {"code and an initial value", 4, 0, true, true},
      // The program places an exported global; only the module's routine
      // gives it the value it was declared with.
      {"code and an exported initial value", 4, 0, true, true, 1},
      {"code and an exported global without value", 4, 0, false, false, 1},
      {"code and a global of another module", 4, 0, true, false, 1, originModule},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears what the previous case left behind; otherwise its globals and code would count for
    // this one.
    nextRun();
    options.lineDebug = true;
    if (k.codeLongs) code(k.codeLongs);
    codeState.globalArrayBytes = k.arrayBytes;
    // The foreign global gets a site so that it counts as used, and the initial value is set
    // afterwards on the returned record.
    global("g", k.origin, k.exported, 0, k.origin == originModule ? std::vector<int32_t>{4} : std::vector<int32_t>{})->initKind = k.privateInit ? 7 : 0;
    codeState.moduleInitLabel = newLabel();
    LineDebugEntry* line = newRecord<LineDebugEntry>();
    line->line = 1;
    codeState.lineDebugList = line;
    ModuleContents c = decoded(writeAndCheck());
    // A single longword counts as no code, because it is just the end word. Code needs at least
    // two.
    EXPECT_EQ(c.hasCode(), k.codeLongs > 1);
    EXPECT_EQ(c.section(SectionId::LineDebug).present(), k.codeLongs > 1);
    // None of the cases fills the data buffer, so this section has to be absent even where code
    // exists.
    EXPECT_FALSE(c.section(SectionId::GlobInit).present());
    EXPECT_FALSE(c.section(SectionId::Procs).present());
    EXPECT_EQ(c.section(SectionId::InitCode).present(), k.initCode);
    if (k.initCode) {
      // The count is in longwords: 16 array bytes give 4, and a case that only has an initial
      // value gives 0.
      EXPECT_EQ(c.section(SectionId::InitCode).count, static_cast<uint32_t>(k.arrayBytes / 4));
    }
  }
}

// Writes three small modules to disk, loads them, plants references to their symbols and checks
// which of them the output names. A module or symbol without references must leave no entry.
TEST_F(ModuleWriter, ReferencesIntoUsedModules) {
  // Two used modules, loaded while compiling this one (their symbols stay
  // unplaced), and a third whose symbols this module never uses.
  std::string d = moduleDir();
  names.moduleDirList = {d};
  names.sourceName = d + "main.e";
  options.moduleMode = true;
  ModuleBuilder used;
  used.addProc("helper", 0, {{"a"}, {"b"}});
  used.addLabel("table", 8);
  ModuleBuilder::Object base;
  base.name = "base";
  base.size = 4;
  ModuleBuilder::Method run;
  run.name = "run";
  run.codeOffset = 4;
  base.methods = {run};
  used.addObject(base);
  used.code.assign(16, 0x4E);
  writeFile(d + "used.m", used.build());
  // This file holds only a constant. No reference is made to it, so the output must list two
  // modules, not three.
  writeFile(d + "rel.m", constModule("unusedconst", 1));
  // Despite its variable name this builder is written as near.m, the module that is loaded with
  // the star.
  ModuleBuilder rel;
  rel.addLabel("start", 0);
  rel.code.assign(8, 0x4E);
  writeFile(d + "near.m", rel.build());
  loadModule("used");
  loadModule("rel");
  // The star marks the module as relative: its entry is expected to hold "near.m" alone, while
  // "used" is recorded with its directory.
  loadModule("*near");

  addLabelRef(static_cast<Label*>(static_cast<LabelRecord*>(meaning("helper"))), 4, refPcRel32);
  // Added after the one at 4 and therefore first in the chain, which gives the expected order 12,
  // 4.
  addLabelRef(static_cast<Label*>(static_cast<LabelRecord*>(meaning("helper"))), 12, refAbsolute32);
  auto* baseObject = static_cast<ObjectDef*>(getHLN("base")->ident2);
  ObjectInheritRef* inherit = newRecord<ObjectInheritRef>();
  inherit->type = kObjectInheritRefType;
  inherit->childName = name("derived");
  inherit->next = baseObject->refs;
  // Links the record in front of the object's references, as happens when a class inherits from
  // it. The writer must turn it into a reference that carries a name instead of a code site.
  baseObject->refs = inherit;
  addLabelRef(static_cast<Label*>(static_cast<LabelRecord*>(meaning("start"))), 0, refPpcBranch);
  // 16 bytes, so the sites 0, 4 and 12 each have a whole longword.
  code(4);

  ModuleContents c = decoded(writeAndCheck("out"));
  ASSERT_EQ(c.moduleRefs.size(), 2u);
  const ModuleRefEntry& u = c.moduleRefs[0];
  EXPECT_FALSE(u.relative());
  EXPECT_EQ(c.name(u.nameOffset()), d + "used.m");
  // The symbol chain runs newest first: the procedure (read after the
  // objects), then the object; the unused label is left out.
  ASSERT_EQ(u.symbols.size(), 2u);
  EXPECT_EQ(c.name(u.symbols[0].name), "helper");
  EXPECT_EQ(u.symbols[0].subKind, 1);
  EXPECT_EQ(u.symbols[0].argCount, 2);
  // The top byte is the kind and the rest the site: absolute is 2, giving 0x0200000C, and the
  // 32-bit PC-relative kind is 0, leaving a plain 4.
  EXPECT_EQ(u.symbols[0].refs, (std::vector<uint32_t>{(2u << 24) | 12, 4}));
  EXPECT_EQ(c.name(u.symbols[1].name), "base");
  EXPECT_EQ(u.symbols[1].subKind, 2);
  ASSERT_EQ(u.symbols[1].refs.size(), 1u);
  EXPECT_EQ(u.symbols[1].refs[0] >> 24, 4u);
  // For kind 4 the low 24 bits are an offset into the string text, so they have to be masked out
  // before the lookup.
  EXPECT_EQ(c.name(u.symbols[1].refs[0] & 0xFFFFFF), "derived");
  const ModuleRefEntry& n = c.moduleRefs[1];
  EXPECT_TRUE(n.relative());
  EXPECT_EQ(c.name(n.nameOffset()), "near.m");
  ASSERT_EQ(n.symbols.size(), 1u);
  // Kind 1, the branch, at site 0.
  EXPECT_EQ(n.symbols[0].refs, (std::vector<uint32_t>{1u << 24}));
}

// A 16-bit displacement cannot reach another module's code, and the
// linker knows no such reference: the module is refused when written.
TEST_F(ModuleWriter, ShortReferenceToAnotherModuleIsRefused) {
  std::string d = moduleDir();
  names.moduleDirList = {d};
  names.sourceName = d + "main.e";
  options.moduleMode = true;
  ModuleBuilder used;
  used.addProc("helper", 0, {});
  used.code.assign(8, 0x4E);
  writeFile(d + "used.m", used.build());
  loadModule("used");
  for (int32_t type : {refPcRel16, refPpcBc}) {
    Label* helper = static_cast<LabelRecord*>(meaning("helper"));
    // Drops the reference of the previous round, so that each type is refused on its own account.
    helper->refs = nullptr;
    addLabelRef(helper, 2, type);
    code(4);
    // The message is compared whole, so the text of the first round must be gone before the
    // second.
    output.clear();
    // Both are needed: the exception shows that writing stopped, and the output shows that it
    // stopped for this reason and names the symbol.
    EXPECT_EQ(failure([] { writeModule(); }).id, makeId("ERR")) << type;
    EXPECT_EQ(output, "ERROR: 16-bit PC-relative reference to a symbol of another module \"helper\"\n") << type;
  }
}

TEST_F(ModuleWriter, VariableDebugRecords) {
  // Compiles the same single global with and without the option and returns where the Globals
  // section lands. The section itself is absent both times, so a difference can only come from
  // reserved room.
  auto globalsOffset = [this](bool varDebug) {
    nextRun();
    options.varDebug = varDebug;
    global("g", originOwn, 0);
    ModuleContents c = decoded(writeAndCheck());
    EXPECT_FALSE(c.section(SectionId::VarDebug).present());
    return c.section(SectionId::Globals).offset;
  };
  // With nothing to describe the header still takes room.
  EXPECT_EQ(globalsOffset(true), globalsOffset(false) + 12);

  nextRun();
  options.varDebug = true;
  Variable* a = arg("count", 0, 1, 8);
  // Places this local in memory, at offset 8 from register 13. Its record must give exactly that
  // pair.
  a->baseRegister = 13;
  a->offset = 8;
  proc("walk", {a});
  ObjectDef* o = object("list", 4, {{"head", 0, 4}});
  Procedure* m = method(o, "size", 0);
  methods(o, 0, {m});
  Variable* r = arg("n");
  // Kept in a register instead: the record is expected to show register 3 and offset -1 for no
  // place in memory.
  r->operandKind = static_cast<uint8_t>(kTestDREG);
  r->operand = 3;
  // Puts the variable at the head of the method's locals, where the writer finds it.
  r->nextLocal = m->locals;
  m->locals = r;
  global("quiet", originOwn, 0);                      // weight 0: no record
  Variable* g = global("used", originOwn, 0, 4);
  // A nonzero weight is what earns a global its record; "quiet" stays at 0 and is skipped.
  g->weight = 1;
  g->type.object = o;
  g->type.esize = 255;
  global("far", originModule, 1)->weight = 2;
  code(4);
  ModuleContents c = decoded(writeAndCheck());
  // Locals of the procedure and of the method, then the globals newest first: "count", "n", "far",
  // "used".
  ASSERT_EQ(c.varDebug.size(), 4u);
  auto text = [&](uint32_t offset) { return std::string(c.name(offset)); };
  const VarDebugEntry& local = c.varDebug[0];
  EXPECT_EQ(text(local.name), "count");
  EXPECT_EQ(text(local.owner), "walk");
  // Zero tells a plain procedure from a method, whose record names the object as well.
  EXPECT_EQ(local.ownerObject, 0u);
  EXPECT_EQ(local.kind, 4);
  EXPECT_EQ(local.reg, 13);
  EXPECT_EQ(local.offset, 8);
  const VarDebugEntry& inMethod = c.varDebug[1];
  EXPECT_EQ(text(inMethod.name), "n");
  EXPECT_EQ(text(inMethod.owner), "size");
  EXPECT_EQ(text(inMethod.ownerObject), "list");
  EXPECT_EQ(inMethod.reg, 3);
  EXPECT_EQ(inMethod.offset, -1);
  EXPECT_EQ(text(c.varDebug[2].name), "far");
  // Kind 2 is a global of another module; the module's own "used" has kind 1 and also an offset.
  EXPECT_EQ(c.varDebug[2].kind, 2);
  EXPECT_EQ(text(c.varDebug[3].name), "used");
  EXPECT_EQ(c.varDebug[3].kind, 1);
  EXPECT_EQ(c.varDebug[3].offset, 4);
  EXPECT_EQ(text(c.varDebug[3].typeName), "list");
}

TEST_F(ModuleWriter, NamesBeyondTheStringRoomRaiseObuf) {
  // The room is 2 x identTextSize + 1000 bytes; "---" takes the first 4.
  struct Case {
    // 4 + 995 + 1 for the terminator is exactly 1000 and fits; 996 makes 1001 and does not.
    size_t length;
    bool fits;
  } cases[] = {{995, true}, {996, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    nextRun();
    std::string longName(k.length, 'n');
    Constant* c = constant("short", 1);
    // The record borrows the string's buffer, so longName has to live until writeModule has
    // returned.
    c->name = longName.c_str();
    // Set after the constant was created, so that names already entered do not widen the room: 2 x
    // 0 + 1000.
    identTable.identTextSize = 0;
    QelException e = failure([] { writeModule(); });
    // A run that throws nothing is expected to leave an id whose text is empty.
    EXPECT_EQ(idText(e.id), k.fits ? "" : "OBUF");
  }
}

// Two bits per position, the first position lowest: DREG is 0, FREG 1, VREG 2 and kind 14 is 3.
// The third case gives 0 + (2 << 2) + (3 << 4) + (1 << 6) = 0x78.
TEST_F(ModuleWriter, ReturnKindCodes) {
  struct Case {
    Kinds kinds;
    int code;  // -1: refused
    const char* message;
  } cases[] = {
      {{kTestDREG, kTestDREG, kTestDREG, kTestDREG}, 0x00, ""},
      {{kTestFREG, kTestDREG, kTestDREG, kTestDREG}, 0x01, ""},
      {{kTestDREG, kTestVREG, 14, kTestFREG}, 0x78, ""},
      {{99, kTestDREG, kTestDREG, kTestDREG}, -1, "INTERNAL ERROR: mret2return 0 t=? \n"},
      {{kTestDREG, kTestDREG, kTestDREG, 2}, -1, "INTERNAL ERROR: mret2return 3 t=? \n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    output.clear();
    mret r{};
    for (int i = 0; i < 4; ++i) r.kinds[i] = k.kinds[static_cast<size_t>(i)];
    // Keeps this value when the call throws, because the assignment is then not reached; the
    // refused cases expect it.
    int code = -1;
    QelException e = failure([&] { code = mret2return(r); });
    EXPECT_EQ(code, k.code);
    // The digit in the message is the position of the bad kind: 0 for the 99 in front, 3 for the 2
    // at the end.
    EXPECT_EQ(output, k.message);
    if (k.code < 0) {
      EXPECT_EQ(idText(e.id), "ERR");
    }
  }
  // A procedure with a return kind that is none of the four stops the writer.
  output.clear();
  // The bad kind 7 is in the second position, so the message must say 1. This shows that the
  // writer uses the same conversion for exported procedures.
  proc("bad", {}, 0, true, 0, {kTestDREG, 7, kTestDREG, kTestDREG});
  EXPECT_EQ(idText(failure([] { writeModule(); }).id), "ERR");
  EXPECT_EQ(output, "INTERNAL ERROR: mret2return 1 t=? \n");
}

}  // namespace
}  // namespace qeltest

namespace qeltest {
namespace {

using namespace qel;

// OPT EXPORT through the parser: every declaration travels, the globals by
// name; constants keep their declaration order.
TEST_F(ModuleWriter, ExportAllFromParsedSource) {
  qeltest::resetParser();
  setBackEndKinds();
  options.moduleMode = true;
  qeltest::ParseRun run = qeltest::parseSource(
      "OPT EXPORT\nCONST FIRST=1, SECOND=2\nENUM THIRD=3\nOBJECT pt\n  x, y\nENDOBJECT\nDEF g, h:PTR TO pt");
  // Stops here with the parser's output as the reason, since the steps below need a complete
  // parse.
  ASSERT_FALSE(run.failed) << run.output;
  // The parser alone does not finish the compile. Method tables and global offsets are set up
  // before writing, by hand in this test.
  buildMethodTables();
  allocateGlobals();
  ModuleContents c = decoded(writeAndCheck());
  std::vector<std::string> consts;
  for (const ConstEntry& k : c.consts) consts.push_back(std::string(c.name(k.name)));
  EXPECT_EQ(consts, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  ASSERT_EQ(c.objects.size(), 1u);
  EXPECT_EQ(c.objects[0].members.size(), 2u);
  std::vector<std::string> globals;
  for (const GlobalRefEntry& g : c.globalRefs) globals.push_back(std::string(c.name(g.name)));
  // The globals come out newest first, unlike the constants, which are expected in source order.
  EXPECT_EQ(globals, (std::vector<std::string>{"h", "g"}));
  // With every global exported, none is left to be placed by offset within the module.
  EXPECT_FALSE(c.section(SectionId::Globals).present());
  // Only "h" has an object type to record; "g" is plain and gets no entry.
  ASSERT_EQ(c.globalTypes.size(), 1u);
  EXPECT_EQ(c.name(c.globalTypes[0].objectName), "pt");
}

}  // namespace
}  // namespace qeltest
