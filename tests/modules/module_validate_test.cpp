// The validating pass: every truncation and every damaged field is refused
// with an exception id, never read out of bounds.
#include <gtest/gtest.h>

#include <functional>

#include "modules/module_fixtures.h"
#include "modules/modules.h"
#include "support/exception_id.h"

namespace qel {
namespace {

using qeltest::richModuleImage;

// The id that refuses the image, or 0 when it is accepted.
exceptionId refusal(std::span<const uint8_t> image) {
  try {
    // The validator reports damage only by throwing, so reaching the return means the image was
    // accepted. Just QelException is caught; another exception type escapes and fails the test
    // that called.
    validateModuleImage(image, "test.m");
    return 0;
  } catch (const QelException& e) {
    // The exception must carry the name handed to the validator. A non-fatal check is needed here,
    // since gtest's ASSERT macros do not compile in a function that returns a value.
    EXPECT_EQ(e.info, "test.m");
    return e.id;
  }
}

// Each prefix is judged twice: first as cut, with the size field still naming the full length,
// then with that field patched to n, so that the size check no longer hides the structural ones.
TEST(ModuleValidate, EveryPrefixIsRefused) {
  for (int16_t cpu : {cpu68k, cpuPPC}) {
    const std::vector<uint8_t> image = richModuleImage(cpu);
    // If the whole image were not accepted, the refusals below would prove nothing about
    // truncation.
    ASSERT_EQ(refusal(image), 0u);
    const ModuleContents m = decodeModuleImage(image, "test.m");
    // First byte after the string text. A prefix that reaches this far has lost nothing but
    // padding.
    const size_t textEnd = m.stringTextAt + m.stringBytes;
    for (size_t n = 0; n < image.size(); ++n) {
      // A separate vector of n bytes, not a view of the image, so that a read past n leaves the
      // prefix instead of finding the good bytes that follow it.
      std::vector<uint8_t> prefix(image.begin(), image.begin() + n);
      exceptionId id = refusal(prefix);
      // Here the stored total is still image.size() while n is smaller, so a prefix fails at the
      // magic or at the size comparison, before its structure matters.
      EXPECT_TRUE(id == makeId("IDNT") || id == makeId("MODS")) << n;
      // With the total size made to match, the structure itself must fail,
      // unless only the zero padding after the string text went missing.
      if (n >= 0x38) putBe32(prefix.data() + 0x34, static_cast<uint32_t>(n));
      // The size field fills bytes 0x34 to 0x37. A prefix shorter than 0x38 cannot be patched, so
      // its second result may still be IDNT or MODS.
      id = refusal(prefix);
      // From textEnd on either answer is tolerated, because the strings are complete and the
      // patched size agrees.
      if (n >= textEnd) continue;
      EXPECT_TRUE(id == makeId("FORM") || (n < 0x38 && (id == makeId("IDNT") || id == makeId("MODS"))))
          << "prefix " << n << " " << idText(id);
    }
  }
}

TEST(ModuleValidate, MagicAndTotalSize) {
  std::vector<uint8_t> image = richModuleImage();
  std::vector<uint8_t> noMagic = image;
  // Byte 8 is the first of the four magic bytes.
  noMagic[8] = 'E';
  EXPECT_EQ(refusal(noMagic), makeId("IDNT"));
  std::vector<uint8_t> wrongSize = image;
  // Only the recorded size grows by 4; the vector keeps its length, so the two disagree while the
  // magic still matches.
  putBe32(wrongSize.data() + 0x34, static_cast<uint32_t>(image.size() + 4));
  EXPECT_EQ(refusal(wrongSize), makeId("MODS"));
}

// Single-field damage, located through the decoded entries of the good image.
TEST(ModuleValidate, DamagedFieldsAreRefused) {
  // The PowerPC image is needed because the table below has cases for addi/addis pairs and for the
  // limit ppcBuiltinCount.
  const std::vector<uint8_t> good = richModuleImage(cpuPPC);
  const ModuleContents m = decodeModuleImage(good, "test.m");
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Gives the start of a section. Its count lies at +4, a second word at +8 and its entries from
  // +12, which explains the small additions in the table.
  auto sec = [&](SectionId id) { return m.section(id).offset; };
  // The numeric value of a SectionId is itself the header position of that section's offset field.
  auto hdr = [](SectionId id) { return static_cast<uint32_t>(id); };
  // Valid name offsets run from 0 to stringBytes - 1, so this is the smallest one that must be
  // refused.
  const uint32_t badName = m.stringBytes;  // one past the text
  // Code offsets count from the start of the code, not of the image, so codeEnd is one past the
  // last code byte.
  const uint32_t codeEnd = m.codeBytes;

  // The position is absolute in the image, while the value follows the field's own meaning.
  // Reference words hold a kind in the top byte and an offset in the low 24 bits: 0x03000000 |
  // (codeEnd - 4) is kind 3 at codeEnd - 4. Many values sit just past a limit, such as a class
  // table at codeEnd - 8, which leaves 8 bytes for three 4-byte slots.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
    int width;  // bytes of the field
  } cases[] = {
      {"section offset past the end", hdr(SectionId::Consts), size - 4, 4},
      {"section inside the header", hdr(SectionId::Procs), 0x40, 4},
      {"InitCode section past the end", hdr(SectionId::InitCode), size, 4},
      {"string text longer than the image", sec(SectionId::Strings) + 8, size, 4},
      {"string text not NUL-terminated", m.stringTextAt + m.stringBytes - 1, 0x41, 1},
      {"code longwords past the end", sec(SectionId::Code) + 4, 0x40000000, 4},
      {"macro count too large", sec(SectionId::Macros) + 4, 1000, 4},
      {"macro entry size 0", m.macros[0].at + 2, 0, 2},
      {"macro body size 0", m.macros[0].at + 10, 0, 2},
      {"macro body larger than its entry", m.macros[0].at + 10, 0x100, 2},
      {"macro name outside the strings", m.macros[1].at + 4, badName, 4},
      {"macro argument name outside the strings", m.macros[0].at + 16, 0xFFFFFFFF, 4},
      {"library definition size past the end", m.libraries[0].at + 4, size, 4},
      {"library definition size below its header", m.libraries[0].at + 4, 8, 4},
      {"library function count too large", m.libraries[0].at + 8, 3, 2},
      {"library function entry too small", m.libraries[0].functions[0].at + 2, 24, 2},
      {"library function negative size", m.libraries[0].functions[0].at + 2, 0x8000, 2},
      {"constant count too large", sec(SectionId::Consts) + 4, 0x20000000, 4},
      {"constant name outside the strings", m.consts[0].at, badName, 4},
      {"proc entry size 0", m.procs[3].at + 10, 0, 2},
      {"proc argument count beyond its entry", m.procs[3].at + 12, 255, 1},
      {"proc more defaults than arguments", m.procs[3].at + 13, 3, 1},
      {"proc code offset beyond the code", m.procs[3].at + 4, codeEnd + 1, 4},
      {"label code offset beyond the code", m.procs[0].at + 4, 0x7FFFFFF0, 4},
      {"data label longer than the code", m.procs[1].at + 20, codeEnd, 4},
      {"proc count too large", sec(SectionId::Procs) + 4, 5, 4},
      {"object entry size past the end", m.objects[0].at + 12, size, 4},
      {"object member count beyond its entry", m.objects[0].at + 4, 100, 2},
      {"object negative member count", m.objects[0].at + 4, 0xFFFF, 2},
      {"object method count beyond its entry", m.objects[1].at + 6, 40, 2},
      {"class table beyond the code", m.objects[1].methods[0].at - 12, codeEnd + 4, 4},
      {"class table without room for its method slots", m.objects[1].methods[0].at - 12, codeEnd - 8, 4},
      {"method size below its arguments", m.objects[1].methods[0].at + 10, 20, 2},
      {"method code offset beyond the code", m.objects[1].methods[0].at + 4, codeEnd + 8, 4},
      {"member name outside the strings", m.objects[0].members[0].at + 12, badName, 4},
      {"module reference entry size too small", m.moduleRefs[0].at + 4, 8, 4},
      {"module reference name outside the strings", m.moduleRefs[0].at, 0x7FFFFFFF, 4},
      {"module reference name INT_MIN", m.moduleRefs[0].at, 0x80000000, 4},
      {"module reference symbol count too large", m.moduleRefs[0].at + 10, 50, 2},
      {"module reference count of references too large", m.moduleRefs[0].symbols[0].at + 6, 0x7000, 2},
      {"module reference of unknown kind", m.moduleRefs[0].symbols[0].at + 8, 0x05000000, 4},
      {"relative field at the end of the code", m.moduleRefs[0].symbols[0].at + 8, codeEnd - 2, 4},
      {"addi/addis pair past the code", m.moduleRefs[0].symbols[1].at + 8, 0x03000000 | (codeEnd - 4), 4},
      {"addis of the pair past the code", m.moduleRefs[0].symbols[1].at + 8, 0x03000000 | (codeEnd - 8), 4},
      {"superclass link name outside the strings", m.moduleRefs[0].symbols[1].at + 12, 0x04000000 | badName, 4},
      {"built-in index beyond the table", m.builtinRefs[0].at, ppcBuiltinCount, 4},
      {"built-in reference count too large", m.builtinRefs[0].at + 6, 0xFFFF, 2},
      {"built-in call site beyond the code", m.builtinRefs[0].at + 8, codeEnd, 4},
      {"built-in table unknown", sec(SectionId::BuiltinRefs) + 8, 2, 4},
      {"global reference site at the last code byte", m.globalRefs[0].at + 8, codeEnd - 1, 4},
      {"global reference count too large", m.globalRefs[0].at + 6, 0x8000, 2},
      {"data reference pair past the code", sec(SectionId::DataRefs) + 12, codeEnd - 4, 4},
      {"own global reference count too large", m.globals[0].at, 0x40000000, 4},
      {"own global site beyond the code", m.globals[0].at + 4, 0xFFFFFFFF, 4},
      {"static data longwords past the end", sec(SectionId::GlobInit) + 4, size / 4, 4},
      {"relocation beyond the code", sec(SectionId::Reloc32) + 12, codeEnd - 3, 4},
      {"line debug count too large", sec(SectionId::LineDebug) + 4, size / 8, 4},
      {"line debug offset beyond the code", sec(SectionId::LineDebug) + 16, codeEnd + 1, 4},
      {"variable debug count too large", sec(SectionId::VarDebug) + 4, size / 24, 4},
      {"variable debug owner outside the strings", sec(SectionId::VarDebug) + 16, badName, 4},
      {"init routine beyond the code", sec(SectionId::InitCode) + 8, codeEnd + 4, 4},
      {"global type entry too small", sec(SectionId::GlobalTypes) + 12, 4, 4},
      {"global type count too large", sec(SectionId::GlobalTypes) + 4, 2, 4},
  };
  for (const Case& c : cases) {
    // Starting from the good image each time keeps the damage to one field, so a refusal cannot
    // stem from an earlier case.
    std::vector<uint8_t> image = good;
    // Keeps the test's own write inside the vector, should a position taken from the decoded
    // entries be wrong.
    ASSERT_LE(c.at + c.width, image.size()) << c.what;
    // The width must match the field. Four bytes written over a 2-byte field would also change its
    // neighbour, which could then cause the refusal.
    if (c.width == 1)
      image[c.at] = static_cast<uint8_t>(c.value);
    else if (c.width == 2)
      putBe16(image.data() + c.at, c.value);
    else
      putBe32(image.data() + c.at, c.value);
    // Magic and total size are untouched, so IDNT or MODS would mean that the patch hit the wrong
    // place.
    EXPECT_EQ(refusal(image), makeId("FORM")) << c.what;
  }
}

// The patched fields may end exactly at the end of the code.
TEST(ModuleValidate, FieldsEndingAtTheEndOfTheCodeAreAccepted) {
  const std::vector<uint8_t> good = richModuleImage(cpuPPC);
  const ModuleContents m = decodeModuleImage(good, "test.m");
  const uint32_t codeEnd = m.codeBytes;
  // Counterparts of refused cases above. Three slots of 4 bytes from codeEnd - 12 end exactly at
  // codeEnd, and a 4-byte relative field fits at codeEnd - 4 but not at codeEnd - 2.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"class table with its three slots", m.objects[1].methods[0].at - 12, codeEnd - 12},
      {"code pair after bl .+4", m.moduleRefs[0].symbols[1].at + 8, 0x03000000 | (codeEnd - 12)},
      {"relative field", m.moduleRefs[0].symbols[0].at + 8, codeEnd - 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    putBe32(image.data() + c.at, c.value);
    EXPECT_EQ(refusal(image), 0u) << c.what;
  }
}

// Without a code section no code offset can be valid.
TEST(ModuleValidate, CodeReferencesNeedCode) {
  ModuleBuilder b;
  // Even offset 0 is refused when the builder was given no code.
  b.addLabel("start", 0);
  EXPECT_EQ(refusal(b.build()), makeId("FORM"));
  ModuleBuilder c;
  // The label covers bytes 4 to 7 of these 8, so the four letters fill it and leave no room for a
  // terminator.
  c.code.assign(8, 0);
  c.addDataLabel("___m_default", 4, 4);  // a default-module name without its NUL
  c.code[4] = 'e';
  c.code[5] = 'x';
  c.code[6] = 'e';
  c.code[7] = 'c';
  EXPECT_EQ(refusal(c.build()), makeId("FORM"));
  // Turns the text into "exe" plus its NUL. Nothing else changes, so the missing terminator was
  // the reason for the refusal.
  c.code[7] = 0;
  EXPECT_EQ(refusal(c.build()), 0u);
}

// Any single damaged byte either still forms a module or is refused; the
// sanitizers watch that nothing is read outside the image meanwhile.
TEST(ModuleValidate, SingleByteDamageNeverCrashes) {
  for (int16_t cpu : {cpu68k, cpuPPC}) {
    const std::vector<uint8_t> good = richModuleImage(cpu);
    for (size_t at = 0; at < good.size(); ++at) {
      // Zero clears counts and sizes, 0x80 sets the sign bit of a leading byte, 0xFF gives
      // extremes, and the last value is off by one, wrapping from 0xFF to 0.
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}, uint8_t(good[at] + 1)}) {
        std::vector<uint8_t> image = good;
        image[at] = v;
        exceptionId id = refusal(image);
        EXPECT_TRUE(id == 0 || id == makeId("FORM") || id == makeId("IDNT") || id == makeId("MODS")) << at;
        // Accepted images are also decoded and dumped, since those steps rely on what the
        // validator let through. An exception here is not caught and fails the test.
        if (id == 0) (void)dumpModule(decodeModuleImage(image, "test.m"));
      }
    }
  }
}

}  // namespace
}  // namespace qel
