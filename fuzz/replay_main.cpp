// Replays corpora through a fuzz target without libFuzzer: every regular
// file under each directory (or each file) named on the command line goes
// through the target's entry once. A fault shows as a sanitizer report or
// a crash; the program itself only fails when a path cannot be read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_entry.h"

namespace fs = std::filesystem;

namespace {

bool replayFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: %s: cannot open\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // A heap copy of exactly the input's size, so that ASan sees a read past
  // its end as libFuzzer would.
  auto* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
  std::copy(bytes.begin(), bytes.end(), copy);
  LLVMFuzzerTestOneInput(copy, bytes.size());
  delete[] copy;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: replay DIR|FILE...\n");
    return 2;
  }
  size_t count = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    fs::path root = argv[i];
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(root);
    }
    if (files.empty()) {
      std::fprintf(stderr, "replay: %s: no inputs\n", argv[i]);
      ok = false;
    }
    for (const auto& f : files) {
      ok = replayFile(f) && ok;
      ++count;
    }
  }
  std::fprintf(stderr, "replay: %zu inputs\n", count);
  return ok ? 0 : 1;
}
