// Whole AmigaOS programs under the harness: the project's 68k startup
// module, run-time functions, a main in 68k assembler and an
// initialisation routine written by hand, the entry information, written
// by the hunk writer, then loaded and started as the CLI starts a command,
// directly and through qelrun.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codegen/code_buffer.h"
#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "emu/assemble.h"
#include "emu/program.h"
#include "link/hunk_format.h"
#include "link/link.h"
#include "link/link_fixture.h"

namespace {

using qeltest::emu::ProgramRun;
using qeltest::emu::ProgramSystem;

// The displacement field of a `bsr.l` that the test patches: main is
// assembled on its own, so its calls name the function by this marker.
constexpr uint32_t kCallMarker = 0x0BADCA11;
// An absolute word that the test relocates to main's text.
constexpr uint32_t kTextMarker = 0x7E577E57;

uint32_t slotOf(const std::string& symbol) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/src/runtime/asm/m68k/slots.txt");
  std::string line;
  uint32_t index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name;
    ls >> name;
    if (name == symbol) return index;
    ++index;
  }
  ADD_FAILURE() << symbol << " not in the slot file";
  return 0;
}

struct Program {
  const char* name;
  bool minStartup = false;
  bool debug = false;  // LINEDEBUG and VARDEBUG: debug hunks before the symbols
  uint32_t osVersion = 0;
  const char* function = nullptr;  // the run-time function main calls
  std::string main = "";           // main's source; `call` and `text` are the markers
  std::string text = "";           // main's text, reached through a relocated word
  std::string output = "";
  ProgramRun::Outcome outcome = ProgramRun::Ended;
  int32_t returnCode = 0;
  std::string fault = "";  // a part of the fault text
};

const std::string kCall = "\t.short 0x61ff\n\t.long 0x0BADCA11\n";
const std::string kText = "0x7E577E57";

class HunkProgramTest : public linktest::LinkTest {
 protected:
  std::unique_ptr<qeltest::ScopedEnv> tree;
  void SetUp() override {
    LinkTest::SetUp();
    tree = std::make_unique<qeltest::ScopedEnv>("QELMODULES", QEL_BUILD_DIR "/modules");
    qel::options.cpu = qel::cpu68k;
    qel::options.target = qel::targetAmigaOS;
    qel::allocateCodeBuffer(256 * 1024);
  }
  void TearDown() override {
    tree.reset();
    LinkTest::TearDown();
  }

  static int32_t here() { return qel::codeOffset(); }

  std::vector<uint8_t> build(const Program& p) {
    qel::options.minStartup = p.minStartup;
    qel::putStartup();
    int32_t info = static_cast<qel::Label*>(qel::getHLN("___startinfo")->ident1)->position;
    int32_t fn = p.function ? qel::putInternalFunc(slotOf(p.function), false) : 0;
    qel::alignCode(4);

    int32_t main = here();
    auto* proc = qel::newRecord<qel::Procedure>();
    proc->subKind = 1;
    proc->name = qel::getHLN("main")->name;
    proc->position = main;
    qel::parseState.routineList = proc;
    qel::options.symbolHunk = true;
    std::vector<uint8_t> code = qeltest::emu::assemble68k(p.main);
    EXPECT_EQ(code.size() % 2, 0u);
    qel::emitBytes(code);
    qel::alignCode(4);
    int32_t text = here();
    for (char c : p.text) qel::emitByte(static_cast<uint8_t>(c));
    qel::emitByte(0);
    qel::alignCode(4);
    for (int32_t at = main; at + 4 <= main + static_cast<int32_t>(code.size()); at += 2) {
      uint8_t* field = qel::codeAt(at, 4);
      if (qel::getBe32(field) == kCallMarker) {
        qel::putBe32(field, static_cast<uint32_t>(fn - at));
      } else if (qel::getBe32(field) == kTextMarker) {
        qel::putBe32(field, static_cast<uint32_t>(text));
        qel::addReloc(at);
      }
    }

    // The initialisation routine: 512 bytes of run-time globals below A4,
    // no globals above it.
    int32_t init = here();
    qel::emitBytes(qeltest::emu::assemble68k(
        "\tmovea.l 4(sp),a0\n\tlea 512(a0),a0\n\tmovea.l a0,a4\n\tmove.l a0,d0\n\trts\n"));
    qel::alignCode(4);
    qel::emitWord(0xFF020301);
    auto put = [&](int word, uint32_t v) { qel::putBe32(qel::codeAt(info + 4 * word, 4), v); };
    put(0, 1024);
    put(1, static_cast<uint32_t>(init - info));
    put(2, 15008);
    put(3, static_cast<uint32_t>(main - info));
    put(4, p.osVersion);
    put(8, 512);
    qel::options.lineDebug = qel::options.varDebug = p.debug;
    return qel::writeAdosExe();
  }
};

const Program kPrograms[] = {
    {.name = "hello",
     .function = "P_WRITEF",
     .main = "\tmove.l #" + kText + ",-(sp)\n\tclr.l -(sp)\n" + kCall + "\taddq.l #8,sp\n\tmoveq #0,d0\n\trts\n",
     .text = "Hello, world!\n",
     .output = "Hello, world!\n"},
    {.name = "WriteF with an argument",
     .function = "P_WRITEF",
     .main = "\tmove.l #" + kText + ",-(sp)\n\tsubq.l #8,sp\n\tmove.l #42,(sp)\n\tpea 8.w\n" + kCall +
             "\tlea 16(sp),sp\n\tmoveq #0,d0\n\trts\n",
     .text = "answer %ld\n",
     .output = "answer 42\n"},
    {.name = "return code", .main = "\tmoveq #7,d0\n\trts\n", .returnCode = 7},
    {.name = "debug hunks skipped", .debug = true, .main = "\tmoveq #6,d0\n\trts\n", .returnCode = 6},
    {.name = "tracked blocks freed at the exit",
     .function = "P_NEW",
     .main = "\tpea 100.w\n" + kCall + "\taddq.l #4,sp\n\tpea 5000.w\n" + kCall + "\taddq.l #4,sp\n\tmoveq #1,d0\n\trts\n",
     .returnCode = 1},
    {.name = "CleanUp from deeper in the stack",
     .function = "P_CLEANUP",
     .main = "\tmovem.l d2-d7/a2-a6,-(sp)\n\tmoveq #0,d7\n\tsuba.l a5,a5\n\tpea 5.w\n" + kCall + "\tmoveq #1,d0\n\trts\n",
     .returnCode = 5},
    {.name = "unhandled exception",
     .function = "P_RAISE",
     .main = "\tmove.l #0x41424300,-(sp)\n" + kCall + "\tmoveq #0,d0\n\trts\n",
     .returnCode = 0x41424300},
    {.name = "minimal startup", .minStartup = true, .main = "\tmoveq #3,d0\n\trts\n", .returnCode = 3},
    {.name = "minimal startup frees blocks",
     .minStartup = true,
     .function = "P_NEW",
     .main = "\tpea 100.w\n" + kCall + "\taddq.l #4,sp\n\tmoveq #0,d0\n\trts\n",
     .returnCode = 0},
    {.name = "minimal startup and CleanUp",
     .minStartup = true,
     .function = "P_CLEANUP",
     .main = "\tpea 5.w\n" + kCall + "\trts\n",
     .returnCode = 5},
    // FreeStack measures from the stack bottom that the minimal startup
    // takes from the CLI's stack size (the harness gives 256 KB): the size
    // less the reserve of 1000 and what the startup holds.
    {.name = "minimal startup knows its stack",
     .minStartup = true,
     .function = "P_FREESTACK",
     .main = kCall + "\tcmp.l #261144,d0\n\tbhi.s 1f\n\tcmp.l #260500,d0\n\tblo.s 1f\n\tmoveq #9,d0\n\trts\n"
                     "1:\tmoveq #1,d0\n\trts\n",
     .returnCode = 9},
    {.name = "OS too old", .osVersion = 99, .main = "\tmoveq #1,d0\n\trts\n", .returnCode = 20},
    {.name = "illegal instruction", .main = "\tnop\n\t.short 0x4afc\n", .outcome = ProgramRun::Fault, .fault = ", main+0x2)"},
    {.name = "runaway", .main = "1:\tbra.s 1b\n", .outcome = ProgramRun::Fault, .fault = "no return after 100000"},
    {.name = "breakpoint", .main = "\tnop\n\tbkpt #2\n", .outcome = ProgramRun::Fault, .fault = "(BKPT)"},
    // An image holding code the emulator's translator would crash on is
    // not started.
    {.name = "FPU condition above 31",
     .main = "\tmoveq #0,d0\n\trts\n\t.short 0xf2e0,0x0000,0x0002\n",
     .outcome = ProgramRun::LoadError,
     .fault = "cannot translate"},
};

TEST_F(HunkProgramTest, RunsThroughTheStartup) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TearDown();
    SetUp();
    std::vector<uint8_t> file = build(p);
    ASSERT_EQ(qeltest::emu::systemOfExecutable(file), ProgramSystem::AmigaOS);
    bool hasDebug = false;
    for (size_t at = 0; at + 4 <= file.size(); at += 4) hasDebug |= qel::getBe32(file.data() + at) == qel::HUNK_DEBUG;
    EXPECT_EQ(hasDebug, p.debug);
    qeltest::emu::ProgramOptions o;
    o.maxInstructions = 100000;
    ProgramRun r = qeltest::emu::runProgram(file, ProgramSystem::AmigaOS, o);
    EXPECT_EQ(r.outcome, p.outcome) << r.fault;
    EXPECT_EQ(r.output, p.output);
    if (p.outcome == ProgramRun::Ended) {
      EXPECT_EQ(r.returnCode, p.returnCode);
      EXPECT_EQ(r.blocksLeft, 0u);
      EXPECT_EQ(r.librariesLeft, 0);
    } else {
      EXPECT_NE(r.fault.find(p.fault), std::string::npos) << r.fault;
    }
    EXPECT_TRUE(r.osErrors.empty()) << r.osErrors.front();
  }
}

// The startup takes the libraries the run-time functions need and the
// standard handles; a library that cannot be had ends the program with 20
// before main, and what was opened is closed again.
TEST_F(HunkProgramTest, MissingLibraryEndsTheProgramCleanly) {
  std::vector<uint8_t> file = build({.name = "hello",
                                     .function = "P_WRITEF",
                                     .main = "\tmove.l #" + kText + ",-(sp)\n\tclr.l -(sp)\n" + kCall +
                                             "\taddq.l #8,sp\n\tmoveq #0,d0\n\trts\n",
                                     .text = "Hello\n"});
  std::string error;
  auto hunks = qeltest::emu::readHunkProgram(file, error);
  ASSERT_TRUE(hunks) << error;
  ASSERT_EQ(hunks->hunks.size(), 1u);
  EXPECT_EQ(hunks->hunks[0].relocs.size(), 1u);
  ASSERT_FALSE(hunks->hunks[0].symbols.empty());
  EXPECT_EQ(hunks->hunks[0].symbols[0].name, "main");
  qeltest::emu::Machine68k m;
  m.os().refuseLibraries = {"mathieeesingbas.library"};
  uint32_t base = m.loadHunk(hunks->hunks[0].bytes);
  for (const auto& [offset, target] : hunks->hunks[0].relocs) m.write32(base + offset, m.read32(base + offset) + base);
  qeltest::emu::CallResult r = m.startProgram(base);
  ASSERT_EQ(r.outcome, qeltest::emu::CallResult::Returned) << r.fault;
  EXPECT_EQ(r.r0, 20u);
  EXPECT_EQ(m.os().console, "");
  EXPECT_TRUE(m.os().openLibraries.empty());
  EXPECT_EQ(m.os().blocksInUse(), 1u);  // the machine's own pool
  EXPECT_TRUE(m.os().errors.empty());
}

// Graphics and intuition are opened where the system has them: a program
// that draws nothing runs without them.
TEST_F(HunkProgramTest, RunsWithoutGraphicsAndIntuition) {
  std::vector<uint8_t> file = build(kPrograms[0]);
  std::string error;
  auto hunks = qeltest::emu::readHunkProgram(file, error);
  ASSERT_TRUE(hunks) << error;
  qeltest::emu::Machine68k m;
  m.os().refuseLibraries = {"graphics.library", "intuition.library"};
  uint32_t base = m.loadHunk(hunks->hunks[0].bytes);
  for (const auto& [offset, target] : hunks->hunks[0].relocs) m.write32(base + offset, m.read32(base + offset) + base);
  qeltest::emu::CallResult r = m.startProgram(base);
  ASSERT_EQ(r.outcome, qeltest::emu::CallResult::Returned) << r.fault;
  EXPECT_EQ(r.r0, 0u);
  EXPECT_EQ(m.os().console, "Hello, world!\n");
  EXPECT_TRUE(m.os().openLibraries.empty());
  EXPECT_TRUE(m.os().errors.empty());
}

// Without an output handle the first output opens the console window;
// the startup closes it at the exit.
TEST_F(HunkProgramTest, ClosesTheConsoleWindowAtTheExit) {
  std::vector<uint8_t> file = build(kPrograms[0]);
  std::string error;
  auto hunks = qeltest::emu::readHunkProgram(file, error);
  ASSERT_TRUE(hunks) << error;
  qeltest::emu::Machine68k m;
  m.os().noOutputHandle = true;
  uint32_t base = m.loadHunk(hunks->hunks[0].bytes);
  for (const auto& [offset, target] : hunks->hunks[0].relocs) m.write32(base + offset, m.read32(base + offset) + base);
  qeltest::emu::CallResult r = m.startProgram(base);
  ASSERT_EQ(r.outcome, qeltest::emu::CallResult::Returned) << r.fault;
  EXPECT_EQ(r.r0, 0u);
  EXPECT_EQ(m.os().console, "Hello, world!\n");
  ASSERT_EQ(m.os().opened.size(), 1u);
  EXPECT_EQ(m.os().opened[0].rfind("CON:", 0), 0u);
  EXPECT_EQ(m.os().filesOpen(), 0u);
  EXPECT_TRUE(m.os().errors.empty());
}

// The same programs under vamos, an AmigaOS emulation written by others:
// its loader reads our hunk files and its exec and dos answer the
// startup's calls. QEL_VAMOS names its run script (the oracle's `run`);
// without it the test is skipped.
TEST_F(HunkProgramTest, AgreesWithVamos) {
  const char* vamos = std::getenv("QEL_VAMOS");
  if (!vamos || !*vamos) GTEST_SKIP() << "QEL_VAMOS is not set";
  for (const Program& p : kPrograms) {
    if (p.outcome != ProgramRun::Ended) continue;
    SCOPED_TRACE(p.name);
    TearDown();
    SetUp();
    std::string path = dir + "prog";
    std::vector<uint8_t> file = build(p);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    qeltest::RunResult r = qeltest::runProgram(vamos, {"--timeout", "30", path});
    EXPECT_EQ(r.out, p.output);
    EXPECT_EQ(r.status, p.returnCode & 0xff) << r.err;
    EXPECT_EQ(r.err.find("orphan"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("can't expunge"), std::string::npos) << r.err;
  }
}

// Hunk files the loader must refuse with a reason, never run or crash on.
TEST(HunkLoader, RefusesMalformedFiles) {
  using qel::HUNK_CODE, qel::HUNK_END, qel::HUNK_HEADER, qel::HUNK_RELOC32;
  const uint32_t rts = 0x4e754e75;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    const char* error;
  };
  const Case cases[] = {
      {"truncated header", {HUNK_HEADER, 0, 1}, "truncated"},
      {"resident names", {HUNK_HEADER, 1, 0}, "resident"},
      {"hunk table", {HUNK_HEADER, 0, 2, 0, 0, 1}, "bad hunk table"},
      {"code larger than the header", {HUNK_HEADER, 0, 1, 0, 0, 1, HUNK_CODE, 2, rts, rts, HUNK_END}, "larger"},
      {"relocation outside", {HUNK_HEADER, 0, 1, 0, 0, 1, HUNK_CODE, 1, rts, HUNK_RELOC32, 1, 0, 2, 0, HUNK_END},
       "outside hunk 0"},
      {"relocation to a missing hunk",
       {HUNK_HEADER, 0, 1, 0, 0, 1, HUNK_CODE, 1, rts, HUNK_RELOC32, 1, 3, 0, 0, HUNK_END},
       "does not exist"},
      {"no HUNK_END", {HUNK_HEADER, 0, 1, 0, 0, 1, HUNK_CODE, 1, rts}, "ends inside"},
      {"unknown hunk", {HUNK_HEADER, 0, 1, 0, 0, 1, HUNK_CODE, 1, rts, 0x3f7, HUNK_END}, "unknown hunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file;
    for (uint32_t w : c.words) file.insert(file.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    std::string error;
    EXPECT_FALSE(qeltest::emu::readHunkProgram(file, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    ProgramRun r = qeltest::emu::runProgram(file, ProgramSystem::AmigaOS);
    EXPECT_EQ(r.outcome, ProgramRun::LoadError);
  }
}

// Data and bss hunks get their memory and are relocated against each other.
TEST(HunkLoader, LoadsDataAndBssHunks) {
  using qel::HUNK_CODE, qel::HUNK_END, qel::HUNK_HEADER, qel::HUNK_RELOC32;
  // Code: move.l data,d0 (relocated to hunk 1); movea.l #bss,a0
  // (relocated to hunk 2); add.l (a0),d0; rts.
  std::vector<uint32_t> words = {HUNK_HEADER, 0, 3, 0, 2, 4, 1, 4,
                                 HUNK_CODE, 4, 0x20390000, 0x0000207c, 0x0000000c, 0xd0904e75,
                                 HUNK_RELOC32, 1, 1, 2, 1, 2, 8, 0, HUNK_END,
                                 0x3ea, 1, 40, HUNK_END,
                                 0x3eb, 4, HUNK_END};
  std::vector<uint8_t> file;
  for (uint32_t w : words) file.insert(file.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
  std::string error;
  auto p = qeltest::emu::readHunkProgram(file, error);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->hunks.size(), 3u);
  EXPECT_EQ(p->hunks[1].bytes.size(), 4u);
  EXPECT_EQ(p->hunks[2].memSize, 16u);
  EXPECT_TRUE(p->hunks[2].bytes.empty());
  ProgramRun r = qeltest::emu::runProgram(file, ProgramSystem::AmigaOS);
  ASSERT_EQ(r.outcome, ProgramRun::Ended) << r.fault;
  EXPECT_EQ(r.returnCode, 40);  // the bss longword at offset 12 is 0
}

// qelrun: output on stdout, the return code as exit status, AmigaOS from
// the hunk file, a fault on stderr with a status above 125.
TEST_F(HunkProgramTest, Qelrun) {
  std::string path = dir + "prog";
  auto save = [&](const std::vector<uint8_t>& f) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
  };
  save(build(kPrograms[0]));
  qeltest::RunResult r = qeltest::runProgram(QELRUN_BINARY, {path});
  EXPECT_EQ(r.out, "Hello, world!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  TearDown();
  SetUp();
  path = dir + "prog";
  save(build({.name = "loop", .main = "1:\tbra.s 1b\n"}));
  r = qeltest::runProgram(QELRUN_BINARY, {"--max-instructions", "5000", path});
  EXPECT_EQ(r.status, 126);
  EXPECT_NE(r.err.find("no return after 5000 instructions"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("main"), std::string::npos) << r.err;

  r = qeltest::runProgram(QELRUN_BINARY, {"--target", "morphos", path});
  EXPECT_EQ(r.status, 127);
}

}  // namespace
