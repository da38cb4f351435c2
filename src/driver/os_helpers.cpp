// Small wrappers of the operating system for the rest of the compiler.
#include "driver/driver.h"

namespace qel {

namespace {

// Both writers swallow every failure: the caller turns a 0 into "WRIT" with
// the path it knows.
int32_t writeWhole(std::span<const uint8_t> buffer, std::string_view path, bool executable) {
  try {
    bool opened = false;
    bool written = writeWholeFile(path, buffer, &opened);
    // A file this run opened for writing is its own output, whatever it
    // held before and however far the write got; one that failed to open
    // is untouched and stays the user's.
    if (opened) runFiles.noteWritten(path);
    if (!written) return 0;
    if (executable && !makeExecutable(path)) return 0;
    return static_cast<int32_t>(buffer.size());
  } catch (...) {
    return 0;
  }
}

}  // namespace

int32_t writeExecutable(std::span<const uint8_t> buffer, std::string_view path) {
  return writeWhole(buffer, path, true);
}

int32_t writeFile(std::span<const uint8_t> buffer, std::string_view path) {
  return writeWhole(buffer, path, false);
}

// An IEEE single is sign:1 exponent:8 fraction:23; a double is sign:1
// exponent:11 fraction:52. Normal values move the exponent from bias 127 to
// bias 1023 and shift the fraction left by 29; subnormal singles become
// normal doubles; infinities and NaNs keep an all-ones exponent and their
// fraction bits as they are.
DoubleWords singleToDouble(uint32_t bits) {
  uint64_t sign = uint64_t{bits >> 31} << 63;
  uint32_t exponent = (bits >> 23) & 0xff;
  uint64_t fraction = bits & 0x7fffff;
  uint64_t d;
  if (exponent == 0xff) {
    d = sign | (uint64_t{0x7ff} << 52) | (fraction << 29);
  } else if (exponent == 0) {
    if (fraction == 0) {
      d = sign;
    } else {
      int e = -126;
      while (!(fraction & 0x800000)) {
        fraction <<= 1;
        --e;
      }
      fraction &= 0x7fffff;
      d = sign | (uint64_t(e + 1023) << 52) | (fraction << 29);
    }
  } else {
    d = sign | (uint64_t(int(exponent) - 127 + 1023) << 52) | (fraction << 29);
  }
  return {static_cast<uint32_t>(d >> 32), static_cast<uint32_t>(d)};
}

int64_t nowSeconds() {
  DateStamp ds = dateStampNow();
  return int64_t{ds.days} * 86400 + int64_t{ds.minute} * 60 + ds.tick / 50;
}

}  // namespace qel
