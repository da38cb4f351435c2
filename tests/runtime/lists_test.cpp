// List functions on the three units: heap lists, copying, appending and
// comparing at the limits, and the iterators with quoted expressions that
// read the writing procedure's registers and locals, nest, and raise.
#include <gtest/gtest.h>

#include <cstdio>

#include "emu/assemble.h"
#include "text_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

// PowerPC: loads a 32-bit constant.
std::string li32(const char* reg, uint32_t v) {
  char buf[80];
  std::snprintf(buf, sizeof buf, " lis %s,0x%x\n ori %s,%s,0x%x\n", reg, v >> 16, reg, reg, v & 0xffff);
  return buf;
}
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

class Lists : public TextTest {
 protected:
  enum Op { Identity, Double, AboveOne };

  void SetUp() override {
    TextTest::SetUp();
    var = m->scratch(4);
    counter = m->scratch(4);
    probe = m->scratch(8);
    m->write32(counter, 0);
  }

  // A quoted expression over var: counts its calls, records what it sees
  // of the caller (68k D3; PowerPC r1 and r31) and yields var, 2 * var, or
  // TRUE when var is above 1. With `local` the PowerPC one adds the word at
  // 0x48(r1), a local of the calling procedure.
  uint32_t expression(Op op, bool local = false) {
    if (!ppc()) {
      std::string s = " addq.l #1," + hex(counter) + "\n move.l d3," + hex(probe) + "\n movea.l #" + hex(var) +
                      ",a0\n move.l (a0),d0\n";
      if (op == Double) s += " add.l d0,d0\n";
      if (op == AboveOne) s += " moveq #1,d1\n cmp.l d1,d0\n sgt d0\n extb.l d0\n";
      return m->load(assemble68k(s + " rts\n"));
    }
    std::string s = li32("r9", counter) + " lwz r10,0(r9)\n addi r10,r10,1\n stw r10,0(r9)\n" + li32("r9", probe) +
                    " stw r1,0(r9)\n stw r31,4(r9)\n" + li32("r9", var) + " lwz r3,0(r9)\n";
    if (op == Double) s += " add r3,r3,r3\n";
    if (op == AboveOne) s += " li r10,0\n cmpwi r3,1\n ble 1f\n li r10,-1\n1: mr r3,r10\n";
    if (local) s += " lwz r10,0x48(r1)\n add r3,r3,r10\n";
    return m->load(assemblePpc(s + " blr\n"));
  }
  // The caller's r1 at the call, and the register values it keeps.
  uint32_t callerFrame() const { return (m->sp() - 0x80) & ~15u; }
  static constexpr uint32_t keptD3 = 0xBAD00000u + 3 * 0x1111;
  static constexpr uint32_t keptR31 = 0xBAD00000u + 31 * 0x0101;

  uint32_t calls() { return m->read32(counter); }

  uint32_t var = 0, counter = 0, probe = 0;
};

TEST_P(Lists, HeapListsHaveTheStringHeader) {
  size_t before = m->os().blocksInUse();
  uint32_t l = value("P_LIST", {5, 0});
  ASSERT_NE(l, 0u);
  EXPECT_EQ(m->read32(l - 12), 32u);
  EXPECT_EQ(m->read32(l - 8), 0u);
  EXPECT_EQ(m->read32(l - 4), 5u << 16);
  EXPECT_EQ(value("P_LIST", {65536, 0}), 0u);
  if (!ppc()) {
    uint32_t old = value("P_LIST_OLD", {2});
    ASSERT_NE(old, 0u);
    EXPECT_EQ(m->read32(old - 12), 20u);
    m->write32(l - 8, old);
  }
  value("P_DISPOSELINK", {l, 0});
  EXPECT_EQ(m->os().blocksInUse(), before);
  expectCleanOs();
}

TEST_P(Lists, CopyAddAndCompareAtTheLimits) {
  struct Case {
    const char* fn;
    uint16_t max;
    std::vector<uint32_t> dest, src;
    uint32_t n;
    std::vector<uint32_t> want;
  } cases[] = {
      {"P_LISTCOPY", 2, {9}, {1, 2, 3}, ALL, {1, 2}},
      {"P_LISTCOPY", 5, {9, 9}, {}, ALL, {}},
      {"P_LISTCOPY", 5, {9, 9}, {1, 2, 3}, 1, {1}},
      {"P_LISTCOPY", 5, {9}, {1, 2}, 0, {}},
      {"P_LISTADD", 3, {1, 2, 3}, {4}, ALL, {1, 2, 3}},
      {"P_LISTADD", 4, {1}, {2, 3, 4, 5}, ALL, {1, 2, 3, 4}},
      {"P_LISTADD", 9, {1}, {2, 3, 4}, 2, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + std::to_string(c.want.size()));
    uint32_t d = list(c.max, c.dest);
    EXPECT_EQ(value(c.fn, {d, list(9, c.src), c.n}), d);
    EXPECT_EQ(items(d), c.want);
    EXPECT_EQ(m->read32(d + 4u * c.max), 0xEEEEEEEEu) << "written beyond the list";
  }
  struct Cmp {
    std::vector<uint32_t> a, b;
    uint32_t n, want;
  } cmps[] = {
      {{1, 2, 3}, {1, 2, 4}, 2, 0}, {{1, 2}, {1, 2, 4}, 2, TRUE}, {{1, 2, 3}, {1, 2, 3}, ALL, TRUE},
      {{1, 2, 3}, {1, 2, 4}, ALL, 0}, {{}, {5}, 0, TRUE},          {{1, 2}, {1}, 2, 0},
      {{1, 2}, {1}, ALL, 0},
  };
  for (const auto& c : cmps) EXPECT_EQ(value("P_LISTCMP", {list(4, c.a), list(4, c.b), c.n}), c.want);
}

TEST_P(Lists, SixtyEightKAccessors) {
  if (ppc()) GTEST_SKIP() << "inline on the PowerPC";
  uint32_t l = list(4, {7, 8, 9});
  EXPECT_EQ(value("P_LISTLEN", {l}), 3u);
  EXPECT_EQ(value("P_LISTMAX", {l}), 4u);
  EXPECT_EQ(value("P_LISTITEM", {l, 2}), 9u);
  value("P_SETLIST", {l, 1});
  EXPECT_EQ(items(l), std::vector<uint32_t>{7});
  value("P_SETLIST", {l, 5});
  EXPECT_EQ(items(l).size(), 1u);
  uint32_t mlh = m->scratch(12);
  value("P_NEWLIST", {mlh});
  EXPECT_EQ(m->read32(mlh), mlh + 4);
  EXPECT_EQ(m->read32(mlh + 4), 0u);
  EXPECT_EQ(m->read32(mlh + 8), mlh);
  m->write32(var, 21);
  EXPECT_EQ(value("P_EVAL", {expression(Double)}), 42u);
}

TEST_P(Lists, ForAllAndExistsVisitAndDecide) {
  uint32_t id = expression(Identity);
  EXPECT_EQ(value("P_FORALL", {var, list(4, {1, 2}), id}), TRUE);  // every value non-zero
  EXPECT_EQ(calls(), 2u);
  EXPECT_EQ(value("P_FORALL", {var, list(4, {3, 0, 4}), id}), 0u);
  EXPECT_EQ(calls(), 5u);
  EXPECT_EQ(value("P_FORALL", {var, list(4, {}), id}), TRUE);
  EXPECT_EQ(value("P_EXISTS", {var, list(4, {}), id}), 0u);
  EXPECT_EQ(value("P_EXISTS", {var, list(4, {0, 0}), id}), 0u);
  m->write32(counter, 0);
  // The 68k visits every element and says TRUE; the PowerPC stops at the
  // first non-zero value and returns it.
  EXPECT_EQ(value("P_EXISTS", {var, list(4, {0, 5, 7}), id}), ppc() ? 5u : TRUE);
  EXPECT_EQ(calls(), ppc() ? 2u : 3u);
  EXPECT_EQ(m->read32(var), ppc() ? 5u : 7u);
}

TEST_P(Lists, MapListAndSelectListFillTheDestination) {
  uint32_t src = list(4, {1, 2, 3, 4});
  uint32_t d = list(4, {});
  EXPECT_EQ(value("P_MAPLIST", {var, src, d, expression(Double)}), d);
  EXPECT_EQ(items(d), (std::vector<uint32_t>{2, 4, 6, 8}));
  uint32_t small = list(3, {9});
  m->write32(counter, 0);
  EXPECT_EQ(value("P_MAPLIST", {var, src, small, expression(Double)}), small);
  EXPECT_EQ(items(small), std::vector<uint32_t>{9});
  EXPECT_EQ(calls(), 0u);

  uint32_t sel = list(2, {9});
  EXPECT_EQ(value("P_SELECTLIST", {var, src, sel, expression(AboveOne)}), 2u);
  EXPECT_EQ(items(sel), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(calls(), 3u);  // stops once the destination is full
  uint32_t none = list(4, {9});
  EXPECT_EQ(value("P_SELECTLIST", {var, list(4, {0, 1}), none, expression(AboveOne)}), 0u);
  EXPECT_TRUE(items(none).empty());
}

// The expression runs with the caller's registers, and on the PowerPC with
// the caller's r1, so that it can read the caller's locals.
TEST_P(Lists, TheExpressionSeesTheCallersRegistersAndLocals) {
  if (!ppc()) {
    value("P_FORALL", {var, list(4, {1}), expression(Identity)});
    EXPECT_EQ(m->read32(probe), keptD3);
    return;
  }
  m->write32(callerFrame() + 0x48, 100);
  for (const char* fn : {"P_FORALL", "P_EXISTS"}) {
    SCOPED_TRACE(fn);
    uint32_t want = std::string(fn) == "P_EXISTS" ? 105u : TRUE;  // 5 plus the local
    EXPECT_EQ(value(fn, {var, list(4, {5}), expression(Identity, true)}), want);
    EXPECT_EQ(m->read32(probe), callerFrame());
    EXPECT_EQ(m->read32(probe + 4), keptR31);
  }
  uint32_t d = list(4, {});
  EXPECT_EQ(value("P_MAPLIST", {var, list(4, {1, 2}), d, expression(Double, true)}), d);
  EXPECT_EQ(items(d), (std::vector<uint32_t>{102, 104}));
  EXPECT_EQ(m->read32(probe), callerFrame());
  // Nothing is left allocated once they return.
  EXPECT_EQ(global(g::memList), 0u);
}

TEST_P(Lists, AnExpressionMayCallAnotherIterator) {
  uint32_t var2 = m->scratch(4);
  uint32_t inner = expression(Identity);
  uint32_t exists = address("P_EXISTS");
  uint32_t list2 = list(4, {0, 9});
  uint32_t outer;
  if (!ppc()) {
    outer = m->load(assemble68k(" move.l #" + hex(var2) + ",-(sp)\n move.l #" + hex(list2) + ",-(sp)\n move.l #" +
                                hex(inner) + ",-(sp)\n movea.l #" + hex(exists) + ",a0\n jsr (a0)\n lea 12(sp),sp\n rts\n"));
  } else {
    outer = m->load(assemblePpc(" stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n" + li32("r3", var2) + li32("r4", list2) +
                                li32("r5", inner) + li32("r12", exists) +
                                " mtctr r12\n bctrl\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"));
  }
  // The inner expression yields the outer variable, never 0: the PowerPC
  // Exists stops at its first element, the 68k one visits both.
  EXPECT_EQ(value("P_FORALL", {var, list(4, {1, 2}), outer}), TRUE);
  EXPECT_EQ(calls(), ppc() ? 2u : 4u);
  EXPECT_EQ(m->read32(var), 2u);
  EXPECT_EQ(m->read32(var2), ppc() ? 0u : 9u);
}

TEST_P(Lists, ARaiseInsideTheExpressionReachesTheCallersHandler) {
  constexpr uint32_t id = 0x54455354;  // "TEST"
  uint32_t raise = address("P_RAISE");
  uint32_t expr;
  if (!ppc()) {
    expr = m->load(assemble68k(" movea.l #" + hex(var) + ",a0\n cmpi.l #2,(a0)\n bne.s 1f\n move.l #" + hex(id) +
                               ",-(sp)\n movea.l #" + hex(raise) + ",a0\n jsr (a0)\n1: moveq #0,d0\n rts\n"));
  } else {
    expr = m->load(assemblePpc(li32("r9", var) + " lwz r3,0(r9)\n cmpwi r3,2\n bne 1f\n" + li32("r3", id) +
                               li32("r12", raise) + " mtctr r12\n bctrl\n1: li r3,0\n blr\n"));
  }
  m->installHandler(2);
  uint32_t d = list(4, {});
  CallResult r = call("P_MAPLIST", {var, list(4, {1, 2, 3}), d, expr});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 2);
  EXPECT_EQ(global(g::exception), id);
  EXPECT_EQ(m->read32(d), 0u);  // the first value was stored
  // The program goes on normally.
  EXPECT_EQ(value("P_FORALL", {var, list(4, {1}), expression(Identity)}), TRUE);
}

QEL_ALL_UNITS(Lists);

}  // namespace
}  // namespace qeltest::emu
