// Small hunk files built in the tests, and a way to run hunkview on them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/subprocess.h"
#include "support/bigendian.h"

namespace hunkviewtest {

// Appends big-endian longwords and NUL-padded names.
class HunkBuilder {
 public:
  HunkBuilder& longs(std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) w_.u32(v);
    return *this;
  }
  // `text` padded with zero bytes to `longCount` longwords.
  HunkBuilder& name(std::string_view text, uint32_t longCount) {
    w_.text(text);
    w_.zeros(size_t{4} * longCount - text.size());
    return *this;
  }
  HunkBuilder& raw(std::string_view bytes) {
    w_.text(bytes);
    return *this;
  }
  std::string bytes() const { return std::string(w_.data.begin(), w_.data.end()); }

 private:
  qel::ByteWriter w_;
};

// Writes `contents` to a fresh file and runs hunkview on it with `extraArgs`
// after the file name.
inline qeltest::RunResult runOnBytes(const std::string& contents,
                                     const std::vector<std::string>& extraArgs = {},
                                     const std::string& tag = "hunkview") {
  std::string path = qeltest::makeTempDir(tag) + "/file.hunk";
  qeltest::writeFile(path, contents);
  std::vector<std::string> args{path};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return qeltest::runProgram(HUNKVIEW_BINARY, args);
}

}  // namespace hunkviewtest
