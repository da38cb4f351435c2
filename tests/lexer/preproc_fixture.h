// The tokeniser with the preprocessor switched on, as OPT PREPROCESS
// leaves it, for the tests of directives, #define, MACRO and SIZEOF.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "lexer/lex_fixture.h"

namespace qeltest {

// lexSource after enablePreprocessor() (QUIET, so that its message stays
// out of the output); `setup` runs behind it.
LexResult lexPreprocessed(const std::string& source, const std::function<void()>& setup = {});

// The statements of a preprocessed source joined by " | ", or the first
// line of the report when it failed.
std::string streamOf(const std::string& source, const std::function<void()>& setup = {});

// The first line of the report of a failed compile ("ERROR: ..."), and
// "(no error)" when it succeeded.
std::string errorOf(const LexResult& r);

// One case of a table of sources and the statements they give.
struct StreamCase {
  const char* name;
  std::string source;
  std::string statements;
};

// Declarations a test enters directly, as a module or the parser would.
void enterConstant(const char* name, int32_t value);
void enterVariable(const char* name);

}  // namespace qeltest
