// SIZEOF and OFFSETOF never reach the parser: the tokeniser evaluates the
// operand from the declarations made so far and writes one IT_VALUE item.
//
//   SIZEOF (name)    the storage of a variable, or a STATIC data label's data
//   SIZEOF TYPE      a type keyword: LONG 4, INT 2, CHAR 1, REAL 8 ...
//   SIZEOF obj       an OBJECT's size
//   SIZEOF name[]    one element of a variable
//   SIZEOF {name}    a variable's own size
//   OFFSETOF obj.member[.member]...   through objects embedded in place
#include <string>

#include "lexer/lex_deps.h"
#include "lexer/lex_internal.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"

namespace qel {

namespace {

struct TypeSize {
  const char* word;
  int32_t size;  // 0: the default variable size
};

// Recognised by their first letters, in this order.
constexpr TypeSize typeSizes[] = {
    {"VECTOR", 16}, {"DOUBLE", 8}, {"WIDE", 8}, {"REAL", 8}, {"PTR", 0}, {"LONG", 4},
    {"INT", 2},     {"CHAR", 1},   {"FLOAT", 4}, {"WORD", 2}, {"BYTE", 1},
};

int32_t wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t objectSize(const ObjectDef* object) { return object ? object->size : 0; }

// One element: the object's size for an array of objects.
int32_t elementSize(const TypeDesc& t) { return t.esize == 0xff ? objectSize(t.object) : t.esize; }

// The storage of a variable: an array of objects, a STRING with its zero
// byte, or element size times element count.
int32_t variableStorage(const Variable* v) {
  const TypeDesc& t = v->type;
  if (t.esize == 0xff && t.object) return wrapped(int64_t{t.object->size} * t.count);
  if (v->stringList == -1 && t.esize == 1) return t.count + 1;
  return wrapped(int64_t{t.esize} * t.count);
}

const char* readName(const char* p, HLN*& node) {
  const size_t n = identLength(p);
  node = enterName(std::string_view(p, n));
  return p + n;
}

Variable* variableOf(HLN* node) {
  if (!node->ident1) reportError("unknown identifier for SIZEOF", node->name);
  if (node->ident1->kind != kindVariable) reportError("variable expected for SIZEOF", node->name);
  return static_cast<Variable*>(node->ident1);
}

// "(" name ")".
const char* sizeOfStorage(const char* p, int32_t& size) {
  if (!isNameStart(*p)) reportError("SIZEOF failed");
  HLN* node;
  p = readName(p, node);
  if (*p != ')') reportError("\")\" expected");
  IdentRecord* meaning = node->ident1;
  if (!meaning) reportError("unknown identifier for SIZEOF", node->name);
  if (meaning->kind == kindVariable) {
    size = variableStorage(static_cast<Variable*>(meaning));
  } else if (meaning->kind == kindLabel) {
    const LabelRecord* label = static_cast<const LabelRecord*>(meaning);
    if (label->subKind != 3) reportError("wrong type of label for SIZEOF", node->name);
    size = wrapped(static_cast<const DataLabel*>(label)->dataSize);
  } else {
    reportError("wrong type of identifier for SIZEOF", node->name);
  }
  return p + 1;
}

const char* sizeOfType(const char* p, int32_t& size) {
  for (const TypeSize& t : typeSizes) {
    const size_t n = std::char_traits<char>::length(t.word);
    if (std::string_view(p).substr(0, n) == t.word) {
      size = t.size ? t.size : options.defaultVarSize;
      return p + n;
    }
  }
  reportError("SIZEOF failed");
}

// name[] or an object's name.
const char* sizeOfNamed(const char* p, int32_t& size) {
  HLN* node;
  p = readName(p, node);
  if (*p == '[') {
    const Variable* v = variableOf(node);
    if (p[1] != ']') reportError("\"]\" expected");
    size = elementSize(v->type);
    return p + 2;
  }
  IdentRecord* type = node->ident2;
  if (!type) reportError("unknown identifier for SIZEOF", node->name);
  if (type->kind != kindObject) reportError("object expected for SIZEOF", node->name);
  size = static_cast<ObjectDef*>(type)->size;
  return p;
}

// "{" name "}".
const char* sizeOfVariable(const char* p, int32_t& size) {
  if (!isNameStart(*p)) reportError("SIZEOF failed");
  HLN* node;
  p = readName(p, node);
  const Variable* v = variableOf(node);
  if (*p != '}') reportError("\"}\" expected");
  size = v->type.size;
  return p + 1;
}

const char* sizeOfOperand(const char* p, int32_t& size) {
  const char c = *p;
  if (c == '(') return sizeOfStorage(p + 1, size);
  if (c == '{') return sizeOfVariable(p + 1, size);
  if (c >= 'A' && c <= 'Z') return sizeOfType(p, size);
  if ((c >= 'a' && c <= 'z') || c == '_') return sizeOfNamed(p, size);
  reportError("SIZEOF failed");
}

// The member called by the name at p, in object.
const char* readMember(const char* p, const ObjectDef* object, const MemberDef*& member) {
  p = skipBlanks(p);
  if (!isNameStart(*p)) reportError("OFFSETOF expected member");
  HLN* node;
  p = readName(p, node);
  member = object ? findMember(object, node->name) : nullptr;
  if (!member) reportError("unknown member for OFFSETOF", node->name);
  return p;
}

}  // namespace

const char* lexSizeOf(const char* text, size_t& write) {
  const char* p = skipBlanks(text);
  // A #define may stand for the operand: it is read from the symbol's body,
  // and the source goes on behind the symbol's name.
  const char* resume = nullptr;
  std::string body;
  if (isNameStart(*p)) {
    const size_t n = identLength(p);
    HLN* node = enterName(std::string_view(p, n));
    if (node->ident1 && node->ident1->kind == kindDefine) {
      const Define* d = static_cast<const Define*>(node->ident1);
      checkMacroRecord(d, false);
      body.assign(d->body, static_cast<size_t>(d->bodyLength));
      resume = p + n;
      p = skipBlanks(body.c_str());
    }
  }
  int32_t size = 0;
  p = sizeOfOperand(p, size);
  if (resume) {
    if (*skipBlanks(p) != 0) reportError("unexpected characters");
    p = resume;
  }
  putItem(write, IT_VALUE, 0, size);
  return p;
}

const char* lexOffsetOf(const char* text, size_t& write) {
  const char* p = skipBlanks(text);
  if (!isNameStart(*p)) reportError("OFFSETOF expected object");
  HLN* node;
  p = readName(p, node);
  IdentRecord* type = node->ident2;
  if (!type) reportError("unknown object for OFFSETOF", node->name);
  if (type->kind != kindObject) reportError("identifier is not object", node->name);
  p = skipBlanks(p);
  if (*p != '.') reportError("\".\" expected");
  const MemberDef* member;
  p = readMember(p + 1, static_cast<ObjectDef*>(type), member);
  int32_t offset = member->offset;
  p = skipBlanks(p);
  while (*p == '.') {
    // Only an object embedded in place has members at an offset of its own.
    if (member->size != 0 || !member->object) reportError("OFFSETOF cannot dereference this member", member->name);
    p = readMember(p + 1, member->object, member);
    offset += member->offset;
    p = skipBlanks(p);
  }
  putItem(write, IT_VALUE, 0, offset);
  return p;
}

}  // namespace qel
