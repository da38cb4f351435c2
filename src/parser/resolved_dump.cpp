// The resolved item stream as text: every item in a short form, and the
// blocks and records that items point to shown with their contents, so
// that tests and developers compare streams as text.
#include <bit>
#include <cstdio>
#include <string>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "lexer/item_dump.h"
#include "lexer/lexer.h"
#include "support/estring.h"

namespace qel {

namespace {

// Keywords and punctuation as the tokeniser names them.
std::string codeName(uint8_t code) { return itemCodeName(code); }

// Narrows to the low 32 bits first, so a value that sits zero-extended in a 64-bit intptr_t still
// prints signed: 0xFFFFFFFF gives "-1".
std::string number(intptr_t v) { return std::to_string(static_cast<int32_t>(v)); }

// The value holds the bit pattern of a 32-bit float, so it is reinterpreted rather than converted:
// 0x3F800000 prints as "1". With %g, floats that differ only beyond six significant digits print
// alike.
std::string floatText(intptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::bit_cast<float>(static_cast<int32_t>(v))));
  return buf;
}

// Calls back into resolvedItemText, so an argument that is itself a call prints its own arguments
// nested. No arguments give "()".
std::string argsText(const CallBlock* block) {
  std::string s = "(";
  for (uint32_t i = 0; i < block->argCount; ++i) {
    if (i) s += ',';
    s += resolvedItemText(block->args()[i]);
  }
  return s + ")";
}

// A null variable and one without a name record both give "?", so callers pass their pointer
// unchecked.
const char* varName(const Variable* v) { return v && v->hln ? v->hln->name : "?"; }

}  // namespace

std::string resolvedItemText(const Item& item) {
  switch (item.code) {
    case it_line: return "line:" + number(item.value);
    case IT_VALUE: return item.sub ? "float:" + floatText(item.value) : "value:" + number(item.value);
    case it_string:
      // The value is tested before stringOf reads it; a null value and an empty string therefore
      // print the same, as empty quotes.
      return "string:'" + (item.value ? std::string(stringOf(item)->view()) : "") + "'";
    case it_newlist:
      return "newlist:'" + (item.value ? std::string(stringOf(item)->view()) : "") + "'";
    case it_label: return std::string("label:") + (item.value ? itemName(item) : "?");
    case it_labeladdr: return std::string("labeladdr:") + (item.value ? itemName(item) : "?");
    case it_var: return std::string("var:") + varName(itemRecord<Variable>(item));
    case it_varaddr: return std::string("varaddr:") + varName(itemRecord<Variable>(item));
    case it_member: {
      const MemberDef* m = itemRecord<MemberDef>(item);
      return std::string("member:") + (m && m->name ? m->name.get() : "?");
    }
    case it_proc: {
      // There is no "?" fallback here as there is for variables and members: the item must point
      // to a procedure that has a name.
      const Procedure* p = itemRecord<Procedure>(item);
      return std::string("proc:") + p->name.get();
    }
    case it_procfunc: {
      const CallBlock* b = itemRecord<CallBlock>(item);
      // The item code decides which field of callee is read, here and in the next three call
      // forms, so code and block must agree.
      return std::string("procfunc:") + b->callee.procName->name + argsText(b);
    }
    case it_intfunc: {
      const CallBlock* b = itemRecord<CallBlock>(item);
      return std::string("intfunc:") + b->callee.builtin->name.get() + argsText(b);
    }
    case it_libfunc: {
      const CallBlock* b = itemRecord<CallBlock>(item);
      return std::string("libfunc:") + b->callee.libFunction->name + "@" + varName(b->libBase) +
             argsText(b);
    }
    case it_varfunc: {
      const CallBlock* b = itemRecord<CallBlock>(item);
      return std::string("varfunc:") + varName(b->callee.variable) + argsText(b);
    }
    case kw_INCBIN:
      return "INCBIN:'" + std::string(itemRecord<IncbinFile>(item)->path->view()) + "':" +
             std::to_string(itemRecord<IncbinFile>(item)->size);
    // The value is the start of a run closed by it_end; runText finds that end itself.
    case it_exprlist: return "exprlist[" + runText(itemRecord<Item>(item)) + "]";
    case it_labelobj: return "labelobj[" + runText(itemRecord<Item>(item)) + "]";
    case it_substat: return "substat[" + runText(itemRecord<Item>(item)) + "]";
    case it_varexp: {
      const VarExpBlock* b = itemRecord<VarExpBlock>(item);
      std::string s = "varexp{";
      if (b->mode) s += codeName(b->mode) + " ";
      s += varName(b->variable);
      const Item* items = b->items();
      // Declared outside the loop because the assignment part below goes on from where the loop
      // stopped.
      size_t i = 0;
      // Without an assignment operator this prints up to it_end. With one it stops at valueIndex:
      // if that is 2, items 0 and 1 come before the operator and item 2 behind it.
      for (; items[i].code != it_end && (!b->assignOp || i < b->valueIndex); ++i) {
        s += ' ' + resolvedItemText(items[i]);
      }
      if (b->assignOp) {
        s += ' ';
        s += b->assignOp == it_assign ? ":=" : codeName(b->assignOp) + "=";
        // One item is printed as the assigned value, and none if the run already ended.
        if (items[i].code != it_end) s += ' ' + resolvedItemText(items[i]);
      }
      return s + "}";
    }
    default: {
      // The statement parsers' items get their turn first; a false return leaves the plain code
      // name below.
      if (std::string t; statementItemText(item, t)) return t;
      std::string s = codeName(item.code);
      // For codes below 0x9b the sub byte is left out, so items that differ only there give the
      // same text.
      if (item.code >= 0x9b && item.sub) s += "/" + std::to_string(item.sub);
      return s;
    }
  }
}

// The run must contain an it_end, since nothing else stops the search. A run that starts with
// it_end gives an empty string.
std::string runText(const Item* run) {
  const Item* end = run;
  while (end->code != it_end) ++end;
  return resolvedText(run, end);
}

// Takes the half-open range from first up to end and does not look for it_end, so part of a run
// can be printed too.
std::string resolvedText(const Item* first, const Item* end) {
  std::string s;
  for (const Item* p = first; p < end; ++p) {
    if (p != first) s += ' ';
    s += resolvedItemText(*p);
  }
  return s;
}

}  // namespace qel
