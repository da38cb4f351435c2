// Reading the file whole: its length first (as Lock/Examine gives it), then
// a cleared buffer four bytes longer than the file, then the bytes.
#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "hunkview.h"

namespace hunkview {

namespace {

// Larger files could not be addressed by the 32-bit offsets of a hunk file
// or of the listing.
constexpr int64_t maxFileLength = 0x7ffffff0;

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

int64_t fileLength(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  // A directory cannot be opened as a file; a device or pipe has no length.
  if (S_ISDIR(info.st_mode)) return -1;
  if (!S_ISREG(info.st_mode)) return 0;
  return static_cast<int64_t>(info.st_size);
}

std::vector<uint8_t> loadFile(const std::string& path, size_t& length) {
  int64_t size = fileLength(path);
  if (size == 0) raise(makeId("FLEN"));
  if (size > maxFileLength) raise(makeId("MEM"));
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(static_cast<size_t>(size < 0 ? 0 : size) + 4, 0);
  } catch (const std::bad_alloc&) {
    raise(makeId("MEM"));
  }
  FileCloser file{size < 0 ? nullptr : std::fopen(path.c_str(), "rb")};
  if (!file.file) raise(makeId("OPEN"));
  length = static_cast<size_t>(size);
  if (std::fread(buffer.data(), 1, length, file.file) != length) raise(makeId("READ"));
  return buffer;
}

}  // namespace hunkview
