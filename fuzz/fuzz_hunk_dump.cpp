// Fuzz target: a hunk file listed by hunkview's dump, with DIS, the way
// hunkview holds a loaded file (four cleared bytes behind it). The listing
// goes to /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "fuzz_entry.h"
#include "hunkview.h"

namespace {

bool quietStdout() {
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = quietStdout();
  (void)quiet;
  if (size == 0) return 0;
  std::vector<uint8_t> buffer(size + 4, 0);
  std::memcpy(buffer.data(), data, size);
  using namespace hunkview;
  try {
    viewer.reset();
    viewer.dis = true;
    viewer.buffer = buffer.data();
    viewer.length = size;
    size_t position = 0;
    do position = dumpHunk(position);
    while (position != 0);
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  std::fflush(stdout);
  return 0;
}
