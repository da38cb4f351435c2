// The translator of older-format modules.
//
// An older module begins with the longword "EMOD" and is then a run of
// sections, each an s16 id and a body whose layout depends on the id and on
// the module's format version (the version field of its information
// section; 0 until one is read). It holds 68k code only. The translator
// turns the whole file into one current-format image in two passes:
//
//   sizing   walks every section, measures what it will become, collects
//            the run-time calls and the uses of named globals, and turns
//            each run-time call site into a BSR.L whose operand the linker
//            patches;
//   writing  walks again with the version the sizing pass ended with and
//            lays the sections out: the header, the BuiltinRefSection, the
//            GlobalRefSection, then one section per older section in the
//            older order (all constants in one ConstSection and all objects
//            in one ObjectSection, where the first of their kind occurs),
//            and the StringSection at the offset the sizing pass reserved.
//
// The file is outside input. Every length and count is checked against the
// end of the file before it is used ("FORM"); the image is built in growing
// buffers and only then compared with what the sizing pass reserved, so a
// file whose two readings disagree is refused ("TRNS") without a byte
// written outside the image.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "modules/modules.h"
#include "support/format.h"
#include "support/ident_table.h"
#include "support/reports.h"

namespace qel {

namespace {

constexpr exceptionId idFORM = makeId("FORM");
constexpr exceptionId idNIL = makeId("NIL");
constexpr exceptionId idMEM = makeId("MEM");
constexpr exceptionId idTRNS = makeId("TRNS");

// The translation's own failure; it never touches the run's exception state.
struct Refusal {
  exceptionId id;
};
[[noreturn]] void refuse(exceptionId id = idFORM) { throw Refusal{id}; }

enum OldSection : int16_t {
  oldEnd = 0,
  oldConstants = 1,
  oldObject = 2,
  oldCode = 3,
  oldProcs = 4,
  oldInfo = 5,
  oldLibrary = 6,
  oldRelocs = 7,
  oldGlobals = 8,
  oldModuleRefs = 9,
  oldDebug = 10,
  oldMacros = 11,
};

// Room of the header and of 15 section headers before any entry counts.
constexpr uint64_t baseOutput = moduleHeaderSize + 15 * 12;
constexpr int16_t newestOldVersion = 11;
constexpr uint32_t runtimeCallFlag = 0x80000000u;
constexpr uint32_t lastRuntimeIndex = 130;
constexpr uint16_t bsrLong = 0x61FF;  // BSR with a 32-bit displacement
constexpr uint32_t debugBlockMagic = 0x3F1;
constexpr uint8_t libUnusedSlot = 0x10, libEnd = 0xFF;
constexpr int32_t firstVectorOffset = -30, vectorStep = 6;

uint64_t roundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// A bounded big-endian reader over the older file.
class OldReader {
 public:
  explicit OldReader(std::span<const uint8_t> bytes) : b_(bytes) {}

  bool atEnd() const { return pos_ >= b_.size(); }
  size_t pos() const { return pos_; }
  void finish() { pos_ = b_.size(); }

  void need(uint64_t n) const {
    if (n > b_.size() - pos_) refuse();
  }
  uint8_t u8() {
    need(1);
    return b_[pos_++];
  }
  uint8_t peek8() const {
    need(1);
    return b_[pos_];
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint16_t u16() {
    need(2);
    uint16_t v = getBe16(b_.data() + pos_);
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    need(4);
    uint32_t v = getBe32(b_.data() + pos_);
    pos_ += 4;
    return v;
  }
  // The s16 that lies `ahead` bytes beyond the reading position.
  int16_t peekS16(size_t ahead) const {
    need(uint64_t{ahead} + 2);
    return getBeS16(b_.data() + pos_ + ahead);
  }
  void skip(int64_t n) {
    if (n < 0) refuse();
    need(static_cast<uint64_t>(n));
    pos_ += static_cast<size_t>(n);
  }
  std::span<const uint8_t> take(uint64_t n) {
    need(n);
    std::span<const uint8_t> s = b_.subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return s;
  }
  // A counted name field: `length` bytes that hold a NUL-terminated name.
  std::string_view name(int32_t length) {
    if (length <= 0) refuse();
    std::span<const uint8_t> field = take(static_cast<uint64_t>(length));
    const void* nul = std::memchr(field.data(), 0, field.size());
    if (!nul) refuse();
    return {reinterpret_cast<const char*>(field.data()),
            static_cast<size_t>(static_cast<const uint8_t*>(nul) - field.data())};
  }
  // The bytes from `start` up to the reading position.
  std::string_view textFrom(size_t start) const {
    return {reinterpret_cast<const char*>(b_.data() + start), pos_ - start};
  }
  // A NUL-terminated text at the reading position; the NUL is consumed.
  std::string_view text() {
    const uint8_t* start = b_.data() + pos_;
    const void* nul = std::memchr(start, 0, b_.size() - pos_);
    if (!nul) refuse();
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
    pos_ += n + 1;
    return {reinterpret_cast<const char*>(start), n};
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------- older sections

struct OldConst {
  int16_t nameLength;
  std::string_view name;
  int32_t value;
};

// V >= 6: u32 ignored; then {s16 L, u32 value, L bytes name} until L = 0.
std::vector<OldConst> readConstants(OldReader& r, int16_t version) {
  if (version >= 6) r.skip(4);
  std::vector<OldConst> out;
  for (;;) {
    int16_t length = r.s16();
    if (length == 0) break;
    int32_t value = static_cast<int32_t>(r.u32());
    out.push_back({length, r.name(length), value});
  }
  return out;
}

struct OldMember {
  int16_t nameLength;  // negative: a member without a name
  std::string_view name;
  int16_t sizeCode, offset;
  int16_t type;  // 0 untyped, > 0 element size, < 0 typed by an object
  int16_t typeNameLength;
  std::string_view typeName;
  uint16_t elementCount;  // in-place arrays
};

struct OldObject {
  int16_t nameLength;
  std::string_view name;
  std::vector<OldMember> members;
  int16_t size;
  bool hasMethods;
};

// The method block of an object: skipped, its layout only read over.
void skipMethods(OldReader& r) {
  r.skip(4);
  r.skip(r.s16());
  r.skip(4);
  while (r.peekS16(0) != -1) {
    r.skip(4);
    r.skip(r.s16());
    r.skip(2);
    int16_t count = r.s16();
    r.skip(int64_t{count} * 4);
  }
  r.skip(2);
  while (r.peekS16(0) != -1) r.skip(6);
  r.skip(2);
}

OldObject readObject(OldReader& r, int16_t version, bool warn) {
  if (version >= 6) r.skip(4);
  OldObject o{};
  o.nameLength = r.s16();
  r.skip(4);
  o.name = r.name(o.nameLength);
  for (;;) {
    OldMember m{};
    m.nameLength = r.s16();
    if (m.nameLength == 0) break;
    m.sizeCode = r.s16();
    if (m.sizeCode != 0 && m.sizeCode != 1 && m.sizeCode != 2 && m.sizeCode != 4) refuse();
    m.offset = r.s16();
    if (m.nameLength > 0) m.name = r.name(m.nameLength);
    if (version >= 6) {
      m.type = r.s16();
      if (m.type >= 255) refuse();  // 255 is the element byte of an object
      if (m.type < 0) {
        m.typeNameLength = r.s16();
        m.typeName = r.name(m.typeNameLength);
      }
    }
    if (m.type > 0 && m.sizeCode == 0) {
      // An in-place array runs up to the next member, or to the end of the
      // object when it is the last one.
      int16_t nextLength = r.peekS16(0);
      int32_t next = nextLength != 0 ? r.peekS16(4) : r.peekS16(2);
      if (next < m.offset) refuse();
      m.elementCount = static_cast<uint16_t>((next - m.offset) / m.type);
    }
    o.members.push_back(m);
  }
  if (o.members.size() > INT16_MAX) refuse();
  o.size = r.s16();
  if (version >= 7 && r.s16() != 0) {
    o.hasMethods = true;
    if (warn) addWarning("module translator skipping methods for object");
    skipMethods(r);
  }
  return o;
}

struct OldCode {
  size_t at;  // file offset of the first longword
  uint32_t longs;
};

OldCode readCode(OldReader& r) {
  uint32_t n = r.u32();
  OldCode c{r.pos(), n};
  r.skip(int64_t{n} * 4);
  return c;
}

struct OldProc {
  std::string_view name;
  uint32_t codeOffset;
  bool label;
  uint8_t argCount, defaultCount;
  std::vector<int32_t> defaults;
};

// {s16 L, L bytes name, u32 code offset, s16 kind, kind body} until L <= 0.
// An entry of another kind than procedure (1) or label (2) gives nothing,
// and its kind word is read as the next name length.
std::vector<OldProc> readProcs(OldReader& r) {
  std::vector<OldProc> out;
  for (;;) {
    int16_t length = r.s16();
    if (length <= 0) break;
    OldProc p{};
    p.name = r.name(length);
    p.codeOffset = r.u32();
    int16_t kind = r.peekS16(0);
    if (kind == 2) {
      r.skip(2);
      p.label = true;
    } else if (kind == 1) {
      r.skip(2);
      int16_t args = r.s16();
      r.skip(2);
      int16_t defaults = r.s16();
      if (args < 0 || args > UINT8_MAX || defaults < 0 || defaults > args) refuse();
      p.argCount = static_cast<uint8_t>(args);
      p.defaultCount = static_cast<uint8_t>(defaults);
      for (int16_t i = 0; i < defaults; ++i) p.defaults.push_back(static_cast<int32_t>(r.u32()));
      r.skip(r.s16());
    } else {
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

struct OldInfo {
  int16_t osVersion, version;
};

OldInfo readInfo(OldReader& r) {
  OldInfo info{};
  r.skip(4);
  info.osVersion = r.s16();
  r.skip(4 + 2 + 2 + 2);
  info.version = r.s16();
  r.skip(4);
  if (info.version > 10) r.skip(4);
  return info;
}

struct OldSlot {
  std::string_view name;  // empty: an unused slot
  std::vector<uint8_t> regs;
};

struct OldLibrary {
  std::string_view baseName;
  std::vector<OldSlot> slots;
};

// Two NUL-terminated names (the library's, ignored, and its base
// variable's), then slots up to a byte 0xFF or the end of the file: 0x10
// for an unused slot, or a name (bytes above 0x20) followed by 0x10 or by
// one register byte per argument (0-7 D0-D7, 8-15 A0-A7).
OldLibrary readLibrary(OldReader& r) {
  OldLibrary lib;
  r.text();
  lib.baseName = r.text();
  while (!r.atEnd() && r.peek8() != libEnd) {
    OldSlot slot;
    if (r.peek8() == libUnusedSlot) {
      r.skip(1);
    } else {
      size_t start = r.pos();
      while (!r.atEnd() && r.peek8() > 0x20) r.skip(1);
      if (r.pos() == start) refuse();  // neither a slot nor a name
      slot.name = r.textFrom(start);
      if (!r.atEnd() && r.peek8() == libUnusedSlot) {
        r.skip(1);
      } else {
        while (!r.atEnd() && r.peek8() < libUnusedSlot) slot.regs.push_back(r.u8());
      }
      if (slot.regs.size() > UINT8_MAX) refuse();
    }
    lib.slots.push_back(std::move(slot));
  }
  // Every slot must have a vector offset that fits its 16-bit field.
  if (firstVectorOffset - vectorStep * (static_cast<int64_t>(lib.slots.size()) - 1) < INT16_MIN) refuse();
  return lib;
}

// A relocation section: u32 count, then the longwords.
std::vector<uint32_t> readRelocs(OldReader& r) {
  uint32_t n = r.u32();
  r.need(uint64_t{n} * 4);
  std::vector<uint32_t> out(n);
  for (uint32_t& w : out) w = r.u32();
  return out;
}

struct OldGlobal {
  std::string_view name;  // empty: a global of the module itself
  int16_t nameLength;
  std::vector<uint32_t> offsets;
};

std::vector<OldGlobal> readGlobals(OldReader& r, int16_t version) {
  if (r.peekS16(0) == INT16_MIN) r.skip(2 + 4);
  std::vector<OldGlobal> out;
  for (;;) {
    OldGlobal g{};
    g.nameLength = r.s16();
    if (g.nameLength < 0) break;
    if (g.nameLength > 0) g.name = r.name(g.nameLength);
    for (;;) {
      uint32_t offset = r.u32();
      if (offset == 0) break;
      if (version >= 10) r.skip(2);
      g.offsets.push_back(offset);
    }
    out.push_back(std::move(g));
  }
  return out;
}

struct OldRefSymbol {
  int16_t kind, nameLength, count;
  std::string_view name;           // procedure references only
  std::vector<uint32_t> offsets;   // procedure references only
};

struct OldModuleRef {
  int16_t nameLength;
  std::string_view name;
  std::vector<OldRefSymbol> symbols;
};

std::vector<OldModuleRef> readModuleRefs(OldReader& r) {
  r.skip(4);
  std::vector<OldModuleRef> out;
  for (;;) {
    OldModuleRef m{};
    m.nameLength = r.s16();
    if (m.nameLength == 0) break;
    m.name = r.name(m.nameLength);
    for (;;) {
      OldRefSymbol s{};
      s.kind = r.s16();
      if (s.kind == 0) break;
      s.nameLength = r.s16();
      if (s.kind == 2) {
        s.name = r.name(s.nameLength);
        r.skip(2);
        s.count = r.s16();
        if (s.count < 0) refuse();
        for (int16_t i = 0; i < s.count; ++i) {
          uint32_t offset = r.u32();
          if (offset > 0xFFFFFF) refuse();  // must fit beside the reference kind
          s.offsets.push_back(offset);
        }
      } else {
        r.skip(s.nameLength);
        s.count = r.s16();
        r.skip(int64_t{s.count} * 6);
      }
      m.symbols.push_back(std::move(s));
    }
    if (m.symbols.size() > INT16_MAX) refuse();
    out.push_back(std::move(m));
  }
  return out;
}

// Blocks {0x3F1, n, n longwords}; the first other longword ends them.
void skipDebug(OldReader& r) {
  while (r.u32() == debugBlockMagic) r.skip(int64_t{r.u32()} * 4);
}

struct OldMacro {
  int16_t nameLength;
  std::string_view name;
  uint8_t argCount;
  std::span<const uint8_t> body;
  uint32_t bodySize;  // the body rounded up to 4, always with room for its NUL
};

std::vector<OldMacro> readMacros(OldReader& r) {
  std::vector<OldMacro> out;
  for (;;) {
    OldMacro m{};
    m.nameLength = r.s16();
    if (m.nameLength == 0) break;
    m.name = r.name(m.nameLength);
    int16_t args = r.s16();
    if (args < 0 || args > UINT8_MAX) refuse();
    m.argCount = static_cast<uint8_t>(args);
    r.skip(2);
    int16_t length = r.s16();
    if (length < 0) refuse();
    m.body = r.take(static_cast<uint64_t>(length));
    m.bodySize = static_cast<uint32_t>(roundUp4(m.body.size()));
    if (m.bodySize == m.body.size() && !std::memchr(m.body.data(), 0, m.body.size())) m.bodySize += 4;
    out.push_back(m);
  }
  return out;
}

// ---------------------------------------------------------------- the translation

class Translator {
 public:
  explicit Translator(std::span<const uint8_t> file) : old_(file.begin(), file.end()) {}

  std::vector<uint8_t> run() {
    sizingPass();
    return writingPass();
  }

 private:
  struct Reference {
    uint32_t index;         // run-time calls: the built-in table index
    std::string_view name;  // named globals
    uint32_t offset;
  };

  // A reader behind the magic; its positions are offsets in the file.
  OldReader reader() const {
    OldReader r(old_);
    r.skip(4);
    return r;
  }

  void sizingPass();
  void sizeRelocs(const std::vector<uint32_t>& relocs);
  std::vector<uint8_t> writingPass();

  // Writing helpers: a section header at the end of the output, its count
  // and its header offset filled once the entries are in.
  size_t beginSection() {
    size_t at = out_.size();
    out_.zeros(12);
    return at;
  }
  void endSection(size_t at, uint32_t count, SectionId id) {
    out_.patch32(at + 4, count);
    if (count > 0) setOffset(id, at);
  }
  void setOffset(SectionId id, size_t at) { out_.patch32(static_cast<uint32_t>(id), static_cast<uint32_t>(at)); }
  uint32_t addName(std::string_view name, bool reuse = false) { return addToStringTable(strings_, name, reuse); }

  void writeConstants(const std::vector<OldConst>& consts);
  void writeObject(const OldObject& object);
  void writeProcs(const std::vector<OldProc>& procs);
  void writeLibrary(const OldLibrary& library);
  void writeGlobals(const std::vector<OldGlobal>& globals);
  void writeModuleRefs(const std::vector<OldModuleRef>& refs);
  void writeMacros(const std::vector<OldMacro>& macros);

  std::vector<uint8_t> old_;  // the file, changed in place at run-time call sites

  // Sizing pass.
  int16_t version_ = 0, osVersion_ = 0;
  uint64_t output_ = baseOutput, stringBytes_ = 4;
  bool codeSeen_ = false;
  OldCode code_{};
  std::vector<Reference> runtimeCalls_, globalUses_;  // in order of discovery
  uint32_t constCount_ = 0;
  uint64_t objectBytes_ = 0;

  // Writing pass.
  ByteWriter out_;
  StringTable strings_;
  size_t constAt_ = 0, objectAt_ = 0;
  uint32_t constsWritten_ = 0, objectsWritten_ = 0;
  uint64_t objectBytesWritten_ = 0;
};

void Translator::sizeRelocs(const std::vector<uint32_t>& relocs) {
  if (!codeSeen_) refuse(idNIL);
  for (uint32_t w : relocs) {
    if (!(w & runtimeCallFlag)) {
      output_ += 4;
      continue;
    }
    // The call's 32-bit operand at off; the instruction word before it
    // becomes a BSR.L and the operand's low byte names the function.
    uint32_t off = w & 0xFFFFFF;
    if (off < 2 || uint64_t{off} + 4 > uint64_t{code_.longs} * 4) refuse();
    uint8_t* call = old_.data() + code_.at + off;
    putBe16(call - 2, bsrLong);
    int32_t index = int32_t{call[3]} - 10;
    if (index < 0 || index > static_cast<int32_t>(lastRuntimeIndex)) refuse();
    runtimeCalls_.push_back({static_cast<uint32_t>(index), {}, off});
    output_ += 12;
  }
}

void Translator::sizingPass() {
  OldReader r = reader();
  while (!r.atEnd()) {
    int16_t id = r.s16();
    switch (id) {
      case oldEnd:
        r.finish();
        break;
      case oldConstants:
        for (const OldConst& c : readConstants(r, version_)) {
          output_ += 8;
          stringBytes_ += static_cast<uint64_t>(c.nameLength);
          ++constCount_;
        }
        break;
      case oldObject: {
        OldObject o = readObject(r, version_, true);
        uint64_t bytes = 16 + 16 * uint64_t{o.members.size()};
        output_ += bytes;
        objectBytes_ += bytes;
        stringBytes_ += static_cast<uint64_t>(o.nameLength);
        for (const OldMember& m : o.members) {
          if (m.nameLength > 0) stringBytes_ += static_cast<uint64_t>(m.nameLength);
          if (m.type < 0) stringBytes_ += static_cast<uint64_t>(m.typeNameLength);
        }
        break;
      }
      case oldCode:
        code_ = readCode(r);
        codeSeen_ = true;
        output_ += uint64_t{code_.longs} * 4;
        break;
      case oldProcs:
        for (const OldProc& p : readProcs(r)) {
          output_ += p.label ? 12 : 16 + 12 * uint64_t{p.argCount};
          stringBytes_ += p.name.size() + 1;
        }
        break;
      case oldInfo: {
        OldInfo info = readInfo(r);
        if (info.osVersion != 0) osVersion_ = info.osVersion;
        version_ = info.version;
        if (version_ > newestOldVersion) refuse();
        break;
      }
      case oldLibrary: {
        OldLibrary lib = readLibrary(r);
        output_ += 12;
        stringBytes_ += lib.baseName.size() + 1;
        for (const OldSlot& s : lib.slots) {
          if (s.name.empty()) continue;
          output_ += 24 + 8 * uint64_t{s.regs.size()};
          stringBytes_ += s.name.size() + 1;
        }
        r.finish();
        break;
      }
      case oldRelocs:
        sizeRelocs(readRelocs(r));
        break;
      case oldGlobals:
        for (const OldGlobal& g : readGlobals(r, version_)) {
          if (g.nameLength > 0) {
            output_ += 8;
            stringBytes_ += static_cast<uint64_t>(g.nameLength);
            for (uint32_t off : g.offsets) {
              globalUses_.push_back({0, g.name, off});
              output_ += 12;
            }
          } else {
            output_ += 4 + 4 * uint64_t{g.offsets.size()};
          }
        }
        break;
      case oldModuleRefs:
        for (const OldModuleRef& m : readModuleRefs(r)) {
          output_ += 12;
          stringBytes_ += static_cast<uint64_t>(m.nameLength);
          for (const OldRefSymbol& s : m.symbols) {
            output_ += 8 + 4 * static_cast<uint64_t>(std::max<int16_t>(s.count, 0));
            stringBytes_ += static_cast<uint64_t>(std::max<int16_t>(s.nameLength, 0));
          }
        }
        break;
      case oldDebug:
        skipDebug(r);
        break;
      case oldMacros:
        for (const OldMacro& m : readMacros(r)) {
          output_ = roundUp4(output_ + 4 * uint64_t{m.argCount} + 16 + m.bodySize);
          stringBytes_ += static_cast<uint64_t>(m.nameLength) + 1;
        }
        break;
      default:
        refuse();
    }
  }
}

void Translator::writeConstants(const std::vector<OldConst>& consts) {
  if (constAt_ == 0) {
    constAt_ = beginSection();
    out_.zeros(8 * size_t{constCount_});
    setOffset(SectionId::Consts, constAt_);
  }
  for (const OldConst& c : consts) {
    if (constsWritten_ >= constCount_) refuse(idTRNS);  // more than the sizing pass saw
    size_t at = constAt_ + 12 + 8 * size_t{constsWritten_++};
    out_.patch32(at, addName(c.name));
    out_.patch32(at + 4, static_cast<uint32_t>(c.value));
  }
  out_.patch32(constAt_ + 4, constsWritten_);
}

// One object entry with a member entry per member, named or not.
void Translator::writeObject(const OldObject& o) {
  if (objectAt_ == 0) {
    objectAt_ = beginSection();
    out_.zeros(static_cast<size_t>(objectBytes_));
    setOffset(SectionId::Objects, objectAt_);
  }
  uint64_t bytes = 16 + 16 * uint64_t{o.members.size()};
  if (objectBytesWritten_ + bytes > objectBytes_) refuse(idTRNS);
  ByteWriter e;
  e.u32(addName(o.name));
  e.u16(static_cast<uint32_t>(o.members.size()));
  e.u16(0);  // methods are not translated
  e.u16(static_cast<uint16_t>(o.size));
  e.u8(0);
  e.u8(2);  // alignment
  e.u32(static_cast<uint32_t>(bytes));
  for (const OldMember& m : o.members) {
    bool typed = version_ >= 6 && m.type != 0;
    uint8_t type = 0, element = 0;
    uint32_t objectName = 0;
    if (!typed) {
      type = static_cast<uint8_t>(m.sizeCode);
    } else if (m.type > 0) {
      type = m.sizeCode != 0 ? 4 : 0;
      element = static_cast<uint8_t>(m.type);
    } else {
      type = m.sizeCode != 0 ? 4 : 0;
      element = 255;
      objectName = addName(m.typeName);
    }
    int32_t elementSize = typed ? m.type : m.sizeCode;
    uint16_t flags = (!typed || m.type > 0) && elementSize > 1 ? 4 : 0;
    e.u8(type);
    e.u8(element);
    e.u16(typed && m.type > 0 && m.sizeCode == 0 ? m.elementCount : 0);
    e.u32(objectName);
    e.u16(static_cast<uint16_t>(m.offset));
    e.u16(flags);
    e.u32(m.nameLength > 0 ? addName(m.name) : 0);
  }
  std::memcpy(out_.data.data() + objectAt_ + 12 + objectBytesWritten_, e.data.data(), e.size());
  objectBytesWritten_ += bytes;
  out_.patch32(objectAt_ + 4, ++objectsWritten_);
}

void Translator::writeProcs(const std::vector<OldProc>& procs) {
  size_t at = beginSection();
  for (const OldProc& p : procs) {
    out_.u32(addName(p.name));
    out_.u32(p.codeOffset);
    if (p.label) {
      out_.u16(0);
      out_.u16(12);
      continue;
    }
    out_.u16(0);
    out_.u16(16 + 12 * uint32_t{p.argCount});
    out_.u8(p.argCount);
    out_.u8(p.defaultCount);
    out_.u8(0);  // every value returned in D0
    out_.u8(0);
    // The last D arguments take the D default values in order.
    int first = p.argCount - p.defaultCount;
    for (int i = 0; i < p.argCount; ++i) {
      out_.u32(0);
      out_.u32(i >= first ? static_cast<uint32_t>(p.defaults[static_cast<size_t>(i - first)]) : 0);
      out_.u32(0);
    }
  }
  endSection(at, static_cast<uint32_t>(procs.size()), SectionId::Procs);
}

// One definition; a function named "Dum" keeps its slot (and its
// register bytes) but gets no entry.
void Translator::writeLibrary(const OldLibrary& lib) {
  size_t at = beginSection();
  size_t def = out_.size();
  out_.u32(addName(lib.baseName));
  out_.u32(0);  // size, below
  out_.u16(0);  // function count, below
  out_.u16(0);
  uint32_t functions = 0;
  for (size_t k = 0; k < lib.slots.size(); ++k) {
    const OldSlot& s = lib.slots[k];
    if (s.name.empty() || s.name == "Dum") continue;
    out_.u16(0);
    out_.u16(24 + 8 * static_cast<uint32_t>(s.regs.size()));
    out_.u32(addName(s.name));
    out_.u8(static_cast<uint32_t>(s.regs.size()));
    out_.u8(0);  // 68k register call
    out_.u16(static_cast<uint32_t>(firstVectorOffset - vectorStep * static_cast<int32_t>(k)));
    out_.zeros(12);
    for (uint8_t reg : s.regs) {
      out_.u32(0);
      out_.u8(0);
      out_.u8(reg >= 8 ? 1 : 0);
      out_.u16(reg & 7u);
    }
    ++functions;
  }
  out_.patch32(def + 4, static_cast<uint32_t>(out_.size() - def));
  out_.patch16(def + 8, functions);
  out_.patch32(at + 4, 1);
  setOffset(SectionId::Libraries, at);
}

void Translator::writeGlobals(const std::vector<OldGlobal>& globals) {
  size_t at = beginSection();
  uint32_t own = 0;
  for (const OldGlobal& g : globals) {
    if (g.nameLength > 0) continue;  // named globals went into the GlobalRefSection
    out_.u32(static_cast<uint32_t>(g.offsets.size()));
    for (uint32_t off : g.offsets) out_.u32(off);
    ++own;
  }
  endSection(at, own, SectionId::Globals);
}

void Translator::writeModuleRefs(const std::vector<OldModuleRef>& refs) {
  size_t at = beginSection();
  for (const OldModuleRef& m : refs) {
    size_t entry = out_.size();
    out_.u32(addName(m.name));
    out_.u32(0);  // size, below
    out_.u16(0);
    out_.u16(0);  // symbol count, below
    uint32_t symbols = 0;
    for (const OldRefSymbol& s : m.symbols) {
      if (s.kind != 2) continue;  // only procedure references travel
      out_.u32(addName(s.name));
      out_.u8(0);
      out_.u8(0);
      out_.u16(static_cast<uint32_t>(s.offsets.size()));
      for (uint32_t off : s.offsets) out_.u32((2u << 24) | off);
      ++symbols;
    }
    out_.patch32(entry + 4, static_cast<uint32_t>(out_.size() - entry));
    out_.patch16(entry + 10, symbols);
  }
  endSection(at, static_cast<uint32_t>(refs.size()), SectionId::ModuleRefs);
}

void Translator::writeMacros(const std::vector<OldMacro>& macros) {
  if (macros.empty()) return;
  size_t at = beginSection();
  for (const OldMacro& m : macros) {
    out_.u16(0);
    out_.u16(16 + 4 * uint32_t{m.argCount} + m.bodySize);
    out_.u32(addName(m.name));
    out_.u8(m.argCount > 0 ? 1 : 0);
    out_.u8(m.argCount);
    out_.u16(m.bodySize);
    out_.u32(0);
    out_.zeros(4 * size_t{m.argCount});  // the arguments are unnamed
    std::vector<char> body(m.bodySize, 0);
    std::memcpy(body.data(), m.body.data(), m.body.size());
    stripComments(body.data());
    out_.bytes(body.data(), body.size());
  }
  endSection(at, static_cast<uint32_t>(macros.size()), SectionId::Macros);
}

std::vector<uint8_t> Translator::writingPass() {
  uint64_t stringAt = output_;
  uint64_t total = output_ + roundUp4(stringBytes_ + 12);
  if (total > UINT32_MAX) refuse(idMEM);
  out_.zeros(moduleHeaderSize);
  addName("---");

  // The references the sizing pass collected, newest first.
  size_t at = beginSection();
  for (auto it = runtimeCalls_.rbegin(); it != runtimeCalls_.rend(); ++it) {
    out_.u32(it->index);
    out_.u16(0);
    out_.u16(1);
    out_.u32(it->offset);
  }
  endSection(at, static_cast<uint32_t>(runtimeCalls_.size()), SectionId::BuiltinRefs);
  at = beginSection();
  for (auto it = globalUses_.rbegin(); it != globalUses_.rend(); ++it) {
    out_.u32(addName(it->name, true));
    out_.u8(0);  // size 0: read as 4
    out_.u8(0);
    out_.u16(1);
    out_.u32(it->offset);
  }
  endSection(at, static_cast<uint32_t>(globalUses_.size()), SectionId::GlobalRefs);

  OldReader r = reader();
  while (!r.atEnd()) {
    int16_t id = r.s16();
    switch (id) {
      case oldEnd:
        r.finish();
        break;
      case oldConstants:
        writeConstants(readConstants(r, version_));
        break;
      case oldObject:
        writeObject(readObject(r, version_, false));
        break;
      case oldCode: {
        OldCode c = readCode(r);
        size_t sec = beginSection();
        out_.bytes(old_.data() + c.at, size_t{c.longs} * 4);
        endSection(sec, c.longs, SectionId::Code);
        break;
      }
      case oldProcs:
        writeProcs(readProcs(r));
        break;
      case oldInfo:
        readInfo(r);  // the version stays the one the sizing pass ended with
        break;
      case oldLibrary:
        writeLibrary(readLibrary(r));
        r.finish();
        break;
      case oldRelocs: {
        size_t sec = beginSection();
        uint32_t count = 0;
        for (uint32_t w : readRelocs(r))
          if (!(w & runtimeCallFlag)) {
            out_.u32(w);
            ++count;
          }
        endSection(sec, count, SectionId::Reloc32);
        break;
      }
      case oldGlobals:
        writeGlobals(readGlobals(r, version_));
        break;
      case oldModuleRefs:
        writeModuleRefs(readModuleRefs(r));
        break;
      case oldDebug:
        skipDebug(r);
        break;
      case oldMacros:
        writeMacros(readMacros(r));
        break;
      default:
        refuse();
    }
  }

  uint64_t used = stringAt + 12 + strings_.used;
  if (used > total) {
    printMessage(formatText("!!module buffer overflow!! %ld\n", {{static_cast<int64_t>(used - total)}}));
    refuse(idTRNS);
  }
  if (out_.size() > stringAt) {
    printMessage("!!wptr overflowed into strtable!!");
    refuse(idTRNS);
  }

  std::vector<uint8_t> image = std::move(out_.data);
  image.resize(static_cast<size_t>(total), 0);
  uint8_t* s = image.data() + stringAt;
  putBe32(s + 4, strings_.count);
  putBe32(s + 8, strings_.used);  // the text's bytes, which readers bound names by
  std::memcpy(s + 12, strings_.buffer.data(), strings_.used);

  uint8_t* h = image.data();
  std::memcpy(h + 8, moduleMagic, 4);
  putBe16(h + 0x12, moduleHeaderSize);
  putBe16(h + 0x30, static_cast<uint16_t>(cpu68k));
  putBe32(h + 0x34, static_cast<uint32_t>(total));
  putBe16(h + 0x3C, static_cast<uint16_t>(osVersion_));
  putBe16(h + 0x3E, 1);
  putBe32(h + 0x4C, static_cast<uint32_t>(targetAny));
  putBe32(h + static_cast<uint32_t>(SectionId::Strings), static_cast<uint32_t>(stringAt));
  return image;
}

}  // namespace

void stripComments(char* text) {
  int depth = 0;
  const char* r = text;
  char* w = text;
  while (*r) {
    bool opens = r[0] == '/' && r[1] == '*';
    if (depth > 0) {
      if (opens) {
        ++depth;
        r += 2;
      } else if (r[0] == '*' && r[1] == '/') {
        --depth;
        r += 2;
      } else {
        ++r;
      }
    } else if (opens) {
      depth = 1;
      r += 2;
    } else if (r[0] == '-' && r[1] == '>') {
      break;  // a line comment drops the rest of the text
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
}

FetchResult moduleTranslator(std::span<const uint8_t> file, const std::string& /*path*/) {
  FetchResult result;
  SavedException saved = saveException();
  try {
    if (file.size() < 4 || std::memcmp(file.data(), "EMOD", 4) != 0) refuse();
    Translator translator(file);
    result.image = translator.run();
    result.found = true;
  } catch (const Refusal& r) {
    result.id = r.id;
  } catch (const QelException& e) {
    result.id = e.id;
  } catch (const std::bad_alloc&) {
    result.id = idMEM;
  }
  if (!result.found) result.image.clear();
  restoreException(saved);
  return result;
}

}  // namespace qel
