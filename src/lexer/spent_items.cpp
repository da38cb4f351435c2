// Pages of the source text and of the item buffer that the compile has
// left behind.
//
// The tokeniser reads the source once, front to back, and code generation
// walks the item buffer once the same way, never going back into a
// procedure it has finished: what lies behind them is dead. Giving those
// pages back lets what comes next reuse the memory instead of touching more.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "lexer/lexer.h"
#include "platform/platform.h"
#include "support/state.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace qel {

void releaseSpentItems(const Item* upTo) {
  LexState& ls = lexState;
  Item* begin = ls.itemStore.data();
  if (!begin || upTo <= begin + ls.spentItems || upTo > begin + ls.itemStore.size()) return;
#if defined(__SANITIZE_ADDRESS__)
  // Every item before upTo is marked unreadable, so that a later read of
  // one is caught instead of finding a zero page.
  ASAN_POISON_MEMORY_REGION(begin + ls.spentItems,
                            static_cast<size_t>(upTo - (begin + ls.spentItems)) * sizeof(Item));
  ls.spentItems = static_cast<size_t>(upTo - begin);
#else
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole pages only, each lying entirely inside the spent part.
  uintptr_t from = (reinterpret_cast<uintptr_t>(begin + ls.spentItems) + page - 1) & ~(page - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(upTo) & ~(page - 1);
  // Small steps are gathered until they make a run worth a system call.
  if (to <= from || to - from < 16 * page) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  ls.spentItems = (to - reinterpret_cast<uintptr_t>(begin)) / sizeof(Item);
#endif
}

void prepareItemRoom() {
  LexState& ls = lexState;
  Item* begin = ls.itemStore.data();
  if (!begin || !ls.itemPtr) return;
  const size_t at = static_cast<size_t>(ls.itemPtr - begin) * sizeof(Item);
  ls.itemBytesResident = populateAhead(begin, at, ls.itemBytesResident, ls.itemStore.capacity() * sizeof(Item));
}

void releaseSpentSourceNow(const char* upTo) {
  LexState& ls = lexState;
  const char* from = ls.spentSource;
  if (!from || upTo <= from) return;
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(from, static_cast<size_t>(upTo - from));
  ls.spentSource = upTo;
#else
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  uintptr_t last = reinterpret_cast<uintptr_t>(upTo) & ~(page - 1);
  if (last <= first || last - first < 16 * page) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  ls.spentSource = reinterpret_cast<const char*>(last);
#endif
}

}  // namespace qel
