#include "lexer/lex_fixture.h"

#include <gtest/gtest.h>

#include "lexer/item_dump.h"
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "support/exception_id.h"

namespace qeltest {

namespace {
std::vector<std::string>* collected = nullptr;

void collect(size_t first, size_t end, bool parsed) {
  if (!parsed && collected) collected->push_back(qel::itemStreamText(first, end + 1));
}
}  // namespace

LexResult lexSource(const std::string& source, const std::function<void()>& setup) {
  LexResult r;
  qel::resetLexerState();
  qel::initKeywords();
  if (setup) setup();
  collected = &r.statements;
  qel::statementObserver = collect;
  testing::internal::CaptureStdout();
  try {
    std::string text = qel::prepassText(source);
    size_t end = qel::itemizeProgram(text.c_str());
    r.stream = qel::itemStreamText(0, end + 1);
  } catch (const qel::QelException& e) {
    r.failed = true;
    r.exceptionId = qel::idText(e.id);
  }
  r.output = testing::internal::GetCapturedStdout();
  qel::statementObserver = nullptr;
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
