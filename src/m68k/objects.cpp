// NEW and END of memory and of class objects, the NIL check, and method
// calls on the 68k (through the object's method table, directly for CLASS
// methods, through the parent's table for SUPER).
//
// An object of a class with a method table carries the table's address in
// the longword in front of it; the class table holds the instance size at
// -4 from its method entries, so END frees the size of the object's real
// class. FastNew and FastDispose take their arguments on the stack
// (FastDispose: the address pushed first, then the size).
#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "lexer/item.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kLong = 2;
constexpr int32_t rD0 = 0, rD1 = 1;
constexpr int32_t rA0 = 0, rA6 = 6, rA7 = 7;
constexpr int32_t kTableWord = 4;

// Objects whose methods are not all CLASS methods carry the table word.
bool hasTableWord(const ObjectDef* c) { return c->methodCount != 0 && (c->classFlags & 1) == 0; }

ObjectDef* objectOfType(const TypeDesc* t) {
  if (!t) return nullptr;
  if (t->object) return t->object;
  IdentRecord* r = t->pendingObject ? t->pendingObject->ident2 : nullptr;
  return r && r->kind == kindObject ? static_cast<ObjectDef*>(r) : nullptr;
}

// A call leaves no register copy of a variable valid.
void callLabel(Label* l) {
  bsrLabel68k(l, 0);
  clearRegCache();
}

void callA6() {
  m68JsrInd(rA6);
  clearRegCache();
}

// ADDQ.L, LEA or ADDA.L on A7; nothing for 0.
void dropStack(int32_t bytes) {
  if (bytes != 0) m68AddaLImmAn(bytes, rA7);
}

// A6 := the method at byte offset `entry` of the class table of c; JSR.
void callThroughClassTable(ObjectDef* c, int32_t entry) {
  labelRef68kLeaLabelAn(c, rA6);
  m68MoveaDispAn(kLong, rA6, entry, rA6);
  callA6();
}

// The same through the object's own table (the longword in front of self).
void callThroughOwnTable(int32_t self, int32_t entry) {
  m68MoveaDispAn(kLong, self, -kTableWord, rA6);
  m68MoveaDispAn(kLong, rA6, entry, rA6);
  callA6();
}

}  // namespace

int32_t m68amiga::newMemory(int32_t sizeo, intptr_t sized) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  dispatcher(iid_push, sizeo, sized, 0, 0, 4, 0, 0);
  callLabel(procFastNew);
  dropStack(4);
  Operand r = secureReturn(opDREG, rD0, save);
  loadObtained(save);
  clearRegCache();
  return static_cast<int32_t>(r.d);
}

void m68amiga::endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  dispatcher(iid_push, varo, vard, 0, 0, 4, 0, 0);
  dispatcher(iid_push, sizeo, sized, 0, 0, 4, 0, 0);
  callLabel(procFastDispose);
  dropStack(8);
  loadObtained(save);
  clearRegCache();
  copy(opIMM, 0, varo, vard);
}

int32_t m68amiga::newClassObject(ObjectDef* obj) {
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  bool table = hasTableWord(obj);
  // MOVE.L #size,-(A7), which the encoder makes PEA where it can.
  m68MoveLImmDec(obj->size + (table ? kTableWord : 0), rA7);
  callLabel(procFastNew);
  dropStack(4);
  m68MoveaDnAn(kLong, rD0, rA6);
  if (table) {
    labelRef68kLeaLabelAn(obj, rA0);
    m68MoveAnInd(kLong, rA0, rA6);
    m68AddqImmAn(kLong, kTableWord, rA6);
  }
  loadObtained(save);
  clearRegCache();
  return rA6;
}

void m68amiga::endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard) {
  RegUseEntry save[kRegUseEntries];
  Label* skip = newLabel();
  // END of NIL does nothing, not even the end method.
  dispatcher(iid_bic, varo, vard, opIMM, 0, condEq, reinterpret_cast<intptr_t>(skip), 0);
  if (obj->endSlot >= 0) {
    Procedure* e = obj->methods[obj->endSlot / 4];
    saveObtained(save);
    copy(varo, vard, opAREG, rA0);
    if (e->flags & procClassMethod) {
      if (e->position)
        callLabel(e);
      else
        callThroughClassTable(obj, obj->endSlot);
    } else {
      callThroughOwnTable(rA0, obj->endSlot);
    }
    loadObtained(save);
    clearRegCache();
  }
  // Saved before D0 is written: D0 may hold a value in use.
  saveObtained(save);
  copy(varo, vard, opDREG, rD0);
  if (hasTableWord(obj)) {
    // The size of the object's real class, from its class table.
    m68MoveaDnAn(kLong, rD0, rA6);
    m68MoveaDispAn(kLong, rA6, -kTableWord, rA6);
    m68MoveDispDn(kLong, rA6, -4, rD1);
    m68AddqImmDn(kLong, kTableWord, rD1);
    m68SubqImmDn(kLong, kTableWord, rD0);
  } else {
    m68MoveLImmDn(obj->size, rD1);
  }
  m68MoveDnDec(kLong, rD0, rA7);
  m68MoveDnDec(kLong, rD1, rA7);
  callLabel(procFastDispose);
  dropStack(8);
  loadObtained(save);
  clearRegCache();
  copy(opIMM, 0, varo, vard);
  placeLabel(skip);
}

void m68amiga::nilCheck(int32_t arx, int32_t line) {
  const uint32_t l = static_cast<uint32_t>(line);
  putWord(0x4A88 | (arx & 7));  // TST.L An
  putWord(0x6612);              // BNE.S over the raise
  putWord(0x2F3C);              // MOVE.L #"NIL",-(A7)
  putWord(0x004E);
  putWord(0x494C);
  putWord(0x2F3C);  // MOVE.L #line,-(A7)
  putWord(static_cast<int32_t>(l >> 16));
  putWord(static_cast<int32_t>(l & 0xFFFF));
  bsrLabel68k(procThrow, 1);
}

ExpResult m68amiga::doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type) {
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
  bool classMethod = (m->flags & procClassMethod) != 0;
  const int32_t self = codeState.regSelf;

  if (classMethod) {
    // A CLASS method has no object to end, as it has none to create.
    if (postkey == kw_NEW || postkey == kw_END) reportError("cannot NEW/END class method");
  } else if (postkey == kw_NEW) {
    if (t->count > 0) reportError("cannot NEW this");
    int32_t r = newClassObject(c);
    copy(opAREG, r, o, d);
  } else if (postkey == kw_END) {
    reportError("cannot END this");
  }
  Operand result = postkey == kw_NEW ? Operand{o, d} : Operand{m->returns.kinds[0], m->returns.regs[0]};

  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  // The arguments may need the registers that the receiver is held in or
  // reached through: anything but a variable or a constant waits on the
  // stack below the arguments.
  bool parked = o != opVAR && o != opIMM;
  if (parked) dispatcher(iid_push, o, d, 0, 0, 4, 0, 0);
  callMethod = m;
  methodPushedBytes = 0;
  doProcfunc(n, 1);
  callMethod = nullptr;
  int32_t pushed = methodPushedBytes;
  if (parked)
    m68MoveaDispAn(kLong, rA7, pushed, self);
  else
    copy(o, d, opAREG, self);
  // The float-register arguments stay held while the arguments are made;
  // the call itself needs no register.
  for (int32_t i = m->argCount - 1; i >= 0; --i) {
    const Variable* a = m->args ? m->args[i] : nullptr;
    if (a && a->argClass == 1) releaseFREG(a->argLoc, 0);
  }

  if (classMethod) {
    // The method found is the one called: for SUPER, the parent's.
    if (m->position)
      callLabel(m);
    else
      callThroughClassTable(home, entry);
  } else if (postkey == kw_SUPER) {
    callThroughClassTable(home, entry);
  } else {
    callThroughOwnTable(self, entry);
  }
  // The bytes actually pushed (8-byte arguments count 8, float-register
  // ones nothing), and the parked receiver.
  dropStack(pushed + (parked ? 4 : 0));
  Operand r = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  codeState.lastCallReturns = &m->returns;
  return {n + 1, r.o, r.d};
}

}  // namespace qel
