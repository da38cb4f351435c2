// The statement dispatcher's framing. Each statement arrives from the
// tokeniser as a line item, its items and an end item.
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace qel {

// statement := line-item item* end-item
size_t parseELine() {
  size_t in = statementStart();
  if (itemAt(in).code != it_line) reportInternalError("parseELine(), didnt start with newline");
  setLine(static_cast<int>(itemAt(in).value));
  // The statements themselves are not parsed yet: the statement passes
  // through unchanged and the next one starts at its end item.
  ++in;
  while (itemAt(in).code != it_end) ++in;
  lexState.exportLine = false;
  return in;
}

}  // namespace qel
