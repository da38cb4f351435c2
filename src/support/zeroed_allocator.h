// An allocator whose fresh memory reads as zero without being written.
//
// Large blocks are mapped from the system and small ones come from calloc;
// an element that is value-initialised is left as the block gives it, so a
// large buffer sized up front costs resident memory only for the part that
// is written, and its pages go back to the system as soon as it is freed
// (a freed heap block would stay resident for later heap use). It fits buffers that only ever
// grow (or are emptied and given back whole): memory a container once
// wrote and then gave up is not cleared again.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace qel {

template <typename T>
struct ZeroedAllocator {
  using value_type = T;

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (mapped(n)) {
      void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (mapped(n))
      munmap(p, n * sizeof(T));
    else
      std::free(p);
  }

  // A value-initialised element is all zero bytes: calloc has made it.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  // Under AddressSanitizer every block comes from calloc, where the
  // sanitizer guards its ends.
  static bool mapped(size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    (void)n;
    return false;
#else
    return n * sizeof(T) >= 256 * 1024;
#endif
  }

  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

}  // namespace qel
