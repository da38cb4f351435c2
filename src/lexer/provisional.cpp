// PROVISIONAL: see provisional.h.
#include "lexer/provisional.h"

#include <cstdio>

#include "lexer/lex_deps.h"
#include "support/exception_id.h"

namespace qel {

HLN* hashTable[1024];
LexState lex;
bool optPreprocess = false;
bool optLibraryMode = false;
Constant* strlenConst = nullptr;
int currentLine = 0;

// Multiplies the running hash by the 1-based position before adding each byte: "ab" gives 97, then
// 97 * 2 + 98 = 292, its bucket. The unsigned arithmetic lets long names wrap without signed
// overflow.
int hashName(std::string_view name) {
  int32_t h = 0;
  int32_t i = 1;
  for (unsigned char c : name) {
    h = static_cast<int32_t>(static_cast<uint32_t>(h) * static_cast<uint32_t>(i) + c);
    ++i;
  }
  int32_t r = h % 1024;
  // The remainder takes the sign of h, so a wrapped hash can give -5, which becomes bucket 5.
  if (r < 0) r = -r;
  return r > 1023 ? 1023 : r;
}

// Finds or enters: a miss puts a new node at the head of its bucket's chain, so the result is
// never null and repeated calls with one name return the same node.
HLN* getHLN(std::string_view name) {
  int b = hashName(name);
  for (HLN* n = hashTable[b]; n; n = n->next)
    if (n->name == name) return n;
  HLN* n = new HLN;
  n->name = std::string(name);
  n->next = hashTable[b];
  hashTable[b] = n;
  return n;
}

void resetProvisional() {
  for (auto& b : hashTable) b = nullptr;
  lex = LexState{};
  lex.items.resize(2000);
  optPreprocess = false;
  optLibraryMode = false;
  strlenConst = nullptr;
  currentLine = 0;
}

[[noreturn]] void lexError(const char* msg, const char* name) {
  std::printf("ERROR: %s %s%s%s\n", msg, name ? "\"" : "", name ? name : "", name ? "\"" : "");
  if (currentLine) std::printf("Line %d: ???\n", currentLine < 0 ? -currentLine : currentLine);
  Raise(makeId("ERR"));
}
[[noreturn]] void lexInternalError(const char* msg, const char* name) {
  std::printf("INTERNAL ERROR: %s %s%s%s\n", msg, name ? "\"" : "", name ? name : "", name ? "\"" : "");
  Raise(makeId("ERR"));
}
void lexSetLine(int line) { currentLine = line; }
int lexCurrentLine() { return currentLine; }

// The returned integer is the address of a heap string that the caller owns. literalText copies
// from it, so it must come before freeLiteralString, which may run only once per value.
intptr_t newLiteralString(const std::string& text) { return reinterpret_cast<intptr_t>(new std::string(text)); }
std::string literalText(intptr_t value) { return *reinterpret_cast<std::string*>(value); }
void freeLiteralString(intptr_t value) { delete reinterpret_cast<std::string*>(value); }

}  // namespace qel

namespace qel {
void resetLexerState() { resetProvisional(); }
}  // namespace qel
