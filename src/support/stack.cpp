#include "support/stack.h"

#include "platform/platform.h"

namespace qel {

// Not inlined, so that the frame measured is the caller's plus this one,
// as a call of the run-time function would measure it.
__attribute__((noinline)) int32_t FreeStack() {
  auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  int64_t free = static_cast<int64_t>(sp) - static_cast<int64_t>(stackBottom()) - 1600;
  if (free > INT32_MAX) free = INT32_MAX;
  if (free < INT32_MIN) free = INT32_MIN;
  return static_cast<int32_t>(free);
}

bool CtrlC() { return testBreak(); }

}  // namespace qel
