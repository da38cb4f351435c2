// The PowerPC register allocator: rotation, saves in the push area and
// their reloads, releases out of order, the 64-bit slots, the variable
// cache and the saves around calls.
#include "parser/records.h"
#include "ppc/backend_fixture.h"

namespace qeltest::ppcback {
namespace {

using qel::opGPR;
using qel::opVAR;

// Adds no members to BackendTest; it gives the suite its name. The registers, the push area and
// the emitted code all belong to the fixture below it.
class RegAlloc : public BackendTest {};

// The first obtains after construction give r10 and f12, while resetObtainStart() makes the walk
// begin one lower, at r9 and f11. From there it goes down to r3 and wraps to r10, so r3 to r10 are
// the eight integer temporaries.
TEST_F(RegAlloc, RotationOrderAfterConstructionAndReset) {
  EXPECT_EQ(cg->obtainDREG().reg, 10);
  EXPECT_EQ(cg->obtainFREG().reg, 12);
  // The two registers obtained above must be given up here. With r10 still held, the eighth obtain
  // below would have to save a register and the code size would not be 0.
  fresh();
  cg->resetObtainStart();
  std::vector<int32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(cg->obtainDREG().reg);
  EXPECT_EQ(got, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 10}));
  EXPECT_EQ(cg->obtainFREG().reg, 11);
  EXPECT_EQ(qel::codeSize(), 0u);  // nothing was saved
}

// With all eight temporaries held, a ninth obtain stores the present content of one at pushOffset
// and hands that register out again. The release loads the content back from the same offset and
// steps pushOffset back by the 4 bytes.
TEST_F(RegAlloc, NinthRegisterIsSavedAndReloadedAtTheSameOffset) {
  cg->resetObtainStart();
  std::vector<int32_t> held;
  for (int i = 0; i < 8; ++i) held.push_back(cg->obtainDREG().reg);
  qel::RegPush p{};
  std::vector<uint32_t> save = emitted([&] { p = cg->obtainDREG(); });
  // A pushed value of -1 tells the holder that the register had to be saved to become available.
  EXPECT_EQ(p.pushed, -1);
  std::string r = std::to_string(p.reg);
  EXPECT_EQ(save, assemblePpc({"stw " + r + ",0x200(1)"}));
  EXPECT_EQ(cg->pushOffset, kD64Base + 4);
  std::vector<uint32_t> reload = emitted([&] { EXPECT_EQ(cg->releaseDREG(p.reg, 0), p.reg); });
  EXPECT_EQ(reload, assemblePpc({"lwz " + r + ",0x200(1)"}));
  EXPECT_EQ(cg->pushOffset, kD64Base);

  // With the keep flag the value moves to r11 before the reload.
  p = cg->obtainDREG();
  // The reload puts the first holder's value into the very register that holds the result, so the
  // result must be moved out first. The caller has to go on with the returned register, 11, and
  // not with p.reg.
  std::vector<uint32_t> keep = emitted([&] { EXPECT_EQ(cg->releaseDREG(p.reg, 1), 11); });
  EXPECT_EQ(keep, assemblePpc({"mr 11," + std::to_string(p.reg), "lwz " + std::to_string(p.reg) + ",0x200(1)"}));
  for (auto it = held.rbegin(); it != held.rend(); ++it) cg->releaseDREG(*it, 0);
  // The release of a saved register must also bring back the use count of its first holder.
  // Otherwise the loop above would release a register that counts as not obtained, which is an
  // internal error.
  for (int i = 0; i < qel::kRegUseEntries; ++i) EXPECT_EQ(qel::codeState.regusetab[i].useCount, 0) << i;
}

// There are twelve float temporaries, so the thirteenth obtain is the first to save. The save
// takes 8 bytes of the push area, and a kept result moves to f0 instead of r11.
TEST_F(RegAlloc, FloatRegistersSaveEightBytes) {
  cg->resetObtainStart();
  for (int i = 0; i < 12; ++i) cg->obtainFREG();
  qel::RegPush p{};
  std::vector<uint32_t> save = emitted([&] { p = cg->obtainFREG(); });
  EXPECT_EQ(save, assemblePpc({"stfd " + std::to_string(p.reg) + ",0x200(1)"}));
  EXPECT_EQ(cg->pushOffset, kD64Base + 8);
  std::vector<uint32_t> keep = emitted([&] { EXPECT_EQ(cg->releaseFREG(p.reg, 1), 0); });
  EXPECT_EQ(keep, assemblePpc({"fmr 0," + std::to_string(p.reg), "lfd " + std::to_string(p.reg) + ",0x200(1)"}));
}

// Registers such as r25 and f28 hold register variables, which are not counted, so releasing them
// is accepted silently. Releasing a temporary or a slot with no matching obtain raises ERR and
// reports an internal error.
TEST_F(RegAlloc, ReleaseFailures) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* message;  // "" silent
  } cases[] = {
      {"register variable", [&] { cg->releaseDREG(25, 0); }, ""},
      {"temporary never obtained", [&] { cg->releaseDREG(5, 0); }, "releaseREG() r is not obtained before"},
      {"float never obtained", [&] { cg->releaseFREG(5, 0); }, "releaseFREG() r = 5"},
      {"float register variable", [&] { cg->releaseFREG(28, 0); }, ""},
      {"64-bit slot never obtained", [&] { cg->releaseD64(kD64Base - 8, 0); }, "releaseD64: too many!"},
  };
  for (const Case& c : cases) {
    // Clearing here keeps the text of one case from satisfying the search of the next.
    messages.clear();
    std::string id = raised(c.act);
    if (*c.message == 0) {
      EXPECT_EQ(id, "") << c.what;
      continue;
    }
    EXPECT_EQ(id, "ERR") << c.what;
    EXPECT_NE(messages.find("INTERNAL ERROR"), std::string::npos) << c.what << ": " << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
  }
}

// Saves form a stack. After two of them the last saved word is at 0x204, so the register saved at
// 0x200 cannot be released until the other one has been.
TEST_F(RegAlloc, SavedReleasesOutOfOrderAreAnInternalError) {
  cg->resetObtainStart();
  for (int i = 0; i < 8; ++i) cg->obtainDREG();
  int32_t first = cg->obtainDREG().reg;   // saved at 0x200
  int32_t second = cg->obtainDREG().reg;  // saved at 0x204
  // Two different registers are needed, since two saves of the same register could not be told
  // apart at the release.
  ASSERT_NE(first, second);
  EXPECT_EQ(raised([&] { cg->releaseDREG(first, 0); }), "ERR");
  EXPECT_NE(messages.find("released out of order"), std::string::npos) << messages;
}

TEST_F(RegAlloc, NinthSixtyFourBitTemporaryIsAnInternalError) {
  std::vector<int32_t> slots;
  for (int i = 0; i < 8; ++i) slots.push_back(cg->obtainD64().reg);
  // The slots lie directly below kD64Base and go down by 8 bytes: 0x200 - 8 = 0x1F8 for the first
  // and 0x200 - 64 = 0x1C0 for the eighth. There is no save for a ninth, unlike with registers.
  EXPECT_EQ(slots, (std::vector<int32_t>{0x1F8, 0x1F0, 0x1E8, 0x1E0, 0x1D8, 0x1D0, 0x1C8, 0x1C0}));
  EXPECT_EQ(raised([&] { cg->obtainD64(); }), "ERR");
  EXPECT_NE(messages.find("more than eight 64-bit temporaries"), std::string::npos) << messages;
  // A released slot is the next one handed out.
  fresh();
  int32_t a = cg->obtainD64().reg;
  cg->obtainD64();
  int32_t c = cg->obtainD64().reg;
  // The third slot, 0x1E8, becomes free here and is returned again before the untouched 0x1E0.
  cg->releaseD64(c, 0);
  EXPECT_EQ(cg->obtainD64().reg, c);
  EXPECT_NE(a, c);
}

TEST_F(RegAlloc, PushesStayInsideTheFrame) {
  // The frame ends at 0x208, so word saves at 0x200 and 0x204 fit and a third one, ending at
  // 0x20C, does not.
  proc->frameSize = kD64Base + 8;
  cg->resetObtainStart();
  for (int i = 0; i < 8; ++i) cg->obtainDREG();
  cg->obtainDREG();
  cg->obtainDREG();  // 0x204: the last word of the frame
  EXPECT_EQ(raised([&] { cg->obtainDREG(); }), "ERR");
  EXPECT_NE(messages.find("pushed too far"), std::string::npos) << messages;
  // An 8-byte save needs its whole width.
  fresh();
  // The frame now ends at 0x204. The save would start inside it at 0x200 but end at 0x208, so
  // testing the start alone would let it through.
  proc->frameSize = kD64Base + 4;
  for (int i = 0; i < 12; ++i) cg->obtainFREG();
  EXPECT_EQ(raised([&] { cg->obtainFREG(); }), "ERR");
  // The bounds check comes before the store is emitted, so the refused save leaves no code.
  EXPECT_EQ(qel::codeSize(), 0u);
}

TEST_F(RegAlloc, PushesBeyondThirtyTwoKilobytesAreTheFrameError) {
  // While a body is compiled the frame may grow up to 0x7FF0 bytes.
  proc->frameSize = 0x7FF0;
  proc->name = qel::getHLN("big")->name;
  // The first 8-byte save ends exactly at the limit, 0x7FE8 + 8 = 0x7FF0, and is allowed. The
  // second would end at 0x7FF8. At this size the program is at fault and not the compiler, so the
  // message must not say INTERNAL.
  cg->pushBase = cg->pushOffset = 0x7FE8;
  for (int i = 0; i < 12; ++i) cg->obtainFREG();
  cg->obtainFREG();  // 0x7FE8..0x7FEF
  EXPECT_EQ(raised([&] { cg->obtainFREG(); }), "ERR");
  EXPECT_NE(messages.find("ERROR: local stack usage exceeds 32k for procedure"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("INTERNAL"), std::string::npos) << messages;
}

TEST_F(RegAlloc, VariableFoundInItsRegisterUntilTheRegisterIsWritten) {
  qel::Variable* v = local(0x40, 4);
  // Storing a register into a variable also records that the register now holds the variable's
  // value. That is why the load into r5 below needs no code and the one into r6 is a register
  // move.
  EXPECT_EQ(emitted([&] { cg->regto(5, opVAR, rec(v)); }), assemblePpc({"stw 5,0x40(1)"}));
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(v), 5); }), std::vector<uint32_t>{});
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(v), 6); }), assemblePpc({"mr 6,5"}));
  // Now cached in r6; copy-obtain shares it without code.
  EXPECT_EQ(cg->copyObtainToDREG(opVAR, rec(v)), 6);
  EXPECT_EQ(qel::codeState.regusetab[6].useCount, 1);
  cg->releaseDREG(6, 0);
  // A free register is chosen among those that hold no variable.
  cg->resetObtainStart();
  // From 7 the downward walk would come to r6 next, but r6 still holds v and is passed over for
  // r5.
  cg->gprRotation = 7;
  EXPECT_EQ(cg->findFreeGPR(), 5);
  cg->trackGPRWrite(6, opGPR, 6);
  // A load and not "mr 6,5" is expected, because the earlier move took the cache entry from r5 to
  // r6 and the write to r6 has just dropped it.
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(v), 6); }), assemblePpc({"lwz 6,0x40(1)"}));
  // A call forgets every register copy.
  cg->dispatcher(qel::iid_callreg, 0, 9, 0, 0, 0, 0, 0);
  // The load above cached v in r6 again, so an empty sequence here would mean that the entry had
  // survived the call.
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(v), 6); }), assemblePpc({"lwz 6,0x40(1)"}));
  // So does a store through a pointer, which may hit the variable.
  cg->regto(5, opVAR, rec(v));
  cg->regto(7, qel::opARXPO, qel::packARXPO(8, 4, 0, 0));
  EXPECT_EQ(emitted([&] { cg->toreg(opVAR, rec(v), 5); }), assemblePpc({"lwz 5,0x40(1)"}));
}

TEST_F(RegAlloc, CopyObtainPassesRegisterVariablesAndSharesTemporaries) {
  // A variable that lives in a register is passed as that register, with no copy and no release to
  // follow.
  auto* rv = qel::newRecord<qel::Variable>();
  rv->operandKind = qel::opGPR;
  rv->operand = 27;
  EXPECT_EQ(cg->copyObtainToDREG(opVAR, rec(rv)), 27);
  EXPECT_EQ(cg->copyObtainToDREG(opGPR, 30), 30);
  cg->resetObtainStart();
  int32_t r = cg->copyObtainToDREG(qel::opIMM, 7);  // a free register, use 1 lock 0
  EXPECT_EQ(cg->copyObtainToDREG(opGPR, r), r);     // shared
  // A shared register counts its holders, and it stays in use until there have been as many
  // releases as obtains. The 64-bit slots below follow the same rule.
  EXPECT_EQ(qel::codeState.regusetab[r].useCount, 2);
  cg->releaseDREG(r, 0);
  cg->releaseDREG(r, 0);
  EXPECT_EQ(qel::codeState.regusetab[r].useCount, 0);
  int32_t s = cg->copyObtainToD64(qel::opIMM, -2);
  EXPECT_EQ(cg->copyObtainToD64(qel::opD64, s), s);
  cg->releaseD64(s, 0);
  cg->releaseD64(s, 0);
}

TEST_F(RegAlloc, AShareCountNeverWraps) {
  cg->resetObtainStart();
  int32_t r = cg->copyObtainToDREG(qel::opIMM, 1);
  // The first obtain counts 1 and the 254 shares here bring the count to 255, its highest value.
  // One more request must get a copy elsewhere, since a count that wrapped to 0 would free a
  // register still in use.
  for (int i = 1; i < 255; ++i) ASSERT_EQ(cg->copyObtainToDREG(opGPR, r), r);
  int32_t fresh = cg->copyObtainToDREG(opGPR, r);
  EXPECT_NE(fresh, r);  // a copy in another register
  EXPECT_EQ(qel::codeState.regusetab[r].useCount, 255);
  cg->releaseDREG(fresh, 0);
  for (int i = 0; i < 255; ++i) cg->releaseDREG(r, 0);
  EXPECT_EQ(qel::codeState.regusetab[r].useCount, 0);
}

TEST_F(RegAlloc, RegistersInUseAreSavedAroundACall) {
  cg->resetObtainStart();
  qel::codeState.regusetab[3] = {1, 1};
  qel::codeState.regusetab[5] = {2, 0};
  // Float registers follow the 32 integer ones in the use table, so this entry is f2.
  qel::codeState.regusetab[32 + 2] = {1, 1};
  qel::RegUseEntry buf[qel::kRegUseEntries];
  // Registers with a use count are stored upwards from 0x200, integer ones first, and their counts
  // move to buf. The table then shows them free until loadObtained() restores counts and contents
  // in reverse order, which brings pushOffset back to its start.
  EXPECT_EQ(emitted([&] { cg->saveObtained(buf); }),
            assemblePpc({"stw 3,0x200(1)", "stw 5,0x204(1)", "stfd 2,0x208(1)"}));
  EXPECT_EQ(qel::codeState.regusetab[5].useCount, 0);
  EXPECT_EQ(emitted([&] { cg->loadObtained(buf); }),
            assemblePpc({"lfd 2,0x208(1)", "lwz 5,0x204(1)", "lwz 3,0x200(1)"}));
  EXPECT_EQ(qel::codeState.regusetab[5].useCount, 2);
  EXPECT_EQ(cg->pushOffset, kD64Base);
}

}  // namespace
}  // namespace qeltest::ppcback
