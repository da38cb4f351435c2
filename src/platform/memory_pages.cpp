// Resident pages made ahead of the writing that needs them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform.h"

namespace qel {

// Makes pages resident ahead of writes. A caller of populateAhead passes the returned mark back as
// ready; the result of madvise is ignored, so where it fails the pages simply fault in when
// written.
void populatePages(void* p, size_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  if (!p || !bytes) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Widens the range to whole pages, as madvise needs an aligned start.
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

size_t populateAhead(void* base, size_t at, size_t ready, size_t end) {
  constexpr size_t kStep = 64 * 1024;
  // With ready at 65536, nothing happens until at reaches 32768.
  if (at + kStep / 2 < ready) return ready;
  const size_t from = std::max(at, ready);
  const size_t to = std::min(from + kStep, end);
  if (to > from) populatePages(static_cast<uint8_t*>(base) + from, to - from);
  // The mark never moves back, even when end lies below ready.
  return std::max(to, ready);
}

}  // namespace qel
