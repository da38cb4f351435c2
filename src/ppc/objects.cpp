// NEW and END of memory and of class objects, the NIL check, and method
// calls (through the object's method table, directly for CLASS methods, and
// through the parent's table for SUPER).
//
// An object of a class with a method table carries the table's address in
// the word in front of it; the class table holds the object's size at -4
// from the method entries, so END frees the size of the object's real
// class.
#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "lexer/item.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t rArg1 = 3;
constexpr int32_t rArg2 = 4;
constexpr int32_t rTable = 11;  // method table, class table, new object
constexpr int32_t rSelf = 12;
constexpr int32_t kTableWord = 4;

// Objects whose methods are not all CLASS methods carry the table word.
bool hasTableWord(const ObjectDef* c) { return c->methodCount != 0 && (c->classFlags & 1) == 0; }

ObjectDef* objectOfType(const TypeDesc* t) {
  if (!t) return nullptr;
  if (t->object) return t->object;
  IdentRecord* r = t->pendingObject ? t->pendingObject->ident2 : nullptr;
  return r && r->kind == kindObject ? static_cast<ObjectDef*>(r) : nullptr;
}

int32_t selfRegisterOf(const Procedure* m) { return m->selfRegister ? m->selfRegister : codeState.regSelf; }

// rTable := the class table (method entries) of c; then the method at
// byte offset `entry` is called through CTR.
void callThroughClassTable(ppc& cg, ObjectDef* c, int32_t entry) {
  cg.dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(c)), opGPR, rTable, 0, 0, 0);
  ppcLwz(rTable, rTable, entry);
  cg.dispatcher(iid_callreg, opGPR, rTable, 0, 0, 0, 0, 0);
}

// The object's own method table (the word in front of self).
void callThroughOwnTable(ppc& cg, int32_t self, int32_t entry) {
  ppcLwz(rTable, self, -kTableWord);
  ppcLwz(rTable, rTable, entry);
  cg.dispatcher(iid_callreg, opGPR, rTable, 0, 0, 0, 0, 0);
}

void callLabel(ppc& cg, Label* l) { cg.dispatcher(iid_call, 0, reinterpret_cast<intptr_t>(l), 0, 0, 0, 0, 0); }

}  // namespace

int32_t ppc::newMemory(int32_t sizeo, intptr_t sized) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  copy(sizeo, sized, opGPR, rArg1);
  callLabel(*this, procFastNew);
  Operand r = secureReturn(codeState.kindDREG, rArg1, save);
  loadObtained(save);
  clearRegCache();
  return static_cast<int32_t>(r.d);
}

void ppc::endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  if (sizeo == opIMM) {
    copy(varo, vard, opGPR, rArg1);
    loadImm32(rArg2, static_cast<int32_t>(sized));
  } else {
    // The size may sit in r3, or the pointer in r4: the size waits in the
    // push area while the pointer goes to r3.
    dispatcher(iid_push, sizeo, sized, 0, 0, 4, 0, 0);
    copy(varo, vard, opGPR, rArg1);
    dispatcher(iid_pop, opGPR, rArg2, 0, 0, 4, 0, 0);
  }
  callLabel(*this, procFastDispose);
  loadObtained(save);
  clearRegCache();
  copy(opIMM, 0, varo, vard);
}

int32_t ppc::newClassObject(ObjectDef* obj) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  bool table = hasTableWord(obj);
  // Sizes of 32 KB and more do not fit li.
  loadImm32(rArg1, obj->size + (table ? kTableWord : 0));
  callLabel(*this, procFastNew);
  ppcOr(rArg1, rTable, rArg1, 0);  // mr r11,r3
  if (table) {
    dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(obj)), opGPR, rSelf, 0, 0, 0);
    ppcStw(rSelf, rTable, 0);
    ppcAddi(rTable, rTable, kTableWord);
  }
  loadObtained(save);
  clearRegCache();
  return rTable;
}

void ppc::endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard) {
  RegUseEntry save[kRegUseEntries];
  Label* done = newLabel();
  // END of NIL does nothing, not even the end method.
  dispatcher(iid_bic, varo, vard, opIMM, 0, condEq, reinterpret_cast<intptr_t>(done), 0);
  if (obj->endSlot >= 0) {
    Procedure* m = obj->methods[obj->endSlot / 4];
    saveObtained(save);
    copy(varo, vard, opGPR, rSelf);
    if (m->flags & procClassMethod) {
      if (m->position)
        callLabel(*this, m);
      else
        callThroughClassTable(*this, obj, obj->endSlot);
    } else {
      callThroughOwnTable(*this, rSelf, obj->endSlot);
    }
    loadObtained(save);
    clearRegCache();
  }
  // Saved before r3 is written: r3 may hold a value in use.
  saveObtained(save);
  copy(varo, vard, opGPR, rArg1);
  if (hasTableWord(obj)) {
    // The size of the object's real class, from its class table.
    ppcOr(rArg1, rTable, rArg1, 0);  // mr r11,r3
    ppcLwz(rTable, rTable, -kTableWord);
    ppcLwz(rArg2, rTable, -4);
    ppcAddi(rArg2, rArg2, kTableWord);
    ppcAddi(rArg1, rArg1, -kTableWord);
  } else {
    loadImm32(rArg2, obj->size);
  }
  callLabel(*this, procFastDispose);
  loadObtained(save);
  clearRegCache();
  copy(opIMM, 0, varo, vard);
  placeLabel(done);
}

void ppc::nilCheck(int32_t arx, int32_t line) {
  Label* ok = newLabel();
  ppcCmpi(0, 0, arx, 0);
  bcLabel(4, 2, ok, 0, 0);  // bne
  loadImm32(rArg1, 0x4E494C);  // "NIL"
  loadImm32(rArg2, line);
  callLabel(*this, procThrow);
  // Throw does not return, so what the registers cache still holds; only
  // no compare may fuse across the label.
  setLabelHere(ok);
  if (CompareFusion* f = codeState.compareFusion) {
    f->iid = 0;
    f->after = nullptr;
  }
}

ExpResult ppc::doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type) {
  int32_t o = static_cast<int32_t>(as);
  intptr_t d = as2;
  TypeDesc* t = reinterpret_cast<TypeDesc*>(type);
  ObjectDef* c = objectOfType(t);
  if (!c) reportError("only objects have methods");
  CallBlock* cb = itemRecord<CallBlock>(*n);
  const char* name = cb->callee.procName ? cb->callee.procName->name : nullptr;
  ObjectDef* home = c;
  if (postkey == kw_SUPER) {
    if (!c->parent) reportError("object has no super class", c->name);
    home = c->parent;
  }
  MethodLookup found = findMethod(home, name);
  Procedure* m = found.method;
  if (!m) reportError("unknown method", name);
  int32_t entry = 4 * found.index;
  Operand result = postkey == kw_NEW ? Operand{o, d} : Operand{m->returns.kinds[0], m->returns.regs[0]};
  int32_t self = selfRegisterOf(m);
  bool classMethod = (m->flags & procClassMethod) != 0;

  if (classMethod) {
    if (postkey == kw_NEW || postkey == kw_END) reportError("cannot NEW/END class method");
  } else if (postkey == kw_NEW) {
    if (t->count > 0) reportError("cannot NEW this");
    int32_t r = newClassObject(c);
    copy(opGPR, r, o, d);
  } else if (postkey == kw_END) {
    reportError("cannot END this");
  }

  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  // The arguments may need the register that holds the object (or the
  // base of its memory operand): anything but a variable waits pushed.
  bool pushed = o != opVAR;
  if (pushed) dispatcher(iid_push, o, d, 0, 0, 4, 0, 0);
  callMethod = m;
  doProcfunc(n, 1);
  callMethod = nullptr;
  if (pushed)
    dispatcher(iid_pop, opGPR, self, 0, 0, 4, 0, 0);
  else
    copy(o, d, opGPR, self);

  if (classMethod) {
    // The method found is the one called: for SUPER, the parent's.
    if (m->position)
      callLabel(*this, m);
    else
      callThroughClassTable(*this, home, entry);
  } else if (postkey == kw_SUPER) {
    callThroughClassTable(*this, home, entry);
  } else {
    callThroughOwnTable(*this, self, entry);
  }

  Operand r = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  return {n + 1, r.o, r.d};
}

}  // namespace qel
