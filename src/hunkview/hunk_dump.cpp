// The hunk dump: one hunk per call of `dumpHunk`, from its id longword to
// the position of the next id.
//
// Every number in a hunk file is a big-endian longword. The file sits in a
// buffer with four zero bytes behind it, so the id after the last hunk may
// be read from there and reads as 0 ("done."). Everything else a hunk holds
// must lie inside the file: each count is checked against the bytes that
// are left before the longwords it counts are read, and a hunk that runs
// past the end stops the dump with "TRNC".
#include "hunkview.h"

namespace hunkview {

ViewerState viewer;
volatile std::sig_atomic_t breakSignal = 0;

bool ctrlC() { return breakSignal != 0; }

namespace {

// The low 30 bits of a size; the top two carry the memory type.
constexpr uint32_t sizeMask = 0x3fffffff;

void need(size_t position, uint64_t bytes) {
  if (position > viewer.length || bytes > viewer.length - position) raise(makeId("TRNC"));
}

uint32_t longAt(size_t position) {
  need(position, 4);
  return getBe32(viewer.buffer + position);
}

// A NUL-padded name of `longs` longwords; a name that fills them all ends
// with its last longword.
std::string nameAt(size_t position, uint32_t longs) {
  uint64_t bytes = uint64_t{4} * longs;
  need(position, bytes);
  const char* begin = reinterpret_cast<const char*>(viewer.buffer + position);
  size_t length = 0;
  while (length < bytes && begin[length] != '\0') ++length;
  return std::string(begin, length);
}

bool printable(uint8_t c) { return c >= 32 && c <= 127; }

// The longwords of a code hunk, disassembled; the plain code hunk also shows
// each offset in decimal. False when Ctrl-C ends the dump.
bool dumpCodeWords(size_t position, uint32_t count, bool withDecimalOffset) {
  char text[disasmTextSize];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = viewer.buffer + position + size_t{4} * i;
    uint32_t offset = 4 * i;
    uint32_t word = getBe32(p);
    disassemblePpc(offset, word, text);
    if (withDecimalOffset)
      printF("L%07.7lx: %-24.24s [%08.8lx] '%lc%lc%lc%lc' (%ld\n",
             {offset, text, word, printableChar0(p), printableChar1(p), printableChar2(p),
              printableChar3(p), offset});
    else
      printF("L%07.7lx: %-24.24s [%08.8lx] '%lc%lc%lc%lc'\n",
             {offset, text, word, printableChar0(p), printableChar1(p), printableChar2(p),
              printableChar3(p)});
    if (ctrlC()) return false;
  }
  return true;
}

// HUNK_CODE, HUNK_PPC_CODE, HUNK_DATA: n, then n longwords.
size_t dumpContents(size_t position, uint32_t id) {
  uint32_t n = longAt(position);
  position += 4;
  uint32_t count = n & sizeMask;
  const char* title = id == HUNK_CODE ? "HUNK_CODE\n" : id == HUNK_DATA ? "HUNK_DATA\n" : "HUNK_PPC_CODE\n";
  printF(title);
  printF("   size: %ld bytes\n", {4 * n});
  need(position, uint64_t{4} * count);
  if (viewer.dis) {
    if (id == HUNK_DATA) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = viewer.buffer + position + size_t{4} * i;
        printF("L%07.7lx: $%8.8lx '%lc%lc%lc%lc'\n",
               {4 * i, getBe32(p), printableChar0(p), printableChar1(p), printableChar2(p),
                printableChar3(p)});
        if (ctrlC()) return 0;
      }
    } else if (!dumpCodeWords(position, count, id == HUNK_CODE)) {
      return 0;
    }
  }
  return position + size_t{4} * count;
}

// A relocation is broken when it cannot name a whole longword of its hunk:
// bit 31 set, a hunk the header does not list, or fewer than four bytes of
// the hunk left at the offset.
bool brokenOffset(uint32_t hunk, uint32_t offset) {
  if (offset & 0x80000000u) return true;
  if (!viewer.haveSizeTable) return false;
  if (hunk >= viewer.tableSize) return true;
  uint32_t sizeLongs = getBe32(viewer.buffer + viewer.sizeTable + size_t{4} * hunk) & sizeMask;
  return uint64_t{offset} + 4 > uint64_t{4} * sizeLongs;
}

// HUNK_RELOC32: groups {n, hunk number, n offsets}, ended by n = 0.
size_t dumpReloc32(size_t position) {
  printF("HUNK_(ABS)RELOC32\n");
  for (;;) {
    uint32_t n = longAt(position);
    position += 4;
    if (n == 0) return position;
    uint32_t hunk = longAt(position);
    position += 4;
    printF("   %ld entrys to hunk %ld\n", {n, hunk});
    need(position, uint64_t{4} * n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t offset = getBe32(viewer.buffer + position + size_t{4} * i);
      if (brokenOffset(hunk, offset))
        printF("   broken offset $%lx\n", {offset});
      else if (viewer.dis)
        printF("      $%lx\n", {offset});
    }
    position += size_t{4} * n;
  }
}

const char* extLabel(uint32_t type) {
  switch (type) {
    case 0: return "   SYMB     ";
    case 1: return "   DEF      ";
    case 2: return "   ABS      ";
    case 129: return "   REF32    ";
    case 131: return "   REF16    ";
    case 133: return "   DEXT32   ";
    case 134: return "   DEXT16   ";
    case 136: return "   RELREF32 ";
    default: return "   ???      ";
  }
}

// HUNK_EXT: symbols {type << 24 | name longwords, name, value or references},
// ended by a 0 longword. Types 0, 1 and 2 define; all others refer.
size_t dumpExt(size_t position) {
  printF("HUNK_EXT\n");
  for (;;) {
    uint32_t head = longAt(position);
    position += 4;
    if (head == 0) return position;
    uint32_t type = head >> 24;
    uint32_t nameLongs = head & 0xff;
    std::string name = nameAt(position, nameLongs);
    position += size_t{4} * nameLongs;
    // The longword after the name is read first, so that a broken symbol
    // leaves no half line.
    uint32_t valueOrRefs = longAt(position);
    position += 4;
    printF(extLabel(type));
    printF("%-20.20s ", {name});
    if (type <= 2) {
      printF("\n");  // the value is not shown
    } else {
      uint32_t refs = valueOrRefs;
      printF("(%ld references)\n", {refs});
      need(position, uint64_t{4} * refs);
      if (viewer.dis)
        for (uint32_t i = 0; i < refs; ++i)
          printF("                                 $%lx\n",
                 {getBe32(viewer.buffer + position + size_t{4} * i)});
      position += size_t{4} * refs;
    }
    if (ctrlC()) return 0;
  }
}

// HUNK_SYMBOL: symbols {n, n longwords of name, value}, ended by n = 0.
size_t dumpSymbol(size_t position) {
  printF("HUNK_SYMBOL\n");
  for (;;) {
    uint32_t n = longAt(position);
    position += 4;
    if (n == 0) return position;
    std::string name = nameAt(position, n);
    position += size_t{4} * n;
    uint32_t value = longAt(position);
    position += 4;
    printF("   %s : ", {name});
    printF("   $%lx\n", {value});
  }
}

size_t dumpDebug(size_t position) {
  printF("HUNK_DEBUG\n");
  uint32_t n = longAt(position);
  position += 4;
  printF("   size: %ld bytes\n", {4 * n});
  need(position, uint64_t{4} * n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = viewer.buffer + position + size_t{4} * i;
    if (viewer.dis)
      printF("   $%08.8lx '%lc%lc%lc%lc'\n", {getBe32(p), printableChar0(p), printableChar1(p),
                                              printableChar2(p), printableChar3(p)});
    if (ctrlC()) return 0;
  }
  return position + size_t{4} * n;
}

// HUNK_HEADER: names ended by 0; table size T, first and last hunk; T sizes.
size_t dumpHeader(size_t position) {
  printF("HUNK_HEADER\n");
  for (uint32_t index = 0;; ++index) {
    uint32_t n = longAt(position);
    position += 4;
    if (n == 0) break;
    std::string name = nameAt(position, n);
    position += size_t{4} * n;
    printF("   hunk %ld '%s'\n", {index, name});
  }
  uint32_t tableSize = longAt(position);
  uint32_t first = longAt(position + 4);
  uint32_t last = longAt(position + 8);
  position += 12;
  printF("   nr of hunks: %ld (%ld-%ld)\n", {tableSize, first, last});
  need(position, uint64_t{4} * tableSize);
  viewer.haveSizeTable = true;
  viewer.sizeTable = position;
  viewer.tableSize = tableSize;
  for (uint32_t i = 0; i < tableSize; ++i)
    printF("   hunk %ld size: %ld bytes\n", {i, 4 * getBe32(viewer.buffer + position + size_t{4} * i)});
  return position + size_t{4} * tableSize;
}

}  // namespace

char printableChar0(const uint8_t* p) { return printable(p[0]) ? static_cast<char>(p[0]) : '.'; }
char printableChar1(const uint8_t* p) { return printable(p[1]) ? static_cast<char>(p[1]) : '.'; }
char printableChar2(const uint8_t* p) { return printable(p[2]) ? static_cast<char>(p[2]) : '.'; }
char printableChar3(const uint8_t* p) { return printable(p[3]) ? static_cast<char>(p[3]) : '.'; }

size_t dumpHunk(size_t position) {
  // Positions never pass the end of the file, so the id lies in the buffer.
  if (position > viewer.length) raise(makeId("TRNC"));
  uint32_t id = getBe32(viewer.buffer + position);
  position += 4;
  switch (id) {
    case HUNK_UNIT:
    case HUNK_NAME: {
      uint32_t n = longAt(position);
      std::string name = nameAt(position + 4, n);
      printF(id == HUNK_UNIT ? "HUNK_UNIT %s\n" : "HUNK_NAME %s\n", {name});
      return position + 4 + size_t{4} * n;
    }
    case HUNK_CODE:
    case HUNK_DATA:
    case HUNK_PPC_CODE:
      return dumpContents(position, id);
    case HUNK_BSS: {
      uint32_t n = longAt(position);
      printF("HUNK_BSS\n   size: %ld bytes\n", {4 * n});
      return position + 4;
    }
    case HUNK_RELOC32:
      return dumpReloc32(position);
    case HUNK_EXT:
      return dumpExt(position);
    case HUNK_SYMBOL:
      return dumpSymbol(position);
    case HUNK_DEBUG:
      return dumpDebug(position);
    case HUNK_END:
      printF("HUNK_END\n");
      return position;
    case HUNK_HEADER:
      return dumpHeader(position);
    case 0:
      printF("done.\n");
      return 0;
    default:
      // Relocation forms and overlays this viewer does not read: the dump
      // ends without a word.
      if (id == HUNK_RELOC16 || id == HUNK_RELOC8 || id == HUNK_OVERLAY || id == HUNK_BREAK ||
          (id >= 1016 && id <= 1022))
        return 0;
      printF("HUNK_unknown! ID: $%lx\n", {id});
      return 0;
  }
}

}  // namespace hunkview
