// The source name and the names and paths of the output files.
#include "driver/driver.h"
#include "support/state.h"

namespace qel {

std::string sourceNameFrom(std::string_view sourceArg) {
  std::string name(sourceArg);
  // Case-sensitive on purpose: "Foo.E" names the source "Foo.E.e".
  if (!name.ends_with(".e")) name += ".e";
  if (name.size() > kSourceNameCapacity) Raise(makeId("ARGS"));
  return name;
}

std::string destDirFrom(const std::optional<std::string>& destDirArg, std::string_view sourceName) {
  if (destDirArg) {
    std::string dir = *destDirArg;
    // "ram:t" + "a" must be "ram:t/a", not the file "ram:ta".
    if (!dir.empty() && !dir.ends_with('/') && !dir.ends_with(':')) dir += '/';
    return dir;
  }
  std::string_view file = filePart(sourceName);
  return std::string(sourceName.substr(0, sourceName.size() - file.size()));
}

std::string defaultExeName(std::string_view sourceName) {
  std::string_view file = filePart(sourceName);
  if (file.size() >= 2) file.remove_suffix(2);
  return std::string(file);
}

void setDefaultNames() {
  std::string base = defaultExeName(names.sourceName);
  if (names.exeName.empty()) names.exeName = base;
  if (names.modName.empty()) names.modName = base + ".m";
}

std::string moduleNameFrom(std::string_view modNameArg) { return std::string(modNameArg) + ".m"; }

std::string outputPath(std::string_view destDir, std::string_view fileName) {
  std::string path(destDir);
  path += fileName;
  return path;
}

}  // namespace qel
