// The harness's library loader with libraries that qel built: the library
// the resident tag describes, the standard vectors as the system calls
// them, the reserved slot, and the openings that the library refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/subprocess.h"
#include "emu/emu.h"
#include "emu/program.h"
#include "support/bigendian.h"

namespace {

using namespace qeltest::emu;

const char* const header = "'my.library',3,7,'my 3.7 (27.12.2026)' IS answer,0,twice\n";

// A library with query and close and without main; its functions: answer()
// and, behind a reserved slot, twice(x).
const char* const body =
    "DEF calls\n"
    "PROC answer()\n"
    "  calls := calls + 1\n"
    "ENDPROC 42\n"
    "PROC twice(x) IS x * 2\n"
    "PROC query() IS calls + 4000\n"
    "PROC close() IS 0\n";

struct System {
  const char* target;
  const char* convention;
};
const System systems[] = {{"MORPHOS", ""}, {"AMIGAOS4", "SYSV "}, {"AMIGAOS", ""}};

std::unique_ptr<Machine> machineFor(const std::string& target) {
  if (target == "AMIGAOS") return std::make_unique<Machine68k>();
  return std::make_unique<MachinePpc>(target == "MORPHOS" ? PpcSystem::MorphOS : PpcSystem::AmigaOS4);
}

// Compiles source as my.e in a fresh directory; the directory.
std::string compileLibrary(const std::string& source, const std::string& target) {
  std::string dir = qeltest::makeTempDir("emu_library");
  qeltest::writeFile(dir + "/my.e", source);
  auto r = qeltest::runProgram(QEL_BINARY, {"my", target, "QUIET", "IGNORECACHE"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  return dir;
}

// Calls a function of the library as a program does: 68k code with A6 the
// base (on MorphOS through the emulation), PowerPC SysV code with r12 the
// base. One integer argument at most, in D0 or r3.
uint32_t callFunction(Machine& m, uint32_t base, int lvo, uint32_t arg) {
  CallResult r;
  if (!m.isPpc()) {
    qel::ByteWriter code;
    code.u16(0x2c7c);  // MOVEA.L #base,A6
    code.u32(base);
    code.u16(0x203c);  // MOVE.L #arg,D0
    code.u32(arg);
    code.u16(0x4eee);  // JMP lvo(A6)
    code.u16(static_cast<uint16_t>(lvo));
    r = m.call(m.load(code.data), {});
  } else if (static_cast<MachinePpc&>(m).system() == PpcSystem::MorphOS) {
    m.write32(mem::emulBase + 4 * A6, base);
    m.write32(mem::emulBase + 4 * D0, arg);
    r = m.call(m.read32(mem::emulBase + 0x64), {static_cast<uint32_t>(lvo)});
  } else {
    qel::ByteWriter code;
    code.u32(0x3d800000 | (base >> 16));     // lis r12,base@h
    code.u32(0x618c0000 | (base & 0xffff));  // ori r12,r12,base@l
    code.u32(0x800c0000 | static_cast<uint16_t>(lvo + 2));  // lwz r0,lvo+2(r12)
    code.u32(0x7c0903a6);  // mtctr r0
    code.u32(0x4e800420);  // bctr
    r = m.call(m.load(code.data), {arg});
  }
  EXPECT_TRUE(r.ok()) << describe(r);
  return r.r0;
}

TEST(UserLibrary, TheResidentTagMakesTheLibraryAndTheVectorsWork) {
  for (const System& s : systems) {
    SCOPED_TRACE(s.target);
    std::string dir = compileLibrary(std::string("LIBRARY ") + s.convention + header + body, s.target);
    std::unique_ptr<Machine> m = machineFor(s.target);
    FakeOs& os = m->os();
    os.fileDir = dir;
    const size_t blocks = os.blocksInUse();

    // A version above the tag's refuses the opening.
    EXPECT_EQ(os.openUserLibrary("libs:my.library", 4), 0u);
    EXPECT_EQ(os.userLibrariesLoaded(), 0u);
    EXPECT_EQ(os.blocksInUse(), blocks);

    uint32_t base = os.openUserLibrary("libs:my.library", 3);
    ASSERT_NE(base, 0u) << (os.errors.empty() ? "" : os.errors.front());
    EXPECT_EQ(m->readCString(m->read32(base + 0x0a)), "my.library");
    EXPECT_EQ(m->read8(base + 0x08), 9);  // NT_LIBRARY
    EXPECT_EQ(m->read16(base + 0x14), 3);
    EXPECT_EQ(m->read16(base + 0x16), 7);
    EXPECT_EQ(m->readCString(m->read32(base + 0x18)), "my 3.7 (27.12.2026)");
    EXPECT_EQ(m->read16(base + 0x20), 1);  // this opening's count
    EXPECT_NE(m->read32(base + 0x34), 0u);  // its globals

    // The reserved slot between the functions returns 0.
    EXPECT_EQ(callFunction(*m, base, -30, 0), 42u);
    EXPECT_EQ(callFunction(*m, base, -36, 5), 0u);
    EXPECT_EQ(callFunction(*m, base, -42, 21), 42u);
    EXPECT_EQ(callFunction(*m, base, -30, 0), 42u);
    // query reads the opening's globals.
    EXPECT_EQ(os.callLibraryVector(base, -24, 0), 4002u);

    // A second opening: a base and globals of its own.
    uint32_t second = os.openUserLibrary("my.library", 0);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, base);
    EXPECT_NE(m->read32(second + 0x34), m->read32(base + 0x34));
    EXPECT_EQ(os.callLibraryVector(second, -24, 0), 4000u);
    EXPECT_EQ(os.openLibraries.at("my.library"), 2);

    EXPECT_TRUE(os.closeUserLibrary(second));
    EXPECT_EQ(os.userLibrariesLoaded(), 1u);
    EXPECT_TRUE(os.closeUserLibrary(base));
    EXPECT_FALSE(os.closeUserLibrary(base));
    // The last close expunged it; all its memory is back.
    EXPECT_EQ(os.userLibrariesLoaded(), 0u);
    EXPECT_EQ(os.openLibraries.count("my.library"), 0u);
    EXPECT_EQ(os.blocksInUse(), blocks);
    EXPECT_TRUE(os.errors.empty()) << os.errors.front();
  }
}

TEST(UserLibrary, WithoutQueryTheFourthVectorGivesZero) {
  for (const System& s : systems) {
    SCOPED_TRACE(s.target);
    std::string dir = compileLibrary(std::string("LIBRARY ") + s.convention + header +
                                         "PROC answer() IS 42\nPROC twice(x) IS x * 2\n",
                                     s.target);
    std::unique_ptr<Machine> m = machineFor(s.target);
    m->os().fileDir = dir;
    uint32_t base = m->os().openUserLibrary("my.library", 0);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(m->os().callLibraryVector(base, -24, 0), 0u);
    EXPECT_TRUE(m->os().closeUserLibrary(base));
  }
}

// `main` runs at every opening, with that opening's globals: a result
// other than 0 refuses it, as an exception that no handler takes does;
// the refused opening gives back all it took.
TEST(UserLibrary, MainRefusesAnOpening) {
  struct Case {
    const char* main;
    bool opens;
  };
  const Case cases[] = {
      {"PROC main()\n  count := 10\nENDPROC\n", true},
      {"PROC main() IS 1\n", false},
      {"PROC main()\n  count := 10\n  Raise(\"NO\")\nENDPROC\n", false},
  };
  for (const System& s : systems) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.target) + " " + c.main);
      std::string dir = compileLibrary(std::string("LIBRARY ") + s.convention + header +
                                           "DEF count\nPROC answer() IS count\nPROC twice(x) IS x * 2\n" + c.main,
                                       s.target);
      std::unique_ptr<Machine> m = machineFor(s.target);
      FakeOs& os = m->os();
      os.fileDir = dir;
      const size_t blocks = os.blocksInUse();
      uint32_t base = os.openUserLibrary("my.library", 0);
      EXPECT_FALSE(m->faulted());
      if (c.opens) {
        ASSERT_NE(base, 0u);
        EXPECT_EQ(callFunction(*m, base, -30, 0), 10u);
        EXPECT_TRUE(os.closeUserLibrary(base));
      } else {
        EXPECT_EQ(base, 0u);
      }
      EXPECT_EQ(os.userLibrariesLoaded(), 0u);
      EXPECT_EQ(os.blocksInUse(), blocks);
      EXPECT_TRUE(os.openLibraries.empty());
      EXPECT_TRUE(os.errors.empty()) << os.errors.front();
    }
  }
}

// An exception that no handler takes in "close" ends the procedure; the
// opening is still given back whole.
TEST(UserLibrary, AnExceptionInCloseStillClosesTheOpening) {
  for (const System& s : systems) {
    SCOPED_TRACE(s.target);
    std::string dir = compileLibrary(std::string("LIBRARY ") + s.convention + header +
                                         "PROC answer() IS 42\nPROC twice(x) IS x * 2\n"
                                         "PROC close()\n  Raise(\"NO\")\nENDPROC\n",
                                     s.target);
    std::unique_ptr<Machine> m = machineFor(s.target);
    FakeOs& os = m->os();
    os.fileDir = dir;
    const size_t blocks = os.blocksInUse();
    uint32_t base = os.openUserLibrary("my.library", 0);
    ASSERT_NE(base, 0u);
    EXPECT_TRUE(os.closeUserLibrary(base));
    EXPECT_FALSE(m->faulted());
    EXPECT_EQ(os.userLibrariesLoaded(), 0u);
    EXPECT_EQ(os.blocksInUse(), blocks);
    EXPECT_TRUE(os.errors.empty()) << os.errors.front();
  }
}

// Started as a program, a library returns at once with a failure code.
TEST(UserLibrary, RunAsAProgramALibraryFails) {
  const std::pair<const char*, ProgramSystem> runs[] = {
      {"MORPHOS", ProgramSystem::MorphOS}, {"AMIGAOS4", ProgramSystem::AmigaOS4}, {"AMIGAOS", ProgramSystem::AmigaOS}};
  for (const auto& [target, system] : runs) {
    SCOPED_TRACE(target);
    std::string convention = system == ProgramSystem::AmigaOS4 ? "SYSV " : "";
    std::string dir = compileLibrary("LIBRARY " + convention + header + body, target);
    std::string bytes = qeltest::readFile(dir + "/my.library");
    ProgramRun run = runProgram(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), system);
    EXPECT_EQ(run.outcome, ProgramRun::Ended) << run.fault;
    EXPECT_EQ(run.returnCode, 20);
  }
}

// A file that is not a library of the system is refused, and said so.
TEST(UserLibrary, AFileWithoutTheRightTagIsRefused) {
  std::string dir = compileLibrary("LIBRARY " + std::string(header) + body, "AMIGAOS");
  // The 68k library is no library of MorphOS.
  MachinePpc m(PpcSystem::MorphOS);
  m.os().fileDir = dir;
  EXPECT_EQ(m.os().openUserLibrary("my.library", 0), 0u);
  ASSERT_EQ(m.os().errors.size(), 1u);
  EXPECT_NE(m.os().errors[0].find("my.library"), std::string::npos) << m.os().errors[0];
  // A program is no library.
  qeltest::writeFile(dir + "/t.e", "PROC main() IS 0\n");
  auto r = qeltest::runProgram(QEL_BINARY, {"t", "AMIGAOS", "QUIET"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  std::filesystem::rename(dir + "/t", dir + "/prog.library");
  Machine68k m68;
  m68.os().fileDir = dir;
  EXPECT_EQ(m68.os().openUserLibrary("prog.library", 0), 0u);
  ASSERT_EQ(m68.os().errors.size(), 1u);
  EXPECT_EQ(m68.os().errors[0], "prog.library: no resident tag");
}

}  // namespace
