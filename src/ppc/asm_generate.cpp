// ppc.doAsm: matches the resolved operands of an inline PowerPC statement
// against its mnemonic's pattern, fills the operand fields and runs the
// handler, which emits the instruction.
#include "lexer/item.h"
#include "parser/records.h"
#include "ppc/inline_asm.h"
#include "ppc/ppc.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

void callAsmHandlerPpc(AsmHandler handler) { handler(); }

namespace {

struct AsmMatch {
  const AsmEntry* entry;
  intptr_t fields[5] = {};
  int count = 0;  // fields filled

  [[noreturn]] void fail(const char* msg) const { reportError(msg, entry->name); }
  // Room for n more fields, else the statement has too many operands.
  void need(int n) const {
    if (count + n > entry->desc.count) fail("wrong # of operands for instruction");
  }
  int kind(int i) const { return entry->desc.kinds[count + i]; }
  void put(intptr_t v) { fields[count++] = v; }
};

bool endsOperands(const Item* t) { return t->code == it_end || t->code == it_line || t->code == kw_BUT; }

uint32_t registerCode(const Item& item) { return itemRecord<AsmRegister>(item)->code; }

// A register variable (integer or float), not one in memory.
bool inRegister(const Variable* v) { return v->operandKind == codeState.kindDREG || v->operandKind == codeState.kindFREG; }

const Item* displacement(const Item* t, AsmMatch& m) {
  const Item& value = t[0];
  const Item& base = t[2];
  m.need(2);
  if (base.code != it_register) m.fail("register expected for instruction");
  uint32_t code = registerCode(base);
  if (static_cast<uint32_t>(m.kind(0)) != asmRegisterType(code)) m.fail("wrong operand type for instruction");
  if (m.kind(1) != asmNumber) m.fail("wrong type of operand for instruction");
  if (t[3].code != ')') m.fail("\")\" expected for instruction");
  m.put(asmRegisterNumber(code));
  m.put(static_cast<int32_t>(value.value));
  return t + 4;
}

void variable(const Variable* v, AsmMatch& m) {
  m.need(1);
  if (inRegister(v)) {
    // The register file of the variable must be the one the field wants.
    if (m.kind(0) != v->operandKind) m.fail("wrong type of operand for instruction");
    m.put(v->operand);
    return;
  }
  if (m.kind(0) != asmGPR) m.fail("wrong type of operand for instruction");
  m.need(2);
  if (m.kind(1) != asmNumber) m.fail("wrong type of operand for instruction");
  if (v->moduleGlobal) {
    // Its offset is fixed only when the module is linked.
    m.put(-1);
    m.put(reinterpret_cast<intptr_t>(v));
    return;
  }
  m.put(v->isLocal ? v->baseRegister : codeState.regGlobals);
  m.put(v->offset);
}

void label(const Item& item, AsmMatch& m) {
  HLN* node = itemRecord<HLN>(item);
  IdentRecord* r = node->ident1;
  if (!r || r->kind != kindLabel) reportError("unknown identifier", node->name);
  auto* l = static_cast<LabelRecord*>(r);
  l->used = 1;
  m.need(1);
  if (m.kind(0) != asmLabel) reportError("wrong type of label operand", node->name);
  m.put(reinterpret_cast<intptr_t>(static_cast<Label*>(l)));
}

// "." member "(" base [":" object] ")"
const Item* memberOffset(const Item* t, AsmMatch& m) {
  const HLN* member = itemRecord<HLN>(t[1]);
  if (t[2].code != '(') reportError("\"(\" expected");
  const Item& base = t[3];
  int32_t reg;
  const ObjectDef* object = nullptr;
  if (base.code == it_var) {
    const Variable* v = itemRecord<Variable>(base);
    if (v->operandKind != codeState.kindDREG) reportError("register expected");
    reg = static_cast<int32_t>(v->operand);
    object = v->type.object;
  } else if (base.code == it_register && asmRegisterType(registerCode(base)) == asmGPR) {
    reg = static_cast<int32_t>(asmRegisterNumber(registerCode(base)));
  } else {
    reportError("register expected");
  }
  t += 4;
  if (t->code == ':') {
    if (t[1].code != it_object) reportError("object expected");
    object = itemRecord<ObjectDef>(t[1]);
    t += 2;
  }
  if (!object) reportError("object expected");
  const MemberDef* md = findMember(object, member->name);
  if (!md) reportError("unknown member", member->name);
  m.need(2);
  if (m.kind(0) != asmGPR || m.kind(1) != asmNumber) reportError("wrong type of operand");
  if (t->code != ')') reportError("\")\" expected");
  m.put(reg);
  m.put(md->offset);
  return t + 1;
}

const Item* operand(const Item* t, AsmMatch& m) {
  switch (t->code) {
    case it_register: {
      uint32_t code = registerCode(*t);
      m.need(1);
      if (static_cast<uint32_t>(m.kind(0)) != asmRegisterType(code)) m.fail("wrong type of operand for instruction");
      m.put(asmRegisterNumber(code));
      return t + 1;
    }
    case IT_VALUE:
      if (t[1].code == '(') return displacement(t, m);
      m.need(1);
      if (m.kind(0) != asmNumber) m.fail("wrong type of operand for instruction");
      m.put(static_cast<int32_t>(t->value));
      return t + 1;
    case it_var: variable(itemRecord<Variable>(*t), m); return t + 1;
    case it_label: label(*t, m); return t + 1;
    case '.': return memberOffset(t, m);
    default: m.fail("operand syntax for instruction");
  }
}

// The mnemonics that reach a module global through a variable reference.
bool takesModuleGlobal(const AsmEntry* e) {
  std::string_view n = e->name;
  return n == "ADDI" || n == "LWZ" || n == "STW";
}

}  // namespace

Item* ppc::doAsm(Item* n) {
  AsmMatch m{itemRecord<AsmEntry>(*n)};
  if (n->sub != 0 && n->sub != '.') m.fail("syntax for instruction");
  int32_t dot = n->sub == '.' ? 1 : 0;
  const Item* t = n + 1;
  if (!endsOperands(t)) {
    for (;;) {
      int before = m.count;
      t = operand(t, m);
      // Only variables produce the module-global mark, and only ADDI, LWZ
      // and STW know how to emit it.
      if (m.count - before == 2 && m.fields[before] == -1 && t[-1].code == it_var && !takesModuleGlobal(m.entry)) {
        m.fail("wrong type of operand for instruction");
      }
      if (t->code == ',') {
        ++t;
        if (t->code == it_line) ++t;
        continue;
      }
      if (endsOperands(t)) break;
      m.fail("operand syntax for instruction");
    }
  }
  if (m.count != m.entry->desc.count) m.fail("wrong # of operands for instruction");
  if (!dot && m.entry->desc.dotMode == dotRequired) m.fail("\".\" required for instruction");
  if (dot && m.entry->desc.dotMode == dotForbidden) m.fail("\".\" not allowed for instruction");
  // The fields live only as long as this statement, even when an emitter
  // reports an error.
  struct OperandScope {
    explicit OperandScope(intptr_t* fields) { codeState.asmOperands = fields; }
    ~OperandScope() { codeState.asmOperands = nullptr; }
  } scope(m.fields);
  codeState.asmDotFlag = dot;
  callAsmHandlerPpc(m.entry->desc.handler);
  return const_cast<Item*>(t);
}

}  // namespace qel
