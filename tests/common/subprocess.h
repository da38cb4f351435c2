// Runs a program of the build as a child process and captures what a user
// would see: standard output, standard error and the exit status.
#pragma once
#include <string>
#include <vector>

namespace qeltest {

struct RunResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or 128 + signal number
  double cpuSeconds = 0;  // user and system time of the child
  long maxRssKb = 0;      // its peak resident memory
};

// Runs `program` with `args` in `workDir` (empty: the current directory),
// with `input` on standard input. Extra environment entries "NAME=value"
// are added to the inherited environment.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir = "", const std::string& input = "",
                     const std::vector<std::string>& extraEnv = {});

// A fresh empty directory in the system's temporary directory. The test
// process removes the directories it made when it ends, unless a test
// failed: then they stay for inspection.
std::string makeTempDir(const std::string& tag);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);

}  // namespace qeltest
