// Variables the AmigaDOS way: the environment first, then the files of the
// data directory's "env/", as ENV: keeps them.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/platform.h"

namespace qel {

namespace {

std::optional<std::string> readVariableFile(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::nullopt;
  std::string path = findIgnoringCase(dir + "/env/" + std::string(name));
  if (path.empty() || !isRegularFile(path)) return std::nullopt;
  FileData f = readWholeFile(path);
  if (!f.ok()) return std::nullopt;
  std::string text(f.bytes.begin(), f.bytes.end());
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

}  // namespace

std::string binaryDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(pathPart(std::string_view(buf, static_cast<size_t>(n))));
}

std::string dataDir() {
  std::string bin = binaryDir();
  if (!bin.empty()) {
    // The build tree keeps env/ and modules/ beside qel; an installed qel
    // has them in the data directory of its prefix.
    for (const std::string& dir : {bin, bin + "/" + QEL_DATA_FROM_BIN}) {
      struct stat st;
      if (stat((dir + "/env").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
  }
  return QEL_DATA_DIR;
}

std::optional<std::string> GetVar(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string exact(name);
  if (const char* v = std::getenv(exact.c_str())) return std::string(v);
  std::string upper;
  for (char c : name) upper.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (const char* v = std::getenv(upper.c_str())) return std::string(v);
  // A name is one file of env/, never a path that leads out of it.
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  return readVariableFile(dataDir(), name);
}

}  // namespace qel
