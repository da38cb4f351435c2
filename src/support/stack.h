// The run time's view of the machine stack and of Ctrl-C.
#pragma once
#include <cstdint>

namespace qel {

// The free bytes of the stack: the current stack pointer minus the lowest
// address of the thread's stack minus 1600; negative when fewer than 1600
// bytes are left. Exact on a thread of runOnOwnStack.
int32_t FreeStack();

// True when Ctrl-C arrived since the last test; the test clears it.
bool CtrlC();

}  // namespace qel
