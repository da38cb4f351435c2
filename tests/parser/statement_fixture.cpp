/*
 * Each parse resets the global compiler state, applies the caller's setup and then sends the
 * source through the prepass and the itemiser. While that runs, an observer turns the items of
 * each finished statement into text and a message sink gathers the reports, both writing into the
 * result being built. They point into that one call, so they are removed before it returns, and
 * calls must not be nested. The compiler state itself stays for inspection until the next reset.
 */
#include "parser/statement_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "parser/records.h"
#include "support/estring.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;

namespace {

std::vector<std::string>* collected = nullptr;

std::string itemText(const Item& item) {
  // String items are STRINGs; show their text.
  if (item.code == it_string) return "string:'" + std::string(stringOf(item)->view()) + "'";
  return resolvedItemText(item);
}

void collect(size_t first, size_t end, bool parsed) {
  if (!parsed || !collected) return;
  std::string s;
  // The range is half-open: the item at end belongs to no part of this statement's text.
  for (size_t i = first; i < end; ++i) {
    if (!s.empty()) s += ' ';
    s += itemText(lexState.itemBuf[i]);
  }
  collected->push_back(s);
}

}  // namespace

void resetState() {
  resetCompilerState();
  parserHooks = ParserHooks{};
  initKeywords();
  codeState.kindDREG = 1;
  codeState.kindFREG = 4;
  codeState.regFrame = 1;
  codeState.regSelf = 12;
  options.cpu = cpuPPC;
  options.targetModuleLoaded = true;
  options.quiet = true;
  // The target set-up runs where a compile runs it, for MorphOS without
  // the target module and the default modules.
  options.target = targetMorphOS;
  options.noDefMods = true;
}

Parsed parseProgram(const std::string& source, const std::function<void()>& setup) {
  Parsed r;
  resetState();
  static int serial = 0;
  // Process id and serial number keep the files of parallel test runs and repeated parses apart.
  const std::string path = std::string(QEL_BUILD_DIR) + "/tests/parser2_source_" + std::to_string(getpid()) +
                           "_" + std::to_string(serial++) + ".e";
  std::ofstream(path, std::ios::binary) << source << "\n";
  names.sourceName = path;
  if (setup) setup();
  collected = &r.statements;
  statementObserver = collect;
  setMessageSink([&r](std::string_view text) { r.output += text; });
  try {
    std::string text = prepassText(source);
    itemizeProgram(text.c_str(), text.size());
  } catch (const QelException& e) {
    r.failed = true;
    r.exceptionId = idText(e.id);
  }
  setMessageSink({});
  statementObserver = nullptr;
  collected = nullptr;
  std::remove(path.c_str());
  return r;
}

}  // namespace qeltest
