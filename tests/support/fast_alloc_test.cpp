/*
 * Checks two families of allocation. FastNew blocks go back through FastDispose with their size,
 * New and NewR blocks through Dispose without one. FastNew and NewR raise MEM when they fail,
 * while New returns null.
 */
#include "support/fast_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/exception_id.h"

namespace qel {
namespace {

bool allZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(FastNew, BlocksAreClearedAlignedAndReused) {
  for (size_t size : {1u, 3u, 4u, 12u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(size);
    auto* p = static_cast<uint8_t*>(FastNew(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_TRUE(allZero(p, size));
    // Dirties the block, so that one reused without clearing is caught below.
    std::memset(p, 0xa5, size);
    FastDispose(p, size);
    // The same rounded size gets a cleared block again, the disposed one
    // when the free lists are in use.
    auto* q = static_cast<uint8_t*>(FastNew(size <= 256 ? ((size + 3) & ~size_t{3}) : size));
    EXPECT_TRUE(allZero(q, size));
    // A size of 3 asks for (3 + 3) & ~3 = 4 the second time and must still get the same block.
    // Above 256 bytes no reuse is expected.
    if (fastAllocReuses() && size <= 256) {
      EXPECT_EQ(q, p);
    }
    FastDispose(q, size);
  }
}

TEST(FastNew, SmallBlocksDoNotOverlap) {
  // Enough 12-byte blocks to span several chunks.
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 1000; ++i) {
    auto* p = static_cast<uint8_t*>(FastNew(12));
    // Each block carries the low byte of its index. The check waits until all are written, so an
    // overlap shows as a neighbour's value.
    std::memset(p, i & 0xff, 12);
    blocks.push_back(p);
  }
  for (int i = 0; i < 1000; ++i)
    for (int j = 0; j < 12; ++j) ASSERT_EQ(blocks[i][j], i & 0xff);
  for (auto* p : blocks) FastDispose(p, 12);
}

TEST(FastNew, ZeroSizeAndExhaustionRaiseMem) {
  // Sizes this close to the limit can wrap to a small number when rounded up or enlarged, and must
  // still raise MEM.
  for (size_t size : {size_t{0}, SIZE_MAX, SIZE_MAX - 8}) {
    try {
      FastNew(size);
      FAIL() << size;
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("MEM"));
    }
  }
  EXPECT_THROW(NewR(SIZE_MAX), QelException);
  EXPECT_EQ(New(SIZE_MAX), nullptr);
}

TEST(NewR, LargeClearedBlocksFreedAtOnce) {
  auto* p = static_cast<uint8_t*>(NewR(100000));
  EXPECT_TRUE(allZero(p, 100000));
  auto* q = static_cast<uint8_t*>(New(16));
  ASSERT_NE(q, nullptr);
  Dispose(p);
  Dispose(q);
  // Both ways of disposal accept null.
  Dispose(nullptr);
  FastDispose(nullptr, 8);
}

}  // namespace
}  // namespace qel
