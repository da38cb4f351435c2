// Decoding items for people: the dump tool and the tests read the stream
// through these, so a change of layout shows up as a change of text.
#include "lexer/item_dump.h"

#include <cstdio>
#include <cstring>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "support/estring.h"

namespace qel {

namespace {

// Turns items into readable text in layers: a code becomes a name, `itemText` adds the decoded
// value where the code gives it a known form, and the two range functions string those texts
// together, on one line or one row per item. Items are read from the shared item buffer by index,
// so a range must lie inside it, and nothing here writes to it. This switch is the first step of
// naming a code; nullptr passes the code on to the keyword table.
const char* fixedCodeName(uint8_t code) {
  switch (code) {
    case it_end: return "end";
    case it_line: return "line";
    case it_label: return "label";
    case IT_VALUE: return "value";
    case it_string: return "string";
    case it_register: return "register";
    case it_asm: return "asm";
    case it_intfunc: return "intfunc";
    case it_libfunc: return "libfunc";
    case it_procfunc: return "procfunc";
    case it_immlist: return "immlist";
    case it_varexp: return "varexp";
    case it_exprlist: return "exprlist";
    case it_substat: return "substat";
    case it_proc: return "proc";
    case it_varfunc: return "varfunc";
    case it_object: return "object";
    case it_var: return "var";
    case it_ifexp: return "ifexp";
    case it_unify: return "unify";
    case it_newlist: return "newlist";
    case it_multiassign: return "multiassign";
    case it_labeladdr: return "labeladdr";
    case it_varaddr: return "varaddr";
    case it_member: return "member";
    case it_labelobj: return "labelobj";
    case it_compare3: return "<=>";
    case it_assign: return ":=";
    case it_notequal: return "<>";
    case it_greaterEq: return ">=";
    case it_lessEq: return "<=";
    case it_coloncolon: return "::";
    case it_plusplus: return "++";
    case it_minusminus: return "--";
    case it_opassign: return "opassign";
    case it_shl: return "<<";
    case it_asr: return ">>";
    case kw_Not: return "~";
    default: return nullptr;
  }
}

// The loop variable is unsigned so that bytes from 0x80 up reach the hex branch as two digits
// instead of being sign-extended. Backslashes are escaped too, which keeps a real line feed (\n)
// distinct from a backslash followed by n (\\n).
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "'";
}

// Prints the record's kind and not its address, so the text doesn't vary with where records are
// allocated. A nonzero value must point to an `IdentRecord`.
std::string recordText(intptr_t value) {
  if (!value) return "none";
  const auto* rec = reinterpret_cast<const IdentRecord*>(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "kind %d", static_cast<int>(rec->kind));
  return buf;
}

}  // namespace

// The order matters: `kw_Not` is also in the keyword table as "Not", but the fixed name "~" wins.
// Unnamed codes from 0x21 to 0x7e print as their character, the rest in hex, so a blank shows as
// "0x20".
std::string itemCodeName(uint8_t code) {
  if (const char* name = fixedCodeName(code)) return name;
  if (const char* kw = keywordName(code)) return kw;
  if (code >= 0x21 && code < 0x7f) return std::string(1, static_cast<char>(code));
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", code);
  return buf;
}

std::string itemText(const Item& item) {
  char buf[64];
  switch (item.code) {
    case it_line:
      return "line:" + std::to_string(static_cast<int32_t>(item.value));
    case it_label:
      return std::string("label:") + itemRecord<const HLN>(item)->name;
    case IT_VALUE:
      // Sub 1 marks a float whose bit pattern sits in the low 32 bits: 0x3fc00000 prints as
      // "float:1.5". Nine significant digits tell any two single-precision values apart.
      if (item.sub == 1) {
        float f;
        const uint32_t bits = static_cast<uint32_t>(item.value);
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(buf, sizeof buf, "float:%.9g", static_cast<double>(f));
        return buf;
      }
      // The narrowing makes the number signed: 0xffffffff prints as -1.
      return "value:" + std::to_string(static_cast<int32_t>(item.value));
    case it_string:
      return "string:" + quoted(std::string(stringOf(item)->view()));
    case it_opassign:
      // The value holds the code of the operator that "=" was merged into.
      return "opassign:" + itemCodeName(static_cast<uint8_t>(item.value));
    case it_register:
    case it_asm: {
      std::string s = itemCodeName(item.code);
      // A sub that is itself "." adds one dot, not two.
      if (item.sub) s += item.sub == '.' ? std::string(".") : std::string(".") + static_cast<char>(item.sub);
      return s + "(" + recordText(item.value) + ")";
    }
    case it_intfunc:
    case it_libfunc:
      return itemCodeName(item.code) + "(" + recordText(item.value) + ")";
    // The value is not printed here, so items differing only in value look the same.
    default: {
      std::string s = itemCodeName(item.code);
      if (item.sub) {
        s += '/';
        s += std::to_string(item.sub);
      }
      return s;
    }
  }
}

std::string itemStreamText(size_t first, size_t end) {
  std::string out;
  for (size_t i = first; i < end; ++i) {
    if (i != first) out += ' ';
    out += itemText(itemAt(i));
  }
  return out;
}

std::string dumpItems(size_t first, size_t end, std::string (*text)(const Item&)) {
  std::string out;
  for (size_t i = first; i < end; ++i) {
    const Item& item = itemAt(i);
    char buf[96];
    // The offset counts 10-byte items, not their size in memory: index 3 shows as 30.
    std::snprintf(buf, sizeof buf, "%8zu  %-10s sub=%-3u ", i * itemSize, itemCodeName(item.code).c_str(),
                  item.sub);
    out += buf;
    out += text ? text(item) : itemText(item);
    out += '\n';
  }
  return out;
}

}  // namespace qel
