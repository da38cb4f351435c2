// After a failure the outputs of the run's own mode are deleted, so that no
// stale executable or module survives a failed compile. Only a file that
// qel itself writes (or that this run created) is ever deleted: a user's
// text file that happens to carry the output name, the source and every
// file the run read stay.
#include <fcntl.h>
#include <unistd.h>

#include "driver/driver.h"
#include "support/bigendian.h"

namespace qel {

RunFiles runFiles;

namespace {

// The full path of a file that exists, else the name as given, so that two
// spellings of one file compare equal.
std::string canonicalName(std::string_view path) {
  std::string full = fullPath(path);
  return full.empty() ? std::string(path) : full;
}

// The first bytes of a file, enough for every magic that isQelOutput
// knows; fewer (or none) when the file is shorter or cannot be read.
std::vector<uint8_t> fileHead(const std::string& path) {
  std::vector<uint8_t> head(12);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = read(fd, head.data(), head.size());
  close(fd);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}

}  // namespace

bool isQelOutput(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  uint32_t magic = getBe32(head.data());
  if (magic == 0x000003F3       // hunk executable
      || magic == 0x000003E7    // hunk object
      || magic == 0x7F454C46    // ELF
      || magic == 0x454D4F44)   // "EMOD", a module of the older format
    return true;
  // A module begins with its two list links (zero in a file); its magic
  // "QELM" follows them.
  return head.size() >= 12 && getBe32(head.data() + 8) == 0x51454C4D;
}

void RunFiles::noteRead(std::string_view path) { read.insert(canonicalName(path)); }

void RunFiles::noteCreated(std::string_view path) { created.insert(canonicalName(path)); }

void RunFiles::clear() {
  read.clear();
  created.clear();
}

bool RunFiles::deleteStaleOutput(std::string_view path) const {
  std::string full = fullPath(path);
  if (full.empty()) return false;  // nothing there
  if (read.count(full)) return false;
  // The name itself goes, not what a symbolic link of that name points to.
  std::string host = hostPath(path);
  if (!created.count(full) && !isQelOutput(fileHead(host))) return false;
  return deleteFile(host);
}

}  // namespace qel
