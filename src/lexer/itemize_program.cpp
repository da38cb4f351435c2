// The item stream of a whole program, framed as the driver frames it.
#include "lexer/lex_deps.h"
#include "lexer/lex_internal.h"
#include "lexer/lexer.h"

namespace qel {

size_t itemizeProgram(const char* prepassed, size_t length) {
  allocateItemBuffer(length);
  setLine(0);
  size_t w = 0;
  setStatementStart(0);
  putItem(w, it_line, 0, 0);
  w = itemize(prepassed, w);
  putItem(w, it_line, 0, reportState.currentLine);
  putEndItem(w);
  return w;
}

}  // namespace qel
