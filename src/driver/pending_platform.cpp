// Thin stand-ins of the platform layer until it lands. They fail loudly.
#include <cstdio>
#include <cstdlib>

#include "driver/pending_platform.h"

namespace qel {
namespace {
// Ends the process for whichever platform function is reached: each body below passes its own name
// here, the name goes to stderr, and the abort follows. No caller gets a result or an error value
// back. [[noreturn]] lets the functions with a result type do without a return statement. Since
// std::abort unwinds nothing, no destructor runs and the catch (...) in writeWhole cannot turn the
// stop into a 0.
[[noreturn]] void notBuilt(const char* what) {
  std::fprintf(stderr, "INTERNAL ERROR: platform %s not built yet\n", what);
  std::abort();
}
}  // namespace
std::optional<ArgResult> readArgs(std::string_view, const std::vector<std::string>&, size_t) {
  notBuilt("readArgs");
}
std::string argumentLine(int, char**) { notBuilt("argumentLine"); }
FileData readWholeFile(std::string_view) { notBuilt("readWholeFile"); }
// notBuilt prints with fprintf; printing through this function would recurse without end.
void writeOut(std::string_view) { notBuilt("writeOut"); }
std::optional<std::string> readLine() { notBuilt("readLine"); }
void installBreakHandler() { notBuilt("installBreakHandler"); }
void setIoErr(int32_t) { notBuilt("setIoErr"); }
void wbToFront() { notBuilt("wbToFront"); }
int runOnOwnStack(size_t, const std::function<int()>&) { notBuilt("runOnOwnStack"); }
uintptr_t stackBottom() { notBuilt("stackBottom"); }
std::string_view filePart(std::string_view) { notBuilt("filePart"); }
std::string_view pathPart(std::string_view) { notBuilt("pathPart"); }
std::string fullPath(std::string_view) { notBuilt("fullPath"); }
bool writeWholeFile(std::string_view, std::span<const uint8_t>) { notBuilt("writeWholeFile"); }
bool makeExecutable(std::string_view) { notBuilt("makeExecutable"); }
bool deleteFile(std::string_view) { notBuilt("deleteFile"); }
DateStamp dateStampNow() { notBuilt("dateStampNow"); }
std::optional<DateStamp> makeDateStamp(int, int, int, int, int, int) { notBuilt("makeDateStamp"); }
int64_t stampSeconds(const DateStamp&) { notBuilt("stampSeconds"); }
ClockData amiga2Date(int64_t) { notBuilt("amiga2Date"); }
}  // namespace qel
