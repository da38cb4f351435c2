/*
 * Runs a test source through the tokeniser with directives enabled, reduces the result to one
 * comparable string, and plants declarations by hanging a fresh record on a name's ident1.
 */
#include "lexer/preproc_fixture.h"

#include "lexer/lexer.h"
#include "parser/records.h"
#include "support/state.h"

namespace qeltest {

LexResult lexPreprocessed(const std::string& source, const std::function<void()>& setup) {
  return lexSource(source, [&] {
    qel::options.quiet = true;
    qel::enablePreprocessor();
    // Off again before setup runs, so a test can still choose its own value.
    qel::options.quiet = false;
    if (setup) setup();
  });
}

std::string errorOf(const LexResult& r) {
  if (!r.failed) return "(no error)";
  // Without a newline find gives npos, and substr keeps the whole output.
  return r.output.substr(0, r.output.find('\n'));
}

std::string streamOf(const std::string& source, const std::function<void()>& setup) {
  LexResult r = lexPreprocessed(source, setup);
  if (r.failed) return errorOf(r);
  return joined(r.statements);
}

void enterConstant(const char* name, int32_t value) {
  qel::Constant* c = qel::newRecord<qel::Constant>();
  c->value = value;
  qel::HLN* node = qel::getHLN(name);
  c->name = node->name;
  node->ident1 = c;
}

void enterVariable(const char* name) { qel::getHLN(name)->ident1 = qel::newRecord<qel::Variable>(); }

}  // namespace qeltest
