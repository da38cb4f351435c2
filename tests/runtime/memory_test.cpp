// FastNew, FastDispose, FastDisposeList, New, NewR, NewM and Dispose on the
// three units, against the fake exec.
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace qeltest::emu {
namespace {

namespace g = qel::rtg;

class Memory : public RuntimeTest {
 protected:
  uint32_t fastNew(uint32_t size) { return value("P_FASTNEW", {size}); }
  void fastDispose(uint32_t a, uint32_t size) { value("P_FASTDISPOSE", {a, size}); }
  uint32_t ownAttributes() const {
    switch (GetParam()) {
      case qel::targetAmigaOS: return 0x10000;    // MEMF_CLEAR
      case qel::targetAmigaOS4: return 0x11000;   // MEMF_SHARED | MEMF_CLEAR
      default: return 0x10001;                    // MEMF_PUBLIC | MEMF_CLEAR
    }
  }
  // The blocks on rtMemList, newest first.
  std::vector<uint32_t> memList() {
    std::vector<uint32_t> v;
    for (uint32_t b = global(g::memList); b && v.size() < 100; b = m->read32(b)) v.push_back(b);
    return v;
  }
  void expectCleanOs() { EXPECT_TRUE(m->os().errors.empty()) << m->os().errors.front(); }
};

TEST_P(Memory, SmallSizesShareClassesAndAreCarvedFromOneChunk) {
  uint32_t a = fastNew(1);
  uint32_t b = fastNew(4);
  uint32_t c = fastNew(5);
  uint32_t d = fastNew(256);
  uint32_t e = fastNew(3);
  EXPECT_EQ(b, a + 4);
  EXPECT_EQ(c, b + 4);
  EXPECT_EQ(d, c + 8);
  EXPECT_EQ(e, d + 256);
  // One tracked chunk of 4096 bytes behind an 8-byte header.
  ASSERT_EQ(memList().size(), 1u);
  uint32_t chunk = memList()[0];
  EXPECT_EQ(a, chunk + 8);
  EXPECT_EQ(m->read32(chunk + 4), 4104u);
  EXPECT_EQ(m->os().lastAllocAttributes, ownAttributes());
  EXPECT_EQ(global(g::fastBytesLeft), 4096u - 4 - 4 - 8 - 256 - 4);
  EXPECT_EQ(global(g::fastChunkPtr), e + 4);
}

TEST_P(Memory, AnExhaustedChunkIsAbandonedForANewOne) {
  uint32_t first = fastNew(200);
  for (int i = 1; i < 20; ++i) fastNew(200);  // 20 x 200 = 4000 of 4096 bytes
  EXPECT_EQ(memList().size(), 1u);
  uint32_t next = fastNew(200);
  ASSERT_EQ(memList().size(), 2u);
  EXPECT_EQ(next, memList()[0] + 8);
  EXPECT_NE(next, first + 4000);
  EXPECT_EQ(global(g::fastBytesLeft), 4096u - 200);
  // A size that still fits the tail comes from the new chunk, not the old.
  EXPECT_EQ(fastNew(96), next + 200);
}

TEST_P(Memory, DisposedBlocksComeBackClearedFromTheirClass) {
  uint32_t a = fastNew(8);
  uint32_t b = fastNew(12);
  m->write32(a, 0xffffffff);
  m->write32(a + 4, 0xeeeeeeee);
  m->write32(b, 0xdddddddd);
  fastDispose(a, 7);   // class 8
  fastDispose(b, 12);  // class 12
  EXPECT_EQ(m->read32(mem::globalsReg + static_cast<uint32_t>(g::fastLists) + 8), a);
  EXPECT_EQ(fastNew(5), a);
  EXPECT_EQ(m->read32(a), 0u);
  EXPECT_EQ(m->read32(a + 4), 0u);
  EXPECT_EQ(fastNew(12), b);
  EXPECT_EQ(m->read32(b), 0u);
  // Both lists are empty again: the next blocks are carved.
  EXPECT_EQ(fastNew(8), b + 12);
}

TEST_P(Memory, FreeListsAreLastInFirstOut) {
  uint32_t a = fastNew(16), b = fastNew(16);
  fastDispose(a, 16);
  fastDispose(b, 16);
  EXPECT_EQ(fastNew(16), b);
  EXPECT_EQ(fastNew(16), a);
  fastDispose(0, 16);  // NIL does nothing
  fastDispose(a, 0);   // class 0: nothing
  EXPECT_EQ(fastNew(16), b + 16);
}

TEST_P(Memory, LargeBlocksAreTrackedAndFreedAtOnce) {
  uint32_t small = fastNew(256);
  size_t blocks = m->os().blocksInUse();
  uint32_t big = fastNew(257);
  EXPECT_EQ(m->os().lastAllocSize, 265u);
  EXPECT_EQ(m->os().lastAllocAttributes, ownAttributes());
  EXPECT_EQ(m->os().blocksInUse(), blocks + 1);
  EXPECT_EQ(memList()[0], big - 8);
  EXPECT_EQ(m->read32(big - 4), 265u);
  EXPECT_NE(small, 0u);
  fastDispose(big, 257);
  EXPECT_FALSE(m->os().isAllocated(big - 8));
  EXPECT_EQ(memList().size(), 1u);  // the chunk of the small block is left
  fastDispose(0x00401000, 300);     // not a tracked block: ignored
  expectCleanOs();
}

TEST_P(Memory, ZeroBytesGiveNilOn68kAndRaiseMemOnPowerPc) {
  CallResult r = call("P_FASTNEW", {0});
  if (ppc()) {
    EXPECT_EQ(r.outcome, CallResult::Exited) << describe(r);
    EXPECT_EQ(r.exitCode, idMEM);
  } else {
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.r0, 0u);
  }
}

TEST_P(Memory, NoMemoryRaisesMemWithAReturnCode) {
  m->os().failAllocationsAfter(0);
  for (uint32_t size : {8u, 1000u}) {
    CallResult r = call("P_FASTNEW", {size});
    EXPECT_EQ(r.outcome, CallResult::Exited) << size << ": " << describe(r);
    EXPECT_EQ(r.exitCode, idMEM);
    EXPECT_EQ(global(g::exception), idMEM);
  }
}

TEST_P(Memory, DisposeListUsesTheAllocatedSize) {
  // A list of maximum length 5 (24 bytes with its header) shortened to 2.
  uint32_t block = fastNew(24);
  m->write32(block, (5u << 16) | 2);
  value("P_FASTDISPOSELIST", {block + 4});
  EXPECT_EQ(fastNew(21), block);
  // A long list goes back to exec even when its length is now small.
  uint32_t big = fastNew(404);
  m->write32(big, (100u << 16) | 3);
  value("P_FASTDISPOSELIST", {big + 4});
  EXPECT_FALSE(m->os().isAllocated(big - 8));
  value("P_FASTDISPOSELIST", {0});
  expectCleanOs();
}

TEST_P(Memory, NewBlocksAreClearedAndTrackedNewestFirst) {
  uint32_t a = value("P_NEW", {100});
  uint32_t b = value("P_NEWR", {20});
  uint32_t c = value("P_NEWM", {50, 0x20002});
  EXPECT_EQ(m->os().lastAllocAttributes, 0x20002u);
  EXPECT_EQ(m->os().lastAllocSize, 58u);
  EXPECT_EQ(memList(), (std::vector<uint32_t>{c - 8, b - 8, a - 8}));
  EXPECT_EQ(m->read32(a - 4), 108u);
  EXPECT_EQ(m->readBytes(a, 100), std::vector<uint8_t>(100, 0));
  // Dispose unlinks from the middle, the head and the tail.
  value("P_DISPOSE", {b});
  EXPECT_EQ(memList(), (std::vector<uint32_t>{c - 8, a - 8}));
  value("P_DISPOSE", {c});
  value("P_DISPOSE", {0});
  value("P_DISPOSE", {0x00401008});
  EXPECT_EQ(memList(), (std::vector<uint32_t>{a - 8}));
  value("P_DISPOSE", {a});
  EXPECT_TRUE(memList().empty());
  EXPECT_FALSE(m->os().isAllocated(a - 8));
  expectCleanOs();
}

TEST_P(Memory, ImpossibleSizesFailWithoutTouchingTheList) {
  uint32_t keep = value("P_NEW", {4});
  // 0xfffffffc + 8 would wrap to a 4-byte block.
  for (uint32_t size : {0x7ffffff0u, 0xfffffffcu, 0xfffffff8u}) {
    EXPECT_EQ(value("P_NEW", {size}), 0u) << size;
    EXPECT_EQ(memList(), std::vector<uint32_t>{keep - 8});
  }
  CallResult r = call("P_NEWM", {0x7ffffff0, 0});
  if (ppc()) {
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.r0, 0u);
  } else {
    EXPECT_EQ(r.outcome, CallResult::Exited) << describe(r);
    EXPECT_EQ(r.exitCode, idMEM);
  }
}

TEST_P(Memory, NewRFailsIntoTheInnermostHandler) {
  m->installHandler(1);
  m->installHandler(2);
  CallResult r = call("P_NEWR", {0x7ffffff0});
  ASSERT_EQ(r.outcome, CallResult::Handled) << describe(r);
  EXPECT_EQ(r.handler, 2);
  EXPECT_EQ(global(g::exception), idMEM);
  EXPECT_EQ(r.r0, idMEM);
}

QEL_ALL_UNITS(Memory);

}  // namespace
}  // namespace qeltest::emu
