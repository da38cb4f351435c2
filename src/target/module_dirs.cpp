// The module search path: a target's directory variable, OPT DIR and MDIR.
#include <optional>

#include "platform/platform.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

namespace {

// Any control character or space separates words; bytes compare unsigned.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void dropWord(std::string_view word) {
  addWarning("module directory ignored (no final : or /)", std::string(word).c_str());
}

}  // namespace

const char* targetEnvVarName(int32_t target) {
  switch (target) {
    case targetAmigaOS: return "qel-amigaos-dir";
    case targetAmigaOS4: return "qel-amigaos4-dir";
    case targetMorphOS: return "qel-morphos-dir";
    default: return nullptr;
  }
}

void readEnvVar(std::string& str, std::string_view name, size_t capacity) {
  std::optional<std::string> value = GetVar(name);
  if (!value) reportError("could not read environment variable", std::string(name).c_str());
  std::string_view text = *value;
  text = text.substr(0, text.find('\n'));
  str.assign(text.substr(0, capacity));
}

// Words are scanned from a start; a word that ends in ':' or '/' is a
// directory. One that does not is joined with the next word when a single
// blank separates them ("Work:My Modules/"), and scanning goes on behind
// that blank, never again from the start.
void addModuleDirs(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const size_t n = text.size();
  size_t start = 0;
  if (n > 0 && isBlank(text[0])) {
    size_t rest = 0;
    while (rest < n && isBlank(text[rest])) ++rest;
    if (rest < n) addWarning("module directories after a leading blank ignored",
                 std::string(text.substr(rest)).c_str());
    return;
  }
  while (start < n) {
    size_t p = start + 1;
    for (;;) {
      while (p < n && !isBlank(text[p])) ++p;
      const char last = text[p - 1];
      if (last == ':' || last == '/') {
        names.moduleDirList.push_front(std::string(text.substr(start, p - start)));
        break;
      }
      if (p >= n) {
        dropWord(text.substr(start, p - start));
        return;
      }
      ++p;  // the one separator
      if (p < n && !isBlank(text[p])) continue;
      dropWord(text.substr(start, p - 1 - start));
      break;
    }
    start = p;
    while (start < n && isBlank(text[start])) ++start;
  }
}

void addTargetModuleDirs() {
  const char* variable = targetEnvVarName(options.target);
  if (!variable) reportInternalError("no target defined");
  std::string dirs;
  readEnvVar(dirs, variable);
  addModuleDirs(dirs);
  addModuleDirs(names.optDir);
  addModuleDirs(names.moduleDirArg);
}

}  // namespace qel
