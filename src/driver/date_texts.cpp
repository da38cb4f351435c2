// The texts of the date and time macros. Each includes its single quotes,
// so that a macro expands to a string literal of the language. One stamp
// serves the whole compile, so the date and the time never disagree.
#include <cstdio>

#include "driver/driver.h"

namespace qel {

namespace {

std::optional<DateStamp> heldStamp;

constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string printed(const char* fmt, int a, int b, int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// The century is always written "20".
int twoDigitYear(const ClockData& c) { return ((c.year % 100) + 100) % 100; }

ClockData clockOf(const DateStamp& stamp) { return amiga2Date(stampSeconds(stamp)); }

}  // namespace

DateStamp compileStamp() {
  if (!heldStamp) heldStamp = dateStampNow();
  return *heldStamp;
}

void forgetCompileStamp() { heldStamp.reset(); }

std::string amigaDateTextOf(const DateStamp& stamp) {
  ClockData c = clockOf(stamp);
  return printed("'(%02d.%02d.20%02d)'", c.mday, c.month, twoDigitYear(c));
}

std::string dosDateTextOf(const DateStamp& stamp) {
  ClockData c = clockOf(stamp);
  if (c.month < 1 || c.month > 12) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "'%02d-%s-20%02d'", c.mday, monthNames[c.month - 1],
                twoDigitYear(c));
  return buf;
}

std::string timeTextOf(const DateStamp& stamp) {
  ClockData c = clockOf(stamp);
  return printed("'%02d:%02d:%02d'", c.hour, c.min, c.sec);
}

void dateTextAmiga(std::string& str) { str = amigaDateTextOf(compileStamp()); }
void dateText(std::string& str) { str = dosDateTextOf(compileStamp()); }
void timeText(std::string& str) { str = timeTextOf(compileStamp()); }

double elapsedSeconds(const DateStamp& start, const DateStamp& end) {
  int64_t ticks = ((int64_t{end.days} - start.days) * 1440 + (int64_t{end.minute} - start.minute)) *
                      3000 +
                  (int64_t{end.tick} - start.tick);
  return static_cast<double>(ticks) / 50.0;
}

}  // namespace qel
