// Shared by the tokeniser's files; not part of the folder's interface.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"

namespace qel {

// Writes one item at `write` (growing the buffer first when needed) and
// moves `write` behind it. Inline: the tokeniser writes every item here.
inline void putItem(size_t& write, uint8_t code, uint8_t sub = 0, intptr_t value = 0) {
  if (write >= itemCapacity()) growItemBuffer(write);
  Item& it = itemAt(write);
  it.code = code;
  it.sub = sub;
  it.value = value;
  ++write;
}
// Writes an end item at `write` without moving it.
void putEndItem(size_t write);

// Handlers entered from the main loop at the first character of their
// construct; each returns the source position behind it.
const char* lexNumber(const char* p, size_t& write);
const char* lexName(const char* p, size_t& write);
const char* lexQuotedLiteral(const char* p, size_t& write);
const char* lexValueLiteral(const char* p, size_t& write);

}  // namespace qel
