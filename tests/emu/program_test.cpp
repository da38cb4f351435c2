// Whole executables under the harness: programs built the way the linker
// lays them out (the project's startup module, run-time functions, a main
// and an initialisation routine written by hand, the entry information),
// written by the ELF writer, then loaded and started as the system starts
// them, directly and through qelrun.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "codegen/code_buffer.h"
#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "emu/program.h"
#include "link/link.h"
#include "link/link_fixture.h"

namespace {

using qeltest::emu::ProgramRun;
using qeltest::emu::ProgramSystem;

// Builds small PowerPC executables from hand-encoded instructions and checks how they run under
// the fake OS and through the qelrun binary. For each program, build places the startup, a
// run-time function if one is needed, main and an initialisation routine in the global code
// buffer, fills in the startup's information words and returns the ELF file. Options, names and
// the buffer are shared global state, so a test that builds more than one program calls TearDown
// and SetUp in between. The suite runs once for MorphOS and once for AmigaOS4.
constexpr uint32_t kBlr = 0x4e800020;

// The slot number is the 0-based position among the lines that are neither empty nor start with
// '#'. An unknown name records a test failure but still returns 0, so the build goes on with the
// first slot.
uint32_t slotOf(const std::string& symbol) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/src/runtime/asm/ppc/slots.txt");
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

// What main does, as code words; `at` is main's code offset, `rt` places a
// run-time function and gives its offset.
struct Program {
  const char* name;
  bool minStartup = false;
  uint32_t osVersion = 0;
  // main's body between its prologue and `li r3,result; epilogue`
  std::string body = "";  // "hello", "new", "cleanup", "raise", "illegal", "loop", ""
  // Loaded by a single li, so it must fit in 16 signed bits.
  int32_t result = 0;
  std::string output = "";
  ProgramRun::Outcome outcome = ProgramRun::Ended;
  // Kept apart from result, because CleanUp, an unhandled exception or a refused start ends the
  // program with a code that main did not return.
  int32_t returnCode = 0;
  std::string fault = "";  // a part of the fault text
};

class ProgramTest : public linktest::LinkTest, public ::testing::WithParamInterface<ProgramSystem> {
 protected:
  std::unique_ptr<qeltest::ScopedEnv> tree;
  // Also called by the tests themselves to get a fresh code buffer and fresh options for a further
  // program.
  void SetUp() override {
    LinkTest::SetUp();
    tree = std::make_unique<qeltest::ScopedEnv>("QELMODULES", QEL_BUILD_DIR "/modules");
    bool os4 = GetParam() == ProgramSystem::AmigaOS4;
    usePowerPC(os4 ? qel::targetAmigaOS4 : qel::targetMorphOS);
    // Decides between an executable and a relocatable ELF file, which is what systemOfExecutable
    // tells the two systems apart by.
    qel::options.elfExecType = os4;
    qel::names.osSymbolName = os4 ? "__amigaos4__" : "__abox__";
    qel::allocateCodeBuffer(256 * 1024);
  }
  void TearDown() override {
    tree.reset();
    LinkTest::TearDown();
  }

  static int32_t here() { return qel::codeOffset(); }
  // The branch is relative to its own address, so it must be emitted right where here() was taken.
  // The mask keeps the 26-bit distance and the low bit sets the link register: from 0x100 to 0x80
  // is -0x80, giving 0x4bffff81.
  static void bl(int32_t target) { qel::emitWord(0x48000001u | (static_cast<uint32_t>(target - here()) & 0x03fffffcu)); }
  // The cast to 16 unsigned bits keeps a negative value from spreading ones into the register and
  // opcode fields. li(3, 100) gives 0x38600064.
  static void li(int reg, int16_t v) { qel::emitWord(0x38000000u | (reg << 21) | static_cast<uint16_t>(v)); }
  static void lis(int reg, uint16_t v) { qel::emitWord(0x3c000000u | (reg << 21) | v); }
  static void ori(int reg, uint16_t v) { qel::emitWord(0x60000000u | (reg << 21) | (reg << 16) | v); }

  std::vector<uint8_t> build(const Program& p) {
    qel::options.minStartup = p.minStartup;
    // Has to be first in the buffer, because the loader enters the program at the start of .text.
    qel::putStartup();
    int32_t info = static_cast<qel::Label*>(qel::getHLN("___startinfo")->ident1)->position;

    int32_t fn = 0;
    // The run-time function is placed before main, so its offset is known when main's bl is
    // encoded.
    if (p.body == "hello") fn = qel::putInternalFunc(slotOf("P_WRITEF"), true);
    if (p.body == "new") fn = qel::putInternalFunc(slotOf("P_NEW"), true);
    if (p.body == "cleanup") fn = qel::putInternalFunc(slotOf("P_CLEANUP"), true);
    if (p.body == "raise") fn = qel::putInternalFunc(slotOf("P_RAISE"), true);
    qel::alignCode(4);

    int32_t main = here();
    auto* proc = qel::newRecord<qel::Procedure>();
    proc->subKind = 1;
    proc->name = qel::getHLN("main")->name;
    proc->position = main;
    // Makes main known as a routine, so that the file can carry a symbol for it; the fault cases
    // look for "main+0x" in the message.
    qel::parseState.routineList = proc;
    qel::options.symbolHunk = true;
    // The frame is 32 bytes, so 0x24 from the new r1 is 4 above the old one, the caller's slot for
    // the return address. The bodies below may therefore overwrite the link register.
    for (uint32_t w : {0x7c0802a6u, 0x9421ffe0u, 0x90010024u}) qel::emitWord(w);  // mflr; stwu; stw r0
    if (p.body == "hello") {
      const char text[] = "Hello, world!\n\0\0";
      // Jumps over the 16 bytes of text that follow. The link register then holds the address of
      // the text, which gives main its pointer without a relocation.
      bl(here() + 4 + 16);
      for (int k = 0; k < 16; k += 4)
        qel::emitWord(qel::getBe32(reinterpret_cast<const uint8_t*>(text) + k));
      qel::emitWord(0x7c6802a6);  // mflr r3
      qel::emitWord(0x38810008);  // addi r4,r1,8: no arguments to format
      bl(fn);
    } else if (p.body == "new") {
      // Neither block is freed by main, so the check for 0 blocks left shows that the exit code
      // frees them.
      li(3, 100);
      bl(fn);
      li(3, 5000);
      bl(fn);
    } else if (p.body == "cleanup") {
      // Ends the program with 5. If the call came back, main's own result would show as the return
      // code instead.
      li(3, 5);
      bl(fn);
    } else if (p.body == "raise") {
      lis(3, 0x4142);
      ori(3, 0x4300);
      bl(fn);
    } else if (p.body == "illegal") {
      qel::emitWord(0);
    } else if (p.body == "loop") {
      qel::emitWord(0x48000000);  // b .
    }
    // Set after the body, since the calls above use r3 for their argument.
    li(3, static_cast<int16_t>(p.result));
    for (uint32_t w : {0x80010024u, 0x7c0803a6u, 0x38210020u, kBlr}) qel::emitWord(w);

    // The initialisation routine: 512 bytes of run-time globals below r13,
    // the rest of the block above it.
    int32_t init = here();
    // The second word is addi r13,r3,0x200: the routine gets the block in r3 and points r13 512
    // bytes into it.
    for (uint32_t w : {0x7d8802a6u, 0x39a30200u, 0x7d8803a6u, kBlr}) qel::emitWord(w);
    qel::alignCode(4);
    qel::emitWord(0xFF020301);
    // Patches a word of the startup's information after the fact, because the offsets of main and
    // the initialisation routine are known only now.
    auto put = [&](int word, uint32_t v) { qel::putBe32(qel::codeAt(info + 4 * word, 4), v); };
    put(0, 1024);
    // Stored as a distance from the information itself, so it holds at any load address: info at
    // 0x40 and init at 0x900 give 0x8c0.
    put(1, static_cast<uint32_t>(init - info));
    put(2, 21008);
    put(3, static_cast<uint32_t>(main - info));
    put(4, p.osVersion);
    put(8, 512);
    return qel::writeElfExe();
  }
};

// Where result and returnCode differ, the row shows that the program did not end by main
// returning. The fault text is compared only in rows that expect a fault.
const Program kPrograms[] = {
    {.name = "hello", .body = "hello", .output = "Hello, world!\n"},
    {.name = "return code", .result = 7, .returnCode = 7},
    {.name = "tracked blocks freed at the exit", .body = "new", .result = 1, .returnCode = 1},
    {.name = "CleanUp", .body = "cleanup", .result = 1, .returnCode = 5},
    {.name = "unhandled exception", .body = "raise", .returnCode = 0x41424300},
    {.name = "minimal startup", .minStartup = true, .result = 3, .returnCode = 3},
    {.name = "minimal startup frees blocks", .minStartup = true, .body = "new", .returnCode = 0},
    {.name = "minimal startup and CleanUp", .minStartup = true, .body = "cleanup", .returnCode = 5},
    {.name = "OS too old", .osVersion = 99, .result = 1, .returnCode = 20},
    {.name = "illegal instruction", .body = "illegal", .outcome = ProgramRun::Fault, .fault = ", main+0x"},
    {.name = "runaway", .body = "loop", .outcome = ProgramRun::Fault, .fault = "no return after 100000"},
};

TEST_P(ProgramTest, RunsThroughTheStartup) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    // The framework has already called SetUp once, so each round first takes that state down and
    // then builds its own.
    TearDown();
    SetUp();
    std::vector<uint8_t> file = build(p);
    ASSERT_EQ(qeltest::emu::systemOfExecutable(file), GetParam());
    qeltest::emu::ProgramOptions o;
    // Large enough for the rows that end and small enough to stop the endless loop soon; the
    // "runaway" row expects this very number in its message.
    o.maxInstructions = 100000;
    ProgramRun r = qeltest::emu::runProgram(file, GetParam(), o);
    EXPECT_EQ(r.outcome, p.outcome) << r.fault;
    EXPECT_EQ(r.output, p.output);
    // Leftovers are checked only after a normal end, as a faulting program never reaches the code
    // that frees and closes.
    if (p.outcome == ProgramRun::Ended) {
      EXPECT_EQ(r.returnCode, p.returnCode);
      EXPECT_EQ(r.blocksLeft, 0u);
      EXPECT_EQ(r.librariesLeft, 0);
      EXPECT_EQ(r.interfacesLeft, 0);
    } else {
      EXPECT_NE(r.fault.find(p.fault), std::string::npos) << r.fault;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(r.osErrors.empty()) << r.osErrors.front();
  }
}

// A library that cannot be opened ends the program with 20 before main,
// and what was opened is closed again.
TEST_P(ProgramTest, MissingLibraryEndsTheProgramCleanly) {
  // Through the runner's fake OS: refuse the math library.
  Program p{.name = "no math", .body = "hello"};
  std::vector<uint8_t> file = build(p);
  std::string error;
  auto elf = qeltest::emu::readElfProgram(file, error);
  ASSERT_TRUE(elf) << error;
  // Loads and relocates by hand, as runProgram does, because ProgramOptions has no way to refuse a
  // library.
  qeltest::emu::MachinePpc m(GetParam() == ProgramSystem::AmigaOS4 ? qeltest::emu::PpcSystem::AmigaOS4
                                                                   : qeltest::emu::PpcSystem::MorphOS);
  m.os().refuseLibraries = {"mathieeedoubtrans.library"};
  uint32_t base = m.load(elf->text);
  for (const auto& rel : elf->relocs) m.write32(base + rel.offset, base + static_cast<uint32_t>(rel.addend));
  qeltest::emu::CallResult r = m.startProgram(base);
  ASSERT_EQ(r.outcome, qeltest::emu::CallResult::Returned) << r.fault;
  EXPECT_EQ(r.r0, 20u);
  // main would have printed its text, so an empty console shows that it was not reached.
  EXPECT_EQ(m.os().console, "");
  EXPECT_TRUE(m.os().openLibraries.empty());
  EXPECT_EQ(m.os().openInterfaces, 0);
  EXPECT_EQ(m.os().blocksInUse(), 1u);  // the machine's own pool
}

// qelrun: output on stdout, the return code as exit status, the system
// from the file, a fault on stderr with a status above 125.
TEST_P(ProgramTest, Qelrun) {
  std::string path = dir + "prog";
  auto save = [&](const std::vector<uint8_t>& f) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before qelrun opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
  };
  save(build({.name = "hello", .body = "hello", .result = 9}));
  qeltest::RunResult r = qeltest::runProgram(QELRUN_BINARY, {path});
  EXPECT_EQ(r.out, "Hello, world!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 9);

  TearDown();
  SetUp();
  // dir is read again because SetUp has run since the path was formed.
  path = dir + "prog";
  save(build({.name = "loop", .body = "loop"}));
  r = qeltest::runProgram(QELRUN_BINARY, {"--max-instructions", "5000", path});
  EXPECT_EQ(r.status, 126);
  EXPECT_NE(r.err.find("no return after 5000 instructions"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("main+0x"), std::string::npos) << r.err;

  TearDown();
  SetUp();
  path = dir + "prog";
  save(build({.name = "raise", .body = "raise"}));
  r = qeltest::runProgram(QELRUN_BINARY, {path});
  // The return code does not fit in an exit status, and its low byte is 0, which would look like
  // success. The full value is expected on stderr instead.
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("return code 1094861568 (0x41424300)"), std::string::npos) << r.err;

  // The same ELF file with the system forced to AmigaOS is no hunk executable, so it fails to
  // load.
  r = qeltest::runProgram(QELRUN_BINARY, {"--target", "amigaos", path});
  EXPECT_EQ(r.status, 127);
  r = qeltest::runProgram(QELRUN_BINARY, {dir + "missing"});
  EXPECT_EQ(r.status, 127);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Systems, ProgramTest, ::testing::Values(ProgramSystem::MorphOS, ProgramSystem::AmigaOS4),
                         [](const auto& info) {
                           return info.param == ProgramSystem::MorphOS ? std::string("MorphOS")
                                                                       : std::string("AmigaOS4");
                         });

}  // namespace
