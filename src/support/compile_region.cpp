#include "support/compile_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "support/exception_id.h"
#include "support/region_ptr.h"
#include "support/reports.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QEL_REGION_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QEL_REGION_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
// Under AddressSanitizer every block is followed by bytes nobody may touch,
// so that an overrun of one record is caught instead of landing in the next.
constexpr size_t kRedZone = 32;
#else
#define QEL_REGION_POISON(p, n) ((void)(p), (void)(n))
#define QEL_REGION_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr size_t kRedZone = 0;
#endif

namespace qel {

namespace {

constexpr uintptr_t kLimit = uintptr_t{1} << 31;
// The end of the range that is never reset (a whole number of pages).
constexpr size_t kLastingPart = 1024 * 1024;

struct Region {
  uint8_t* base = nullptr;
  size_t size = 0;
  size_t used = 0;     // bytes handed out since the start or the last reset
  size_t lasting = 0;  // bytes of the lasting part handed out
  bool tried = false;
};

Region region;

size_t pageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// One mapping at exactly `at`, or none.
uint8_t* mapAt(uintptr_t at, size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#ifdef MAP_FIXED_NOREPLACE
  flags |= MAP_FIXED_NOREPLACE;
#endif
  void* p = mmap(reinterpret_cast<void*>(at), size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(p) != at) {
    // A kernel that takes the address as a mere hint put it elsewhere.
    munmap(p, size);
    return nullptr;
  }
  return static_cast<uint8_t*>(p);
}

// The largest free range it finds below 2 GB, from 1.5 GB down to 64 MB:
// other tenants of the low addresses (a debugger's or an emulator's own
// code) take part of it in some processes.
void reserve() {
  region.tried = true;
  const uintptr_t starts[] = {0x10000000, 0x20000000, 0x01000000};
  for (size_t size = size_t{0x60000000}; size >= size_t{0x4000000}; size /= 2) {
    for (uintptr_t at : starts) {
      if (at + size > kLimit) continue;
      if (uint8_t* p = mapAt(at, size)) {
        region.base = p;
        region.size = size;
        return;
      }
    }
  }
}

// Gives the whole pages inside [p, p + bytes) back to the system.
void dropPages(uint8_t* p, size_t bytes) {
  const uintptr_t page = pageSize();
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

void* regionTake(size_t bytes, size_t align) {
  if (!region.tried) reserve();
  if (!region.base) Raise(makeId("MEM"));
  if (align == 0 || (align & (align - 1)) || align > pageSize()) align = 16;
  if (kRedZone && align < 8) align = 8;  // the sanitizer marks whole 8-byte granules
  const size_t start = (region.used + align - 1) & ~(align - 1);
  const size_t room = region.size - kLastingPart;
  if (start > room || bytes > room - start || kRedZone > room - start - bytes) Raise(makeId("MEM"));
  uint8_t* p = region.base + start;
  region.used = start + bytes + kRedZone;
  QEL_REGION_UNPOISON(p, bytes);
  QEL_REGION_POISON(p + bytes, kRedZone);
  return p;
}

void* regionTakeLasting(size_t bytes, size_t align) {
  if (!region.tried) reserve();
  if (!region.base) throw std::bad_alloc();
  if (align == 0 || (align & (align - 1)) || align > pageSize()) align = 16;
  const size_t start = (region.lasting + align - 1) & ~(align - 1);
  if (start > kLastingPart || bytes > kLastingPart - start) throw std::bad_alloc();
  region.lasting = start + bytes;
  return region.base + (region.size - kLastingPart) + start;
}

void regionDrop(void* p, size_t bytes) {
  if (!p || !bytes) return;
  dropPages(static_cast<uint8_t*>(p), bytes);
  QEL_REGION_POISON(p, bytes);
}

void regionReset() {
  if (!region.base || !region.used) return;
  // Everything handed out reads as zero again before it is handed out anew.
  const size_t page = pageSize();
  madvise(region.base, (region.used + page - 1) & ~(page - 1), MADV_DONTNEED);
  QEL_REGION_POISON(region.base, region.used);
  region.used = 0;
}

void regionPtrOutside() { reportInternalError("record reference outside the compile region"); }

bool inRegion(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return region.base && b >= region.base && b < region.base + region.size;
}

}  // namespace qel
