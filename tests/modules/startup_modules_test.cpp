// The startup modules and their converter: what the build makes of
// modules/startup, and what mkstartup makes of an object, relocations and
// run-time calls included, or refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "common/subprocess.h"
#include "modules/modules.h"
#include "support/bigendian.h"
#include "support/targets.h"

namespace qel {
namespace {

// The modules and the converter come from the build directory, but the slot tables below are read
// from the source tree. There is one table per processor, and mkstartup is given the one that fits
// the target through --slots.
const std::string moduleDir = std::string(QEL_BUILD_DIR) + "/modules/";
const std::string mkstartup = std::string(QEL_BUILD_DIR) + "/tools/mkstartup";
const std::string slots = std::string(QEL_SOURCE_DIR) + "/src/runtime/asm/ppc/slots.txt";
const std::string slots68k = std::string(QEL_SOURCE_DIR) + "/src/runtime/asm/m68k/slots.txt";

std::vector<uint8_t> readBytes(const std::string& path) {
  std::string s = qeltest::readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Returns the code offset of the first procedure with that name. If there is none it records a
// failure without stopping the caller and returns 0, which is also the valid offset of ___startup,
// so the recorded failure is what tells the two apart.
uint32_t labelOf(const ModuleContents& c, std::string_view name) {
  for (const ProcEntry& p : c.procs)
    if (c.name(p.name) == name) return p.codeOffset;
  ADD_FAILURE() << name << " missing";
  return 0;
}

TEST(StartupModules, EachHasItsEntryAndEntryInformation) {
  struct Case {
    const char* file;
    int32_t target;
  };
  for (const Case& t : {Case{"qel/startup_morphos.m", targetMorphOS}, Case{"qel/minstartup_morphos.m", targetMorphOS},
                        Case{"qel/startup_amigaos4.m", targetAmigaOS4},
                        Case{"qel/minstartup_amigaos4.m", targetAmigaOS4},
                        Case{"qel/startup_amigaos.m", targetAmigaOS}, Case{"qel/minstartup_amigaos.m", targetAmigaOS}}) {
    // Adds the file name to each failure in this round, since most of the checks below don't print
    // it.
    SCOPED_TRACE(t.file);
    std::vector<uint8_t> image = readBytes(moduleDir + t.file);
    ModuleContents c = decodeModuleImage(image, t.file);
    EXPECT_EQ(c.cpu, t.target == targetAmigaOS ? cpu68k : cpuPPC);
    EXPECT_EQ(c.target, t.target);
    ASSERT_TRUE(c.hasCode());
    EXPECT_EQ(labelOf(c, "___startup"), 0u);
    uint32_t info = labelOf(c, "___startinfo");
    // Eight words and the globals word at the end of the code, left 0 for
    // the compiler.
    EXPECT_EQ(info % 4, 0u);
    // Eight words take 32 bytes, so with the entry information at 100 the globals word is at 132
    // and the code ends at 136.
    EXPECT_EQ(labelOf(c, "___startglobals"), info + 32);
    // Fatal because the loop below reads nine words from `info`; this equality guarantees that
    // they lie within the code.
    ASSERT_EQ(info + 36, c.codeBytes);
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(getBe32(image.data() + c.codeAt + info + 4 * k), 0u);
    // Position-independent: nothing for the linker to patch but what is
    // announced, and on MorphOS the two PowerPC addresses behind the gate
    // words through which 68k code raises and ends the program.
    if (t.target == targetMorphOS) {
      ASSERT_EQ(c.reloc32.size(), 2u);
      for (uint32_t off : c.reloc32) {
        // Guards the subtraction below: with an unsigned offset under 4, off - 4 would wrap to a
        // huge position.
        ASSERT_GE(off, 4u);
        EXPECT_EQ(getBe32(image.data() + c.codeAt + off - 4), 0xff000000u);
        // Before linking, the word holds an offset within the code. It must be below `info`, so
        // that the gate leads to instructions and not into the entry information.
        EXPECT_LT(getBe32(image.data() + c.codeAt + off), info);
      }
    } else {
      EXPECT_TRUE(c.reloc32.empty());
    }
    EXPECT_TRUE(c.globalRefs.empty());
    EXPECT_TRUE(c.dataRefs.empty());
  }
}

// Assembles `source` and converts it; the run's result and the image.
struct Converted {
  // The result of mkstartup, not of the assembler.
  qeltest::RunResult run;
  // Filled when mkstartup exits with 0 and left empty otherwise, so callers check run.status
  // before decoding it.
  std::vector<uint8_t> image;
};
// One flag selects the assembler, the target and the slot table together, so they can't disagree.
// PowerPC sources are converted for MorphOS. An assembler error is recorded but doesn't stop the
// run, and mkstartup is still started.
Converted convert(const std::string& source, bool m68k = false) {
  std::string dir = qeltest::makeTempDir("mkstartup");
  qeltest::writeFile(dir + "/s.s", source);
  qeltest::RunResult as =
      m68k ? qeltest::runProgram("/usr/bin/m68k-linux-gnu-as", {"-m68020", "-m68881", "--register-prefix-optional",
                                                                "-o", dir + "/s.o", dir + "/s.s"})
           : qeltest::runProgram("/usr/bin/powerpc-linux-gnu-as",
                                 {"-mregnames", "-a32", "-many", "-o", dir + "/s.o", dir + "/s.s"});
  EXPECT_EQ(as.status, 0) << as.err;
  Converted c;
  c.run = qeltest::runProgram(mkstartup, {"--target", m68k ? "amigaos" : "morphos", "--slots", m68k ? slots68k : slots,
                                          dir + "/s.o", dir + "/s.m"});
  if (c.run.status == 0) c.image = readBytes(dir + "/s.m");
  return c;
}

// Exports both labels and places ___startup at code offset 0, so the offsets noted beside the
// sources count from the first instruction after it. Each source has to define ___startinfo
// itself.
const char* kHead =
    "\t.text\n\t.globl ___startup\n\t.globl ___startinfo\n"
    "___startup:\n";

// Five four-byte words precede ___startinfo, which puts it at 20. The absolute word at 16
// therefore holds 20 + 4 = 24 and is the single entry in reloc32.
TEST(Mkstartup, AbsoluteWordsAndRunTimeCalls) {
  Converted c = convert(std::string(kHead) +
                        "\tbl P_NEW\n"              // 0
                        "\tnop\n"                   // 4
                        "\tbl P_FASTNEW\n"          // 8
                        "\tbl P_NEW\n"              // 12
                        "\t.long ___startinfo+4\n"  // 16
                        "___startinfo:\n\t.long 0,0,0,0,0,0,0,0\n");
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  ModuleContents m = decodeModuleImage(c.image, "s.m");
  ASSERT_EQ(m.reloc32, std::vector<uint32_t>{16});
  EXPECT_EQ(getBe32(c.image.data() + m.codeAt + 16), 24u);  // the label's code offset plus the addend
  // Says which processor's table the indexes refer to: 1 here for PowerPC, 0 in the 68k test.
  EXPECT_EQ(m.section(SectionId::BuiltinRefs).word2, 1u);
  // Three calls give two entries, because the sites are gathered per function. FastNew with index
  // 0 comes before New with index 2, although New is called first in the source.
  ASSERT_EQ(m.builtinRefs.size(), 2u);
  EXPECT_EQ(m.builtinRefs[0].index, 0u);  // FastNew
  EXPECT_EQ(m.builtinRefs[0].sites, std::vector<uint32_t>{8});
  EXPECT_EQ(m.builtinRefs[1].index, 2u);  // New
  EXPECT_EQ(m.builtinRefs[1].sites, (std::vector<uint32_t>{0, 12}));
  // 0x48000001 is a `bl` with a displacement of zero: the link bit is set and the target is left
  // for the linking to fill in.
  for (uint32_t site : {0u, 8u, 12u}) EXPECT_EQ(getBe32(c.image.data() + m.codeAt + site), 0x48000001u);
  EXPECT_EQ(labelOf(m, "___startinfo"), 20u);
}

// A 68k startup: the calls are `bsr.l` with the displacement as the site,
// the built-in references name the 68k table.
TEST(Mkstartup, AbsoluteWordsAndRunTimeCalls68k) {
  // A `bsr.l` is a two-byte opcode and a four-byte displacement, so a call at 0 has its site at 2
  // and the one at 8 has its site at 10. The final `.short` moves ___startinfo from 18 to 20, a
  // multiple of 4.
  Converted c = convert(std::string(kHead) +
                            "\tbsr.l P_NEW\n"             // 0, site 2
                            "\tnop\n"                     // 6
                            "\tbsr.l P_FASTNEW\n"         // 8, site 10
                            "\t.long ___startinfo+4\n"    // 14
                            "\t.short 0\n"                // 18
                            "___startinfo:\n\t.long 0,0,0,0,0,0,0,0\n",
                        true);
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  ModuleContents m = decodeModuleImage(c.image, "s.m");
  EXPECT_EQ(m.cpu, cpu68k);
  EXPECT_EQ(m.target, targetAmigaOS);
  ASSERT_EQ(m.reloc32, std::vector<uint32_t>{14});
  EXPECT_EQ(getBe32(c.image.data() + m.codeAt + 14), 24u);
  EXPECT_EQ(m.section(SectionId::BuiltinRefs).word2, 0u);
  ASSERT_EQ(m.builtinRefs.size(), 2u);
  EXPECT_EQ(m.builtinRefs[0].sites, std::vector<uint32_t>{2});   // New: slot 18
  // New has slot 18 here but 2 in the PowerPC table, so converting with the wrong table would bind
  // the call to another function.
  EXPECT_EQ(m.builtinRefs[0].index, 18u);
  EXPECT_EQ(m.builtinRefs[1].sites, std::vector<uint32_t>{10});
  EXPECT_EQ(labelOf(m, "___startinfo"), 20u);
}

// A refusal means exit status 10 and a message that contains the given text. In the three sources
// the `nop` fills the six-byte jump up to eight, which keeps ___startinfo on a multiple of 4.
TEST(Mkstartup, RefusesWhat68kLinkingCannotPlace) {
  const std::string info = "___startinfo:\n\t.long 0,0,0,0,0,0,0,0\n";
  struct Case {
    const char* name;
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"unknown run-time function", std::string(kHead) + "\tbsr.l P_NOSUCH\n\tnop\n" + info,
       "P_NOSUCH is not a run-time function"},
      {"a jump that is not a call", std::string(kHead) + "\tbra.l P_NEW\n\tnop\n" + info, "is not a bsr.l"},
      {"an absolute call", std::string(kHead) + "\tjsr P_NEW\n\tnop\n" + info, "cannot be linked"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Converted c = convert(k.source, true);
    EXPECT_EQ(c.run.status, 10);
    EXPECT_NE(c.run.err.find(k.message), std::string::npos) << c.run.err;
  }
  // A PowerPC object given to the 68k conversion.
  std::string dir = qeltest::makeTempDir("mkstartup");
  // Built by hand because convert() ties assembler and target to one flag and so can't pair a
  // PowerPC object with the amigaos target.
  qeltest::writeFile(dir + "/s.s", std::string(kHead) + "\tblr\n" + info);
  qeltest::runProgram("/usr/bin/powerpc-linux-gnu-as", {"-mregnames", "-a32", "-o", dir + "/s.o", dir + "/s.s"});
  qeltest::RunResult r =
      qeltest::runProgram(mkstartup, {"--target", "amigaos", "--slots", slots68k, dir + "/s.o", dir + "/s.m"});
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.err.find("not a 68k object"), std::string::npos) << r.err;
}

// The PowerPC counterpart, converted for MorphOS. Calls must be `bl`, and an absolute reference
// must be a full 32-bit word to a label of the startup itself.
TEST(Mkstartup, RefusesWhatTheLinkerCannotPlace) {
  struct Case {
    const char* name;
    std::string source;
    const char* message;
  };
  const std::string info = "___startinfo:\n\t.long 0,0,0,0,0,0,0,0\n";
  // The last two cases border on what is accepted. `.long ___startinfo+4` links in the test above,
  // but `lis` with @ha needs just half of the address, and `elsewhere` is defined nowhere in the
  // source. The case without entry information spells out its own head, since kHead would export
  // ___startinfo.
  const Case cases[] = {
      {"unknown run-time function", std::string(kHead) + "\tbl P_NOSUCH\n" + info, "P_NOSUCH is not a run-time function"},
      {"a branch that is not a call", std::string(kHead) + "\tb P_NEW\n" + info, "is not a bl"},
      {"data outside .text", std::string(kHead) + info + "\t.data\n\t.long 1\n", ".data holds bytes outside .text"},
      {"no entry information", "\t.text\n\t.globl ___startup\n___startup:\n\tblr\n", "___startinfo must be"},
      {"a 16-bit absolute reference", std::string(kHead) + "\tlis r3,___startinfo@ha\n" + info, "cannot be linked"},
      {"an absolute word to another symbol", std::string(kHead) + "\t.long elsewhere\n" + info, "cannot be linked"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Converted c = convert(k.source);
    EXPECT_EQ(c.run.status, 10);
    // A substring search, so the message may also name the file or the place; the full text is
    // printed when the search fails.
    EXPECT_NE(c.run.err.find(k.message), std::string::npos) << c.run.err;
  }
}

}  // namespace
}  // namespace qel
