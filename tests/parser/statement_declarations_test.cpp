// The records that declarations create: options, constants, object
// layouts and method tables, library entries, STATIC sizes and USES
// registers.
#include <gtest/gtest.h>

#include <string>

#include "m68k/registers.h"
#include "parser/records.h"
#include "parser/statement_records.h"
#include "parser/parser.h"
#include "parser/statement_fixture.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// The ident1 and ident2 slots are separate, so a name can have an object definition and another
// meaning at the same time.
IdentRecord* meaning(const char* name) { return getHLN(name)->ident1; }
ObjectDef* object(const char* name) { return static_cast<ObjectDef*>(getHLN(name)->ident2); }
// The kind is checked before the cast, so an undeclared name or one of another kind gives -9999, a
// value that no expected entry below uses.
int32_t constant(const char* name) {
  IdentRecord* r = meaning(name);
  return r && r->kind == kindConstant ? static_cast<Constant*>(r)->value : -9999;
}

// A failed parse is recorded but doesn't stop the test. Options must be set in the setup, which
// runs after parseProgram's reset; set before this call, they would be lost.
Parsed parseOk(const std::string& source, const std::function<void()>& setup = {}) {
  Parsed r = parseProgram(source, setup);
  EXPECT_FALSE(r.failed) << source << "\n" << r.output;
  return r;
}

TEST(Declarations, OptOptions) {
  parseOk("OPT REG = -1, FREG = 3,\n  STACK = 8000, OSVERSION = 39, NOWARN, E64, NATURALALIGN\n"
          "OPT DIR = 'work:mods', EXENAME = 'prog', MODNAME = 'mod', OUTFORMAT = 'raw', LARGE, CODE x, 5\n"
          "OPT EXPORT, MINSTARTUP, NOSTARTUP, NODEFMODS, FPEXP, QELVERSION = 58");
  EXPECT_EQ(options.numRegAlloc, -1);
  EXPECT_EQ(options.numFRegAlloc, 3);
  EXPECT_EQ(options.optStack, 8000);
  EXPECT_EQ(options.osVersion, 39);
  EXPECT_TRUE(options.noWarn);
  EXPECT_EQ(options.defaultVarSize, 8);
  EXPECT_TRUE(options.naturalAlign);
  EXPECT_EQ(names.optDir, "work:mods");
  EXPECT_EQ(names.exeName, "prog");
  // The suffix .m is added to a module name given without one.
  EXPECT_EQ(names.modName, "mod.m");
  EXPECT_EQ(options.outFormat, "RAW");
  EXPECT_TRUE(options.exportAll && options.minStartup && options.noStartup && options.noDefMods &&
              options.fpExp);
}

TEST(Declarations, OptNamesGivenOnTheCommandLineWin) {
  // The setup runs before the source is read, so both names are already filled when OPT comes to
  // them. OPT may fill an empty name but must leave these alone.
  parseOk("OPT EXENAME = 'x', MODNAME = 'y'", [] {
    names.exeName = "cmd";
    names.modName = "cmd.m";
  });
  EXPECT_EQ(names.exeName, "cmd");
  EXPECT_EQ(names.modName, "cmd.m");
}

// Where no target is chosen yet, the option sets target, processor and output format together.
// resetState leaves the processor at cpuPPC, so cpu68k comes from the option. Once MorphOS is
// chosen, AMIGAOS changes nothing: the format stays empty and a warning is listed, yet the parse
// succeeds.
TEST(Declarations, OptTargets) {
  struct Case {
    int32_t chosen;
    const char* option;
    int32_t target;
    int32_t cpu;
    const char* format;
    bool warning;
  } cases[] = {
      {targetNone, "MORPHOS", targetMorphOS, cpuPPC, "ELF", false},
      {targetNone, "POWERPC", targetMorphOS, cpuPPC, "ELF", false},
      {targetNone, "AMIGAOS", targetAmigaOS, cpu68k, "ADOS", false},
      {targetNone, "AMIGAOS4", targetAmigaOS4, cpuPPC, "ELF", false},
      {targetMorphOS, "MORPHOS", targetMorphOS, cpuPPC, "ELF", false},
      {targetMorphOS, "AMIGAOS", targetMorphOS, cpuPPC, "", true},
  };
  for (const Case& c : cases) {
    parseOk(std::string("OPT ") + c.option, [&c] {
      options.target = c.chosen;
      if (c.chosen == targetMorphOS) options.cpu = cpuPPC;
    });
    EXPECT_EQ(options.target, c.target) << c.option;
    EXPECT_EQ(options.cpu, c.cpu) << c.option;
    EXPECT_EQ(options.outFormat, c.format) << c.option;
    EXPECT_EQ(reportState.warningList != nullptr, c.warning) << c.option;
  }
}

// resetState makes the compiler quiet, so the setup turns messages on again. The whole output is
// compared, which proves that the second option prints nothing more.
TEST(Declarations, OptPreprocessOnce) {
  Parsed r = parseProgram("OPT PREPROCESS\nOPT PREPROCESS", [] { options.quiet = false; });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(r.output, "+Preprocessing..\n");
  EXPECT_TRUE(options.preprocess);
  IdentRecord* v = meaning("QEL_VERSION");
  ASSERT_TRUE(v && v->kind == kindDefine);
  EXPECT_STREQ(static_cast<Define*>(v)->body, "58");
  for (const char* name : {"__DATE__", "__TIME__", "_DATE_", "__AMIGADATE__"}) {
    EXPECT_TRUE(meaning(name) && meaning(name)->kind == kindDefine) << name;
  }
}

// SET doubles from 1 or from a given start, so 16 is followed by 32 and 64. ENUM counts up from 0
// or from the given value, and a value in the middle restarts the count: -3, -2, -1, then 10, 11.
// A constant may use earlier ones, as C = 1 + 7 = 8.
TEST(Declarations, ConstSetEnum) {
  parseOk("CONST A = 1, B = 2 * 3 + 1\nSET S1, S2, S3\nSET T1 = 16, T2,\n  T3\n"
          "ENUM E1, E2, E3\nENUM N1 = -3, N2, N3, N4 = 10, N5\nCONST C = A + B");
  const std::pair<const char*, int32_t> expected[] = {
      {"A", 1},  {"B", 7},   {"S1", 1},  {"S2", 2},  {"S3", 4},  {"T1", 16}, {"T2", 32},
      {"T3", 64}, {"E1", 0}, {"E2", 1},  {"E3", 2},  {"N1", -3}, {"N2", -2}, {"N3", -1},
      {"N4", 10}, {"N5", 11}, {"C", 8}};
  for (const auto& [name, value] : expected) EXPECT_EQ(constant(name), value) << name;
  EXPECT_EQ(parseState.exportedConstList, nullptr);
}

TEST(Declarations, ExportedConstantsOnlyInModuleMode) {
  parseOk("OPT MODULE\nEXPORT CONST A = 1, B = 2\nCONST C = 3");
  ASSERT_NE(parseState.exportedConstList, nullptr);
  // New entries go to the front, so B comes before A although A is declared first. C has no EXPORT
  // and must not appear.
  EXPECT_STREQ(parseState.exportedConstList->name, "B");
  EXPECT_STREQ(parseState.exportedConstList->nextExported->name, "A");
  EXPECT_EQ(parseState.exportedConstList->nextExported->nextExported, nullptr);
}

// One row of the layout test. The size includes the padding at the end, so it can exceed the last
// member's end.
struct Layout {
  const char* members;    // the member lines of OBJECT o
  bool natural;
  const char* offsets;    // offsets of the members in order
  int32_t size;
  int32_t align;
};

std::string offsetsOf(const ObjectDef* o) {
  std::string s;
  for (int32_t i = 0; i < o->memberCount; ++i) {
    if (i) s += ',';
    s += std::to_string(o->members[i]->offset);
  }
  return s;
}

TEST(Declarations, ObjectLayouts) {
  // Without natural alignment a LONG goes to the next even offset: CHAR at 0, LONG at 2, INT at 6,
  // 8 bytes in all. With it the LONG moves to 4 and the INT to 8, which gives 10. By default a
  // byte array starts at an even offset too, so s[3] ends at 5 and the size becomes 6. The inner
  // object has 6 bytes, so z follows at 8. A member placed with @ doesn't push the next one on: c
  // stays at 4, right behind a.
  const Layout cases[] = {
      {"a:CHAR, b:LONG, c:INT", false, "0,2,6", 8, 2},
      {"a:CHAR, b:LONG, c:INT", true, "0,4,8", 10, 2},
      {"a:CHAR, f:FLOAT", false, "0,4", 8, 2},
      {"a:CHAR, s[3]:ARRAY", false, "0,2", 6, 2},
      {"a:CHAR, s[3]:ARRAY", true, "0,1", 4, 2},
      {"a:INT, d:DOUBLE", false, "0,4", 12, 4},
      {"a:INT, d:DOUBLE", true, "0,8", 16, 8},
      {"a:INT, w[2]:ARRAY OF WIDE", false, "0,4", 20, 4},
      {"a:CHAR, e:inner, z:CHAR", false, "0,2,8", 10, 2},
      {"a:CHAR, v[2]:ARRAY OF inner", false, "0,2", 14, 2},
      {"a, b:INT @ a, c", false, "0,0,4", 8, 2},
      {"a, b, c:INT @ 2", false, "0,4,2", 8, 2},
      {"p:PTR TO later, q:PTR TO o", false, "0,4", 8, 2},
      {"big[32766]:ARRAY", false, "0", 32766, 2},
      {"x", false, "0", 4, 2},
  };
  for (const Layout& c : cases) {
    Parsed r = parseProgram(std::string("OBJECT inner\n i1:INT, i2:LONG\nENDOBJECT\n") +
                                "OBJECT o\n " + c.members + "\nENDOBJECT\nOBJECT later\nENDOBJECT",
                            [&c] { options.naturalAlign = c.natural; });
    ASSERT_FALSE(r.failed) << c.members << "\n" << r.output;
    // Only now can p get its target, because later is declared after the object that points to it.
    buildMethodTables();
    ObjectDef* o = object("o");
    EXPECT_EQ(offsetsOf(o), c.offsets) << c.members;
    EXPECT_EQ(o->size, c.size) << c.members;
    EXPECT_EQ(o->align, c.align) << c.members;
  }
}

TEST(Declarations, MembersOfParentsPointersAndPrivacy) {
  // x takes bytes 0 and 1 and y takes byte 2, so z goes to 4, the pointer n to 8 and hidden to 12.
  parseOk("OBJECT a\n x:INT\nENDOBJECT\nOBJECT b\n y:CHAR\nENDOBJECT\n"
          "OBJECT c OF a, b\n z, n:PTR TO d\nPRIVATE\n hidden:INT\nENDOBJECT\nOBJECT d\n w\nENDOBJECT");
  ObjectDef* c = object("c");
  ASSERT_EQ(c->memberCount, 5);
  EXPECT_EQ(c->parent, object("a"));
  EXPECT_EQ(c->members[0], object("a")->members[0]);  // the first parent's members are shared
  EXPECT_EQ(offsetsOf(c), "0,2,4,8,12");               // b's member moved behind a
  EXPECT_EQ(c->members[4]->flags & typePrivate, typePrivate);
  // d is declared after c, so the parser leaves the target null and buildMethodTables fills it in.
  EXPECT_EQ(c->members[3]->object, nullptr);
  buildMethodTables();
  EXPECT_EQ(c->members[3]->object, object("d"));
  EXPECT_EQ(c->members[3]->size, 4);
  EXPECT_EQ(c->members[3]->esize, 0xff);
}

// The pointer takes 8 bytes under E64, and filling in its target must not bring it back to 4. The
// INT at 8 ends at 10, and the object is rounded up to 12.
TEST(Declarations, PointerMembersWithE64KeepTheirWidth) {
  parseOk("OPT E64\nOBJECT a\n p:PTR TO a, q:INT\nENDOBJECT");
  buildMethodTables();
  ObjectDef* a = object("a");
  EXPECT_EQ(a->members[0]->size, 8);
  EXPECT_EQ(a->members[1]->offset, 8);
  EXPECT_EQ(a->size, 12);
}

// A slot is written as implementing object and method name, so an inherited slot shows the
// parent's name and an override the object's own.
std::string slots(const ObjectDef* o) {
  std::string s;
  for (int32_t i = 0; i < o->methodCount; ++i) {
    if (i) s += ',';
    s += std::string(o->methods[i]->object->name) + "." + o->methods[i]->name.get();
  }
  return s;
}

// mid takes over base's three slots, replaces size in slot 0 and appends extra as slot 3; leaf
// then replaces init in slot 2. A different parameter name, n against k, doesn't prevent an
// override.
TEST(Declarations, MethodTables) {
  parseOk("OBJECT base\n x\nENDOBJECT\nOBJECT mid OF base\nENDOBJECT\nOBJECT leaf OF mid\nENDOBJECT\n"
          "OBJECT plain\nENDOBJECT\nOBJECT cls\nENDOBJECT\n"
          "PROC init() OF base IS 0\nPROC end() OF base IS 0\nPROC size(n) OF base IS n\n"
          "PROC size(k) OF mid IS k\nPROC extra() OF mid IS 0\nPROC init() OF leaf IS 1\n"
          "PROC make() OF CLASS cls IS 0");
  buildMethodTables();
  // Methods take slots in the order of the object's method list (newest
  // first); an override keeps its parent's slot.
  EXPECT_EQ(slots(object("base")), "base.size,base.end,base.init");
  // endSlot is a byte offset: end is in slot 1 and a slot takes 4 bytes.
  EXPECT_EQ(object("base")->endSlot, 4);
  EXPECT_EQ(slots(object("mid")), "mid.size,base.end,base.init,mid.extra");
  EXPECT_EQ(slots(object("leaf")), "mid.size,base.end,leaf.init,mid.extra");
  EXPECT_EQ(object("leaf")->endSlot, 4);
  EXPECT_EQ(object("leaf")->vtableOffset, -4);
  EXPECT_EQ(object("plain")->methodCount, 0);
  EXPECT_EQ(object("plain")->endSlot, -1);
  EXPECT_EQ(object("base")->classFlags & 1, 0);
  EXPECT_EQ(object("cls")->classFlags & 1, 1);
  // Objects with methods are labels (their class tables); the list runs
  // in declaration order.
  int withMethods = 0;
  for (Label* l = codeState.labelList; l; l = l->next) {
    if (l->kind == kindObject) ++withMethods;
  }
  // base, mid, leaf and cls are counted; plain has no methods and so no class table.
  EXPECT_EQ(withMethods, 4);
  EXPECT_EQ(parseState.objectList, object("base"));
}

std::string registersOf(const LibEntry* e, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += (e->argRegs[i].isAddress ? "A" : "D") + std::to_string(e->argRegs[i].number);
  }
  return s;
}

// The four entries lie 6 bytes apart from -30 down. The 0 reserves a place: it has no name but
// uses up -36, so fb gets -42. initRegs68k must run first for D2 and A0 to be read as registers.
TEST(Declarations, LibraryEntries) {
  parseOk("LIBRARY 'my.library', 37, 2, 'my 37.2' TAGS tagl IS fa, 0,\n  fb(D2, A0), fc", [] { initRegs68k(); });
  EXPECT_EQ(libraryState.libName, "my.library");
  EXPECT_EQ(libraryState.libVersion, 37);
  EXPECT_EQ(libraryState.libRevision, 2);
  EXPECT_EQ(libraryState.libIdString, "my 37.2");
  EXPECT_STREQ(libraryState.libTagsLabel, "tagl");
  // The executable name was empty, so it takes the library name. The module name is that name cut
  // at its first dot, with .m added.
  EXPECT_EQ(names.exeName, "my.library");
  EXPECT_EQ(names.modName, "my.m");
  ASSERT_EQ(libraryState.libEntryCount, 4);
  LibEntry** e = libraryState.libEntryTable.data();
  EXPECT_EQ(e[0]->lvo, -30);
  EXPECT_EQ(e[1]->hln, nullptr);
  EXPECT_EQ(e[2]->lvo, -42);
  EXPECT_EQ(e[3]->lvo, -48);
  // An entry without a register list has the default order. A list replaces only the first places:
  // in fb, D2 and A0 take the places of D0 and D1, and the default A0, A1 follow.
  EXPECT_EQ(registersOf(e[0], 14), "D0,D1,A0,A1,D2,D3,A2,A3,D4,D5,A4,A5,D6,D7");
  EXPECT_EQ(registersOf(e[2], 4), "D2,A0,A0,A1");
  EXPECT_EQ(meaning("LIB_fb"), &e[2]->label);
  EXPECT_STREQ(e[2]->label.name, "LIB_fb");
  EXPECT_EQ(e[0]->sysv, 0);
}

TEST(Declarations, SysvLibraryAndModuleNames) {
  // SYSV entries start at -28 and keep the step of 6, so the third is at -40. The module name is
  // made from the executable name given in the setup, not from 'lib'.
  parseOk("LIBRARY SYSV 'lib', 1, 0, 'id' IS a, b, c", [] { names.exeName = "out/v1.2/my.lib"; });
  LibEntry** e = libraryState.libEntryTable.data();
  EXPECT_EQ(e[0]->lvo, -28);
  EXPECT_EQ(e[2]->lvo, -40);
  EXPECT_EQ(e[1]->sysv, 1);
  EXPECT_EQ(e[1]->baseRegister, 12);
  // The module name ends at the first dot of the file part.
  EXPECT_EQ(names.modName, "out/v1.2/my.m");
}

// A string's size includes its closing zero, so 'hello' takes 6 bytes. List elements take 4 bytes
// by default and 2 as INT. Five values for an object with two members are rounded up to three
// objects. In n the inner list and the string each take one 4-byte element.
TEST(Declarations, StaticSizes) {
  parseOk("OBJECT two\n a:INT, b:LONG\nENDOBJECT\n"
          "STATIC s = 'hello', i = [1, 2, 3]:INT, u = [1, 2, 3], o = [1, 2, 3, 4, 5]:two, "
          "d = [1]:DOUBLE, n = [[1], 'x']");
  auto label = [](const char* n) { return static_cast<DataLabel*>(meaning(n)); };
  EXPECT_EQ(label("s")->dataSize, 6u);
  EXPECT_EQ(label("s")->type.esize, 1);
  EXPECT_EQ(label("i")->dataSize, 6u);
  EXPECT_EQ(label("i")->type.flags, typeSigned);
  EXPECT_EQ(label("u")->dataSize, 12u);
  EXPECT_EQ(label("o")->dataSize, 18u);  // three objects of 6 bytes
  EXPECT_EQ(label("o")->type.object, object("two"));
  EXPECT_EQ(label("d")->dataSize, 8u);
  EXPECT_EQ(label("d")->type.flags, typeFloat);
  EXPECT_EQ(label("n")->dataSize, 8u);
  EXPECT_EQ(label("s")->subKind, 3);
  // 5 characters, then 6 + 12 + 18 + 8 + 4 + 8 bytes of lists.
  EXPECT_EQ(parseState.incbinSize, 5 + 6 + 12 + 18 + 8 + 4 + 8);
}

TEST(Declarations, LocalLabelsBelongToTheirProcedure) {
  // Both jumps come before the label, so the definition has to complete the record that they made.
  // The x of g is a separate record, because each procedure has its own list.
  parseOk("PROC f()\n JUMP .x\n JUMP .x\n.x:\nENDPROC\nPROC g()\n.x:\nENDPROC");
  for (const char* name : {"f", "g"}) {
    Procedure* p = static_cast<Procedure*>(meaning(name));
    ASSERT_NE(p->localLabels, nullptr) << name;
    EXPECT_EQ(p->localLabels->nextLocal, nullptr) << name;  // references share the record
    EXPECT_EQ(p->localLabels->node.ident1, p->localLabels) << name;
    EXPECT_STREQ(p->localLabels->name, "x");
  }
}

TEST(Declarations, LinkObjectAndUses) {
  // Integer and floating-point arguments are numbered separately: f and d take f1 and f2 without
  // using up an integer register.
  parseOk("LINKOBJECT USES ext, fn(a, f:FLOAT, b, w:WIDE, d:DOUBLE)(FLOAT, LONG),\n  g()(REAL, DOUBLE, PTR), h(a, w:WIDE, b)");
  EXPECT_TRUE(options.linkObjectMode && options.moduleMode);
  // The module name comes from the source path, whose .e suffix must be replaced by .o and not
  // just followed by it.
  EXPECT_EQ(names.modName.substr(names.modName.size() - 2), ".o");
  EXPECT_EQ(names.modName.find(".e"), std::string::npos);
  Procedure* fn = static_cast<Procedure*>(meaning("fn"));
  ASSERT_EQ(fn->argCount, 5);
  std::string regs;
  for (int i = 0; i < fn->argCount; ++i) {
    regs += std::to_string(fn->args[i]->argClass) + ":" + std::to_string(fn->args[i]->argLoc) + " ";
  }
  // r3, f1, r4, the pair r5:r6, f2.
  EXPECT_EQ(regs, "0:3 2:1 0:4 4:5 2:2 ");
  EXPECT_EQ(fn->returns.kinds[0], codeState.kindFREG);
  EXPECT_EQ(fn->returns.regs[0], 1);
  EXPECT_EQ(fn->returns.kinds[1], codeState.kindDREG);
  EXPECT_EQ(fn->returns.regs[1], 3);
  EXPECT_EQ(fn->returns.regs[2], 5);
  EXPECT_EQ(fn->returns.regs[3], 6);
  Procedure* g = static_cast<Procedure*>(meaning("g"));
  EXPECT_EQ(g->returns.kinds[0], codeState.kindFREG);  // REAL returns in a float register
  EXPECT_EQ(g->returns.regs[1], 2);
  EXPECT_EQ(g->returns.kinds[2], codeState.kindDREG);
  EXPECT_EQ(g->returns.regs[2], 3);
  EXPECT_EQ(meaning("ext")->kind, kindLabel);
  // A 64-bit integer behind one integer skips r4: the pair is r5:r6.
  Procedure* h = static_cast<Procedure*>(meaning("h"));
  ASSERT_EQ(h->argCount, 3);
  EXPECT_EQ(h->args[1]->argClass, 4);
  EXPECT_EQ(h->args[1]->argLoc, 5);
  // The skipped r4 is not used again, so b goes to r7.
  EXPECT_EQ(h->args[2]->argLoc, 7);
  int uses = 0;
  for (Label* l = parseState.usesList; l; l = l->next) ++uses;
  EXPECT_EQ(uses, 4);
}

TEST(Declarations, LinkObjectTakesTheModuleName) {
  parseOk("LINKOBJECT", [] { names.modName = "lib/thing.m"; });
  EXPECT_EQ(names.modName, "lib/thing.o");
}

}  // namespace
}  // namespace qeltest
