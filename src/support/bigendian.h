// Big-endian fields and streams.
//
// Every file qel reads or writes (modules, hunk files, ELF, run-time units)
// is big-endian; the host is little-endian. Bytes are only ever read and
// written through these helpers, never by casting a buffer to a wider type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace qel {

inline uint16_t getBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t getBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline int16_t getBeS16(const uint8_t* p) { return static_cast<int16_t>(getBe16(p)); }
inline int32_t getBeS32(const uint8_t* p) { return static_cast<int32_t>(getBe32(p)); }

inline void putBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void putBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A big-endian field inside a fixed record. Layout-compatible with the bytes
// on file, so records of them can be copied with memcpy.
template <typename T>
class BigEndian {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  uint8_t bytes_[sizeof(T)] = {};

 public:
  BigEndian() = default;
  BigEndian(T v) { *this = v; }  // NOLINT: implicit by design, like an integer
  BigEndian& operator=(T v) {
    if constexpr (sizeof(T) == 2)
      putBe16(bytes_, static_cast<uint16_t>(v));
    else
      putBe32(bytes_, static_cast<uint32_t>(v));
    return *this;
  }
  operator T() const {  // NOLINT
    if constexpr (sizeof(T) == 2)
      return static_cast<T>(getBe16(bytes_));
    else
      return static_cast<T>(getBe32(bytes_));
  }
};

using be16 = BigEndian<uint16_t>;
using be32 = BigEndian<uint32_t>;
using bes16 = BigEndian<int16_t>;
using bes32 = BigEndian<int32_t>;
static_assert(sizeof(be16) == 2 && sizeof(be32) == 4);

// An append-only big-endian byte stream.
class ByteWriter {
 public:
  std::vector<uint8_t> data;

  size_t size() const { return data.size(); }
  void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void bytes(std::span<const uint8_t> s) { data.insert(data.end(), s.begin(), s.end()); }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  void zeros(size_t n) { data.insert(data.end(), n, 0); }
  void align4() {
    while (data.size() % 4) data.push_back(0);
  }
  void patch32(size_t at, uint32_t v) { putBe32(&data.at(at + 3) - 3, v); }
  void patch16(size_t at, uint32_t v) { putBe16(&data.at(at + 1) - 1, v); }
};

// A bounds-checked big-endian reader over bytes that came from outside.
// Every read reports failure instead of reading past the end.
class ByteReader {
 public:
  ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  explicit ByteReader(std::span<const uint8_t> s) : p_(s.data()), n_(s.size()) {}

  size_t size() const { return n_; }
  size_t pos() const { return pos_; }
  size_t left() const { return n_ - pos_; }
  bool seek(size_t at) {
    if (at > n_) return false;
    pos_ = at;
    return true;
  }
  bool has(size_t bytes) const { return bytes <= n_ - pos_; }
  bool u8(uint32_t& v) {
    if (!has(1)) return false;
    v = p_[pos_++];
    return true;
  }
  bool u16(uint32_t& v) {
    if (!has(2)) return false;
    v = getBe16(p_ + pos_);
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (!has(4)) return false;
    v = getBe32(p_ + pos_);
    pos_ += 4;
    return true;
  }
  bool skip(size_t bytes) {
    if (!has(bytes)) return false;
    pos_ += bytes;
    return true;
  }
  const uint8_t* at() const { return p_ + pos_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

}  // namespace qel
