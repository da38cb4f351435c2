// Whole-file reads and writes and the few file operations of the compiler.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/platform.h"

namespace qel {

// Reads, writes and queries files through POSIX calls, with each name mapped by hostPath first.
// Failures come back as values: an error in FileData, false, -1 or an empty string. readWholeFile
// takes the size from fstat only as an expectation and reads on until read returns 0.
FileData readWholeFile(std::string_view name, size_t before, size_t after) {
  FileData r;
  std::string path = hostPath(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = (errno == ENOENT || errno == ENOTDIR) ? FileError::missing : FileError::unopenable;
    return r;
  }
  struct stat st;
  // Opening a directory read-only succeeds, so the type has to be checked here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    r.error = FileError::unopenable;
    return r;
  }
  // Read straight into place; a file that grows meanwhile is read to its
  // end, through a small buffer once the expected size is in.
  size_t have = 0;
  const size_t expected = static_cast<size_t>(st.st_size);
  // The order matters: reserve allocates, the pages are made resident, and only then does resize
  // write its zeros into them.
  r.bytes.reserve(before + expected + after);
  populatePages(r.bytes.data(), before + expected + after);
  r.bytes.resize(before + expected + after);
  for (;;) {
    uint8_t extra[4096];
    // Once the expected size is in, reading goes on into extra, because a read of length 0 would
    // return 0 and hide any growth. A file whose reported size is 0 comes in this way entirely.
    const bool full = have >= expected;
    uint8_t* to = full ? extra : r.bytes.data() + before + have;
    ssize_t n = read(fd, to, full ? sizeof extra : expected - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = FileError::other;
      r.bytes.clear();
      break;
    }
    if (n == 0) break;
    // Inserted in front of the trailing room, so the after zero bytes stay last.
    if (full) r.bytes.insert(r.bytes.begin() + static_cast<ptrdiff_t>(before + have), extra, extra + n);
    have += static_cast<size_t>(n);
  }
  // A file that shrank meanwhile: what was read, then the room behind it.
  if (r.ok() && have < expected)
    r.bytes.erase(r.bytes.begin() + static_cast<ptrdiff_t>(before + have),
                  r.bytes.begin() + static_cast<ptrdiff_t>(before + expected));
  close(fd);
  return r;
}

bool writeWholeFile(std::string_view name, std::span<const uint8_t> bytes, bool* opened) {
  std::string path = hostPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as a failure, or the loop might never end.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // close can report a write error that was delayed until then, so its result counts too.
  if (close(fd) != 0) ok = false;
  return ok;
}

int64_t fileLength(std::string_view name) {
  struct stat st;
  if (stat(hostPath(name).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool isRegularFile(std::string_view name) {
  struct stat st;
  return stat(hostPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool deleteFile(std::string_view name) { return unlink(hostPath(name).c_str()) == 0; }

bool makeExecutable(std::string_view name) {
  std::string path = hostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // The umask can only be read by setting it; the second call puts the old one back.
  mode_t mask = umask(0);
  umask(mask);
  // With umask 022 a mode of 0644 becomes 0755; with 077, 0600 becomes 0700.
  mode_t mode = (st.st_mode & 07777) | S_IRWXU | (0111 & ~mask);
  return chmod(path.c_str(), mode) == 0;
}

std::string fullPath(std::string_view name) {
  std::string path = hostPath(name);
  // Given a null buffer, realpath allocates the result, which must be freed after the copy.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string r = real;
  std::free(real);
  return r;
}

}  // namespace qel
