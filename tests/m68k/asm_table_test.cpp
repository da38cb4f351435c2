/*
 * Checks the table of 68k assembler mnemonics that initAsm68k builds against expectations written
 * out by hand. The path under test runs from a name to its entry, from there to a descriptor with
 * operand count, default size, handler and condition, and on to one tree per operand size, which
 * accepts or refuses operand kinds. Each fixture test starts from a reset compiler state into
 * which the table has just been entered, so the tests do not depend on each other's order. The
 * last test stands apart and checks the mirroring of 16-bit register masks.
 */
#include "m68k/asm_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/state.h"

namespace qel {
namespace {

// Linear search that compares the text of the names, not their addresses. It returns nullptr for
// an unknown name; only SizesAndDefaults checks for that, so the names used by the other tests
// must exist in the table.
const AsmEntry68k* entry(const char* name) {
  // The loop variable has to be a reference: the address returned is compared with ident2 and kept
  // beyond the loop, which a copy of the entry would not survive.
  for (const AsmEntry68k& e : m68kMnemonics())
    if (std::string(e.name) == name) return &e;
  return nullptr;
}

class AsmTable68k : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the entry, so that the names go into the state of a fresh compile
    // whatever test ran before.
    resetCompilerState();
    initAsm68k();
  }
  void TearDown() override { resetCompilerState(); }
};

TEST_F(AsmTable68k, EveryMnemonicIsEnteredOnce) {
  auto table = m68kMnemonics();
  ASSERT_EQ(table.size(), size_t{k68kMnemonicCount});
  std::set<std::string> names;
  for (const AsmEntry68k& e : table) {
    // insert() reports false in its second member for a name already in the set, so a mnemonic
    // entered twice fails here and is named in the message.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_EQ(e.kind, kindMnemonic);
    HLN* node = getHLN(e.name);
    // The link must run both ways: the entry leads to the name, and the name's node leads back to
    // this very entry through ident2. Addresses can only agree while table is a view of the
    // entries rather than a copy.
    EXPECT_EQ(node->ident2, &e) << e.name;
    EXPECT_EQ(e.name, node->name) << "the entry keeps the interned name";
    EXPECT_EQ(node->ident1, nullptr) << e.name;
  }
}

// Operand count, the sizes that have a tree and the default size of every
// mnemonic.
TEST_F(AsmTable68k, SizesAndDefaults) {
  // One row of expectations shared by several mnemonics. The sizes string lists, in the order L,
  // W, B, S, D, the sizes whose tree pointer is set; "LW" for MULS therefore also claims that it
  // has no byte tree.
  struct Group {
    std::vector<const char*> names;
    int32_t operands;
    const char* sizes;
    AsmSize68k defaultSize;
  } const groups[] = {
      {{"MOVE", "ADD", "SUB",  "ADDI", "SUBI", "ADDQ", "SUBQ", "ADDX", "SUBX", "CMP", "CMPI", "CMPM", "AND",
        "OR",   "EOR", "ANDI", "ORI",  "EORI", "ASL",  "ASR",  "LSL",  "LSR",  "ROL", "ROR",  "ROXL", "ROXR"},
       2,
       "LWB",
       asmSizeL},
      {{"CLR", "NEG", "NEGX", "TST", "NOT"}, 1, "LWB", asmSizeL},
      {{"MOVEA", "MOVEM", "ADDA", "SUBA", "CMPA"}, 2, "LW", asmSizeL},
      {{"MULS", "MULU", "DIVS", "DIVU", "LINK"}, 2, "LW", asmSizeW},
      {{"EXT"}, 1, "LW", asmSizeL},
      {{"MOVEQ", "LEA", "EXG"}, 2, "L", asmSizeL},
      {{"PEA", "UNLK", "EXTB", "BSR", "JSR", "JMP", "RTD"}, 1, "L", asmSizeL},
      {{"NOP", "RTS", "RTR", "RTE"}, 0, "L", asmSizeL},
      {{"SWAP", "BRA", "BT", "BF", "BEQ", "BNE", "BLT", "BLE", "BGT", "BGE", "BHI", "BLS", "BCC", "BCS", "BVC", "BVS",
        "BPL", "BMI"},
       1,
       "W",
       asmSizeW},
      {{"DBF", "DBRA", "DBT", "DBHI", "DBLS", "DBCC", "DBCS", "DBNE", "DBEQ", "DBVC", "DBVS", "DBPL", "DBMI", "DBGE",
        "DBLT", "DBGT", "DBLE"},
       2,
       "W",
       asmSizeW},
      {{"SF", "ST", "SHI", "SLS", "SCC", "SCS", "SNE", "SEQ", "SVC", "SVS", "SPL", "SMI", "SGE", "SLT", "SGT", "SLE"},
       1,
       "B",
       asmSizeB},
  };
  // Counts the names over all groups: 26+5+5+5+1+3+7+4+18+17+16 = 107.
  size_t seen = 0;
  for (const Group& g : groups) {
    for (const char* name : g.names) {
      ++seen;
      const AsmEntry68k* e = entry(name);
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(e, nullptr) << name;
      const AsmSizeTable& t = *e->descriptor;
      EXPECT_EQ(t.operandCount, g.operands) << name;
      EXPECT_EQ(t.defaultSize, g.defaultSize) << name;
      std::string sizes;
      // Rebuilds the sizes string from the trees that are set. The size codes index the literal
      // directly, so they must run from 0 in the order of its letters.
      for (int s = asmSizeL; s <= asmSizeD; ++s)
        if (t.trees[s]) sizes += "LWBSD"[s];
      EXPECT_EQ(sizes, g.sizes) << name;
      EXPECT_NE(t.trees[t.defaultSize], nullptr) << name;
    }
  }
  // A mnemonic added to the table but to none of the groups fails here, since the loop above only
  // looks at names it already knows.
  EXPECT_EQ(seen, size_t{k68kMnemonicCount});
}

// A sample of accepted and refused cells of the grids, the edges that tell
// one grid from another among them.
TEST_F(AsmTable68k, AcceptedOperandKinds) {
  // The order is the contract: these numbers, Dn 0 to Label 9, go to accepts() as they are. None
  // lies outside that range and is never passed on; it only selects the call with one operand.
  enum : uint32_t { Dn, An, Ind, Inc, Dec, Disp, Var, Idx, Imm, Label, None = 99 };
  struct Cell {
    const char* name;
    AsmSize68k size;
    uint32_t k1, k2;  // k2 None for one operand
    bool accepted;
  } const cells[] = {
      {"MOVE", asmSizeW, An, Dn, false},      {"MOVE", asmSizeL, An, Dn, true},
      {"MOVE", asmSizeB, Dn, An, false},      {"MOVE", asmSizeW, Dn, An, true},
      {"MOVE", asmSizeB, Imm, Inc, false},    {"MOVE", asmSizeW, Imm, Inc, true},
      {"MOVE", asmSizeL, Label, Idx, false},  {"MOVE", asmSizeL, Label, Dec, true},
      {"MOVE", asmSizeW, Var, Dn, false},     {"MOVE", asmSizeB, Var, Idx, true},
      {"MOVE", asmSizeW, Dn, Var, false},     {"MOVE", asmSizeL, Var, Var, true},
      {"MOVE", asmSizeL, Imm, Imm, false},    {"MOVE", asmSizeL, Dn, Label, false},
      {"MOVEA", asmSizeW, Label, An, false},  {"MOVEA", asmSizeL, Label, An, true},
      {"MOVEA", asmSizeW, Dn, Dn, false},     {"MOVEQ", asmSizeL, Imm, Dn, true},
      {"PEA", asmSizeL, An, None, false},     {"PEA", asmSizeL, Idx, None, false},
      {"PEA", asmSizeL, Ind, None, true},     {"EXG", asmSizeL, An, Dn, false},
      {"EXG", asmSizeL, Dn, An, true},        {"EXG", asmSizeL, An, An, true},
      {"MOVEM", asmSizeL, Imm, Label, false}, {"MOVEM", asmSizeL, Inc, Dn, false},
      {"MOVEM", asmSizeL, Inc, Imm, true},    {"MOVEM", asmSizeW, Imm, Dec, true},
      {"MOVEM", asmSizeL, Imm, Inc, false},   {"LINK", asmSizeW, An, Imm, true},
      {"LEA", asmSizeL, Label, An, true},     {"LEA", asmSizeL, Idx, An, false},
      {"CLR", asmSizeB, An, None, true},      {"CLR", asmSizeL, Var, None, false},
      {"ADD", asmSizeL, Inc, Dn, false},      {"SUB", asmSizeW, Dec, Dn, false},
      {"ADD", asmSizeL, Dn, Inc, true},       {"ADD", asmSizeB, Dn, An, false},
      {"ADD", asmSizeW, Dn, An, true},        {"ADD", asmSizeW, Dn, Var, false},
      {"SUB", asmSizeL, Dn, Var, true},       {"ADDI", asmSizeL, Dn, Dn, false},
      {"ADDI", asmSizeW, Imm, An, true},      {"ADDA", asmSizeL, Inc, An, false},
      {"ADDQ", asmSizeB, Imm, An, true},      {"ADDQ", asmSizeW, Imm, Var, false},
      {"ADDX", asmSizeB, Dec, Dec, true},     {"ADDX", asmSizeL, Dn, Dec, false},
      {"CMP", asmSizeW, Var, Dn, false},      {"CMP", asmSizeL, Var, An, true},
      {"CMP", asmSizeW, Dn, An, false},       {"CMP", asmSizeW, An, An, true},
      {"CMP", asmSizeL, Dn, Ind, false},      {"CMPA", asmSizeL, Var, An, false},
      {"CMPA", asmSizeW, Inc, An, true},      {"CMPM", asmSizeB, Inc, Inc, true},
      {"TST", asmSizeB, An, None, false},     {"TST", asmSizeL, An, None, true},
      {"TST", asmSizeB, Inc, None, false},    {"NEG", asmSizeL, An, None, false},
      {"MULS", asmSizeW, Dn, Imm, false},     {"MULS", asmSizeL, Dn, Imm, true},
      {"DIVU", asmSizeL, Imm, Dn, true},      {"MULU", asmSizeW, Inc, Dn, false},
      {"AND", asmSizeL, Dn, Ind, false},      {"OR", asmSizeW, Dn, Disp, false},
      {"EOR", asmSizeL, Dn, Ind, true},       {"ANDI", asmSizeW, Imm, Inc, false},
      {"AND", asmSizeW, Imm, Inc, false},     {"AND", asmSizeL, Imm, Inc, true},
      {"EOR", asmSizeW, Imm, Inc, true},      {"EORI", asmSizeW, Imm, Inc, false},
      {"AND", asmSizeL, An, Dn, false},       {"NOT", asmSizeB, Inc, None, false},
      {"NOT", asmSizeW, Inc, None, true},     {"ASL", asmSizeL, Imm, Ind, false},
      {"ROXR", asmSizeB, Dn, Dn, true},       {"JSR", asmSizeL, Label, None, false},
      {"JMP", asmSizeL, Idx, None, true},     {"SEQ", asmSizeB, Ind, None, false},
      {"SEQ", asmSizeB, Dn, None, true},      {"DBNE", asmSizeW, An, Label, false},
      {"DBNE", asmSizeW, Dn, Label, true},    {"BRA", asmSizeW, Label, None, true},
      {"BSR", asmSizeL, Idx, None, false},    {"RTD", asmSizeL, Imm, None, true},
  };
  // Cells are sampled in contrasting pairs. MOVE from An to Dn, for example, is refused as a word
  // but accepted as a long.
  for (const Cell& c : cells) {
    const AsmTree68k* tree = entry(c.name)->descriptor->trees[c.size];
    ASSERT_NE(tree, nullptr) << c.name;
    bool got = c.k2 == None ? tree->accepts(c.k1) : tree->accepts(c.k1, c.k2);
    EXPECT_EQ(got, c.accepted) << c.name << " size "
                               << "LWB"[c.size] << " kinds " << c.k1 << "," << c.k2;
  }
  // A first operand with no second kind leads nowhere; kinds past 9 never.
  const AsmTree68k& move = *entry("MOVE")->descriptor->trees[asmSizeL];
  EXPECT_FALSE(entry("ADD")->descriptor->trees[asmSizeL]->accepts(Inc));
  // 10 is the first number past Label, so this and the next line test the bound for each of the
  // two operands.
  EXPECT_FALSE(move.accepts(10));
  EXPECT_FALSE(move.accepts(Dn, 10));
  // The largest 32-bit value would be -1 if read as signed and slip under an upper bound, so the
  // check has to treat kinds as unsigned.
  EXPECT_FALSE(move.accepts(0xFFFFFFFF, Dn));
  // An instruction without operands is asked with kind 0, the number that otherwise means Dn.
  EXPECT_TRUE(entry("NOP")->descriptor->trees[asmSizeL]->accepts(0));
}

// The condition is kept in the descriptor, so only true synonyms can share one: BT and BRA both
// have condition 0, while BF has 1 and needs its own. Conditions are the processor's own codes,
// such as 7 for BEQ, and -1 marks handlers that take none.
TEST_F(AsmTable68k, HandlersConditionsAndSharedTables) {
  EXPECT_EQ(entry("BT")->descriptor, entry("BRA")->descriptor);
  EXPECT_EQ(entry("DBRA")->descriptor, entry("DBF")->descriptor);
  EXPECT_NE(entry("BF")->descriptor, entry("BRA")->descriptor);
  struct {
    const char* name;
    AsmHandler68k handler;
    int condition;
  } const rows[] = {
      {"BRA", AsmHandler68k::Bcc, 0},    {"BF", AsmHandler68k::Bcc, 1},     {"BEQ", AsmHandler68k::Bcc, 7},
      {"BLE", AsmHandler68k::Bcc, 15},   {"BCC", AsmHandler68k::Bcc, 4},    {"DBRA", AsmHandler68k::Dbcc, 1},
      {"DBT", AsmHandler68k::Dbcc, 0},   {"DBGE", AsmHandler68k::Dbcc, 12}, {"SF", AsmHandler68k::Scc, 1},
      {"ST", AsmHandler68k::Scc, 0},     {"SMI", AsmHandler68k::Scc, 11},   {"BSR", AsmHandler68k::Bsr, -1},
      {"MOVE", AsmHandler68k::Move, -1}, {"SUBA", AsmHandler68k::Suba, -1}, {"EORI", AsmHandler68k::Eori, -1},
      {"ROXL", AsmHandler68k::Roxl, -1}, {"RTE", AsmHandler68k::Rte, -1},
  };
  for (const auto& r : rows) {
    const AsmSizeTable& t = *entry(r.name)->descriptor;
    EXPECT_EQ(t.handler, r.handler) << r.name;
    EXPECT_EQ(t.condition, r.condition) << r.name;
  }
}

// Entering the table again, as every compile does, gives the same table.
TEST_F(AsmTable68k, BuildingAgainGivesTheSameTable) {
  const AsmEntry68k* move = entry("MOVE");
  // Copied by value, since a pointer would end up comparing the rebuilt tree with itself.
  const AsmTree68k before = *move->descriptor->trees[asmSizeW];
  resetCompilerState();
  initAsm68k();
  // The entry must also stay at the same address, so pointers to entries taken before a reset
  // still match.
  EXPECT_EQ(getHLN("MOVE")->ident2, move);
  for (uint32_t k = 0; k < kAsmOperandKinds68k; ++k)
    EXPECT_EQ(move->descriptor->trees[asmSizeW]->cells[k], before.cells[k]);
}

// Bit n moves to bit 15-n: 0xC002 has bits 15, 14 and 1, which become 0, 1 and 14, or 0x4003. Bits
// above 15 are dropped, so 0x1FFFF gives 0xFFFF. MOVEM to -(An) expects its register mask in this
// mirrored order.
TEST(ReverseRegMask, MirrorsSixteenBits) {
  struct {
    uint32_t in, out;
  } const cases[] = {
      {0x0001, 0x8000}, {0x8001, 0x8001}, {0x00FF, 0xFF00}, {0x1FFFF, 0xFFFF}, {0xC002, 0x4003}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(reverseRegMask(c.in), c.out) << std::hex << c.in;
}

}  // namespace
}  // namespace qel
