/*
 * Checks where ppcsysv places arguments and results. LONGs start at r3, REALs at f1 and vectors at
 * v2; once r10 is used, LONGs go to the stack from offset 8. The fixture turns a signature string
 * into Variable records, abiArgs writes a class and a location into each, and the tests compare
 * them as text. A refusal shows twice, as a message in out and as a QelException, so the error
 * tests check both and clear out before each round.
 */
#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <string>
#include <vector>

#include "parser/records.h"
#include "ppc/backend.h"
#include "support/exception_id.h"
#include "support/reports.h"

namespace qel {
namespace {

class PpcAbiTest : public qeltest::CompilerTest {
 protected:
  void SetUp() override {
    // An override replaces the base SetUp, so it has to be called here, before the code generator
    // is prepared.
    CompilerTest::SetUp();
    cg.initRegisterModel();
  }

  // 'l' LONG, 'r' REAL (8-byte float), 'w' WIDE, 'v' vector, 'b' a byte.
  std::vector<Variable*> args(const std::string& sig) {
    std::vector<Variable*> v;
    for (char c : sig) {
      Variable* a = newRecord<Variable>();
      a->argClass = 0xEE;  // shows an argument the convention leaves alone
      // REAL and WIDE are both 8 bytes; only the typeFloat flag set below tells them apart. A
      // letter not listed counts as a single byte.
      a->type.size = c == 'l' ? 4 : c == 'r' || c == 'w' ? 8 : c == 'v' ? 16 : 1;
      if (c == 'r') a->type.flags = typeFloat;
      v.push_back(a);
    }
    return v;
  }
  // "class:loc" per argument.
  std::string assign(const std::string& sig) {
    std::vector<Variable*> v = args(sig);
    // For an empty signature the count is 0 and the pointer may be null, so abiArgs must not touch
    // it.
    cg.abiArgs(v.data(), static_cast<int32_t>(v.size()), 0);
    std::string s;
    for (Variable* a : v) {
      if (!s.empty()) s += ' ';
      s += std::to_string(a->argClass);
      s += ':';
      s += std::to_string(a->argLoc);
    }
    return s;
  }

  ppcsysv cg;
};

TEST_F(PpcAbiTest, ArgumentsGoToRegistersThenTheStack) {
  struct {
    const char* sig;
    const char* want;
  } const cases[] = {
      {"lrl", "0:3 2:1 0:4"},
      {"lllllllll", "0:3 0:4 0:5 0:6 0:7 0:8 0:9 0:10 1:8"},
      {"llllllllll", "0:3 0:4 0:5 0:6 0:7 0:8 0:9 0:10 1:8 1:12"},
      {"lllllllwl", "0:3 0:4 0:5 0:6 0:7 0:8 0:9 5:8 0:10"},  // r10 alone takes no pair
      {"lw", "0:3 4:4"},                                       // a pair from an even register
      {"llllllllwl", "0:3 0:4 0:5 0:6 0:7 0:8 0:9 0:10 5:8 1:16"},
      {"rrrrrrrr", "2:1 2:2 2:3 2:4 2:5 2:6 2:7 2:8"},
      {"vvl", "3:2 3:3 0:3"},
      {"bl", "238:0 0:3"},                                     // other sizes are left alone
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(assign(c.sig), c.want) << c.sig;
  EXPECT_EQ(out, "");
}

// Eight REALs fit in the test above, so the ninth is the one refused. LONGs that already spill to
// the stack do not change that: REALs have no stack fallback here.
TEST_F(PpcAbiTest, TooManyFloatOrVectorArgumentsAreErrors) {
  struct {
    const char* sig;
    const char* message;
  } const cases[] = {
      {"rrrrrrrrr", "ERROR: too many REAL arguments for procedure (bug author) \n"},
      {"lllllllllllrrrrrrrrr", "ERROR: too many REAL arguments for procedure (bug author) \n"},
      {"vvvvvvvvvvvv", "ERROR: too many VECTOR arguments for procedure (bug author) \n"},
  };
  for (const auto& c : cases) {
    out.clear();
    try {
      assign(c.sig);
      ADD_FAILURE() << c.sig;
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ERR"));
    }
    EXPECT_EQ(out, c.message);
  }
}

TEST_F(PpcAbiTest, ReturnRegisters) {
  // G slots count up from register 3, F from 1 and V from 2, each on its own, so {F, G, F} starts
  // 1, 3, 2. P draws on the same sequence as G but takes two registers, so in {P, G} the second
  // slot gets 5.
  constexpr int32_t G = 1, F = 4, V = 5, P = 14;
  struct {
    std::vector<int32_t> kinds;  // slots not given hold kindDREG
    std::vector<int32_t> regs;
  } const cases[] = {
      {{}, {3, 4, 5, 6}},
      {{G, G}, {3, 4, 5, 6}},
      {{F, G, F}, {1, 3, 2, 4}},
      {{P, G}, {3, 5, 6, 7}},
      {{P, P}, {3, 5, 7, 8}},
      {{F}, {1, 3, 4, 5}},
      {{F, F, F, F}, {1, 2, 3, 4}},
      {{V, G, V, V}, {2, 3, 3, 4}},
      {{G, G, G, P}, {3, 4, 5, 6}},  // the last slot does not advance
  };
  for (const auto& c : cases) {
    mret m{};
    for (int i = 0; i < 4; ++i) m.kinds[i] = i < static_cast<int>(c.kinds.size()) ? c.kinds[i] : G;
    cg.abiReturns(&m);
    EXPECT_EQ(std::vector<int32_t>(m.regs, m.regs + 4), c.regs);
  }
}

TEST_F(PpcAbiTest, UnknownReturnKindIsAnInternalError) {
  for (int slot = 0; slot < 4; ++slot) {
    out.clear();
    mret m{};
    for (int32_t& k : m.kinds) k = 1;
    // The other three slots hold a valid kind, so the slot number in the message can only come
    // from this one.
    m.kinds[slot] = 6;
    try {
      cg.abiReturns(&m);
      ADD_FAILURE() << slot;
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ERR"));
    }
    EXPECT_EQ(out, "INTERNAL ERROR: ppcsysv.abiReturns " + std::to_string(slot) + " t=? \n");
  }
}

TEST_F(PpcAbiTest, SlotCountsAndEmptyPpcSlots) {
  EXPECT_EQ(kPpcSlots, 97);
  EXPECT_EQ(kPpcsysvSlots, 98);
  ppc base;  // a bare ppc keeps the EMPTY behaviour where ppcsysv decides
  EXPECT_EQ(base.getFreeFREG(), 0);
  EXPECT_EQ(out, "codegen.getFreeFREG() is EMPTY !\n");
}

}  // namespace
}  // namespace qel
