// Raise, Throw, ReThrow, CleanUp, FreeStack, CtrlC, KickVersion and
// SetChunkSize on the three units.
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

class Control : public RuntimeTest {};

TEST_P(Control, RaiseLeavesThroughNestedHandlersThenEndsTheProgram) {
  m->setGlobal(g::exception, 7);  // current when the handlers are set up
  m->installHandler(1);
  uint32_t outer = handlerGlobal();
  uint32_t outerSp = m->sp();
  m->installHandler(2);
  uint32_t innerSp = m->sp();

  CallResult r = call("P_RAISE", {42});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 2);
  EXPECT_EQ(global(g::exception), 42u);
  EXPECT_EQ(handlerGlobal(), outer);  // the enclosing handler is innermost now
  if (ppc()) {
    EXPECT_EQ(r.sp, innerSp);  // the stack pointer saved in the exceptFrame
  } else {
    // A5 and A7 of the handler's procedure; the three handler longwords
    // are popped, the saved exception is on top.
    EXPECT_EQ(r.fp, Machine68k::handlerFrame(2));
    EXPECT_EQ(r.sp, innerSp + 12);
    EXPECT_EQ(m->read32(r.sp), 7u);
    EXPECT_EQ(global(g::handlerSp68k), outerSp);
    EXPECT_EQ(global(g::handlerFp68k), Machine68k::handlerFrame(1));
  }

  r = call("P_RAISE", {43});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 1);
  EXPECT_EQ(handlerGlobal(), 0u);

  // No handler left: the id becomes the return code on every target.
  r = call("P_RAISE", {44});
  ASSERT_EQ(r.outcome, CallResult::Exited) << describe(r);
  EXPECT_EQ(r.exitCode, 44u);
  EXPECT_EQ(global(g::exception), 44u);
}

TEST_P(Control, RaiseOfZeroStillEntersTheHandler) {
  m->setGlobal(g::exception, 5);
  m->installHandler(3);
  CallResult r = call("P_RAISE", {0});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 3);
  EXPECT_EQ(global(g::exception), 0u);
}

TEST_P(Control, ThrowKeepsItsInformation) {
  m->installHandler(1);
  CallResult r = call("P_THROW", {0x46494c45, 0x00401234});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(global(g::exception), 0x46494c45u);
  EXPECT_EQ(global(g::exceptionInfo), 0x00401234u);
  r = call("P_THROW", {3, 9});
  ASSERT_EQ(r.outcome, CallResult::Exited) << describe(r);
  EXPECT_EQ(r.exitCode, 3u);
  EXPECT_EQ(global(g::exceptionInfo), 9u);
}

TEST_P(Control, ReThrowRaisesOnlyACurrentException) {
  m->installHandler(1);
  CallResult r = call("P_RETHROW", {});
  ASSERT_TRUE(r.ok()) << describe(r);
  m->setGlobal(g::exception, idMEM);
  r = call("P_RETHROW", {});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 1);
  EXPECT_EQ(global(g::exception), idMEM);
}

TEST_P(Control, CleanUpEndsWithTheReturnCode) {
  m->installHandler(1);  // a handler does not catch the end of the program
  CallResult r = call("P_CLEANUP", {5});
  ASSERT_EQ(r.outcome, CallResult::Exited) << describe(r);
  EXPECT_EQ(r.exitCode, 5u);
}

TEST_P(Control, FreeStackIsTheDistanceToTheBottomLessAReserve) {
  // The stack pointer at entry: the 68k call pushed its return address; the
  // PowerPC caller's frame is 16-aligned below the caller's stack pointer.
  uint32_t entry = ppc() ? ((m->sp() - 0x80) & ~15u) : m->sp() - 4;
  uint32_t reserve = ppc() ? 1600 : 1000;
  EXPECT_EQ(value("P_FREESTACK", {}), entry - mem::stackBase - reserve);
  // Near the bottom the result goes negative.
  m->setSp(mem::stackBase + 0x200);
  uint32_t low = ppc() ? ((m->sp() - 0x80) & ~15u) : m->sp() - 4;
  EXPECT_EQ(static_cast<int32_t>(value("P_FREESTACK", {})),
            static_cast<int32_t>(low - mem::stackBase) - static_cast<int32_t>(reserve));
}

TEST_P(Control, CtrlCReportsTheBreakSignal) {
  EXPECT_EQ(value("P_CTRLC", {}), 0u);
  m->os().signals = 0x3000;  // Ctrl-C and Ctrl-D
  EXPECT_EQ(value("P_CTRLC", {}), 0xffffffffu);
  // The 68k test clears Ctrl-C; PowerPC leaves it set. Ctrl-D stays.
  EXPECT_EQ(value("P_CTRLC", {}), ppc() ? 0xffffffffu : 0u);
  EXPECT_EQ(m->os().signals, ppc() ? 0x3000u : 0x2000u);
}

TEST_P(Control, KickVersionComparesExecsVersion) {
  struct Case {
    int32_t v;
    uint32_t result;
  } cases[] = {{51, 0xffffffff}, {52, 0}, {0, 0xffffffff}, {-1, 0xffffffff}, {0x10033, 0}};
  for (const auto& c : cases) EXPECT_EQ(value("P_KICKVERSION", {c.v}), c.result) << c.v;
  if (ppc()) {
    // PowerPC code reads exec's base from the globals, never address 4.
    m->write32(4, 0);
    EXPECT_EQ(value("P_KICKVERSION", {51}), 0xffffffffu);
  }
}

// PowerPC keeps n as it is; the retired 68k entry counts in KB.
TEST_P(Control, SetChunkSizeKeepsTheFirstValue) {
  value("P_SETCHUNKSIZE", {64});
  value("P_SETCHUNKSIZE", {128});
  EXPECT_EQ(global(g::chunkSize), ppc() ? 64u : 65536u);
}

QEL_ALL_UNITS(Control);

}  // namespace
}  // namespace qeltest::emu
