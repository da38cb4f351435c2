// The retired 68k cell allocator: #Cons with its collector, #Car, #Cdr,
// #Cell_removed, #FreeCells and #SetChunkSize.
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

class Cells : public ::testing::Test {
 protected:
  Machine68k m;
  std::map<std::string, uint32_t> fns;
  CallResult run(const std::string& fn, const std::vector<Arg>& args) {
    if (!fns.count(fn)) fns[fn] = loadRuntimeFunction(m, qel::targetAmigaOS, fn);
    return m.call(fns[fn], args);
  }
  uint32_t value(const std::string& fn, const std::vector<Arg>& args) {
    CallResult r = run(fn, args);
    EXPECT_TRUE(r.ok()) << fn << ": " << describe(r);
    return r.r0;
  }
  // #Cons(head, tail) with further values: pushed so that the byte size
  // lies at 4(A7), the tail at 8, the head at 12 and the values from 16 up.
  uint32_t cons(uint32_t head, uint32_t tail, std::vector<uint32_t> more = {}) {
    std::vector<Arg> args;
    for (auto it = more.rbegin(); it != more.rend(); ++it) args.emplace_back(*it);
    args.emplace_back(head);
    args.emplace_back(tail);
    args.emplace_back(static_cast<uint32_t>(4 * more.size()));
    return value("P_CONS", args);
  }
  uint32_t car(uint32_t c) { return value("P_CAR", {c}); }
  uint32_t cdr(uint32_t c) { return value("P_CDR", {c}); }
  uint32_t freeCells() { return value("P_FREECELLS", {}); }
  // Keeps a value alive: the caller's stack holds it from now on.
  void keep(uint32_t v) {
    m.setSp(m.sp() - 4);
    m.write32(m.sp(), v);
  }
  size_t chunks() {
    size_t n = 0;
    for (uint32_t c = m.global(g::cells2); c && n < 100; c = m.read32(c)) ++n;
    return n;
  }
};

TEST_F(Cells, ConsBuildsCellsFromAFirstChunk) {
  value("P_SETCHUNKSIZE", {1});  // 1 KB: 127 cells
  value("P_SETCHUNKSIZE", {8});  // kept only while unset
  EXPECT_EQ(m.global(g::chunkSize), 1024u);
  uint32_t c = cons(11, 0);
  EXPECT_EQ(m.os().lastAllocSize, 1024u + 16 + 8);
  EXPECT_EQ(m.os().lastAllocAttributes, 0u);
  EXPECT_EQ(chunks(), 1u);
  EXPECT_EQ(car(c), 11u);
  EXPECT_EQ(cdr(c), 0u);
  EXPECT_EQ(freeCells(), 126u);
  EXPECT_EQ(value("P_CELL_REMOVED", {c}), 0xffffffffu);
  for (uint32_t x : {0u, c + 4, c + 0x10000, 0x00400000u}) EXPECT_EQ(value("P_CELL_REMOVED", {x}), 0u) << x;
}

TEST_F(Cells, FurtherValuesChainBehindTheFirstCell) {
  value("P_SETCHUNKSIZE", {1});
  uint32_t last = cons(1, 2, {3, 4});
  EXPECT_EQ(car(last), 4u);
  uint32_t mid = cdr(last);
  EXPECT_EQ(car(mid), 3u);
  uint32_t first = cdr(mid);
  EXPECT_EQ(car(first), 1u);
  EXPECT_EQ(cdr(first), 2u);
  EXPECT_EQ(freeCells(), 124u);
}

TEST_F(Cells, CollectorKeepsWhatTheStackReachesAndFreesTheRest) {
  value("P_SETCHUNKSIZE", {1});
  // A chain of 10 cells kept through its last cell.
  uint32_t list = 0;
  for (uint32_t i = 1; i <= 10; ++i) list = cons(i, list);
  keep(list);
  // 500 more cells that nothing keeps: collections reclaim them.
  for (int i = 0; i < 500; ++i) cons(0x1000 + i, 0);
  EXPECT_EQ(chunks(), 1u);
  uint32_t c = list;
  for (uint32_t i = 10; i >= 1; --i) {
    ASSERT_EQ(car(c), i);
    c = cdr(c);
  }
  EXPECT_EQ(c, 0u);
}

TEST_F(Cells, CollectorAddsAChunkWhenTooLittleComesFree) {
  value("P_SETCHUNKSIZE", {1});
  uint32_t list = 0;
  m.setSp(m.sp() - 4);
  uint32_t slot = m.sp();
  for (uint32_t i = 0; i < 300; ++i) {
    list = cons(i, list);
    m.write32(slot, list);  // everything stays reachable
  }
  EXPECT_EQ(chunks(), 3u);
  EXPECT_EQ(car(list), 299u);
  EXPECT_EQ(car(cdr(list)), 298u);
  // A Cons that needs more cells than any collection frees still ends.
  std::vector<uint32_t> many(200, 7);
  uint32_t big = cons(1, 0, many);
  EXPECT_EQ(car(big), 7u);
  EXPECT_TRUE(m.os().errors.empty());
}

TEST_F(Cells, DeepStructuresRaiseStckInsteadOfOverrunningTheStack) {
  value("P_SETCHUNKSIZE", {64});
  m.setSp(mem::stackBase + 0x800);  // little stack left for the marking
  uint32_t list = 0;
  m.setSp(m.sp() - 4);
  uint32_t slot = m.sp();
  CallResult r;
  for (int i = 0; i < 8200; ++i) {
    r = run("P_CONS", {static_cast<uint32_t>(i), list, 0u});
    if (!r.ok()) break;
    list = r.r0;
    m.write32(slot, list);
  }
  ASSERT_EQ(r.outcome, CallResult::Exited) << describe(r);
  EXPECT_EQ(r.exitCode, 0x5354434bu);
}

}  // namespace
}  // namespace qeltest::emu
