// Loading modules: the checks and warnings, placing code, globals and static
// data, the modules used by modules, and the target and default modules.
#include "modules/loading_fixture.h"
#include "parser/parse_fixture.h"
#include "target/target.h"

namespace qeltest {
namespace {

using namespace qel;

using ModuleLoading = LoadingTest;

// Replaces whatever code the builder holds with the given number of longwords, the end word
// included: 4 gives 12 filler bytes and 4 for the end word. The count must be at least 1, as 0
// would wrap the unsigned subtraction.
std::vector<uint8_t> withCode(ModuleBuilder& b, size_t longs = 4) {
  b.code.assign(4 * (longs - 1), 0x4E);
  b.code.insert(b.code.end(), std::begin(moduleEndWord), std::end(moduleEndWord));
  return b.build();
}

// Each case differs from the compile's settings in one respect and is loaded twice, with and
// without code. A module that only declares things fits any CPU, target or OS version, so those
// three checks stay silent for it.
TEST_F(ModuleLoading, ChecksWarnOnlyForModulesWithCode) {
  struct Case {
    const char* what;
    int16_t cpu;
    int32_t target;
    int16_t osVersion;
    std::vector<uint32_t> extension;
    const char* warning;  // with code; without code none but the extension's
  } cases[] = {
      {"cpu", cpuPPC, 0, 0, {}, "module is compiled for different target"},
      {"target", cpuAny, targetAmigaOS4, 0, {}, "module is compiled for different target"},
      {"os version", cpuAny, 0, 50, {}, "module has higher OS version"},
      {"header extension", cpuAny, 0, 0, {0, 5, 6}, "module might need newer version of QEL"},
  };
  for (const Case& c : cases) {
    for (bool code : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (code ? " with code" : " without code"));
      nextRun();
      options.cpu = cpu68k;
      options.target = targetAmigaOS;
      options.osVersion = 40;
      std::string d = dir("m");
      names.moduleDirList = {d};
      ModuleBuilder b;
      b.cpu = c.cpu;
      b.target = c.target;
      b.osVersion = c.osVersion;
      b.headerExtension = c.extension;
      // The builder needs the header size to match the extension: three words add 12 bytes.
      if (!c.extension.empty()) b.headerSize = static_cast<int16_t>(moduleHeaderSize + 4 * c.extension.size());
      writeFile(d + "w.m", code ? withCode(b) : b.build());
      loadModule("w");
      std::vector<std::string> expected;
      std::string text = std::string(c.warning) + " \"" + d + "w.m\"";
      // The extension is tested first because its warning appears with or without code. Of {0, 5,
      // 6} two words are non-zero, hence the count of 2.
      if (!c.extension.empty())
        expected = {text + " x2"};  // one per non-zero longword, counted
      else if (code)
        expected = {text};
      EXPECT_EQ(warnings(), expected);
      // The module's OS version is recorded even where no warning is given for it.
      EXPECT_EQ(moduleState.moduleOsVersion, c.osVersion);
    }
  }
}

TEST_F(ModuleLoading, TooOldFormatIsACompileError) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  ModuleBuilder b;
  // The builder writes format version 1 by default, so 0 is the nearest version that is too old.
  b.formatVersion = 0;
  writeFile(d + "old.m", b.build());
  EXPECT_EQ(idText(failure([] { loadModule("old"); }).id), "ERR");
  EXPECT_EQ(output, "ERROR: too old moduleformat \"" + d + "old.m\"\n");
}

TEST_F(ModuleLoading, CodeGlobalsAndStaticDataArePlacedInLoadOrder) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  // Starting at 8 instead of 0 makes a position that lacks the origin show up as a wrong number.
  codeState.codeOrigin = 8;
  ModuleBuilder a;
  a.stackNeed = 100;
  a.addProc("first", 4, {});
  a.addGlobal(12, {});
  a.addGlobInit(1);
  a.addGlobInit(2);
  writeFile(d + "a.m", withCode(a, 4));
  ModuleBuilder b;
  b.stackNeed = 20;
  b.addLabel("second", 8);
  b.addGlobInit(3);
  writeFile(d + "b.m", withCode(b, 6));
  loadModule("a");
  loadModule("b");
  ASSERT_EQ(moduleState.moduleList.size(), 2u);
  LoadedModule* ma = moduleState.moduleList[0];
  LoadedModule* mb = moduleState.moduleList[1];
  EXPECT_EQ(ma->codeBase, 8);
  // Module a takes 4 longwords, 16 bytes, and b takes 6, 24 bytes, so b starts at 24 and the next
  // free position is 48.
  EXPECT_EQ(mb->codeBase, 8 + 16);
  EXPECT_EQ(codeState.codeOrigin, 8 + 16 + 24);
  EXPECT_EQ(ma->globalsBase, 0);
  EXPECT_EQ(codeState.globalDataSize, 12);
  EXPECT_EQ(ma->staticDataBase, 0);
  // Each static data entry takes four bytes: the two of a fill 0 to 7, b's single one starts at 8,
  // and the total is 12.
  EXPECT_EQ(mb->staticDataBase, 8);
  EXPECT_EQ(moduleState.staticDataBase, 12);
  // Stack needs add up over the modules, 100 + 20.
  EXPECT_EQ(codeState.stackSize, 120);
  auto* first = static_cast<Procedure*>(meaning("first"));
  auto* second = static_cast<NamedLabel*>(meaning("second"));
  // A symbol's position is its offset in the module plus the module's code base, so 12 here and 32
  // for the second.
  EXPECT_EQ(first->position, 8 + 4);
  EXPECT_EQ(second->position, 8 + 16 + 8);
  EXPECT_EQ(ma->info.symbols, first);
  EXPECT_EQ(mb->info.symbols, second);
}

TEST_F(ModuleLoading, GlobalSectionWithoutByteCountReservesFourBytesEach) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  ModuleBuilder a;
  a.addGlobal(0, {});
  a.addGlobal(0, {});
  a.addGlobal(0, {});
  writeFile(d + "a.m", withCode(a));
  loadModule("a");
  // Three globals with a byte count of 0 take 3 * 4 = 12 bytes.
  EXPECT_EQ(codeState.globalDataSize, 12);
}

// In module mode a loaded module is only a source of declarations. The procedure is known but has
// position 0, and neither the code origin nor the global data size moves.
TEST_F(ModuleLoading, ModuleModeEntersDeclarationsOnly) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  options.moduleMode = true;
  codeState.codeOrigin = 8;
  ModuleBuilder a;
  a.addProc("p", 4, {});
  a.addGlobal(8, {});
  a.addGlobalRef("shared", 4, 0, {});
  writeFile(d + "a.m", withCode(a));
  loadModule("a");
  EXPECT_EQ(static_cast<Procedure*>(meaning("p"))->position, 0);
  EXPECT_EQ(codeState.codeOrigin, 8);
  EXPECT_EQ(codeState.globalDataSize, 0);
  auto* shared = static_cast<Variable*>(meaning("shared"));
  // Besides being exported, the variable is marked as a global of a module, since its storage is
  // not laid out in this compile.
  EXPECT_EQ(shared->moduleGlobal, 1);
  EXPECT_EQ(shared->exported, 1);
  loadModuleDependencies();
  // The dependency step returns without even setting its done flag, as there is no code to link.
  EXPECT_FALSE(options.dependenciesLoaded);
}

// Both modules hold code, but the two skips are folded into one warning with a count. Constants
// need no code, so they are still entered, while the procedures stay unknown.
TEST_F(ModuleLoading, LinkObjectModeSkipsCodeWithOneWarning) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  options.linkObjectMode = true;
  for (const char* name : {"a", "b"}) {
    ModuleBuilder b;
    b.addConst(std::string("K_") + name, 1);
    b.addProc(std::string("p_") + name, 4, {});
    writeFile(d + name + ".m", withCode(b));
    loadModule(name);
  }
  EXPECT_NE(meaning("K_a"), nullptr);
  EXPECT_EQ(meaning("p_a"), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{"code from module(s) skipped due to LINKOBJECT mode    x2"});
  EXPECT_EQ(codeState.codeOrigin, 0);
}

TEST_F(ModuleLoading, GlobalsByNameAndTheirOffsets) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  codeState.regGlobals = 13;
  ModuleBuilder a;
  a.addGlobal(8, {});
  a.addGlobalRef("counter", 4, 0, {});
  a.addGlobalRef("wide", 8, 2, {});
  // A size of 0 is read as 4 with flags 4, unlike the explicit sizes of the other references.
  a.addGlobalRef("old", 0, 0, {});
  a.addGlobalRef("shape", 4, 0, {});
  // The type entry names an object that the builder only gets further down; the variable's type
  // must still end up pointing at that object's record.
  a.addGlobalType("shape", 255, "point");
  a.addGlobalType("counter", 2);
  ModuleBuilder::Object point;
  point.name = "point";
  point.size = 4;
  a.addObject(point);
  writeFile(d + "a.m", withCode(a));
  loadModule("a");

  auto* counter = static_cast<Variable*>(meaning("counter"));
  auto* wide = static_cast<Variable*>(meaning("wide"));
  auto* old = static_cast<Variable*>(meaning("old"));
  auto* shape = static_cast<Variable*>(meaning("shape"));
  EXPECT_EQ(counter->origin, originModule);
  EXPECT_EQ(counter->exported, 1);
  // The operand kind depends on the type: the 4-byte counter gets 6, while the 8-byte variable
  // with flags 2 gets 11.
  EXPECT_EQ(counter->operandKind, 6);
  EXPECT_EQ(counter->type.esize, 2);
  EXPECT_EQ(wide->type.size, 8);
  EXPECT_EQ(wide->type.flags, 2);
  EXPECT_EQ(wide->operandKind, 11);
  EXPECT_EQ(old->type.size, 4);
  EXPECT_EQ(old->type.flags, 4);
  EXPECT_EQ(shape->type.esize, 255);
  EXPECT_EQ(shape->type.object, getHLN("point")->ident2);

  // The module's private globals come first, then globalList from its head.
  allocateGlobals();
  // New globals go to the head of the list, so offsets run in the reverse of the order of the
  // references: after 8 private bytes shape is at 8, old at 12, wide at 16 with 8 bytes, counter
  // at 24, and the end is 28.
  EXPECT_EQ(shape->offset, 8);
  EXPECT_EQ(old->offset, 12);
  EXPECT_EQ(wide->offset, 16);
  EXPECT_EQ(counter->offset, 24);
  EXPECT_EQ(counter->baseRegister, 13);
  EXPECT_EQ(codeState.globalDataSize, 28);
}

// The list is built by hand as own, exported, internal, so one walk meets a variable that needs
// storage and two that must be passed over.
TEST_F(ModuleLoading, InternalGlobalsAndModuleModeExportsGetNoOffset) {
  Variable* internal = newRecord<Variable>();
  internal->origin = originInternal;
  internal->type.size = 4;
  internal->offset = -84;
  Variable* exported = newRecord<Variable>();
  exported->exported = 1;
  exported->type.size = 4;
  Variable* own = newRecord<Variable>();
  own->type.size = 4;
  own->next = exported;
  exported->next = internal;
  parseState.globalList = own;
  options.moduleMode = true;
  allocateGlobals();
  EXPECT_EQ(internal->offset, -84);
  EXPECT_EQ(exported->offset, 0);
  EXPECT_EQ(own->offset, 0);
  // An offset of 0 for own would look the same if it had been skipped; the total of 4 shows that
  // it was placed, and that it was the only one.
  EXPECT_EQ(codeState.globalDataSize, 4);
}

TEST_F(ModuleLoading, UsedModulesAreLinkedOnceInDiscoveryOrder) {
  std::string d = dir("m"), lib = dir("m/lib/sub");
  names.moduleDirList = {d};
  codeState.codeOrigin = 8;
  // main uses a (relative, one directory up) and c (full path); a uses b
  // (relative, same directory) and c; nobody loads them by name.
  ModuleBuilder c;
  c.addProc("cproc", 0, {});
  writeFile(lib + "c.m", withCode(c, 2));
  ModuleBuilder b;
  b.addModuleRef("c.m", true, {});
  ModuleBuilder::Object obj;
  obj.name = "widget";
  obj.size = 8;
  obj.classHeader = {-4, -1, 4, 0};
  obj.methods = {{"paint", 0, 0, 0, 0, 8, {}}, {}};
  b.addObject(obj);
  b.addProc("bproc", 4, {});
  b.addGlobalRef("bglobal", 4, 0, {});
  writeFile(lib + "b.m", withCode(b, 3));
  ModuleBuilder a;
  a.addModuleRef("b.m", true, {});
  a.addModuleRef(lib + "c.m", false, {});
  writeFile(lib + "a.m", withCode(a, 2));
  ModuleBuilder top;
  top.addModuleRef("lib/sub/a.m", true, {});
  top.addModuleRef(lib + "c.m", false, {});
  writeFile(d + "top.m", withCode(top, 2));

  loadModule("top");
  loadModuleDependencies();
  loadModuleDependencies();  // once per compile
  // References are followed depth first: top leads to a, a to b, and b to c. By the time a and top
  // ask for c by full path it is already on the list, so the relative and the full spelling must
  // lead to the same entry.
  ASSERT_EQ(moduleState.moduleList.size(), 4u);
  std::vector<std::string> paths;
  for (LoadedModule* m : moduleState.moduleList) paths.push_back(m->path);
  EXPECT_EQ(paths, (std::vector<std::string>{d + "top.m", d + "lib/sub/a.m", lib + "b.m", lib + "c.m"}));
  LoadedModule* mtop = moduleState.moduleList[0];
  LoadedModule* ma = moduleState.moduleList[1];
  LoadedModule* mb = moduleState.moduleList[2];
  LoadedModule* mc = moduleState.moduleList[3];
  // Each module's references are resolved to loaded modules in the order they were written, and
  // the same record of c serves all three users.
  ASSERT_EQ(mtop->moduleRefCount, 2u);
  EXPECT_EQ(mtop->moduleRefs[0], ma);
  EXPECT_EQ(mtop->moduleRefs[1], mc);
  ASSERT_EQ(ma->moduleRefCount, 2u);
  EXPECT_EQ(ma->moduleRefs[0], mb);
  EXPECT_EQ(ma->moduleRefs[1], mc);
  EXPECT_EQ(mb->moduleRefs[0], mc);
  // A module that is loaded only because another one uses it is marked -1; one loaded by name has
  // 0.
  EXPECT_EQ(ma->info.linkOnly, -1);
  EXPECT_EQ(mtop->info.linkOnly, 0);
  // From an origin of 8, top and a take 8 bytes each and b takes 12, which gives the bases 16, 24
  // and 36.
  EXPECT_EQ(ma->codeBase, 16);
  EXPECT_EQ(mb->codeBase, 24);
  EXPECT_EQ(mc->codeBase, 36);

  // Linked only: their symbols are on the chains, not in the identifier table.
  EXPECT_EQ(meaning("bproc"), nullptr);
  EXPECT_EQ(getHLN("widget")->ident2, nullptr);
  int symbols = 0;
  for (Label* l = mb->info.symbols; l; l = l->next) ++symbols;
  EXPECT_EQ(symbols, 2);  // the object with methods and bproc
  EXPECT_EQ(static_cast<LabelRecord*>(mb->info.symbols)->position, 24 + 4);
  // Globals are the exception to the rule above: they are entered by name even for a module that
  // is only linked, so that references from several modules can meet in one variable, but without
  // the export mark.
  auto* bglobal = static_cast<Variable*>(meaning("bglobal"));
  ASSERT_NE(bglobal, nullptr);
  EXPECT_EQ(bglobal->exported, 0);
}

// Loading happens in two steps. The target module is read first and supplies the internal globals
// object and the list of default module names; the modules on that list are loaded by a separate
// call, in list order.
TEST_F(ModuleLoading, TargetModuleAndItsDefaultModules) {
  options.target = targetMorphOS;
  options.cpu = cpuPPC;
  names.moduleDirList = {"qelmodules:"};
  loadTargetModuleOnce();
  EXPECT_TRUE(options.targetModuleLoaded);
  EXPECT_TRUE(moduleState.moduleList.empty());  // the defaults wait for the search path
  loadDefaultModules();
  IdentRecord* globs = getHLN("___internalglobs")->ident2;
  ASSERT_NE(globs, nullptr);
  EXPECT_EQ(globs->kind, kindObject);
  EXPECT_EQ(names.defaultModuleList, (std::list<std::string>{"graphics", "intuition", "dos", "exec"}));
  std::vector<std::string> loaded;
  for (LoadedModule* m : moduleState.moduleList) loaded.push_back(m->path);
  EXPECT_EQ(loaded, (std::vector<std::string>{"qelmodules:graphics.m", "qelmodules:intuition.m",
                                              "qelmodules:dos.m", "qelmodules:exec.m"}));
  // The libraries of the default modules are known with their bases.
  IdentRecord* execbase = meaning("execbase");
  ASSERT_NE(execbase, nullptr);
  EXPECT_EQ(execbase->kind, kindVariable);
  IdentRecord* allocMem = meaning("AllocMem");
  ASSERT_NE(allocMem, nullptr);
  ASSERT_EQ(allocMem->kind, kindLibFunction);
  auto* f = static_cast<LibFunction*>(allocMem);
  // A library function refers to the name record of its base and not to the variable itself.
  EXPECT_EQ(f->baseName, getHLN("execbase"));
  EXPECT_EQ(f->offset, -198);
  ASSERT_EQ(f->argCount, 2);
  EXPECT_EQ(f->args[0].argClass, 0);
  EXPECT_EQ(f->args[1].location, 1);
  EXPECT_TRUE(warnings().empty());

  loadTargetModuleOnce();  // nothing twice
  EXPECT_EQ(moduleState.moduleList.size(), 4u);
}

TEST_F(ModuleLoading, NoDefaultModulesWithNodefmodsOrLinkobject) {
  // The first pass sets noDefMods and the second linkObjectMode: the conditional yields the option
  // itself, so it can be assigned to. In both, the target module still supplies its list of names.
  for (int which = 0; which < 2; ++which) {
    nextRun();
    options.target = targetAmigaOS;
    names.moduleDirList = {"qelmodules:"};
    (which ? options.linkObjectMode : options.noDefMods) = true;
    loadTargetModuleOnce();
    EXPECT_FALSE(names.defaultModuleList.empty());
    EXPECT_TRUE(moduleState.moduleList.empty());
  }
}

// The two modules fail at successive checks: the first has no code at all, the second has code but
// declares nothing, so the object with the internal globals is missing.
TEST_F(ModuleLoading, TargetModuleProblems) {
  std::string d = dir("m");
  ModuleBuilder noCode;
  writeFile(d + "t1.m", noCode.build());
  ModuleBuilder noGlobs;
  writeFile(d + "t2.m", withCode(noGlobs));
  EXPECT_EQ(idText(failure([&] { loadTargetModule(d + "t1.m"); }).id), "ERR");
  EXPECT_EQ(output, "INTERNAL ERROR: target module problem 1 \n");
  // Messages accumulate in output, so the first one has to go before the second is compared.
  output.clear();
  EXPECT_EQ(idText(failure([&] { loadTargetModule(d + "t2.m"); }).id), "ERR");
  EXPECT_EQ(output, "INTERNAL ERROR: target module problem 2 \n");
}

TEST_F(ModuleLoading, InterfaceModuleMakesItsFunctionsAndBaseKnown) {
  names.moduleDirList = {"qelmodules:"};
  loadModule("dos");
  IdentRecord* base = meaning("dosbase");
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->kind, kindVariable);
  EXPECT_EQ(static_cast<Variable*>(base)->origin, originLibraryBase);
  // The base variable is made by the loader from the library entry; it holds a 4-byte value, and
  // its origin tells it apart from declared variables.
  EXPECT_EQ(static_cast<Variable*>(base)->type.size, 4);
  IdentRecord* open = meaning("Open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->kind, kindLibFunction);
  EXPECT_EQ(static_cast<LibFunction*>(open)->baseName, getHLN("dosbase"));
}

// The MODULE statement of a source reaches the loader, and a call of a
// function of the interface module becomes a library call through its base.
TEST_F(ModuleLoading, ModuleStatementMakesLibraryFunctionsCallable) {
  // The hooks are saved ahead of resetParser(), and just the loader's hook is put back, so the
  // parser reaches the real loader while the rest stays as the reset left it.
  ParserHooks saved = parserHooks;
  qeltest::resetParser();
  parserHooks.loadModule = saved.loadModule;
  names.moduleDirList = {"qelmodules:"};
  qeltest::ParseRun run = qeltest::parseSource("MODULE 'dos'\nDEF x\nx := Open(x, 1005)");
  // Restored before the first assertion, because a failing ASSERT leaves the test at once and
  // would pass the changed hooks on to later tests.
  parserHooks = saved;
  ASSERT_FALSE(run.failed) << run.output;
  EXPECT_EQ(run.statements.back(), "line:3 varexp{x := libfunc:Open@dosbase(var:x,value:1005)}");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  EXPECT_STREQ(moduleState.moduleList[0]->path, "qelmodules:dos.m");
}

}  // namespace
}  // namespace qeltest
