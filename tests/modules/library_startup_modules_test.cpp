// The library startups that the build makes of modules/startup: the
// labels the compiler needs, and the resident tag by which the system
// makes the library, with the relocations that make its addresses real.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/subprocess.h"
#include "modules/modules.h"
#include "support/bigendian.h"
#include "support/targets.h"

namespace qel {
namespace {

const std::string moduleDir = std::string(QEL_BUILD_DIR) + "/modules/";

uint32_t labelOf(const ModuleContents& c, std::string_view name) {
  for (const ProcEntry& p : c.procs)
    if (c.name(p.name) == name) return p.codeOffset;
  ADD_FAILURE() << name << " missing";
  return 0;
}

TEST(LibraryStartupModules, EachHasItsLabelsAndAResidentTag) {
  struct Case {
    const char* file;
    int32_t target;
    uint8_t flags;  // RTF_PPC on MorphOS, RTF_NATIVE on AmigaOS4
  };
  for (const Case& t : {Case{"qel/multilibrary_morphos.m", targetMorphOS, 0x08},
                        Case{"qel/multilibrary_amigaos4.m", targetAmigaOS4, 0x20},
                        Case{"qel/multilibrary_amigaos.m", targetAmigaOS, 0x00}}) {
    SCOPED_TRACE(t.file);
    std::string bytes = qeltest::readFile(moduleDir + t.file);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    ModuleContents c = decodeModuleImage(image, t.file);
    EXPECT_EQ(c.cpu, t.target == targetAmigaOS ? cpu68k : cpuPPC);
    EXPECT_EQ(c.target, t.target);
    ASSERT_TRUE(c.hasCode());
    const uint8_t* code = image.data() + c.codeAt;
    EXPECT_EQ(labelOf(c, "___startup"), 0u);
    uint32_t info = labelOf(c, "___startinfo");
    EXPECT_EQ(info % 4, 0u);
    ASSERT_EQ(info + 32, c.codeBytes);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(getBe32(code + info + 4 * k), 0u);

    // The tag: 2 modulo 4, so that the address fields that the startup and
    // the compiler fill are longwords.
    uint32_t tag = labelOf(c, "___libtag");
    ASSERT_LE(tag + 0x20, c.codeBytes);
    EXPECT_EQ(tag % 4, 2u);
    EXPECT_EQ(getBe16(code + tag), 0x4afcu);
    EXPECT_EQ(getBe32(code + tag + 0x02), tag);         // rt_MatchTag
    EXPECT_EQ(getBe32(code + tag + 0x06), tag + 0x20);  // rt_EndSkip
    EXPECT_EQ(code[tag + 0x0a], t.flags);
    EXPECT_EQ(code[tag + 0x0c], 9);  // NT_LIBRARY
    // Name, id string, revision and tags are the compiler's.
    for (uint32_t field : {0x0eu, 0x12u, 0x1cu}) EXPECT_EQ(getBe32(code + tag + field), 0u);
    EXPECT_EQ(getBe16(code + tag + 0x1a), 0u);
    uint32_t init = getBe32(code + tag + 0x16);
    EXPECT_GE(init, tag + 0x20);
    EXPECT_LT(init, info);
    auto relocated = [&](uint32_t at) { return std::count(c.reloc32.begin(), c.reloc32.end(), at) == 1; };
    EXPECT_TRUE(relocated(tag + 0x02));
    EXPECT_TRUE(relocated(tag + 0x06));
    EXPECT_TRUE(relocated(tag + 0x16));
    for (uint32_t at : c.reloc32) EXPECT_EQ(at % 4, 0u) << at;
    EXPECT_TRUE(c.globalRefs.empty());
    EXPECT_TRUE(c.dataRefs.empty());
  }
}

}  // namespace
}  // namespace qel
