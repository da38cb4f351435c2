// The header, the checksum rule, return kinds and the builder's layout.
#include <gtest/gtest.h>

#include "modules/module_fixtures.h"
#include "modules/modules.h"
#include "support/exception_id.h"

namespace qel {
namespace {

using qeltest::richModuleBuilder;
using qeltest::richModuleImage;

// The image is a multiple of four bytes long before the insert, so the three added bytes cannot
// form a longword. Each case then damages one byte and asks whether the sum notices, with cases on
// both sides of 0x2C and of the last whole longword.
TEST(ModuleChecksum, CoversWholeLongwordsFrom0x2C) {
  // Three trailing bytes beyond the last whole longword, counted in the
  // total size as a file of that length would have them.
  std::vector<uint8_t> image = richModuleImage();
  image.insert(image.end(), {1, 2, 3});
  // The size field has to be right before the checksum is set, because it both limits the range
  // that is summed and is itself part of the sum.
  putBe32(image.data() + 0x34, static_cast<uint32_t>(image.size()));
  setModuleChecksum(image);
  ASSERT_EQ(moduleChecksumBad(image), 0);
  const uint32_t sum = moduleChecksum(image);
  // For an image of 1003 bytes this is 44 + 959 / 4 * 4 - 1 = 999, so bytes 1000 to 1002 are the
  // ones left out.
  const size_t lastWhole = 0x2C + (image.size() - 0x2C) / 4 * 4 - 1;

  struct Case {
    size_t at;
    bool counts;
  } cases[] = {
      {0x00, false}, {0x0C, false}, {0x14, false}, {0x27, false}, {0x2B, false},
      {0x2C, true},  {0x30, true},  {0x34, true},  {0x50, true},  {lastWhole, true},
      {lastWhole + 1, false}, {image.size() - 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> changed = image;
    // The XOR is never a no-op, and one changed longword always changes a 32-bit wrapping sum, so
    // an unchanged sum proves that the byte was not counted. At 0x34 the claimed size becomes far
    // larger than the image; the same longwords are summed, and the sum differs by the field's own
    // value.
    changed[c.at] ^= 0x5A;
    EXPECT_EQ(moduleChecksum(changed) != sum, c.counts) << "byte " << std::hex << c.at;
  }
}

TEST(ModuleChecksum, IsTheWrappingSumAndNeverReadsPastTheBytes) {
  // Of 0x40 bytes, the five longwords from 0x2C to 0x3C are in range, and just three of them are
  // given a value.
  std::vector<uint8_t> image(0x40, 0);
  putBe32(image.data() + 0x34, 0x40);
  putBe32(image.data() + 0x2C, 0xFFFFFFFF);
  putBe32(image.data() + 0x38, 2);
  // The total-size field itself is summed.
  EXPECT_EQ(moduleChecksum(image), 0xFFFFFFFFu + 0x40u + 2u);
  setModuleChecksum(image);
  // 0xFFFFFFFF + 0x40 + 2 wraps to 0x41. The result is stored at 0x28, below the summed range, so
  // storing it does not disturb the sum.
  EXPECT_EQ(getBe32(image.data() + 0x28), 0x41u);
  EXPECT_EQ(moduleChecksumBad(image), 0);
  // A total size beyond the bytes sums only what is there; one below 0x2C
  // sums nothing.
  putBe32(image.data() + 0x34, 0x1000);
  EXPECT_EQ(moduleChecksum(image), 0xFFFFFFFFu + 0x1000u + 2u);
  putBe32(image.data() + 0x34, 0x10);
  EXPECT_EQ(moduleChecksum(image), 0u);
}

TEST(ModuleHeader, OldHeaderReadsInitCodeAndGlobalTypesAsAbsent) {
  ModuleBuilder b = richModuleBuilder();
  b.headerSize = oldHeaderSize;
  std::vector<uint8_t> image = b.build();
  // Whatever the two last fields hold, an older module does not have them.
  putBe32(image.data() + 0x98, 0xFFFFFFF0);
  // An old header is 156 bytes, 0x9C, so 0x98 is its last longword and 0x9C already lies behind
  // it. Both values point far outside the image, so a reader that followed them could not go
  // unnoticed. The checksum is not renewed after these writes, and the decode below has to go
  // through all the same.
  putBe32(image.data() + 0x9C, 0x7FFFFFF0);
  EXPECT_EQ(sectionOffset(image, SectionId::InitCode), 0u);
  EXPECT_EQ(sectionOffset(image, SectionId::GlobalTypes), 0u);
  ModuleContents m = decodeModuleImage(image, "old.m");
  EXPECT_EQ(m.headerSize, 156);
  EXPECT_FALSE(m.section(SectionId::InitCode).present());
  EXPECT_TRUE(m.globalTypes.empty());
  EXPECT_TRUE(m.hasCode());

  // The counterpart: the same contents under the current header do have both sections.
  std::vector<uint8_t> current = richModuleImage();
  EXPECT_NE(sectionOffset(current, SectionId::InitCode), 0u);
  EXPECT_EQ(decodeModuleImage(current, "new.m").globalTypes.size(), 1u);
}

// The header grows by four bytes for each extension word, 164 for one and 172 for three. The count
// is of words that are not zero, so {1, 0, 0x80000000} gives 2. Reading both constants back shows
// that the sections are still found behind the longer header.
TEST(ModuleHeader, LongerHeaderReportsNonZeroExtensionWords) {
  struct Case {
    int16_t headerSize;
    std::vector<uint32_t> extension;
    uint32_t nonZero;
  } cases[] = {
      {160, {}, 0},
      {164, {0}, 0},
      {164, {7}, 1},
      {172, {1, 0, 0x80000000}, 2},
  };
  for (const Case& c : cases) {
    ModuleBuilder b = richModuleBuilder();
    b.headerSize = c.headerSize;
    b.headerExtension = c.extension;
    std::vector<uint8_t> image = b.build();
    EXPECT_EQ(headerExtensionNonZero(image), c.nonZero) << c.headerSize;
    ModuleContents m = decodeModuleImage(image, "x.m");
    EXPECT_EQ(m.extensionNonZero, c.nonZero);
    EXPECT_EQ(m.consts.size(), 2u);
  }
  // A header that claims more bytes than the image has is refused.
  std::vector<uint8_t> image = richModuleImage();
  // 0x7FF0 is still positive as an int16_t, so the refusal must come from comparing it with the
  // image's length and not from its sign.
  putBe16(image.data() + 0x12, 0x7FF0);
  try {
    validateModuleImage(image, "big.m");
    FAIL();
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("FORM"));
    EXPECT_EQ(e.info, "big.m");
  }
}

TEST(ModuleHeader, FieldsAsWritten) {
  std::vector<uint8_t> image = richModuleImage(cpuPPC);
  ModuleHeader h = readModuleHeader(image);
  EXPECT_EQ(std::memcmp(h.magic, "QELM", 4), 0);
  EXPECT_EQ(int16_t(h.headerSize), 160);
  EXPECT_EQ(int16_t(h.cpu), cpuPPC);
  EXPECT_EQ(uint32_t(h.totalSize), image.size());
  EXPECT_EQ(uint32_t(h.stackNeed), 256u);
  EXPECT_EQ(int16_t(h.osVersion), 39);
  EXPECT_EQ(int16_t(h.formatVersion), 1);
  EXPECT_EQ(int32_t(h.target), targetMorphOS);
  EXPECT_EQ(image.size() % 4, 0u);
  // Every present section starts on a longword boundary; the strings come last.
  uint32_t strings = h.sections[0];
  for (SectionId id : allSections) {
    uint32_t at = sectionOffset(image, id);
    // Offset 0 marks an absent section, which has no place in the layout to check.
    if (!at) continue;
    EXPECT_EQ(at % 4, 0u) << sectionName(id);
    EXPECT_LE(at, strings) << sectionName(id);
  }
}

// The first value sits in the lowest two bits. Pair, Float, Vector, Pair are 3, 1, 2, 3, and 3 +
// (1 << 2) + (2 << 4) + (3 << 6) = 0xE7.
TEST(ReturnKinds, TwoBitsPerValue) {
  struct Case {
    std::array<ReturnKind, 4> kinds;
    uint8_t code;
  } cases[] = {
      {{ReturnKind::Integer, ReturnKind::Integer, ReturnKind::Integer, ReturnKind::Integer}, 0x00},
      {{ReturnKind::Float, ReturnKind::Integer, ReturnKind::Integer, ReturnKind::Integer}, 0x01},
      {{ReturnKind::Integer, ReturnKind::Vector, ReturnKind::Integer, ReturnKind::Integer}, 0x08},
      {{ReturnKind::Pair, ReturnKind::Float, ReturnKind::Vector, ReturnKind::Pair}, 0xE7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packReturnKinds(c.kinds), c.code);
    EXPECT_EQ(unpackReturnKinds(c.code), c.kinds);
  }
}

TEST(ModuleBuilder, EveryEntryReadsBack) {
  std::vector<uint8_t> image = richModuleImage(cpuPPC);
  ModuleContents m = decodeModuleImage(image, "rich.m");
  EXPECT_EQ(m.codeBytes, 68u);
  ASSERT_EQ(m.consts.size(), 2u);
  EXPECT_EQ(m.name(m.consts[1].name), "MINUS");
  EXPECT_EQ(m.consts[1].value, -1);

  // Defines and macros share one list in the order they were added, so the macro SWAP comes third,
  // after the two defines.
  ASSERT_EQ(m.macros.size(), 3u);
  EXPECT_EQ(m.name(m.macros[0].name), "TWICE");
  EXPECT_EQ(m.macros[0].flags, 1);
  ASSERT_EQ(m.macros[0].argNames.size(), 1u);
  EXPECT_EQ(m.name(m.macros[0].argNames[0]), "x");
  EXPECT_EQ(m.image.textAt(m.macros[0].bodyAt), "\x01+\x01");
  EXPECT_EQ(m.macros[0].bodySize, 4u);  // 3 characters and the NUL
  EXPECT_TRUE(m.macros[2].isMacro());
  EXPECT_EQ(m.macros[2].argCount, 2);

  // Labels, data labels and procedures also share a list, here one, two and one, which puts the
  // procedure at index 3.
  ASSERT_EQ(m.procs.size(), 4u);
  EXPECT_EQ(m.procs[0].kind, ProcKind::Label);
  EXPECT_EQ(m.procs[1].kind, ProcKind::DataLabel);
  EXPECT_EQ(m.procs[2].elementType, 255);
  EXPECT_EQ(m.name(m.procs[2].objectName), "point");
  const ProcEntry& plot = m.procs[3];
  EXPECT_EQ(plot.kind, ProcKind::Procedure);
  EXPECT_EQ(plot.codeOffset, 32u);
  ASSERT_EQ(plot.args.size(), 2u);
  EXPECT_EQ(plot.args[1].defaultValue, 7);
  EXPECT_EQ(plot.args[1].reg, 4);
  EXPECT_EQ(plot.defaultCount, 1);
  EXPECT_EQ(unpackReturnKinds(plot.returnKinds)[1], ReturnKind::Float);

  ASSERT_EQ(m.objects.size(), 2u);
  EXPECT_EQ(m.section(SectionId::Objects).word2, 1u);
  EXPECT_EQ(m.name(m.objects[0].members[1].objectName), "point");
  const ObjectEntry& shape = m.objects[1];
  EXPECT_EQ(shape.methodCount, 3);
  EXPECT_EQ(shape.classHeader.classTable, 40u);
  EXPECT_EQ(m.name(shape.classHeader.superName), "point");
  EXPECT_EQ(m.name(shape.methods[0].name), "draw");
  EXPECT_EQ(shape.methods[1].name, 0u);  // the empty slot keeps its place
  EXPECT_EQ(m.name(shape.methods[2].name), "end");

  ASSERT_EQ(m.libraries.size(), 1u);
  EXPECT_EQ(m.name(m.libraries[0].baseName), "dosbase");
  ASSERT_EQ(m.libraries[0].functions.size(), 2u);
  EXPECT_EQ(m.libraries[0].functions[0].lvo, -30);
  EXPECT_EQ(m.name(m.libraries[0].functions[0].args[1].name), "mode");
  EXPECT_EQ(m.libraries[0].functions[0].args[1].reg, 2);

  ASSERT_EQ(m.moduleRefs.size(), 1u);
  EXPECT_TRUE(m.moduleRefs[0].relative());
  EXPECT_EQ(m.name(m.moduleRefs[0].nameOffset()), "other");
  EXPECT_EQ(m.moduleRefs[0].symbols[1].refs.size(), 2u);
  EXPECT_EQ(m.builtinRefs[0].sites, (std::vector<uint32_t>{28, 32}));
  EXPECT_EQ(m.section(SectionId::BuiltinRefs).word2, 1u);  // the PowerPC table
  EXPECT_EQ(m.name(m.globalRefs[0].name), "stdout");
  EXPECT_EQ(m.dataRefs, (std::vector<uint32_t>{40}));
  EXPECT_EQ(m.globals[0].sites.size(), 2u);
  EXPECT_EQ(m.section(SectionId::Globals).word2, 4u);
  // The entry whose value is 0 counts like the other one.
  EXPECT_EQ(m.section(SectionId::GlobInit).count, 2u);
  EXPECT_EQ(m.reloc32, (std::vector<uint32_t>{52}));
  EXPECT_EQ(m.lineDebug.size(), 2u);
  EXPECT_EQ(m.name(m.varDebug[0].typeName), "point");
  EXPECT_EQ(m.section(SectionId::InitCode).word2, 56u);
  EXPECT_EQ(m.name(m.globalTypes[0].objectName), "point");
  EXPECT_EQ(m.name(0), "---");
}

TEST(ModuleBuilder, DeclarationsOnlyHaveNoCodeSections) {
  ModuleBuilder b;
  b.addConst("ONE", 1);
  b.code = {0xFF, 0x02, 0x03, 0x01};  // the end word alone is no code
  // Init code is set on purpose: without real code it must be dropped from the image, not written
  // with offset 0 into nothing.
  b.setInitCode(0, 0);
  ModuleContents m = decodeModuleImage(b.build(), "decl.m");
  EXPECT_FALSE(m.hasCode());
  EXPECT_FALSE(m.section(SectionId::LineDebug).present());
  EXPECT_FALSE(m.section(SectionId::InitCode).present());
  EXPECT_FALSE(m.section(SectionId::Procs).present());  // room taken, offset 0
  EXPECT_EQ(m.consts.size(), 1u);
}

TEST(ModuleBuilder, StringReuseOnlyWhenAsked) {
  ModuleBuilder b;
  uint32_t a = b.addString("name", false);
  EXPECT_EQ(b.addString("name", true), a);
  EXPECT_NE(b.addString("name", false), a);
  // Offset 0 belongs to "---" from the start, which lets a name offset of 0 stand for no name, as
  // in an empty method slot.
  EXPECT_EQ(b.addString("---", true), 0u);
}

}  // namespace
}  // namespace qel
