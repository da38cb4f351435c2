// Golden resolved streams of the control statements, substatements,
// assignments, multiple assignment, immediate lists, unification, NEW,
// END and SUPER, inline data, STATIC data and local labels.
#include <gtest/gtest.h>

#include <string>

#include "parser/parse_fixture.h"
#include "parser/statement_fixture.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;
namespace {

// Globals, a procedure with two results, an object with a method.
const char* kPrelude =
    "OBJECT obj\n"
    "  m1, m2\n"
    "ENDOBJECT\n"
    "DEF a, b, c, x, i, t, p:PTR TO obj\n"
    "PROC two() IS 1, 2\n"
    "PROC mt(v) OF obj IS v\n"
    "PROC f(u) HANDLE\n";

// One row of a table: the text put after the prelude, and the rendering its last statement must
// have. Both point at string literals, so a row owns nothing.
struct Golden {
  const char* source;
  // Compared as one whole string, so a change in the spacing, brackets or suffixes of the
  // rendering breaks rows across all the tables.
  const char* items;
};

// The resolved stream of the last statement of prelude + source.
void expectStreams(const Golden* cases, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const Golden& c = cases[k];
    Parsed r = parseProgram(std::string(kPrelude) + c.source);
    // A fatal assertion only returns from this helper, so the first source that fails to parse
    // also leaves the rest of its table unchecked.
    ASSERT_FALSE(r.failed) << c.source << "\n" << r.output;
    // Earlier statements are parsed but not compared: "x := .out\n.out:" is judged by its second
    // line alone, hence line:9 there. A mismatch is reported and the loop goes on.
    EXPECT_EQ(r.last(), c.items) << c.source;
  }
}

// The suffix after a keyword depends on the statement. For conditions, /1 marks the N form, as
// WHILEN a gives WHILE/1. For RETURN and ENDPROC it counts the results, so RETURN a, b gives
// RETURN/2 and a plain ENDPROC has no suffix. Openers and closers such as REPEAT or ENDIF stand
// alone in their rows, so a source need not balance its blocks to parse here.
TEST(StatementStreams, ControlStatements) {
  // A lone variable or constant stays a bare item, while an operator wraps the operands: a gives
  // var:a, but a = 2 gives exprlist[var:a = value:2]. A statement continued after a comma or THEN
  // keeps the number of its first line, so the two-line CASE still says line:8.
  const Golden cases[] = {
      {"IF a", "line:8 IF var:a"},
      {"IFN a", "line:8 IF/1 var:a"},
      {"ELSEIF b", "line:8 ELSEIF var:b"},
      {"ELSEIFN b", "line:8 ELSEIF/1 var:b"},
      {"ELSE", "line:8 ELSE"},
      {"ENDIF", "line:8 ENDIF"},
      {"IF a THEN b := 1 ELSE c := 2",
       "line:8 IF var:a THEN varexp{b := value:1} ELSE varexp{c := value:2}"},
      // Branches continued on the next line.
      {"IF a THEN\n b := 1 ELSE c := 2", "line:8 IF var:a THEN varexp{b := value:1} ELSE varexp{c := value:2}"},
      {"FOR i := 1 TO 10 STEP 2 DO x++", "line:8 FOR var:i value:1 value:10 STEP value:2 DO varexp{x ++}"},
      {"FOR i := a TO b", "line:8 FOR var:i var:a var:b"},
      {"WHILE a < 3 DO a := a + 1",
       "line:8 WHILE exprlist[var:a < value:3] DO varexp{a := exprlist[var:a + value:1]}"},
      {"WHILEN a", "line:8 WHILE/1 var:a"},
      {"LOOP DO INC a", "line:8 LOOP DO substat[INC var:a]"},
      {"REPEAT", "line:8 REPEAT"},
      {"UNTILN a > 5", "line:8 UNTIL/1 exprlist[var:a > value:5]"},
      {"SELECT a", "line:8 SELECT var:a"},
      {"SELECT 10 OF a", "line:8 SELECT value:10 OF var:a"},
      {"CASE 1, 3 TO 5,\n 7", "line:8 CASE value:1 , value:3 TO value:5 , value:7"},
      {"DEFAULT", "line:8 DEFAULT"},
      {"ENDSELECT", "line:8 ENDSELECT"},
      {"EXIT a = 2", "line:8 EXIT exprlist[var:a = value:2]"},
      {"EXITN a", "line:8 EXIT/1 var:a"},
      {"JUMP .out", "line:8 JUMP label:out"},
      {".out: x := 1", "line:8 label:out varexp{x := value:1}"},
      {".out:", "line:8 label:out"},
      // The address of a local label, defined before or after its use.
      {"x := .out", "line:8 varexp{x := labeladdr:out}"},
      {"x := .out\n.out:", "line:9 label:out"},
      {"RETURN a, b", "line:8 RETURN/2 var:a var:b"},
      {"ENDPROC", "line:8 ENDPROC"},
      {"ENDPROC a + 1", "line:8 ENDPROC/1 exprlist[var:a + value:1]"},
      {"EXCEPT DO", "line:8 EXCEPT DO"},
      {"INC a BUT DEC b", "line:8 INC var:a BUT DEC var:b"},
      {"VOID two()", "line:8 VOID procfunc:two()"},
  };
  expectStreams(cases, std::size(cases));
}

// What follows THEN, ELSE or DO must fit in one item. An assignment, a call, a unification, NOP or
// a plain RETURN is one item already and stands bare. A statement that needs several, such as JUMP
// with its label or RETURN with values, is gathered in substat[...], and these nest, as in the
// FOR, WHILEN, LOOP row.
TEST(StatementStreams, Substatements) {
  // ELSE belongs to the nearest IF: in IF a THEN IF b THEN c := 1 ELSE c := 2 it is rendered
  // inside the inner substat. Parentheses around a BUT chain leave no trace in the stream. The
  // label in JUMP .skip is defined nowhere in its source, and the parse still succeeds.
  const Golden cases[] = {
      // One statement: its own item; several: one substat run.
      {"IF a THEN x := 1", "line:8 IF var:a THEN varexp{x := value:1}"},
      {"IF a THEN b := 1 BUT c := 2", "line:8 IF var:a THEN substat[varexp{b := value:1} BUT varexp{c := value:2}]"},
      // A BUT at the end of a line continues the chain on the next one.
      {"IF a THEN b := 1 BUT\n c := 2",
       "line:8 IF var:a THEN substat[varexp{b := value:1} BUT varexp{c := value:2}]"},
      {"IF a THEN (b := 1 BUT c := 2)",
       "line:8 IF var:a THEN substat[varexp{b := value:1} BUT varexp{c := value:2}]"},
      {"IF a THEN IF b THEN c := 1 ELSE c := 2",
       "line:8 IF var:a THEN substat[IF var:b THEN varexp{c := value:1} ELSE varexp{c := value:2}]"},
      {"IFN a THEN FOR i := 1 TO 3 STEP -1 DO WHILEN b DO LOOP DO NOP",
       "line:8 IF/1 var:a THEN substat[FOR var:i value:1 value:3 STEP value:-1 DO "
       "substat[WHILE/1 var:b DO substat[LOOP DO NOP]]]"},
      {"IF a THEN RETURN ELSE RETURN 1, 2",
       "line:8 IF var:a THEN RETURN ELSE substat[RETURN/2 value:1 value:2]"},
      {"IF a THEN JUMP .skip", "line:8 IF var:a THEN substat[JUMP label:skip]"},
      {"IF a THEN INC x BUT VOID two()", "line:8 IF var:a THEN substat[INC var:x BUT VOID procfunc:two()]"},
      {"IF a THEN a, b := two()", "line:8 IF var:a THEN substat[multiassign:a var:b := procfunc:two()]"},
      {"IF a THEN two()", "line:8 IF var:a THEN procfunc:two()"},
      {"IF a THEN NEW p", "line:8 IF var:a THEN varexp{NEW p}"},
      {"IF a THEN SUPER p.mt(1)", "line:8 IF var:a THEN varexp{SUPER p . procfunc:mt(value:1)}"},
      {"IF a THEN x <=> [b, c]", "line:8 IF var:a THEN unify[var:x <=> [/2 var:b var:c ]]"},
      {"IF a THEN [1] <=> [b]",
       "line:8 IF var:a THEN unify[immlist[value:1]{4 bytes at 4} <=> [/1 var:b ]]"},
      // IF expressions: 4 items without ELSE, 6 with.
      {"x := IF a THEN 1 ELSE 2", "line:8 varexp{x := ifexp[IF var:a THEN value:1 ELSE value:2]}"},
      {"x := IFN a THEN b", "line:8 varexp{x := ifexp[IF/1 var:a THEN var:b]}"},
  };
  expectStreams(cases, std::size(cases));
}

// In a multiple assignment the first target sits in the multiassign item and the others follow as
// plain variables. The number of targets is not held against the results of the procedure: four
// targets for two() parse. In a pattern, /n counts the elements of its own level, so [a, [b, c],
// 3] is /3 with a /2 inside. A unification used as a value becomes unify/exp.
TEST(StatementStreams, AssignmentsAndLists) {
  // {n bytes at m} gives the size and offset of the list data. In [[1], 2] the inner header takes
  // 0 to 3 and its element 4 to 7, then the outer header 8 to 11, so the outer data is 8 bytes at
  // 12. Sizes round up: three CHARs take 4 bytes, five INTs 12. An obj is 8 bytes, so three values
  // take two objects, 16 bytes, and an empty list still takes one. The DOUBLE element shows 1.5 as
  // its 32-bit float pattern, read as an integer.
  const Golden cases[] = {
      {"a, b := two()", "line:8 multiassign:a var:b := procfunc:two()"},
      {"a, b, c, x := two()", "line:8 multiassign:a var:b var:c var:x := procfunc:two()"},
      {"p.m1 := p[2].m2++", "line:8 varexp{p . label:m1 := varexp{p [ value:2 ] . label:m2 ++}}"},
      {"x += 2", "line:8 varexp{x += value:2}"},
      {"NEW p, x", "line:8 varexp{NEW p} line:8 varexp{NEW x}"},
      {"END p", "line:8 varexp{END p}"},
      {"SUPER p.mt(2)", "line:8 varexp{SUPER p . procfunc:mt(value:2)}"},
      // Untyped lists take a 4-byte header in front of their elements.
      {"x := [1, 2, 3]", "line:8 varexp{x := immlist[value:1,value:2,value:3]{12 bytes at 4}}"},
      {"x := [1, 2, 3]:CHAR", "line:8 varexp{x := immlist[value:1,value:2,value:3]:1{4 bytes at 0}}"},
      {"x := [1, 2, 3, 4, 5]:INT", "line:8 varexp{x := immlist[value:1,value:2,value:3,value:4,value:5]:2{12 bytes at 0}}"},
      {"x := [1.5]:DOUBLE", "line:8 varexp{x := immlist[value:1069547520]:8f{8 bytes at 0}}"},
      {"x := [a, b, 1]:obj", "line:8 varexp{x := immlist[var:a,var:b,value:1]:obj{16 bytes at 0}}"},
      {"x := []:obj", "line:8 varexp{x := immlist[]:obj{8 bytes at 0}}"},
      {"x := NEW [a,\n b]", "line:8 varexp{x := NEW immlist[var:a,var:b]{8 bytes}}"},
      {"x := NEW 'abc'", "line:8 varexp{x := newlist:'abc'}"},
      {"x := [[1], 2]", "line:8 varexp{x := immlist[immlist[value:1]{4 bytes at 4},value:2]{8 bytes at 12}}"},
      {"x <=> [a, [b, c], 3]", "line:8 unify[var:x <=> [/3 var:a [/2 var:b var:c ] value:3 ]]"},
      {"x <=> <a, *>:LONG", "line:8 unify[var:x <=> </2:LONG var:a * >]"},
      {"x <=> [a]:obj", "line:8 unify[var:x <=> [/1:obj var:a ]]"},
      {"x := x <=> [a]:INT", "line:8 varexp{x := unify/exp[var:x <=> [/1:INT var:a ]]}"},
      {"[1, 2] <=> [a, b]", "line:8 unify[immlist[value:1,value:2]{8 bytes at 4} <=> [/2 var:a var:b ]]"},
      {"two() <=> [a, b]", "line:8 unify[procfunc:two() <=> [/2 var:a var:b ]]"},
  };
  expectStreams(cases, std::size(cases));
}

// Several keywords share one rendering: BYTE becomes CHAR, WORD becomes INT, PTR and ULONG become
// LONG, and REAL becomes DOUBLE. Constant expressions are folded before they reach the stream, so
// 1 + 2 arrives as value:3. The keyword does not convert its values: DOUBLE 2 keeps the integer
// value:2.
TEST(StatementStreams, InlineDataAndStatic) {
  // A static list opens with its element count, element size and total bytes, then its values
  // follow flat. A nested list counts as one element of the outer one, so [1, 'x', later, [2,
  // 3]:CHAR] is 4 elements and 16 bytes. Two static CHARs stay at 2 bytes, without the rounding of
  // immediate lists, but five values of obj still fill whole objects: 20 bytes become 24.
  const Golden cases[] = {
      {"CHAR 'ab', 0", "line:8 CHAR string:'ab' value:0"},
      {"BYTE 1", "line:8 CHAR value:1"},
      {"INT -1, 2", "line:8 INT value:-1 value:2"},
      {"WORD 3,\n 4", "line:8 INT value:3 value:4"},
      {"LONG lab, 'text', 1 + 2", "line:8 LONG label:lab string:'text' value:3"},
      {"PTR -(2)", "line:8 LONG value:-2"},
      {"ULONG !1.5", "line:8 LONG float:1.5"},
      {"FLOAT !1.5 * 2.0", "line:8 FLOAT float:3"},
      {"DOUBLE 2", "line:8 DOUBLE value:2"},
      {"REAL !0.5", "line:8 DOUBLE float:0.5"},
      {"WIDE 1, -1", "line:8 WIDE value:1 value:-1"},
      {"STATIC s = 'hello'", "line:8 STATIC label:s string:'hello'"},
      {"STATIC l = [1, 'x', later, [2, 3]:CHAR]:LONG, m = [-1]",
       "line:8 STATIC label:l [list 4 x 4s, 16 bytes] value:1 string:'x' label:later "
       "[list 2 x 1, 2 bytes] value:2 value:3 label:m [list 1 x 4s untyped, 4 bytes] value:-1"},
      {"STATIC o = [1, 2, 3, 4, 5]:obj", "line:8 STATIC label:o [list 5 x obj, 24 bytes] value:1 value:2 "
                                          "value:3 value:4 value:5"},
      {"STATIC w = [1,\n 2]:WORD, fl = [1]:FLOAT", "line:8 STATIC label:w [list 2 x 2, 4 bytes] value:1 value:2 "
                                                 "label:fl [list 1 x 4f, 4 bytes] value:1"},
  };
  expectStreams(cases, std::size(cases));
}

// The tokeniser refuses "|" as a character; the tail of a pattern reaches
// the parser only from item streams that carry it.
TEST(StatementStreams, PatternTail) {
  qeltest::resetParser();
  qeltest::ParseRun run = qeltest::parseSource("DEF x, a, b, t\nx <=> [a, b | t]");
  ASSERT_FALSE(run.failed) << run.output;
  // The count of 3 covers a, b and the tail variable t; the bar itself is an item but is not
  // counted.
  EXPECT_EQ(run.statements.back(), "line:2 unify[var:x <=> [/3 var:a var:b | var:t ]]");
}

}  // namespace
}  // namespace qeltest
