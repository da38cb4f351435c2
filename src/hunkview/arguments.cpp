// The command line, read against the template "FILE/A,DIS/S" the way
// ReadArgs reads it: keywords match without regard to case, FILE/A is
// required and may stand alone, as "FILE=name" or as "FILE name"; DIS/S is a
// switch that takes no value. Anything else, or a second file, does not fit.
#include <strings.h>

#include <cstring>

#include "hunkview.h"

namespace hunkview {

namespace {

bool isKeyword(const char* item, size_t length, const char* keyword) {
  return std::strlen(keyword) == length && strncasecmp(item, keyword, length) == 0;
}

}  // namespace

bool parseArguments(int argc, const char* const* argv, Arguments& out) {
  out = Arguments{};
  bool haveFile = false;
  auto takeFile = [&](const char* name) {
    if (haveFile || *name == '\0') return false;
    out.file = name;
    haveFile = true;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const char* item = argv[i];
    const char* equals = std::strchr(item, '=');
    size_t keyLength = equals ? static_cast<size_t>(equals - item) : std::strlen(item);
    if (isKeyword(item, keyLength, "DIS")) {
      if (equals) return false;  // a switch takes no value
      out.dis = true;
    } else if (isKeyword(item, keyLength, "FILE")) {
      const char* value = equals ? equals + 1 : (i + 1 < argc ? argv[++i] : nullptr);
      if (!value || !takeFile(value)) return false;
    } else if (!takeFile(item)) {
      return false;
    }
  }
  return haveFile;
}

}  // namespace hunkview
