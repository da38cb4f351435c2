// m68amiga.doAsm: compiles one inline 68k statement. The operands, left in
// their canonical item forms by the parse-time step, are sorted into
// operand kinds with their fields; the mnemonic's tree for the size letter
// says whether the kinds are accepted; the handler emits the instruction.
#include "codegen/core.h"
#include "codegen/codegen_interface.h"
#include "lexer/item.h"
#include "m68k/asm_handlers.h"
#include "m68k/backend.h"
#include "m68k/m68k.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

constexpr int kAsmFieldCapacity = 20;
constexpr uint32_t kDataRegisterType = 2;

struct Fields {
  intptr_t v[kAsmFieldCapacity] = {};
  int count = 0;
  void add(intptr_t x) {
    if (count < kAsmFieldCapacity) v[count++] = x;
  }
};

uint32_t registerNumber(const Item& item) { return asmRegisterNumber(itemRecord<AsmRegister>(item)->code); }

struct Parsed {
  const Item* next;  // null: no operand form starts here
  uint32_t kind;
};

// A variable: in a data register, reached through a reference the linker
// completes, or at a known offset from its base register (a suffix .W or
// .B reaches the low-order part of the big-endian long).
uint32_t variableOperand(const Item& item, Fields& f) {
  auto* v = itemRecord<Variable>(item);
  if (v->operandKind == codeState.kindDREG) {
    f.add(v->operand);
    return asm68Dn;
  }
  const int32_t base = v->isLocal ? v->baseRegister : codeState.regGlobals;
  if (v->moduleGlobal) {
    f.add(base);
    f.add(reinterpret_cast<intptr_t>(v));
    return asm68Var;
  }
  f.add(base);
  f.add(v->offset + (item.sub ? 4 - item.sub : 0));
  return asm68Disp;
}

Parsed parseAsmOperand68k(const Item* t, Fields& f) {
  switch (t->code) {
    case '#': f.add(static_cast<int32_t>(t[1].value)); return {t + 2, asm68Imm};
    case '-': f.add(registerNumber(t[2])); return {t + 4, asm68Dec};
    case '(':
      f.add(registerNumber(t[1]));
      if (t[3].code == '+') return {t + 4, asm68Inc};
      return {t + 3, asm68Ind};
    case IT_VALUE: {
      const intptr_t d = static_cast<int32_t>(t->value);
      f.add(registerNumber(t[2]));
      if (t[3].code != it_register) {
        f.add(d);
        return {t + 4, asm68Disp};
      }
      const Item& index = t[3];
      if (index.sub != 0 && index.sub != 'L') reportError("wrong size of value");
      f.add(registerNumber(index));
      const Item* u = t + 4;
      if (u->code == IT_VALUE) {
        f.add(static_cast<int32_t>(u->value));
        ++u;
      } else {
        f.add(1);
      }
      f.add(d);
      return {u + 1, asm68Idx};
    }
    case it_register: {
      const auto* r = itemRecord<AsmRegister>(*t);
      f.add(asmRegisterNumber(r->code));
      return {t + 1, asmRegisterType(r->code) == kDataRegisterType ? uint32_t{asm68Dn} : uint32_t{asm68An}};
    }
    case it_var: return {t + 1, variableOperand(*t, f)};
    case it_label: {
      HLN* node = itemRecord<HLN>(*t);
      IdentRecord* r = node->ident1;
      // A name declared later as something else than a label or procedure
      // is no branch target either.
      if (!r || r->kind != kindLabel) reportError("unknown identifier", node->name);
      static_cast<LabelRecord*>(r)->used = 1;
      f.add(reinterpret_cast<intptr_t>(r));
      return {t + 1, asm68Label};
    }
    default: return {nullptr, 0};
  }
}

int32_t treeIndex(uint8_t letter, int32_t defaultSize) {
  switch (letter) {
    case 0: return defaultSize;
    case 'L': return asmSizeL;
    case 'W': return asmSizeW;
    case 'B': return asmSizeB;
    case 'S': return asmSizeS;
    case 'D': return asmSizeD;
    default: reportInternalError(" illegal size");
  }
}

}  // namespace

Item* m68amiga::doAsm(Item* n) {
  const auto* entry = itemRecord<AsmEntry68k>(*n);
  const AsmSizeTable& table = *entry->descriptor;
  const int32_t index = treeIndex(n->sub, table.defaultSize);
  const AsmTree68k* tree = table.trees[index];
  if (!tree) reportError("illegal size for instruction", entry->name);
  // Size codes of the encoders: 0 byte, 1 word, 2 long.
  const int32_t sizeCode = index == asmSizeB ? 0 : index == asmSizeW ? 1 : 2;

  Fields fields;
  uint32_t kinds[2] = {0, 0};
  const Item* t = n + 1;
  for (int32_t i = 0; i < table.operandCount; ++i) {
    if (t->code == it_line) reportError("operand expected");
    Parsed p = parseAsmOperand68k(t, fields);
    if (!p.next) reportError("operand syntax");
    t = p.next;
    kinds[i] = p.kind;
    const bool accepted = i == 0 ? tree->accepts(p.kind) : tree->accepts(kinds[0], p.kind);
    if (!accepted) reportError("illegal operand");
    if (i + 1 < table.operandCount) {
      if (t->code != ',') reportError("\",\" expected");
      ++t;
    }
  }

  // The fields live only as long as this statement, even when an emitter
  // reports an error.
  struct OperandScope {
    explicit OperandScope(intptr_t* f) { codeState.asmOperands = f; }
    ~OperandScope() { codeState.asmOperands = nullptr; }
  } scope(fields.v);
  callAsmHandler68k(table, sizeCode, kinds[0], kinds[1]);

  // The statement may have changed any register, and a compare before it
  // must not be fused with a branch behind it.
  clearRegCache();
  if (CompareFusion* cf = codeState.compareFusion) {
    cf->iid = 0;
    cf->after = nullptr;
  }
  return const_cast<Item*>(t);
}

}  // namespace qel
