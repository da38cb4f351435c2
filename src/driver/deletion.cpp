// After a failure the outputs of the run's own mode are deleted, so that no
// partial executable or module survives a failed compile. Only a file that
// this run opened for writing is ever deleted: whatever sits at an output
// path before the run (an older module, a hunk object, a user's text file)
// stays as it was unless the run wrote over it, and so do the source and
// every file the run read.
#include "driver/driver.h"

namespace qel {

RunFiles runFiles;

namespace {

// The full path of a file that exists, else the name as given, so that two
// spellings of one file compare equal.
std::string canonicalName(std::string_view path) {
  std::string full = fullPath(path);
  return full.empty() ? std::string(path) : full;
}

}  // namespace

void RunFiles::noteRead(std::string_view path) { read.insert(canonicalName(path)); }

void RunFiles::noteWritten(std::string_view path) { written.insert(canonicalName(path)); }

void RunFiles::clear() {
  read.clear();
  written.clear();
}

bool RunFiles::deleteStaleOutput(std::string_view path) const {
  std::string full = fullPath(path);
  if (full.empty()) return false;  // nothing there
  if (read.count(full) || !written.count(full)) return false;
  // The name itself goes, not what a symbolic link of that name points to.
  return deleteFile(hostPath(path));
}

}  // namespace qel
