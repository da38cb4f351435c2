// scanadosobject: finds the code of a run-time unit by walking its hunks.
#include "runtime/runtime_units.h"

#include "link/hunk_format.h"
#include "support/bigendian.h"
#include "support/reports.h"

namespace qel {

namespace {

[[noreturn]] void badUnit(const char* what) { reportInternalError(what); }

// Reads a longword; the end of the bytes inside a hunk is a malformed unit.
uint32_t next(ByteReader& r) {
  uint32_t v = 0;
  if (!r.u32(v)) badUnit(" scanadosobject: t");
  return v;
}

void skipLongs(ByteReader& r, uint32_t n) {
  if (n > r.left() / 4) badUnit(" scanadosobject: t");
  r.skip(size_t{n} * 4);
}

}  // namespace

UnitCode scanadosobject(std::span<const uint8_t> unit) {
  ByteReader r(unit);
  UnitCode found;
  bool haveCode = false;
  // The units are ended by a zero word; the end of the bytes ends the scan
  // the same way, so that a cut unit cannot run past its storage.
  while (r.has(4)) {
    uint32_t id = next(r);
    if (id == 0 || id == HUNK_END) break;
    switch (id) {
      case HUNK_CODE: {
        uint32_t n = next(r);
        if (n > r.left() / 4) badUnit(" scanadosobject: t");
        found.code = r.at();
        found.longs = n;
        haveCode = true;
        skipLongs(r, n);
        break;
      }
      case HUNK_RELOC32:
        for (uint32_t count; (count = next(r)) != 0;) {
          next(r);  // hunk number: the offsets stay offsets from the code start
          skipLongs(r, count);
        }
        break;
      case HUNK_NAME:
      case HUNK_UNIT:
        skipLongs(r, next(r));
        break;
      case HUNK_SYMBOL:
      case HUNK_EXT:
        for (uint32_t w; (w = next(r)) != 0;) skipLongs(r, (w & 255) + 1);
        break;
      default:
        badUnit(" scanadosobject: t");
    }
  }
  if (!haveCode) badUnit(" scanadosobject: l");
  return found;
}

}  // namespace qel
