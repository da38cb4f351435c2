// A program compile as a user runs it, through linking and the startup:
// the module tree of the build plus a startup module of the test's own,
// whose exported labels the driver needs; the compile writes the
// executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "modules/modules.h"
#include "runtime/builtin_tables.h"
#include "support/bigendian.h"

namespace {

namespace fs = std::filesystem;
using qeltest::runProgram;

std::vector<uint8_t> longs(std::initializer_list<uint32_t> words) {
  qel::ByteWriter w;
  for (uint32_t v : words) w.u32(v);
  return w.data;
}

void writeImage(const std::string& path, const std::vector<uint8_t>& image) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// The build's module tree without any startup module.
std::string moduleTreeWithoutStartups() {
  std::string tree = qeltest::makeTempDir("driver_tree");
  fs::copy(std::string(QEL_BUILD_DIR) + "/modules", tree, fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(tree + "/qel")) {
    std::string name = e.path().filename().string();
    if (name.find("startup_") != std::string::npos || name.starts_with("multilibrary_")) fs::remove(e.path());
  }
  return tree;
}

// The build's module tree with a startup of ours for `os`: ___startup,
// ___startinfo, a call of run-time slot 0 and an absolute word.
std::string moduleTreeWithStartup(const std::string& os) {
  std::string tree = moduleTreeWithoutStartups();
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({0x48000001, 0x4E800020, 0, 0, 0, 0, 0, 0, 0, 0, 8});
  b.addLabel("___startup", 0);
  b.addLabel("___startinfo", 8);
  b.addBuiltinRef(0, {0});
  b.addReloc32(40);
  writeImage(tree + "/qel/startup_" + os + ".m", b.build());
  return tree;
}

struct Compile {
  std::string dir;
  qeltest::RunResult run;
};

Compile compile(const std::string& source, std::vector<std::string> args, const std::string& tree = "") {
  Compile c;
  c.dir = qeltest::makeTempDir("driver_link");
  qeltest::writeFile(c.dir + "/t.e", source);
  // The resident cache keys modules by their "qelmodules:" path, which
  // names another tree in each test: no cache.
  args.insert(args.begin(), {"t", "IGNORECACHE"});
  std::optional<qeltest::ScopedEnv> modules;
  if (!tree.empty()) modules.emplace("QELMODULES", tree.c_str());
  c.run = runProgram(QEL_BINARY, args, c.dir);
  return c;
}

const std::string program = "PROC main()\nENDPROC\n";

// The ELF image's code begins behind its 52-byte header.
constexpr size_t kCode = 52;

uint32_t be32(const std::string& bytes, size_t at) {
  return qel::getBe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// A compile that went through: nothing printed under QUIET, the
// executable written.
void expectWritten(const Compile& c) {
  EXPECT_EQ(c.run.out, "");
  EXPECT_EQ(c.run.status, 0);
  ASSERT_TRUE(fs::exists(c.dir + "/t"));
  std::string file = qeltest::readFile(c.dir + "/t");
  ASSERT_GT(file.size(), kCode + 8);
  EXPECT_EQ(file.substr(0, 4), "\x7f" "ELF");
}

TEST(ProgramLink, StartupOfTheTargetIsLinkedBeforeTheCode) {
  for (const char* os : {"morphos", "amigaos4"}) {
    std::string tree = moduleTreeWithStartup(os);
    std::string target = std::string(os) == "morphos" ? "MORPHOS" : "AMIGAOS4";
    Compile c = compile(program, {target, "QUIET"}, tree);
    SCOPED_TRACE(os);
    expectWritten(c);
    if (HasFatalFailure()) return;
    // The entry jump goes to the startup, placed first behind it; its
    // return follows its run-time call.
    std::string file = qeltest::readFile(c.dir + "/t");
    EXPECT_EQ(be32(file, kCode), 0x48000008u);
    EXPECT_EQ(be32(file, kCode + 8 + 4), 0x4E800020u);
  }
}

// Without the startup module the fetch fails with the module's path;
// MINSTARTUP names the minimal one.
TEST(ProgramLink, MissingStartupNamesItsPath) {
  std::string tree = moduleTreeWithoutStartups();
  Compile c = compile(program, {"MORPHOS", "QUIET"}, tree);
  EXPECT_EQ(c.run.out, "ERROR: Unable to open file \"qelmodules:qel/startup_morphos.m\".\n");
  c = compile("OPT MINSTARTUP\n" + program, {"AMIGAOS4", "QUIET"}, tree);
  EXPECT_EQ(c.run.out, "ERROR: Unable to open file \"qelmodules:qel/minstartup_amigaos4.m\".\n");
  EXPECT_EQ(c.run.status, 10);
}

// OPT NOSTARTUP needs no startup module at all.
TEST(ProgramLink, NoStartupFetchesNothing) {
  Compile c = compile("OPT NOSTARTUP\n" + program, {"MORPHOS", "QUIET"}, moduleTreeWithoutStartups());
  expectWritten(c);
}

// A module with code used by the program is linked ahead of the startup,
// its run-time call placed.
TEST(ProgramLink, ModuleOfTheProgramIsLinked) {
  std::string tree = moduleTreeWithStartup("morphos");
  Compile c;
  c.dir = qeltest::makeTempDir("driver_link");
  qel::ModuleBuilder ok;
  ok.cpu = qel::cpuPPC;
  ok.code = longs({0x48000001, 0x4E800020});
  ok.addProc("helper", 4, {});
  ok.addBuiltinRef(0, {0});
  writeImage(c.dir + "/mods/helper.m", ok.build());
  qeltest::writeFile(c.dir + "/t.e", "MODULE 'helper'\n" + program);
  qeltest::ScopedEnv modules("QELMODULES", tree.c_str());
  c.run = runProgram(QEL_BINARY, {"t", "MORPHOS", "QUIET", "IGNORECACHE", "MDIR=mods/"}, c.dir);
  expectWritten(c);
}

}  // namespace
