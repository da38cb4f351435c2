// A reference between records held in 32 bits.
//
// Records live in the compile region below 2 GB (support/compile_region.h),
// so a pointer to one fits 32 bits; the many small records that point to
// each other take half the memory this way. It converts to and from a plain
// pointer; a pointer outside the low 4 GB is refused as an internal error.
#pragma once
#include <cstdint>

namespace qel {

[[noreturn]] void regionPtrOutside();

template <typename T>
class RegionPtr {
 public:
  RegionPtr() = default;
  RegionPtr(T* p) : v_(narrow(p)) {}
  RegionPtr& operator=(T* p) {
    v_ = narrow(p);
    return *this;
  }
  operator T*() const { return get(); }
  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(v_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  static uint32_t narrow(T* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    if (a > UINT32_MAX) regionPtrOutside();
    return static_cast<uint32_t>(a);
  }
  uint32_t v_;
};

}  // namespace qel
