// Fuzz target: a source text compiled for MorphOS, AmigaOS4 and AmigaOS,
// through code generation and linking, in-process. Each compile runs in a
// temporary directory of its own making (the source, the output and
// anything the source names relative to it land there), and the output is
// removed after each run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fuzz_entry.h"
#include "support/reports.h"

namespace fs = std::filesystem;

namespace {

// The directory lives as long as the process and goes with it.
struct WorkDir {
  std::string path;
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "qelfuzz-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = buf.data();
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& workDir() {
  static WorkDir dir;
  return dir.path;
}

void clearDir(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = workDir();
  // QEL_FUZZ_VERBOSE shows what the compiler says, to see why an input
  // stops where it does.
  static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    qel::setMessageSink([](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); });
  else
    qel::setMessageSink([](std::string_view) {});
  for (const char* target : {"MORPHOS", "AMIGAOS4", "AMIGAOS"}) {
    clearDir(dir);
    {
      std::ofstream out(dir + "/f.e", std::ios::binary);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string source = dir + "/f";
    std::string destDir = "DDIR=" + dir + "/";
    std::vector<std::string> words{"qel", source, target, "QUIET", "NOWARN", "IGNORECACHE", destDir};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int status = qel::runQel(static_cast<int>(words.size()), argv.data());
    if (verbose) std::fprintf(stderr, "%s: return code %d\n", target, status);
  }
  clearDir(dir);
  qel::setMessageSink({});
  return 0;
}
