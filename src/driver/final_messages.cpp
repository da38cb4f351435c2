// The one message that ends a failed run, chosen by the exception id.
#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"

namespace qel {

namespace {

// How a row uses the exception information.
enum class InfoUse {
  none,        // the message stands alone
  text,        // %s is the information, "???" when there is none
  textOnly,    // %s is the information (empty when there is none)
  number,      // %ld is the information word
  textAndLine  // %s is the information, %ld the current line
};

struct MessageRow {
  exceptionId id;
  const char* message;
  InfoUse use;
};

constexpr MessageRow messageTable[] = {
    {makeId("ARGS"), "ERROR: Invalid arguments.\n", InfoUse::none},
    {makeId("OPEN"), "ERROR: Unable to open file \"%s\".\n", InfoUse::text},
    {makeId("WRIT"), "ERROR: Unable to write to file \"%s\".\n", InfoUse::text},
    {makeId("MEM"), "ERROR: Out of memory.\n", InfoUse::none},
    {makeId("NIL"), "INTERNAL ERROR: NIL at %ld\n", InfoUse::number},
    {makeId("STCK"), "INTERNAL ERROR: Ran out of stack! Please notify author.\n", InfoUse::none},
    {makeId("68K"), "INTERNAL ERROR: 68K, %s, Line: %ld\n", InfoUse::textAndLine},
    {makeId("PPC"), "INTERNAL ERROR: PPC, %s, Line: %ld\n", InfoUse::textAndLine},
    {makeId("IDNT"), "ERROR: Module failed identification \"%s\".\n", InfoUse::text},
    {makeId("SUM"), "ERROR: Checksum failed for module \"%s\".\n", InfoUse::text},
    {makeId("ERR"), "", InfoUse::none},  // the report was printed when the error was found
    {makeId("IBUF"), "INTERNAL ERROR: IBUF OVERFLOW\n", InfoUse::none},
    {makeId("MODS"), "ERROR: Corrupt module (wrong modsize) \"%s\"\n", InfoUse::textOnly},
    {makeId("CBUF"), "", InfoUse::none},  // built below: it needs two numbers
    {makeId("TRNS"), "INTERNAL ERROR: Module translation failed for module \"%s\"\n",
     InfoUse::textOnly},
    {makeId("ABUF"), "INTERNAL ERROR: ABUF OVERFLOW\n", InfoUse::none},
    {makeId("OBUF"), "INTERNAL ERROR: OBUF OVERFLOW\n", InfoUse::none},
    {makeId("LIB"), "INTERNAL ERROR: Could not open library \"%s\"!\n", InfoUse::textOnly},
    {makeId("HTC1"), "INTERNAL ERROR: HTC1\n", InfoUse::none},
    {makeId("HTC2"), "INTERNAL ERROR: HTC2\n", InfoUse::none},
    {makeId("MCC"), "ERROR: Modulecache is corrupt! (reboot or use IGNORECACHE)\n",
     InfoUse::none},
    {makeId("READ"), "ERROR: Unable to read file \"%s\".\n", InfoUse::textOnly},
    {makeId("EXAM"), "ERROR: Unable to examine file \"%s\".\n", InfoUse::textOnly},
    {makeId("NFFH"), "ERROR: Unable to get name from fh \"%s\".\n", InfoUse::textOnly},
    {makeId("FORM"), "ERROR: Bad module format for module \"%s\".\n", InfoUse::textOnly},
    {makeId("UNCO"), "INTERNAL ERROR: UNCO.\n", InfoUse::none},
};

// snprintf into a string of exactly the needed length.
template <typename... Args>
std::string formatText(const char* fmt, Args... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

// The information word of a Throw that carries a number in its text.
long infoNumber(const FinalMessageInput& in) {
  if (!in.hasInfo) return 0;
  return std::strtol(in.info.c_str(), nullptr, 0);
}

// An id nobody knows is shown as its four bytes up to the first zero byte,
// so a three-letter id (first byte zero) shows as an empty text.
std::string rawIdText(exceptionId id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((id >> shift) & 0xff);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

std::string finalMessage(const FinalMessageInput& in) {
  if (static_cast<int32_t>(in.id) <= 0) return {};
  if (in.id == makeId("CBUF"))
    return formatText("INTERNAL ERROR: CBUF OVERFLOW buffer=%ld, actual=%ld\n",
                      static_cast<long>(in.codeBufSize), static_cast<long>(in.codeUsed));
  for (const MessageRow& row : messageTable) {
    if (row.id != in.id) continue;
    const char* info = in.hasInfo ? in.info.c_str() : "";
    switch (row.use) {
      case InfoUse::none: return row.message;
      case InfoUse::text: return formatText(row.message, in.hasInfo ? info : "???");
      case InfoUse::textOnly: return formatText(row.message, info);
      case InfoUse::number: return formatText(row.message, infoNumber(in));
      case InfoUse::textAndLine:
        return formatText(row.message, info, static_cast<long>(in.currentLine));
    }
  }
  return formatText("INTERNAL ERROR: UNKNOWN, %s\n", rawIdText(in.id).c_str());
}

int32_t returnCode(bool failed, bool errLine, int32_t currentLine) {
  if (!failed) return 0;
  if (!errLine) return 10;
  // A shell sees only eight bits of status: clamp, and never let a failure
  // look like success.
  if (currentLine <= 0) return 255;
  return currentLine > 255 ? 255 : currentLine;
}

}  // namespace qel
