// Stand-in declarations of the platform layer until it lands; the same
// names and signatures. Removed when src/platform/ is merged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Carries command-line values, file contents and dates to the callers in plain structs that own
// their data. A failure travels in the result, as an empty optional, a FileError or a false, so
// callers test it before use.
struct ArgValue {
  bool present = false;
  std::string text;
  int32_t number = 0;
};
struct ArgResult {
  std::vector<ArgValue> values;
  // An index at or past size() throws std::out_of_range instead of reading beyond the vector.
  const ArgValue& operator[](size_t i) const { return values.at(i); }
  size_t size() const { return values.size(); }
};
std::optional<ArgResult> readArgs(std::string_view argTemplate,
                                  const std::vector<std::string>& words, size_t capacity = 0);
std::string argumentLine(int argc, char** argv);
enum class FileError { none, missing, other };
struct FileData {
  std::vector<uint8_t> bytes;
  FileError error = FileError::none;
  bool ok() const { return error == FileError::none; }
};
FileData readWholeFile(std::string_view name);
void writeOut(std::string_view text);
std::optional<std::string> readLine();
void installBreakHandler();
void setIoErr(int32_t value);
void wbToFront();
int runOnOwnStack(size_t stackSize, const std::function<int()>& fn);
uintptr_t stackBottom();
// destDirFrom cuts the length of this result off the end of the path, so it must be a suffix: for
// "src/a.e", "a.e" leaves 7 - 3 = 4 characters, "src/".
std::string_view filePart(std::string_view path);
std::string_view pathPart(std::string_view path);
std::string fullPath(std::string_view name);
bool writeWholeFile(std::string_view name, std::span<const uint8_t> bytes);
bool makeExecutable(std::string_view name);
bool deleteFile(std::string_view name);

// nowSeconds counts 50 ticks to a second: days 1, minute 2, tick 150 give 86400 + 120 + 3 = 86523.
struct DateStamp {
  int32_t days = 0;
  int32_t minute = 0;
  int32_t tick = 0;
};
struct ClockData {
  int32_t sec = 0, min = 0, hour = 0;
  int32_t mday = 0, month = 0, year = 0, wday = 0;
};
DateStamp dateStampNow();
std::optional<DateStamp> makeDateStamp(int year, int month, int day, int hour, int min, int sec);
int64_t stampSeconds(const DateStamp& ds);
ClockData amiga2Date(int64_t seconds);

}  // namespace qel
