// The older-format ("EMOD") module translator: fixtures written here with a
// small big-endian builder from the older layout, translated, then checked
// through the current format's own walk (decodeModuleImage) and the loader.
#include <cstring>
#include <string>
#include <vector>

#include "modules/loading_fixture.h"
#include "support/bigendian.h"

namespace qeltest {
namespace {

using namespace qel;

// Writes an older-format file section by section.
class Emod {
 public:
  Emod() { w_.text("EMOD"); }

  Emod& s16(int v) {
    w_.u16(static_cast<uint16_t>(v));
    return *this;
  }
  Emod& u32(uint32_t v) {
    w_.u32(v);
    return *this;
  }
  Emod& u8(uint32_t v) {
    w_.u8(v);
    return *this;
  }
  Emod& raw(std::string_view bytes) {
    w_.text(bytes);
    return *this;
  }
  // A counted name: its length word, then the name with its NUL, padded to
  // an even length as the older writer did.
  static std::string field(std::string_view name) {
    std::string f(name);
    f += '\0';
    if (f.size() % 2) f += '\0';
    return f;
  }
  Emod& counted(std::string_view name) {
    std::string f = field(name);
    return s16(static_cast<int>(f.size())).raw(f);
  }

  Emod& info(int16_t osVersion, int16_t version) {
    s16(5).u32(0).s16(osVersion).u32(0).s16(0).s16(0).s16(0).s16(version).u32(0);
    if (version > 10) u32(0);
    return *this;
  }
  Emod& constants(int version, const std::vector<std::pair<std::string, int32_t>>& consts) {
    s16(1);
    if (version >= 6) u32(0);
    for (const auto& [name, value] : consts) {
      std::string f = field(name);
      s16(static_cast<int>(f.size())).u32(static_cast<uint32_t>(value)).raw(f);
    }
    return s16(0);
  }
  Emod& code(const std::vector<uint32_t>& longs) {
    s16(3).u32(static_cast<uint32_t>(longs.size()));
    for (uint32_t l : longs) u32(l);
    return *this;
  }
  Emod& relocs(const std::vector<uint32_t>& longs) {
    s16(7).u32(static_cast<uint32_t>(longs.size()));
    for (uint32_t l : longs) u32(l);
    return *this;
  }
  // An object section up to its first member.
  Emod& objectHead(int version, std::string_view name) {
    s16(2);
    if (version >= 6) u32(0);
    std::string f = field(name);
    return s16(static_cast<int>(f.size())).u32(0).raw(f);
  }
  // A member: no name when name is null; the type word only from version 6
  // on, followed by the object's name when it is negative.
  Emod& member(int version, const char* name, int size, int offset, int type = 0,
               const char* typeName = nullptr) {
    std::string f = name ? field(name) : "";
    s16(name ? static_cast<int>(f.size()) : -1).s16(size).s16(offset).raw(f);
    if (version >= 6) s16(type);
    if (version >= 6 && type < 0) counted(typeName);
    return *this;
  }
  Emod& end() { return s16(0); }

  std::vector<uint8_t> bytes() const { return w_.data; }

 private:
  ByteWriter w_;
};

FetchResult translate(const std::vector<uint8_t>& file) { return moduleTranslator(file, "old.m"); }

// The translated image, walked by the current format's reader.
struct Translated {
  std::vector<uint8_t> image;
  ModuleContents contents;
};
Translated translateAndDecode(const std::vector<uint8_t>& file) {
  Translated t;
  FetchResult r = translate(file);
  EXPECT_TRUE(r.found) << idText(r.id);
  EXPECT_EQ(r.id, 0u);
  t.image = std::move(r.image);
  setModuleChecksum(t.image);
  if (r.found) t.contents = decodeModuleImage(t.image, "old.m");
  return t;
}

std::string name(const Translated& t, uint32_t offset) { return std::string(t.contents.name(offset)); }

using ModuleTranslate = LoadingTest;

// The smallest module: the header, the two reference sections' headers,
// zeros up to the reserved offset, and the string section with "---".
TEST_F(ModuleTranslate, EndSectionAloneGivesTheSmallestImage) {
  Translated t = translateAndDecode(Emod().end().bytes());
  ASSERT_EQ(t.image.size(), 356u);
  const uint8_t* h = t.image.data();
  EXPECT_EQ(std::memcmp(h + 8, "QELM", 4), 0);
  EXPECT_EQ(getBeS16(h + 0x12), 160);
  EXPECT_EQ(getBeS16(h + 0x30), 0);
  EXPECT_EQ(getBe32(h + 0x34), 356u);
  EXPECT_EQ(getBeS16(h + 0x3E), 1);
  EXPECT_EQ(getBeS32(h + 0x4C), 0);
  EXPECT_EQ(getBe32(h + 0x50), 340u);
  for (uint32_t at = 0x54; at < 0xA0; at += 4) EXPECT_EQ(getBe32(h + at), 0u) << at;
  for (uint32_t at = 160; at < 340; ++at) EXPECT_EQ(h[at], 0) << at;
  EXPECT_EQ(getBe32(h + 340 + 4), 1u);  // one string
  EXPECT_EQ(std::memcmp(h + 352, "---", 4), 0);
  EXPECT_EQ(moduleChecksumBad(t.image), 0);
  // The same without the end section, and with bytes after it.
  EXPECT_EQ(translate(Emod().bytes()).image.size(), 356u);
  EXPECT_EQ(translate(Emod().end().s16(99).bytes()).image.size(), 356u);
}

TEST_F(ModuleTranslate, ConstantsOfAllSectionsGoIntoOneSection) {
  Translated t = translateAndDecode(Emod()
                                        .info(39, 6)
                                        .constants(6, {{"ONE", 1}, {"MINUS", -5}})
                                        .constants(6, {{"THREE", 3}})
                                        .end()
                                        .bytes());
  EXPECT_EQ(t.contents.osVersion, 39);
  ASSERT_EQ(t.contents.consts.size(), 3u);
  EXPECT_EQ(name(t, t.contents.consts[0].name), "ONE");
  EXPECT_EQ(t.contents.consts[1].value, -5);
  EXPECT_EQ(name(t, t.contents.consts[2].name), "THREE");
  EXPECT_EQ(t.contents.consts[2].value, 3);
}

// Without an information section the version is 0: no leading longword
// before constants. Version 11 has one more longword in its information
// section; 12 is too new.
TEST_F(ModuleTranslate, FormatVersionDecidesTheLayout) {
  Translated v0 = translateAndDecode(Emod().constants(0, {{"A", 7}}).end().bytes());
  ASSERT_EQ(v0.contents.consts.size(), 1u);
  EXPECT_EQ(v0.contents.consts[0].value, 7);
  Translated v11 = translateAndDecode(Emod().info(0, 11).constants(11, {{"B", 8}}).end().bytes());
  ASSERT_EQ(v11.contents.consts.size(), 1u);
  EXPECT_EQ(v11.contents.consts[0].value, 8);
  FetchResult v12 = translate(Emod().info(0, 12).end().bytes());
  EXPECT_FALSE(v12.found);
  EXPECT_EQ(idText(v12.id), "FORM");
}

// One member of every kind, with the type word of version 6.
TEST_F(ModuleTranslate, ObjectMembersByKind) {
  Emod e;
  e.info(0, 7).objectHead(7, "point");
  e.member(7, "x", 2, 0);                   // untyped INT
  e.member(7, "arr", 0, 4, 2);              // in-place array of four INTs, up to the next member
  e.member(7, "str", 4, 12, 1);             // PTR TO CHAR
  e.member(7, "next", 4, 16, -1, "node");   // PTR TO node
  e.member(7, nullptr, 0, 20, -1, "ln");    // an in-place object without a name
  e.member(7, "tail", 0, 34, 4);            // an in-place array up to the object's end
  e.s16(0).s16(42);                  // end of members, object size
  e.s16(0);                          // no methods
  Translated t = translateAndDecode(e.end().bytes());
  ASSERT_EQ(t.contents.objects.size(), 1u);
  const ObjectEntry& o = t.contents.objects[0];
  EXPECT_EQ(name(t, o.name), "point");
  EXPECT_EQ(o.objectSize, 42);
  EXPECT_EQ(o.methodCount, 0);
  EXPECT_EQ(o.align, 2);
  EXPECT_EQ(t.contents.section(SectionId::Objects).word2, 0u);  // the reader completes the flags
  struct Expected {
    const char* name;
    uint8_t type, element;
    uint16_t count;
    const char* objectName;
    int16_t offset;
    uint16_t flags;
  } expected[] = {
      {"x", 2, 0, 0, "---", 0, 4},     {"arr", 0, 2, 4, "---", 4, 4},
      {"str", 4, 1, 0, "---", 12, 0},  {"next", 4, 255, 0, "node", 16, 0},
      {"---", 0, 255, 0, "ln", 20, 0}, {"tail", 0, 4, 2, "---", 34, 4},
  };
  ASSERT_EQ(o.members.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const MemberEntry& m = o.members[i];
    EXPECT_EQ(name(t, m.name), expected[i].name);
    EXPECT_EQ(m.type, expected[i].type);
    EXPECT_EQ(m.elementType, expected[i].element);
    EXPECT_EQ(m.half, expected[i].count);
    EXPECT_EQ(name(t, m.objectName), expected[i].objectName);
    EXPECT_EQ(m.offset, expected[i].offset);
    EXPECT_EQ(m.flags, expected[i].flags);
  }
  EXPECT_TRUE(warnings().empty());
}

// Version 7 objects may carry methods: they are skipped with a warning and
// the object is translated without them; the next section still reads.
TEST_F(ModuleTranslate, MethodsAreSkippedWithAWarning) {
  Emod e;
  e.info(0, 7).objectHead(7, "cls");
  e.member(7, "a", 4, 4);
  e.s16(0).s16(8);
  e.s16(1);                                        // method flag
  e.u32(0).counted("x").u32(0);                    // block head
  e.s16(3).s16(0).counted("draw").s16(0).s16(2).u32(0x10).u32(0x20);  // one method
  e.s16(-1);
  e.s16(5).u32(0).s16(-1);  // one more record, then the end
  e.constants(7, {{"AFTER", 9}}).end();
  Translated t = translateAndDecode(e.bytes());
  ASSERT_EQ(t.contents.objects.size(), 1u);
  EXPECT_EQ(t.contents.objects[0].methodCount, 0);
  ASSERT_EQ(t.contents.objects[0].members.size(), 1u);
  ASSERT_EQ(t.contents.consts.size(), 1u);
  EXPECT_EQ(t.contents.consts[0].value, 9);
  EXPECT_EQ(warnings(), std::vector<std::string>{"module translator skipping methods for object   "});
}

TEST_F(ModuleTranslate, ProceduresLabelsAndTheirDefaults) {
  Emod e;
  e.code({0x4E754E75, 0x4E754E75, 0x4E754E75});
  e.s16(4);
  e.counted("open").u32(4).s16(1).s16(3).s16(0).s16(2).u32(100).u32(200).s16(2).raw("xx");
  e.counted("start").u32(0).s16(2);
  e.counted("plain").u32(8).s16(1).s16(0).s16(0).s16(0).s16(0);
  // An entry of another kind gives nothing, and its kind word (0 here) is
  // read as the next name length, which ends the section.
  e.counted("odd").u32(0).s16(0);
  e.constants(0, {{"NEXT", 4}}).end();
  Translated t = translateAndDecode(e.bytes());
  ASSERT_EQ(t.contents.procs.size(), 3u);
  const ProcEntry& open = t.contents.procs[0];
  EXPECT_EQ(name(t, open.name), "open");
  EXPECT_EQ(open.kind, ProcKind::Procedure);
  EXPECT_EQ(open.codeOffset, 4u);
  EXPECT_EQ(open.size, 16 + 36);
  EXPECT_EQ(open.argCount, 3);
  EXPECT_EQ(open.defaultCount, 2);
  EXPECT_EQ(open.returnKinds, 0);
  ASSERT_EQ(open.args.size(), 3u);
  EXPECT_EQ(open.args[0].defaultValue, 0);
  EXPECT_EQ(open.args[1].defaultValue, 100);
  EXPECT_EQ(open.args[2].defaultValue, 200);
  EXPECT_EQ(open.args[2].name, 0u);
  EXPECT_EQ(t.contents.procs[1].kind, ProcKind::Label);
  EXPECT_EQ(name(t, t.contents.procs[1].name), "start");
  EXPECT_EQ(t.contents.procs[2].argCount, 0);
  EXPECT_EQ(t.contents.section(SectionId::Code).count, 3u);
  ASSERT_EQ(t.contents.consts.size(), 1u);
  EXPECT_EQ(t.contents.consts[0].value, 4);
}

// A function with two register bytes, an unused slot, "Dum" (with a
// register byte of its own) and a fourth function.
TEST_F(ModuleTranslate, LibrarySlotsAndVectorOffsets) {
  Emod e;
  e.s16(6).raw(std::string("my.library\0mybase\0", 18));
  e.raw("Open").u8(1).u8(9);
  e.u8(0x10);
  e.raw("Dum").u8(0);
  e.raw("Close").u8(0x10);
  e.u8(0xFF);
  e.constants(0, {{"NEVER_READ", 1}});
  Translated t = translateAndDecode(e.bytes());
  EXPECT_TRUE(t.contents.consts.empty());
  ASSERT_EQ(t.contents.libraries.size(), 1u);
  const LibraryEntry& lib = t.contents.libraries[0];
  EXPECT_EQ(name(t, lib.baseName), "mybase");
  ASSERT_EQ(lib.functions.size(), 2u);
  EXPECT_EQ(name(t, lib.functions[0].name), "Open");
  EXPECT_EQ(lib.functions[0].lvo, -30);
  EXPECT_EQ(lib.functions[0].convention, 0);
  ASSERT_EQ(lib.functions[0].args.size(), 2u);
  EXPECT_EQ(lib.functions[0].args[0].regKind, 0);  // D1
  EXPECT_EQ(lib.functions[0].args[0].reg, 1);
  EXPECT_EQ(lib.functions[0].args[1].regKind, 1);  // A1
  EXPECT_EQ(lib.functions[0].args[1].reg, 1);
  EXPECT_EQ(name(t, lib.functions[1].name), "Close");
  EXPECT_EQ(lib.functions[1].lvo, -48);
  EXPECT_TRUE(lib.functions[1].args.empty());
  EXPECT_EQ(lib.size, 12u + 40 + 24);
}

// A run-time call at 0x10 whose low operand byte is 12 (function 2): the
// word in front becomes BSR.L and a BuiltinRefSection entry points at it.
TEST_F(ModuleTranslate, RelocationsAndRunTimeCalls) {
  std::vector<uint32_t> code(8, 0x4E714E71);
  code[4] = 0x0000000C;  // the call's operand at 0x10
  Translated t = translateAndDecode(Emod().code(code).relocs({0x80000010, 0x10, 0x18}).end().bytes());
  ASSERT_EQ(t.contents.builtinRefs.size(), 1u);
  EXPECT_EQ(t.contents.builtinRefs[0].index, 2u);
  EXPECT_EQ(t.contents.builtinRefs[0].sites, std::vector<uint32_t>{0x10});
  EXPECT_EQ(t.contents.section(SectionId::BuiltinRefs).word2, 0u);  // the 68k table
  EXPECT_EQ(t.contents.reloc32, (std::vector<uint32_t>{0x10, 0x18}));
  const uint8_t* c = t.image.data() + t.contents.codeAt;
  EXPECT_EQ(getBe16(c + 0x0E), 0x61FF);
  EXPECT_EQ(getBe32(c + 0x10), 0x0000000Cu);
  EXPECT_EQ(getBe16(c + 0x0C), 0x4E71);
}

// A named global used at three offsets: three entries, one string. The
// module's own globals keep their offset lists. Version 10 follows each
// offset with a word.
TEST_F(ModuleTranslate, NamedAndOwnGlobals) {
  std::vector<uint32_t> code(8, 0);
  Emod e;
  e.info(0, 10).code(code).s16(8);
  e.counted("stdout").u32(4).s16(0).u32(8).s16(0).u32(12).s16(0).u32(0);
  e.s16(0).u32(16).s16(0).u32(20).s16(0).u32(0);
  e.s16(0).u32(24).s16(0).u32(0);
  e.s16(-1).end();
  Translated t = translateAndDecode(e.bytes());
  ASSERT_EQ(t.contents.globalRefs.size(), 3u);
  std::vector<uint32_t> sites;
  for (const GlobalRefEntry& g : t.contents.globalRefs) {
    EXPECT_EQ(name(t, g.name), "stdout");
    EXPECT_EQ(g.name, t.contents.globalRefs[0].name);
    EXPECT_EQ(g.size, 0);
    sites.push_back(g.sites.at(0));
  }
  EXPECT_EQ(sites, (std::vector<uint32_t>{12, 8, 4}));  // newest first
  ASSERT_EQ(t.contents.globals.size(), 2u);
  EXPECT_EQ(t.contents.globals[0].sites, (std::vector<uint32_t>{16, 20}));
  EXPECT_EQ(t.contents.globals[1].sites, std::vector<uint32_t>{24});
  EXPECT_EQ(t.contents.section(SectionId::Globals).word2, 0u);  // 4 bytes per global
}

TEST_F(ModuleTranslate, ModuleReferencesKeepProcedureReferences) {
  Emod e;
  e.code(std::vector<uint32_t>(8, 0)).s16(9).u32(0);
  e.counted("tools/file");
  e.s16(2).counted("readfile").s16(0).s16(2).u32(4).u32(12);
  e.s16(1).counted("dropped").s16(1).raw(std::string(6, '\0'));
  e.s16(0);
  e.s16(0).end();
  Translated t = translateAndDecode(e.bytes());
  ASSERT_EQ(t.contents.moduleRefs.size(), 1u);
  const ModuleRefEntry& m = t.contents.moduleRefs[0];
  EXPECT_FALSE(m.relative());
  EXPECT_EQ(name(t, m.nameOffset()), "tools/file");
  ASSERT_EQ(m.symbols.size(), 1u);
  EXPECT_EQ(name(t, m.symbols[0].name), "readfile");
  EXPECT_EQ(m.symbols[0].subKind, 0);
  EXPECT_EQ(m.symbols[0].refs, (std::vector<uint32_t>{0x02000004, 0x0200000C}));
}

TEST_F(ModuleTranslate, MacrosLoseTheirComments) {
  Emod e;
  e.s16(11);
  auto macro = [&](const char* name, int args, std::string body) {
    e.counted(name).s16(args).s16(0).s16(static_cast<int>(body.size())).raw(body);
  };
  macro("LINE", 0, std::string("a+b ->sum\0", 10));
  macro("NEST", 2, std::string("x/* a /* b */ c */y\0", 20));
  macro("FULL", 0, "abcd");  // no NUL inside its length
  e.s16(0).end();
  Translated t = translateAndDecode(e.bytes());
  ASSERT_EQ(t.contents.macros.size(), 3u);
  const MacroEntry& line = t.contents.macros[0];
  EXPECT_EQ(name(t, line.name), "LINE");
  EXPECT_EQ(line.flags, 0);
  EXPECT_EQ(line.bodySize, 12u);
  EXPECT_EQ(t.contents.image.textAt(line.bodyAt), "a+b ");
  const MacroEntry& nest = t.contents.macros[1];
  EXPECT_EQ(nest.flags, 1);
  EXPECT_EQ(nest.argCount, 2);
  EXPECT_EQ(nest.argNames, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(nest.size, 16u + 8 + 20);
  EXPECT_EQ(t.contents.image.textAt(nest.bodyAt), "xy");
  EXPECT_EQ(t.contents.image.textAt(t.contents.macros[2].bodyAt), "abcd");
}

TEST_F(ModuleTranslate, StripCommentsCases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"a -> b", "a "},
      {"x/* c */y", "xy"},
      {"x/* a /* b */ c */y", "xy"},
      {"a */ b", "a */ b"},
      {"a /* open", "a "},
      {"/* -> */keep", "keep"},
      {"a-b>c", "a-b>c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    stripComments(text.data());
    EXPECT_STREQ(text.c_str(), c.out) << c.in;
  }
}

TEST_F(ModuleTranslate, RefusalsCarryTheirIds) {
  std::vector<uint32_t> code = {0x4E714E71, 0x0000000A + 131};
  Emod tooManySections;
  for (int i = 0; i < 16; ++i) tooManySections.s16(4).s16(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* id;
    const char* printed;
  } cases[] = {
      {"unknown section", Emod().s16(12).bytes(), "FORM", ""},
      {"negative section", Emod().s16(-1).bytes(), "FORM", ""},
      {"relocations before code", Emod().relocs({0x10}).bytes(), "NIL", ""},
      {"run-time function 131", Emod().code(code).relocs({0x80000004}).bytes(), "FORM", ""},
      {"call at the code's start", Emod().code(code).relocs({0x80000000}).bytes(), "FORM", ""},
      {"call beyond the code", Emod().code(code).relocs({0x80000008}).bytes(), "FORM", ""},
      {"constants past the end", Emod().s16(1).s16(40).u32(0).raw("AB").bytes(), "FORM", ""},
      {"name without its NUL", Emod().s16(1).s16(2).u32(0).raw("AB").s16(0).bytes(), "FORM", ""},
      {"too many section headers", tooManySections.bytes(), "TRNS", "!!wptr overflowed into strtable!!"},
      {"not an older module", std::vector<uint8_t>{'Q', 'E', 'L', 'M'}, "FORM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output.clear();
    FetchResult r = translate(c.file);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.image.empty());
    EXPECT_EQ(idText(r.id), c.id);
    EXPECT_EQ(output, c.printed);
  }
  EXPECT_EQ(qel::exception, 0u);  // the run's exception state is left alone
}

// A module of every section the translator knows.
std::vector<uint8_t> fullFixture() {
  Emod e;
  e.info(37, 10);
  e.constants(10, {{"ONE", 1}, {"TWO", 2}});
  e.objectHead(10, "rec");
  e.member(10, "len", 2, 0);
  e.member(10, "buf", 0, 2, 1);
  e.member(10, "link", 4, 6, -1, "rec");
  e.s16(0).s16(10).s16(0);
  std::vector<uint32_t> code(8, 0x4E714E71);
  code[4] = 0x0000000E;
  e.code(code);
  e.s16(4).counted("go").u32(0).s16(1).s16(1).s16(0).s16(1).u32(5).s16(0).counted("here").u32(8).s16(2).s16(0);
  e.relocs({0x80000010, 0x8});
  e.s16(8).counted("glob").u32(20).s16(0).u32(0).s16(0).u32(24).s16(0).u32(0).s16(-1);
  e.s16(9).u32(0).counted("other").s16(2).counted("fn").s16(0).s16(1).u32(28).s16(0).s16(0);
  e.s16(10).u32(0x3F1).u32(1).u32(7).u32(0);
  e.s16(11).counted("MAC").s16(1).s16(0).s16(4).raw(std::string("x\0\0\0", 4)).s16(0);
  e.s16(6).raw(std::string("a.library\0abase\0", 16)).raw("Fn").u8(0).u8(8).u8(0xFF);
  return e.bytes();
}

TEST_F(ModuleTranslate, FullFixtureTranslates) {
  Translated t = translateAndDecode(fullFixture());
  EXPECT_EQ(t.contents.osVersion, 37);
  EXPECT_EQ(t.contents.consts.size(), 2u);
  EXPECT_EQ(t.contents.objects.size(), 1u);
  EXPECT_EQ(t.contents.procs.size(), 2u);
  EXPECT_EQ(t.contents.builtinRefs.size(), 1u);
  EXPECT_EQ(t.contents.reloc32.size(), 1u);
  EXPECT_EQ(t.contents.globalRefs.size(), 1u);
  EXPECT_EQ(t.contents.globals.size(), 1u);
  EXPECT_EQ(t.contents.moduleRefs.size(), 1u);
  EXPECT_EQ(t.contents.macros.size(), 1u);
  EXPECT_EQ(t.contents.libraries.size(), 1u);
}

// Whatever a damaged file holds, the translator answers with an image or an
// id, and an image it gives is one the current format's walk can judge.
void expectCleanOutcome(const std::vector<uint8_t>& file) {
  FetchResult r = translate(file);
  if (!r.found) {
    EXPECT_NE(r.id, 0u);
    return;
  }
  setModuleChecksum(r.image);
  try {
    validateModuleImage(r.image, "old.m");
  } catch (const QelException& e) {
    EXPECT_EQ(idText(e.id), "FORM");
  }
}

TEST_F(ModuleTranslate, EveryTruncationIsHandledCleanly) {
  std::vector<uint8_t> full = fullFixture();
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    expectCleanOutcome(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST_F(ModuleTranslate, EverySingleFieldCorruptionIsHandledCleanly) {
  std::vector<uint8_t> full = fullFixture();
  for (size_t at = 4; at < full.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
      SCOPED_TRACE(std::to_string(at) + "=" + std::to_string(value));
      std::vector<uint8_t> bad = full;
      bad[at] = value;
      expectCleanOutcome(bad);
    }
  }
}

// MODULE finds an older file, which is translated, checksummed, entered and
// kept in the cache in its translated form.
TEST_F(ModuleTranslate, LoaderTranslatesAndCachesOlderFiles) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  writeFile(d + "old.m", Emod().info(0, 6).constants(6, {{"OLD_VALUE", 77}}).end().bytes());
  setupModuleCache();
  ASSERT_TRUE(moduleCacheHeld());
  loadModule("old");
  IdentRecord* r = meaning("OLD_VALUE");
  ASSERT_TRUE(r && r->kind == kindConstant);
  EXPECT_EQ(static_cast<Constant*>(r)->value, 77);

  nextRun();
  fs::remove(d + "old.m");
  setupModuleCache();
  FetchResult cached = getCachedModule(d + "old.m");
  ASSERT_TRUE(cached.found);
  EXPECT_EQ(std::memcmp(cached.image.data() + 8, "QELM", 4), 0);
  EXPECT_EQ(moduleChecksumBad(cached.image), 0);
  loadModule("old");
  r = meaning("OLD_VALUE");
  ASSERT_TRUE(r && r->kind == kindConstant);
  EXPECT_EQ(static_cast<Constant*>(r)->value, 77);
}

// The declarations of a translated module reach the identifier table.
TEST_F(ModuleTranslate, LoaderEntersTheDeclarationsOfAnOlderModule) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  writeFile(d + "full.m", fullFixture());
  options.preprocess = true;
  loadModule("full");
  ASSERT_EQ(moduleState.moduleList.size(), 1u);
  IdentRecord* one = meaning("ONE");
  ASSERT_TRUE(one && one->kind == kindConstant);
  EXPECT_EQ(static_cast<Constant*>(one)->value, 1);
  IdentRecord* rec = getHLN("rec")->ident2;
  ASSERT_TRUE(rec && rec->kind == kindObject);
  EXPECT_EQ(static_cast<ObjectDef*>(rec)->size, 10);
  IdentRecord* fn = meaning("Fn");
  ASSERT_TRUE(fn && fn->kind == kindLibFunction);
  IdentRecord* mac = meaning("MAC");
  ASSERT_TRUE(mac && mac->kind == kindDefine);
  EXPECT_EQ(static_cast<Define*>(mac)->argCount, 1);
  EXPECT_NE(meaning("go"), nullptr);
  EXPECT_TRUE(moduleState.moduleList[0]->hasCode);
}

TEST_F(ModuleTranslate, LoaderRaisesTheTranslatorsIdWithThePath) {
  std::string d = dir("m");
  names.moduleDirList = {d};
  writeFile(d + "bad.m", Emod().info(0, 12).end().bytes());
  QelException e = failure([] { loadModule("bad"); });
  EXPECT_EQ(idText(e.id), "FORM");
  EXPECT_EQ(e.info, d + "bad.m");
  EXPECT_TRUE(moduleState.moduleList.empty());
}

}  // namespace
}  // namespace qeltest
