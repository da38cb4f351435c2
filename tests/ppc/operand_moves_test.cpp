// The operand moves of the PowerPC back end against GNU as: one row per
// pair of operand kinds, the comparisons, and the kinds no move handles.
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "ppc/backend_fixture.h"

namespace qeltest::ppcback {
namespace {

using namespace qel;

// Calls the operand moves and the compare of the PowerPC back end directly, without compiling a
// source, and compares the words they emit with what GNU as gives for the expected text. An
// operand is a kind plus a value: a constant, a register number, a variable record, a stack offset
// or a packed memory item. The expected text names scratch registers too, so the table loops call
// fresh() and resetObtainStart() before each row; a sequence of moves without that reset can pick
// other registers.
class OperandMoves : public BackendTest {};

// One move and its expected text; an empty text means that no code may come out. A lambda names
// the variables it needs and swallows the rest with auto..., so the order of the three must match
// the call in the loop.
struct MoveCase {
  const char* what;
  std::function<void(ppcsysv&, Variable*, Variable*, Variable*)> emit;  // local4, local8, float8
  std::vector<std::string> as;
};

TEST_F(OperandMoves, EveryKindPairAgainstGnuAs) {
  // The arguments are base register, size in bytes, offset and flags. Flag 4 asks for sign
  // extension (lbz then extsb), flag 2 marks a float, and size 0 stands for the address itself, so
  // offset 100 gives addi 3,9,100.
  const intptr_t sbyte = packARXPO(9, 1, -8, 4), ubyte = packARXPO(9, 1, 6, 0);
  const intptr_t shalf = packARXPO(9, 2, 2, 4), word = packARXPO(9, 4, 12, 0);
  const intptr_t addr = packARXPO(9, 0, 100, 0), wide = packARXPO(9, 8, 16, 0), dbl = packARXPO(9, 8, 16, 2);
  // The arguments are base, size, index register, scale and flags. Scale 4 shifts index r8 left by
  // 2 into r0, which then serves as the last operand of lwzx; in the middle operand r0 would read
  // as 0.
  const intptr_t xword = packARXPX(9, 4, 8, 4, 0), xhalf = packARXPX(9, 2, 8, 2, 4);
  const intptr_t xwide = packARXPX(9, 8, 8, 1, 0), xwide8 = packARXPX(9, 8, 8, 8, 0);
  // The offset of the low word must be formed in r0 here: putting it into r3 would destroy the
  // base before the load.
  const intptr_t xself = packARXPX(3, 8, 8, 1, 0);  // base is the destination
  std::vector<MoveCase> cases = {
      {"toreg IMM short", [](ppcsysv& c, auto...) { c.toreg(opIMM, 5, 3); }, {"li 3,5"}},
      {"toreg IMM long", [](ppcsysv& c, auto...) { c.toreg(opIMM, 0x12345678, 3); },
       {"addi 3,0,0x5678", "addis 3,3,0x1234"}},
      {"toreg IMM into r0", [](ppcsysv& c, auto...) { c.toreg(opIMM, 0x12348765, 0); },
       {"lis 0,0x1234", "ori 0,0,0x8765"}},
      {"toreg GPR", [](ppcsysv& c, auto...) { c.toreg(opGPR, 4, 3); }, {"mr 3,4"}},
      {"toreg same GPR", [](ppcsysv& c, auto...) { c.toreg(opGPR, 3, 3); }, {}},
      {"toreg VAR", [](ppcsysv& c, Variable* v, auto...) { c.toreg(opVAR, BackendTest::rec(v), 3); },
       {"lwz 3,0x40(1)"}},
      {"toreg VAR64 integer: low word", [](ppcsysv& c, Variable*, Variable* w, Variable*) {
         // Words are big-endian, so the low half of the variable at 0x48 lies at 0x4c.
         c.toreg(opVAR64, BackendTest::rec(w), 3);
       }, {"lwz 3,0x4c(1)"}},
      {"toreg VAR64 float: single bits", [](ppcsysv& c, Variable*, Variable*, Variable* f) {
         // The double is rounded to single and passed through the word below r1, so r3 receives
         // the bits of the float, not an integer conversion.
         c.toreg(opVAR64, BackendTest::rec(f), 3);
       }, {"lfd 11,0x50(1)", "frsp 0,11", "stfs 0,-4(1)", "lwz 3,-4(1)"}},
      {"toreg signed byte", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, sbyte, 3); }, {"lbz 3,-8(9)", "extsb 3,3"}},
      {"toreg unsigned byte", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, ubyte, 3); }, {"lbz 3,6(9)"}},
      {"toreg signed half", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, shalf, 3); }, {"lha 3,2(9)"}},
      {"toreg word", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, word, 3); }, {"lwz 3,12(9)"}},
      {"toreg address", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, addr, 3); }, {"addi 3,9,100"}},
      {"toreg 8-byte integer item: low word", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, wide, 3); },
       {"lwz 3,20(9)"}},
      {"toreg 8-byte float item: single bits", [=](ppcsysv& c, auto...) { c.toreg(opARXPO, dbl, 3); },
       {"lfd 11,16(9)", "frsp 0,11", "stfs 0,-4(1)", "lwz 3,-4(1)"}},
      {"toreg indexed word, scale 4", [=](ppcsysv& c, auto...) { c.toreg(opARXPX, xword, 3); },
       {"rlwinm 0,8,2,0,29", "lwzx 3,9,0"}},
      {"toreg indexed signed half, scale 2", [=](ppcsysv& c, auto...) { c.toreg(opARXPX, xhalf, 3); },
       {"rlwinm 0,8,1,0,30", "lhax 3,9,0"}},
      {"toreg indexed 8 bytes", [=](ppcsysv& c, auto...) { c.toreg(opARXPX, xwide, 3); },
       {"addi 0,8,4", "lwzx 3,9,0"}},
      {"toreg indexed 8 bytes, scale 8", [=](ppcsysv& c, auto...) { c.toreg(opARXPX, xwide8, 3); },
       {"rlwinm 0,8,3,0,28", "addic 0,0,4", "lwzx 3,9,0"}},
      {"toreg indexed 8 bytes into the base", [=](ppcsysv& c, auto...) { c.toreg(opARXPX, xself, 3); },
       {"addi 0,8,4", "lwzx 3,3,0"}},
      {"toreg FREG", [](ppcsysv& c, auto...) { c.toreg(opFREG, 2, 3); }, {"frsp 0,2", "stfs 0,-4(1)", "lwz 3,-4(1)"}},
      {"toreg D64", [](ppcsysv& c, auto...) { c.toreg(opD64, 0x1f8, 3); }, {"lwz 3,0x1fc(1)"}},
      {"toreg X2R", [](ppcsysv& c, auto...) { c.toreg(opX2R, 5, 3); }, {"mr 3,6"}},

      {"regto VAR", [](ppcsysv& c, Variable* v, auto...) { c.regto(4, opVAR, BackendTest::rec(v)); },
       {"stw 4,0x40(1)"}},
      {"regto VAR64 integer: sign in the high word", [](ppcsysv& c, Variable*, Variable* w, Variable*) {
         // srawi by 31 spreads the sign bit over the whole word: -3 gives a high word of -1, and 5
         // gives 0.
         c.regto(4, opVAR64, BackendTest::rec(w));
       }, {"stw 4,0x4c(1)", "srawi 0,4,31", "stw 0,0x48(1)"}},
      {"regto VAR64 float", [](ppcsysv& c, Variable*, Variable*, Variable* f) {
         c.regto(4, opVAR64, BackendTest::rec(f));
       }, {"stw 4,-4(1)", "lfs 11,-4(1)", "stfd 11,0x50(1)"}},
      {"regto half", [=](ppcsysv& c, auto...) { c.regto(4, opARXPO, shalf); }, {"sth 4,2(9)"}},
      {"regto 8-byte integer item", [=](ppcsysv& c, auto...) { c.regto(4, opARXPO, wide); },
       {"stw 4,20(9)", "srawi 0,4,31", "stw 0,16(9)"}},
      {"regto indexed 8-byte integer", [=](ppcsysv& c, auto...) { c.regto(4, opARXPX, xwide); },
       {"srawi 7,4,31", "add 0,9,8", "stwx 7,0,0", "addic 0,0,4", "stwx 4,0,0"}},
      {"regto indexed byte", [=](ppcsysv& c, auto...) { c.regto(4, opARXPX, packARXPX(9, 1, 8, 1, 0)); },
       {"stbx 4,9,8"}},
      {"regto FREG", [](ppcsysv& c, auto...) { c.regto(4, opFREG, 3); }, {"stw 4,-4(1)", "lfs 3,-4(1)"}},
      {"regto D64", [](ppcsysv& c, auto...) { c.regto(4, opD64, 0x1f0); },
       {"stw 4,0x1f4(1)", "srawi 0,4,31", "stw 0,0x1f0(1)"}},

      {"tofreg IMM", [](ppcsysv& c, auto...) { c.tofreg(opIMM, 0x3f800000, 2); },
       {"addi 9,0,0", "addis 9,9,0x3f80", "stw 9,-4(1)", "lfs 2,-4(1)"}},
      {"tofreg VAR", [](ppcsysv& c, Variable* v, auto...) { c.tofreg(opVAR, BackendTest::rec(v), 2); },
       {"lfs 2,0x40(1)"}},
      {"tofreg VAR64", [](ppcsysv& c, Variable*, Variable*, Variable* f) { c.tofreg(opVAR64, BackendTest::rec(f), 2); },
       {"lfd 2,0x50(1)"}},
      {"tofreg indexed double", [=](ppcsysv& c, auto...) { c.tofreg(opARXPX, xwide8, 2); },
       {"rlwinm 0,8,3,0,28", "lfdx 2,9,0"}},
      {"tofreg D64", [](ppcsysv& c, auto...) { c.tofreg(opD64, 0x1f8, 2); }, {"lfd 2,0x1f8(1)"}},
      {"fregto GPR", [](ppcsysv& c, auto...) { c.fregto(2, opGPR, 3); }, {"frsp 0,2", "stfs 0,-4(1)", "lwz 3,-4(1)"}},
      {"fregto word item", [=](ppcsysv& c, auto...) { c.fregto(2, opARXPO, word); }, {"frsp 0,2", "stfs 0,12(9)"}},
      {"fregto double item", [=](ppcsysv& c, auto...) { c.fregto(2, opARXPO, dbl); }, {"stfd 2,16(9)"}},
      {"fregto D64", [](ppcsysv& c, auto...) { c.fregto(2, opD64, 0x1f8); }, {"stfd 2,0x1f8(1)"}},

      {"tod64 IMM", [](ppcsysv& c, auto...) { c.tod64(opIMM, -3, 0x1f8); },
       {"li 9,-3", "stw 9,0x1fc(1)", "li 9,-1", "stw 9,0x1f8(1)"}},
      {"tod64 GPR", [](ppcsysv& c, auto...) { c.tod64(opGPR, 4, 0x1f8); },
       {"stw 4,0x1fc(1)", "srawi 0,4,31", "stw 0,0x1f8(1)"}},
      {"tod64 unsigned half", [=](ppcsysv& c, auto...) { c.tod64(opARXPO, packARXPO(9, 2, 2, 0), 0x1f8); },
       {"lhz 0,2(9)", "stw 0,0x1fc(1)", "li 0,0", "stw 0,0x1f8(1)"}},
      {"tod64 X2R", [](ppcsysv& c, auto...) { c.tod64(opX2R, 5, 0x1f8); }, {"stw 5,0x1f8(1)", "stw 6,0x1fc(1)"}},
      {"d64to VAR", [](ppcsysv& c, Variable* v, auto...) { c.d64to(0x1f8, opVAR, BackendTest::rec(v)); },
       {"lwz 0,0x1fc(1)", "stw 0,0x40(1)"}},
      {"d64to byte item", [=](ppcsysv& c, auto...) { c.d64to(0x1f8, opARXPO, ubyte); },
       {"lwz 0,0x1fc(1)", "stb 0,6(9)"}},
      {"d64to indexed word", [=](ppcsysv& c, auto...) { c.d64to(0x1f8, opARXPX, xword); },
       {"lwz 7,0x1fc(1)", "rlwinm 0,8,2,0,29", "stwx 7,9,0"}},
      {"tox2r GPR", [](ppcsysv& c, auto...) { c.tox2r(opGPR, 4, 5); }, {"mr 6,4", "srawi 5,6,31"}},
      {"tox2r 8-byte item whose base is the high register", [](ppcsysv& c, auto...) {
         // The pair is r5 (high) and r6 (low). The low word must be loaded first, because loading
         // r5 replaces the base address that both loads need.
         c.tox2r(opARXPO, packARXPO(5, 8, 8, 0), 5);
       }, {"lwz 6,12(5)", "lwz 5,8(5)"}},
      {"tox2r indexed 8 bytes", [=](ppcsysv& c, auto...) { c.tox2r(opARXPX, xwide, 5); },
       {"add 0,9,8", "lwzx 5,0,0", "addic 0,0,4", "lwzx 6,0,0"}},
      {"x2rto VAR64", [](ppcsysv& c, Variable*, Variable* w, Variable*) { c.x2rto(5, opVAR64, BackendTest::rec(w)); },
       {"stw 5,0x48(1)", "stw 6,0x4c(1)"}},
      {"x2rto FREG", [](ppcsysv& c, auto...) { c.x2rto(5, opFREG, 2); },
       {"stw 5,-8(1)", "stw 6,-4(1)", "lfd 2,-8(1)"}},

      {"copy VAR to VAR", [](ppcsysv& c, Variable* v, Variable*, Variable*) {
         Variable* u = static_cast<Variable*>(nullptr);
         (void)u;
         // The value travels in r8, since r9 is the base of the destination and overwriting it
         // would misdirect the store.
         c.copy(opVAR, BackendTest::rec(v), opARXPO, packARXPO(9, 4, 0, 0));
       }, {"lwz 8,0x40(1)", "stw 8,0(9)"}},
      {"copy double item to VAR64 float", [=](ppcsysv& c, Variable*, Variable*, Variable* f) {
         // A double is copied whole through f11 without frsp, so no precision is lost.
         c.copy(opARXPO, dbl, opVAR64, BackendTest::rec(f));
       }, {"lfd 11,16(9)", "stfd 11,0x50(1)"}},
      {"copy IMM to VAR64 integer", [](ppcsysv& c, Variable*, Variable* w, Variable*) {
         // The constant is first widened in the stack slot, low word 7 at 0x1fc and high word 0 at
         // 0x1f8. The lfd and stfd then move all 64 bits unchanged, although the variable is an
         // integer.
         c.copy(opIMM, 7, opVAR64, BackendTest::rec(w));
       }, {"li 9,7", "stw 9,0x1fc(1)", "li 9,0", "stw 9,0x1f8(1)", "lfd 11,0x1f8(1)", "stfd 11,0x48(1)"}},
  };
  for (const MoveCase& c : cases) {
    fresh();
    cg->resetObtainStart();
    Variable* v4 = local(0x40, 4);
    Variable* v8 = local(0x48, 8);
    Variable* f8 = local(0x50, 8, true);
    std::vector<uint32_t> got = emitted([&] { c.emit(*cg, v4, v8, f8); });
    EXPECT_EQ(got, assemblePpc(c.as)) << c.what;
    // A move must leave no use count behind in the register table; a scratch register that was
    // taken and not given back shows up here with its entry number.
    for (int i = 0; i < kRegUseEntries; ++i) EXPECT_EQ(codeState.regusetab[i].useCount, 0) << c.what << " entry " << i;
  }
}

TEST_F(OperandMoves, DisplacementsBeyondSixteenBitsGoThroughARegister) {
  // The high word at 0x7ffc still fits a signed 16-bit displacement, but the low word at 0x8000
  // does not. It is reached as 0x10000 - 32768: addis adds 1 to the upper half and the
  // displacement is -32768.
  Variable* w = local(0x7ffc, 8);
  cg->resetObtainStart();
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR64, rec(w), 3); }), assemblePpc({"addis 3,1,1", "lwz 3,-32768(3)"}));
  // A load can build the address in its own destination r3, but a store needs a separate register,
  // as r4 holds the value.
  EXPECT_EQ(emitted([&] { cg->regto(4, opVAR64, rec(w)); }),
            assemblePpc({"addis 9,1,1", "stw 4,-32768(9)", "srawi 0,4,31", "stw 0,0x7ffc(1)"}));
}

TEST_F(OperandMoves, GlobalsAndModuleGlobals) {
  // Turns a record made by local() into a global one. The expected code then addresses it from
  // r13, although baseRegister is 0.
  auto global = [&](int32_t offset, int32_t size, bool module) {
    Variable* v = local(offset, size);
    v->isLocal = 0;
    v->baseRegister = 0;
    v->moduleGlobal = module ? 1 : 0;
    return v;
  };
  cg->resetObtainStart();
  Variable* g = global(-32, 4, false);
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(g), 3); }), assemblePpc({"lwz 3,-32(13)"}));
  Variable* mg = global(12, 4, true);
  EXPECT_EQ(emitted([&] { cg->regto(4, opVAR, rec(mg)); }), assemblePpc({"stw 4,12(13)"}));
  ASSERT_NE(mg->refs, nullptr);  // the offset is patched when the module is placed
  // The reference points at the 16-bit displacement, the last two bytes of the big-endian
  // instruction just emitted: for a store at 8 the code size is 12 and the site is 10.
  EXPECT_EQ(mg->refs->site, static_cast<int32_t>(codeSize()) - 2);
  // An 8-byte module global is moved by a single lfd or stfd through the stack, so each move has
  // just one displacement to patch.
  Variable* mw = global(16, 8, true);
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR64, rec(mw), 3); }),
            assemblePpc({"lfd 11,16(13)", "stfd 11,-8(1)", "lwz 3,-4(1)"}));
  // There is no resetObtainStart() since the load above, which used f11, so this store is expected
  // to take f10.
  EXPECT_EQ(emitted([&] { cg->regto(5, opVAR64, rec(mw)); }),
            assemblePpc({"stw 5,-4(1)", "srawi 0,5,31", "stw 0,-8(1)", "lfd 10,-8(1)", "stfd 10,16(13)"}));
  int n = 0;
  for (VarRef* r = mw->refs; r; r = r->next) ++n;
  // One reference for the load and one for the store.
  EXPECT_EQ(n, 2);
}

// A 64-bit compare takes the high words as signed and, only if they are equal, the low words as
// unsigned. The bne skips the low compare when the high words already decide: .+12 jumps over one
// load and one compare, .+16 over two loads and one compare.
TEST_F(OperandMoves, Comparisons) {
  struct Case {
    const char* what;
    int32_t o1;
    intptr_t d1;
    int32_t o2;
    intptr_t d2;
    // The expected return value tells the operand order: -1 when the first operand is on the left
    // of the emitted compare, 0 when the two are swapped. Constant 100 with r3 becomes cmpwi 3,100
    // and gives 0, so a caller testing "less" must then test "greater".
    int32_t flag;
    std::vector<std::string> as;
  } cases[] = {
      {"register with constant", opGPR, 3, opIMM, 100, -1, {"cmpwi 3,100"}},
      {"constant with register", opIMM, 100, opGPR, 3, 0, {"cmpwi 3,100"}},
      {"register with register", opGPR, 4, opGPR, 3, 0, {"cmpw 3,4"}},
      {"register with a long constant", opGPR, 3, opIMM, 0x12345, 0, {"li 9,0x2345", "addis 9,9,1", "cmpw 9,3"}},
      {"64 bits with 0", opD64, 0x1f8, opIMM, 0, -1,
       {"lwz 11,0x1f8(1)", "cmpwi 11,0", "bne .+12", "lwz 11,0x1fc(1)", "cmplwi 11,0"}},
      {"64 bits with a constant", opD64, 0x1f8, opIMM, -5, -1,
       {"li 0,-5", "stw 0,-4(1)", "li 0,-1", "stw 0,-8(1)", "lwz 11,0x1f8(1)", "lwz 0,-8(1)", "cmpw 11,0",
        "bne .+16", "lwz 11,0x1fc(1)", "lwz 0,-4(1)", "cmplw 11,0"}},
      {"64 bits with a slot", opGPR, 4, opD64, 0x1e0, 0,
       {"stw 4,0x1fc(1)", "srawi 0,4,31", "stw 0,0x1f8(1)", "lwz 11,0x1e0(1)", "lwz 0,0x1f8(1)", "cmpw 11,0",
        "bne .+16", "lwz 11,0x1e4(1)", "lwz 0,0x1fc(1)", "cmplw 11,0"}},
  };
  for (const Case& c : cases) {
    fresh();
    cg->resetObtainStart();
    int32_t flag = 0;
    std::vector<uint32_t> got = emitted([&] { flag = cg->priv_cmp(c.o1, c.d1, c.o2, c.d2); });
    EXPECT_EQ(got, assemblePpc(c.as)) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
  }
}

TEST_F(OperandMoves, KindsAndSizesNoMoveHandles) {
  struct Case {
    const char* what;
    // The lambdas capture the fixture, so cg is read when the action runs, after fresh(), and not
    // while the table is built.
    std::function<void()> act;
    // What raised() gives back: a text naming the move for a kind it cannot handle, or "ERR" for a
    // reported compile error. The latter is the same for every such error, so the messages are
    // checked separately below.
    const char* result;
  } cases[] = {
      {"toreg of a vector register", [&] { cg->toreg(opVREG, 2, 3); }, "PPC toreg() o"},
      {"toreg of a 3-byte item", [&] { cg->toreg(opARXPO, packARXPO(9, 3, 0, 0), 3); }, "PPC toreg() o"},
      {"regto into an address", [&] { cg->regto(3, opARXPO, packARXPO(9, 0, 0, 0)); }, "PPC regto() o"},
      {"regto into a constant", [&] { cg->regto(3, opIMM, 0); }, "PPC regto() o"},
      {"tod64 of a vector register", [&] { cg->tod64(opVREG, 2, 0x1f8); }, "PPC tod64() o"},
      {"priv_cmp against a vector register", [&] { cg->priv_cmp(opGPR, 3, opVREG, 2); }, "PPC priv_cmp o2"},
      {"float from an array", [&] { cg->tofreg(opARXPO, packARXPO(9, 0, 0, 0), 2); }, "ERR"},
      {"float from a half", [&] { cg->tofreg(opARXPO, packARXPO(9, 2, 0, 0), 2); }, "ERR"},
      {"float into a byte", [&] { cg->fregto(2, opARXPO, packARXPO(9, 1, 0, 0)); }, "ERR"},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(raised(c.act), c.result) << c.what;
  }
  fresh();
  raised([&] { cg->tofreg(opARXPO, packARXPO(9, 2, 0, 0), 2); });
  EXPECT_NE(messages.find("floats are atleast 32 bit"), std::string::npos) << messages;
  fresh();
  // This takes the indexed form with 2 bytes, where the table has a plain item of 1 byte; both are
  // too small for a float.
  raised([&] { cg->fregto(2, opARXPX, packARXPX(9, 2, 8, 1, 0)); });
  EXPECT_NE(messages.find("storing float in <32bit"), std::string::npos) << messages;
  fresh();
  // Size 0 is below 32 bits as well, but it means an array address and must give its own message.
  raised([&] { cg->tofreg(opARXPO, packARXPO(9, 0, 0, 0), 2); });
  EXPECT_NE(messages.find("cannot assign array to float"), std::string::npos) << messages;
}

}  // namespace
}  // namespace qeltest::ppcback
