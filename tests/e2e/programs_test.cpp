// The end-to-end programs of tests/e2e/programs: each NAME.e is compiled by
// qel for MorphOS, AmigaOS4 and AmigaOS, with and without OPTI, and the
// executable is run under the emulator harness, as qelrun runs it. Its
// console output must be NAME.out byte for byte and its return code the
// number in NAME.rc (0 when there is none). The modules of
// programs/modules/ are compiled first, beside the program, for the same
// target and options, when the program uses one; a module that uses
// another is compiled after it.
//
// With QEL_VAMOS naming the run script of vamos (an AmigaOS emulation
// written by others), each AmigaOS executable also runs under it: the same
// output and return code, and no memory ("orphan") or library ("can't
// expunge") left behind. Without QEL_VAMOS that part is skipped.
//
// Until a target's code generator is in the tree a compile stops at its
// first empty slot (for AmigaOS: the 68k back end, "m68amiga"); the tests
// are then skipped with that reason.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "emu/program.h"

namespace {

namespace fs = std::filesystem;
using qeltest::emu::ProgramRun;
using qeltest::emu::ProgramSystem;

const std::string kPrograms = std::string(QEL_SOURCE_DIR) + "/tests/e2e/programs/";

std::vector<std::string> programNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kPrograms))
    if (e.path().extension() == ".e") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Variant {
  std::string program;
  ProgramSystem system;
  bool opti;
};

const char* systemName(ProgramSystem s) {
  switch (s) {
    case ProgramSystem::MorphOS: return "MorphOS";
    case ProgramSystem::AmigaOS4: return "AmigaOS4";
    case ProgramSystem::AmigaOS: return "AmigaOS";
  }
  return "?";
}

// The target option of qel for a system.
const char* targetOption(ProgramSystem s) {
  switch (s) {
    case ProgramSystem::MorphOS: return "MORPHOS";
    case ProgramSystem::AmigaOS4: return "AMIGAOS4";
    case ProgramSystem::AmigaOS: return "AMIGAOS";
  }
  return "?";
}

std::string variantName(const testing::TestParamInfo<Variant>& info) {
  return info.param.program + "_" + systemName(info.param.system) + (info.param.opti ? "_OPTI" : "");
}

std::vector<Variant> variants() {
  std::vector<Variant> out;
  for (const std::string& p : programNames())
    for (ProgramSystem s : {ProgramSystem::MorphOS, ProgramSystem::AmigaOS4, ProgramSystem::AmigaOS})
      for (bool opti : {false, true}) out.push_back({p, s, opti});
  return out;
}

// The reason to skip when the compile stopped at a part of the compiler
// that this tree does not have yet; empty otherwise.
std::string notBuiltYet(const qeltest::RunResult& r) {
  for (const char* mark : {"not built yet", " is EMPTY !"}) {
    size_t at = r.out.find(mark);
    if (at == std::string::npos) continue;
    size_t from = r.out.rfind('\n', at);
    size_t to = r.out.find('\n', at);
    return r.out.substr(from == std::string::npos ? 0 : from + 1, to == std::string::npos ? to : to - from - 1);
  }
  return "";
}

// The names behind "MODULE '*" in a source: the modules of programs/modules
// that it uses.
std::vector<std::string> usedModules(const std::string& source) {
  std::vector<std::string> names;
  const std::string mark = "'*";
  for (size_t at = source.find("MODULE"); at != std::string::npos; at = source.find("MODULE", at + 1)) {
    size_t end = source.find('\n', at);
    std::string line = source.substr(at, end == std::string::npos ? end : end - at);
    for (size_t q = line.find(mark); q != std::string::npos; q = line.find(mark, q + 1)) {
      size_t close = line.find('\'', q + 2);
      if (close != std::string::npos) names.push_back(line.substr(q + 2, close - q - 2));
    }
  }
  return names;
}

// Compiles every module of programs/modules into dir for the options, each
// after the modules that it uses. Returns "" when all compiled, "skip:" and
// the reason when the compiler stops at a part not built yet, else what
// went wrong.
std::string compileModules(const std::string& dir, const std::vector<std::string>& options) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kPrograms + "modules"))
    if (e.path().extension() == ".e") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> done, busy;
  std::function<std::string(const std::string&)> build = [&](const std::string& name) -> std::string {
    if (std::find(done.begin(), done.end(), name) != done.end()) return "";
    if (std::find(busy.begin(), busy.end(), name) != busy.end()) return "modules use each other: " + name;
    busy.push_back(name);
    const std::string source = qeltest::readFile(kPrograms + "modules/" + name + ".e");
    for (const std::string& used : usedModules(source)) {
      if (std::find(names.begin(), names.end(), used) == names.end()) continue;
      std::string failed = build(used);
      if (!failed.empty()) return failed;
    }
    qeltest::writeFile(dir + "/" + name + ".e", source);
    std::vector<std::string> args{name};
    args.insert(args.end(), options.begin(), options.end());
    qeltest::RunResult m = qeltest::runProgram(QEL_BINARY, args, dir);
    std::string missing = notBuiltYet(m);
    if (!missing.empty()) return "skip:module " + name + ": the compiler stops at " + missing;
    if (m.status != 0) return "module " + name + " status " + std::to_string(m.status) + ":\n" + m.out + m.err;
    done.push_back(name);
    return "";
  };
  for (const std::string& name : names) {
    std::string failed = build(name);
    if (!failed.empty()) return failed;
  }
  return "";
}

// Programs whose output vamos cannot match, with what it lacks; their
// return code and cleanup are still checked.
std::string vamosOutputDiffers(const std::string& program) {
  // vamos's RawDoFmt hands "%5.5ld" to Python's formatter, where the limit
  // of a number means zero fill ("00042"), and prints "%lx" in capitals.
  if (program == "formatted") return "vamos's RawDoFmt zero-fills numbers with a limit and prints %lx in capitals";
  // "%lx" in capitals only.
  if (program == "exceptions") return "vamos's RawDoFmt prints %lx in capitals";
  return "";
}

// Programs that cannot run under vamos at all, with what it lacks.
std::string vamosCannotRun(const std::string& program) {
  // Float arithmetic is 68881 code; the run script emulates a 68020
  // without an FPU, so the first FMOVE is a line-F exception (both run
  // cleanly with vamos's -C 68040).
  if (program == "floats_wide" || program == "module_globals") return "the vamos run script's 68020 has no FPU";
  return "";
}

// The executable at path under vamos, checked against the expected output
// and return code.
void checkUnderVamos(const std::string& vamos, const std::string& program, const std::string& path,
                     const std::string& expectedOut, int32_t expectedCode) {
  std::string cannot = vamosCannotRun(program);
  if (!cannot.empty()) {
    std::cout << "[ vamos    ] not run: " << cannot << "\n";
    return;
  }
  qeltest::RunResult r = qeltest::runProgram(vamos, {"--timeout", "60", path});
  std::string differs = vamosOutputDiffers(program);
  if (differs.empty())
    EXPECT_EQ(r.out, expectedOut) << "vamos output\n" << r.err;
  else
    std::cout << "[ vamos    ] output not compared: " << differs << "\n";
  EXPECT_EQ(r.status, expectedCode & 0xff) << "vamos exit status\n" << r.err;
  EXPECT_EQ(r.err.find("orphan"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("can't expunge"), std::string::npos) << r.err;
}

class Programs : public testing::TestWithParam<Variant> {};

// The resident cache is in use for every compile of a test, in an area of
// the test's own, gone at its end: the modules compiled for the test and
// then read by its program go through it, and the user's area stays as it
// was.
class OwnCacheArea {
 public:
  OwnCacheArea() : name_("/qele2e-programs-" + std::to_string(getpid())), env_("QEL_CACHE_NAME", name_) {
    shm_unlink(name_.c_str());
  }
  ~OwnCacheArea() { shm_unlink(name_.c_str()); }

 private:
  std::string name_;
  qeltest::ScopedEnv env_;
};

TEST_P(Programs, PrintWhatTheyShould) {
  const Variant& v = GetParam();
  OwnCacheArea cache;
  const std::string dir = qeltest::makeTempDir("e2e-" + v.program);
  const std::string source = qeltest::readFile(kPrograms + v.program + ".e");
  qeltest::writeFile(dir + "/" + v.program + ".e", source);
  std::vector<std::string> options{targetOption(v.system)};
  if (v.opti) options.push_back("OPTI");

  if (source.find("MODULE '*") != std::string::npos) {
    std::string failed = compileModules(dir, options);
    if (failed.rfind("skip:", 0) == 0) GTEST_SKIP() << failed.substr(5);
    ASSERT_EQ(failed, "");
  }

  std::vector<std::string> args{v.program};
  args.insert(args.end(), options.begin(), options.end());
  qeltest::RunResult c = qeltest::runProgram(QEL_BINARY, args, dir);
  std::string missing = notBuiltYet(c);
  if (!missing.empty()) GTEST_SKIP() << "the compiler stops at " << missing;
  ASSERT_EQ(c.status, 0) << c.out << c.err;

  std::ifstream in(dir + "/" + v.program, std::ios::binary);
  ASSERT_TRUE(in) << "no executable " << v.program << " written:\n" << c.out;
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(qeltest::emu::systemOfExecutable(file), v.system);

  ProgramRun run = qeltest::emu::runProgram(file, v.system);
  ASSERT_EQ(run.outcome, ProgramRun::Ended) << run.fault << "\noutput so far:\n" << run.output;
  EXPECT_EQ(run.output, qeltest::readFile(kPrograms + v.program + ".out"));
  int32_t expectedCode = 0;
  if (fs::exists(kPrograms + v.program + ".rc")) expectedCode = std::stoi(qeltest::readFile(kPrograms + v.program + ".rc"));
  EXPECT_EQ(run.returnCode, expectedCode);
  EXPECT_EQ(run.blocksLeft, 0u) << "memory left allocated at the exit";
  EXPECT_EQ(run.librariesLeft, 0);
  EXPECT_EQ(run.interfacesLeft, 0);
  for (const std::string& e : run.osErrors) ADD_FAILURE() << "fake OS: " << e;

  if (v.system != ProgramSystem::AmigaOS) return;
  const char* vamos = std::getenv("QEL_VAMOS");
  if (!vamos || !*vamos) return;
  SCOPED_TRACE("under vamos");
  checkUnderVamos(vamos, v.program, dir + "/" + v.program, qeltest::readFile(kPrograms + v.program + ".out"), expectedCode);
}

INSTANTIATE_TEST_SUITE_P(E2e, Programs, testing::ValuesIn(variants()), variantName);

}  // namespace
