/*
 * Turns source text into item buffers, runs the statement parser on them and records the outcome.
 * parseSource drives the loop: the small lexer cuts off one statement, the loop frames it with a
 * line item and an end item, and the resolved text of the parsed buffer is appended to the run.
 * The lexer and the parser share the identifier table, so records already entered there decide
 * which items a name becomes. That is why a test resets first, then adds its builtins, library
 * functions and objects, and parses last.
 */
#include "parser/parse_fixture.h"

#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "runtime/builtin_tables.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;

namespace {

// The table is built on the first call and kept. Codes follow from the position: NEW is 0x9b, END
// 0x9c, AND 0x9d, and NOP opens a second run at 0xdc. A word put in anywhere but at the end of its
// list shifts the codes behind it.
const std::map<std::string, uint8_t>& keywords() {
  static const std::map<std::string, uint8_t> table = [] {
    const char* a[] = {"NEW", "END", "AND", "OR", "BUT", "OPT", "MODULE", "OBJECT", "ENDOBJECT",
                       "CONST", "SET", "ENUM", "PROC", "ENDPROC", "IS", "DEF", "SUPER", "FOR",
                       "STEP", "ENDFOR", "LOOP", "ENDLOOP", "WHILE", "ENDWHILE", "REPEAT",
                       "UNTIL", "JUMP", "REG", "IF", "THEN", "ELSE", "ELSEIF", "ENDIF", "SELECT",
                       "CASE", "DEFAULT", "ENDSELECT", "CHAR", "INT", "LONG", "STRING", "LIST",
                       "ARRAY", "PTR", "TO", "DO", "OF", "EXPORT", "SIZEOF", "RETURN", "EXCEPT",
                       "HANDLE", "EXIT", "RAISE"};
    const char* b[] = {"NOP", "LIBRARY", "INCBIN", "INC", "DEC", "DOUBLE", "QUAD", "VECTOR",
                       "CLASS", "VOID", "BYTE", "WORD", "FLOAT", "REAL", "WIDE", "ULONG",
                       "OFFSETOF", "UWIDE", "USES", "LINKOBJECT", "AS", "STATIC", "IFN",
                       "ELSEIFN", "WHILEN", "UNTILN", "EXITN", "XOR"};
    std::map<std::string, uint8_t> t;
    for (size_t i = 0; i < std::size(a); ++i) t[a[i]] = static_cast<uint8_t>(0x9b + i);
    for (size_t i = 0; i < std::size(b); ++i) t[b[i]] = static_cast<uint8_t>(0xdc + i);
    t["SHL"] = kw_SHL;
    t["SHR"] = kw_SHR;
    t["Not"] = kw_Not;
    t["Abs"] = kw_Abs;
    return t;
  }();
  return table;
}

struct Op {
  const char* text;
  uint8_t code;
};
// The first match wins, so a longer operator has to stand before its own beginning: with "<="
// ahead of "<=>", the text "<=>" would become "<=" and ">".
const Op kOps[] = {{"<=>", it_compare3}, {":=", it_assign}, {"<>", it_notequal},
                   {">=", it_greaterEq}, {"<=", it_lessEq}, {"::", it_coloncolon},
                   {"++", it_plusplus},  {"--", it_minusminus}, {"<<", kw_SHL},
                   {">>", it_asr}};

bool continues(uint8_t code) {
  return code == '(' || code == '*' || code == '+' || code == ',' || code == '-' ||
         code == '/' || code == '[' || code == it_assign || code == kw_AND || code == kw_OR ||
         code == kw_BUT || code == kw_IS || code == kw_THEN;
}

class MiniLexer {
 public:
  explicit MiniLexer(const std::string& src) : s_(src) {}

  // The items of the next statement (without line item and end item);
  // false at the end of the source.
  bool next(std::vector<Item>& items, int32_t& line) {
    items.clear();
    skipBlanksAndNewlines();
    if (pos_ >= s_.size()) return false;
    line = line_;
    lexState.exportLine = false;
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size()) return true;
      char c = s_[pos_];
      if (c == ';') {
        ++pos_;
        return true;
      }
      if (c == '\n') {
        ++pos_;
        ++line_;
        // A call broken behind a comma stays one statement: a line item with the new number is
        // stored among its items and reading goes on.
        if (!items.empty() && continues(items.back().code)) {
          items.push_back(Item{it_line, 0, line_});
          continue;
        }
        return true;
      }
      token(items);
    }
  }

 private:
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  void skipBlanksAndNewlines() {
    for (;;) {
      skipBlanks();
      if (pos_ < s_.size() && s_[pos_] == '\n') {
        ++pos_;
        ++line_;
      } else {
        return;
      }
    }
  }

  void token(std::vector<Item>& items) {
    char c = s_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return name(items);
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') return numberToken(items);
    if (c == '\'') {
      size_t end = s_.find('\'', pos_ + 1);
      std::string text = s_.substr(pos_ + 1, end - pos_ - 1);
      items.push_back(Item{it_string, 0, reinterpret_cast<intptr_t>(newTextString(text))});
      pos_ = end + 1;
      return;
    }
    if (c == '"') {
      // A value literal: up to four characters, the last in the lowest byte.
      size_t end = s_.find('"', pos_ + 1);
      uint32_t v = 0;
      // Each character shifts the earlier ones up by 8 bits, so "AB" gives 0x4142.
      for (size_t i = pos_ + 1; i < end; ++i) v = (v << 8) | static_cast<uint8_t>(s_[i]);
      items.push_back(Item{IT_VALUE, 0, static_cast<int32_t>(v)});
      pos_ = end + 1;
      return;
    }
    // Operator assignments: "+=" etc.
    static const char* const opAssign = "+-*/";
    // Tested before the operator table and the single characters, or "+=" would come out as "+"
    // and "=". The item's value is the operator's character.
    if (std::strchr(opAssign, c) && pos_ + 1 < s_.size() && s_[pos_ + 1] == '=') {
      items.push_back(Item{it_opassign, 0, c});
      pos_ += 2;
      return;
    }
    for (const Op& op : kOps) {
      size_t n = std::strlen(op.text);
      if (s_.compare(pos_, n, op.text) == 0) {
        items.push_back(Item{op.code, 0, 0});
        pos_ += n;
        return;
      }
    }
    items.push_back(Item{static_cast<uint8_t>(c), 0, 0});
    ++pos_;
  }

  void numberToken(std::vector<Item>& items) {
    size_t start = pos_;
    if (s_[pos_] == '$') {
      ++pos_;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // The digits are read as unsigned and then kept as a signed 32-bit value, so $ffffffff
      // becomes -1.
      uint32_t v = static_cast<uint32_t>(std::stoul(s_.substr(start + 1, pos_ - start - 1), nullptr, 16));
      items.push_back(Item{IT_VALUE, 0, static_cast<int32_t>(v)});
      return;
    }
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    // A dot belongs to the number only with a digit behind it; otherwise it is left for the next
    // token. The middle field 1 marks a float, whose bit pattern is stored: 1.5 becomes
    // 0x3fc00000.
    if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      float f = std::stof(s_.substr(start, pos_ - start));
      items.push_back(Item{IT_VALUE, 1, std::bit_cast<int32_t>(f)});
      return;
    }
    uint32_t v = static_cast<uint32_t>(std::stoul(s_.substr(start, pos_ - start)));
    items.push_back(Item{IT_VALUE, 0, static_cast<int32_t>(v)});
  }

  void name(std::vector<Item>& items) {
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    std::string text = s_.substr(start, pos_ - start);
    HLN* h = getHLN(text);
    // Keywords, constants and builtins are recognised only in names with a capital first letter,
    // library functions in names of either kind.
    bool upper = std::isupper(static_cast<unsigned char>(text[0]));
    IdentRecord* m = h->ident1;
    if (upper) {
      auto k = keywords().find(text);
      if (k != keywords().end()) {
        if (k->second == kw_EXPORT && items.empty()) {
          lexState.exportLine = true;
          return;
        }
        items.push_back(Item{k->second, 0, 0});
        return;
      }
      // A constant is replaced by its value here, which needs its record to exist already, so it
      // takes effect from the statement after its declaration.
      if (m && m->kind == kindConstant) {
        items.push_back(Item{IT_VALUE, 0, static_cast<Constant*>(m)->value});
        return;
      }
      if (m && m->kind == kindBuiltin) {
        items.push_back(Item{it_intfunc, 0, reinterpret_cast<intptr_t>(m)});
        return;
      }
    }
    if (m && m->kind == kindLibFunction) {
      items.push_back(Item{it_libfunc, 0, reinterpret_cast<intptr_t>(m)});
      return;
    }
    items.push_back(Item{it_label, static_cast<uint8_t>(upper ? 1 : 0), reinterpret_cast<intptr_t>(h)});
  }

  const std::string& s_;
  size_t pos_ = 0;
  int32_t line_ = 1;
};

}  // namespace

// Belongs before the add functions and parseSource. The settings follow the reset so that they
// hold whatever values it leaves behind.
void resetParser() {
  resetCompilerState();
  parserHooks = ParserHooks{};
  codeState.kindDREG = 1;
  codeState.kindFREG = 4;
  codeState.regFrame = 1;
  codeState.regSelf = 12;
  options.cpu = cpuPPC;
  options.defaultVarSize = 4;
  // Where a statement runs the target set-up, it sets up MorphOS without
  // the target module and the default modules.
  options.target = targetMorphOS;
  options.targetModuleLoaded = true;
  options.noDefMods = true;
}

ParseRun parseSource(const std::string& source) {
  ParseRun run;
  std::string path = (std::filesystem::temp_directory_path() /
                      ("qel_parser_" + std::to_string(getpid()) + ".e")).string();
  std::ofstream(path, std::ios::binary) << source << "\n";
  names.sourceName = path;
  setMessageSink([&run](std::string_view s) { run.output += s; });
  try {
    MiniLexer lexer(source);
    std::vector<Item> items;
    int32_t line = 0;
    // Lexing and parsing take turns, so a name is read with the records of the earlier statements
    // in place. A QelException ends the loop, and items then holds only the statements before the
    // failing one.
    while (lexer.next(items, line)) {
      std::vector<Item> buffer;
      buffer.push_back(Item{it_line, 0, line});
      buffer.insert(buffer.end(), items.begin(), items.end());
      buffer.push_back(Item{});
      // The parser rewrites the buffer in place and returns its new end, up to which the text is
      // built.
      Item* end = parseStatementAt(buffer.data());
      if (!run.items.empty()) run.items += ' ';
      run.statements.push_back(resolvedText(buffer.data(), end));
      run.items += run.statements.back();
    }
  } catch (const QelException& e) {
    run.failed = true;
    run.error = e;
  }
  // Reached after a QelException too. The sink refers to run, so it must not outlast this call.
  setMessageSink({});
  std::filesystem::remove(path);
  return run;
}

// Reads the first statement only and adds the end item but no line item; empty text gives the end
// item alone.
std::vector<Item> lexItems(const std::string& text) {
  MiniLexer lexer(text);
  std::vector<Item> items;
  int32_t line = 0;
  lexer.next(items, line);
  items.push_back(Item{});
  return items;
}

BuiltinFunction* addBuiltin(const char* name, int32_t params, int32_t defaults, int32_t mode) {
  BuiltinFunction* fn = newRecord<BuiltinFunction>();
  HLN* h = getHLN(name);
  fn->name = h->name;
  // The spans outlive this call, so the zeros are static, and params and defaults may be at most
  // 16 each. Max with 2 and 1 takes one or two arguments.
  static const int32_t zeros[16] = {};
  fn->args = std::span<const int32_t>(zeros, static_cast<size_t>(params));
  fn->defaults = std::span<const int32_t>(zeros, static_cast<size_t>(defaults));
  fn->mode = mode;
  h->ident1 = fn;
  return fn;
}

LibFunction* addLibFunction(const char* name, const char* base, int32_t argCount) {
  LibFunction* fn = newRecord<LibFunction>();
  HLN* h = getHLN(name);
  fn->name = h->name;
  fn->baseName = getHLN(base);
  fn->argCount = static_cast<uint8_t>(argCount);
  h->ident1 = fn;
  return fn;
}

ObjectDef* addObject(const char* name, std::initializer_list<const char*> members) {
  ObjectDef* o = newRecord<ObjectDef>();
  HLN* h = getHLN(name);
  o->name = h->name;
  o->line = 1;
  o->members = newTable<MemberDef*>(members.size() + 1);
  int16_t offset = 0;
  for (const char* m : members) {
    MemberDef* d = newRecord<MemberDef>();
    d->name = getHLN(m)->name;
    d->size = 4;
    d->offset = offset;
    // Members lie 4 bytes apart: m1 at 0 and m2 at 4, which leaves an object size of 8.
    offset = static_cast<int16_t>(offset + 4);
    o->members[o->memberCount++] = d;
  }
  o->size = offset;
  h->ident2 = o;
  return o;
}

DataLabel* addDataLabel(const char* name, uint8_t esize, ObjectDef* object) {
  DataLabel* l = newRecord<DataLabel>();
  HLN* h = getHLN(name);
  l->name = h->name;
  l->subKind = 3;
  // An object overrides esize: a label added with 4 and an object gets 0xff.
  l->type.esize = object ? 0xff : esize;
  l->type.object = object;
  h->ident1 = l;
  return l;
}

}  // namespace qeltest
