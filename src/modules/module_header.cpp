// The module header: field access, the header-size rule and return kinds.
#include <algorithm>

#include "modules/modules.h"

namespace qel {

// Reads and writes header fields directly in the image bytes, names the sections, and packs return
// kinds into a byte. The functions that read single fields first check that the image is long
// enough and otherwise give 0 or a failure. Setting and testing the checksum both go through
// moduleChecksum, so they follow one rule.
const char* sectionName(SectionId id) {
  switch (id) {
    case SectionId::Strings: return "StringSection";
    case SectionId::Macros: return "MacroSection";
    case SectionId::Libraries: return "LibrarySection";
    case SectionId::Consts: return "ConstSection";
    case SectionId::Procs: return "ProcSection";
    case SectionId::Objects: return "ObjectSection";
    case SectionId::ModuleRefs: return "ModuleRefSection";
    case SectionId::Code: return "CodeSection";
    case SectionId::BuiltinRefs: return "BuiltinRefSection";
    case SectionId::GlobalRefs: return "GlobalRefSection";
    case SectionId::DataRefs: return "DataRefSection";
    case SectionId::Globals: return "GlobalSection";
    case SectionId::GlobInit: return "GlobInitSection";
    case SectionId::Reloc32: return "Reloc32Section";
    case SectionId::LineDebug: return "LineDebugSection";
    case SectionId::VarDebug: return "VarDebugSection";
    case SectionId::InitCode: return "InitCodeSection";
    case SectionId::GlobalTypes: return "GlobalTypeSection";
  }
  return "?";
}

ModuleHeader readModuleHeader(std::span<const uint8_t> image) {
  // Every field default-initialises to zero bytes; copy what the image has.
  ModuleHeader h{};
  // The smaller size bounds both sides: no read past a short image, no write past the struct.
  std::memcpy(static_cast<void*>(&h), image.data(), std::min(image.size(), sizeof h));
  return h;
}

// The value of a section id is the byte position of its offset field in the header. 0 means the
// section is absent or the image too short to tell; 0x14 bytes are needed to read the header size
// at 0x12.
uint32_t sectionOffset(std::span<const uint8_t> image, SectionId id) {
  uint32_t field = static_cast<uint32_t>(id);
  if (image.size() < field + 4 || image.size() < 0x14) return 0;
  // Older modules end their header before the two last fields.
  if ((id == SectionId::InitCode || id == SectionId::GlobalTypes) &&
      getBeS16(image.data() + 0x12) < static_cast<int16_t>(moduleHeaderSize))
    return 0;
  return getBe32(image.data() + field);
}

uint32_t headerExtensionNonZero(std::span<const uint8_t> image) {
  if (image.size() < 0x14) return 0;
  int32_t size = getBeS16(image.data() + 0x12);
  uint32_t n = 0;
  // Stops at the stated header size or at the end of the image, whichever comes first; a negative
  // size counts nothing.
  for (int32_t at = moduleHeaderSize; at + 4 <= size && static_cast<size_t>(at) + 4 <= image.size(); at += 4)
    if (getBe32(image.data() + at) != 0) ++n;
  return n;
}

uint32_t moduleChecksum(std::span<const uint8_t> image) {
  if (image.size() < 0x38) return 0;
  // The count is an arithmetic shift of a signed difference: a total size
  // below 0x2C sums nothing.
  int64_t longs = (static_cast<int64_t>(getBe32(image.data() + 0x34)) - moduleChecksumStart) >> 2;
  int64_t avail = (static_cast<int64_t>(image.size()) - moduleChecksumStart) >> 2;
  // A stated size beyond the image is cut to the bytes there are. A total size of 0x3C gives (0x3C
  // - 0x2C) >> 2 = 4 longwords.
  longs = std::min(longs, avail);
  uint32_t sum = 0;
  for (int64_t i = 0; i < longs; ++i) sum += getBe32(image.data() + moduleChecksumStart + 4 * i);
  return sum;
}

// Call it last: a later change to the summed bytes or the total size at 0x34 makes the stored sum
// wrong. The sum starts after the field at 0x28, so storing it doesn't alter it.
void setModuleChecksum(std::span<uint8_t> image) {
  if (image.size() < 0x38) return;
  putBe32(image.data() + 0x28, moduleChecksum(image));
}

int moduleChecksumBad(std::span<const uint8_t> image) {
  if (image.size() < 0x38) return -1;
  return getBe32(image.data() + 0x28) == moduleChecksum(image) ? 0 : -1;
}

// Two bits per kind, the first kind lowest: {1, 2, 0, 0} gives 1 | 2 << 2 = 9.
uint8_t packReturnKinds(const std::array<ReturnKind, 4>& kinds) {
  uint8_t code = 0;
  for (int i = 0; i < 4; ++i) code |= static_cast<uint8_t>((static_cast<uint8_t>(kinds[i]) & 3) << (2 * i));
  return code;
}

std::array<ReturnKind, 4> unpackReturnKinds(uint8_t code) {
  std::array<ReturnKind, 4> kinds{};
  for (int i = 0; i < 4; ++i) kinds[i] = static_cast<ReturnKind>((code >> (2 * i)) & 3);
  return kinds;
}

}  // namespace qel
