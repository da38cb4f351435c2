// AmigaDOS names on a POSIX file system: the one assign qel knows, the
// dos rules for the parts of a path, and the case-blind lookup of module
// files on a case-sensitive file system.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "platform/platform.h"

namespace qel {

namespace {

// What a batch of lookups has learnt; empty and unused outside a batch.
struct LookupMemo {
  int batches = 0;
  std::unordered_map<std::string, bool> exists;
  // Per directory: each lower-cased name and the smallest entry spelt so.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> entries;
};

thread_local LookupMemo memo;

bool existsOnDisk(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool exists(const std::string& p) {
  if (!memo.batches) return existsOnDisk(p);
  auto [it, fresh] = memo.exists.try_emplace(p, false);
  if (fresh) it->second = existsOnDisk(p);
  return it->second;
}

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The key under which sameNoCase finds a name: byte for byte as
// strncasecmp compares.
std::string foldCase(std::string_view name) {
  std::string r(name);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

template <typename Fn>
void forEachEntryName(const std::string& dir, Fn&& fn) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) fn(std::string_view(e->d_name));
  closedir(d);
}

// The entry of dir whose name matches name without regard to case; the
// smallest such name when there are several, so that the choice does not
// depend on the order of the directory.
std::string matchInDirectory(const std::string& dir, std::string_view name) {
  if (memo.batches) {
    auto [it, fresh] = memo.entries.try_emplace(dir);
    if (fresh) {
      forEachEntryName(dir, [&](std::string_view n) {
        auto [slot, added] = it->second.try_emplace(foldCase(n), n);
        if (!added && n < slot->second) slot->second = n;
      });
    }
    auto hit = it->second.find(foldCase(name));
    return hit == it->second.end() ? std::string() : hit->second;
  }
  std::string best;
  forEachEntryName(dir, [&](std::string_view n) {
    if (sameNoCase(n, name) && (best.empty() || n < best)) best = n;
  });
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

PathLookupBatch::PathLookupBatch() { ++memo.batches; }

PathLookupBatch::~PathLookupBatch() {
  if (--memo.batches == 0) {
    memo.exists.clear();
    memo.entries.clear();
  }
}

}  // namespace qel
