/*
 * Runs a source text through the pre-pass and the tokeniser and gathers the results in a
 * LexResult. lexSource resets the compiler state, enters the keywords, writes the source file and
 * calls the setup, in that order, before tokenising. Meanwhile the observer collect appends each
 * unparsed statement through the file-wide pointer collected. A QelException marks the result as
 * failed, and the hooks are then taken down as after a normal run. The compiler state stays as the
 * run left it, so tests can inspect it afterwards.
 */
#include "lexer/lex_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "lexer/item_dump.h"
#include "common/subprocess.h"
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/exception_id.h"

namespace qeltest {

namespace {
std::vector<std::string>* collected = nullptr;

void collect(size_t first, size_t end, bool parsed) {
  // The index end is that of the closing item, so end + 1 takes it into the text.
  if (!parsed && collected) collected->push_back(qel::itemStreamText(first, end + 1));
}
}  // namespace

LexResult lexSource(const std::string& source, const std::function<void()>& setup) {
  LexResult r;
  qel::resetCompilerState();
  qel::initKeywords();
  // The error report shows the source line, which it reads from the file.
  static int serial = 0;
  // Test processes run in parallel: the name carries the process id.
  const std::string path = std::string(QEL_BUILD_DIR) + "/tests/lexer_source_" + std::to_string(getpid()) + "_" +
                           std::to_string(serial++) + ".e";
  writeFile(path, source);
  qel::names.sourceName = path;
  if (setup) setup();
  collected = &r.statements;
  qel::statementObserver = collect;
  qel::parserHooks.framingOnly = true;  // the tokeniser alone: statements stay unparsed
  qel::setMessageSink([&r](std::string_view text) { r.output += text; });
  try {
    std::string text = qel::prepassText(source);
    size_t end = qel::itemizeProgram(text.c_str(), text.size());
    r.stream = qel::itemStreamText(0, end + 1);
  } catch (const qel::QelException& e) {
    r.failed = true;
    r.exceptionId = qel::idText(e.id);
  }
  // The sink holds a reference to the local result, so it must be removed before the function
  // returns.
  qel::setMessageSink({});
  std::remove(path.c_str());
  qel::statementObserver = nullptr;
  qel::parserHooks.framingOnly = false;
  collected = nullptr;
  return r;
}

std::string joined(const std::vector<std::string>& statements) {
  std::string out;
  for (const std::string& s : statements) {
    if (!out.empty()) out += " | ";
    out += s;
  }
  return out;
}

}  // namespace qeltest
