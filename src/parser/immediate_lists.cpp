// Immediate lists: "[" elements "]" [":" type] as an operand. A list that
// is not built at run time by NEW takes its room in the data buffer while
// it is parsed, so the driver can allocate that buffer once.
#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"

namespace qel {

namespace {

struct ListLayout {
  uint8_t esize;
  uint8_t ekind;
  int64_t bytes;
  int32_t alignment;
};

int64_t roundUp4(int64_t n) { return (n + 3) & ~int64_t{3}; }

// The layout of n elements of the type at t (behind ":").
ListLayout typedLayout(Item* t, int32_t n, ObjectDef*& object) {
  switch (t->code) {
    case kw_DOUBLE: case kw_REAL: return {8, 2, 8 * int64_t{n}, 8};
    case kw_WIDE: return {8, 0, 8 * int64_t{n}, 8};
    case kw_LONG: case kw_PTR: return {4, 0, 4 * int64_t{n}, 4};
    case kw_FLOAT: return {4, 2, 4 * int64_t{n}, 4};
    case kw_INT: case kw_WORD: return {2, 0, roundUp4(2 * int64_t{n}), 2};
    case kw_CHAR: case kw_BYTE: return {1, 0, roundUp4(n), 2};
    case it_label: {
      HLN* name = itemHLN(*t);
      if (!name->ident2) reportError("unknown identifier", name->name);
      object = asObject(name->ident2);
      if (!object) reportError("object expected", name->name);
      int32_t members = object->memberCount;
      if (!object->members || members == 0) reportError("immediate object must have members", name->name);
      // The elements fill the members of consecutive objects; an empty
      // list of an object with several members still reserves one.
      int64_t objects = n / members + ((n > 1 ? n : 1) % members ? 1 : 0);
      return {0, 0, objects * object->size, object->align > 2 ? object->align : 2};
    }
    default: reportError("illegal type for list");
  }
}

}  // namespace

// elements {"," elements} "]" [":" type]; tokens behind the "["
Pos parseImmediateList(Item* tokens, Item* out, uint8_t mode) {
  ImmediateList* list = newRecord<ImmediateList>();
  Item* t = skipLine(tokens);
  int32_t count = 0;
  ImmListNode** link = &list->first;
  while (t->code != it_end && t->code != ']') {
    ImmListNode* node = newRecord<ImmListNode>();
    *link = node;
    link = &node->next;
    t = parseExpression(t, &node->item).in;
    if (++count > kImmediateListLimit) reportError("too large immediate list");
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code != ']') {
      reportError("syntax error in immediate list");
    }
  }
  if (t->code != ']') reportError("\"]\" expected");
  ++t;
  ListLayout layout{4, 0, 4 * int64_t{count}, 4};
  if (t->code == ':') {
    layout = typedLayout(t + 1, count, list->object);
    t += 2;
  } else {
    list->untyped = -1;
  }
  list->count = static_cast<int16_t>(count);
  list->isNew = mode == kw_NEW ? -1 : 0;
  list->esize = layout.esize;
  list->ekind = layout.ekind;
  if (layout.bytes > INT32_MAX) reportError("too large immediate list");
  list->bytes = static_cast<uint32_t>(layout.bytes);
  if (mode != kw_NEW) {
    int64_t a = layout.alignment;
    int64_t offset = (parseState.dataBufSize + a - 1) / a * a;
    if (list->untyped) offset += 4;  // the list header in front of the elements
    if (offset + layout.bytes > INT32_MAX / 2) reportError("immediate lists too large for the data buffer");
    list->dataOffset = static_cast<uint32_t>(offset);
    parseState.dataBufSize = static_cast<int32_t>(offset + layout.bytes);
  }
  writeRecordItem(out, it_immlist, list);
  parseState.exprItemSize += 4 * count;
  return {t, out + 1};
}

// "[" list "]" "<=>" pattern: a unification statement
Pos parseListUnificationStatement(Item* in, Item* out) {
  Pos list;
  {
    NestingGuard nested;
    list = parseImmediateList(skipLine(in + 1), out, 0);
  }
  if (list.in->code != it_compare3) reportError("\"<=>\" expected");
  return parseUnification(list.in, out, 0);
}

}  // namespace qel
