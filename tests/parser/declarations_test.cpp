// DEF, use weights, PROC with its arguments, return kinds and methods,
// and RAISE: the records they create and every error they report.
#include <gtest/gtest.h>

#include <string>

#include "parser/parse_fixture.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// Feeds short source texts to the parser and compares the records and the error text it leaves
// with expected values. A test usually sets up any builtins, library functions or objects first,
// parses through ok() or expectErrors(), then looks the results up by name in the identifier
// table, whose ident1 slot holds a variable or a procedure. All of this is shared global state, so
// resetParser() has to run before a source that must not see earlier declarations. Record
// addresses matter too, since several checks compare pointers to show which record a list or name
// refers to.
Variable* var(const char* name) { return static_cast<Variable*>(getHLN(name)->ident1); }
Procedure* proc(const char* name) { return static_cast<Procedure*>(getHLN(name)->ident1); }
// Searches the procedure's own list because the identifier table no longer leads to a local once
// ENDPROC has given the name back to the global. Names are matched by comparing getHLN pointers,
// not text. A missing name yields null, which most callers dereference without a check, so ask for
// declared names.
Variable* localOf(Procedure* p, const char* name) {
  for (Variable* v = p->locals; v; v = v->nextLocal) {
    if (v->hln == getHLN(name)) return v;
  }
  return nullptr;
}

// One failing source and its expected message. The comparison is exact, so a message that quotes
// no name must keep its trailing space.
struct ErrorCase {
  const char* source;
  const char* report;  // the whole first line
};

class DeclarationTest : public ::testing::Test {
 protected:
  void SetUp() override { resetParser(); }
  // Does not reset the parser, so records and options prepared before the call are still there for
  // the parse. A test that calls it in a loop has to reset for itself.
  ParseRun ok(const std::string& source) {
    ParseRun run = parseSource(source);
    EXPECT_FALSE(run.failed) << source << "\n" << run.output;
    return run;
  }
  // Each case starts from a reset parser, and setup runs after that reset so that its records are
  // present for the parse. The ASSERT leaves this function at the first source that parses without
  // error, so the remaining cases are then not run.
  void expectErrors(const ErrorCase* cases, size_t n, void (*setup)() = nullptr) {
    for (size_t i = 0; i < n; ++i) {
      resetParser();
      if (setup) setup();
      ParseRun run = parseSource(cases[i].source);
      ASSERT_TRUE(run.failed) << cases[i].source;
      EXPECT_EQ(run.error.id, makeId("ERR")) << cases[i].source;
      // Cuts the output at the first newline, dropping the procedure and line information that
      // follows the message. With no newline, find gives npos and the whole output is compared.
      EXPECT_EQ(run.output.substr(0, run.output.find('\n')), cases[i].report) << cases[i].source;
    }
  }
};

// Covers one global of each form in a single DEF, so the list also shows how size, element size
// and count differ. For example, p is a 4-byte pointer with esize 2 for INT, while s[8]:STRING
// keeps size 4 and puts its 8 in count.
TEST_F(DeclarationTest, GlobalTypes) {
  ok("DEF a, p:PTR TO INT, w:WIDE, d:DOUBLE, arr[10]:ARRAY OF LONG, s[8]:STRING, "
     "l[3]:LIST, n = 5, f(LONG, DOUBLE)(WIDE)");
  struct Want {
    const char* name;
    uint8_t size, esize;
    int16_t count;
    uint16_t flags;
    uint8_t operandKind;
  } wants[] = {
      {"a", 4, 1, 0, 0, 6},
      {"p", 4, 2, 0, typeSigned, 6},
      {"w", 8, 1, 0, typeSigned, 11},
      {"d", 8, 0, 0, typeFloat, 11},
      {"arr", 4, 4, 10, typeSigned, 6},  // a global array holds the address of its storage
      {"s", 4, 1, 8, 0, 6},
      {"l", 4, 4, 3, 0, 6},
      {"n", 4, 1, 0, 0, 6},
      {"f", 4, 1, 0, 0, 6},
  };
  for (const Want& w : wants) {
    Variable* v = var(w.name);
    ASSERT_NE(v, nullptr) << w.name;
    EXPECT_EQ(v->type.size, w.size) << w.name;
    EXPECT_EQ(v->type.esize, w.esize) << w.name;
    EXPECT_EQ(v->type.count, w.count) << w.name;
    EXPECT_EQ(v->type.flags, w.flags) << w.name;
    EXPECT_EQ(v->operandKind, w.operandKind) << w.name;
    EXPECT_EQ(v->reg, -1) << w.name;
    EXPECT_EQ(v->isLocal, 0) << w.name;
  }
  EXPECT_EQ(var("s")->stringList, -1);
  EXPECT_EQ(var("n")->initKind, 7);
  EXPECT_EQ(var("n")->init, 5);
  ASSERT_NE(var("f")->argTypes, nullptr);
  EXPECT_EQ(var("f")->argTypes->count, 2);
  EXPECT_EQ(var("f")->argTypes->params[1]->type.flags, typeFloat);
  ASSERT_NE(var("f")->funcReturns, nullptr);
  // Only one return kind, WIDE, is declared for f, so slot 0 differs and slot 1 falls back to the
  // data register kind.
  EXPECT_EQ(var("f")->funcReturns->kinds[0], 14);
  EXPECT_EQ(var("f")->funcReturns->kinds[1], codeState.kindDREG);
  // Newest first on globalList.
  EXPECT_EQ(parseState.globalList, var("f"));
}

// Calls the type parser directly on a MemberDef, where the rules differ from DEF: CHAR and INT
// sizes are accepted, and so is an array of 0 elements. Vectors are always 16 bytes here, so count
// is 16 divided by the element size: 8 for INT, 4 for FLOAT. An array member reports size 0 and
// leaves its extent to esize and count. The count 32767 is the largest an int16_t holds.
TEST_F(DeclarationTest, MemberTypesThroughTheTypeParser) {
  struct Case {
    const char* text;
    uint8_t size, esize;
    int16_t count;
    uint16_t flags;
  } cases[] = {
      {"m", 4, 0, 0, typeSigned},
      {"m:CHAR", 1, 0, 0, 0},
      {"m:INT", 2, 0, 0, typeSigned},
      {"m:LONG", 4, 0, 0, typeSigned},
      {"m:VECTOR OF INT", 16, 2, 8, typeVector | typeSigned},
      {"m:VECTOR OF FLOAT", 16, 4, 4, typeVector | typeFloat},
      {"m:PTR TO UWIDE", 4, 8, 0, 0},
      {"m[0]:ARRAY", 0, 1, 0, 0},
      {"m[32767]:ARRAY OF CHAR", 0, 1, 32767, 0},
  };
  for (const Case& c : cases) {
    // The result's next pointer is read after the call and points into this vector, so the vector
    // must outlive those checks.
    std::vector<Item> items = lexItems(c.text);
    MemberDef m{};
    VarTypeResult r = parseVarType(items.data(), &m, nullptr);
    EXPECT_EQ(r.next->code, it_end) << c.text;
    EXPECT_EQ(m.size, c.size) << c.text;
    EXPECT_EQ(m.esize, c.esize) << c.text;
    EXPECT_EQ(m.count, c.count) << c.text;
    EXPECT_EQ(m.flags, c.flags) << c.text;
    // Compares addresses, not characters: the member must share the name text of the identifier
    // table.
    EXPECT_EQ(m.name, getHLN("m")->name);
  }
  // An unknown type token without REG is left to the member parser.
  std::vector<Item> items = lexItems("m:ENDOBJECT");
  MemberDef m{};
  EXPECT_EQ(parseVarType(items.data(), &m, nullptr).next->code, kw_ENDOBJECT);
}

// DEF of a name that already has a module's global must reuse that record, keeping its offset and
// replacing its type and origin. The record was never linked here, so an empty globalList shows
// that DEF added no second one.
TEST_F(DeclarationTest, ModuleGlobalIsTakenOver) {
  Variable* mod = newRecord<Variable>();
  mod->hln = getHLN("mv");
  mod->origin = originModule;
  mod->offset = 44;
  getHLN("mv")->ident1 = mod;
  ok("DEF mv:PTR TO CHAR");
  EXPECT_EQ(var("mv"), mod);
  EXPECT_EQ(mod->origin, originOwn);
  EXPECT_EQ(mod->offset, 44);
  EXPECT_EQ(mod->type.esize, 1);
  EXPECT_EQ(parseState.globalList, nullptr);
  // Parsed without a reset on purpose: mv now counts as the program's own, so a further DEF is a
  // double declaration.
  ParseRun again = parseSource("DEF mv");
  EXPECT_EQ(again.output.substr(0, again.output.find('\n')),
            "ERROR: double declaration of global \"mv\"");
}

// The local g hides the global g inside p, so its record must be fetched with localOf, while
// var("g") gives the global after ENDPROC.
TEST_F(DeclarationTest, Locals) {
  // A nonzero fill makes it visible: g has no initializer and must end up with 7, while v = 5
  // keeps its own value.
  options.varFill = 7;
  ok("DEF g\n"
     "PROC p()\n"
     "  DEF g:LONG, w:WIDE, d:REG DOUBLE, r:REG LONG, arr[4]:ARRAY, v = 5\n"
     "  g := 1\n"
     "ENDPROC\n"
     "g := 2");
  Procedure* p = proc("p");
  Variable* g = localOf(p, "g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->isLocal, 1);
  EXPECT_EQ(g->init, 7);  // VARFILL
  EXPECT_EQ(g->baseRegister, codeState.regFrame);
  EXPECT_EQ(localOf(p, "w")->reg, 0);  // 8-byte integers stay in memory
  EXPECT_EQ(localOf(p, "w")->operandKind, 11);
  EXPECT_EQ(localOf(p, "d")->operandKind, codeState.kindFREG);
  EXPECT_EQ(localOf(p, "r")->operandKind, codeState.kindDREG);
  // Unlike a global array, which has size 4 for the address it holds, a local array has size 0.
  EXPECT_EQ(localOf(p, "arr")->type.size, 0);
  EXPECT_EQ(p->arrays, localOf(p, "arr"));
  EXPECT_EQ(localOf(p, "v")->init, 5);
  EXPECT_EQ(p->locals8, localOf(p, "d"));
  // After ENDPROC the name is the global's again.
  EXPECT_EQ(var("g")->isLocal, 0);
  EXPECT_EQ(reportState.currentProc, nullptr);
}

// Where a declaration stands can change the message: PTR TO zz is an unknown object in a global
// DEF but an unknown identifier inside a procedure, and a bare VECTOR is an illegal size of a
// global or of a variable. Sources that open a PROC need no ENDPROC, since the error ends the
// parse first. The size 32768 is one past the largest array accepted.
TEST_F(DeclarationTest, DefErrors) {
  const ErrorCase cases[] = {
      {"DEF 5", "ERROR: name of variable expected "},
      {"DEF a,", "ERROR: name of variable expected "},
      {"DEF Big", "ERROR: variable/member declaration lexical \"Big\""},
      {"DEF v:REG LONG", "ERROR: cannot put in register \"v\""},
      {"DEF a = 5[4]:ARRAY", "ERROR: init value for array is not allowed \"a\""},
      {"DEF c:CHAR", "ERROR: illegal size of variable \"c\""},
      {"DEF v:VECTOR", "ERROR: illegal size of global \"v\""},
      {"EXPORT DEF arr[4]:ARRAY", "ERROR: exported global cannot be array \"arr\""},
      {"DEF o:PTR TO zz", "ERROR: unknown object \"zz\""},
      {"DEF o:Zz", "ERROR: variable/member declaration lexical \"Zz\""},
      {"lab:\nDEF lab", "ERROR: symbol collision \"lab\""},
      {"DEF v\nDEF v", "ERROR: double declaration of global \"v\""},
      {"DEF p:PTR INT", "ERROR: \"TO\" expected "},
      {"DEF p:PTR TO STRING", "ERROR: variable/member declaration syntax \"p\""},
      {"DEF v:VECTOR OF WIDE", "ERROR: variable/member declaration syntax \"v\""},
      {"DEF a[0]:ARRAY", "ERROR: incorrect size of array \"a\""},
      {"DEF a[-1]:ARRAY", "ERROR: incorrect size of array \"a\""},
      {"DEF a[32768]:ARRAY", "ERROR: too large array \"a\""},
      {"DEF a[4]:ARRAY OF", "ERROR: variable/member declaration syntax \"a\""},
      {"DEF a[4 :ARRAY", "ERROR: \"]\" expected "},
      {"DEF a[4] ARRAY", "ERROR: \":\" expected "},
      {"DEF a[n]:ARRAY", "ERROR: constant expression expected "},
      {"DEF a = ", "ERROR: constant expression expected "},
      {"DEF a:5", "ERROR: variable/member declaration syntax \"a\""},
      {"DEF f(LONG STRING)", "ERROR: \")\" or \",\" expected "},
      {"DEF f(CHAR)", "ERROR: illegal value definition "},
      {"DEF f()(LONG,LONG,LONG,LONG,LONG)", "ERROR: too many return values defined "},
      {"PROC p()\nDEF w:REG WIDE", "ERROR: cannot put in register \"w\""},
      {"PROC p() HANDLE\nDEF r:REG LONG", "ERROR: cannot put in register \"r\""},
      {"PROC p()\nDEF q:PTR TO zz", "ERROR: unknown identifier \"zz\""},
      {"PROC p()\nDEF v:VECTOR", "ERROR: illegal size of variable \"v\""},
      {"PROC p()\nDEF x, x", "ERROR: double declaration of local \"x\""},
      {"PROC p(a)\nDEF a", "ERROR: double declaration of local \"a\""},
      {"PROC p()\nDEF a = 1[2]:ARRAY", "ERROR: init value for array is not allowed \"a\""},
  };
  expectErrors(cases, std::size(cases));
}

TEST_F(DeclarationTest, FunctionTypeParameterListIsBounded) {
  std::string params = "LONG";
  // Starts at 1 because params already holds one LONG, which gives exactly 64, the most that is
  // accepted.
  for (int i = 1; i < 64; ++i) params += ",LONG";
  ok("DEF f(" + params + ")");
  EXPECT_EQ(var("f")->argTypes->count, 64);
  // Without this, f from the first parse would still be declared and the second DEF could fail for
  // that reason instead of the 65th parameter.
  resetParser();
  ParseRun run = parseSource("DEF f(" + params + ",LONG)");
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
            "ERROR: too many parameters for function \"f\"");
}

// The expected weights follow from a read counting 2 and a write 4, multiplied by 8 inside a loop
// and divided by 8 inside a SELECT case. So a write in WHILE gives 4 * 8 = 32, a read in its
// condition 2 * 8 = 16, and a write in a case within a LOOP 4 * 8 / 8 = 4. Weights add up over
// uses, as v++ and v += 1 give 4 + 4 = 8.
TEST_F(DeclarationTest, UseWeights) {
  struct Case {
    const char* body;
    int16_t weight;
    int16_t uses;
  } cases[] = {
      {"v := 1", 4, 1},
      {"x := v", 2, 1},
      {"WHILE x\nv := 1\nENDWHILE", 32, 1},
      {"WHILE v\nENDWHILE", 16, 1},
      {"SELECT x\nCASE 1\nVOID v\nENDSELECT", 1, 1},  // 2 / 8 is 0, which becomes 1
      {"LOOP\nSELECT x\nCASE 1\nv := 2\nENDSELECT\nENDLOOP", 4, 1},
      {"FOR v := 1 TO 10\nENDFOR", 32, 1},
      {"REPEAT\nINC v\nUNTIL x", 32, 1},
      {"v++\nv += 1", 8, 2},
  };
  for (const Case& c : cases) {
    resetParser();
    ok(std::string("DEF x\nPROC p()\nDEF v\n") + c.body + "\nENDPROC");
    Variable* v = localOf(proc("p"), "v");
    EXPECT_EQ(v->weight, c.weight) << c.body;
    EXPECT_EQ(v->useCount, c.uses) << c.body;
  }
  // Outside procedures only the use count moves (and weight 0 becomes 1).
  resetParser();
  ok("DEF g\ng := 1\ng := 2");
  EXPECT_EQ(var("g")->weight, 1);
  EXPECT_EQ(var("g")->useCount, 2);
}

TEST_F(DeclarationTest, ProcedureRecords) {
  // Must exist before the parse, because OF obj, self.m1 and PTR TO obj all look it up.
  ObjectDef* obj = addObject("obj", {"m1"});
  ParseRun run = ok("PROC f(a, b = 1, c = 2)(DOUBLE, LONG)\nENDPROC\n"
                    "PROC main()\nENDPROC\n"
                    "PROC end() OF obj\n  self.m1 := 1\nENDPROC\n"
                    "PROC get() OF CLASS obj IS self.m1, 2\n"
                    "PROC h(p:PTR TO obj, w:WIDE, d:REG DOUBLE) HANDLE\nEXCEPT\nENDPROC");
  // Each source line gives one statement here, so statement i stands on line i + 1; adding a line
  // to the source shifts these indices.
  EXPECT_EQ(run.statements[0], "line:1 proc:f");
  EXPECT_EQ(run.statements[5], "line:6 varexp{self . label:m1 := value:1}");
  EXPECT_EQ(run.statements[7], "line:8 proc:get IS/2 varexp{self . label:m1} value:2");
  Procedure* f = proc("f");
  EXPECT_EQ(f->argCount, 3);
  EXPECT_EQ(f->defaultCount, 2);
  EXPECT_EQ(f->args[0]->hln, getHLN("a"));
  EXPECT_EQ(f->args[2]->init, 2);
  EXPECT_EQ(f->args[3], nullptr);  // the spare slot
  // DOUBLE goes to a float register; LONG and the two undeclared slots are all data registers.
  EXPECT_EQ(f->returns.kinds[0], codeState.kindFREG);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(f->returns.kinds[i], codeState.kindDREG);
  EXPECT_EQ(f->subKind, 1);
  EXPECT_EQ(f->kind, kindLabel);
  // main is marked used without any call, while the equally uncalled f stays at 0.
  EXPECT_EQ(proc("main")->used, 0xff);
  EXPECT_EQ(f->used, 0);
  // Methods: on methodList and their object, not on procList, no name meaning.
  EXPECT_EQ(getHLN("end")->ident1, nullptr);
  // Methods are linked newest first, so get, declared last, is the head and end follows it.
  Procedure* get = obj->ownMethods;
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(std::string(get->name), "get");
  EXPECT_EQ(get->kind, kindMethod);
  EXPECT_EQ(get->exported, 0xff);
  // Set by OF CLASS.
  EXPECT_EQ(get->flags, procClassMethod);
  EXPECT_EQ(get->selfRegister, codeState.regSelf);
  EXPECT_EQ(std::string(static_cast<Procedure*>(get->next.get())->name), "end");
  EXPECT_EQ(parseState.methodList, get);
  for (LabelRecord* p = parseState.procList; p; p = p->nextProc) EXPECT_NE(p->kind, kindMethod);
  EXPECT_EQ(get->self->type.object, obj);
  // The element size 0xff goes with a type that refers to an object rather than to plain elements.
  EXPECT_EQ(get->self->type.esize, 0xff);
  // After the methods "self" means nothing again.
  EXPECT_EQ(getHLN("self")->ident1, nullptr);
  EXPECT_EQ(getHLN("self")->ident2, nullptr);
  Procedure* h = proc("h");
  EXPECT_EQ(h->handle, -1);
  EXPECT_EQ(h->except, -1);
  EXPECT_EQ(h->args[0]->type.object, obj);
  EXPECT_EQ(h->args[1]->operandKind, 11);
  EXPECT_EQ(h->args[1]->reg, 0);
  EXPECT_EQ(h->args[2]->operandKind, codeState.kindFREG);
  // The other two arguments of h are 8 bytes wide, so p is the one expected on this list.
  EXPECT_EQ(h->args4, h->args[0]);
  EXPECT_EQ(reportState.currentProc, nullptr);
  EXPECT_EQ(parseState.routineList, h);
}

TEST_F(DeclarationTest, AbiHooksSeeEveryDeclaredSignature) {
  // Static so that the lambdas below can count without capturing anything. Statics keep their
  // values if the test is repeated in one process, hence the zeroing that follows.
  static int argsCalls, returnsCalls, lastCount;
  argsCalls = returnsCalls = lastCount = 0;
  resetParser();
  parserHooks.abiArgs = [](Variable**, int32_t n, uint32_t) { ++argsCalls; lastCount = n; };
  parserHooks.abiReturns = [](mret*) { ++returnsCalls; };
  ok("PROC f(a, b)\nENDPROC\nDEF v(LONG)(LONG)\nDEF w(LONG)");
  EXPECT_EQ(argsCalls, 3);
  EXPECT_EQ(returnsCalls, 2);
  // The last signature parsed is w(LONG), with one parameter, whereas f has two.
  EXPECT_EQ(lastCount, 1);
}

// The method cases rely on the two objects made by the setup. The argument named self is refused
// because a method already has an implicit self, and a second PROC before ENDPROC is a scope
// error.
TEST_F(DeclarationTest, ProcErrors) {
  const ErrorCase cases[] = {
      {"PROC", "ERROR: label expected "},
      {"PROC f", "ERROR: \"(\" expected "},
      {"PROC f(", "ERROR: unexpected end of source "},
      {"PROC f(a", "ERROR: argument declaration syntax "},
      {"PROC f(5)", "ERROR: argument name expected "},
      {"PROC f(a b)", "ERROR: argument declaration syntax "},
      {"PROC g(a = 1, b)", "ERROR: syntax "},
      {"PROC f(w:REG WIDE)", "ERROR: cannot put in register \"w\""},
      {"PROC f(v:VECTOR)", "ERROR: illegal size of argument \"v\""},
      {"PROC f(c:CHAR)", "ERROR: illegal size of variable \"c\""},
      {"PROC f()(LONG,LONG,LONG,LONG,LONG)", "ERROR: too many returntypes for procedure \"f\""},
      {"PROC f()(LONG LONG)", "ERROR: \")\" expected "},
      {"PROC f()(STRING)", "ERROR: illegal value definition "},
      {"PROC end(a) OF obj", "ERROR: no arguments allowed for .end() method "},
      {"PROC m() OF", "ERROR: label expected "},
      {"PROC m() OF Obj", "ERROR: lexical \"m\""},
      {"PROC m() OF zz", "ERROR: unknown identifier \"zz\""},
      {"PROC m() OF old", "ERROR: illegal object for method \"m\""},
      {"PROC m(self) OF obj", "ERROR: double declaration of argument \"self\""},
      {"PROC f(a, a)", "ERROR: double declaration of argument \"a\""},
      {"PROC f(p:PTR TO zz)", "ERROR: unknown identifier \"zz\""},
      {"PROC f()\nENDPROC\nPROC f()", "ERROR: double declaration of procedure \"f\""},
      {"DEF f\nPROC f()", "ERROR: double declaration of procedure \"f\""},
      {"PROC f()\nPROC g()", "ERROR: scope \"PROC\""},
      {"ENDPROC", "ERROR: scope \"ENDPROC\""},
      {"PROC f()\nEXCEPT", "ERROR: EXCEPT without HANDLE "},
      {"EXCEPT", "ERROR: EXCEPT scope "},
  };
  expectErrors(cases, std::size(cases), [] {
    addObject("obj", {"m1"});
    addObject("old", {"m1"})->line = 0;  // read from a module
  });
}

TEST_F(DeclarationTest, ProcErrorShowsProcedureAndLine) {
  // Compares the whole output, unlike the error tables. The source line is echoed with its
  // indentation, so three spaces follow the colon: one from the report and two from the source.
  ParseRun run = parseSource("PROC f()\n  PROC g()");
  EXPECT_EQ(run.output, "ERROR: scope \"PROC\"\nProcedure: f\nLine 2:   PROC g()\n");
}

// Covers the three kinds of function a rule can name: builtin, library function and procedure. The
// rule is stored on the function's own record, so the builtin and library records are made first
// and kept for the checks.
TEST_F(DeclarationTest, RaiseRules) {
  BuiltinFunction* fnNew = addBuiltin("New", 1, 0);
  LibFunction* open = addLibFunction("Open", "dosbase", 2);
  ok("PROC f()\nENDPROC\n"
     "RAISE \"MEM\" IF New() = 0, \"OPEN\" IF Open() <> -1,\n"
     "  7 IF f() <= 1, 8 IF f() > 2 + 1");
  ASSERT_NE(fnNew->raise, nullptr);
  // The quoted text packs into an integer with its first character highest: M, E, M are 0x4d,
  // 0x45, 0x4d.
  EXPECT_EQ(fnNew->raise->exception, 0x4d454du);
  EXPECT_EQ(fnNew->raise->cond, 1);
  EXPECT_EQ(fnNew->raise->value, 0);
  EXPECT_EQ(open->raise->cond, 0);
  EXPECT_EQ(open->raise->value, -1);
  // The later rule replaces the earlier one for a procedure.
  EXPECT_EQ(proc("f")->raise->exception, 8u);
  EXPECT_EQ(proc("f")->raise->cond, 5);
  // The compared value is a constant expression, so 2 + 1 is folded to 3 before it is stored.
  EXPECT_EQ(proc("f")->raise->value, 3);

  struct Cond {
    const char* op;
    uint16_t cond;
  } conds[] = {{"=", 1}, {"<>", 0}, {"<=", 2}, {">=", 3}, {"<", 4}, {">", 5}};
  for (const Cond& c : conds) {
    // A fresh f for each operator keeps a condition from the previous round from satisfying the
    // check.
    resetParser();
    ok(std::string("PROC f()\nENDPROC\nRAISE 1 IF f() ") + c.op + " 0");
    EXPECT_EQ(proc("f")->raise->cond, c.cond) << c.op;
  }
}

// A second rule for a builtin or library function is an error, although a procedure accepts a
// replacement. Variables and plain labels cannot carry a rule at all.
TEST_F(DeclarationTest, RaiseErrors) {
  const ErrorCase cases[] = {
      {"RAISE IF f() = 0", "ERROR: value expected "},
      {"RAISE 1 f() = 0", "ERROR: \"IF\" expected "},
      {"RAISE 1 IF New() = 0, 2 IF New() = 0", "ERROR: double RAISE \"New\""},
      {"RAISE 1 IF Open() = 0, 2 IF Open() = 0", "ERROR: double RAISE \"Open\""},
      {"RAISE 1 IF zz() = 0", "ERROR: unknown label \"zz\""},
      {"DEF a\nRAISE 1 IF a() = 0", "ERROR: cannot RAISE this \"a\""},
      {"lab:\nRAISE 1 IF lab() = 0", "ERROR: cannot RAISE this \"lab\""},
      {"RAISE 1 IF 5", "ERROR: cannot RAISE this "},
      {"RAISE 1 IF f = 0", "ERROR: \"(\" expected "},
      {"RAISE 1 IF f(1) = 0", "ERROR: \")\" expected "},
      {"RAISE 1 IF f() 0", "ERROR: condition expected "},
      {"RAISE 1 IF f() = x", "ERROR: constant expression expected "},
  };
  expectErrors(cases, std::size(cases), [] {
    addBuiltin("New", 1, 0);
    addLibFunction("Open", "dosbase", 2);
    // Built by hand so that the sources need no PROC of their own. The subKind of 1 is what a
    // parsed PROC has too, and ident1 is where the name lookup finds it.
    Procedure* f = newRecord<Procedure>();
    f->subKind = 1;
    f->name = getHLN("f")->name;
    getHLN("f")->ident1 = f;
  });
}

}  // namespace
}  // namespace qeltest
