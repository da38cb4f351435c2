// The code the statement and procedure compilers leave: fused compares,
// inline data bytes, the per-procedure Ctrl-C test, and the base
// procedures around labels, line records and register candidates.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "codegen/run_fixture.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "platform/platform.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

class StatementCodeTest : public ::testing::TestWithParam<int> {};

uint32_t primary(uint32_t w) { return w >> 26; }
bool isCompare(uint32_t w) {
  uint32_t xo = (w >> 1) & 0x3FF;
  return primary(w) == 11 || primary(w) == 10 || (primary(w) == 31 && (xo == 0 || xo == 32));
}
bool isConditionalBranch(uint32_t w) { return primary(w) == 16; }
bool isMfcr(uint32_t w) { return primary(w) == 31 && ((w >> 1) & 0x3FF) == 19; }

struct Shape {
  int compares = 0, branches = 0, mfcr = 0;
};
Shape shapeOf(const std::vector<uint32_t>& words) {
  Shape s;
  for (uint32_t w : words) {
    s.compares += isCompare(w);
    s.branches += isConditionalBranch(w);
    s.mfcr += isMfcr(w);
  }
  return s;
}

// IF a<b is one compare and one conditional branch: the compare into a
// register is fused with the test of that register.
TEST_P(StatementCodeTest, AComparisonInAConditionIsOneCompareAndOneBranch) {
  const char* conditions[] = {"a < b", "a > b", "a = b", "a <> b", "a <= b", "a >= b", "a < 5", "a = 70000"};
  for (const char* c : conditions) {
    for (const char* form : {"IF %s THEN RETURN 1\n", "IF %s\n  RETURN 1\n ENDIF\n", "WHILE %s DO a := a + 1\n"}) {
      std::string stmt = form;
      stmt.replace(stmt.find("%s"), 2, c);
      std::string source = "PROC f(a, b)\n " + stmt + "ENDPROC 0\nPROC g()\nENDPROC\n";
      Program p(GetParam());
      ASSERT_TRUE(p.compile(source)) << p.messages;
      Shape s = shapeOf(p.words(p.labelOffset("f"), p.labelOffset("g")));
      EXPECT_EQ(s.compares, 1) << source;
      EXPECT_EQ(s.branches, 1) << source;
      EXPECT_EQ(s.mfcr, 0) << source;
    }
  }
  // Every statement that tests a condition, one fused test each.
  struct {
    const char* body;
    int tests;
  } const forms[] = {
      {" IF a < b\n  a := 1\n ELSEIF a > 7\n  a := 2\n ENDIF\n", 2},
      {" REPEAT\n  a := a + 1\n UNTIL a >= b\n", 1},
      {" REPEAT\n  a := a + 1\n UNTILN a < b\n", 1},
      {" LOOP\n  EXIT a > b\n  a := a + 1\n ENDLOOP\n", 1},
      {" WHILEN a = b\n  a := a + 1\n ENDWHILE\n", 1},
      {" IFN a <> b THEN a := 3\n", 1},
      {" a := IF a < b THEN 1 ELSE 2\n", 1},
  };
  for (const auto& f : forms) {
    std::string source = std::string("PROC f(a, b)\n") + f.body + "ENDPROC a\nPROC g()\nENDPROC\n";
    Program p(GetParam());
    ASSERT_TRUE(p.compile(source)) << p.messages;
    Shape s = shapeOf(p.words(p.labelOffset("f"), p.labelOffset("g")));
    EXPECT_EQ(s.compares, f.tests) << source;
    EXPECT_EQ(s.branches, f.tests) << source;
    EXPECT_EQ(s.mfcr, 0) << source;
  }
  // And it still decides right.
  RunResult lt = runProc("PROC f(a, b)\n IF a < b THEN RETURN 1\nENDPROC 0\n", "f", {-3, 2}, GetParam());
  ASSERT_TRUE(lt.ok()) << lt.messages << emu::describe(lt.call);
  EXPECT_EQ(lt.r3, 1u);
  RunResult ge = runProc("PROC f(a, b)\n IF a < b THEN RETURN 1\nENDPROC 0\n", "f", {2, 2}, GetParam());
  ASSERT_TRUE(ge.ok());
  EXPECT_EQ(ge.r3, 0u);
}

// A label between a compare and the test of its result ends the fusion:
// code can arrive at the label with another value in the register.
TEST(StatementBase, PlaceLabelForgetsTheLastCompareAndTheRegisterCache) {
  qel::resetCompilerState();
  qel::allocateCodeBuffer(0x1000);
  qel::codegen base;
  base.initBase();
  qel::emitWord(0);
  qel::CompareFusion* cf = qel::codeState.compareFusion;
  cf->iid = qel::iid_sicreg;
  cf->before = qel::codeState.codePtr;
  cf->after = qel::codeState.codePtr;
  cf->reg = 3;
  auto* g = qel::newRecord<qel::Variable>();
  auto* local = qel::newRecord<qel::Variable>();
  auto* arg = qel::newRecord<qel::Variable>();
  g->argCompanion = local->argCompanion = arg->argCompanion = -1;
  qel::parseState.globalList = g;
  auto* proc = qel::newRecord<qel::Procedure>();
  proc->locals4 = local;
  proc->args4 = arg;
  proc->locals = local;
  local->nextLocal = arg;
  qel::reportState.currentProc = proc;
  qel::Label* l = qel::newLabel();
  qel::placeLabel(l);
  EXPECT_EQ(cf->iid, 0);
  EXPECT_EQ(cf->after, nullptr);
  EXPECT_EQ(l->position, 4);
  EXPECT_EQ(g->argCompanion, 0);
  EXPECT_EQ(local->argCompanion, 0);
  EXPECT_EQ(arg->argCompanion, 0);
  qel::reportState.currentProc = nullptr;
}

// Too little stack for another nesting level is "STCK", never a crash.
TEST(StatementBase, TooLittleStackIsSTCK) {
  qel::resetCompilerState();
  qel::codegen base;
  qel::Item items[1] = {{qel::it_end, 0, 0}};
  auto walk = [&] {
    try {
      return base.doStatements(items, 0).stop == items ? 0 : 3;
    } catch (const qel::QelException& e) {
      return e.id == qel::makeId("STCK") ? 1 : 2;
    }
  };
  EXPECT_EQ(qel::runOnOwnStack(48 * 1024, walk), 1);
  EXPECT_EQ(qel::runOnOwnStack(1024 * 1024, walk), 0);
}

// Blocks nest only in the code generator: nesting deeper than the stack
// holds ends the compile with "STCK", on the compiler's own stack as the
// driver runs it; a shallower nesting compiles and runs.
TEST_P(StatementCodeTest, DeeplyNestedBlocksEndInSTCKNotACrash) {
  auto nested = [](int depth) {
    std::string s = "PROC f(n)\n DEF r\n r := 0\n";
    for (int k = 0; k < depth; ++k) s += " IF n > " + std::to_string(k) + "\n  r := r + 1\n";
    for (int k = 0; k < depth; ++k) s += " ENDIF\n";
    return s + "ENDPROC r\n";
  };
  const int target = GetParam();
  std::string id;
  int rc = qel::runOnOwnStack(250000, [&] {
    Program p(target);
    bool ok = p.compile(nested(5000));
    id = p.errorId;
    return ok ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(id, "STCK");
  std::vector<int32_t> got;
  rc = qel::runOnOwnStack(250000, [&] {
    Program p(target);
    if (!p.compile(nested(40))) return 2;
    for (int n : {0, 7, 100}) got.push_back(static_cast<int32_t>(p.call("f", {n}).r0));
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got, (std::vector<int32_t>{0, 7, 40}));
}

// A statement's line without code of its own gives its entry to the next
// statement's line: the record names the line whose code starts at its
// offset. A line met ahead at the end of an expression keeps the entry of
// the line before, whose value may still be loaded.
TEST(StatementBase, LineRecordsNameTheLineWhoseCodeFollows) {
  qel::resetCompilerState();
  qel::allocateCodeBuffer(0x1000);
  qel::emitWord(0);
  qel::addLineDebug(0, true);  // no line
  EXPECT_EQ(qel::codeState.lineDebugList, nullptr);
  qel::addLineDebug(3, true);
  qel::addLineDebug(4);  // ahead, no code since line 3
  ASSERT_NE(qel::codeState.lineDebugList, nullptr);
  EXPECT_EQ(qel::codeState.lineDebugList->line, 3);
  qel::addLineDebug(4, true);  // a statement without code since line 3
  EXPECT_EQ(qel::codeState.lineDebugList->line, 4);
  EXPECT_EQ(qel::codeState.lineDebugList->offset, 4);
  qel::addLineDebug(3, true);
  EXPECT_EQ(qel::codeState.lineDebugList->line, 3);
  EXPECT_EQ(qel::codeState.lineDebugList->next, nullptr);
  qel::emitWord(0);
  qel::addLineDebug(3, true);  // the same line again: nothing new
  EXPECT_EQ(qel::codeState.lineDebugList->next, nullptr);
  qel::addLineDebug(5);
  EXPECT_EQ(qel::codeState.lineDebugList->line, 5);
  EXPECT_EQ(qel::codeState.lineDebugList->offset, 8);
  EXPECT_EQ(qel::codeState.lineDebugList->next->offset, 4);
  // Back to line 3 before any code of line 5: one entry of line 3 covers
  // both offsets.
  qel::addLineDebug(3, true);
  EXPECT_EQ(qel::codeState.lineDebugList->line, 3);
  EXPECT_EQ(qel::codeState.lineDebugList->offset, 4);
  EXPECT_EQ(qel::codeState.lineDebugList->next, nullptr);
}

TEST(StatementBase, RegisterCandidatesByWeightArgumentsFirst) {
  qel::resetCompilerState();
  constexpr int32_t kDreg = 1;
  struct {
    int16_t weight;
    int16_t reg;
    uint8_t kind;
  } const vars[] = {{5, -1, 6}, {12, -1, 6}, {20, 0, 6}, {12, -1, 6}, {30, -1, kDreg}, {7, -1, 6}};
  qel::Variable* list = nullptr;
  qel::Variable* v[6];
  for (int i = 5; i >= 0; --i) {
    v[i] = qel::newRecord<qel::Variable>();
    v[i]->weight = vars[i].weight;
    v[i]->reg = vars[i].reg;
    v[i]->operandKind = vars[i].kind;
    v[i]->next = list;
    list = v[i];
  }
  qel::Variable* array[256];
  int32_t n = qel::collectRegCandidates(array, list, 0, kDreg, 0);
  // Not: must stay in memory (reg 0), already a register of the kind.
  ASSERT_EQ(n, 4);
  qel::sortByWeight(array, n);
  EXPECT_EQ(array[0], v[1]);  // 12, the earlier of the two
  EXPECT_EQ(array[1], v[3]);  // 12
  EXPECT_EQ(array[2], v[5]);  // 7
  EXPECT_EQ(array[3], v[0]);  // 5
  EXPECT_EQ(qel::collectRegCandidates(array, list, 0, kDreg, 12), 2);
  // The array never overflows.
  qel::Variable* many = nullptr;
  for (int i = 0; i < 300; ++i) {
    qel::Variable* x = qel::newRecord<qel::Variable>();
    x->reg = -1;
    x->operandKind = 6;
    x->next = many;
    many = x;
  }
  EXPECT_EQ(qel::collectRegCandidates(array, many, 0, kDreg, 0), 256);
  EXPECT_EQ(qel::collectRegCandidates(array, many, 250, kDreg, 0), 256);
}

// Inline data lands in the code byte for byte; a label named by LONG data
// and placed later is filled in at the end.
TEST_P(StatementCodeTest, InlineDataBytes) {
  const char* source =
      "PROC f()\n JUMP over\nd1:\n CHAR 1,2,3\nd2:\n CHAR 'ab'\nd3:\n INT -2, 5\nd4:\n LONG 7, d5, d1\n"
      "d5:\n FLOAT 1\nd6:\n DOUBLE 1.5\nd7:\n WIDE -3, 4\nover:\nENDPROC\nPROC g()\nENDPROC\n";
  Program p(GetParam());
  ASSERT_TRUE(p.compile(source)) << p.messages;
  auto bytes = [&](const char* from, const char* to) {
    int32_t a = p.labelOffset(from) - p.origin();
    int32_t b = p.labelOffset(to) - p.origin();
    return std::vector<uint8_t>(p.image().begin() + a, p.image().begin() + b);
  };
  EXPECT_EQ(bytes("d1", "d2"), (std::vector<uint8_t>{1, 2, 3, 0}));  // padded to even
  EXPECT_EQ(bytes("d2", "d3"), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(bytes("d3", "d4"), (std::vector<uint8_t>{0xFF, 0xFE, 0, 5}));
  std::vector<uint8_t> longs = bytes("d4", "d5");
  ASSERT_EQ(longs.size(), 12u);
  EXPECT_EQ(qel::getBe32(longs.data()), 7u);
  EXPECT_EQ(static_cast<int32_t>(qel::getBe32(longs.data() + 4)), p.labelOffset("d5"));
  EXPECT_EQ(static_cast<int32_t>(qel::getBe32(longs.data() + 8)), p.labelOffset("d1"));
  // FLOAT aligns to 4 behind its label (LONG left the code at 2 mod 4),
  // then the value's own 32 bits.
  EXPECT_EQ(bytes("d5", "d6"), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(bytes("d6", "d7"), (std::vector<uint8_t>{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes("d7", "over"),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 0, 0, 0, 0, 4}));
  // The code around the data still runs.
  emu::CallResult r = p.call("f");
  EXPECT_TRUE(r.ok()) << emu::describe(r);
}

TEST_P(StatementCodeTest, InlineDataErrors) {
  struct {
    const char* source;
    const char* report;
  } const cases[] = {
      // (INT 1.5 cannot be written: the parser reads INT values as integers.)
      {"PROC f()\n CHAR 2.5, 1\nENDPROC\n", "ERROR: illegal value for CHAR/BYTE"},
  };
  for (const auto& c : cases) {
    Program p(GetParam());
    EXPECT_FALSE(p.compile(c.source)) << c.source;
    EXPECT_EQ(p.report().substr(0, std::string(c.report).size()), c.report) << p.messages;
  }
}

// An inline assembler statement may change any register: a variable read
// behind it is loaded again, not taken from a register that held it.
TEST_P(StatementCodeTest, VariablesAreReloadedBehindInlineAssembler) {
  const char* source =
      "DEF g\nPROC f(a)\n DEF l\n g := a + 1\n l := a + 2\n ADDI R5,R0,9\n STW R5,g\n ADDI R3,R5,1\n ADDI R4,R5,2\n"
      " ADDI R6,R5,3\n ADDI R7,R5,4\n ADDI R8,R5,5\n ADDI R9,R5,6\n ADDI R10,R5,7\n ADDI R11,R5,8\n"
      " ADDI R12,R5,9\nENDPROC g * 1000 + l\n";
  for (const char* option : {"", "OPTI"}) {
    Program p(GetParam());
    CompileOptions o;
    if (*option) o.args.push_back(option);
    ASSERT_TRUE(p.compile(source, o)) << p.messages;
    emu::CallResult r = p.call("f", {40});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    EXPECT_EQ(static_cast<int32_t>(r.r0), 9042) << option;
  }
}

// Register candidates: REG takes any variable that may live in a register,
// OPTI only those used often enough (weight 12), and a HANDLE procedure
// none, since its EXCEPT part reads every variable from memory.
TEST_P(StatementCodeTest, WhichVariablesBecomeRegisters) {
  const char* plain = "PROC f(a)\n DEF i, x\n x := a\n FOR i := 1 TO 10 DO a := a + i\nENDPROC x + a\n";
  const char* handle =
      "PROC f(a) HANDLE\n DEF i, x\n x := a\n FOR i := 1 TO 10 DO a := a + i\nEXCEPT\nENDPROC x + a\n";
  struct {
    const char* source;
    const char* option;
    bool a, i, x;  // in a register
  } const cases[] = {
      {plain, "REG=5", true, true, true},
      {plain, "OPTI", true, true, false},
      {plain, "", false, false, false},
      {handle, "REG=5", false, false, false},
      {handle, "OPTI", false, false, false},
  };
  for (const auto& c : cases) {
    Program p(GetParam());
    CompileOptions o;
    if (*c.option) o.args.push_back(c.option);
    ASSERT_TRUE(p.compile(c.source, o)) << p.messages;
    auto* proc = reinterpret_cast<qel::Procedure*>(qel::getHLN("f")->ident1);
    auto inRegister = [](const qel::Variable* v) { return v->operandKind == qel::codeState.kindDREG; };
    ASSERT_NE(proc->args4, nullptr);
    ASSERT_NE(proc->locals4, nullptr);
    ASSERT_NE(proc->locals4->next, nullptr);
    // The locals are listed newest first.
    const qel::Variable* x = proc->locals4->weight < proc->locals4->next->weight ? proc->locals4 : proc->locals4->next;
    const qel::Variable* i = x == proc->locals4 ? proc->locals4->next : proc->locals4;
    EXPECT_EQ(inRegister(proc->args4), c.a) << c.option << "\n" << c.source;
    EXPECT_EQ(inRegister(i), c.i) << c.option << "\n" << c.source;
    EXPECT_EQ(inRegister(x), c.x) << c.option << "\n" << c.source;
    emu::CallResult r = p.call("f", {1});
    ASSERT_TRUE(r.ok()) << emu::describe(r);
    EXPECT_EQ(r.r0, 57u);
  }
}

// LINEDEBUG: one record per line that starts code; a line without code of
// its own (a label) has no record, the code after it is the next line's.
TEST_P(StatementCodeTest, LineRecordsOfACompiledProcedure) {
  Program p(GetParam());
  CompileOptions o;
  o.args.push_back("LINEDEBUG");
  ASSERT_TRUE(p.compile("PROC f(a)\n a := a + 1\nlab:\n a := a * 2\nENDPROC a\n", o)) << p.messages;
  std::vector<std::pair<int32_t, int32_t>> records;  // oldest first
  for (const qel::LineDebugEntry* e = qel::codeState.lineDebugList; e; e = e->next)
    records.insert(records.begin(), {e->line, e->offset});
  std::vector<int32_t> lines;
  for (size_t k = 0; k < records.size(); ++k) {
    lines.push_back(records[k].first);
    if (k) {
      EXPECT_GT(records[k].second, records[k - 1].second);
    }
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(lines.begin(), lines.begin() + 4), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(records[0].second, p.labelOffset("f"));
  emu::CallResult r = p.call("f", {4});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(r.r0, 10u);
}

// A procedure's return values read the next line ahead, before their move
// and the epilogue: the record of that line starts behind the procedure, so
// the next procedure's line starts at it and the end stays with the line
// before. Declaration lines between the two get no record.
TEST_P(StatementCodeTest, LineRecordOfAProcedureStartsAtIt) {
  struct Case {
    const char* source;
    int32_t gLine;
    std::vector<int32_t> withoutRecord;
  } cases[] = {
      {"PROC f(a) IS a + 1\nPROC g(b)\n  b := b * 3\nENDPROC b\n", 2, {}},
      {"PROC f(a)\n  a := a * 2\nENDPROC a + 1\nOBJECT o\n  x\nENDOBJECT\n\nPROC g(b)\n  b := b * 3\nENDPROC b\n",
       8, {4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Program p(GetParam());
    CompileOptions o;
    o.args.push_back("LINEDEBUG");
    ASSERT_TRUE(p.compile(c.source, o)) << p.messages;
    std::map<int32_t, int32_t> at;  // line -> offset
    for (const qel::LineDebugEntry* e = qel::codeState.lineDebugList; e; e = e->next) at[e->line] = e->offset;
    ASSERT_TRUE(at.count(c.gLine));
    EXPECT_EQ(at[c.gLine], p.labelOffset("g"));
    EXPECT_LT(at[1], at[c.gLine]);
    EXPECT_GT(at[c.gLine + 1], at[c.gLine]);
    for (const auto& [line, offset] : at) {
      if (line != c.gLine) {
        EXPECT_NE(offset, at[c.gLine]) << "line " << line;
      }
    }
    for (int32_t line : c.withoutRecord) EXPECT_EQ(at.count(line), 0u) << "line " << line;
    EXPECT_EQ(p.call("g", {5}).r0, 15u);
  }
}

// The errors no source reaches through today's parser (it folds float
// constants of these statements to integers, and refuses what is no
// constant), from item runs made by hand.
TEST_P(StatementCodeTest, ErrorsOfHandMadeItemRuns) {
  using qel::Item;
  auto v = [](intptr_t value, uint8_t sub = 0) { return Item{qel::IT_VALUE, sub, value}; };
  auto code = [](uint8_t c) { return Item{c, 0, 0}; };
  const Item line{qel::it_line, 0, 7};
  const Item end{qel::it_end, 0, 0};
  const Item stray = code(qel::kw_TO);
  struct Case {
    std::vector<Item> items;  // a variable item stands where it_var is
    const char* report;
  };
  const uint32_t oneAndAHalf = 0x3FC00000;
  const Case cases[] = {
      {{code(qel::kw_INT), v(1), stray, line, end}, "ERROR: integer value expected"},
      {{code(qel::kw_INT), v(oneAndAHalf, 1), line, end}, "ERROR: illegal value for INT/WORD"},
      {{code(qel::kw_DOUBLE), v(oneAndAHalf, 1), stray, line, end}, "ERROR: float value expected"},
      {{code(qel::kw_WIDE), v(1), stray, line, end}, "ERROR: constant value expected"},
      {{code(qel::kw_FOR), code(qel::it_var), v(1), v(2), code(qel::kw_STEP), code(qel::it_var), line, end},
       "ERROR: value expected"},
      {{code(qel::kw_FOR), code(qel::it_var), v(1), v(2), code(qel::kw_STEP), v(oneAndAHalf, 1), line, end},
       "ERROR: illegal STEP value"},
      {{code(qel::kw_SELECT), v(oneAndAHalf, 1), code(qel::kw_OF), v(1), line, end},
       "ERROR: illegal value for SELECT OF"},
      {{code('+'), line, end}, "INTERNAL ERROR:  statement does not compute"},
  };
  for (const Case& c : cases) {
    Program p(GetParam());
    CompileOptions o;
    o.init = false;
    o.generate = [&c] {
      auto* var = qel::newRecord<qel::Variable>();
      var->operandKind = 6;
      var->operand = reinterpret_cast<intptr_t>(var);
      var->type.size = 4;
      std::vector<Item> items = c.items;
      for (Item& i : items)
        if (i.code == qel::it_var) i.value = reinterpret_cast<intptr_t>(var);
      qel::codeState.codeGen->doStatements(items.data(), 0);
    };
    EXPECT_FALSE(p.compile("PROC f()\nENDPROC\n", o)) << c.report;
    EXPECT_EQ(p.report().substr(0, std::string(c.report).size()), c.report) << p.messages;
  }
}

// A register still marked at the end of a procedure is reported with the
// procedure's name and the entry, then the internal error.
TEST_P(StatementCodeTest, ARegisterLeftInUseAtTheEndOfAProcedure) {
  Program p(GetParam());
  CompileOptions o;
  o.init = false;
  o.generate = [] {
    qel::codeState.regusetab[7] = {1, 2};
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  EXPECT_FALSE(p.compile("PROC f()\nENDPROC\n", o));
  EXPECT_NE(p.messages.find(" !!! ENDPROC f regusetab[7] = 1,2\n"), std::string::npos) << p.messages;
  EXPECT_NE(p.messages.find("INTERNAL ERROR: REGUSETAB is inconsistent"), std::string::npos) << p.messages;
}

// Ctrl-C is tested once per procedure, after its body.
TEST_P(StatementCodeTest, CtrlCEndsTheCompileAtTheNextProcedureEnd) {
  Program p(GetParam());
  CompileOptions o;
  o.generate = [] {
    qel::signalBreak();
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  EXPECT_FALSE(p.compile("PROC f()\nENDPROC\n", o));
  EXPECT_EQ(p.report().substr(0, 12), "ERROR: CtrlC") << p.messages;
  qel::testBreak();  // leaves no flag behind
}

INSTANTIATE_TEST_SUITE_P(Ppc, StatementCodeTest, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
