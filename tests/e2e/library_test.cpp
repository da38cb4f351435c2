// Shared libraries that qel builds, opened and called by programs that
// qel builds: the library compile writes the library and its interface
// module, the program's MODULE of that module declares the functions, and
// the program opens the library (which the harness loads from the
// program's directory) and calls it, for every system and both calling
// conventions a system has. With QEL_VAMOS naming the run script of vamos
// the AmigaOS library also runs there.
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "emu/program.h"

namespace {

// Functions of 0, 2 and 8 arguments, each argument weighted differently so
// that a wrong register shows; a reserved slot before them moves their
// vector offsets; the count is a global of the library, its own per
// opening; "close" reports it through a cell that the opener gave.
std::string librarySource(const std::string& convention) {
  return "LIBRARY " + convention +
         "'my.library',1,2,'my 1.2 (27.12.2026)' IS counter,0,pair,eight,setCell\n"
         "\n"
         "DEF count, cell\n"
         "\n"
         "PROC counter()\n"
         "  count := count + 1\n"
         "ENDPROC count\n"
         "\n"
         "PROC pair(a, b) IS a * 10 + b\n"
         "\n"
         "PROC eight(a, b, c, d, e, f, g, h) IS a + (b * 2) + (c * 3) + (d * 4) + (e * 5) + (f * 6) + (g * 7) + (h * 8)\n"
         "\n"
         "PROC setCell(p)\n"
         "  cell := p\n"
         "ENDPROC\n"
         "\n"
         "PROC close()\n"
         "  IF cell THEN PutLong(cell, count * 100 + 1)\n"
         "ENDPROC\n"
         "\n"
         "PROC query() IS 4242\n";
}

const char* const program =
    "MODULE '*my'\n"
    "\n"
    "DEF c1, c2\n"
    "\n"
    "PROC main()\n"
    "  DEF first, second\n"
    "  WriteF('\\d\\n', IF OpenLibrary('my.library', 2) THEN 1 ELSE 0)\n"
    "  IF (mybase := OpenLibrary('my.library', 1)) = NIL THEN RETURN 5\n"
    "  first := mybase\n"
    "  WriteF('\\d \\d \\d\\n', Counter(), Counter(), Pair(3, 4))\n"
    "  WriteF('\\d \\d\\n', Eight(1, 2, 3, 4, 5, 6, 7, 8), Eight(-8, 0, 0, 0, 0, 0, 0, 1))\n"
    "  SetCell({c1})\n"
    "  IF (mybase := OpenLibrary('my.library', 1)) = NIL THEN RETURN 6\n"
    "  second := mybase\n"
    "  WriteF('\\d \\d\\n', IF first <> second THEN 1 ELSE 0, Counter())\n"
    "  SetCell({c2})\n"
    "  mybase := first\n"
    "  WriteF('\\d\\n', Counter())\n"
    "  CloseLibrary(second)\n"
    "  WriteF('\\d \\d\\n', c1, c2)\n"
    "  CloseLibrary(first)\n"
    "  WriteF('\\d \\d\\n', c1, c2)\n"
    "ENDPROC\n";

const char* const expected =
    "0\n"
    "1 2 34\n"
    "204 0\n"
    "1 1\n"
    "3\n"
    "0 101\n"
    "301 101\n";

struct System {
  const char* target;
  const char* convention;
  qeltest::emu::ProgramSystem system;
};

TEST(Library, ProgramOpensAndCallsALibraryThroughItsInterfaceModule) {
  const System systems[] = {
      {"MORPHOS", "", qeltest::emu::ProgramSystem::MorphOS},
      {"MORPHOS", "SYSV ", qeltest::emu::ProgramSystem::MorphOS},
      {"AMIGAOS4", "SYSV ", qeltest::emu::ProgramSystem::AmigaOS4},
      {"AMIGAOS", "", qeltest::emu::ProgramSystem::AmigaOS},
  };
  for (const System& s : systems) {
    for (bool opti : {false, true}) {
      SCOPED_TRACE(std::string(s.target) + " " + s.convention + (opti ? "OPTI" : "without OPTI"));
      std::string dir = qeltest::makeTempDir("e2e_library");
      qeltest::writeFile(dir + "/my.e", librarySource(s.convention));
      qeltest::writeFile(dir + "/t.e", program);
      std::vector<std::string> args{"my", s.target, "QUIET", "IGNORECACHE"};
      if (opti) args.push_back("OPTI");
      auto r = qeltest::runProgram(QEL_BINARY, args, dir);
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_TRUE(std::filesystem::exists(dir + "/my.library"));
      ASSERT_TRUE(std::filesystem::exists(dir + "/my.m"));
      args[0] = "t";
      r = qeltest::runProgram(QEL_BINARY, args, dir);
      ASSERT_EQ(r.status, 0) << r.out;

      // qelrun finds the library beside the program.
      auto ran = e2e::runExecutable(dir + "/t");
      EXPECT_EQ(ran.out, expected) << ran.err;
      EXPECT_EQ(ran.status, 0) << ran.err;

      // In the program's private directory, and nothing is left behind:
      // every opening gave back its base, data block, pool and libraries.
      std::string bytes = qeltest::readFile(dir + "/t");
      qeltest::emu::ProgramOptions options;
      options.fileDir = dir;
      auto run = qeltest::emu::runProgram(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                          s.system, options);
      EXPECT_EQ(run.outcome, qeltest::emu::ProgramRun::Ended) << run.fault;
      EXPECT_EQ(run.output, expected);
      EXPECT_EQ(run.blocksLeft, 0u);
      EXPECT_EQ(run.librariesLeft, 0);
      EXPECT_EQ(run.interfacesLeft, 0);
      EXPECT_TRUE(run.osErrors.empty()) << run.osErrors.front();

      // vamos, an AmigaOS emulation written by others, loads the library
      // from LIBS: with its own loader and library manager.
      const char* vamos = std::getenv("QEL_VAMOS");
      if (s.system != qeltest::emu::ProgramSystem::AmigaOS || !vamos || !*vamos) continue;
      SCOPED_TRACE("under vamos");
      auto v = qeltest::runProgram(vamos, {"--timeout", "60", "-V", "work:" + dir, "-a", "libs:work:", dir + "/t"});
      EXPECT_EQ(v.out, expected) << v.err;
      EXPECT_EQ(v.status, 0) << v.err;
      EXPECT_EQ(v.err.find("orphan"), std::string::npos) << v.err;
      EXPECT_EQ(v.err.find("can't expunge"), std::string::npos) << v.err;
    }
  }
}

// On MorphOS a library entry may be a procedure of a 68k module: its
// jump-table entry leads to 68k glue, which the emulation runs on the 68k
// CPU, beside an entry of PowerPC code.
TEST(Library, MorphOsLibraryEntryOfA68kModuleProcedure) {
  std::string dir = qeltest::makeTempDir("e2e_library");
  qeltest::writeFile(dir + "/m68.e", "OPT MODULE\nEXPORT PROC triple(x) IS x * 3\n");
  qeltest::writeFile(dir + "/mix.e",
                     "MODULE '*m68'\n"
                     "LIBRARY 'mix.library',1,0,'mix 1.0' IS triple,twice\n"
                     "PROC twice(x) IS x * 2\n");
  qeltest::writeFile(dir + "/t.e",
                     "MODULE '*mix'\n"
                     "PROC main()\n"
                     "  mixbase := OpenLibrary('mix.library', 1)\n"
                     "  WriteF('\\d \\d\\n', Triple(5), Twice(7))\n"
                     "  CloseLibrary(mixbase)\n"
                     "ENDPROC\n");
  auto r = qeltest::runProgram(QEL_BINARY, {"m68", "AMIGAOS", "QUIET", "IGNORECACHE"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  r = qeltest::runProgram(QEL_BINARY, {"mix", "MORPHOS", "QUIET", "IGNORECACHE"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  r = qeltest::runProgram(QEL_BINARY, {"t", "MORPHOS", "QUIET", "IGNORECACHE"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  auto ran = e2e::runExecutable(dir + "/t");
  EXPECT_EQ(ran.out, "15 14\n") << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// A library function that formats text does so in the opening's own work
// buffer, never below its caller's stack; the buffer lies above that stack
// here, so the text is cut to nothing (see README), and nothing else is
// touched.
TEST(Library, FormattedOutputOfALibraryStaysInItsWorkBuffer) {
  for (const System& s : {System{"MORPHOS", "", qeltest::emu::ProgramSystem::MorphOS},
                          System{"AMIGAOS4", "SYSV ", qeltest::emu::ProgramSystem::AmigaOS4},
                          System{"AMIGAOS", "", qeltest::emu::ProgramSystem::AmigaOS}}) {
    SCOPED_TRACE(s.target);
    std::string dir = qeltest::makeTempDir("e2e_library");
    qeltest::writeFile(dir + "/wf.e", std::string("LIBRARY ") + s.convention +
                                          "'wf.library',1,0,'wf 1.0' IS say\n"
                                          "PROC say(x)\n"
                                          "  WriteF('lib says \\d\\n', x)\n"
                                          "ENDPROC x + 1\n");
    qeltest::writeFile(dir + "/t.e",
                       "MODULE '*wf'\n"
                       "PROC main()\n"
                       "  wfbase := OpenLibrary('wf.library', 1)\n"
                       "  WriteF('\\d\\n', Say(41))\n"
                       "  CloseLibrary(wfbase)\n"
                       "ENDPROC\n");
    for (const char* source : {"wf", "t"}) {
      auto r = qeltest::runProgram(QEL_BINARY, {source, s.target, "QUIET", "IGNORECACHE"}, dir);
      ASSERT_EQ(r.status, 0) << r.out;
    }
    std::string bytes = qeltest::readFile(dir + "/t");
    qeltest::emu::ProgramOptions options;
    options.fileDir = dir;
    auto run = qeltest::emu::runProgram(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                        s.system, options);
    EXPECT_EQ(run.outcome, qeltest::emu::ProgramRun::Ended) << run.fault;
    EXPECT_EQ(run.output, "42\n");
    EXPECT_EQ(run.blocksLeft, 0u);
    EXPECT_TRUE(run.osErrors.empty()) << run.osErrors.front();
  }
}

// Without the library file the program's OpenLibrary gets NIL, and the
// program goes on.
TEST(Library, OpenLibraryOfAMissingFileGivesNil) {
  for (const char* target : {"MORPHOS", "AMIGAOS"}) {
    SCOPED_TRACE(target);
    std::string dir = qeltest::makeTempDir("e2e_library");
    qeltest::writeFile(dir + "/t.e",
                       "PROC main()\n"
                       "  WriteF('\\d\\n', OpenLibrary('none.library', 0))\n"
                       "ENDPROC 3\n");
    auto r = qeltest::runProgram(QEL_BINARY, {"t", target, "QUIET"}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    auto ran = e2e::runExecutable(dir + "/t");
    EXPECT_EQ(ran.out, "0\n") << ran.err;
    EXPECT_EQ(ran.status, 3) << ran.err;
  }
}

}  // namespace
