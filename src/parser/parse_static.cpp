// STATIC data and local labels. A STATIC names data that the code generator
// places where the statement stands: a string or a list of values with an
// optional element type; each name becomes a DataLabel that code addresses
// and indexes like an array. Local labels (".name") belong to the procedure
// being parsed, so procedures may reuse their names.
#include <cctype>

#include "lexer/lexer.h"
#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"
#include "support/estring.h"

namespace qel {

namespace {

// Element description taken from a list's type suffix. An esize of 0xff marks an object element,
// whose real size comes from the object record instead.
struct ListType {
  uint8_t esize;
  uint8_t flags;
};

// The element type behind ":" at t; an object type sets `object`.
ListType staticListType(Item* t, ObjectDef*& object) {
  // PTR is the one type here whose width depends on the options: it takes defaultVarSize, so OPT
  // E64 makes it 8. The object reference is written only in the label case, and a caller can tell
  // an object list by it being set.
  switch (t->code) {
    case kw_CHAR: return {1, 0};
    case kw_BYTE: return {1, typeSigned};
    case kw_WORD: return {2, 0};
    case kw_INT: return {2, typeSigned};
    case kw_ULONG: return {4, 0};
    case kw_LONG: return {4, typeSigned};
    case kw_PTR: return {static_cast<uint8_t>(options.defaultVarSize), typeSigned};
    case kw_FLOAT: return {4, typeFloat};
    case kw_DOUBLE: return {8, typeFloat};
    case kw_WIDE: return {8, typeSigned};
    case kw_REAL: return {8, typeFloat};
    case it_label: {
      HLN* name = itemHLN(*t);
      object = asObject(name->ident2);
      if (!object) reportError("unknown object", name->name);
      // parseStaticList divides by memberCount, so an object without members must stop here. An
      // object still open has no members table yet and is refused as well.
      if (!object->members || object->memberCount == 0) {
        reportError("STATIC object must have members", name->name);
      }
      return {0xff, 0};
    }
    default: reportError("unknown type for STATIC list");
  }
}

}  // namespace

// "[" element {"," element} "]" [":" type]
Pos parseStaticList(Item* in, Item* out) {
  ExpressionDepthGuard depth;  // nested lists recurse
  // The record goes out first, in the '[' item, and is filled in once the elements are counted. No
  // closing item is written: a reader of the items needs count to find the end. For [1,[2,3],4]
  // the items are '[' 1 '[' 2 3 4, with count 3 in the outer record and 2 in the inner.
  StaticList* list = newRecord<StaticList>();
  writeRecordItem(out++, '[', list);
  Item* t = skipLine(in + 1);
  int32_t count = 0;
  while (t->code != ']') {
    // Strings and labels pass through as they are; a label is not checked for a declaration here.
    if (t->code == it_string || t->code == it_label) {
      *out++ = Item{t->code, 0, t->value};
      ++t;
    } else if (t->code == '[') {
      // The inner list writes its items straight into the same output, has its own type suffix and
      // adds its own bytes to incbinSize. The outer list counts it as one element.
      Pos inner = parseStaticList(t, out);
      t = inner.in;
      out = inner.out;
    } else {
      ConstResult c = evalConstExpr(t);
      if (!c.next) reportError("value expected in STATIC list");
      writeItem(out++, IT_VALUE, 0, c.value);
      t = c.next;
    }
    ++count;
    // The loop tests for ']' again after a comma, so [1,2,] is accepted with count 2.
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code != ']') {
      reportError("syntax error in STATIC list");
    }
  }
  ++t;
  list->count = count;
  if (t->code == ':') {
    ListType type = staticListType(t + 1, list->object);
    list->esize = type.esize;
    list->flags = type.flags;
    t += 2;
  } else {
    list->untyped = -1;
    list->flags = typeSigned;
    list->esize = static_cast<uint8_t>(options.defaultVarSize);
  }
  int64_t bytes;
  if (list->object) {
    int32_t members = list->object->memberCount;
    // Values fill whole objects, so the number is rounded up: 5 values for an object of 2 members
    // make (5 + 1) / 2 = 3 objects, and at 8 bytes each the list takes 24.
    int64_t objects = (count + members - 1) / members;
    bytes = objects * list->object->size;
  } else {
    bytes = static_cast<int64_t>(list->esize) * count;
  }
  // Compared by subtraction in 64 bits, so neither a huge list nor the running total can wrap the
  // 32-bit incbinSize.
  if (bytes > INT32_MAX - parseState.incbinSize) reportError("STATIC list too large");
  list->bytes = static_cast<uint32_t>(bytes);
  parseState.incbinSize += static_cast<int32_t>(bytes);
  return {t, out};
}

// STATIC name "=" ('string' | list) {"," name "=" ...}
Pos parseSTATIC(Item* in, Item* out, bool exported) {
  writeItem(out++, kw_STATIC);
  Item* t = in;
  do {
    // Steps over the STATIC keyword on the first pass and over the comma on later ones. The
    // keyword's token may already be overwritten by the output, so it is not read again.
    t = skipLine(t + 1);
    if (t->code != it_label) reportError("label for STATIC expected");
    HLN* name = itemHLN(*t);
    if (name->name[0] != '_' && !std::islower(static_cast<unsigned char>(name->name[0]))) {
      reportError("STATIC lexical", name->name);
    }
    if (name->ident1) reportError("double declaration of label", name->name);
    DataLabel* label = newRecord<DataLabel>();
    label->subKind = 3;
    label->name = name->name;
    label->exported = exported ? 1 : 0;
    // Claims the name before its data is parsed, so a repeat is refused even within the same
    // statement.
    name->ident1 = label;
    enterNamedLabel(label);
    writeItem(out++, it_label, 0, reinterpret_cast<intptr_t>(name));
    ++t;
    if (t->code != '=') reportError("\"=\" expected");
    ++t;
    if (t->code == it_string) {
      *out++ = *t;
      int32_t length = stringOf(*t)->length;
      label->type.esize = 1;
      label->type.flags = 0;
      // One byte more than the text: 'abc' gives 4.
      label->dataSize = static_cast<uint32_t>(length) + 1;
      parseState.incbinSize += length;
      ++t;
    } else if (t->code == '[') {
      StaticList* list = nullptr;
      // parseStaticList returns positions only, so the place of its first item is kept to fetch
      // the list record from it afterwards.
      Item* listItem = out;
      Pos p = parseStaticList(t, out);
      list = itemRecord<StaticList>(*listItem);
      label->type.esize = list->esize;
      label->type.flags = list->flags;
      label->type.object = list->object;
      label->dataSize = list->bytes;
      t = p.in;
      out = p.out;
    } else {
      reportError("string or list expected for STATIC");
    }
  } while (t->code == ',');
  return {t, out};
}

// Finds the current procedure's label of this name or creates it, so a jump ahead of the
// definition and the definition itself share one record. A new label has no node.ident1; only
// parseLocalLabelDefinition sets that.
LocalLabel* getLocalLabel(const char* name) {
  Procedure* proc = reportState.currentProc;
  if (!proc) reportError("local label scope", name);
  for (LocalLabel* l = proc->localLabels; l; l = l->nextLocal) {
    if (l->name == name) return l;
  }
  LocalLabel* l = newRecord<LocalLabel>();
  l->subKind = 0;
  l->name = name;
  l->node.name = name;
  l->next = codeState.labelList;
  codeState.labelList = l;
  l->nextLocal = proc->localLabels;
  proc->localLabels = l;
  return l;
}

// "." name ":" [statement]
Pos parseLocalLabelDefinition(Item* in, Item* out) {
  Item* t = in + 1;
  if (t->code != it_label) reportError("label expected");
  if (t[1].code != ':') reportError("\":\" expected");
  LocalLabel* label = getLocalLabel(itemName(*t));
  // A set ident1 means defined, not merely mentioned, so an earlier reference passes and a second
  // definition in the same procedure is refused.
  if (label->node.ident1) reportError("double declaration of local label", label->name);
  label->node.ident1 = label;
  // The label's own node stands in for an identifier table entry, which lets the item take the
  // same form as that of a global label.
  writeItem(out++, it_label, 0, reinterpret_cast<intptr_t>(&label->node));
  t += 2;
  if (t->code != it_end) return parseCallStatement(t, out);
  return {t, out};
}

}  // namespace qel
