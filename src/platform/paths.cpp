// AmigaDOS names on a POSIX file system: the one assign qel knows, the
// dos rules for the parts of a path, and the case-blind lookup of module
// files on a case-sensitive file system.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/platform.h"

namespace qel {

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The entry of dir whose name matches name without regard to case; the
// smallest such name when there are several, so that the choice does not
// depend on the order of the directory.
std::string matchInDirectory(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (const dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (sameNoCase(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

}  // namespace

std::string modulesDir() {
  if (const char* env = std::getenv("QELMODULES"); env && *env) return env;
  return dataDir() + "/modules";
}

std::string hostPath(std::string_view name) {
  size_t colon = name.find(':');
  if (colon != std::string_view::npos && sameNoCase(name.substr(0, colon), "qelmodules")) {
    std::string dir = modulesDir();
    std::string_view rest = name.substr(colon + 1);
    if (rest.empty()) return dir;
    return dir + "/" + std::string(rest);
  }
  return std::string(name);
}

std::string_view filePart(std::string_view path) {
  size_t pos = path.find_last_of("/:");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view pathPart(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t colon = path.rfind(':');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash))
    return path.substr(0, colon + 1);
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return path.substr(0, 1);  // the POSIX root
  return path.substr(0, slash);
}

std::string addPart(std::string_view dir, std::string_view name) {
  if (name.empty()) return std::string(dir);
  if (dir.empty() || name.find(':') != std::string_view::npos || name[0] == '/')
    return std::string(name);
  std::string r(dir);
  if (r.back() != ':' && r.back() != '/') r.push_back('/');
  r.append(name);
  return r;
}

std::string findIgnoringCase(std::string_view name) {
  std::string host = hostPath(name);
  if (host.empty()) return {};
  if (exists(host)) return host;
  std::string base = host[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    std::string_view comp = std::string_view(host).substr(pos, slash - pos);
    pos = slash + 1;
    if (comp.empty()) continue;
    std::string exact = base.empty() ? std::string(comp) : addPart(base, comp);
    if (comp == "." || comp == ".." || exists(exact)) {
      base = exact;
      continue;
    }
    std::string found = matchInDirectory(base, comp);
    if (found.empty()) return {};
    base = base.empty() ? found : addPart(base, found);
  }
  return base;
}

}  // namespace qel
