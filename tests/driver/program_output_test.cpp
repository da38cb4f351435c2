// Whole program compiles to their output files: the code image as the
// driver completes it (startup, main, entry information, end word) in the
// ELF and raw formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/scoped_env.h"
#include "common/subprocess.h"
#include "modules/modules.h"
#include "support/bigendian.h"

namespace {

namespace fs = std::filesystem;
using qeltest::runProgram;

std::vector<uint8_t> longs(std::initializer_list<uint32_t> words) {
  qel::ByteWriter w;
  for (uint32_t v : words) w.u32(v);
  return w.data;
}

uint32_t be32(const std::string& bytes, size_t at) {
  return qel::getBe32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

constexpr uint32_t kStartInfo = 8;  // in the startup's code
constexpr uint32_t kPointer = 40;   // an absolute word holding kStartInfo

// The build's module tree with a startup of ours for both PowerPC systems.
std::string moduleTree() {
  std::string tree = qeltest::makeTempDir("driver_out_tree");
  fs::copy(std::string(QEL_BUILD_DIR) + "/modules", tree, fs::copy_options::recursive);
  qel::ModuleBuilder b;
  b.cpu = qel::cpuPPC;
  b.code = longs({0x4E800020, 0x4E800020, 0, 0, 0, 0, 0, 0, 0, 0, kStartInfo});
  b.addLabel("___startup", 0);
  b.addLabel("___startinfo", kStartInfo);
  b.addReloc32(kPointer);
  std::vector<uint8_t> image = b.build();
  for (const char* os : {"morphos", "amigaos4"}) {
    std::ofstream(tree + "/qel/startup_" + os + ".m", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  return tree;
}

struct Output {
  qeltest::RunResult run;
  std::string path;  // the executable
  std::string file;  // its bytes, when written
};

Output compile(const std::vector<std::string>& args) {
  static const std::string tree = moduleTree();
  qeltest::ScopedEnv modules("QELMODULES", tree.c_str());
  std::string dir = qeltest::makeTempDir("driver_out");
  qeltest::writeFile(dir + "/t.e", "PROC main()\nENDPROC 3\n");
  std::vector<std::string> all{"t", "QUIET", "IGNORECACHE"};
  all.insert(all.end(), args.begin(), args.end());
  Output o;
  o.run = runProgram(QEL_BINARY, all, dir);
  o.path = dir + "/t";
  if (fs::exists(o.path)) o.file = qeltest::readFile(o.path);
  return o;
}

TEST(ProgramOutput, ElfOfBothSystems) {
  for (const char* os : {"MORPHOS", "AMIGAOS4"}) {
    Output o = compile({os, "SYMBOLHUNK"});
    ASSERT_EQ(o.run.status, 0) << o.run.out;
    ASSERT_GT(o.file.size(), 52u);
    EXPECT_EQ(o.file.substr(0, 4), "\x7f" "ELF");
    EXPECT_EQ(qel::getBe16(reinterpret_cast<const uint8_t*>(o.file.data()) + 16), std::string(os) == "AMIGAOS4" ? 2 : 1);
    // The entry jump to the startup, placed first in the main code (the
    // default modules carry no code).
    EXPECT_EQ(be32(o.file, 52), 0x48000008u);
    EXPECT_EQ(be32(o.file, 52 + 8 + kPointer), 8u + kStartInfo);
    // ___startinfo: the stack and the place of main.
    uint32_t info = 52 + 8 + kStartInfo;
    EXPECT_EQ(be32(o.file, info + 8) % 16, 0u);
    EXPECT_GE(be32(o.file, info + 8), 16000u);
    EXPECT_NE(be32(o.file, info + 12), 0u);
    qeltest::RunResult r = runProgram("/usr/bin/powerpc-linux-gnu-readelf", {"-a", "-W", o.path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" main"), std::string::npos) << r.out;
  }
}

// TOADDR with ABSOLUTE: the raw image holds the code relocated for that
// address, and it is written to its file like any other output.
TEST(ProgramOutput, RawImageForAnAddress) {
  Output o = compile({"MORPHOS", "OUTFORMAT=RAW", "TOADDR=65536", "ABSOLUTE=65536"});
  ASSERT_EQ(o.run.status, 0) << o.run.out;
  EXPECT_EQ(be32(o.file, 0), 0x48000008u);
  EXPECT_EQ(be32(o.file, 8 + kPointer), 65536u + 8 + kStartInfo);
  EXPECT_EQ(be32(o.file, o.file.size() - 4), 0xFF020301u);

  // Without ABSOLUTE the absolute word cannot be resolved.
  o = compile({"MORPHOS", "OUTFORMAT=RAW"});
  EXPECT_EQ(o.run.out.rfind("ERROR: raw exe cannot have relocation data", 0), 0u) << o.run.out;
  EXPECT_EQ(o.run.status, 10);
}

}  // namespace
