// Console output, the HOLD line, Ctrl-C and the secondary result.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace qel {

namespace {

// Keeps the break flag and the secondary result, and wraps standard output and input. The flag is
// set by SIGINT or signalBreak and taken by testBreak, so several interrupts between two tests
// count as one.
std::atomic<int> breakFlag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

int32_t secondaryResult = 0;

extern "C" void onInterrupt(int) { breakFlag.store(1); }

}  // namespace

void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> readLine() {
  std::fflush(stdout);
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
  // Text that ends without a newline is still returned; an empty line gives an empty string, not
  // nullopt.
  if (!any) return std::nullopt;
  return line;
}

void installBreakHandler() {
  struct sigaction sa = {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes an interrupted read, so Ctrl-C does not look like the end of input to
  // readLine.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

// Reading and clearing in one exchange keeps an interrupt that arrives in between from being lost.
bool testBreak() { return breakFlag.exchange(0) != 0; }

void signalBreak() { breakFlag.store(1); }

void setIoErr(int32_t value) { secondaryResult = value; }

int32_t ioErr() { return secondaryResult; }

void wbToFront() {}

}  // namespace qel
