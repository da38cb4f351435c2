// The one pass that every module image goes through before anything reads
// it. It walks each section by its counts and entry sizes exactly as the
// readers and the linker will, and refuses the image the moment any field
// would lead outside it: section headers, entries, argument and member
// tables, string offsets (which must name NUL-terminated text inside the
// string section) and code offsets (which must leave room inside the code
// for the field that the linker will patch there).
//
// All arithmetic is done in 64 bits, so no count or size can wrap around.
#include <algorithm>
#include <cstring>

#include "modules/modules.h"
#include "support/exception_id.h"

namespace qel {

// Offset 0 means no name and reads as "---", whatever byte the text holds there. An offset at or
// past the text length gives an empty view, so a call with an offset that Walker::name() never
// checked still returns.
std::string_view ModuleImage::name(uint32_t offset) const {
  if (offset == 0) return "---";
  if (offset >= textBytes_) return "";
  return textAt(textAt_ + offset);
}

// The view points into the image bytes and is valid only as long as they are. If no NUL follows,
// the view stops at the end of the image.
std::string_view ModuleImage::textAt(uint32_t at) const {
  if (at >= bytes_.size()) return "";
  const char* p = reinterpret_cast<const char*>(bytes_.data() + at);
  size_t max = bytes_.size() - at;
  const void* nul = std::memchr(p, 0, max);
  return std::string_view(p, nul ? static_cast<const char*>(nul) - p : max);
}

// The position of an id in allSections is also the index of its header in sections, so both must
// keep the same order. An id missing from the list yields entry 0.
const SectionHeader& ModuleContents::section(SectionId id) const {
  for (size_t i = 0; i < std::size(allSections); ++i)
    if (allSections[i] == id) return sections[i];
  return sections[0];
}

namespace {

// Decodes and checks in one go: each section method reads through u8() to s32(), which test their
// own bounds, and stores entries only after name() and code() have accepted their offsets. The
// methods share m_: header() fills the section headers, strings() and code() set the limits that
// name() and code(off, n) test against, and the rest append to their lists. The walker keeps
// references to the path and the contents, so both must outlive it.
class Walker {
 public:
  Walker(std::span<const uint8_t> b, const std::string& path, ModuleContents& m, bool linked)
      : b_(b), path_(path), m_(m), linked_(linked) {}

  // Being noreturn, it lets the checks carry on in a straight line after a failed test, with no
  // error value to pass back.
  [[noreturn]] void refuse() const { Throw(makeId("FORM"), path_); }

  // `n` bytes at `at` lie inside the image.
  void need(uint64_t at, uint64_t n) const {
    // The first test keeps the subtraction from going below zero, and at + n is never formed. In a
    // 100-byte image, 4 bytes at 96 pass and 5 are refused.
    if (at > b_.size() || n > b_.size() - at) refuse();
  }
  uint32_t u32(uint64_t at) const {
    need(at, 4);
    return getBe32(b_.data() + at);
  }
  int32_t s32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
  uint16_t u16(uint64_t at) const {
    need(at, 2);
    return getBe16(b_.data() + at);
  }
  int16_t s16(uint64_t at) const { return static_cast<int16_t>(u16(at)); }
  uint8_t u8(uint64_t at) const {
    need(at, 1);
    return b_[at];
  }

  // A name offset: 0, or the start of text inside the string section. The
  // text ends with a NUL (checked once for the section), so every offset
  // below the text length reads a terminated name.
  uint32_t name(uint32_t offset) const {
    // With a text length of 10, offset 9 passes and 10 is refused. Offset 0 passes even when there
    // is no string section.
    if (offset != 0 && offset >= m_.stringBytes) refuse();
    return offset;
  }
  // `n` bytes of code at code offset `off` (n = 0: an address within the
  // code or just past its end).
  uint32_t code(uint32_t off, uint32_t n) const {
    // The sum is widened first: offset 0xFFFFFFFE with n = 4 would wrap to 2 in 32 bits and pass.
    // Without code every offset is refused, even 0 with n = 0.
    if (!m_.hasCode() || static_cast<uint64_t>(off) + n > m_.codeBytes) refuse();
    return off;
  }

  void header();
  void strings();
  void macros();
  void libraries();
  void consts();
  void procs();
  void objects();
  void moduleRefs();
  void code();
  void builtinRefs();
  void globalRefs();
  void dataRefs();
  void globals();
  void globInit();
  void reloc32();
  void lineDebug();
  void varDebug();
  void initCode();
  void globalTypes();

 private:
  // The writable twin of ModuleContents::section(), needed because header() fills the entries
  // through it.
  SectionHeader& sec(SectionId id) {
    for (size_t i = 0; i < std::size(allSections); ++i)
      if (allSections[i] == id) return m_.sections[i];
    return m_.sections[0];
  }
  std::vector<ArgEntry> args(uint64_t at, uint32_t count, uint64_t end) const;

  std::span<const uint8_t> b_;
  const std::string& path_;
  ModuleContents& m_;
  // The lowest offset at which a section may start; header() sets it before it looks at any
  // section.
  uint64_t headerEnd_ = 0;
  // For a linked image, the code offsets of line debug entries and of the init code are not
  // checked against the code section.
  bool linked_ = false;
};

void Walker::header() {
  // The length test must come first, as memcmp reads bytes 8 to 11. The exception id tells the
  // stages apart: IDNT for no module at all, MODS for a wrong length, FORM for everything that
  // refuse() reports.
  if (b_.size() < 12 || std::memcmp(b_.data() + 8, moduleMagic, 4) != 0) Throw(makeId("IDNT"), path_);
  // The length must match exactly, so both a cut-off image and one with trailing bytes fail. As it
  // equals a 32-bit field, each position proven to lie inside the image fits in uint32_t, which
  // the narrowing casts of `at` in the section methods rely on.
  if (b_.size() < 0x38 || getBe32(b_.data() + 0x34) != b_.size()) Throw(makeId("MODS"), path_);
  need(0, moduleHeaderSize);
  m_.headerSize = s16(0x12);
  m_.cpu = s16(0x30);
  m_.totalSize = u32(0x34);
  m_.stackNeed = u32(0x38);
  m_.osVersion = s16(0x3C);
  m_.formatVersion = s16(0x3E);
  m_.absentMarker = s32(0x44);
  m_.target = s32(0x4C);
  m_.checksum = u32(0x28);
  // A larger header claims the longwords behind it; they must exist. An
  // older, shorter header still keeps every field up to 0x98.
  headerEnd_ = m_.headerSize >= static_cast<int16_t>(moduleHeaderSize) ? m_.headerSize
                                                                      : std::max<int16_t>(m_.headerSize, 0x98);
  // A negative header size takes the max() arm above and becomes 0x98, so it cannot turn into a
  // huge unsigned extent here.
  need(0, headerEnd_);
  // The helper gets the raw image rather than going through need(), so the full header extent is
  // proven first.
  m_.extensionNonZero = headerExtensionNonZero(b_);
  for (SectionId id : allSections) {
    SectionHeader& s = sec(id);
    s.offset = sectionOffset(b_, id);
    if (!s.present()) continue;
    // A section may not overlap the header.
    if (s.offset < headerEnd_) refuse();
    // Only the 12-byte section header is proven here. The count is still unchecked, and each
    // section's own method has to hold it against the image.
    need(s.offset, 12);
    s.count = u32(s.offset + 4);
    s.word2 = u32(s.offset + 8);
  }
}

void Walker::strings() {
  const SectionHeader& s = sec(SectionId::Strings);
  if (!s.present()) return;
  // For strings, word2 is the text length in bytes; the count is not used.
  need(s.entries(), s.word2);
  m_.stringTextAt = s.entries();
  m_.stringBytes = s.word2;
  // The length test keeps an empty text from looking at the byte before it.
  if (s.word2 > 0 && b_[s.entries() + s.word2 - 1] != 0) refuse();
}

void Walker::code() {
  const SectionHeader& s = sec(SectionId::Code);
  if (!s.present()) return;
  need(s.entries(), uint64_t{s.count} * 4);
  m_.codeAt = s.entries();
  // The 32-bit product cannot wrap, because need() has just shown that count * 4 bytes fit in the
  // image.
  m_.codeBytes = s.count * 4;
}

// `end` is the end of the enclosing entry, so a table that fits the image but runs into the next
// entry is refused too. Three arguments at 100 need an end of at least 136.
std::vector<ArgEntry> Walker::args(uint64_t at, uint32_t count, uint64_t end) const {
  if (at + uint64_t{count} * 12 > end) refuse();
  std::vector<ArgEntry> out;
  for (uint32_t j = 0; j < count; ++j, at += 12) {
    ArgEntry a;
    a.at = static_cast<uint32_t>(at);
    a.name = name(u32(at));
    a.defaultValue = s32(at + 4);
    // The byte at +8 is skipped and not kept.
    a.locKind = u8(at + 9);
    a.reg = s16(at + 10);
    out.push_back(a);
  }
  return out;
}

void Walker::macros() {
  const SectionHeader& s = sec(SectionId::Macros);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 16);
    MacroEntry e;
    e.at = static_cast<uint32_t>(at);
    e.size = u16(at + 2);
    e.name = name(u32(at + 4));
    e.flags = u8(at + 8);
    e.argCount = u8(at + 9);
    e.bodySize = u16(at + 10);
    uint64_t body = at + 16;
    // Bit 0 says that a table of name offsets lies between the 16-byte head and the body. With
    // three arguments the body then starts at +28; without the bit it starts at +16, whatever
    // argCount says.
    if (e.flags & 1) {
      for (uint32_t j = 0; j < e.argCount; ++j) e.argNames.push_back(name(u32(body + 4 * j)));
      body += 4u * e.argCount;
    }
    e.bodyAt = static_cast<uint32_t>(body);
    // The body is text with its NUL inside the entry.
    if (e.bodySize == 0 || body + e.bodySize > at + e.size) refuse();
    // The body is already known to fit in the entry, so proving the entry also makes the whole
    // range of the memchr below readable.
    need(at, e.size);
    if (!std::memchr(b_.data() + body, 0, e.bodySize)) refuse();
    m_.macros.push_back(std::move(e));
    // The size is read from the stored copy, since e has been moved from. It is at least 17 (head
    // plus one body byte), so the walk moves forward on every turn.
    at += m_.macros.back().size;
  }
}

void Walker::libraries() {
  const SectionHeader& s = sec(SectionId::Libraries);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    LibraryEntry lib;
    lib.at = static_cast<uint32_t>(at);
    lib.baseName = name(u32(at));
    lib.size = u32(at + 4);
    int16_t count = s16(at + 8);
    // A size below 12 could not hold the entry's own head, and a size of 0 would leave the walk
    // standing still.
    if (count < 0 || lib.size < 12) refuse();
    need(at, lib.size);
    uint64_t end = at + lib.size;
    uint64_t f = at + 12;
    for (int16_t k = 0; k < count; ++k) {
      if (f + 24 > end) refuse();
      LibFunctionEntry fn;
      fn.at = static_cast<uint32_t>(f);
      int16_t size = s16(f + 2);
      fn.name = name(u32(f + 4));
      fn.argCount = u8(f + 8);
      fn.convention = u8(f + 9);
      fn.lvo = s16(f + 10);
      fn.baseSelector = u8(f + 12);
      fn.returnKind = u8(f + 13);
      fn.viaInterface = u8(f + 14);
      fn.flags = u8(f + 15);
      // The argument table must fit in the function entry, and the entry in its library: two
      // arguments need a size of at least 24 + 16 = 40.
      if (size < 24 + 8 * fn.argCount || f + static_cast<uint64_t>(size) > end) refuse();
      fn.size = static_cast<uint16_t>(size);
      for (uint32_t j = 0; j < fn.argCount; ++j) {
        uint64_t a = f + 24 + 8 * j;
        fn.args.push_back(LibArg{name(u32(a)), u8(a + 5), s16(a + 6)});
      }
      lib.functions.push_back(std::move(fn));
      f += static_cast<uint64_t>(size);
    }
    m_.libraries.push_back(std::move(lib));
    // The next library is found by the declared size, not by where the last function ended, so
    // spare bytes behind the functions are skipped.
    at = end;
  }
}

void Walker::consts() {
  const SectionHeader& s = sec(SectionId::Consts);
  if (!s.present()) return;
  // Entries have a fixed size, so one test covers the whole table before anything is stored.
  need(s.entries(), uint64_t{s.count} * 8);
  for (uint32_t i = 0; i < s.count; ++i) {
    uint64_t at = s.entries() + 8ull * i;
    m_.consts.push_back(ConstEntry{static_cast<uint32_t>(at), name(u32(at)), s32(at + 4)});
  }
}

void Walker::procs() {
  const SectionHeader& s = sec(SectionId::Procs);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 12);
    ProcEntry e;
    e.at = static_cast<uint32_t>(at);
    e.name = name(u32(at));
    e.codeOffset = u32(at + 4);
    e.size = s16(at + 10);
    // The entry size alone picks the kind: 12 is a label, 24 a data label, anything else a
    // procedure. The sizes do not collide, as a procedure without padding takes 16, 28, 40 and so
    // on.
    if (e.size == 12) {
      e.kind = ProcKind::Label;
      code(e.codeOffset, 0);
    } else if (e.size == 24) {
      need(at, 24);
      e.kind = ProcKind::DataLabel;
      e.listKind = u8(at + 13);
      e.elementType = u8(at + 15);
      e.objectName = name(u32(at + 16));
      e.dataLength = u32(at + 20);
      // The whole data block must lie in the code, not just its start. This also keeps the
      // subtraction in the text check below from going negative.
      code(e.codeOffset, e.dataLength);
      // A default-module entry of a target module: its text must end
      // inside the code.
      if (m_.name(e.name).starts_with("___m_default") &&
          !std::memchr(b_.data() + m_.codeAt + e.codeOffset, 0, m_.codeBytes - e.codeOffset))
        refuse();
    } else {
      e.kind = ProcKind::Procedure;
      // Only 12 bytes were proven above, and the counts lie behind them.
      need(at, 16);
      e.argCount = u8(at + 12);
      e.defaultCount = u8(at + 13);
      e.returnKinds = u8(at + 14);
      // Two arguments need a size of at least 16 + 24 = 40.
      if (e.size < 16 + 12 * e.argCount || e.defaultCount > e.argCount) refuse();
      need(at, static_cast<uint64_t>(e.size));
      code(e.codeOffset, 0);
      e.args = args(at + 16, e.argCount, at + static_cast<uint64_t>(e.size));
    }
    // Must come before the push_back, which moves e away.
    at += static_cast<uint64_t>(e.size);
    m_.procs.push_back(std::move(e));
  }
}

void Walker::objects() {
  const SectionHeader& s = sec(SectionId::Objects);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 16);
    ObjectEntry o;
    o.at = static_cast<uint32_t>(at);
    o.name = name(u32(at));
    o.memberCount = s16(at + 4);
    o.methodCount = s16(at + 6);
    o.objectSize = s16(at + 8);
    o.flags = u8(at + 10);
    o.align = u8(at + 11);
    o.size = u32(at + 12);
    if (o.memberCount < 0 || o.methodCount < 0 || o.size < 16) refuse();
    need(at, o.size);
    uint64_t end = at + o.size;
    uint64_t p = at + 16;
    // Bounds the member table by the entry as a whole, so the loop needs no test of its own. Three
    // members need an object size of at least 16 + 48 = 64.
    if (p + 16ull * o.memberCount > end) refuse();
    for (int16_t k = 0; k < o.memberCount; ++k, p += 16) {
      MemberEntry mem;
      mem.at = static_cast<uint32_t>(p);
      mem.type = u8(p);
      mem.elementType = u8(p + 1);
      mem.half = u16(p + 2);
      mem.objectName = name(u32(p + 4));
      mem.offset = s16(p + 8);
      mem.flags = u16(p + 10);
      mem.name = name(u32(p + 12));
      o.members.push_back(mem);
    }
    // The 16-byte class header exists only when there are methods; otherwise classHeader keeps its
    // initial values.
    if (o.methodCount > 0) {
      if (p + 16 > end) refuse();
      o.classHeader.methodTablePointer = s16(p);
      o.classHeader.endMethod = s16(p + 2);
      // The program's linker fills the inherited slots of the object's
      // method table, one longword per method, inside the module's code.
      o.classHeader.classTable = code(u32(p + 4), 4u * static_cast<uint32_t>(o.methodCount));
      o.classHeader.superName = name(u32(p + 8));
      p += 16;
      for (int16_t k = 0; k < o.methodCount; ++k) {
        if (p + 16 > end) refuse();
        MethodEntry me;
        me.at = static_cast<uint32_t>(p);
        me.name = name(u32(p));
        me.codeOffset = u32(p + 4);
        me.flags = u8(p + 9);
        me.size = s16(p + 10);
        me.argCount = u8(p + 12);
        me.defaultCount = u8(p + 13);
        me.returnKinds = u8(p + 14);
        me.selfReg = u8(p + 15);
        // A size of 0 means the entry ends after its arguments.
        uint64_t step = me.size != 0 ? static_cast<uint64_t>(static_cast<uint16_t>(me.size))
                                     : 16 + 12ull * me.argCount;
        // Sizes were widened through uint16_t, so a negative one shows up as a large step; the
        // first test catches it by its sign. With two arguments, size 0 gives a step of 40, and
        // any other size must be at least 40.
        if (me.size < 0 || step < 16 + 12ull * me.argCount || p + step > end) refuse();
        // An entry without a name is stored all the same, so the list keeps methodCount entries.
        // Its code offset is not checked and its arguments are not decoded, so code that uses
        // methods must test the name first.
        if (me.name != 0) {
          code(me.codeOffset, 0);
          me.args = args(p + 16, me.argCount, p + step);
        }
        o.methods.push_back(std::move(me));
        p += step;
      }
    }
    m_.objects.push_back(std::move(o));
    at = end;
  }
}

void Walker::moduleRefs() {
  const SectionHeader& s = sec(SectionId::ModuleRefs);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 12);
    ModuleRefEntry e;
    e.at = static_cast<uint32_t>(at);
    e.nameWord = s32(at);
    e.size = u32(at + 4);
    int16_t symbols = s16(at + 10);
    // INT32_MIN is turned away before nameOffset() is called, as it is the one 32-bit value whose
    // negation does not fit.
    if (e.nameWord == INT32_MIN || e.size < 12 || symbols < 0) refuse();
    // Called only for its check; the entry keeps the raw signed word.
    name(e.nameOffset());
    need(at, e.size);
    uint64_t end = at + e.size;
    uint64_t p = at + 12;
    for (int16_t k = 0; k < symbols; ++k) {
      if (p + 8 > end) refuse();
      ModuleRefSymbol sym;
      sym.at = static_cast<uint32_t>(p);
      sym.name = name(u32(p));
      sym.subKind = u8(p + 4);
      sym.argCount = u8(p + 5);
      int16_t refs = s16(p + 6);
      // The sign must be tested first, because multiplying a negative count by 4ull would make it
      // huge. Three references take 8 + 12 = 20 bytes.
      if (refs < 0 || p + 8 + 4ull * refs > end) refuse();
      for (int16_t r = 0; r < refs; ++r) {
        uint32_t ref = u32(p + 8 + 4ull * r);
        // The top byte is the kind and the low 24 bits are the offset: 0x01000120 is kind 1 at
        // code offset 0x120, which must have 4 bytes of room.
        uint32_t off = ref & 0xFFFFFF;
        switch (ref >> 24) {
          case 0:  // 32-bit relative field
          case 1:  // b/bl instruction
          case 2:  // 32-bit absolute field
            code(off, 4);
            break;
          case 3:  // mflr, then the addi/addis pair whose halves lie at +6 and +10
            // The last half starts at +10 and ends at +11, hence 12 bytes.
            code(off, 12);
            break;
          case 4:  // superclass link by name
            name(off);
            break;
          default: refuse();
        }
        // Stored with the kind still in the top byte, so readers have to split the word again.
        sym.refs.push_back(ref);
      }
      p += 8 + 4ull * refs;
      e.symbols.push_back(std::move(sym));
    }
    m_.moduleRefs.push_back(std::move(e));
    at = end;
  }
}

void Walker::builtinRefs() {
  const SectionHeader& s = sec(SectionId::BuiltinRefs);
  if (!s.present()) return;
  // word2 selects the builtin table, 1 for PowerPC and 0 for 68k, and the index limit below
  // depends on it.
  if (s.word2 > 1) refuse();
  uint32_t tableSize = s.word2 == 1 ? ppcBuiltinCount : m68kBuiltinCount;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 8);
    BuiltinRefEntry e;
    e.at = static_cast<uint32_t>(at);
    e.index = u32(at);
    if (e.index >= tableSize) refuse();
    uint16_t refs = u16(at + 6);
    need(at + 8, 4ull * refs);
    for (uint32_t r = 0; r < refs; ++r) e.sites.push_back(code(u32(at + 8 + 4 * r), 4));
    at += 8 + 4ull * refs;
    m_.builtinRefs.push_back(std::move(e));
  }
}

void Walker::globalRefs() {
  const SectionHeader& s = sec(SectionId::GlobalRefs);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    need(at, 8);
    GlobalRefEntry e;
    e.at = static_cast<uint32_t>(at);
    e.name = name(u32(at));
    e.size = u8(at + 4);
    e.flags = u8(at + 5);
    uint16_t refs = u16(at + 6);
    need(at + 8, 4ull * refs);
    // These sites are 2-byte fields, unlike the 4-byte ones of the builtin references.
    for (uint32_t r = 0; r < refs; ++r) e.sites.push_back(code(u32(at + 8 + 4 * r), 2));
    at += 8 + 4ull * refs;
    m_.globalRefs.push_back(std::move(e));
  }
}

void Walker::dataRefs() {
  const SectionHeader& s = sec(SectionId::DataRefs);
  if (!s.present()) return;
  need(s.entries(), uint64_t{s.count} * 4);
  // 68k: a 32-bit field; PowerPC (and modules of any CPU): an addi/addis pair.
  uint32_t field = m_.cpu == cpu68k ? 4 : 8;
  // The field width depends on m_.cpu, so header() must have run.
  for (uint32_t i = 0; i < s.count; ++i) m_.dataRefs.push_back(code(u32(s.entries() + 4ull * i), field));
}

void Walker::globals() {
  const SectionHeader& s = sec(SectionId::Globals);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    GlobalEntry e;
    e.at = static_cast<uint32_t>(at);
    uint32_t refs = u32(at);
    // A count of 0x40000000 would give 0 bytes in 32-bit arithmetic; in 64 bits it gives
    // 0x100000000 and is refused.
    need(at + 4, 4ull * refs);
    for (uint32_t r = 0; r < refs; ++r) e.sites.push_back(code(u32(at + 4 + 4ull * r), 2));
    at += 4 + 4ull * refs;
    m_.globals.push_back(std::move(e));
  }
}

void Walker::globInit() {
  const SectionHeader& s = sec(SectionId::GlobInit);
  // Only the extent is checked; no entries are decoded into the contents.
  if (s.present()) need(s.entries(), uint64_t{s.count} * 4);
}

void Walker::reloc32() {
  const SectionHeader& s = sec(SectionId::Reloc32);
  if (!s.present()) return;
  need(s.entries(), uint64_t{s.count} * 4);
  for (uint32_t i = 0; i < s.count; ++i) m_.reloc32.push_back(code(u32(s.entries() + 4ull * i), 4));
}

void Walker::lineDebug() {
  const SectionHeader& s = sec(SectionId::LineDebug);
  if (!s.present()) return;
  need(s.entries(), uint64_t{s.count} * 8);
  for (uint32_t i = 0; i < s.count; ++i) {
    uint64_t at = s.entries() + 8ull * i;
    uint32_t offset = u32(at + 4);
    // In a linked image the offset is kept as read. Otherwise it may be at most the code length,
    // so a line may sit just past the last instruction.
    m_.lineDebug.push_back(ModuleLineDebug{u32(at), linked_ ? offset : code(offset, 0)});
  }
}

void Walker::varDebug() {
  const SectionHeader& s = sec(SectionId::VarDebug);
  if (!s.present()) return;
  need(s.entries(), uint64_t{s.count} * 24);
  for (uint32_t i = 0; i < s.count; ++i) {
    uint64_t at = s.entries() + 24ull * i;
    VarDebugEntry v;
    v.name = name(u32(at));
    v.owner = name(u32(at + 4));
    v.ownerObject = name(u32(at + 8));
    v.kind = u8(at + 12);
    v.size = u8(at + 13);
    v.elementType = u8(at + 14);
    v.reg = u8(at + 15);
    v.offset = s16(at + 16);
    v.flags = u16(at + 18);
    v.typeName = name(u32(at + 20));
    m_.varDebug.push_back(v);
  }
}

void Walker::initCode() {
  const SectionHeader& s = sec(SectionId::InitCode);
  // For this section word2 is a code offset, not a length or a table selector.
  if (s.present() && !linked_) code(s.word2, 0);
}

void Walker::globalTypes() {
  const SectionHeader& s = sec(SectionId::GlobalTypes);
  if (!s.present()) return;
  uint64_t at = s.entries();
  for (uint32_t i = 0; i < s.count; ++i) {
    uint32_t size = u32(at);
    // The fields read below reach up to +15, and the minimum also guarantees that the walk
    // advances. Larger entries are allowed, and their extra bytes are skipped.
    if (size < 16) refuse();
    need(at, size);
    GlobalTypeEntry e;
    e.at = static_cast<uint32_t>(at);
    e.name = name(u32(at + 4));
    e.elementType = u8(at + 8);
    e.objectName = name(u32(at + 12));
    m_.globalTypes.push_back(e);
    at += size;
  }
}

}  // namespace

// Returns complete contents or throws; a refused image leaves no partial result behind. The walker
// writes straight into m, so the calls below must keep header() first and strings() and code()
// next.
ModuleContents decodeModuleImage(std::span<const uint8_t> bytes, const std::string& path, bool linked) {
  ModuleContents m;
  Walker w(bytes, path, m, linked);
  w.header();
  // Strings and code first: every other section's names and code offsets
  // are checked against them.
  w.strings();
  w.code();
  // Needs the text position and length that strings() has just set, and must precede procs(),
  // which reads the text of names through the contents.
  m.image = ModuleImage(bytes, m.stringTextAt, m.stringBytes);
  w.macros();
  w.libraries();
  w.consts();
  w.procs();
  w.objects();
  w.moduleRefs();
  w.builtinRefs();
  w.globalRefs();
  w.dataRefs();
  w.globals();
  w.globInit();
  w.reloc32();
  w.lineDebug();
  w.varDebug();
  w.initCode();
  w.globalTypes();
  return m;
}

// Runs the full decode and drops the result, so an image counts as valid exactly when
// decodeModuleImage() returns without throwing. A check added to a section method applies here as
// well.
void validateModuleImage(std::span<const uint8_t> bytes, const std::string& path) {
  (void)decodeModuleImage(bytes, path);
}

}  // namespace qel
