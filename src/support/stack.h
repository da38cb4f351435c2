// The run time's view of the machine stack and of Ctrl-C.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace qel {

// The free bytes of the stack: the current stack pointer minus the lowest
// address of the thread's stack minus 1600; negative when fewer than 1600
// bytes are left. Exact on a thread of runOnOwnStack.
int32_t FreeStack();

// FreeStack() < reserve, without the call while the stack is far from its
// bottom: FreeStack's frame lies less than kStackCheckSlack below the frame
// of the function this is inlined into, so above that distance the answer
// is known to be false.
constexpr uintptr_t kStackCheckSlack = 64 * 1024;
[[gnu::always_inline]] inline bool freeStackBelow(int32_t reserve) {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t bottom = stackBottom();
  if (reserve >= 0 && bottom != 0 && here > bottom &&
      here - bottom > static_cast<uintptr_t>(reserve) + 1600 + kStackCheckSlack)
    return false;
  return FreeStack() < reserve;
}

// True when Ctrl-C arrived since the last test; the test clears it.
bool CtrlC();

}  // namespace qel
