// The parse-time half of the inline 68k assembler: every operand behind a
// mnemonic is checked and rewritten, in the statement's own item buffer,
// into the few canonical forms that code generation reads back. What the
// parser can settle is settled here (immediates, register masks and pairs,
// member and library offsets, local labels); labels and variables stay
// references, since their addresses are known only at code generation.
#include <cstring>

#include "m68k/m68k.h"
#include "parser/statement_records.h"
#include "support/reports.h"

namespace qel {

namespace {

constexpr uint32_t kDataRegister = 2;
constexpr uint32_t kAddressRegister = 3;

// The longest canonical form: value, '(', base, index, scale, ')'.
constexpr int kMaxOperandItems = 6;

// One operand's canonical items, gathered before any is written: the
// output may lie on input items the operand still has to read.
struct Canonical {
  Item items[kMaxOperandItems];
  int count = 0;
  void add(uint8_t code, uint8_t sub = 0, intptr_t value = 0) { items[count++] = Item{code, sub, value}; }
  void add(const Item& item) { items[count++] = item; }
};

HLN* itemHLN(const Item& item) { return itemRecord<HLN>(item); }
const char* itemName(const Item& item) { return itemHLN(item)->name; }

AsmRegister* registerOf(const Item& item) { return itemRecord<AsmRegister>(item); }
uint32_t typeOf(const Item& item) { return asmRegisterType(registerOf(item)->code); }
uint32_t numberOf(const Item& item) { return asmRegisterNumber(registerOf(item)->code); }

// The register is touched by inline code, whatever the form that names it.
void markUsed(AsmRegister* r) { r->code = (r->code & 0xFFFF0000u) | 1u; }
void markUsed(const Item& item) { markUsed(registerOf(item)); }

// A register list bit: D0 is bit 15, D7 bit 8, A0 bit 7, A7 bit 0.
uint32_t listBit(uint32_t type, uint32_t number) { return 1u << (type == kDataRegister ? 15 - number : 7 - number); }

// D0-D3/A0/A5: the mask of a predecrement MOVEM.
Item* parseRegisterList(Item* in, Canonical& c) {
  uint32_t mask = 0;
  for (;;) {
    if (in->code != it_register) reportError("register expected");
    markUsed(*in);
    const uint32_t type = typeOf(*in);
    if (type != kDataRegister && type != kAddressRegister) reportError("wrong type of register");
    mask |= listBit(type, numberOf(*in));
    if (in[1].code == '-') {
      const Item& last = in[2];
      if (last.code != it_register) reportError("register expected");
      if (typeOf(last) != type) reportError("wrong type of register");
      markUsed(last);
      // The closing register sets its own bit on the next round. Those in
      // between are moved as much as the named ones, so they are marked.
      for (uint32_t n = numberOf(*in) + 1; n < numberOf(last); ++n) {
        mask |= listBit(type, n);
        markUsed(&m68kRegisters()[(type == kDataRegister ? 0 : 8) + n]);
      }
    }
    ++in;
    if (in->code != '/' && in->code != '-') break;
    ++in;
  }
  c.add('#');
  c.add(IT_VALUE, 0, static_cast<int32_t>(mask));
  return in;
}

// Dh:Dl, the register pair of the 32-bit multiply and divide forms.
Item* parseRegisterPair(Item* in, Canonical& c) {
  if (typeOf(*in) != kDataRegister) reportError("wrong type of register");
  // The high register is written by the instruction as much as the low one.
  markUsed(*in);
  const Item& low = in[2];
  if (low.code != it_register) reportError("register expected");
  markUsed(low);
  if (typeOf(low) != kDataRegister) reportError("wrong type of register");
  c.add('#');
  c.add(IT_VALUE, 0, static_cast<int32_t>(numberOf(*in) << 3 | numberOf(low)));
  return in + 3;
}

Item* parseRegisterOperand(Item* in, Canonical& c) {
  if (in[1].code == '/' || in[1].code == '-') return parseRegisterList(in, c);
  if (in[1].code == ':') return parseRegisterPair(in, c);
  markUsed(*in);
  c.add(*in);
  return in + 1;
}

// .member(An:object) or .label
Item* parseDotOperand(Item* in, Canonical& c) {
  const Item& name = in[1];
  if (name.code != it_label) reportError("operand syntax");
  if (in[2].code != '(') {
    LocalLabel* label = getLocalLabel(itemName(name));
    c.add(it_label, 0, reinterpret_cast<intptr_t>(&label->node));
    return in + 2;
  }
  const Item& base = in[3];
  if (base.code != it_register) reportError("address register expected");
  markUsed(base);
  if (typeOf(base) != kAddressRegister) reportError("address register expected");
  if (in[4].code != ':') reportError("\":\" expected");
  const Item& objectName = in[5];
  if (objectName.code != it_label) reportError("object name expected");
  IdentRecord* meaning = itemHLN(objectName)->ident2;
  if (!meaning) reportError("unknown object", itemName(objectName));
  if (meaning->kind != kindObject) reportError("object expected", itemName(objectName));
  ObjectDef* object = static_cast<ObjectDef*>(meaning);
  MemberDef* member = findMember(object, itemName(name));
  if (!member) reportError("unknown member", itemName(name));
  if (in[6].code != ')') reportError("\")\" expected");
  c.add(IT_VALUE, 0, member->offset);
  c.add('(');
  c.add(base);
  c.add(')');
  return in + 7;
}

// label, or label(PC): the PC-relative form is the only one a label has.
Item* parseLabelReference(Item* in, Canonical& c) {
  c.add(*in);
  if (in[1].code != '(') return in + 1;
  const Item& pc = in[2];
  if (pc.code != it_label || std::strcmp(itemName(pc), "PC") != 0) reportError("operand syntax");
  if (in[3].code != ')') reportError("\")\" expected");
  return in + 4;
}

// var, var.L, var.W, var.B, var.S, var.D
Item* parseVariableOperand(Item* in, Variable* var, Canonical& c) {
  uint8_t size = 0;
  Item* next = in + 1;
  if (next->code == '.') {
    const Item& letter = next[1];
    if (letter.code != it_label) reportError("variable size syntax");
    const char* text = itemName(letter);
    static constexpr struct {
      const char* letter;
      uint8_t size;
    } sizes[] = {{"L", 4}, {"W", 2}, {"B", 1}, {"S", 4}, {"D", 8}};
    for (const auto& s : sizes) {
      if (std::strcmp(text, s.letter) == 0) size = s.size;
    }
    if (size == 0) reportError("variable size syntax");
    next += 2;
  }
  // Inline code reads and writes the variable behind the allocator's back.
  var->weight = 1;
  var->cacheable = 0;
  c.add(it_var, size, reinterpret_cast<intptr_t>(var));
  return next;
}

Item* parseNameOperand(Item* in, Canonical& c) {
  IdentRecord* meaning = itemHLN(*in)->ident1;
  if (!meaning || meaning->kind == kindLabel) return parseLabelReference(in, c);
  if (meaning->kind == kindVariable) return parseVariableOperand(in, static_cast<Variable*>(meaning), c);
  reportInternalError(" g_ops68k, it_label ?", itemName(*in));
}

// [-][d|libfunc] ( An ) [+]  or  [-][d|libfunc] ( An , Dx[.s] [*scale] )
Item* parseAddressOperand(Item* in, Canonical& c) {
  bool negative = false;
  int32_t displacement = 0;
  if (in->code == '-') {
    negative = true;
    ++in;
  }
  if (in->code == IT_VALUE) {
    displacement = static_cast<int32_t>(in->value);
    ++in;
  } else if (in->code == it_libfunc) {
    displacement = itemRecord<LibFunction>(*in)->offset;
    ++in;
  }
  if (in->code != '(') reportError("\"(\" expected");
  const Item& base = in[1];
  if (base.code != it_register || typeOf(base) != kAddressRegister) reportError("address register expected");
  markUsed(base);
  in += 2;
  // Unsigned negation: -(-2^31) stays what the 32-bit field holds.
  const int32_t signedDisplacement =
      negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(displacement)) : displacement;
  if (in->code == ')') {
    ++in;
    if (displacement == 0 && !negative) {
      c.add('(');
      c.add(base);
      c.add(')');
      if (in->code == '+') {
        c.add('+');
        ++in;
      }
    } else if (displacement == 0) {
      c.add('-');
      c.add('(');
      c.add(base);
      c.add(')');
    } else {
      c.add(IT_VALUE, 0, signedDisplacement);
      c.add('(');
      c.add(base);
      c.add(')');
    }
    return in;
  }
  if (in->code != ',') reportError("operand syntax");
  c.add(IT_VALUE, 0, signedDisplacement);
  c.add('(');
  c.add(base);
  const Item& index = in[1];
  if (index.code != it_register || typeOf(index) != kDataRegister) reportError("data register expected");
  markUsed(index);
  c.add(index);
  in += 2;
  if (in->code == '*') {
    const Item& scale = in[1];
    if (scale.code != IT_VALUE) reportError("scale value expected");
    if (scale.value != 1 && scale.value != 2 && scale.value != 4 && scale.value != 8) {
      reportError("ilegal scale value");
    }
    c.add(IT_VALUE, 0, scale.value);
    in += 2;
  }
  if (in->code != ')') reportError("\")\" expected");
  c.add(')');
  return in + 1;
}

Item* parseOperand(Item* in, Canonical& c) {
  switch (in->code) {
    case '#': {
      ConstResult r = evalConstExpr(in + 1);
      if (!r.next) reportError("constant expression expected");
      c.add('#');
      c.add(IT_VALUE, 0, r.value);
      return r.next;
    }
    case it_register: return parseRegisterOperand(in, c);
    case '.': return parseDotOperand(in, c);
    case it_label: return parseNameOperand(in, c);
    default: return parseAddressOperand(in, c);
  }
}

}  // namespace

Pos g_ops68k(Item* in, Item* out) {
  for (;;) {
    if (in->code == it_end) return {in, out};
    Canonical c;
    in = parseOperand(in, c);
    for (int i = 0; i < c.count; ++i) *out++ = c.items[i];
    if (in->code != ',') return {in, out};
    *out++ = Item{',', 0, 0};
    ++in;
  }
}

void installAsm68kParser() { parserHooks.parseAsm68k = g_ops68k; }

}  // namespace qel
