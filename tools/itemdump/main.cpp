// itemdump: shows what the tokeniser makes of a source file. Prints the
// pre-passed text, then every statement's items as the tokeniser hands them
// to parseELine and as parseELine leaves them, the latter also in resolved
// form with the call blocks, runs and records that items point to.
//
//   itemdump FILE.e
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lexer/item_dump.h"
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/exception_id.h"

namespace {

void showStatement(size_t first, size_t end, bool parsed) {
  std::printf("--- statement %s parseELine\n", parsed ? "after" : "before");
  std::fputs(qel::dumpItems(first, end + (parsed ? 0 : 1), parsed ? qel::resolvedItemText : nullptr).c_str(),
             stdout);
  if (parsed) {
    // The resolved items with the blocks and records they point to.
    const qel::Item* base = qel::lexState.itemBuf;
    std::printf("resolved: %s\n", qel::resolvedText(base + first, base + end).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: itemdump FILE\n");
    return 10;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "itemdump: cannot open %s\n", argv[1]);
    return 10;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    qel::resetCompilerState();
    qel::initKeywords();
    qel::names.sourceName = argv[1];  // error reports show the source line
    std::string prepassed = qel::prepassText(text.str());
    std::printf("=== pre-passed text\n%s=== items\n", prepassed.c_str());
    qel::statementObserver = showStatement;
    size_t end = qel::itemizeProgram(prepassed.c_str(), prepassed.size());
    std::printf("=== whole stream\n%s", qel::dumpItems(0, end + 1, qel::resolvedItemText).c_str());
  } catch (const qel::QelException& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "itemdump: stopped with \"%s\"\n", qel::idText(e.id).c_str());
    return 10;
  }
  return 0;
}
