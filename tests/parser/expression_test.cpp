// Golden resolved streams of expressions, calls and label accesses, and
// every error these parsers report.
#include <gtest/gtest.h>

#include <string>

#include "parser/parse_fixture.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// Globals, a builtin with a default, a variadic builtin, a library function
// with its base, a function variable, an object with a pointer to it, a
// typed data label and a code label.
const char* kPrelude =
    "DEF a, b, c, x, f, libbase, fn(LONG, LONG), p:PTR TO obj\n"
    "lab:\n"
    "PROC g(u, v = 2)\n"
    "ENDPROC\n";

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetParser();
    addBuiltin("Max", 2, 1);
    addBuiltin("WriteF", 1, 0, builtinFormat);
    addLibFunction("OpenThing", "libbase", 2);
    addLibFunction("Lost", "nobase", 0);
    addLibFunction("Odd", "lab", 0);
    ObjectDef* obj = addObject("obj", {"m1", "m2"});
    addDataLabel("tab", 4, obj);
  }
  // The resolved stream of the last statement of prelude + source.
  std::string last(const std::string& source) {
    ParseRun run = parseSource(std::string(kPrelude) + source);
    EXPECT_FALSE(run.failed) << run.output;
    return run.statements.empty() ? "" : run.statements.back();
  }
};

struct Golden {
  const char* source;
  const char* items;
};

TEST_F(ExpressionTest, GoldenStreams) {
  const Golden cases[] = {
      // No precedence: operands and operators in source order.
      {"x := a + b * c", "line:5 varexp{x := exprlist[var:a + var:b * var:c]}"},
      // A leading constant chain folds; the rest is left to the chain.
      {"x := 1 + 2 + x", "line:5 varexp{x := exprlist[value:3 + var:x]}"},
      {"x := 1 + 2 * 3", "line:5 varexp{x := value:9}"},
      {"x := x + 2 + 3", "line:5 varexp{x := exprlist[var:x + value:2 + value:3]}"},
      {"x := (2 + 3) * 4", "line:5 varexp{x := exprlist[value:5 * value:4]}"},
      {"x := a * -5", "line:5 varexp{x := exprlist[var:a * value:-5]}"},
      {"x := -a", "line:5 varexp{x := exprlist[- var:a]}"},
      {"x := ~0", "line:5 varexp{x := value:-1}"},
      // Float mode and 64-bit mode marks.
      {"x := !a * 1.5", "line:5 varexp{x := exprlist[! var:a * float:1.5]}"},
      {"x := !1.5 + 2.0", "line:5 varexp{x := exprlist[! float:3.5]}"},
      {"x := a! < -1.5", "line:5 varexp{x := exprlist[var:a ! < float:-1.5]}"},
      {"x := !a < b + 1", "line:5 varexp{x := exprlist[! var:a < var:b + value:1]}"},
      {"x := @a + b", "line:5 varexp{x := exprlist[@ var:a + var:b]}"},
      {"x := a@ * -2", "line:5 varexp{x := exprlist[var:a @ * value:-2]}"},
      // BUT inside brackets: everything behind it is one item.
      {"x := (a BUT b + c)", "line:5 varexp{x := exprlist[var:a BUT exprlist[var:b + var:c]]}"},
      // BUT behind a complete statement chains the next one.
      {"a := 1 BUT b := 2", "line:5 varexp{a := value:1} BUT varexp{b := value:2}"},
      {"x := `a + 1", "line:5 varexp{x := exprlist[` var:a + value:1]}"},
      // Calls: defaults left to the code generator, trailing comma.
      {"x := g(1,)", "line:5 varexp{x := procfunc:g(value:1)}"},
      {"x := g(1,\n2)", "line:5 varexp{x := procfunc:g(value:1,value:2)}"},
      {"g()", "line:5 procfunc:g()"},
      {"later(a)", "line:5 procfunc:later(var:a)"},
      {"x := Max(a)", "line:5 varexp{x := intfunc:Max(var:a)}"},
      {"WriteF('%d %d', 1, 2)", "line:5 intfunc:WriteF(string:'%d %d',value:1,value:2)"},
      {"x := OpenThing(a, 0)", "line:5 varexp{x := libfunc:OpenThing@libbase(var:a,value:0)}"},
      {"x := fn(1, b)", "line:5 varexp{x := varfunc:fn(value:1,var:b)}"},
      // Method call and member chains through a variable.
      {"p.m(1)", "line:5 varexp{p . procfunc:m(value:1)}"},
      {"x := p.m1 + 1", "line:5 varexp{x := exprlist[varexp{p . label:m1} + value:1]}"},
      {"x := a[1]", "line:5 varexp{x := varexp{a [ value:1 ]}}"},
      {"a[1].m1 := 5", "line:5 varexp{a [ value:1 ] . label:m1 := value:5}"},
      {"a += 2", "line:5 varexp{a += value:2}"},
      // Addresses and label accesses.
      {"f := {x}", "line:5 varexp{f := varaddr:x}"},
      {"f := {lab}", "line:5 varexp{f := labeladdr:lab}"},
      {"f := lab", "line:5 varexp{f := labeladdr:lab}"},
      {"f := g", "line:5 varexp{f := labeladdr:g}"},
      {"f := tab[2].m2", "line:5 varexp{f := labelobj[label:tab [ value:2 ] member:m2]}"},
      {"f := lab::obj.m1", "line:5 varexp{f := labelobj[label:lab member:m1]}"},
      {"f := later", "line:5 varexp{f := labeladdr:later}"},
  };
  for (const Golden& c : cases) {
    SetUp();
    EXPECT_EQ(last(c.source), c.items) << c.source;
  }
}

TEST_F(ExpressionTest, AddressTakenVariableStaysInMemory) {
  last("f := {x}");
  Variable* v = static_cast<Variable*>(getHLN("x")->ident1);
  EXPECT_EQ(v->reg, 0);
  EXPECT_EQ(v->weight, 1);
}

TEST_F(ExpressionTest, RunOfExactly256ItemsIsAccepted) {
  // "-" a, then 127 pairs: 256 items; one pair more is too many.
  std::string e = "x := -a";
  for (int i = 0; i < 127; ++i) e += " + a";
  ParseRun ok = parseSource(std::string(kPrelude) + e);
  EXPECT_FALSE(ok.failed) << ok.output;
  SetUp();
  ParseRun bad = parseSource(std::string(kPrelude) + e + " + a");
  ASSERT_TRUE(bad.failed);
  EXPECT_EQ(bad.output.substr(0, 31), "ERROR: too sizy expression \nLin");
}

TEST_F(ExpressionTest, CallArgumentLimits) {
  std::string args;
  for (int i = 0; i < 255; ++i) args += i ? ",1" : "1";
  EXPECT_FALSE(parseSource(std::string(kPrelude) + "g(" + args + ")").failed);
  for (const char* callee : {"g", "fn", "WriteF", "OpenThing"}) {
    SetUp();
    ParseRun run = parseSource(std::string(kPrelude) + callee + "(" + args + ",1)");
    ASSERT_TRUE(run.failed) << callee;
    EXPECT_NE(run.output.find("too many parameters for"), std::string::npos) << run.output;
  }
}

TEST_F(ExpressionTest, CallNestingSizesTheFrame) {
  ParseRun run = parseSource(std::string(kPrelude) + "PROC q()\nx := g(g(1), 2, 3)\nENDPROC");
  ASSERT_FALSE(run.failed) << run.output;
  Procedure* q = static_cast<Procedure*>(getHLN("q")->ident1);
  EXPECT_EQ(q->maxCallDepth, 2);
  EXPECT_EQ(q->maxCallArgs, 3);
  EXPECT_EQ(parseState.callDepth, 0);
  // g itself made no calls.
  EXPECT_EQ(static_cast<Procedure*>(getHLN("g")->ident1)->maxCallArgs, 0);
}

TEST_F(ExpressionTest, PlainVariableCalledWarns) {
  ParseRun run = parseSource(std::string(kPrelude) + "a(1)");
  ASSERT_FALSE(run.failed) << run.output;
  ASSERT_NE(reportState.warningList, nullptr);
  EXPECT_NE(std::string(reportState.warningList->text).find("variable used as function"),
            std::string::npos);
}

struct ErrorCase {
  const char* source;
  const char* message;  // the first line of the report
};

// Each of the six comparisons reads its right operand in the mode before it
// and leaves the expression in integer mode: "~1" behind it is the integer
// -2, where behind an arithmetic operator in float mode it is an error.
TEST_F(ExpressionTest, ComparisonsReturnToIntegerMode) {
  const struct {
    const char* op;
    const char* shown;
  } comparisons[] = {
      {"<", "<"}, {"<=", "<="}, {"=", "="}, {"<>", "<>"}, {">", ">"}, {">=", ">="},
  };
  for (const auto& c : comparisons) {
    SCOPED_TRACE(c.op);
    SetUp();
    EXPECT_EQ(last(std::string("x := !a ") + c.op + " b AND ~1"),
              std::string("line:5 varexp{x := exprlist[! var:a ") + c.shown + " var:b AND value:-2]}");
    SetUp();
    EXPECT_EQ(last(std::string("x := !a ") + c.op + " -1.5 + ~1"),
              std::string("line:5 varexp{x := exprlist[! var:a ") + c.shown + " float:-1.5 + value:-2]}");
    // A folded float constant on the left hands its mode to the chain.
    SetUp();
    EXPECT_EQ(last(std::string("x := !1.5 ") + c.op + " b AND ~1"),
              std::string("line:5 varexp{x := exprlist[! float:1.5 ") + c.shown + " var:b AND value:-2]}");
    // A "!" behind the left operand switches it into float mode likewise.
    SetUp();
    EXPECT_EQ(last(std::string("x := a! ") + c.op + " b OR ~0"),
              std::string("line:5 varexp{x := exprlist[var:a ! ") + c.shown + " var:b OR value:-1]}");
  }
  SetUp();
  ParseRun run = parseSource(std::string(kPrelude) + "x := !a * b AND ~1");
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "ERROR: unsupported operator for floating point mode ");
}

TEST_F(ExpressionTest, Errors) {
  const ErrorCase cases[] = {
      {"x := a +", "ERROR: expression expected "},
      {"x := - - a", "ERROR: expression expected "},
      {"x := g(,1)", "ERROR: expression expected "},
      {"x := (a", "ERROR: \")\" expected "},
      {"x := !a + ~1", "ERROR: unsupported operator for floating point mode "},
      {"x := {5}", "ERROR: label expected "},
      {"PROC q()\nDEF arr[4]:ARRAY\nx := {arr}", "ERROR: array is already address \"arr\""},
      {"x := {a", "ERROR: \"}\" expected "},
      {"x := NEW 5", "ERROR: NEW syntax "},
      {"x := zz + 1", "ERROR: unknown label \"zz\""},
      {"x := lab[1]", "ERROR: cannot index this "},
      {"x := tab[1", "ERROR: \"]\" expected "},
      {"x := lab.m1", "ERROR: only objects have members "},
      {"x := tab[0].", "ERROR: member expected "},
      {"x := tab[0].zz", "ERROR: unknown member \"zz\""},
      {"x := lab::zz.m1", "ERROR: unknown object \"zz\""},
      {"x := lab::obj m1", "ERROR: \".\" expected "},
      {"x := lab::5", "ERROR: object expected "},
      {"x := Max(1 2)", "ERROR: \")\" or \",\" expected "},
      {"x := Max(1,", "ERROR: \")\" expected "},
      {"x := Max", "ERROR: \"(\" expected "},
      {"x := Max()", "ERROR: too few parameters for function \"Max\""},
      {"x := Max(1, 2, 3)", "ERROR: too many parameters for internal function \"Max\""},
      {"x := Lost()", "ERROR: unknown librarybase \"nobase\""},
      {"x := Odd()", "ERROR: librarybase is not variable \"lab\""},
      {"x := fn(1)", "ERROR: wrong number of parameters for variable function \"fn\""},
      {"x := 1 / 0", "ERROR: division by zero "},
      {"a[1] = 2", "ERROR: spelled \":=\" wrong ? "},
      {"x := p.5", "ERROR: member expected "},
      {"x := zz.m1", "ERROR: unknown label \"zz\""},
  };
  for (const ErrorCase& c : cases) {
    SetUp();
    ParseRun run = parseSource(std::string(kPrelude) + c.source);
    ASSERT_TRUE(run.failed) << c.source;
    EXPECT_EQ(run.error.id, makeId("ERR"));
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.message) << c.source;
  }
}

TEST_F(ExpressionTest, ErrorNamesProcedureAndLine) {
  ParseRun run = parseSource(std::string(kPrelude) + "PROC main()\n  x := zz + 1\nENDPROC");
  ASSERT_TRUE(run.failed);
  EXPECT_EQ(run.output,
            "ERROR: unknown label \"zz\"\n"
            "Procedure: main\n"
            "Line 6:   x := zz + 1\n");
}

TEST_F(ExpressionTest, DeepNestingRaisesStackInsteadOfCrashing) {
  std::string e = "x := ";
  for (int i = 0; i < 5000; ++i) e += "(";
  e += "1";
  ParseRun run = parseSource(std::string(kPrelude) + e);
  ASSERT_TRUE(run.failed);
  EXPECT_EQ(run.error.id, makeId("STCK"));
}

}  // namespace
}  // namespace qeltest
