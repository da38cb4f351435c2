// A small stand-in tokeniser for the parser's tests: it turns source text
// into the items the tokeniser writes (names resolved by what earlier
// statements declared, keywords, numbers, strings, operators, line items at
// continued lines) and hands each statement to the dispatcher, so that
// tests read like sources and compare the resolved stream as text.
#pragma once
#include <string>
#include <vector>

#include "lexer/item.h"
#include "parser/parser.h"
#include "runtime/builtin_tables.h"
#include "support/exception_id.h"

namespace qeltest {

struct ParseRun {
  std::string items;    // resolved streams of all statements, blank-separated
  std::vector<std::string> statements;  // the same per statement
  std::string output;   // what the reports printed
  bool failed = false;
  qel::QelException error;
};

// Resets the compiler state and sets up a PowerPC-like register model.
void resetParser();
// Parses source (statements as the tokeniser would hand them over); the
// state is kept, so a test can inspect the records afterwards.
ParseRun parseSource(const std::string& source);
// The items of one statement's text followed by an end item (no line item).
std::vector<qel::Item> lexItems(const std::string& text);
// A built-in function with the given parameter count, defaults and mode.
qel::BuiltinFunction* addBuiltin(const char* name, int32_t params, int32_t defaults, int32_t mode = 0);
// A library function whose base variable is named base.
qel::LibFunction* addLibFunction(const char* name, const char* base, int32_t argCount);
// An object named name with 4-byte members (offsets 0, 4, ...), line 1.
qel::ObjectDef* addObject(const char* name, std::initializer_list<const char*> members);
// A STATIC data label of element size esize (and object) named name.
qel::DataLabel* addDataLabel(const char* name, uint8_t esize, qel::ObjectDef* object = nullptr);

}  // namespace qeltest
