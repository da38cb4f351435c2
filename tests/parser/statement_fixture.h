// Runs the real tokeniser and parser on a small source, the way a compile
// does up to the end of tokenising, and collects each statement's resolved
// items as text, so that tests compare streams and inspect the records the
// declarations made.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qeltest {

struct Parsed {
  std::vector<std::string> statements;  // resolved items of each statement
  std::string output;                   // what the reports printed
  bool failed = false;
  std::string exceptionId;
  // The first line of the output (the error report).
  std::string report() const { return output.substr(0, output.find('\n')); }
  const std::string& last() const {
    static const std::string none;
    return statements.empty() ? none : statements.back();
  }
};

// Resets the compiler state (PowerPC register kinds, target module treated
// as loaded); `setup` runs after the keywords are entered and before the
// source is tokenised.
void resetState();
Parsed parseProgram(const std::string& source, const std::function<void()>& setup = {});

}  // namespace qeltest
