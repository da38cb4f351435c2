// What the tokeniser needs from the rest of the compiler, in one place:
// the error reports, the current line, the compiler state it reads and
// writes, and the calls out to features that other parts build.
#pragma once
#include <cstdint>
#include <string>

#include "lexer/provisional.h"

namespace qel {

// Compile error at the current line: prints the report and raises "ERR".
[[noreturn]] void lexError(const char* msg, const char* name = nullptr);
// Internal error (an inconsistency, not a fault of the source).
[[noreturn]] void lexInternalError(const char* msg, const char* name = nullptr);
// Sets the current line (and the LINENUM constant).
void lexSetLine(int line);
int lexCurrentLine();

// The item buffer, addressed by item index from its start, so that
// positions survive the buffer's growth.
inline Item& itemAt(size_t index) { return lex.items[index]; }
inline size_t itemCapacity() { return lex.items.size(); }
inline size_t& itemPtr() { return lex.itemPtr; }
inline LexState& lexState() { return lex; }
inline bool preprocessOn() { return optPreprocess; }
inline void setLibraryMode() { optLibraryMode = true; }
inline void setStrlen(int32_t len) {
  if (strlenConst) strlenConst->value = len;
}

// Literal texts carried by `it_string` items. They may hold zero bytes.
intptr_t newLiteralString(const std::string& text);
std::string literalText(intptr_t value);
void freeLiteralString(intptr_t value);

}  // namespace qel

namespace qel {
// Puts the compiler state back to its initial values (tests, tools).
void resetLexerState();
}  // namespace qel
