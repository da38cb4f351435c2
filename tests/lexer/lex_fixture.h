// Runs the tokeniser on a small source, the way the driver does, and
// collects what a test compares: the statements handed to the parser, the
// whole item stream and the printed output.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qeltest {

struct LexResult {
  std::vector<std::string> statements;  // each statement as handed to parseELine
  std::string stream;                   // the finished item stream
  std::string output;                   // what was printed (error reports)
  bool failed = false;
  std::string exceptionId;
};

// `setup` runs after the keywords are entered and before tokenising: tests
// enter records (constants, registers, mnemonics) there.
LexResult lexSource(const std::string& source, const std::function<void()>& setup = {});

// The statements joined by " | ".
std::string joined(const std::vector<std::string>& statements);

}  // namespace qeltest
