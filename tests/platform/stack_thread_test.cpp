#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/exception_id.h"
#include "support/stack.h"

namespace qel {
namespace {

// Goes depth frames of over 1 KiB deeper and reports the free stack there.
__attribute__((noinline)) int32_t freeStackBelow(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (depth == 0) return FreeStack();
  int32_t r = freeStackBelow(depth - 1);
  // The frame lives across the call: no compiler may turn the recursion
  // into a loop.
  asm volatile("" : : "r"(&pad[0]) : "memory");
  return r + pad[0] - static_cast<char>(depth);
}

TEST(StackThread, FreeStackIsMeasuredFromTheThreadsOwnStack) {
  constexpr size_t kStack = 256 * 1024;
  int32_t first = 0;
  int32_t deeper = 0;
  int r = runOnOwnStack(kStack, [&] {
    first = FreeStack();
    deeper = freeStackBelow(20);
    return 42;
  });
  EXPECT_EQ(r, 42);
  // Nearly all of the stack is free at the start, less than all of it.
  EXPECT_LT(first, static_cast<int32_t>(kStack) - 1600);
  EXPECT_GT(first, static_cast<int32_t>(kStack) - 32 * 1024);
  // Twenty frames of over 1 KiB each use at least 20 KiB.
  EXPECT_LE(deeper, first - 20 * 1024);
}

TEST(StackThread, FreeStackIsTheDistanceToTheBottomLess1600) {
  runOnOwnStack(64 * 1024, [] {
    volatile char here = 0;
    auto sp = reinterpret_cast<uintptr_t>(&here);
    int64_t expected = static_cast<int64_t>(sp - stackBottom()) - 1600;
    int32_t measured = FreeStack();
    // FreeStack's own frame lies a little below the local.
    EXPECT_LE(measured, expected + 64);
    EXPECT_GE(measured, expected - 1024);
    EXPECT_LT(sp - stackBottom(), 64u * 1024);  // the stack is the size asked for
    return 0;
  });
}

TEST(StackThread, ExceptionsReachTheCaller) {
  try {
    runOnOwnStack(128 * 1024, []() -> int { Throw(makeId("OPEN"), "x.e"); });
    FAIL() << "no exception";
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("OPEN"));
    EXPECT_EQ(e.info, "x.e");
  }
  // A tiny request still gets a working stack.
  EXPECT_EQ(runOnOwnStack(1, [] { return 7; }), 7);
}

}  // namespace
}  // namespace qel
