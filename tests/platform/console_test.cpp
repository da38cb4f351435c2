/*
 * Checks the break flag, line input and the secondary result against real process state: a raised
 * SIGINT, descriptor 0 fed from a pipe, and a stored code.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/stack.h"

namespace qel {
namespace {

TEST(Console, CtrlCIsTestedAndCleared) {
  installBreakHandler();
  EXPECT_FALSE(CtrlC());
  raise(SIGINT);  // the handler keeps the process alive
  EXPECT_TRUE(CtrlC());
  EXPECT_FALSE(CtrlC());
  signalBreak();
  EXPECT_TRUE(testBreak());
  EXPECT_FALSE(testBreak());
}

TEST(Console, ReadLineFromStandardInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "first\n\nlast", 11), 11);
  // With the write end still open, reading past "last" would wait for more input instead of
  // meeting the end of file.
  close(fds[1]);
  int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  clearerr(stdin);
  EXPECT_EQ(readLine(), "first");
  EXPECT_EQ(readLine(), "");
  EXPECT_EQ(readLine(), "last");  // a last line without its line end
  EXPECT_EQ(readLine(), std::nullopt);
  dup2(saved, 0);
  close(saved);
  // The end of file met above would otherwise stick to stdin after descriptor 0 is restored.
  clearerr(stdin);
}

TEST(Console, SecondaryResult) {
  setIoErr(123);
  EXPECT_EQ(ioErr(), 123);
  setIoErr(-1);
  EXPECT_EQ(ioErr(), -1);
  wbToFront();
}

}  // namespace
}  // namespace qel
