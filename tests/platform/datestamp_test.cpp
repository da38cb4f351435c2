/*
 * Checks time stamps held as days since 1 January 1978, minutes of the day and fiftieths of a
 * second. Calendar fields go through makeDateStamp into a stamp, and stampSeconds and amiga2Date
 * bring them back for comparison. The text layouts and the faked clock start from stamps built the
 * same way. A faked time is state of the whole process, so the last test takes back each override
 * it sets.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

namespace qel {
namespace {

TEST(DateStamp, CalendarRoundTrip) {
  struct {
    int y, mo, d, h, mi, s;
    int32_t days;
    int wday;
  } cases[] = {
      {1978, 1, 1, 0, 0, 0, 0, 0},         // the epoch, a Sunday
      {1978, 3, 1, 12, 0, 0, 59, 3},
      {2000, 2, 29, 23, 59, 59, 8094, 2},  // a leap day of a century year
      {2025, 3, 5, 9, 7, 3, 17230, 3},
  };
  for (const auto& c : cases) {
    // Names the failing row by its date as one number: 29 February 2000 shows as 20000229.
    SCOPED_TRACE(c.y * 10000 + c.mo * 100 + c.d);
    auto ds = makeDateStamp(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->days, c.days);
    EXPECT_EQ(ds->minute, c.h * 60 + c.mi);
    // 59 seconds give 2950 ticks, so a valid tick stays below 3000.
    EXPECT_EQ(ds->tick, c.s * 50);
    ClockData cd = amiga2Date(stampSeconds(*ds));
    EXPECT_EQ(cd.year, c.y);
    EXPECT_EQ(cd.month, c.mo);
    EXPECT_EQ(cd.mday, c.d);
    EXPECT_EQ(cd.hour, c.h);
    EXPECT_EQ(cd.min, c.mi);
    EXPECT_EQ(cd.sec, c.s);
    // Sunday is 0 and day 0 was a Sunday, so this is days modulo 7: 8094 leaves 2, a Tuesday.
    EXPECT_EQ(cd.wday, c.wday);
  }
  EXPECT_FALSE(makeDateStamp(1977, 12, 31, 0, 0, 0));
  EXPECT_FALSE(makeDateStamp(2023, 2, 29, 0, 0, 0));
  EXPECT_FALSE(makeDateStamp(2024, 1, 1, 24, 0, 0));
}

TEST(DateStamp, DateToStrLayouts) {
  auto ds = makeDateStamp(2025, 3, 5, 9, 7, 3);
  ASSERT_TRUE(ds);
  EXPECT_EQ(dateToStr(*ds, DateFormat::dos), "05-Mar-25");
  EXPECT_EQ(dateToStr(*ds, DateFormat::canadian), "05-03-25");
  EXPECT_EQ(dateToStr(*ds, DateFormat::international), "25-03-05");
  EXPECT_EQ(dateToStr(*ds, DateFormat::usa), "03-05-25");
  EXPECT_EQ(timeToStr(*ds), "09:07:03");
  EXPECT_EQ(stampSeconds(*ds), 17230LL * 86400 + 9 * 3600 + 7 * 60 + 3);

  DateStamp bad{-1, 0, 0};
  EXPECT_FALSE(dateToStr(bad, DateFormat::dos));
  // Minutes run from 0 to 1439, so 1440 is the first value out of range.
  bad = {0, 1440, 0};
  EXPECT_FALSE(timeToStr(bad));
}

TEST(DateStamp, NowCanBeFaked) {
  auto fixed = makeDateStamp(2025, 3, 5, 9, 7, 3);
  setFakeTime(fixed);
  DateStamp now = dateStampNow();
  EXPECT_EQ(now.days, fixed->days);
  EXPECT_EQ(now.minute, fixed->minute);
  setFakeTime(std::nullopt);

  setenv("QEL_FAKE_TIME", "1999-12-31 23:59:58", 1);
  now = dateStampNow();
  EXPECT_EQ(dateToStr(now, DateFormat::dos), "31-Dec-99");
  EXPECT_EQ(timeToStr(now), "23:59:58");
  setenv("QEL_FAKE_TIME", "garbage", 1);
  now = dateStampNow();  // falls back to the clock
  unsetenv("QEL_FAKE_TIME");
  EXPECT_GT(now.days, 16000);  // some time after 2021
  EXPECT_GE(now.minute, 0);
  EXPECT_LT(now.minute, 1440);
  EXPECT_GE(now.tick, 0);
  EXPECT_LT(now.tick, 3000);
}

}  // namespace
}  // namespace qel
