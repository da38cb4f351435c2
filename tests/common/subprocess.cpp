/*
 * Runs a program as a child process with its output captured, and gives tests temporary
 * directories and whole-file reads and writes. The child's input is written and its pipe closed
 * before either output is read; then both outputs are drained together until they end, and wait4
 * yields status and resource use. Created directories are recorded for the whole process and
 * removed at its end unless a test failed.
 */
#include "common/subprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qeltest {

namespace {

// Does one read per call. End of file or a real error clears open, while an interrupted read
// leaves it set for the next poll.
void drainInto(int fd, std::string& sink, bool& open) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0)
    sink.append(buf, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    open = false;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, const std::string& input,
                     const std::vector<std::string>& extraEnv) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (const auto& e : extraEnv) envStore.push_back(e);
  std::vector<char*> envp;
  // The pointers lead into the strings of envStore, which must not grow or change from here until
  // execve.
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must also drop its copy of the input's write end, or it would never see end of
    // file on its own input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve fails; 127 then arrives as the exit status, and 126 means the working
    // directory could not be entered.
    _exit(127);
  }
  close(inPipe[0]);
  // While the parent held this write end open, reading the output would never reach its end.
  close(outPipe[1]);
  close(errPipe[1]);

  // Feed the input in one go; the programs under test read little.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(inPipe[1]);

  RunResult r;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drainInto(outPipe[0], r.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drainInto(errPipe[0], r.err, errOpen);
  }
  close(outPipe[0]);
  close(errPipe[0]);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
  // A child ended by a signal gives 128 plus the signal number, so signal 11 becomes 139.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.maxRssKb = usage.ru_maxrss;
  return r;
}

namespace {

// The directories this process made; they go when it ends, after the last
// test, unless one failed.
class TempDirs {
 public:
  void add(std::string dir) { dirs_.push_back(std::move(dir)); }
  ~TempDirs() {
    if (::testing::UnitTest::GetInstance()->Failed()) return;
    for (const std::string& dir : dirs_) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }

 private:
  std::vector<std::string> dirs_;
};

TempDirs& tempDirs() {
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string makeTempDir(const std::string& tag) {
  // mkdtemp replaces the six X in place, so templ holds the real path afterwards.
  std::string templ = (std::filesystem::temp_directory_path() / ("qeltest-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  tempDirs().add(templ);
  return templ;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

}  // namespace qeltest
