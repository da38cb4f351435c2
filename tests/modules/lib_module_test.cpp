// The interface module of a LIBRARY: its layout, the names it gives, the
// slots it leaves out, and what a later compile reads from it.
#include <cstring>

#include "modules/writer_fixture.h"

namespace qeltest {
namespace {

using namespace qel;

using LibModule = WriterTest;

// One slot of the function table: a procedure's entry, or a reserved slot
// when procName is null. Slot i has the vector offset -30 - 6i (+2 SysV).
LibEntry* slot(const char* procName, bool sysv = false) {
  int32_t i = libraryState.libEntryCount++;
  LibEntry* e = newRecord<LibEntry>();
  e->sysv = sysv ? 1 : 0;
  e->lvo = static_cast<int16_t>(-30 - 6 * i + (sysv ? 2 : 0));
  e->baseRegister = sysv ? 12 : 0;
  if (procName) {
    e->hln = getHLN(procName);
    e->name = e->hln->name;
  }
  libraryState.libEntryTable[static_cast<size_t>(i)] = e;
  return e;
}

TEST_F(LibModule, LayoutIsByteExact) {
  options.target = targetMorphOS;
  options.cpu = cpuPPC;
  options.osVersion = 50;
  libraryState.libName = "my.library";
  proc("open", {arg("n")});
  LibEntry* e = slot("open");
  e->argCount = 1;
  e->argRegs[0] = {1, 2};  // A2
  std::vector<uint8_t> image = makeLibModule();

  // Header, library section at 160, the definition at 172, its function at
  // 184, the strings right behind: "---", "mybase", "Open", "n".
  std::vector<uint8_t> expected(248, 0);
  uint8_t* p = expected.data();
  std::memcpy(p + 8, "QELM", 4);
  putBe16(p + 0x12, 160);
  putBe32(p + 0x34, 248);
  putBe16(p + 0x3E, 1);
  putBe32(p + 0x4C, 3);
  putBe32(p + 0x50, 216);
  putBe32(p + 0x58, 160);
  putBe32(p + 164, 1);
  putBe32(p + 172, 4);    // "mybase"
  putBe32(p + 176, 44);   // definition size: 12 + 32
  putBe16(p + 180, 1);
  putBe16(p + 186, 32);   // entry size: 24 + 8
  putBe32(p + 188, 11);   // "Open"
  p[192] = 1;
  putBe16(p + 194, static_cast<uint16_t>(-30));
  putBe32(p + 208, 16);   // "n"
  p[213] = 1;
  putBe16(p + 214, 2);
  putBe32(p + 220, 4);
  putBe32(p + 224, 18);
  std::memcpy(p + 228, "---\0mybase\0Open\0n", 18);
  setModuleChecksum(expected);
  setModuleChecksum(image);
  EXPECT_EQ(image, expected);
}

TEST_F(LibModule, BaseVariableAndFunctionNames) {
  struct Case {
    std::string libName, baseName;
    const char* procName;
    const char* functionName;
  } cases[] = {
      {"mylib.library", "mylibbase", "doThing", "DoThing"},
      {"plain", "plainbase", "Already", "Already"},
      {"two.dots.library", "twobase", "_under", "_under"},
      {std::string(300, 'x'), std::string(200, 'x'), "x1", "X1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.baseName);
    nextRun();
    libraryState.libName = k.libName;
    proc(k.procName);
    slot(k.procName);
    ModuleContents c = keepAndDecode(makeLibModule());
    ASSERT_EQ(c.libraries.size(), 1u);
    EXPECT_EQ(c.name(c.libraries[0].baseName), k.baseName);
    ASSERT_EQ(c.libraries[0].functions.size(), 1u);
    EXPECT_EQ(c.name(c.libraries[0].functions[0].name), k.functionName);
    // The procedure keeps its own name.
    EXPECT_STREQ(static_cast<Procedure*>(meaning(k.procName))->name, k.procName);
  }
}

TEST_F(LibModule, ReservedSlotsAreLeftOutButCounted) {
  libraryState.libName = "gaps.library";
  proc("first");
  proc("third", {arg("a"), arg("b")});
  slot("first");
  slot(nullptr);
  LibEntry* third = slot("third", true);
  third->argCount = 2;
  third->returnClass = 1;
  third->argRegs[0] = {0, 3};  // SysV: location kind 0, r3
  third->argRegs[1] = {1, 8};  // a stack slot at 8
  ModuleContents c = keepAndDecode(makeLibModule());
  EXPECT_FALSE(c.hasCode());
  EXPECT_EQ(c.cpu, 0);
  ASSERT_EQ(c.libraries.size(), 1u);
  const std::vector<LibFunctionEntry>& f = c.libraries[0].functions;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].lvo, -30);
  EXPECT_EQ(f[0].convention, 0);
  EXPECT_EQ(f[1].lvo, -40);
  EXPECT_EQ(f[1].convention, 1);
  EXPECT_EQ(f[1].baseSelector, 12);
  EXPECT_EQ(f[1].returnKind, 1);
  ASSERT_EQ(f[1].args.size(), 2u);
  EXPECT_EQ(c.name(f[1].args[1].name), "b");
  EXPECT_EQ(f[1].args[1].regKind, 1);
  EXPECT_EQ(f[1].args[1].reg, 8);
}

TEST_F(LibModule, LibraryWithoutFunctions) {
  libraryState.libName = "empty.library";
  slot(nullptr);
  ModuleContents c = keepAndDecode(makeLibModule());
  ASSERT_EQ(c.libraries.size(), 1u);
  EXPECT_EQ(c.name(c.libraries[0].baseName), "emptybase");
  EXPECT_TRUE(c.libraries[0].functions.empty());
}

TEST_F(LibModule, ALaterCompileCallsTheLibrary) {
  options.cpu = cpu68k;
  options.target = targetAmigaOS;
  libraryState.libName = "tools.library";
  proc("mix", {arg("a"), arg("b")});
  LibEntry* e = slot("mix");
  e->argCount = 2;
  e->argRegs[0] = {0, 0};  // D0
  e->argRegs[1] = {1, 1};  // A1
  std::vector<uint8_t> image = makeLibModule();
  setModuleChecksum(image);
  writeFile(moduleDir() + "tools.m", image);

  // Another target and CPU: a module without code never warns.
  nextRun();
  output.clear();
  options.cpu = cpuPPC;
  options.target = targetMorphOS;
  names.moduleDirList = {moduleDir()};
  loadModule("tools");
  EXPECT_EQ(output, "");
  EXPECT_TRUE(warnings().empty());
  IdentRecord* base = meaning("toolsbase");
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->kind, kindVariable);
  EXPECT_EQ(static_cast<Variable*>(base)->origin, originLibraryBase);
  IdentRecord* fn = meaning("Mix");
  ASSERT_NE(fn, nullptr);
  ASSERT_EQ(fn->kind, kindLibFunction);
  auto* f = static_cast<LibFunction*>(fn);
  EXPECT_EQ(f->offset, -30);
  EXPECT_EQ(f->baseName, getHLN("toolsbase"));
  ASSERT_EQ(f->argCount, 2);
  EXPECT_EQ(f->args[1].argClass, 1);
  EXPECT_EQ(f->args[1].location, 1);
}

}  // namespace
}  // namespace qeltest
