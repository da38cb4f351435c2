// initTarget, defineInternalGlobals and the built-in constants, on the
// build tree's own target and default modules.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

#include "codegen/codegen_interface.h"
#include "common/compiler_test.h"
#include "lexer/lex_fixture.h"
#include "lexer/lexer.h"
#include "m68k/backend.h"
#include "modules/modules.h"
#include "parser/parser.h"
#include "parser/records.h"
#include "parser/statement_fixture.h"
#include "ppc/backend.h"
#include "runtime/builtin_tables.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace {

using namespace qel;

// Drives target set-up through the compiler's global state: a test fills options, calls
// initTarget, then reads codeState, names, moduleState and parseState to see what was built.
// Target and cpu must be chosen before initTarget, and defineInternalGlobals needs the type
// "___internalglobs", which comes from the target module or is made by hand in the derived
// fixture. A failed set-up surfaces as a QelException, which failure() turns into its id text,
// while the report itself is read from out. The last tests reach the same set-up from source text,
// where a declaration keyword triggers it.
class InitTarget : public qeltest::CompilerTest {
 protected:
  // The id of the failure of f, or "" when it succeeds.
  std::string failure(const std::function<void()>& f) {
    try {
      // Only QelException is turned into text; any other exception leaves here and fails the test.
      f();
    } catch (const QelException& e) {
      return idText(e.id);
    }
    return "";
  }
  void chooseMorphOS() {
    options.target = targetMorphOS;
    options.cpu = cpuPPC;
  }
  // A name has two independent meanings: ident1 for variables, constants, registers and builtins,
  // ident2 for objects and mnemonics. getHLN gives a node for a name not seen before too, with
  // both meanings null, so these lookups need no check of the node.
  IdentRecord* value(const char* name) { return getHLN(name)->ident1; }
  IdentRecord* typeMeaning(const char* name) { return getHLN(name)->ident2; }
  std::vector<std::string> loadedPaths() {
    std::vector<std::string> paths;
    for (LoadedModule* m : moduleState.moduleList) paths.emplace_back(m->path);
    return paths;
  }
};

TEST_F(InitTarget, MorphOSSetsUpEverything) {
  chooseMorphOS();
  ASSERT_EQ(failure(initTarget), "") << out;

  // The cast yields null for any other code generator, so the assertion below it must stop the
  // test before cg is used for the routine table.
  auto* cg = dynamic_cast<ppcsysv*>(codeState.codeGen);
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(codeState.codeOrigin, 8);
  EXPECT_FALSE(options.elfExecType);
  EXPECT_EQ(codeState.regGlobals, 13);  // the register model is the constructor's
  EXPECT_NE(codeState.regusetab, nullptr);
  EXPECT_NE(codeState.compareFusion, nullptr);

  // Both tables are built; the names mean the PowerPC records.
  ASSERT_EQ(codeState.ppcBuiltinTable.size(), static_cast<size_t>(kPpcBuiltins));
  ASSERT_EQ(codeState.m68kBuiltinTable.size(), static_cast<size_t>(kM68kBuiltins));
  // Both tables know the name but it has a single ident1, so this shows which table won: the
  // record must be entry 99 of the PowerPC table and not the first one of the 68k table.
  EXPECT_EQ(value("WriteF"), codeState.ppcBuiltinTable[99]);
  EXPECT_NE(value("WriteF"), codeState.m68kBuiltinTable[0]);

  // The run-time routines the object calls.
  struct {
    Label* field;
    const char* name;
  } routines[] = {
      {cg->procFastNew, "FastNew"}, {cg->procFastDispose, "FastDispose"}, {cg->procThrow, "Throw"},
      {cg->procRaise, "Raise"},     {cg->rtSHR64, "___SHR64"},          {cg->rtSHL64, "___SHL64"},
      {cg->rtASR64, "___ASR64"},    {cg->rtDIV64, "___DIV64"},          {cg->rtF2D64, "___F2D64"},
      {cg->rtD642F, "___D642F"},
  };
  // Each field must hold the very record the name means, not a copy. The cast to IdentRecord makes
  // both sides the same pointer type before the addresses are compared.
  for (const auto& r : routines) {
    ASSERT_NE(r.field, nullptr) << r.name;
    EXPECT_EQ(static_cast<IdentRecord*>(r.field), value(r.name)) << r.name;
    EXPECT_EQ(r.field->kind, kindBuiltin) << r.name;
  }

  // Register names of both CPUs, the PowerPC mnemonics.
  for (const char* reg : {"R0", "R31", "F1", "V31", "D0", "A7", "FP7"}) {
    ASSERT_NE(value(reg), nullptr) << reg;
    EXPECT_EQ(value(reg)->kind, kindRegister) << reg;
  }
  ASSERT_NE(typeMeaning("ADDI"), nullptr);
  EXPECT_EQ(typeMeaning("ADDI")->kind, kindMnemonic);

  // The search path, the target module and its default modules.
  EXPECT_EQ(names.moduleDirList, (std::list<std::string>{"qelmodules:"}));
  EXPECT_TRUE(options.targetModuleLoaded);
  ASSERT_NE(typeMeaning("___internalglobs"), nullptr);
  EXPECT_EQ(loadedPaths(), (std::vector<std::string>{"qelmodules:graphics.m", "qelmodules:intuition.m",
                                                     "qelmodules:dos.m", "qelmodules:exec.m"}));

  // The parser reaches the back end's argument assignment from now on.
  EXPECT_NE(parserHooks.abiArgs, nullptr);
  EXPECT_NE(parserHooks.abiReturns, nullptr);

  // Once per compile.
  names.moduleDirArg = "Late:";
  // A second run that did its work again would put "Late:" into the search path and build another
  // code generator. The path keeps its one entry and cg stays the same object.
  ASSERT_EQ(failure(initTarget), "");
  EXPECT_EQ(codeState.codeGen, cg);
  EXPECT_EQ(names.moduleDirList.size(), 1u);
  EXPECT_EQ(moduleState.moduleList.size(), 4u);
  EXPECT_EQ(out, "");
}

TEST_F(InitTarget, TargetAndModeDecideOriginAndElfType) {
  struct Case {
    int32_t target;
    bool moduleMode;
    int32_t codeOrigin;
    bool elfExecType;
    std::list<std::string> dirs;
  } cases[] = {
      {targetMorphOS, false, 8, false, {"qelmodules:"}},
      {targetMorphOS, true, 0, false, {"qelmodules:"}},
      {targetAmigaOS4, false, 8, true, {"qelmodules:amigaos4/", "qelmodules:"}},
      {targetAmigaOS4, true, 0, true, {"qelmodules:amigaos4/", "qelmodules:"}},
  };
  for (const Case& c : cases) {
    // initTarget works once per compile, so without this reset the later cases would still see the
    // results of the first.
    resetCompilerState();
    options.target = c.target;
    options.cpu = cpuPPC;
    options.moduleMode = c.moduleMode;
    ASSERT_EQ(failure(initTarget), "") << c.target << out;
    // The origin follows the mode alone, 0 for a module and 8 otherwise; the ELF type follows the
    // target alone. Hence the four combinations: AmigaOS 4 in module mode gives 0 and true,
    // MorphOS outside it 8 and false.
    EXPECT_EQ(codeState.codeOrigin, c.codeOrigin) << c.target << c.moduleMode;
    EXPECT_EQ(options.elfExecType, c.elfExecType) << c.target << c.moduleMode;
    // AmigaOS 4 has its own directory in front of the common one, so a module found there hides
    // one of the same name in "qelmodules:".
    EXPECT_EQ(names.moduleDirList, c.dirs) << c.target;
  }
}

TEST_F(InitTarget, NodefmodsAndLinkobjectLoadNoDefaultModules) {
  for (bool* flag : {&options.noDefMods, &options.linkObjectMode}) {
    // Also clears the flag of the previous round, so that each of the two is shown to be enough by
    // itself.
    resetCompilerState();
    chooseMorphOS();
    *flag = true;
    ASSERT_EQ(failure(initTarget), "") << out;
    // The list of default modules is filled in all the same; only the loading is left out.
    EXPECT_FALSE(names.defaultModuleList.empty());
    EXPECT_TRUE(moduleState.moduleList.empty());
  }
}

TEST_F(InitTarget, NoTargetModuleWhenSuppressed) {
  chooseMorphOS();
  // With the flag already set, initTarget takes the target module as done and does not load it. No
  // "___internalglobs" exists then, and defineInternalGlobals returns without an error, leaving
  // the global list and varException empty.
  options.targetModuleLoaded = true;  // OPT ___NOTARGETMOD
  options.noDefMods = true;
  ASSERT_EQ(failure(initTarget), "") << out;
  EXPECT_EQ(typeMeaning("___internalglobs"), nullptr);
  defineInternalGlobals();
  EXPECT_EQ(parseState.globalList, nullptr);
  EXPECT_EQ(codeState.codeGen->varException, nullptr);
}

TEST_F(InitTarget, Failures) {
  struct Case {
    int32_t target, cpu;
    const char* report;
  } cases[] = {
      {targetNone, cpuNone, "ERROR: no target defined \n"},
      {targetNone, cpuPPC, "ERROR: no target defined \n"},
      {targetMorphOS, cpuNone, "INTERNAL ERROR: no cpu defined \n"},
  };
  // The target is checked before the cpu: with both absent, and with only the cpu given, the
  // report is about the target. The cpu is complained about only once a target is known.
  for (const Case& c : cases) {
    resetCompilerState();
    // Reports collect in out, and the comparison below is for the whole text, so each case starts
    // with it empty.
    out.clear();
    options.target = c.target;
    options.cpu = c.cpu;
    EXPECT_EQ(failure(initTarget), "ERR") << c.report;
    EXPECT_EQ(out, c.report);
    // The failure comes before a code generator is stored, so nothing half built is left in
    // codeState.
    EXPECT_EQ(codeState.codeGen, nullptr) << c.report;
  }
}

TEST_F(InitTarget, AmigaOsGetsThe68kCodeGeneratorWithItsRegisterModel) {
  options.target = targetAmigaOS;
  options.cpu = cpu68k;
  ASSERT_EQ(failure(initTarget), "") << out;
  auto* cg = dynamic_cast<m68amiga*>(codeState.codeGen);
  ASSERT_NE(cg, nullptr);
  const CodeState& cs = codeState;
  // A reset leaves kindDREG at 0, so the 2 here can only come from the set-up of this back end.
  // The numbers are compared exactly because they belong to this register model; the globals
  // register, for one, is 4 here and 13 on the PowerPC.
  EXPECT_EQ(cs.kindDREG, 2);
  EXPECT_EQ(cs.kindAREG, 3);
  EXPECT_EQ(cs.kindFREG, 4);
  EXPECT_EQ(cs.kindD64, 13);
  EXPECT_EQ(cs.kindVREG, 0);
  EXPECT_EQ(cs.regArg1, 0);
  EXPECT_EQ(cs.regArg2, 1);
  EXPECT_EQ(cs.fregRet1, 1);
  EXPECT_EQ(cs.regStack, 7);
  EXPECT_EQ(cs.regSelf, 0);
  EXPECT_EQ(cs.regGlobals, 4);
  EXPECT_EQ(cs.regFrame, 5);
  EXPECT_EQ(cs.scratchAREG, 6);
  EXPECT_EQ(cs.scratchDREG, 3);
  EXPECT_EQ(cs.scratchFREG, 0);
  EXPECT_EQ(cs.scratchD64, 0);
  EXPECT_EQ(cg->lastDREG, 1);
  EXPECT_EQ(cg->lastAREG, 1);
  EXPECT_EQ(cg->lastFREG, 1);
  // initBase ran: the core's tables exist.
  EXPECT_NE(cs.regusetab, nullptr);
  EXPECT_NE(cs.compareFusion, nullptr);
  EXPECT_NE(cg->procRaise, nullptr);
}

TEST_F(InitTarget, InternalGlobalsFromTheTargetModule) {
  chooseMorphOS();
  ASSERT_EQ(failure(initTarget), "") << out;
  // Must follow initTarget: the members of the loaded "___internalglobs" object are what the
  // variables are made from.
  defineInternalGlobals();
  auto* exception = static_cast<Variable*>(value("exception"));
  ASSERT_NE(exception, nullptr);
  ASSERT_EQ(exception->kind, kindVariable);
  // Offsets are negative, counted from the globals register: exception lies at -84 and
  // ___exceptstruct at -148, 64 bytes further down.
  EXPECT_EQ(exception->offset, -0x54);
  EXPECT_EQ(exception->type.size, 4);
  EXPECT_EQ(exception->type.esize, 1);
  EXPECT_EQ(exception->operandKind, 6);
  // The operand is the address of the variable's own record, so code that has only the operand can
  // get back to the variable.
  EXPECT_EQ(exception->operand, reinterpret_cast<intptr_t>(exception));
  EXPECT_EQ(exception->baseRegister, 13);
  EXPECT_EQ(exception->reg, -1);
  EXPECT_EQ(exception->origin, originInternal);
  EXPECT_EQ(exception->hln, getHLN("exception"));
  // Defining the globals also fills the code generator's direct pointers to these two, which
  // therefore stay null when the target module is suppressed.
  EXPECT_EQ(codeState.codeGen->varException, exception);
  EXPECT_EQ(codeState.codeGen->varExceptStruct, value("___exceptstruct"));
  EXPECT_EQ(static_cast<Variable*>(value("___exceptstruct"))->offset, -0x94);

  int globals = 0;
  for (Variable* v = parseState.globalList; v; v = v->next) ++globals;
  auto* globs = static_cast<ObjectDef*>(typeMeaning("___internalglobs"));
  // One global per member, none skipped and none from elsewhere, as the list was empty before.
  EXPECT_EQ(globals, globs->memberCount);
  defineInternalGlobals();  // once
  int again = 0;
  for (Variable* v = parseState.globalList; v; v = v->next) ++again;
  EXPECT_EQ(again, globals);
}

// An object "___internalglobs" made by hand: member kinds the target
// modules do not all have.
class InternalGlobals : public InitTarget {
 protected:
  // Sets only what every member here needs; flags, object and pendingObject are for the test to
  // fill in where a case depends on them.
  MemberDef* member(const char* name, int16_t offset) {
    MemberDef* m = newRecord<MemberDef>();
    m->name = getHLN(name)->name;
    m->offset = offset;
    m->size = 4;
    return m;
  }
  ObjectDef* object(const char* name, std::initializer_list<MemberDef*> members) {
    ObjectDef* o = newRecord<ObjectDef>();
    HLN* node = getHLN(name);
    o->name = node->name;
    o->memberCount = static_cast<int16_t>(members.size());
    // One slot more than there are members, so that an object without members, such as "window",
    // still asks for a table of at least one entry.
    o->members = newTable<MemberDef*>(members.size() + 1);
    int i = 0;
    for (MemberDef* m : members) o->members[i++] = m;
    // Hanging the object on ident2 is what makes it findable as a type, just as if a module had
    // declared it.
    node->ident2 = o;
    return o;
  }
  Variable* global(const char* name) {
    IdentRecord* r = value(name);
    // Gives null for a name without a value and for one that means something else, so the cast is
    // made only on a real variable.
    return r && r->kind == kindVariable ? static_cast<Variable*>(r) : nullptr;
  }
};

TEST_F(InternalGlobals, ObjectsTakeOverAndModuleMode) {
  ObjectDef* window = object("window", {});
  MemberDef* plain = member("plain", -8);
  plain->flags = typeSigned;
  MemberDef* resolved = member("resolved", -12);
  resolved->object = window;
  MemberDef* named = member("named", -16);
  // Names its object by node instead of by record. It is looked up when the globals are defined:
  // "window" has a type by then, "nosuchobject" below never gets one and leaves the variable
  // without an object.
  named->pendingObject = getHLN("window");
  MemberDef* unknown = member("unknown", -20);
  unknown->pendingObject = getHLN("nosuchobject");
  MemberDef* taken = member("taken", -24);
  object("___internalglobs", {plain, resolved, named, unknown, taken});

  Variable* declared = newRecord<Variable>();  // a global the source declared
  declared->offset = 100;
  getHLN("taken")->ident1 = declared;
  options.moduleMode = true;
  // Set by hand because this test does not call initTarget; the new variables take their base
  // register from here.
  codeState.regGlobals = 13;
  defineInternalGlobals();

  EXPECT_EQ(global("plain")->type.flags, typeSigned);
  // The element size is 1 for a plain value and 0xff as soon as an object is attached, whether the
  // member held it directly or by name.
  EXPECT_EQ(global("plain")->type.esize, 1);
  EXPECT_EQ(global("resolved")->type.object, window);
  EXPECT_EQ(global("resolved")->type.esize, 0xff);
  EXPECT_EQ(global("named")->type.object, window);
  EXPECT_EQ(global("named")->type.esize, 0xff);
  EXPECT_EQ(global("unknown")->type.object, nullptr);
  EXPECT_EQ(global("unknown")->type.esize, 1);
  EXPECT_EQ(global("taken"), declared);
  // The declared record is reused, so pointers to it stay valid, but its offset of 100 gives way
  // to the member's -24.
  EXPECT_EQ(declared->offset, -24);
  EXPECT_EQ(declared->origin, originInternal);
  for (const char* name : {"plain", "resolved", "named", "unknown", "taken"}) {
    EXPECT_EQ(global(name)->moduleGlobal, 1) << name;
    EXPECT_EQ(global(name)->exported, 0xff) << name;
    EXPECT_EQ(global(name)->baseRegister, 13) << name;
  }
  // New globals go in front; the one taken over is not added again.
  std::vector<std::string> order;
  // Each new global is put at the head, so the list runs backwards through the members. The
  // declared variable was never linked into the list by this test, and its absence shows that the
  // takeover does not link it either.
  for (Variable* v = parseState.globalList; v; v = v->next) order.emplace_back(v->hln->name);
  EXPECT_EQ(order, (std::vector<std::string>{"unknown", "named", "resolved", "plain"}));
}

TEST_F(InternalGlobals, ANameWithAnotherMeaningCollides) {
  object("___internalglobs", {member("exception", -0x54), member("TRUE", -4)});
  // Must come first, so that TRUE already means a constant when the member of that name is
  // reached.
  defineBuiltinConstants();
  EXPECT_EQ(failure(defineInternalGlobals), "ERR");
  EXPECT_EQ(out, "ERROR: symbol collision \"TRUE\"\n");
  // Members are handled in order and the failure undoes nothing: exception, which comes before
  // TRUE, stays defined.
  EXPECT_NE(global("exception"), nullptr);
}

TEST_F(InitTarget, BuiltinConstants) {
  Constant other{};
  // An earlier meaning of a built-in name is replaced without a collision report. The name
  // comparison below would fail if this nameless constant were still in place.
  getHLN("NIL")->ident1 = &other;
  defineBuiltinConstants();
  struct {
    const char* name;
    int32_t value;
  } cases[] = {{"TRUE", -1}, {"FALSE", 0}, {"NIL", 0}, {"ALL", -1}, {"EMPTY", 0}, {"STRLEN", 0}, {"LINENUM", 0}};
  for (const auto& c : cases) {
    IdentRecord* r = value(c.name);
    ASSERT_NE(r, nullptr) << c.name;
    ASSERT_EQ(r->kind, kindConstant) << c.name;
    auto* k = static_cast<Constant*>(r);
    EXPECT_EQ(k->value, c.value) << c.name;
    EXPECT_EQ(k->name, getHLN(c.name)->name) << c.name;
  }
  EXPECT_EQ(reportState.strlenConst, value("STRLEN"));
  EXPECT_EQ(reportState.lineNumConst, value("LINENUM"));
  setLine(12);
  EXPECT_EQ(static_cast<Constant*>(value("LINENUM"))->value, 12);
}

// Through the tokeniser: the keywords that need the target set it up.
TEST(TargetFromSource, SetUpWhenTheFirstProcIsTokenised) {
  auto morphos = [] {
    options.target = targetMorphOS;  // as OPT MORPHOS leaves it
    options.cpu = cpuPPC;
  };
  // Assignments do not need the target, so choosing one leaves the code generator unbuilt until a
  // keyword such as PROC asks for it.
  qeltest::LexResult before = qeltest::lexSource("x := 1\ny := 2\n", morphos);
  ASSERT_FALSE(before.failed) << before.output;
  EXPECT_EQ(codeState.codeGen, nullptr);  // nothing asked for it yet

  qeltest::LexResult r = qeltest::lexSource("x := 1\nPROC main()\nENDPROC\n", morphos);
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_NE(dynamic_cast<ppcsysv*>(codeState.codeGen), nullptr);
  EXPECT_TRUE(options.internalGlobsDone);
  EXPECT_NE(getHLN("exception")->ident1, nullptr);
  EXPECT_EQ(moduleState.moduleList.size(), 4u);
  // These tests run without the fixture, so they put the global state back themselves.
  resetCompilerState();
}

// The real OPT statement chooses the target; the PROC behind it sets it up,
// with the target module, the internal globals and the default modules.
TEST(TargetFromSource, OptMorphosBeforeTheFirstProc) {
  auto fromSourceOnly = [] {
    // Starts with no target and no cpu, so that whatever is found later can only come from the OPT
    // statement.
    options.target = targetNone;
    options.cpu = cpuNone;
    options.targetModuleLoaded = false;
    options.noDefMods = false;
  };
  qeltest::Parsed opt = qeltest::parseProgram("OPT MORPHOS\nCONST A = 1", fromSourceOnly);
  ASSERT_FALSE(opt.failed) << opt.output;
  EXPECT_EQ(codeState.codeGen, nullptr);  // OPT alone sets nothing up
  // The flag was false at the start and is true after OPT alone, while the code generator waits
  // for the first PROC.
  EXPECT_TRUE(options.targetModuleLoaded);

  qeltest::Parsed r = qeltest::parseProgram("OPT MORPHOS\nPROC main()\nENDPROC", fromSourceOnly);
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(options.target, targetMorphOS);
  EXPECT_NE(dynamic_cast<ppcsysv*>(codeState.codeGen), nullptr);
  EXPECT_EQ(codeState.codeOrigin, 8);
  EXPECT_EQ(names.moduleDirList, (std::list<std::string>{"qelmodules:"}));
  EXPECT_NE(codeState.codeGen->varException, nullptr);
  EXPECT_EQ(moduleState.moduleList.size(), 4u);
  resetCompilerState();
}

TEST(TargetFromSource, NoTargetStopsAtTheFirstDeclaration) {
  for (const char* kw : {"DEF a", "PROC main()", "RAISE", "OBJECT o", "LIBRARY"}) {
    qeltest::LexResult r = qeltest::lexSource(std::string("x := 1\n") + kw + "\n");
    EXPECT_TRUE(r.failed) << kw;
    EXPECT_EQ(r.exceptionId, "ERR") << kw;
    EXPECT_EQ(r.output, std::string("ERROR: no target defined \nLine 2: ") + kw + "\n") << kw;
  }
  resetCompilerState();
}

}  // namespace
