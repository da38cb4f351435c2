// The section readers: the records they make and what a name that already
// means something does to them.
#include "modules/loading_fixture.h"
#include "modules/module_fixtures.h"

namespace qeltest {
namespace {

using namespace qel;

using ModuleReaders = LoadingTest;

// Gives the builder 60 filler bytes and the end word, 64 in all, enough for the code offsets used
// in these tests. Code set earlier is replaced.
std::vector<uint8_t> withCode(ModuleBuilder& b) {
  b.code.assign(60, 0x4E);
  b.code.insert(b.code.end(), std::begin(moduleEndWord), std::end(moduleEndWord));
  return b.build();
}

// All functions share one offset, as the tests that use this helper look only at names, kinds and
// bases.
ModuleBuilder::Library library(const std::string& base, const std::vector<std::string>& functions) {
  ModuleBuilder::Library lib;
  lib.baseName = base;
  for (const std::string& f : functions) {
    ModuleBuilder::LibFunction fn;
    fn.name = f;
    fn.lvo = -30;
    lib.functions.push_back(fn);
  }
  return lib;
}

// Loads the modules one after another, in a fresh run; the result is the
// failure (id 0 when all loaded) and the messages and warnings.
struct Outcome {
  std::string id;
  std::string output;
  std::vector<std::string> warnings;
};

// Loads a series of images into one run, so each module meets the names that the ones before it
// left behind.
class Collisions : public ModuleReaders {
 protected:
  Outcome loadAll(const std::vector<std::vector<uint8_t>>& modules) {
    nextRun();
    output.clear();
    // Defines are read only with this option on; without it the #define case could not collide.
    options.preprocess = true;
    std::string d = dir("c");
    names.moduleDirList = {d};
    // The first failure leaves the loop, so modules after it are neither written nor loaded, and
    // the outcome describes that one failure.
    QelException e = failure([&] {
      for (size_t i = 0; i < modules.size(); ++i) {
        std::string name = "mod" + std::to_string(i);
        writeFile(d + name + ".m", modules[i]);
        loadModule(name);
      }
    });
    return {e.id ? idText(e.id) : "", output, warnings()};
  }
};

// Each lambda builds a module with a single entry, and each row loads two of them, or one, in
// order. Modules with procedures or global entries get code; pure declarations do without.
TEST_F(Collisions, Table) {
  auto consts = [](int32_t v) {
    ModuleBuilder b;
    b.addConst("K", v);
    return b.build();
  };
  auto define = [] {
    ModuleBuilder b;
    b.addDefine("D", "1");
    return b.build();
  };
  auto object = [] {
    ModuleBuilder b;
    ModuleBuilder::Object o;
    o.name = "obj";
    o.size = 4;
    b.addObject(o);
    return b.build();
  };
  auto proc = [](const std::string& name) {
    ModuleBuilder b;
    b.addProc(name, 4, {});
    return withCode(b);
  };
  auto lib = [](const std::string& base, const std::string& fn) {
    ModuleBuilder b;
    b.addLibrary(library(base, {fn}));
    return b.build();
  };
  auto constNamed = [](const std::string& name) {
    ModuleBuilder b;
    b.addConst(name, 5);
    return b.build();
  };
  auto globalRef = [](const std::string& name) {
    ModuleBuilder b;
    b.addGlobalRef(name, 4, 0, {});
    return withCode(b);
  };
  auto globalType = [](const std::string& name) {
    ModuleBuilder b;
    b.addGlobalType(name, 2);
    return withCode(b);
  };

  // The order within a row matters. A library function followed by a procedure of the same name
  // passes, since the procedure may take the name over, while the reverse is an error. A constant
  // may be repeated: the same value is silent and another value only warns.
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> modules;
    const char* id;
    std::string output;
    std::vector<std::string> warnings;
  } cases[] = {
      {"constant, same value", {consts(1), consts(1)}, "", "", {}},
      {"constant, other value", {consts(1), consts(2)}, "", "", {"multiple definitions of constant \"K\"   "}},
      {"#define twice", {define(), define()}, "ERR", "ERROR: multiple definition \"D\"\n", {}},
      {"object twice", {object(), object()}, "ERR", "ERROR: multiple definitions of object \"obj\"\n", {}},
      {"procedure twice", {proc("p"), proc("p")}, "ERR", "ERROR: multiple definition \"p\"\n", {}},
      {"procedure over library function", {lib("xbase", "Func"), proc("Func")}, "", "", {}},
      {"library function over procedure", {proc("Func"), lib("xbase", "Func")}, "ERR",
       "ERROR: multiple definition \"Func\"\n", {}},
      {"constant over procedure", {proc("p"), constNamed("p")}, "ERR", "ERROR: multiple definition \"p\"\n", {}},
      {"library base over constant", {constNamed("xbase"), lib("xbase", "F")}, "ERR",
       "ERROR: symbol collision \"xbase\"\n", {}},
      {"library declared again", {lib("xbase", "Func"), lib("xbase", "Func")}, "", "", {}},
      {"global over constant", {constNamed("g"), globalRef("g")}, "ERR", "ERROR: symbol collision \"g\"\n", {}},
      {"global type of a constant", {constNamed("g"), globalType("g")}, "ERR",
       "ERROR: symbol collision \"g\"\n", {}},
      {"global type of nothing", {globalType("nothing")}, "ERR", "ERROR: symbol collision \"nothing\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = loadAll(c.modules);
    EXPECT_EQ(o.id, c.id);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.warnings, c.warnings);
  }
}

// The table above checks just the messages; this looks at what the names mean afterwards. A
// procedure has the label kind, so finding it under "Func" shows that the library function is
// gone.
TEST_F(Collisions, LaterConstantValueWinsAndProcedureReplacesLibraryFunction) {
  ModuleBuilder a, b;
  a.addConst("K", 1);
  a.addLibrary(library("xbase", {"Func"}));
  b.addConst("K", 2);
  b.addProc("Func", 8, {});
  Outcome o = loadAll({a.build(), withCode(b)});
  EXPECT_EQ(o.id, "");
  EXPECT_EQ(static_cast<Constant*>(meaning("K"))->value, 2);
  EXPECT_EQ(meaning("Func")->kind, kindLabel);
}

TEST_F(Collisions, LibraryFunctionReplacesABuiltinAndReusesAKnownBase) {
  // Static, because the name table keeps a pointer to it that can outlive this function's frame.
  static IdentRecord builtin{kindBuiltin};
  nextRun();
  getHLN("Builtin")->ident1 = &builtin;
  // The base variable exists before the module is loaded. The library entry must take it as it is:
  // making a second variable, or changing its origin to that of a loaded base, would cut it off
  // from its first owner.
  Variable* internal = newLibraryBaseVar(getHLN("ybase"));
  internal->origin = originInternal;
  std::string d = dir("c");
  names.moduleDirList = {d};
  ModuleBuilder b;
  b.addLibrary(library("xbase", {"Builtin"}));
  b.addLibrary(library("ybase", {"Other"}));
  writeFile(d + "lib.m", b.build());
  loadModule("lib");
  EXPECT_EQ(meaning("Builtin")->kind, kindLibFunction);
  EXPECT_EQ(meaning("ybase"), internal);
  EXPECT_EQ(internal->origin, originInternal);
  EXPECT_EQ(static_cast<LibFunction*>(meaning("Other"))->baseName, getHLN("ybase"));
}

TEST_F(ModuleReaders, MacrosAreReadOnlyUnderPreprocess) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  ModuleBuilder b;
  b.addDefine("TWICE", std::string("\x01+\x01", 3), {"x"}, 1);
  b.addDefine("PLAIN", "42");
  b.addMacro("SWAP", std::string("\x01 := \x02", 7), 2);
  writeFile(d + "mac.m", b.build());
  loadModule("mac");
  EXPECT_EQ(meaning("PLAIN"), nullptr);

  // The file and the search directory from the first pass still serve; only the option differs, so
  // it alone decides whether the macros are read.
  nextRun();
  options.preprocess = true;
  loadModule("mac");
  auto* twice = static_cast<Define*>(meaning("TWICE"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->kind, kindDefine);
  EXPECT_EQ(twice->flags, 1);
  EXPECT_EQ(twice->argCount, 1);
  // The body is compared by its stored length, which does not count the NUL that ends it in the
  // module.
  EXPECT_EQ(std::string(twice->body, twice->bodyLength), std::string("\x01+\x01", 3));
  EXPECT_STREQ(twice->argNames[0], "x");
  // The argument names end with a null pointer, so one argument takes two places.
  EXPECT_EQ(twice->argNames[1], nullptr);
  EXPECT_STREQ(static_cast<Define*>(meaning("PLAIN"))->body, "42");
  // A macro hangs on ident2, the same place as an object, and therefore has no meaning as a plain
  // identifier, unlike a define.
  auto* swap = static_cast<Macro*>(getHLN("SWAP")->ident2);
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->kind, kindMacro);
  EXPECT_EQ(swap->argCount, 2);
  EXPECT_EQ(meaning("SWAP"), nullptr);
}

TEST_F(ModuleReaders, ProceduresLabelsAndDataLabels) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  codeState.codeOrigin = 100;
  // Static, so that the lambda can count without capturing anything; reset by hand because the
  // value would survive into a repeated run of the test.
  static int calls;
  calls = 0;
  parserHooks.abiReturns = [](mret* r) {
    ++calls;
    r->regs[0] = 3;
  };
  ModuleBuilder b;
  b.addLabel("entry", 4);
  b.addDataLabel("table", 16, 8, 4, 2);
  b.addDataLabel("points", 24, 8, 0, 255, "point");
  b.addProc("plot", 32, {{"x", 0, 0, 3}, {"y", 7, 2, 1}}, 1,
            packReturnKinds({ReturnKind::Integer, ReturnKind::Float, ReturnKind::Vector, ReturnKind::Pair}));
  writeFile(d + "p.m", withCode(b));
  loadModule("p");

  auto* entry = static_cast<NamedLabel*>(meaning("entry"));
  EXPECT_EQ(entry->subKind, 0);
  EXPECT_EQ(entry->position, 104);
  EXPECT_STREQ(entry->name, "entry");
  auto* table = static_cast<DataLabel*>(meaning("table"));
  EXPECT_EQ(table->subKind, 3);
  EXPECT_EQ(table->dataSize, 8u);
  EXPECT_EQ(table->type.esize, 2);
  EXPECT_EQ(table->type.flags, 4);
  auto* points = static_cast<DataLabel*>(meaning("points"));
  // No object "point" is declared in this module, so the type keeps the name record to be resolved
  // later.
  EXPECT_EQ(points->type.pendingObject, getHLN("point"));
  auto* plot = static_cast<Procedure*>(meaning("plot"));
  EXPECT_EQ(plot->kind, kindLabel);
  EXPECT_EQ(plot->subKind, 1);
  EXPECT_EQ(plot->position, 132);
  EXPECT_EQ(plot->abi, 0);
  EXPECT_EQ(plot->argCount, 2);
  // One default for two arguments belongs to the last of them: y gets the value 7 and is marked as
  // having it, x is left unmarked.
  EXPECT_EQ(plot->defaultCount, 1);
  EXPECT_EQ(plot->args[0]->argLoc, 3);
  EXPECT_EQ(plot->args[1]->argClass, 2);
  EXPECT_EQ(plot->args[1]->init, 7);
  EXPECT_EQ(plot->args[1]->initKind, 7);
  EXPECT_EQ(plot->args[0]->initKind, 0);
  EXPECT_STREQ(plot->args[1]->hln->name, "y");
  // The argument list ends with a null pointer.
  EXPECT_EQ(plot->args[2], nullptr);
  // The packed return kinds are unpacked into the compiler's own register kinds, value by value.
  EXPECT_EQ(plot->returns.kinds[0], kTestDREG);
  EXPECT_EQ(plot->returns.kinds[1], kTestFREG);
  EXPECT_EQ(plot->returns.kinds[2], kTestVREG);
  EXPECT_EQ(plot->returns.kinds[3], 14);
  EXPECT_EQ(plot->returns.regs[0], 3);
  // The hook ran for the procedure alone; labels have no return values to place.
  EXPECT_EQ(calls, 1);
  // Routines with code, newest first; data labels are none.
  EXPECT_EQ(parseState.routineList, plot);
  EXPECT_EQ(plot->nextRoutine, entry);
  EXPECT_EQ(entry->nextRoutine, nullptr);
  // The module's chain holds all four.
  int n = 0;
  for (Label* l = moduleState.moduleList[0]->info.symbols; l; l = l->next) ++n;
  EXPECT_EQ(n, 4);
}

// Arguments of an m68k procedure come with class 1 and locations 8, 12, 16 and so on. For a
// PowerPC compile both are replaced: class 0 and registers 3 to 10 for the first eight, and -1, no
// register, for the ninth and tenth.
TEST_F(ModuleReaders, M68kProcedureForPowerPcGetsR3OnwardAndNoRegisterPastR10) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  options.cpu = cpuPPC;
  ModuleBuilder b;
  b.cpu = cpu68k;
  std::vector<ModuleBuilder::Arg> args;
  for (int i = 0; i < 10; ++i) args.push_back({std::string(1, 'a') + std::to_string(i), 0, 1, static_cast<int16_t>(8 + 4 * i)});
  b.addProc("many", 4, args);
  writeFile(d + "m68.m", withCode(b));
  loadModule("m68");
  auto* p = static_cast<Procedure*>(meaning("many"));
  EXPECT_EQ(p->abi, 0);
  for (int j = 0; j < 10; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(p->args[j]->argClass, 0);
    EXPECT_EQ(p->args[j]->argLoc, j < 8 ? 3 + j : -1);
  }
  // The compile's own CPU keeps the module's locations.
  nextRun();
  options.cpu = cpu68k;
  loadModule("m68");
  // The tenth argument keeps its own location, 8 + 4 * 9 = 44.
  EXPECT_EQ(static_cast<Procedure*>(meaning("many"))->args[9]->argLoc, 8 + 36);
}

TEST_F(ModuleReaders, ObjectsWithMembersAndMethods) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  codeState.codeOrigin = 8;
  ModuleBuilder b;
  ModuleBuilder::Object point;
  point.name = "point";
  point.size = 8;
  point.members = {{"x", 0, 4, 0, 0, 0, ""}, {"next", 4, 4, 255, 0, 0, "point"}};
  b.addObject(point);
  ModuleBuilder::Object shape;
  shape.name = "shape";
  shape.size = -2;  // sign-extended
  shape.classHeader = {-4, 8, 40, 0};
  // "show" is inherited from a parent in another module: no code here.
  shape.methods = {{"draw", 44, 2, 1, 1, 8, {{"rp", 5, 0, 4}}}, {}, {"end", 48, 0, 0, 0, 8, {}}, {"show", 0, 0, 0, 0, 8, {}}};
  b.addObject(shape);
  writeFile(d + "o.m", withCode(b));
  loadModule("o");

  auto* p = static_cast<ObjectDef*>(getHLN("point")->ident2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->memberCount, 2);
  EXPECT_EQ(p->align, 2);  // 0 reads as 2
  // An object without a class header stays at 0, and one with methods gets 2.
  EXPECT_EQ(p->subKind, 0);
  EXPECT_STREQ(p->members[1]->name, "next");
  EXPECT_EQ(p->members[1]->offset, 4);
  // The member refers to the object it is part of, which is still being read at that point, so
  // only the name record is kept.
  EXPECT_EQ(p->members[1]->pendingObject, getHLN("point"));
  EXPECT_EQ(p->members[0]->pendingObject, nullptr);
  EXPECT_EQ(p->members[2], nullptr);
  EXPECT_EQ(findMember(p, getHLN("x")->name), p->members[0]);

  auto* s = static_cast<ObjectDef*>(getHLN("shape")->ident2);
  EXPECT_EQ(s->size, -2);
  EXPECT_EQ(s->subKind, 2);
  // The class table at offset 40 becomes the object's position, 48 with the origin of 8.
  EXPECT_EQ(s->position, 8 + 40);
  EXPECT_EQ(s->vtableOffset, -4);
  EXPECT_EQ(s->endSlot, 8);
  LoadedModule* m = moduleState.moduleList[0];
  // Decoded again to learn where the code starts in the file. The object's table pointer leads
  // into the loaded bytes, whereas its position counts from the start of the output code.
  ModuleContents c = decodeLoadedModule(*m);
  EXPECT_EQ(s->runtimeMethods, m->bytes + c.codeAt + 40);
  ASSERT_EQ(s->methodCount, 4);
  Procedure* draw = s->methods[0];
  EXPECT_EQ(draw->kind, kindMethod);
  EXPECT_STREQ(draw->name, "draw");
  EXPECT_EQ(draw->position, 8 + 44);
  EXPECT_EQ(draw->exported, 255);
  EXPECT_EQ(draw->object, s);
  EXPECT_EQ(draw->selfRegister, 8);
  EXPECT_EQ(draw->flags, 2u);
  // The method's packed return kinds are 1, which is Float for the first value and zero for the
  // others.
  EXPECT_EQ(draw->returns.kinds[0], kTestFREG);
  EXPECT_EQ(draw->args[0]->init, 5);
  Procedure* empty = s->methods[1];
  // The empty slot is kept as a record without name or position, so the method after it is still
  // found at index 2.
  EXPECT_EQ(empty->name, nullptr);
  EXPECT_EQ(empty->position, 0);
  EXPECT_EQ(findMethod(s, getHLN("end")->name).index, 2);
  // An inherited slot stays unplaced, so the parent's position can reach
  // it when the modules are linked.
  EXPECT_STREQ(s->methods[3]->name, "show");
  EXPECT_EQ(s->methods[3]->position, 0);
  EXPECT_EQ(meaning("draw"), nullptr);  // methods are found through their object
  EXPECT_EQ(m->info.symbols, s);
}

// A class that its module keeps to itself is on the module's chain for the
// linker, but no name of the source means it: two modules may each have
// one of the same name, and the source may declare its own.
TEST_F(ModuleReaders, ClassesPrivateToTheirModuleAreKnownToTheLinkerOnly) {
  std::string d = dir("p");
  names.moduleDirList = {d};
  // Each module takes 64 bytes, so the bases are 8 and 72, and the same offsets lead to different
  // positions in the two modules.
  codeState.codeOrigin = 8;
  for (const char* name : {"one", "two"}) {
    ModuleBuilder b;
    ModuleBuilder::Object inner;
    inner.name = "inner";
    inner.size = 4;
    inner.flags = objectPrivateToModule | 1;
    inner.classHeader = {-4, -1, 40, 0};
    inner.methods = {{"run", 44, 0, 0, 0, 8, {}}};
    b.addObject(inner);
    writeFile(d + name + ".m", withCode(b));
    loadModule(name);
  }
  // Two public objects of one name would have stopped here with a multiple definition error.
  EXPECT_EQ(output, "");
  EXPECT_EQ(getHLN("inner")->ident2, nullptr);
  ASSERT_EQ(moduleState.moduleList.size(), 2u);
  for (LoadedModule* m : moduleState.moduleList) {
    auto* o = static_cast<ObjectDef*>(m->info.symbols);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, kindObject);
    EXPECT_STREQ(o->name, "inner");
    EXPECT_EQ(o->classFlags, 1);  // the mark is the file's, not the class's
    EXPECT_EQ(o->methods[0]->position - o->position, 44 - 40);  // both from the module's base
  }
}

TEST_F(ModuleReaders, OlderObjectSectionsDeriveMemberFlags) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  ModuleBuilder b;
  ModuleBuilder::Object o;
  o.name = "rec";
  o.size = 16;
  o.members = {{"f", 0, 8, 0, 0, 0, ""}, {"i", 8, 2, 2, 0, 0, ""}, {"c", 10, 2, 1, 0, 0, ""}};
  b.addObject(o);
  std::vector<uint8_t> image = b.build();
  // The header's longword at 0x64 gives the start of the object section, whose third longword is
  // word2. The builder writes 1 there, so the older form has to be patched in.
  uint32_t section = getBe32(image.data() + 0x64);
  putBe32(image.data() + section + 8, 0);  // word2 0: flags not written
  // The patch lies in the summed range, so the checksum must be renewed for the loader to get as
  // far as the section.
  setModuleChecksum(image);
  writeFile(d + "old.m", image);
  loadModule("old");
  auto* rec = static_cast<ObjectDef*>(getHLN("rec")->ident2);
  // Without stored flags they follow from size and element type: 8 bytes is a signed float, 2
  // bytes with element type 2 is signed, and 2 bytes with element type 1 gets none.
  EXPECT_EQ(rec->members[0]->flags, typeFloat | typeSigned);
  EXPECT_EQ(rec->members[1]->flags, typeSigned);
  EXPECT_EQ(rec->members[2]->flags, 0);
}

}  // namespace
}  // namespace qeltest

namespace qeltest {
namespace {

using namespace qel;

// Every single damaged byte of a module that fills every section either
// loads or fails with a compile error or one of the loader's ids; the
// readers never reach outside it.
TEST_F(ModuleReaders, DamagedModulesNeverCrashTheLoader) {
  // The compile is always for PowerPC, so the m68k image also takes the readers through the
  // conversion of argument registers.
  for (int16_t cpu : {cpu68k, cpuPPC}) {
    std::vector<uint8_t> good = richModuleImage(cpu);
    for (size_t i = 0; i < good.size(); ++i) {
      nextRun();
      options.preprocess = true;
      options.cpu = cpuPPC;
      std::string d = dir("dmg");
      names.moduleDirList = {d};
      std::vector<uint8_t> bad = good;
      bad[i] ^= 0xFF;
      // Renewing the checksum lets the damage through to the readers, which would otherwise be
      // shielded by the checksum test. For the four bytes of the checksum itself it simply repairs
      // the image.
      setModuleChecksum(bad);
      writeFile(d + "rich.m", bad);
      // Dependencies and globals are part of the run because a damaged reference or size may be
      // accepted by the first step and only matter in a later one.
      QelException e = failure([] {
        loadModule("rich");
        loadModuleDependencies();
        allocateGlobals();
      });
      // A compile error, or an id of the search (a header it does not take
      // for a module is looked for further, and not found: "OPEN").
      static const char* const known[] = {"ERR", "OPEN", "EXAM", "READ", "MEM", "IDNT",
                                          "MODS", "SUM", "FORM", "MCC",  "DUM"};
      // An id of 0 means that nothing was thrown, which is a valid end too: many bytes, such as
      // filler code, can change without harm to loading.
      bool isKnown = e.id == 0;
      for (const char* id : known) isKnown = isKnown || e.id == idFromText(id);
      EXPECT_TRUE(isKnown) << "byte " << i << ": " << idText(e.id);
    }
  }
}

}  // namespace
}  // namespace qeltest
