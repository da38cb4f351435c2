// Malformed hunk files end with a message or a clean stop, never a crash,
// and never read past the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "hunk_fixture.h"

namespace hunkviewtest {
namespace {

// A truncated file has no message of its own; its exit status tells it apart.
const std::string truncated = "Error: unknown!\n";
// A read that falls short prints the same text with status 14, so comparing only the output could
// not tell the two apart.
constexpr int truncatedStatus = 15;

// Byte sizes are printed as signed 32-bit numbers before the count is checked: 0x3fffffff
// longwords times 4 is 0xfffffffc, shown as -4. Other counts wrap: 0x40000001 relocations times 4
// is 4 in 32 bits, so a check on the wrapped product would let them pass.
TEST(HunkViewMalformed, CountsThatRunPastTheEnd) {
  struct Case {
    const char* what;
    std::string file;
    std::string out;
  } cases[] = {
      {"code id without count", HunkBuilder().longs({1001}).bytes(), truncated},
      {"code count too large", HunkBuilder().longs({1001, 2, 0}).bytes(),
       "HUNK_CODE\n   size: 8 bytes\n" + truncated},
      {"huge code count", HunkBuilder().longs({1015, 0x3fffffff, 0}).bytes(),
       "HUNK_PPC_CODE\n   size: -4 bytes\n" + truncated},
      {"huge data count", HunkBuilder().longs({1002, 0x10000000}).bytes(),
       "HUNK_DATA\n   size: 1073741824 bytes\n" + truncated},
      {"bss without size", HunkBuilder().longs({1003}).bytes(), truncated},
      {"debug count too large", HunkBuilder().longs({1009, 0xffffffff, 1}).bytes(),
       "HUNK_DEBUG\n   size: -4 bytes\n" + truncated},
      {"header without end of names", HunkBuilder().longs({1011, 1}).name("abcd", 1).bytes(),
       "HUNK_HEADER\n   hunk 0 'abcd'\n" + truncated},
      {"header without table", HunkBuilder().longs({1011, 0, 1, 0}).bytes(),
       "HUNK_HEADER\n" + truncated},
      {"huge header table", HunkBuilder().longs({1011, 0, 0xffffffff, 0, 0, 1}).bytes(),
       "HUNK_HEADER\n   nr of hunks: -1 (0-0)\n" + truncated},
      {"header name too long", HunkBuilder().longs({1011, 0x40000000, 0}).bytes(),
       "HUNK_HEADER\n" + truncated},
      {"name count too large", HunkBuilder().longs({1000, 3}).name("abcd", 1).bytes(), truncated},
      {"unit name without zero at the end", HunkBuilder().longs({999, 1}).raw("abcd").bytes(),
       "HUNK_UNIT abcd\ndone.\n"},
      {"reloc without end", HunkBuilder().longs({1004, 1, 0, 0}).bytes(),
       "HUNK_(ABS)RELOC32\n   1 entrys to hunk 0\n      $0\n" + truncated},
      {"reloc without hunk number", HunkBuilder().longs({1004, 1}).bytes(),
       "HUNK_(ABS)RELOC32\n" + truncated},
      {"huge reloc count", HunkBuilder().longs({1004, 0x40000001, 0, 0, 0}).bytes(),
       "HUNK_(ABS)RELOC32\n   1073741825 entrys to hunk 0\n" + truncated},
      {"ext name too long", HunkBuilder().longs({1007, 0x010000ff, 0}).bytes(),
       "HUNK_EXT\n" + truncated},
      {"ext definition without value", HunkBuilder().longs({1007, 0x01000001}).name("abcd", 1).bytes(),
       "HUNK_EXT\n" + truncated},
      {"ext huge reference count",
       HunkBuilder().longs({1007, 0x81000001}).name("abcd", 1).longs({0x7fffffff, 0}).bytes(),
       "HUNK_EXT\n   REF32    abcd                 (2147483647 references)\n" + truncated},
      {"symbol without value", HunkBuilder().longs({1008, 1}).name("main", 1).bytes(),
       "HUNK_SYMBOL\n" + truncated},
      {"huge symbol name", HunkBuilder().longs({1008, 0xffffffff, 0}).bytes(),
       "HUNK_SYMBOL\n" + truncated},
      {"one stray byte", std::string("\x03", 1), "HUNK_unknown! ID: $3000000\n"},
  };
  for (const Case& c : cases) {
    auto r = runOnBytes(c.file, {"DIS"});
    EXPECT_EQ(r.out, c.out) << c.what;
    // Two cases end without the message and expect 0: the unit name that ends exactly with the
    // file, and the stray byte 3, which reads as 0x03000000 with the cleared bytes behind it.
    int expectedStatus = c.out.ends_with(truncated) ? truncatedStatus : 0;
    EXPECT_EQ(r.status, expectedStatus) << c.what;
  }
}

// With a header read, a relocation to a hunk beyond its table can name no
// valid longword.
TEST(HunkViewMalformed, RelocationToHunkBeyondTable) {
  HunkBuilder b;
  // One hunk of 4 bytes, then offsets 0 and 4 to hunk 1 and offset 0 to hunk 0xffffffff. Offset 0
  // would fit hunk 0, so only the hunk number makes it broken. The last number is shown as -1,
  // which a signed comparison with the table size 1 would accept.
  b.longs({1011, 0, 1, 0, 0, 1, 1001, 1, 0, 1004, 2, 1, 0, 4, 1, 0xffffffff, 0, 0, 1010});
  auto r = runOnBytes(b.bytes());
  EXPECT_EQ(r.out,
            "HUNK_HEADER\n   nr of hunks: 1 (0-0)\n   hunk 0 size: 4 bytes\n"
            "HUNK_CODE\n   size: 4 bytes\n"
            "HUNK_(ABS)RELOC32\n   2 entrys to hunk 1\n   broken offset $0\n   broken offset $4\n"
            "   1 entrys to hunk -1\n   broken offset $0\n"
            "HUNK_END\ndone.\n");
  EXPECT_EQ(r.status, 0);
}

// Random damage to a valid file: every run ends with a status the viewer
// gives itself (the sanitizer build turns any bad read into a crash).
TEST(HunkViewMalformed, RandomDamageNeverCrashes) {
  HunkBuilder b;
  b.longs({1011, 1}).name("lib", 1).longs({0, 2, 0, 1, 3, 2});
  b.longs({1015, 3, 0x60000000, 0x4bfffffc, 0x7c0802a6});
  b.longs({1004, 2, 1, 0, 4, 0, 1010, 1002, 2, 1, 2});
  b.longs({1007, 0x01000001}).name("def", 1).longs({1, 0x81000001}).name("ref", 1).longs({1, 0, 0});
  b.longs({1008, 1}).name("main", 1).longs({0, 0, 1009, 1, 7, 1010});
  const std::string good = b.bytes();
  std::string dir = qeltest::makeTempDir("hunkview-fuzz");
  // The fixed seed repeats the same damage in each run, so the round number identifies a failing
  // file.
  std::mt19937 random(1234);
  for (int round = 0; round < 120; ++round) {
    std::string file = good;
    if (round % 3 == 0) file.resize(random() % file.size());
    int hits = 1 + static_cast<int>(random() % 4);
    // The cut above can leave 0 bytes, and a remainder by a size of 0 would be undefined.
    for (int i = 0; i < hits && !file.empty(); ++i) {
      size_t at = random() % file.size();
      // About half of the hits write 0xff, which can turn a count into a huge or negative one.
      file[at] = static_cast<char>(random() % 2 ? 0xff : random());
    }
    qeltest::writeFile(dir + "/f", file);
    auto r = qeltest::runProgram(HUNKVIEW_BINARY, {dir + "/f", "DIS"});
    EXPECT_TRUE(r.status == 0 || r.status == truncatedStatus || (file.empty() && r.status == 12))
        << "round " << round << " status " << r.status << "\n" << r.err;
  }
}

// Ctrl-C during a long disassembly: the listing stops after a whole line,
// without a message, with status 0.
TEST(HunkViewBreak, CtrlCEndsTheDump) {
  HunkBuilder b;
  const uint32_t words = 1u << 20;
  b.longs({1015, words});
  std::string code;
  // The length 4 is needed, since a plain C string would stop at the first zero byte.
  for (uint32_t i = 0; i < words; ++i) code += std::string("\x60\0\0\0", 4);
  b.raw(code).longs({1010});
  std::string path = qeltest::makeTempDir("hunkview-break") + "/long.hunk";
  qeltest::writeFile(path, b.bytes());

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(HUNKVIEW_BINARY, HUNKVIEW_BINARY, path.c_str(), "DIS", static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 then fails the status check below.
    _exit(127);
  }
  // With this copy of the write end open, read would never report the end of the pipe and the
  // second loop would hang.
  close(out[1]);
  std::string text;
  char buffer[65536];
  // Read a little, so the viewer is in the middle of its loop and blocked
  // on the full pipe, then interrupt it and read what it still writes.
  while (text.size() < 100000) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  kill(pid, SIGINT);
  // The pipe is emptied before waitpid; waiting first could block for good, with the viewer stuck
  // on a full pipe.
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A listing line here has more than 50 characters, so a complete dump would exceed words * 50 =
  // 52428800 bytes.
  EXPECT_LT(text.size(), size_t{words} * 50);
  EXPECT_EQ(text.find("done."), std::string::npos);
  EXPECT_EQ(text.find("Error"), std::string::npos);
  // back() needs at least one character, so an empty listing has to stop the test here.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace hunkviewtest
