// Building module images from C++ records.
//
// Entries are written into one byte stream per section as they are added,
// names go into the string table at once; `build` then lays the image out in
// three steps: size every section, assign offsets from the end of the header
// in the module writer's order (the string section last), and copy
// everything into one buffer, header field by field.
#include <algorithm>

#include "modules/modules.h"

namespace qel {

namespace {

// The writer's order. Sections marked `always` take their 12-byte header in
// the file even when empty (their offset then stays 0).
struct LayoutRow {
  SectionId id;
  // Has effect only while emptySectionsTakeRoom is set; makeLibModule clears it, so its image
  // holds one library and the strings. Code, LineDebug and InitCode ignore this flag, since build
  // decides on them by whether there is code.
  bool always;
};
// Row order is file order, because build hands out offsets while walking this table. Strings has
// no row: build places it after the last one.
constexpr LayoutRow layoutOrder[] = {
    {SectionId::Libraries, false}, {SectionId::Procs, true},       {SectionId::Objects, true},
    {SectionId::Macros, true},     {SectionId::Consts, true},      {SectionId::ModuleRefs, true},
    {SectionId::VarDebug, false},  {SectionId::Globals, true},     {SectionId::Code, false},
    {SectionId::GlobInit, false},  {SectionId::LineDebug, false},  {SectionId::DataRefs, true},
    {SectionId::BuiltinRefs, true}, {SectionId::GlobalRefs, true}, {SectionId::Reloc32, true},
    {SectionId::InitCode, false},  {SectionId::GlobalTypes, true},
};

}  // namespace

// Claims offset 0 for "---", so a name field of 0 means "no name" throughout the image. The text
// and its NUL take 4 bytes, hence the first real name lands at offset 4.
ModuleBuilder::ModuleBuilder() { addString("---", false); }

// Returns the byte offset of the name in the table. With reuse, the scan hops from NUL to NUL and
// compares whole strings, so "bar" is not found inside "foobar". Without reuse the name is
// appended even if it is already there. Names must hold no NUL, or the scan would see two strings.
uint32_t ModuleBuilder::addString(std::string_view s, bool reuse) {
  if (reuse) {
    size_t at = 0;
    while (at < text_.size()) {
      std::string_view have(text_.data() + at);
      if (have == s) return static_cast<uint32_t>(at);
      at += have.size() + 1;
    }
  }
  // A capacity of 0 means no limit. The test includes the NUL and runs before the table is
  // changed.
  if (stringCapacity && text_.size() + s.size() + 1 > stringCapacity) Raise(makeId("OBUF"));
  uint32_t at = static_cast<uint32_t>(text_.size());
  text_.insert(text_.end(), s.begin(), s.end());
  text_.push_back(0);
  // Counts stored strings, not requests: a reused name returns earlier and does not get here.
  ++stringCount_;
  return at;
}

// Creates the section on first use, so merely asking for one adds it to sections_. Use find where
// that must not happen.
ModuleBuilder::Section& ModuleBuilder::sec(SectionId id) {
  for (auto& [sid, s] : sections_)
    if (sid == id) return s;
  sections_.emplace_back(id, Section{});
  return sections_.back().second;
}

// Null means that nothing has asked for this section yet; build must cope with that for rows that
// are written even when empty.
const ModuleBuilder::Section* ModuleBuilder::find(SectionId id) const {
  for (auto& [sid, s] : sections_)
    if (sid == id) return &s;
  return nullptr;
}

// Writes exactly 12 bytes per argument. addObject and addProc put 12 * count into their entry
// sizes before calling this, so a change of layout here must be made there too.
void ModuleBuilder::putArgs(ByteWriter& w, const std::vector<Arg>& args) {
  for (const Arg& a : args) {
    w.u32(addString(a.name, true));
    w.u32(static_cast<uint32_t>(a.defaultValue));
    w.u8(0);
    w.u8(a.locKind);
    w.u16(static_cast<uint16_t>(a.reg));
  }
}

void ModuleBuilder::addConst(const std::string& name, int32_t value) {
  Section& s = sec(SectionId::Consts);
  s.entries.u32(addString(name, false));
  s.entries.u32(static_cast<uint32_t>(value));
  ++s.count;
}

namespace {
// Body size: the text with its NUL, rounded up to 4 (written as
// (length + 4) with the low two bits cleared).
uint32_t bodySizeOf(std::string_view body) { return (static_cast<uint32_t>(body.size()) + 4) & ~3u; }
}  // namespace

// The entry is 16 fixed bytes, 4 per listed argument name, then the padded body. With flag bit 0
// set, two arguments and a 5-character body, bodySize is 8 and size is 16 + 8 + 8 = 32. Both sizes
// are stored in 16 bits.
void ModuleBuilder::addDefine(const std::string& name, std::string_view storedBody,
                              const std::vector<std::string>& argNames, uint8_t flags) {
  Section& s = sec(SectionId::Macros);
  uint32_t bodySize = bodySizeOf(storedBody);
  // Names are listed only when flag bit 0 is set, while the count byte below is written either
  // way. Whoever steps over the names has to look at the flag, not just the count.
  uint32_t args = (flags & 1) ? static_cast<uint32_t>(argNames.size()) : 0;
  uint32_t size = 16 + 4 * args + bodySize;
  s.entries.u16(0);
  s.entries.u16(size);
  s.entries.u32(addString(name, false));
  s.entries.u8(flags);
  s.entries.u8(static_cast<uint32_t>(argNames.size()));
  s.entries.u16(bodySize);
  s.entries.u32(0);
  for (uint32_t i = 0; i < args; ++i) s.entries.u32(addString(argNames[i], true));
  s.entries.text(storedBody);
  // Adds one to four zeros, so the body always ends in a NUL: 3 characters get one zero, 4
  // characters get four.
  s.entries.zeros(bodySize - storedBody.size());
  ++s.count;
}

// Shares the section, the entry layout and the count with addDefine. The fixed flag byte 2 leaves
// bit 0 clear, which matches the absence of argument names here.
void ModuleBuilder::addMacro(const std::string& name, std::string_view storedBody, uint8_t argCount) {
  Section& s = sec(SectionId::Macros);
  uint32_t bodySize = bodySizeOf(storedBody);
  s.entries.u16(0);
  s.entries.u16(16 + bodySize);
  s.entries.u32(addString(name, false));
  s.entries.u8(2);
  s.entries.u8(argCount);
  s.entries.u16(bodySize);
  s.entries.u32(0);
  s.entries.text(storedBody);
  s.entries.zeros(bodySize - storedBody.size());
  ++s.count;
}

void ModuleBuilder::addObject(const Object& o) {
  Section& s = sec(SectionId::Objects);
  // The entry is built in its own writer so that the patch position below counts from the start of
  // this entry, not of the section.
  ByteWriter w;
  w.u32(addString(o.name, false));
  w.u16(static_cast<uint16_t>(o.members.size()));
  w.u16(static_cast<uint16_t>(o.methods.size()));
  w.u16(static_cast<uint16_t>(o.size));
  w.u8(o.flags);
  w.u8(o.align);
  w.u32(0);  // entry size, patched below
  for (const Member& m : o.members) {
    w.u8(m.type);
    w.u8(m.elementType);
    w.u16(m.half);
    w.u32(m.objectName.empty() ? 0 : addString(m.objectName, true));
    w.u16(static_cast<uint16_t>(m.offset));
    w.u16(m.flags);
    w.u32(addString(m.name, true));
  }
  // The class part exists only for objects with methods; the method count in the entry head tells
  // whether it follows the members.
  if (!o.methods.empty()) {
    w.u16(static_cast<uint16_t>(o.classHeader.methodTablePointer));
    w.u16(static_cast<uint16_t>(o.classHeader.endMethod));
    w.u32(o.classHeader.classTable);
    w.u32(o.superName.empty() ? 0 : addString(o.superName, true));
    w.u32(0);
    for (const Method& m : o.methods) {
      // A nameless method still gets a 16-byte record without arguments, so the records behind it
      // keep their position and the count stays right.
      if (m.name.empty()) {
        w.u32(0);
        w.u32(0);
        w.u16(0);
        w.u16(16);
        w.u32(0);
        continue;
      }
      w.u32(addString(m.name, true));
      w.u32(m.codeOffset);
      w.u8(0);
      w.u8(m.flags);
      // 16 fixed bytes plus 12 per argument: two arguments give 40.
      w.u16(16 + 12 * static_cast<uint32_t>(m.args.size()));
      w.u8(static_cast<uint32_t>(m.args.size()));
      w.u8(m.defaultCount);
      w.u8(m.returnKinds);
      w.u8(m.selfReg);
      putArgs(w, m.args);
    }
  }
  w.patch32(12, static_cast<uint32_t>(w.size()));
  s.entries.bytes(w.data);
  s.word2 = 1;  // member flag bits present
  ++s.count;
}

// Procs mixes three kinds of entry, each with its size in the 16-bit field at byte 10. Labels have
// 12, data labels 24 and procedures 16 + 12 * n (16, 28, 40 and so on), so no two kinds share a
// size.
void ModuleBuilder::addLabel(const std::string& name, uint32_t codeOffset) {
  Section& s = sec(SectionId::Procs);
  s.entries.u32(addString(name, false));
  s.entries.u32(codeOffset);
  s.entries.u16(0);
  s.entries.u16(12);
  ++s.count;
}

void ModuleBuilder::addDataLabel(const std::string& name, uint32_t codeOffset, uint32_t length, uint8_t listKind,
                                 uint8_t elementType, const std::string& objectName) {
  Section& s = sec(SectionId::Procs);
  s.entries.u32(addString(name, false));
  s.entries.u32(codeOffset);
  s.entries.u16(0);
  s.entries.u16(24);
  s.entries.u8(0);
  s.entries.u8(listKind);
  s.entries.u8(0);
  s.entries.u8(elementType);
  // The object name is kept only for element type 255; for other types a given name is dropped and
  // 0 is stored.
  s.entries.u32(elementType == 255 && !objectName.empty() ? addString(objectName, true) : 0);
  s.entries.u32(length);
  ++s.count;
}

void ModuleBuilder::addProc(const std::string& name, uint32_t codeOffset, const std::vector<Arg>& args,
                            uint8_t defaultCount, uint8_t returnKinds) {
  Section& s = sec(SectionId::Procs);
  s.entries.u32(addString(name, false));
  s.entries.u32(codeOffset);
  s.entries.u8(0);
  s.entries.u8(0);
  s.entries.u16(16 + 12 * static_cast<uint32_t>(args.size()));
  s.entries.u8(static_cast<uint32_t>(args.size()));
  s.entries.u8(defaultCount);
  s.entries.u8(returnKinds);
  s.entries.u8(0);
  putArgs(s.entries, args);
  ++s.count;
}

// An entry is 12 bytes of head, then 24 bytes per function plus 8 per argument. One function with
// two arguments makes 12 + 24 + 16 = 52, the value patched in at byte 4.
void ModuleBuilder::addLibrary(const Library& lib) {
  Section& s = sec(SectionId::Libraries);
  ByteWriter w;
  w.u32(addString(lib.baseName, false));
  w.u32(0);  // definition size, patched below
  w.u16(static_cast<uint16_t>(lib.functions.size()));
  w.u16(0);
  for (const LibFunction& f : lib.functions) {
    w.u16(0);
    w.u16(24 + 8 * static_cast<uint32_t>(f.args.size()));
    w.u32(addString(f.name, false));
    w.u8(static_cast<uint32_t>(f.args.size()));
    w.u8(f.convention);
    // A negative offset is kept as its 16-bit two's complement: -30 is stored as 0xFFE2.
    w.u16(static_cast<uint16_t>(f.lvo));
    w.u8(f.baseSelector);
    w.u8(f.returnKind);
    w.u8(f.viaInterface);
    w.u8(f.flags);
    w.u32(0);
    w.u32(0);
    for (size_t i = 0; i < f.args.size(); ++i) {
      // A name in argNames wins. Without one, the number in the argument record is written as it
      // is, so it must already be an offset into this string table.
      w.u32(i < f.argNames.size() ? addString(f.argNames[i], true) : f.args[i].name);
      w.u8(0);
      w.u8(f.args[i].regKind);
      w.u16(static_cast<uint16_t>(f.args[i].reg));
    }
  }
  w.patch32(4, static_cast<uint32_t>(w.size()));
  s.entries.bytes(w.data);
  ++s.count;
}

void ModuleBuilder::addModuleRef(const std::string& path, bool relative, const std::vector<RefSymbol>& symbols) {
  Section& s = sec(SectionId::ModuleRefs);
  ByteWriter w;
  uint32_t name = addString(path, false);
  // A relative path is marked by negating its name offset: 4 becomes 0xFFFFFFFC. This works
  // because the path is always appended after "---" and so never has offset 0, which has no
  // negative.
  w.u32(relative ? 0u - name : name);
  w.u32(0);  // entry size, patched below
  w.u16(0);
  w.u16(static_cast<uint16_t>(symbols.size()));
  for (const RefSymbol& sym : symbols) {
    w.u32(addString(sym.name, false));
    w.u8(sym.subKind);
    w.u8(sym.argCount);
    w.u16(static_cast<uint16_t>(sym.refs.size()));
    for (size_t i = 0; i < sym.refs.size(); ++i) {
      uint32_t r = sym.refs[i];
      // A named reference keeps its top byte and takes the name offset in the low 24 bits:
      // 0x05000010 with a name at 0x40 becomes 0x05000040. Name offsets therefore have to stay
      // below 0x1000000.
      if (i < sym.refNames.size() && !sym.refNames[i].empty())
        r = (r & 0xFF000000u) | (addString(sym.refNames[i], true) & 0xFFFFFFu);
      w.u32(r);
    }
  }
  w.patch32(4, static_cast<uint32_t>(w.size()));
  s.entries.bytes(w.data);
  ++s.count;
}

void ModuleBuilder::addBuiltinRef(uint32_t index, const std::vector<uint32_t>& sites) {
  Section& s = sec(SectionId::BuiltinRefs);
  s.entries.u32(index);
  s.entries.u16(0);
  s.entries.u16(static_cast<uint32_t>(sites.size()));
  for (uint32_t site : sites) s.entries.u32(site);
  s.word2 = cpu == cpuPPC ? 1 : 0;
  ++s.count;
}

// Entries vary in length, 8 bytes plus 4 per site, and carry no size field; the 16-bit site count
// is what leads to the next entry.
void ModuleBuilder::addGlobalRef(const std::string& name, uint8_t size, uint8_t flags,
                                 const std::vector<uint32_t>& sites) {
  Section& s = sec(SectionId::GlobalRefs);
  s.entries.u32(addString(name, false));
  s.entries.u8(size);
  s.entries.u8(flags);
  s.entries.u16(static_cast<uint32_t>(sites.size()));
  for (uint32_t site : sites) s.entries.u32(site);
  ++s.count;
}

void ModuleBuilder::addDataRef(uint32_t site) {
  Section& s = sec(SectionId::DataRefs);
  s.entries.u32(site);
  ++s.count;
}

// word2 adds up the bytes of all globals while count numbers them: globals of 4 and 12 bytes give
// count 2 and word2 16.
void ModuleBuilder::addGlobal(uint32_t bytes, const std::vector<uint32_t>& sites) {
  Section& s = sec(SectionId::Globals);
  s.entries.u32(static_cast<uint32_t>(sites.size()));
  for (uint32_t site : sites) s.entries.u32(site);
  s.word2 += bytes;
  ++s.count;
}

void ModuleBuilder::addGlobInit(uint32_t longword) {
  Section& s = sec(SectionId::GlobInit);
  s.entries.u32(longword);
  ++s.count;
}

void ModuleBuilder::addReloc32(uint32_t site) {
  Section& s = sec(SectionId::Reloc32);
  s.entries.u32(site);
  ++s.count;
}

void ModuleBuilder::addLineDebug(uint32_t line, uint32_t codeOffset) {
  Section& s = sec(SectionId::LineDebug);
  s.entries.u32(line);
  s.entries.u32(codeOffset);
  ++s.count;
}

void ModuleBuilder::addVarDebug(const VarDebugEntry& v, const std::string& name, const std::string& owner,
                                const std::string& ownerObject, const std::string& typeName) {
  Section& s = sec(SectionId::VarDebug);
  // An empty name yields 0 and adds nothing to the string table.
  auto opt = [&](const std::string& n) { return n.empty() ? 0u : addString(n, true); };
  s.entries.u32(addString(name, true));
  s.entries.u32(opt(owner));
  s.entries.u32(opt(ownerObject));
  s.entries.u8(v.kind);
  s.entries.u8(v.size);
  s.entries.u8(v.elementType);
  s.entries.u8(v.reg);
  s.entries.u16(static_cast<uint16_t>(v.offset));
  s.entries.u16(v.flags);
  s.entries.u32(opt(typeName));
  ++s.count;
}

// This section has no entries; its two header words carry the values themselves. The separate flag
// lets build write it even when arrayLongs is 0. A second call replaces the first.
void ModuleBuilder::setInitCode(uint32_t arrayLongs, uint32_t codeOffset) {
  Section& s = sec(SectionId::InitCode);
  s.count = arrayLongs;
  s.word2 = codeOffset;
  initCode_ = true;
}

void ModuleBuilder::addGlobalType(const std::string& name, uint8_t elementType, const std::string& objectName) {
  Section& s = sec(SectionId::GlobalTypes);
  s.entries.u32(16);
  s.entries.u32(addString(name, true));
  s.entries.u8(elementType);
  s.entries.u8(0);
  s.entries.u16(0);
  s.entries.u32(elementType == 255 && !objectName.empty() ? addString(objectName, true) : 0);
  ++s.count;
}

// Gives an empty section its 12-byte header in the file. Its offset field in the module header
// still stays 0, as build sets that only for a nonzero count.
void ModuleBuilder::reserveSection(SectionId id) { sec(id).reserved = true; }

std::vector<uint8_t> ModuleBuilder::build() const {
  // Sizes and offsets.
  const bool hasCode = code.size() > 4;
  // Sections start behind whichever reaches furthest: the fixed header, the headerSize asked for,
  // or the fixed header plus its extension longwords.
  uint32_t start = std::max<int32_t>(moduleHeaderSize, headerSize);
  start = std::max<uint32_t>(start, moduleHeaderSize + 4 * static_cast<uint32_t>(headerExtension.size()));
  struct Placed {
    SectionId id;
    uint32_t at;
    const Section* s;
    bool setOffset;
  };
  std::vector<Placed> placed;
  uint32_t at = start;
  Section codeSection;
  // Counted in longwords, rounded up: 10 bytes of code make 3, and the last 2 bytes stay zero.
  codeSection.count = static_cast<uint32_t>((code.size() + 3) / 4);
  for (const LayoutRow& row : layoutOrder) {
    const Section* s = row.id == SectionId::Code ? (hasCode ? &codeSection : nullptr) : find(row.id);
    bool written = false;
    bool setOffset = false;
    // Being written and having an offset are separate decisions. LineDebug gets its header
    // whenever there is code but an offset only if it has rows; without code, line rows and init
    // code are left out altogether.
    switch (row.id) {
      case SectionId::Code: written = setOffset = hasCode; break;
      case SectionId::LineDebug: written = hasCode; setOffset = written && s && s->count; break;
      case SectionId::InitCode: written = setOffset = hasCode && initCode_; break;
      default:
        written = (row.always && emptySectionsTakeRoom) || (s && (s->count || s->reserved));
        setOffset = s && s->count;
    }
    if (!written) continue;
    placed.push_back({row.id, at, s, setOffset});
    uint32_t bytes = row.id == SectionId::Code ? codeSection.count * 4 : (s ? s->entries.size() : 0);
    // The 12-byte header plus the data rounded up to 4: 10 bytes of data advance the position by
    // 24.
    at += 12 + ((bytes + 3) & ~3u);
  }
  // The stringsAt member is a lowest position, not a fixed one: sections that reach further push
  // the strings back, and any gap stays zero. It needs "this->" because the local of the same name
  // hides it.
  const uint32_t stringsAt = std::max(at, (this->stringsAt + 3) & ~3u);
  const uint32_t total = (stringsAt + 12 + static_cast<uint32_t>(text_.size()) + 3) & ~3u;

  // Copy.
  std::vector<uint8_t> image(total, 0);
  uint8_t* p = image.data();
  // purgeCachedModule looks for this mark at the same byte 8 to recognise a module image.
  std::memcpy(p + 8, moduleMagic, 4);
  putBe16(p + 0x12, static_cast<uint16_t>(headerSize));
  putBe16(p + 0x30, static_cast<uint16_t>(cpu));
  putBe32(p + 0x34, total);
  putBe32(p + 0x38, stackNeed);
  putBe16(p + 0x3C, static_cast<uint16_t>(osVersion));
  putBe16(p + 0x3E, static_cast<uint16_t>(formatVersion));
  putBe32(p + 0x4C, static_cast<uint32_t>(target));
  for (size_t i = 0; i < headerExtension.size(); ++i) putBe32(p + moduleHeaderSize + 4 * i, headerExtension[i]);
  for (const Placed& pl : placed) {
    uint8_t* h = p + pl.at;
    // The numeric value of a SectionId is the position of that section's offset field in the
    // module header, so the enum values are part of the file format.
    if (pl.setOffset) putBe32(p + static_cast<uint32_t>(pl.id), pl.at);
    if (pl.id == SectionId::Code) {
      putBe32(h + 4, codeSection.count);
      std::memcpy(h + 12, code.data(), code.size());
      continue;
    }
    // The built-in table is named even when nothing calls into it.
    if (pl.id == SectionId::BuiltinRefs) putBe32(h + 8, cpu == cpuPPC ? 1 : 0);
    // Null for a section written only because its row says always; its count stays 0 from the
    // zero-filled image.
    if (!pl.s) continue;
    putBe32(h + 4, pl.s->count);
    // BuiltinRefs already has this word from cpu, which also covers the case where the section was
    // never created.
    if (pl.id != SectionId::BuiltinRefs) putBe32(h + 8, pl.s->word2);
    if (pl.s->entries.size()) std::memcpy(h + 12, pl.s->entries.data.data(), pl.s->entries.size());
  }
  putBe32(p + static_cast<uint32_t>(SectionId::Strings), stringsAt);
  putBe32(p + stringsAt + 4, stringCount_);
  // The size without the final padding, so it ends right after the last NUL.
  putBe32(p + stringsAt + 8, static_cast<uint32_t>(text_.size()));
  std::memcpy(p + stringsAt + 12, text_.data(), text_.size());
  // Has to come last, because a checksum holds only for the bytes it was taken over.
  setModuleChecksum(image);
  return image;
}

}  // namespace qel
