// dos date stamps from the host clock, and the calendar arithmetic of
// utility Amiga2Date and dos DateToStr. Days count from 1 January 1978,
// a Sunday.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace qel {

namespace {

// Converts between calendar dates, stamps of days, minutes and ticks, and seconds since 1978.
// makeDateStamp and dateStampNow reach a day count through daysFromCivil; amiga2Date goes back
// through civilFromDays, and dateToStr builds on it. kEpochDays shifts between the day count from
// 1970 and the one from 1978.
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1 January 1970 of a proleptic Gregorian date (the well-known
// era-based conversion; exact for every year).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March is month 0 here, and (153 * month + 2) / 5 gives the days before a month: April gives
  // 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, using the same eras of 400 years (146097 days) and years that
// begin in March.
void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. On the last day of an era, doe
  // 146096, the final term turns 146000 into 145999, so the year stays 399 instead of becoming
  // 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Values 0 to 9 are March to December; 10 and 11 are January and February, which the next line
  // moves into the following calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// Comes to 2922: eight years of 365 days and the leap days of 1972 and 1976.
const int64_t kEpochDays = daysFromCivil(1978, 1, 1);

// month must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<DateStamp> fakeStamp;

std::optional<DateStamp> fakeFromEnvironment() {
  const char* env = std::getenv("QEL_FAKE_TIME");
  if (!env) return std::nullopt;
  int y, mo, d, h, mi, s;
  char tail;
  // The final %c catches anything behind the seconds, so exactly six conversions mean that nothing
  // follows. Text that does not fit, or is out of range, makes dateStampNow go on to the clock.
  if (std::sscanf(env, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return std::nullopt;
  return makeDateStamp(y, mo, d, h, mi, s);
}

bool validStamp(const DateStamp& ds) {
  return ds.days >= 0 && ds.minute >= 0 && ds.minute < 1440 && ds.tick >= 0 && ds.tick < 3000;
}

}  // namespace

void setFakeTime(std::optional<DateStamp> stamp) { fakeStamp = stamp; }

std::optional<DateStamp> makeDateStamp(int year, int month, int day, int hour, int min, int sec) {
  // The month is tested before daysInMonth is called with it; the order of these conditions must
  // stay.
  if (year < 1978 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month) || hour < 0 || hour > 23 || min < 0 || min > 59 ||
      sec < 0 || sec > 59)
    return std::nullopt;
  DateStamp ds;
  ds.days = static_cast<int32_t>(daysFromCivil(year, month, day) - kEpochDays);
  ds.minute = hour * 60 + min;
  ds.tick = sec * 50;
  return ds;
}

DateStamp dateStampNow() {
  if (fakeStamp) return *fakeStamp;
  if (auto env = fakeFromEnvironment()) return *env;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  DateStamp ds;
  int64_t days = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kEpochDays;
  // A clock set before 1978 gives day 0, since validStamp refuses negative days.
  ds.days = days < 0 ? 0 : static_cast<int32_t>(days);
  ds.minute = local.tm_hour * 60 + local.tm_min;
  // A leap second (tm_sec 60) stays inside the minute.
  int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  // A tick is 20,000,000 ns, so the fraction adds at most 49 and the tick stays at or below 2999,
  // the limit of validStamp.
  ds.tick = sec * 50 + static_cast<int32_t>(ts.tv_nsec / 20000000);
  return ds;
}

int64_t stampSeconds(const DateStamp& ds) {
  return int64_t{ds.days} * kSecondsPerDay + int64_t{ds.minute} * 60 + ds.tick / 50;
}

ClockData amiga2Date(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  // Division truncates toward zero, so negative seconds need a step back: -1 becomes day -1 with
  // rest 86399, which is 31 December 1977, 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t y, m, d;
  civilFromDays(days + kEpochDays, y, m, d);
  ClockData c;
  c.sec = static_cast<int32_t>(rest % 60);
  c.min = static_cast<int32_t>(rest / 60 % 60);
  c.hour = static_cast<int32_t>(rest / 3600);
  c.mday = static_cast<int32_t>(d);
  c.month = static_cast<int32_t>(m);
  c.year = static_cast<int32_t>(y);
  // Day 0 is a Sunday; adding 7 keeps days before it in range, so day -1 gives 6, Saturday.
  c.wday = static_cast<int32_t>(((days % 7) + 7) % 7);
  return c;
}

std::optional<std::string> dateToStr(const DateStamp& ds, DateFormat format) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!validStamp(ds)) return std::nullopt;
  ClockData c = amiga2Date(int64_t{ds.days} * kSecondsPerDay);
  int yy = c.year % 100;
  char buf[32];
  switch (format) {
    case DateFormat::dos:
      std::snprintf(buf, sizeof buf, "%02d-%s-%02d", c.mday, months[c.month - 1], yy);
      break;
    case DateFormat::international:
      std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", yy, c.month, c.mday);
      break;
    case DateFormat::usa:
      std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", c.month, c.mday, yy);
      break;
    case DateFormat::canadian:
      std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", c.mday, c.month, yy);
      break;
  }
  return std::string(buf);
}

std::optional<std::string> timeToStr(const DateStamp& ds) {
  if (!validStamp(ds)) return std::nullopt;
  char buf[32];
  // Ticks are cut to whole seconds: minute 547 and tick 150 give 09:07:03.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", ds.minute / 60, ds.minute % 60, ds.tick / 50);
  return std::string(buf);
}

}  // namespace qel
