// The modules that the build makes from the descriptions in modules/src.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/subprocess.h"
#include "modules/modules.h"

namespace qel {
namespace {

// The trailing slash matters: callers append a relative name directly, as in moduleDir +
// "qel/target_amigaos.m".
const std::string moduleDir = std::string(QEL_BUILD_DIR) + "/modules/";
const std::string moddump = std::string(QEL_BUILD_DIR) + "/tools/moddump";
const std::string qelmod = std::string(QEL_BUILD_DIR) + "/tools/qelmod";

// Converts each char to an unsigned byte, so a byte 0xFF reads as 255 even where char is signed,
// and the decoder sees the file's real values.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::string s = qeltest::readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// One row per target. `file` is relative to moduleDir, `exceptStruct` is the offset expected for
// the member ___exceptstruct, and `firstDefault` is the exec module's name exactly as stored in
// the target module, prefix included.
struct Target {
  const char* file;
  const char* name;
  int16_t cpu;
  int32_t target;
  int16_t exceptStruct;
  const char* firstDefault;
};
// The 68k row and the two PowerPC rows differ in the ___exceptstruct offset. AmigaOS4 has its own
// interface modules in a subdirectory, hence the "qelmodules:" prefix that
// DefaultModulesUseTheTargetsBases strips before it builds a path.
const Target targets[] = {
    {"qel/target_amigaos.m", "AmigaOS", cpu68k, targetAmigaOS, -0x4C, "exec"},
    {"qel/target_morphos.m", "MorphOS", cpuPPC, targetMorphOS, -0x94, "exec"},
    {"qel/target_amigaos4.m", "AmigaOS4", cpuPPC, targetAmigaOS4, -0x94, "qelmodules:amigaos4/exec"},
};

// Checks the text that moddump prints, while the tests below decode the same files in process. A
// failing exit status ends the loop through ASSERT, since the searches in the output would then
// mean nothing.
TEST(ProjectModules, DumpOfEachTargetModule) {
  for (const Target& t : targets) {
    qeltest::RunResult r = qeltest::runProgram(moddump, {moduleDir + t.file});
    ASSERT_EQ(r.status, 0) << t.file << r.err;
    EXPECT_NE(r.out.find("object ___internalglobs"), std::string::npos) << t.file;
    EXPECT_NE(r.out.find(std::string("#define __TARGET__ \"") + t.name + "\""), std::string::npos) << t.file;
    EXPECT_NE(r.out.find("data ___m_default_exec"), std::string::npos) << t.file;
    EXPECT_NE(r.out.find(std::string("default module \"") + t.firstDefault + "\""), std::string::npos) << t.file;
    EXPECT_NE(r.out.find("checksum"), std::string::npos);
    // Here npos is the wanted result: the dump must mention a checksum, and "(bad)" must appear
    // nowhere in it.
    EXPECT_EQ(r.out.find("(bad)"), std::string::npos);
  }
}

// The members alias the run-time globals at their offsets from the globals
// register, and everything the loader needs of a target module is there.
TEST(ProjectModules, InternalGlobalsAliasTheRunTimeGlobals) {
  for (const Target& t : targets) {
    std::vector<uint8_t> image = readBytes(moduleDir + t.file);
    ModuleContents m = decodeModuleImage(image, t.file);
    EXPECT_EQ(moduleChecksumBad(image), 0);
    EXPECT_EQ(m.cpu, t.cpu);
    EXPECT_EQ(m.target, t.target);
    EXPECT_TRUE(m.hasCode()) << "a target module without code is refused";
    // Fatal on a mismatch because objects[0] is indexed right after it.
    ASSERT_EQ(m.objects.size(), 1u);
    EXPECT_EQ(m.name(m.objects[0].name), "___internalglobs");
    // Keyed by name, so the order of the members in the module is free. Looking up an absent name
    // with [] yields 0, and since no expected offset is 0, a missing member fails as a wrong
    // offset.
    std::map<std::string, int16_t> offsets;
    for (const MemberEntry& mem : m.objects[0].members) {
      offsets[std::string(m.name(mem.name))] = mem.offset;
      EXPECT_EQ(mem.type, 4);
    }
    const std::map<std::string, int16_t> expected = {
        {"exception", -0x54}, {"___exceptstruct", t.exceptStruct}, {"exceptioninfo", -0x60},
        {"stdin", -0x5C},     {"stdout", -0x08},                   {"stdrast", -0x10},
        {"conout", -0x0C},    {"execbase", -0x28}};
    for (const auto& [name, offset] : expected) EXPECT_EQ(offsets[name], offset) << t.file << " " << name;
    // AmigaOS4 calls through interfaces, so its members are iexec and idos; the other two targets
    // hold library bases at these names instead. Members beyond the expected ones are not
    // rejected.
    if (t.target == targetAmigaOS4) {
      EXPECT_EQ(offsets["iexec"], -0xD0);
      EXPECT_EQ(offsets["idos"], -0xD4);
    } else {
      EXPECT_EQ(offsets["dosbase"], -0x2C);
      EXPECT_EQ(offsets["intuitionbase"], -0x30);
      EXPECT_EQ(offsets["gfxbase"], -0x34);
    }
    int defaults = 0;
    for (const ProcEntry& p : m.procs)
      if (m.name(p.name).starts_with("___m_default")) ++defaults;
    // Exactly four procedures carry the prefix, so adding or dropping a default module in a target
    // description means changing this number.
    EXPECT_EQ(defaults, 4);
    ASSERT_EQ(m.macros.size(), 1u);
    // The macro body is the bare name, such as AmigaOS; the quotes seen in the moddump test belong
    // to the dump's text.
    EXPECT_EQ(m.image.textAt(m.macros[0].bodyAt), t.name);
  }
}

// Each default module of each target exists, and its library base is an
// internal global of that target, so the startup's base is the one called.
TEST(ProjectModules, DefaultModulesUseTheTargetsBases) {
  // Follows each target from its procedures to the module names stored in its code, from there to
  // the module files, and then compares each file's library base with the member names of the
  // target's object.
  for (const Target& t : targets) {
    std::vector<uint8_t> target = readBytes(moduleDir + t.file);
    ModuleContents tm = decodeModuleImage(target, t.file);
    std::set<std::string> globals;
    for (const MemberEntry& mem : tm.objects[0].members) globals.insert(std::string(tm.name(mem.name)));
    for (const ProcEntry& p : tm.procs) {
      // codeOffset counts from the start of the code, so codeAt is added to get a position in the
      // image. What lies there is read as text: the default module's name.
      std::string name(tm.image.textAt(tm.codeAt + p.codeOffset));
      const std::string prefix = "qelmodules:";
      // For example "qelmodules:amigaos4/exec" loses its 11-character prefix and becomes moduleDir
      // + "amigaos4/exec.m", while plain "exec" becomes moduleDir + "exec.m".
      std::string path = moduleDir + (name.starts_with(prefix) ? name.substr(prefix.size()) : name) + ".m";
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      std::vector<uint8_t> image = readBytes(path);
      ModuleContents m = decodeModuleImage(image, path);
      // Default modules describe a library and carry no code, unlike the target module that names
      // them.
      EXPECT_FALSE(m.hasCode()) << path;
      ASSERT_EQ(m.libraries.size(), 1u) << path;
      EXPECT_TRUE(globals.count(std::string(m.name(m.libraries[0].baseName)))) << path;
      EXPECT_GT(m.libraries[0].functions.size(), 5u) << path;
      for (const LibFunctionEntry& f : m.libraries[0].functions) {
        // AmigaOS4: interface methods, the interface in r3, arguments from r4.
        EXPECT_EQ(f.convention, t.target == targetAmigaOS4 ? 1 : 0) << path;
        if (t.target == targetAmigaOS4) {
          EXPECT_EQ(f.baseSelector, 3);
          EXPECT_GT(f.lvo, 0);
          for (const LibArg& a : f.args) EXPECT_GE(a.reg, 4);
        } else {
          // Library vectors are six bytes apart below the base, and the first four, -6 to -24, are
          // reserved by the system, so -30 is the first usable one. AllocMem at -198 is 33 * 6.
          EXPECT_LE(f.lvo, -30);
          EXPECT_EQ((-f.lvo) % 6, 0) << m.name(f.name);
        }
      }
    }
  }
}

// Compares a few offsets with literal values, which catches a shifted table that would still pass
// the range and multiple-of-six checks above.
TEST(ProjectModules, SpotChecksOfTheInterfaceModules) {
  struct Case {
    const char* file;
    const char* function;
    int16_t lvo;
  } cases[] = {
      {"exec.m", "OpenLibrary", -552}, {"exec.m", "AllocMem", -198},   {"dos.m", "Open", -30},
      {"dos.m", "VFPrintf", -354},     {"intuition.m", "OpenWindowTagList", -606},
      {"graphics.m", "SetAPen", -342}, {"amigaos4/exec.m", "AllocMem", 0x68},
      {"amigaos4/dos.m", "VFPrintf", 0x144}, {"amigaos4/graphics.m", "SetRGB32", 0x280},
      {"amigaos4/intuition.m", "OpenScreenTagList", 0x1E0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = readBytes(moduleDir + c.file);
    ModuleContents m = decodeModuleImage(image, c.file);
    // Tells an absent function from one with a wrong offset. The loop goes on after a match, so a
    // second entry of the same name is compared too.
    bool found = false;
    for (const LibFunctionEntry& f : m.libraries.at(0).functions)
      if (m.name(f.name) == c.function) {
        found = true;
        EXPECT_EQ(f.lvo, c.lvo) << c.function;
      }
    EXPECT_TRUE(found) << c.file << " " << c.function;
  }
  // The language's list built-ins stay built-ins.
  std::vector<uint8_t> exec = readBytes(moduleDir + "exec.m");
  ModuleContents m = decodeModuleImage(exec, "exec.m");
  // The names are compared exactly, and the check covers exec.m alone, not the AmigaOS4 variant.
  for (const LibFunctionEntry& f : m.libraries[0].functions)
    for (const char* builtin : {"AddHead", "AddTail", "Remove", "NewList"}) EXPECT_NE(m.name(f.name), builtin);
}

TEST(ProjectModules, QelmodReportsFileAndLine) {
  std::string dir = qeltest::makeTempDir("qelmod");
  // The first line is valid, so the expected line number 2 shows that lines are counted from 1 and
  // that parsing got past a good directive.
  qeltest::writeFile(dir + "/bad.mdef", "const A 1\nbogus here\n");
  // The tool runs inside the temporary directory with relative names, which keeps the directory's
  // path out of the message and allows the exact comparison below.
  qeltest::RunResult r = qeltest::runProgram(qelmod, {"bad.mdef", "bad.m"}, dir);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "bad.mdef:2: unknown directive 'bogus'\n");
  // A refused description must leave no output behind, or a build could pick up a partial module.
  EXPECT_FALSE(std::filesystem::exists(dir + "/bad.m"));

  // The same valid line by itself must convert, and reading the result back with moddump shows
  // that the constant survived the round trip.
  qeltest::writeFile(dir + "/good.mdef", "const A 1\n");
  r = qeltest::runProgram(qelmod, {"good.mdef", "good.m"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  r = qeltest::runProgram(moddump, {"good.m"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("A = 1"), std::string::npos);

  // moddump names the refusal.
  qeltest::writeFile(dir + "/junk.m", "not a module at all");
  r = qeltest::runProgram(moddump, {"junk.m"}, dir);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "junk.m: module refused (IDNT)\n");
}

}  // namespace
}  // namespace qel
