// Whole runs of qel on small sources: each source is written into a fresh
// directory and compiled there, as a user would run it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/subprocess.h"

namespace e2e {

inline const std::string banner =
    "QEL 2.3.1 WIP (MorphOS,PPC) a compiler for AmigaOS, AmigaOS4 and MorphOS.\n"
    "QEL 2.3.1 WIP MorphOS,PPC.\n";

// Where a compile stops today: the first phase behind module loading that
// is not built yet. When it lands these texts change, and so must the tests.
inline const std::string notBuiltLink = "INTERNAL ERROR: not built yet: \"linkModules\"\n";
inline const std::string notBuiltCodegen = "INTERNAL ERROR: not built yet: \"codegen.doStatements\"\n";
inline const std::string notBuiltClassTables = "INTERNAL ERROR: not built yet: \"putClassTables\"\n";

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

// The children inherit the test's environment; a variable that a test must
// replace (the environment holds it already) is changed for its scope.
using qeltest::ScopedEnv;

}  // namespace e2e
