// The text of the items that the statement parsers write, for the
// resolved-stream dump: immediate lists with their layout, unification
// runs with their patterns, IF expressions, multiple assignments and
// STATIC lists.
#include <string>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"

namespace qel {

namespace {

// The value is either one of the small codes 0, 1, 2 and 4 or a pointer to an ObjectDef, so the
// codes must be sorted out before the cast.
std::string typeSuffix(intptr_t type) {
  switch (type) {
    case 0: return "";
    case 1: return ":CHAR";
    case 2: return ":INT";
    case 4: return ":LONG";
    default: return std::string(":") + reinterpret_cast<const ObjectDef*>(type)->name;
  }
}

// A pattern from its open item; p steps behind the close item.
std::string patternText(const Item*& p) {
  // The open item's code is the character itself. A '[' with sub 2 and value 4 starts the text
  // "[/2:LONG".
  std::string s(1, static_cast<char>(p->code));
  s += '/';
  s += std::to_string(p->sub);
  s += typeSuffix(p->value);
  ++p;
  while (p->code != ']' && p->code != '>' && p->code != it_end) {
    s += ' ';
    // The nested call already steps p behind its own close item, so the increment below must be
    // skipped or the following item would be lost.
    if (p->code == '[' || p->code == '<') {
      s += patternText(p);
      continue;
    }
    s += p->code == '*' || p->code == '|' ? std::string(1, static_cast<char>(p->code)) : resolvedItemText(*p);
    ++p;
  }
  // At it_end p stays where it is, so the enclosing levels stop there too instead of reading past
  // the run.
  if (p->code != it_end) {
    s += ' ';
    s += static_cast<char>(p++->code);
  }
  return s;
}

std::string immListText(const ImmediateList* l) {
  std::string s = l->isNew ? "NEW immlist[" : "immlist[";
  // Follows the links to the null at the end; the count field is not consulted.
  for (const ImmListNode* n = l->first; n; n = n->next) {
    if (n != l->first) s += ',';
    s += resolvedItemText(n->item);
  }
  s += "]";
  // An object type takes precedence over an element size, and an untyped list shows neither. With
  // esize 4 and ekind 2 the suffix is ":4f".
  if (l->object) {
    s += std::string(":") + l->object->name;
  } else if (!l->untyped) {
    s += ':';
    s += std::to_string(l->esize);
    if (l->ekind == 2) s += 'f';
  }
  s += '{';
  s += std::to_string(l->bytes);
  s += " bytes";
  // A NEW list has no place in the data buffer, so its offset would mean nothing.
  if (!l->isNew) s += " at " + std::to_string(l->dataOffset);
  return s + "}";
}

// Three signed 4-byte elements give "[list 3 x 4s, 12 bytes]".
std::string staticListText(const StaticList* l) {
  std::string s = "[list " + std::to_string(l->count) + " x ";
  if (l->object) {
    s += l->object->name;
  } else {
    s += std::to_string(l->esize);
    if (l->flags & typeFloat) s += "f";
    if (l->flags & typeSigned) s += "s";
  }
  if (l->untyped) s += " untyped";
  return s + ", " + std::to_string(l->bytes) + " bytes]";
}

}  // namespace

// Writes text only when it returns true.
bool statementItemText(const Item& item, std::string& text) {
  switch (item.code) {
    case it_immlist: text = immListText(itemRecord<ImmediateList>(item)); return true;
    case it_ifexp: text = "ifexp[" + runText(itemRecord<Item>(item)) + "]"; return true;
    case it_multiassign: {
      const Variable* v = itemRecord<Variable>(item);
      text = std::string("multiassign:") + (v && v->hln ? v->hln->name : "?");
      return true;
    }
    case it_unify: {
      // The run holds the matched value as one item, followed directly by the pattern's open item.
      // A variable y in a one-element pattern gives "unify[var:x <=> [/1 var:y ]]".
      const Item* p = itemRecord<Item>(item);
      text = "unify" + std::string(item.sub ? "/exp" : "") + "[" + resolvedItemText(*p) + " <=> ";
      ++p;
      text += patternText(p) + "]";
      return true;
    }
    case '[':
      // A '[' without a value is no STATIC list; the false return lets the caller print it by its
      // code name.
      if (!item.value) return false;
      text = staticListText(itemRecord<StaticList>(item));
      return true;
    default: return false;
  }
}

}  // namespace qel
