// The tokeniser's main loop: characters, statement ends and continuation
// lines, brackets, numbers and operators. Names and literals are in
// names.cpp.
//
// A statement ends at a line feed or ";" unless its last item asks for more
// (an operator, a comma, an opening bracket, a keyword such as THEN) or a
// bracket is still open; a continued statement gets a line item for each new
// line, and a blank line inside it only moves that line item on.
#include <array>
#include <cstdint>
#include <cstdio>

#include "lexer/lex_deps.h"
#include "lexer/lex_internal.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/exception_id.h"
#include "support/reports.h"

namespace qel {

StatementObserver statementObserver = nullptr;

namespace {

// Nesting of `itemize` calls: only the outermost call owns the end of the
// source.
int itemizeNesting = 0;

struct NestingGuard {
  NestingGuard() { ++itemizeNesting; }
  ~NestingGuard() { --itemizeNesting; }
};

// A statement whose last item is one of these goes on after a line end or ";".
bool isContinuation(uint8_t code) {
  switch (code) {
    case '(': case '*': case '+': case ',': case '-': case '/': case '[':
    case kw_NEW: case kw_END: case kw_AND: case kw_OR: case kw_BUT: case kw_CONST:
    case kw_SET: case kw_ENUM: case kw_IS: case kw_DEF: case kw_THEN:
    case it_assign: case it_opassign: case it_shl: case it_shr: case kw_USES:
    case kw_STATIC: case kw_XOR: case it_asr:
      return true;
    default:
      return false;
  }
}

// Keywords that may not end a line while a bracket is open.
bool isBlockKeyword(uint8_t code) {
  switch (code) {
    case kw_OBJECT: case kw_ENDOBJECT: case kw_PROC: case kw_ENDPROC: case kw_FOR:
    case kw_STEP: case kw_ENDFOR: case kw_LOOP: case kw_ENDLOOP: case kw_WHILE:
    case kw_ENDWHILE: case kw_REPEAT: case kw_UNTIL: case kw_JUMP: case kw_ELSEIF:
    case kw_ENDIF: case kw_SELECT: case kw_CASE: case kw_DEFAULT: case kw_ENDSELECT:
    case kw_TO: case kw_OF: case kw_INC: case kw_DEC:
      return true;
    default:
      return false;
  }
}

// Items that leave an operand missing in front of a closing bracket.
bool wantsOperand(uint8_t code) {
  switch (code) {
    case '*': case '+': case ',': case '-': case '/': case kw_AND: case kw_OR:
    case it_opassign: case it_shl: case it_shr: case kw_XOR: case it_asr:
      return true;
    default:
      return false;
  }
}

// Operators that "=" turns into a compound assignment.
bool takesAssign(uint8_t code) {
  switch (code) {
    case '*': case '+': case '-': case '/': case kw_AND: case kw_OR: case it_shl:
    case it_shr: case kw_XOR: case it_asr:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void bracketNotTerminated() {
  setLine(lexState.bracketLine);
  reportError("\"(\" or \"[\" is not terminated");
}

void advanceLine() { setLine(reportState.currentLine + 1); }

void makeRoom(size_t write) {
  if (write + itemReserve > itemCapacity()) growItemBuffer(write);
}

// Ends the statement in progress: an end item behind it, `parseELine`, and
// the next statement's line item where the parser stopped.
size_t finishStatement(size_t write, bool lineFeed) {
  putEndItem(write);
  const int line = reportState.currentLine;
  if (statementObserver) statementObserver(statementStart(), write, false);
  size_t next = parseELine();
  if (statementObserver) statementObserver(statementStart(), next, true);
  setLine(lineFeed ? line + 1 : line);
  makeRoom(next);
  setStatementStart(next);
  size_t w = next;
  putItem(w, it_line, 0, reportState.currentLine);
  return w;
}

// Line feed or ";".
size_t statementEnd(size_t write, bool lineFeed) {
  putEndItem(write);
  LexState& ls = lexState;
  if (itemAt(statementStart() + 1).code == it_asm) {
    // An assembler line always ends here; an open bracket cannot carry it
    // into the statements that follow.
    if (ls.bracketDepth > 0) bracketNotTerminated();
    makeRoom(write);
    return finishStatement(write, lineFeed);
  }
  // Only the code is kept: growing the buffer below moves the items.
  const uint8_t lastCode = itemAt(write - 1).code;
  if (lastCode == it_line) {
    if (lineFeed) advanceLine();
    itemAt(write - 1).value = reportState.currentLine;
    return write;
  }
  if (isContinuation(lastCode)) {
    if (lineFeed) advanceLine();
    makeRoom(write);
    putItem(write, it_line, 0, reportState.currentLine);
    return write;
  }
  makeRoom(write);
  if (ls.bracketDepth == 0) return finishStatement(write, lineFeed);
  if (isBlockKeyword(lastCode)) bracketNotTerminated();
  if (lineFeed) advanceLine();
  putItem(write, it_line, 0, reportState.currentLine);
  return write;
}

size_t closingBracket(size_t write, char c) {
  LexState& ls = lexState;
  const Item& last = itemAt(write - 1);
  // "*" right behind "[" or "," is the wildcard of a unification pattern
  // ([1, x, *]), not a product that lacks its right operand.
  bool wildcard = c == ']' && last.code == '*' && write >= 2 &&
                  (itemAt(write - 2).code == ',' || itemAt(write - 2).code == '[');
  if (wantsOperand(last.code) && !wildcard) reportError("looks like missing expression");
  // A line break right before a closing bracket leaves no line item; the
  // statement's opening line item always stays.
  if (last.code == it_line && write - 1 != statementStart()) --write;
  putItem(write, static_cast<uint8_t>(c));
  if (--ls.bracketDepth < 0) reportError("\")\" or \"]\" is unmatched");
  return write;
}

// Characters that have no meaning in the language.
[[noreturn]] void foreignCharacter(unsigned char c) {
  char name[24];
  std::snprintf(name, sizeof name, "ascii %d", c);
  reportError("foreign character encountered", name);
}

// One character of text whose condition is false: only line feeds, quotes
// and "#" outside quotes matter.
const char* skipCharacter(const char* p, size_t& write, PreprocConditions& cond) {
  const char c = *p;
  if (c == '\n') {
    advanceLine();
  } else if (c == '\'' && !cond.inValue) {
    cond.inQuoted = !cond.inQuoted;
  } else if (c == '"' && !cond.inQuoted) {
    cond.inValue = !cond.inValue;
  } else if (c == '#' && !cond.inQuoted && !cond.inValue) {
    return preprocDirective(p + 1, write, cond);
  }
  return p + 1;
}

// The end of the whole source: an open bracket is an error at its line, and
// a statement left open by a continuation still goes to the parser, which
// reports what is missing.
size_t endOfSource(size_t write) {
  LexState& ls = lexState;
  if (ls.bracketDepth > 0) bracketNotTerminated();
  if (write > statementStart() + 1) {
    if (itemAt(write - 1).code == it_line) --write;
    if (write > statementStart() + 1) return finishStatement(write, false);
  }
  return write;
}

}  // namespace

void itemValueTooWide() { reportInternalError("item value wider than 32 bits"); }

void putEndItem(size_t write) {
  if (write >= itemCapacity()) growItemBuffer(write);
  Item& it = itemAt(write);
  it = Item{};
}

size_t identLength(const char* text) {
  size_t n = 0;
  while (isIdentChar(static_cast<uint8_t>(text[n]))) ++n;
  return n;
}

size_t itemize(const char* source, size_t write) {
  // Every statement opens with a line item, so there is always an item
  // in front of the write position.
  if (write == 0) reportInternalError("itemize without a line item");
  NestingGuard nesting;
  PreprocConditions cond;
  const char* p = source;
  size_t w = write;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Blanks separate items and mean nothing else, also in text whose
    // condition is false; most items have one in front.
    while (c == ' ' || c == '\t') c = static_cast<unsigned char>(*++p);
    if (c == 0) {
      if (cond.depth > 0) reportError("missing #endif");
      if (itemizeNesting == 1) w = endOfSource(w);
      return w;
    }
    if (cond.skipLevel != 0) {
      p = skipCharacter(p, w, cond);
      continue;
    }
    // Names are the most frequent items: they go first.
    if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_') {
      p = lexName(p, w);
      continue;
    }
    switch (c) {
      case '\n':
      case ';':
        w = statementEnd(w, c == '\n');
        ++p;
        // Behind a whole statement the text read so far is never read again.
        if (itemizeNesting == 1 && w == statementStart() + 1 && lexState.bracketDepth == 0) releaseSpentSource(p);
        break;
      case '!': case '*': case ',': case '/': case '@': case '`': case '{': case '}': case '~':
        putItem(w, c);
        ++p;
        break;
      case '(':
      case '[':
        putItem(w, c);
        lexState.bracketLine = reportState.currentLine;
        ++lexState.bracketDepth;
        ++p;
        break;
      case ')':
      case ']':
        w = closingBracket(w, static_cast<char>(c));
        ++p;
        break;
      case '+':
        if (p[1] == '+') { putItem(w, it_plusplus); p += 2; } else { putItem(w, '+'); ++p; }
        break;
      case '-':
        if (p[1] == '-') { putItem(w, it_minusminus); p += 2; } else { putItem(w, '-'); ++p; }
        break;
      case ':':
        if (p[1] == '=') { putItem(w, it_assign); p += 2; }
        else if (p[1] == ':') { putItem(w, it_coloncolon); p += 2; }
        else { putItem(w, ':'); ++p; }
        break;
      case '<':
        if (p[1] == '=' && p[2] == '>') { putItem(w, it_compare3); p += 3; }
        else if (p[1] == '=') { putItem(w, it_lessEq); p += 2; }
        else if (p[1] == '>') { putItem(w, it_notequal); p += 2; }
        else if (p[1] == '<') { putItem(w, it_shl); p += 2; }
        else { putItem(w, '<'); ++p; }
        break;
      case '>':
        if (p[1] == '=') { putItem(w, it_greaterEq); p += 2; }
        else if (p[1] == '>') { putItem(w, it_asr); p += 2; }
        else { putItem(w, '>'); ++p; }
        break;
      case '=': {
        Item& last = itemAt(w - 1);
        if (w - 1 != statementStart() && takesAssign(last.code)) {
          last.value = last.code;
          last.code = it_opassign;
          last.sub = 0;
        } else {
          putItem(w, '=');
        }
        ++p;
        break;
      }
      case '.':
        if (p[1] >= '0' && p[1] <= '9') {
          p = lexNumber(p, w);
        } else {
          putItem(w, '.');
          ++p;
        }
        break;
      case '$': case '%':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        p = lexNumber(p, w);
        break;
      case '\'':
        p = lexQuotedLiteral(p, w);
        break;
      case '"':
        p = lexValueLiteral(p, w);
        break;
      case '#':
        if (options.preprocess) {
          p = preprocDirective(p + 1, w, cond);
        } else {
          putItem(w, '#');
          ++p;
        }
        break;
      default:
        foreignCharacter(c);
    }
  }
}

const char* lexNumber(const char* p, size_t& write) {
  NumberScan n = scanNumber(p);
  putItem(write, IT_VALUE, n.isFloat ? 1 : 0, static_cast<intptr_t>(static_cast<int32_t>(n.value)));
  return n.end;
}

size_t growItemBuffer(size_t position) {
  // Doubles the used part (at least the reserve), so growth stays rare. The
  // buffer's positions are kept as indices, so only the three pointers move.
  LexState& ls = lexState;
  const size_t ptrIndex = ls.itemBuf ? statementStart() : 0;
  const size_t used = position < itemReserve ? itemReserve : position;
  // A stream must stay addressable by the 32-bit sizes the driver derives.
  if (used > INT32_MAX / itemSize / 2) Raise(makeId("IBUF"));
  if (ls.itemBuf && ls.itemBuf != ls.itemStore.data()) reportInternalError("growItemBuffer");
  ls.itemStore.resize(2 * used);
  ls.itemBuf = ls.itemStore.data();
  ls.itemBufEnd = ls.itemBuf + ls.itemStore.size();
  ls.itemPtr = ls.itemBuf + ptrIndex;
  return position;
}

void allocateItemBuffer(size_t length) {
  LexState& ls = lexState;
  // A fresh store: its items are zero without being written.
  ls.itemStore = decltype(ls.itemStore)();
  // Room to grow into without moving: reserved address space costs no
  // memory until it is written.
  ls.itemStore.reserve(length / 2 + 40000 / itemSize);
  ls.itemStore.resize(length / itemSize + 40000 / itemSize);
  ls.spentItems = 0;
  ls.itemBytesResident = 0;
  ls.itemBuf = ls.itemPtr = ls.itemStore.data();
  ls.itemBufEnd = ls.itemBuf + ls.itemStore.size();
}

}  // namespace qel
