// The work directory and the compile runs of the fuzz targets.
#include "compile_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "driver/driver.h"
#include "support/reports.h"

namespace qelfuzz {

namespace fs = std::filesystem;

namespace {

// The directory lives as long as the process and goes with it.
struct WorkDir {
  // The full name mkdtemp settled on, without a trailing slash; code that builds paths from it
  // adds the separator.
  std::string path;
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "qelfuzz-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it gets a writable copy with its own
    // terminating zero, and path is read back from that copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = buf.data();
  }
  ~WorkDir() {
    // With an error_code, remove_all reports failure without throwing a filesystem_error, which
    // would end the process if it left a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

const std::string& workDir() {
  static WorkDir dir;
  return dir.path;
}

// Removes the entries but keeps the directory itself, so the path workDir() handed out stays valid
// between runs.
void clearWorkDir() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(workDir(), ec)) fs::remove_all(entry.path(), ec);
}

void writeWorkFile(const std::string& name, const uint8_t* bytes, size_t size) {
  std::ofstream out(workDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

int compileWorkSource(const char* target) {
  // The environment is looked up once, on the first call; later changes to it have no effect.
  static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    qel::setMessageSink([](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); });
  else
    qel::setMessageSink([](std::string_view) {});
  const std::string& dir = workDir();
  std::vector<std::string> words{"qel", dir + "/f", target, "QUIET", "NOWARN", "IGNORECACHE", "DDIR=" + dir + "/"};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not grow or change from here until runQel
  // returns.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int status = qel::runQel(static_cast<int>(words.size()), argv.data());
  if (verbose) std::fprintf(stderr, "%s: return code %d\n", target, status);
  qel::setMessageSink({});
  return status;
}

}  // namespace qelfuzz
