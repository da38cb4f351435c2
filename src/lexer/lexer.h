// The tokeniser.
//
// Its central record is the `Item`: ten bytes on file and in every size the
// compiler derives (code, sub, 32-bit value, 32-bit value2), held natively in
// memory so that `value` can carry a record pointer. `itemize` turns the
// pre-passed source into items, one statement at a time, in one item buffer
// that doubles when it runs short. Every statement opens with a line item
// (`it_line`, value = its source line); a further line item marks each line
// a statement continues on. As soon as a statement is complete the tokeniser
// ends it with an end item and hands it to `parseELine`, which rewrites it in
// place; the next statement's line item goes where the parser stopped. Since
// declarations take effect at once, a name's item depends on what the
// statements before it declared.
//
// Positions in the item buffer are item indices from its start (byte offset
// / 10), never pointers, so that they survive the buffer's growth.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/item.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

struct HLN;
struct Item;
struct EString;

// --- Source pre-pass -------------------------------------------------------

// Rewrites the driver's source buffer (a line feed, the file, a line feed,
// zero bytes) in place: comments removed, CRLF and no-break spaces
// normalised, doubled quotes inside literals turned into "\a" and "\q".
// Returns the position behind the terminating zero byte. Reports an
// unterminated comment or literal at the line where it began.
char* prepassSource(char* buffer);
// The same on a file's text: builds the buffer and returns the pre-passed
// text (without its zero byte).
std::string prepassText(std::string_view fileText);

// --- Keywords --------------------------------------------------------------

constexpr int keywordCount = 86;
const char* keywordText(int index);
uint8_t keywordItemCode(int index);
// Enters the 86 static keyword nodes into their buckets. Called once per
// compile, before any other name is entered.
void initKeywords();
// The keyword text of an item code, or nullptr.
const char* keywordName(uint8_t code);

// --- Scanners of numbers and literals (pure; errors through reportError) ---

struct NumberScan {
  uint32_t value;  // the integer, or the single-precision bit pattern
  bool isFloat;
  const char* end;
};
// A number at "0x", "$", "%", a digit or "." followed by a digit.
NumberScan scanNumber(const char* text);

// Converts a quoted literal's text (behind the opening quote) into `dest`,
// appending within `capacity`; returns the position behind the closing quote.
const char* convertFormatCodes(const char* text, std::string& dest, size_t capacity);

struct ValueStringScan {
  uint32_t value;
  const char* end;  // where reading stopped: the closing quote if well formed
};
// A value literal's text behind its opening double quote: up to four
// characters packed big-endian.
ValueStringScan parseValueString(const char* text);

// The text of an `it_string` item: a STRING of exactly the literal's length
// (which counts zero bytes inside the literal), escapes already converted.
const EString* stringOf(const Item& item);

constexpr size_t lexWorkStringCapacity = kLexWorkStringCapacity;
constexpr size_t nameBufferCapacity = 256;
// Identifier characters at the start of text.
size_t identLength(const char* text);

constexpr std::array<bool, 256> identCharTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  return t;
}
inline constexpr std::array<bool, 256> kIdentChar = identCharTable();
inline bool isIdentChar(uint8_t c) { return kIdentChar[c]; }

// --- The tokeniser ---------------------------------------------------------

// Tokenises text (up to its zero byte) from item index `write`; returns the
// index behind the last item written. Nested calls tokenise expansions.
size_t itemize(const char* source, size_t write);

// Enlarges the item buffer to twice the used part; returns `position`.
size_t growItemBuffer(size_t position);
// The 10-byte item size every size computation uses.
constexpr size_t itemSize = kItemSize;
// Room checked at statement ends and continuations: 1000 items.
constexpr size_t itemReserve = 1000;

// State of the conditional directives of one call of `itemize`.
struct PreprocConditions {
  int depth = 0;
  int skipLevel = 0;
  bool taken = false;
  bool inQuoted = false;
  bool inValue = false;
  std::vector<bool> elseSeen;  // per open condition: its chain had #else
};

// --- The preprocessor, MACROs, SIZEOF/OFFSETOF (preprocessor.cpp,
// defines.cpp, macros.cpp, fmtstr.cpp, sizeof_offsetof.cpp,
// macro_buffers.cpp).

// At a "#" with `OPT PREPROCESS` on (text behind the "#"); also while skipping.
const char* preprocDirective(const char* text, size_t& write, PreprocConditions& cond);
// A use of a #define symbol; text behind the name.
const char* expandDefine(HLN* node, const char* text, size_t& write);
// A MACRO call at the start of a statement; text behind the name.
const char* expandMacro(HLN* node, const char* text, size_t& write);
// A MACRO definition; text behind the word "MACRO".
const char* parseMacro(HLN* node, const char* text);
// SIZEOF and OFFSETOF: text behind the keyword; write one IT_VALUE item.
const char* lexSizeOf(const char* text, size_t& write);
const char* lexOffsetOf(const char* text, size_t& write);
// initTarget and defineInternalGlobals come from target/target.h.

// OPT PREPROCESS: the first time, prints "+Preprocessing..\n" (unless
// QUIET), allocates the three work buffers and defines QEL_VERSION and the
// date and time symbols; always sets `options.preprocess`.
void enablePreprocessor();
// The DEFINE argument: "NAME body;NAME body...", each a #define without
// parameters that replaces any meaning the name had. Before the pre-pass.
void defineCommandLineSymbols(const char* text);
// SHOWCONDSYMS: records a name tested by #ifdef, #ifndef, #elifdef or
// #elifndef; after a successful compile prints "Conditional symbols: ...".
void addCondSymbol(const char* name);
void showCondSymbols();

// Developer hook: called with each statement's item range before and after
// `parseELine` (the item dump uses it). Empty in a compile.
using StatementObserver = void (*)(size_t first, size_t end, bool parsed);
extern StatementObserver statementObserver;

}  // namespace qel

namespace qel {

// Steps of a compile from the pre-passed text to the finished stream, as
// the driver runs them: the opening line item (line 0) at the buffer's
// start, `itemize` behind it, then a closing line item and the end item.
// Returns the index of that end item. For the dump tool and tests.
size_t itemizeProgram(const char* prepassed, size_t length);

// Allocates the item buffer for a pre-passed text of `length` bytes, as the
// driver sizes it: (length / 10) x 10 + 40,000 bytes, counted in items.
void allocateItemBuffer(size_t length);

// Gives back the memory of the items before upTo, which code generation has
// finished with for good (the buffer is read from the front once; nothing
// reads a spent item again). Pointers outside the buffer are ignored.
void releaseSpentItems(const Item* upTo);

// Makes the item buffer's pages resident some way ahead of the statement
// being written, a step at a time: one call for many pages costs less than
// a fault per page.
void prepareItemRoom();

// Gives back the source text from lexState.spentSource up to upTo, which the
// tokeniser has finished with for good (whole statements; error lines are
// read from the file again). Nothing happens while spentSource is null.
void releaseSpentSourceNow(const char* upTo);
// The same, asked behind every statement: inline it passes over what is
// shorter than the least run worth a system call (16 pages of 4 KB or more).
inline void releaseSpentSource(const char* upTo) {
#if !defined(__SANITIZE_ADDRESS__)
  const auto from = reinterpret_cast<uintptr_t>(lexState.spentSource);
  const auto to = reinterpret_cast<uintptr_t>(upTo);
  if (!from || to <= from || to - from < 16 * 4096) return;
#endif
  releaseSpentSourceNow(upTo);
}

}  // namespace qel
