// Whole runs of qel on small sources: each source is written into a fresh
// directory and compiled there, as a user would run it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scoped_env.h"
#include "common/subprocess.h"

namespace e2e {

inline const std::string banner =
    "QEL 2.3.1 WIP (MorphOS,PPC) a compiler for AmigaOS, AmigaOS4 and MorphOS.\n"
    "QEL 2.3.1 WIP MorphOS,PPC.\n";


struct Compile {
  std::string dir;  // the directory the source lies in, also the run's cwd
  qeltest::RunResult run;
};

// Writes `source` as "t.e" into a fresh directory and runs `qel t` with args.
inline Compile compile(const std::string& source, const std::vector<std::string>& args,
                       const std::string& tag = "e2e") {
  Compile c;
  c.dir = qeltest::makeTempDir(tag);
  qeltest::writeFile(c.dir + "/t.e", source);
  std::vector<std::string> all{"t"};
  all.insert(all.end(), args.begin(), args.end());
  c.run = qeltest::runProgram(QEL_BINARY, all, c.dir);
  return c;
}

// The final message of a compile that wrote the file at path: its size, and
// "#.##" for the time taken, which maskSeconds puts into an output.
inline std::string writtenMessage(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ":-) " + (ec ? std::string("<no file>") : std::to_string(size)) + " bytes written in #.## seconds.\n";
}

// out with the seconds of a final message at its end replaced by "#.##".
inline std::string maskSeconds(std::string out) {
  const std::string tail = " seconds.\n", in = " bytes written in ";
  if (!out.ends_with(tail)) return out;
  size_t at = out.rfind(in);
  if (at == std::string::npos || out.find('\n', at) != out.size() - 1) return out;
  at += in.size();
  return out.replace(at, out.size() - tail.size() - at, "#.##");
}

// The executable at path run under qelrun.
inline qeltest::RunResult runExecutable(const std::string& path) { return qeltest::runProgram(QELRUN_BINARY, {path}); }

// The children inherit the test's environment; a variable that a test must
// replace (the environment holds it already) is changed for its scope.
using qeltest::ScopedEnv;

}  // namespace e2e
