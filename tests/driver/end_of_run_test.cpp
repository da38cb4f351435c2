// The final message of every exception id and the return code rules.
#include <gtest/gtest.h>

#include "driver/driver.h"

namespace qel {

namespace {

std::string messageOf(const char* id, const char* info = nullptr, int32_t line = 0) {
  FinalMessageInput in;
  in.id = idFromText(id);
  if (info) {
    in.hasInfo = true;
    in.info = info;
  }
  in.currentLine = line;
  return finalMessage(in);
}

}  // namespace

// Compares the full text, including the line feed, so a change in wording or punctuation shows up.
// ERR is the row that expects no text at all.
TEST(FinalMessage, EveryRowOfTheTable) {
  struct Case {
    const char* id;
    const char* info;
    const char* expected;
  };
  const Case cases[] = {
      {"ARGS", nullptr, "ERROR: Invalid arguments.\n"},
      {"OPEN", "a.e", "ERROR: Unable to open file \"a.e\".\n"},
      {"OPEN", nullptr, "ERROR: Unable to open file \"???\".\n"},
      {"WRIT", "out", "ERROR: Unable to write to file \"out\".\n"},
      {"WRIT", nullptr, "ERROR: Unable to write to file \"???\".\n"},
      {"MEM", nullptr, "ERROR: Out of memory.\n"},
      {"NIL", "1234", "INTERNAL ERROR: NIL at 1234\n"},
      {"STCK", nullptr, "INTERNAL ERROR: Ran out of stack! Please notify author.\n"},
      {"68K", "move", "INTERNAL ERROR: 68K, move, Line: 12\n"},
      {"PPC", "toreg() o", "INTERNAL ERROR: PPC, toreg() o, Line: 12\n"},
      {"IDNT", "dos.m", "ERROR: Module failed identification \"dos.m\".\n"},
      {"IDNT", nullptr, "ERROR: Module failed identification \"???\".\n"},
      {"SUM", "dos.m", "ERROR: Checksum failed for module \"dos.m\".\n"},
      {"SUM", nullptr, "ERROR: Checksum failed for module \"???\".\n"},
      {"ERR", nullptr, ""},
      {"IBUF", nullptr, "INTERNAL ERROR: IBUF OVERFLOW\n"},
      {"MODS", "x.m", "ERROR: Corrupt module (wrong modsize) \"x.m\"\n"},
      {"TRNS", "x.m", "INTERNAL ERROR: Module translation failed for module \"x.m\"\n"},
      {"ABUF", nullptr, "INTERNAL ERROR: ABUF OVERFLOW\n"},
      {"OBUF", nullptr, "INTERNAL ERROR: OBUF OVERFLOW\n"},
      {"LIB", "utility.library", "INTERNAL ERROR: Could not open library \"utility.library\"!\n"},
      {"HTC1", nullptr, "INTERNAL ERROR: HTC1\n"},
      {"HTC2", nullptr, "INTERNAL ERROR: HTC2\n"},
      {"MCC", nullptr, "ERROR: Modulecache is corrupt! (reboot or use IGNORECACHE)\n"},
      {"READ", "a.e", "ERROR: Unable to read file \"a.e\".\n"},
      {"EXAM", "a.e", "ERROR: Unable to examine file \"a.e\".\n"},
      {"NFFH", "a.e", "ERROR: Unable to get name from fh \"a.e\".\n"},
      {"FORM", "x.m", "ERROR: Bad module format for module \"x.m\".\n"},
      {"UNCO", nullptr, "INTERNAL ERROR: UNCO.\n"},
      // Unknown ids show their bytes up to the first zero byte.
      {"ZZZZ", nullptr, "INTERNAL ERROR: UNKNOWN, ZZZZ\n"},
      {"ABC", nullptr, "INTERNAL ERROR: UNKNOWN, \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.id, c.info, 12), c.expected) << c.id;
}

TEST(FinalMessage, CodeBufferAndIdsWithoutMessage) {
  FinalMessageInput in;
  in.id = makeId("CBUF");
  in.codeBufSize = 32000;
  in.codeUsed = 32004;
  EXPECT_EQ(finalMessage(in), "INTERNAL ERROR: CBUF OVERFLOW buffer=32000, actual=32004\n");
  // The same input is used again with its buffer sizes still set, so the empty result depends on
  // the id alone.
  in.id = 0;
  EXPECT_EQ(finalMessage(in), "");
  // With the top bit set, this value is negative when read as a signed 32-bit number. Ids made of
  // ASCII letters never have that bit.
  in.id = 0x80000000u;  // negative ids print nothing
  EXPECT_EQ(finalMessage(in), "");
}

TEST(ReturnCode, ErrLineNeverExitsZeroAfterAFailure) {
  struct Case {
    bool failed, errLine;
    int32_t line, expected;
  };
  const Case cases[] = {
      {false, false, 57, 0}, {false, true, 57, 0},  {true, false, 57, 10},
      {true, true, 57, 57},  {true, true, 0, 255},  {true, true, 256, 255},
      {true, true, 1, 1},    {true, true, -1, 255}, {true, false, 0, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(returnCode(c.failed, c.errLine, c.line), c.expected)
        << c.failed << c.errLine << " line " << c.line;
}

TEST(ElapsedSeconds, PositiveAcrossMidnight) {
  // The fields are days, minutes of the day and ticks, at 50 ticks a second: 2950 / 50 = 59
  // seconds. The difference is 86400 - 1439 * 60 - (2950 - 100) / 50 = 86400 - 86340 - 57 = 3
  // seconds. Without the day field the result would be negative.
  DateStamp before{100, 1439, 2950};  // 23:59:59
  DateStamp after{101, 0, 100};       // 00:00:02
  EXPECT_DOUBLE_EQ(elapsedSeconds(before, after), 3.0);
  // 25 ticks are half a second, so the division must keep its fraction.
  EXPECT_DOUBLE_EQ(elapsedSeconds(DateStamp{5, 10, 0}, DateStamp{5, 10, 25}), 0.5);
}

}  // namespace qel
