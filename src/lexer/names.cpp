// Names and literals. What a name becomes depends on what the identifier
// table knows about it when it is read: a keyword, a constant's value, a
// register, an assembler mnemonic, a macro call, a function, or a plain
// label item that the parser resolves. Only names that begin with a capital
// letter can be keywords, constants, registers, mnemonics, built-ins or
// macros.
#include <algorithm>
#include <cstring>

#include "lexer/lex_deps.h"
#include "lexer/lex_internal.h"
#include "lexer/lexer.h"
#include "support/estring.h"
#include "support/ident_index.h"
#include "support/exception_id.h"

namespace qel {

namespace {

// Item indices of the statement in progress: the opening line item stands
// at statementStart().
bool isFirstOfStatement(size_t write) { return write == statementStart() + 1; }

// Size suffix behind a mnemonic or register: ".B" ".W" ".L" ".S" ".D" give
// the letter; "." before anything else gives "." and consumes only the dot.
const char* sizeSuffix(const char* p, uint8_t& sub) {
  sub = 0;
  if (*p != '.') return p;
  switch (p[1]) {
    case 'B': case 'W': case 'L': case 'S': case 'D':
      sub = static_cast<uint8_t>(p[1]);
      return p + 2;
    default:
      sub = '.';
      return p + 1;
  }
}

const char* nodeName(const HLN* node) { return node->name; }

// The keyword's own actions, then its item.
const char* keywordItem(const Keyword* kw, const char* p, size_t& write) {
  const uint8_t code = static_cast<uint8_t>(kw->itemCode);
  switch (code) {
    case kw_DEF:
    case kw_PROC:
    case kw_RAISE:
      initTarget();
      defineInternalGlobals();
      break;
    case kw_OBJECT:
      initTarget();
      break;
    case kw_LIBRARY:
      options.libraryMode = true;
      initTarget();
      break;
    case kw_EXPORT:
      lexState.exportLine = true;
      // At the start of a statement EXPORT only marks the statement.
      if (itemAt(write - 1).code == it_line) return p;
      break;
    case kw_SIZEOF:
      return lexSizeOf(p, write);
    case kw_OFFSETOF:
      return lexOffsetOf(p, write);
    default:
      break;
  }
  putItem(write, code);
  return p;
}

// "Name MACRO ...": the name item just written becomes the macro's name.
const char* macroDefinition(const char* p, size_t& write) {
  if (write - 1 == statementStart() || itemAt(write - 1).code != it_label)
    reportError("MACRO definition syntax");
  HLN* node = itemRecord<HLN>(itemAt(write - 1));
  if (itemAt(write - 1).sub != 1) reportError("MACRO lexical", nodeName(node));
  --write;
  return parseMacro(node, p);
}

const char* defineUse(HLN* node, const char* p, size_t& write) {
  if (!options.preprocess) reportError("macro needs \"OPT PREPROCESS\"");
  return expandDefine(node, p, write);
}

const char* capitalName(HLN* node, std::string_view name, const char* p, size_t& write) {
  IdentRecord* value = node->ident1;
  IdentRecord* type = node->ident2;
  const intptr_t nodeValue = reinterpret_cast<intptr_t>(node);
  if (type) {
    if (isFirstOfStatement(write)) {
      if (type->kind == kindMnemonic) {
        uint8_t sub;
        p = sizeSuffix(p, sub);
        putItem(write, it_asm, sub, reinterpret_cast<intptr_t>(type));
        return p;
      }
      if (type->kind == kindMacro) return expandMacro(node, p, write);
      // An object name cannot open a statement; a source can write this, so
      // it is the source's error, not the compiler's.
      reportError("identifier cannot start a statement", nodeName(node));
    }
    if (!value) {
      putItem(write, it_label, 1, nodeValue);
    } else if (value->kind == kindKeyword) {
      putItem(write, static_cast<uint8_t>(static_cast<Keyword*>(value)->itemCode));
    } else if (value->kind == kindConstant) {
      putItem(write, IT_VALUE, 0, static_cast<Constant*>(value)->value);
    } else {
      // A name with a type meaning and a value meaning of another kind (an
      // object named like a procedure or a function): the source's error.
      reportError("identifier has two meanings", nodeName(node));
    }
    return p;
  }
  if (!value) {
    if (name == "MACRO" && options.preprocess) return macroDefinition(p, write);
    if (name == "PRIVATE") {
      lexState.privateMembers = true;
      return p;
    }
    if (name == "PUBLIC") {
      lexState.privateMembers = false;
      return p;
    }
    putItem(write, it_label, 1, nodeValue);
    return p;
  }
  switch (value->kind) {
    case kindKeyword:
      return keywordItem(static_cast<Keyword*>(value), p, write);
    case kindConstant:
      putItem(write, IT_VALUE, 0, static_cast<Constant*>(value)->value);
      return p;
    case kindDefine:
      return defineUse(node, p, write);
    case kindLibFunction:
      putItem(write, it_libfunc, 0, reinterpret_cast<intptr_t>(value));
      return p;
    case kindBuiltin:
      putItem(write, it_intfunc, 0, reinterpret_cast<intptr_t>(value));
      return p;
    case kindRegister: {
      uint8_t sub;
      p = sizeSuffix(p, sub);
      putItem(write, it_register, sub, reinterpret_cast<intptr_t>(value));
      return p;
    }
    default:
      putItem(write, it_label, 1, nodeValue);
      return p;
  }
}

const char* lowerName(HLN* node, const char* p, size_t& write) {
  IdentRecord* value = node->ident1;
  if (value && value->kind == kindDefine) return defineUse(node, p, write);
  if (value && value->kind == kindLibFunction) {
    putItem(write, it_libfunc, 0, reinterpret_cast<intptr_t>(value));
    return p;
  }
  putItem(write, it_label, 0, reinterpret_cast<intptr_t>(node));
  return p;
}

// Line feeds inside a literal are lines of the source.
void countLines(const char* from, const char* to) {
  const int n = static_cast<int>(std::count(from, to, '\n'));
  if (n) setLine(reportState.currentLine + n);
}

}  // namespace

const char* lexName(const char* p, size_t& write) {
  // One walk over the name gives its length and its hash; names are told
  // apart by their first 256 characters.
  uint32_t hash = kNameHashBasis;
  size_t n = 0;
  for (uint8_t c; n < nameBufferCapacity && isIdentChar(c = static_cast<uint8_t>(p[n])); ++n)
    hash = nameHashStep(hash, c);
  const std::string_view name(p, n);
  if (n == nameBufferCapacity) n += identLength(p + n);
  HLN* node = findOwnHLN(name, hash);
  if (!node) node = getHLN(name, hash);
  p += n;
  if (name[0] >= 'A' && name[0] <= 'Z') return capitalName(node, name, p, write);
  return lowerName(node, p, write);
}

const char* lexQuotedLiteral(const char* p, size_t& write) {
  LexState& ls = lexState;
  std::string& work = ls.lexWorkString;
  size_t target = write;
  size_t look = write - 1;
  // A continuation line item in front gives its place to the literal.
  if (look != statementStart() && itemAt(look).code == it_line) {
    target = look;
    --look;
  }
  // 'a' + 'b' joins into one literal in the place of the first.
  if (look > statementStart() + 1 && itemAt(look).code == '+' && itemAt(look - 1).code == it_string) {
    const EString* earlier = stringOf(itemAt(look - 1));
    work.assign(earlier->view());
    freeTextString(earlier);
    target = look - 1;
  } else {
    work.clear();
  }
  const char* end = convertFormatCodes(p + 1, work, lexWorkStringCapacity);
  countLines(p, end);
  const size_t len = work.size();
  intptr_t text = reinterpret_cast<intptr_t>(newTextString(work));
  ls.stringDataSize += static_cast<int32_t>(len + 3);
  setStrlen(static_cast<int32_t>(len));
  write = target;
  putItem(write, it_string, 0, text);
  return end;
}

const EString* stringOf(const Item& item) { return itemRecord<const EString>(item); }

const char* lexValueLiteral(const char* p, size_t& write) {
  ValueStringScan v = parseValueString(p + 1);
  if (*v.end != '"') reportError("\" expected");
  putItem(write, IT_VALUE, 0, static_cast<int32_t>(v.value));
  return v.end + 1;
}

}  // namespace qel
