// Shared libraries that qel builds, opened and called by programs that
// qel builds: the library compile writes the library and its interface
// module, the program's MODULE of that module declares the functions, and
// the program opens the library (which the harness loads from the
// program's directory) and calls it, for every system and both calling
// conventions a system has. With QEL_VAMOS naming the run script of vamos
// the AmigaOS library also runs there.
#include <algorithm>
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

// A library function runs on its caller's stack, and its run-time counts
// that stack from the same bottom as the caller's: WriteF prints its text
// in full, StringF fills the caller's string, FreeStack is the caller's
// less the call's frames, a recursion that stops when FreeStack runs low
// ends, and a text longer than the stack is cut inside the stack, so that
// nothing beyond it (the red zone behind the program's stack block) is
// written.
TEST(Library, FormattedOutputOfALibraryStaysInItsWorkBuffer) {
  const std::string longText(30000, 'a');
  const std::string library = "'wf.library',1,0,'wf 1.0' IS say,fill,room,deep,long\n"
                              "PROC say(x)\n"
                              "  WriteF('lib says \\d and \\s\\n', x, 'more')\n"
                              "ENDPROC x + 1\n"
                              "PROC fill(s, x) IS StringF(s, '<\\d/\\s>', x, 'ok')\n"
                              "PROC room() IS FreeStack()\n"
                              "PROC deep(n) IS IF FreeStack() < 3000 THEN n ELSE deep(n + 1)\n"
                              "PROC long() IS WriteF('" + longText + "')\n";
  const char* const program =
      "MODULE '*wf'\n"
      "PROC main()\n"
      "  DEF s[40]:STRING, mine, theirs, n, depth\n"
      "  IF (wfbase := OpenLibrary('wf.library', 1)) = NIL THEN RETURN 5\n"
      "  WriteF('\\d\\n', Say(41))\n"
      "  Fill(s, 7)\n"
      "  WriteF('\\s \\d\\n', s, EstrLen(s))\n"
      "  mine := FreeStack()\n"
      "  theirs := Room()\n"
      "  WriteF('room \\d\\n', IF (theirs > 0) AND (theirs < mine) AND (mine - theirs < 4000) THEN 1 ELSE mine - theirs)\n"
      "  depth := Deep(0)\n"
      "  WriteF('deep \\d\\n', IF depth > 20 THEN 1 ELSE depth)\n"
      "  n := Long()\n"
      "  WriteF('\\nlong \\d\\n', n)\n"
      "  CloseLibrary(wfbase)\n"
      "ENDPROC\n";
  for (const System& s : {System{"MORPHOS", "", qeltest::emu::ProgramSystem::MorphOS},
                          System{"MORPHOS", "SYSV ", qeltest::emu::ProgramSystem::MorphOS},
                          System{"AMIGAOS4", "SYSV ", qeltest::emu::ProgramSystem::AmigaOS4},
                          System{"AMIGAOS", "", qeltest::emu::ProgramSystem::AmigaOS}}) {
    for (bool opti : {false, true}) {
      SCOPED_TRACE(std::string(s.target) + " " + s.convention + (opti ? "OPTI" : "without OPTI"));
      std::string dir = qeltest::makeTempDir("e2e_library");
      qeltest::writeFile(dir + "/wf.e", std::string("LIBRARY ") + s.convention + library);
      qeltest::writeFile(dir + "/t.e", program);
      for (const char* source : {"wf", "t"}) {
        std::vector<std::string> args{source, s.target, "QUIET", "IGNORECACHE"};
        if (opti) args.push_back("OPTI");
        auto r = qeltest::runProgram(QEL_BINARY, args, dir);
        ASSERT_EQ(r.status, 0) << r.out;
      }
      std::string bytes = qeltest::readFile(dir + "/t");
      qeltest::emu::ProgramOptions options;
      options.fileDir = dir;
      auto run = qeltest::emu::runProgram(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                          s.system, options);
      EXPECT_EQ(run.outcome, qeltest::emu::ProgramRun::Ended) << run.fault;
      const std::string head = "lib says 41 and more\n42\n<7/ok> 6\nroom 1\ndeep 1\n";
      ASSERT_EQ(run.output.substr(0, head.size()), head);
      // The long text: as many a's as the stack takes, then its count.
      std::string rest = run.output.substr(head.size());
      size_t n = rest.find_first_not_of('a');
      ASSERT_NE(n, std::string::npos);
      EXPECT_GT(n, std::string(s.target) == "AMIGAOS" ? 5000u : 10000u);
      EXPECT_LT(n, longText.size());
      EXPECT_EQ(rest.substr(n), "\nlong " + std::to_string(n) + "\n");
      EXPECT_EQ(run.blocksLeft, 0u);
      EXPECT_EQ(run.librariesLeft, 0);
      EXPECT_TRUE(run.osErrors.empty()) << run.osErrors.front();

      // Under vamos the task's stack bounds are its own, which the
      // program's startup sets to main's stack as here.
      const char* vamos = std::getenv("QEL_VAMOS");
      if (s.system != qeltest::emu::ProgramSystem::AmigaOS || !vamos || !*vamos) continue;
      SCOPED_TRACE("under vamos");
      auto v = qeltest::runProgram(vamos, {"--timeout", "60", "-V", "work:" + dir, "-a", "libs:work:", dir + "/t"});
      EXPECT_EQ(v.status, 0) << v.err;
      EXPECT_EQ(v.out.substr(0, head.size()), head) << v.err;
      // The cut depends on where the stack block lies: within a few bytes.
      std::string vrest = v.out.substr(std::min(head.size(), v.out.size()));
      size_t vn = vrest.find_first_not_of('a');
      ASSERT_NE(vn, std::string::npos);
      EXPECT_LT(vn > n ? vn - n : n - vn, 64u);
      EXPECT_EQ(vrest.substr(vn), "\nlong " + std::to_string(vn) + "\n");
      EXPECT_EQ(v.err.find("orphan"), std::string::npos) << v.err;
    }
  }
}

// An opener whose stack pointer lies outside its task's stack bounds gets
// no opening: the library's functions would not know where their stack
// ends.
TEST(Library, OpenerOutsideItsTasksStackIsRefused) {
  std::string dir = qeltest::makeTempDir("e2e_library");
  qeltest::writeFile(dir + "/wf.e", "LIBRARY 'wf.library',1,0,'wf 1.0' IS one\nPROC one() IS 1\n");
  auto r = qeltest::runProgram(QEL_BINARY, {"wf", "AMIGAOS", "QUIET", "IGNORECACHE"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    qeltest::emu::Machine68k m;
    m.os().fileDir = dir;
    if (!inside) m.write32(qeltest::emu::mem::task + qeltest::emu::mem::taskSPUpper, m.sp() - 0x1000);
    uint32_t base = m.os().openUserLibrary("wf.library", 1);
    EXPECT_EQ(base != 0, inside);
    if (base) {
      EXPECT_TRUE(m.os().closeUserLibrary(base));
    }
    EXPECT_EQ(m.os().blocksInUse(), 1u);  // the machine's own task pool
    EXPECT_TRUE(m.os().errors.empty()) << m.os().errors.front();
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
