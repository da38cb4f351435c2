/*
 * Reads startup sources from the source tree and collects the numeric constants of their .set
 * lines.
 */
#include "emu/startup_sources.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qeltest::emu {

std::string startupFile(const char* name) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/modules/startup/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, long> startupSymbols(const char* file) {
  std::map<std::string, long> out;
  std::istringstream in(startupFile(file));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string directive, name, value;
    ls >> directive;
    if (directive != ".set") continue;
    std::getline(ls, name, ',');
    ls >> value;
    name.erase(0, name.find_first_not_of(" \t"));
    size_t used = 0;
    try {
      // Base 0 lets the prefix choose the radix: ".set A, 0x10" stores 16. A value that is a name
      // throws and is skipped; "4+B" stops after one character and fails the length check.
      long v = std::stol(value, &used, 0);
      if (used == value.size()) out[name] = v;
    } catch (const std::invalid_argument&) {
    }
  }
  return out;
}

}  // namespace qeltest::emu
