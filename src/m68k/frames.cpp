// Procedure frames, the exception blocks of HANDLE procedures and quoted
// expressions.
//
// Frame of a procedure, from A5 downwards: the slots of the float-register
// arguments, the 4-byte locals kept in memory, the 8-byte locals, the
// arrays (with their STRING/LIST header or method-table word below them),
// the scratch 8-byte slot and the eight 64-bit slots. Below the frame the
// prologue pushes D3 and the register variables it uses; a HANDLE
// procedure pushes D3-D7 and then its exception frame of four longwords.
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kA4 = 4, kA5 = 5, kA6 = 6, kA7 = 7;
constexpr int32_t kLong = 2;
constexpr int32_t kFormatDouble = 5;
// Run-time globals below A4: the handler state and the current exception.
constexpr int32_t kHandlerAddress = -76, kHandlerStack = -80, kException = -84, kHandlerFrame = -88;
constexpr int32_t kScratchSlots = 72;  // the scratch slot and the eight 64-bit slots

int32_t round4(int32_t x) { return (x + 3) & ~3; }

bool isRegister(const Variable* v) { return v->operandKind == opDREG; }

template <typename F>
void forEach(Variable* list, F f) {
  for (Variable* v = list; v; v = v->next) f(v);
}

// A single embedded object of a class with methods: it carries the
// method-table pointer in the longword below it.
bool classObject(const Variable* v) {
  const TypeDesc& t = v->type;
  return t.esize == 0xff && t.object && t.object->methodCount > 0 && t.count == 1;
}

// Lays out one array local below o: its data offset, and o lowered by its
// bytes and the header word below it.
void layOutArray(Variable* v, int32_t& o) {
  const TypeDesc& t = v->type;
  int32_t count = t.count;
  int32_t header = 0, bytes = 0;
  switch (t.esize) {
    case 1:
      if (v->stringList) header = 4, bytes = count + 1;
      else bytes = count;
      break;
    case 2: bytes = 2 * count; break;
    case 4:
      bytes = 4 * count;
      if (v->stringList) header = 4;
      break;
    case 8: bytes = 8 * count; break;
    default:
      bytes = count * (t.object ? t.object->size : 0);
      if (classObject(v)) header = 4;
      break;
  }
  o -= round4(bytes);
  v->offset = static_cast<int16_t>(o);
  o -= header;
}

// MOVEM masks of D3 and the register variables D7 downwards, by the number
// of register variables: predecrement order (bit 8 D7) and normal order.
constexpr int32_t kSaveMask[5] = {0x1000, 0x1100, 0x1300, 0x1700, 0x1F00};
constexpr int32_t kRestoreMask[5] = {0x08, 0x88, 0xC8, 0xE8, 0xF8};

}  // namespace

void m68amiga::prochead(Variable** tab, int32_t tabsize, Variable** /*ftab*/, int32_t /*ftabsize*/) {
  Procedure* p = reportState.currentProc;
  CodeState& cs = codeState;
  const bool handle = p->handle != 0;

  // Offset 0 marks an unplaced label: no procedure may start there.
  if (codeOffset() == 0) m68Nop();
  else alignCode(2);
  setLabelHere(p);
  handlerLabel = handle ? newLabel() : nullptr;
  exceptEndLabel = handle ? newLabel() : nullptr;
  exitLabel = newLabel();
  inExceptPart = false;
  clearRegCache();

  // ---- Layout ----
  Variable** args = p->args;
  const int32_t argCount = p->argCount;
  int32_t nf = 0;
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    a->baseRegister = kA5;
    if (a->argClass != 1) continue;
    ++nf;
    if (nf > 8) reportError("Too many double arguments allocated", p->name);
    // Float arguments live in their slot; FPn only caches them.
    a->operandKind = opVAR64;
    a->operand = reinterpret_cast<intptr_t>(a);
    a->argLoc = static_cast<int16_t>(nf);
    noteRegCacheMark(a);
    a->argCompanion = -1;
    a->argRegister = static_cast<uint8_t>(nf);
    m68amiga::noteVariableHeld68k(nf);
    a->offset = static_cast<int16_t>(-8 * nf);
  }
  int32_t o = -8 * nf;
  int32_t s = 8;
  for (int32_t i = argCount - 1; i >= 0; --i) {
    Variable* a = args[i];
    if (a->argClass == 0) {
      a->offset = static_cast<int16_t>(s);
      s += 4;
      a->argCompanion = 0;
    } else if (a->argClass == 2) {
      a->offset = static_cast<int16_t>(s);
      s += 8;
      a->argCompanion = 0;
    }
  }

  int32_t r = 7;
  auto takeRegister = [&](Variable* v) {
    if (r < 4) reportError("Too many registers allocated", p->name);
    v->operandKind = opDREG;
    v->operand = r--;
  };
  // Declared register arguments. A HANDLE procedure keeps them in their
  // slots: a callee that raises does not restore D4-D7, so the EXCEPT part
  // could only read what that callee left there.
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    if (!isRegister(a)) continue;
    if (handle || a->argClass != 0) {
      a->operandKind = opVAR;
      a->operand = reinterpret_cast<intptr_t>(a);
    } else {
      takeRegister(a);
    }
  }
  forEach(p->locals4, [&](Variable* l) {
    l->baseRegister = kA5;
    if (isRegister(l)) {
      takeRegister(l);
    } else {
      o -= 4;
      l->offset = static_cast<int16_t>(o);
    }
  });
  forEach(p->locals8, [&](Variable* l) {
    l->baseRegister = kA5;
    if (l->operandKind == opFREG) reportError("cannot put in register", l->hln ? l->hln->name : nullptr);
    o -= 8;
    l->offset = static_cast<int16_t>(o);
  });
  forEach(p->arrays, [&](Variable* l) {
    l->baseRegister = kA5;
    layOutArray(l, o);
    if (isRegister(l)) {
      takeRegister(l);
    } else {
      l->operandKind = opARXPO;
      l->operand = packARXPO(kA5, 0, l->offset, 0);
    }
  });
  // Automatic register variables, best candidates first (none are offered
  // for a HANDLE procedure); they keep their frame slot.
  for (int32_t i = 0; i < tabsize && !handle; ++i) {
    if (r < 4) break;
    if (options.numRegAlloc != -1 && 7 - r >= options.numRegAlloc) break;
    Variable* c = tab[i];
    if (isRegister(c) || c->type.size != 4) continue;
    c->operandKind = opDREG;
    c->operand = r--;
  }
  const int32_t regVars = 7 - r;
  p->savedRegs = static_cast<uint8_t>(regVars);
  d64Base = lastD64 = o - 8;
  cs.scratchD64 = d64Base;
  p->frameSize = kScratchSlots - o;

  // ---- Entry code ----
  m68LinkWAnImm(kA5, o - kScratchSlots);
  if (handle) {
    m68MovemRegsDec(kLong, kSaveMask[4], kA7);
    m68MoveDispDec(kLong, kA4, kException, kA7);
    m68MoveDispDec(kLong, kA4, kHandlerStack, kA7);
    m68MoveDispDec(kLong, kA4, kHandlerAddress, kA7);
    m68MoveDispDec(kLong, kA4, kHandlerFrame, kA7);
    m68MoveAnDisp(kLong, kA7, kA4, kHandlerStack);
    labelRef68kLeaLabelAn(handlerLabel, kA6);
    m68MoveAnDisp(kLong, kA6, kA4, kHandlerAddress);
    m68MoveAnDisp(kLong, kA5, kA4, kHandlerFrame);
  } else if (regVars == 0) {
    m68MoveDnDec(kLong, cs.scratchDREG, kA7);
  } else {
    m68MovemRegsDec(kLong, kSaveMask[regVars], kA7);
  }

  if (p->object && p->self) {
    Variable* self = p->self;
    if (isRegister(self)) {
      m68MoveAnDn(kLong, cs.regSelf, static_cast<int32_t>(self->operand));
    } else {
      m68MoveAnDisp(kLong, cs.regSelf, self->baseRegister, self->offset);
      noteRegCacheMark(self);
      self->argCompanion = -1;
      self->argRegister = static_cast<uint8_t>(8 + cs.regSelf);
      m68amiga::noteVariableHeld68k(8 + cs.regSelf);
    }
  }
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    if (a->argClass == 1) m68FmoveFpDisp(kFormatDouble, a->argLoc, kA5, a->offset);
  }
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    if (a->argClass == 0 && isRegister(a)) m68MoveDispDn(kLong, kA5, a->offset, static_cast<int32_t>(a->operand));
  }
  forEach(p->locals4, [&](Variable* l) {
    if (l->initKind != 7) return;
    if (isRegister(l)) m68MoveLImmDn(l->init, static_cast<int32_t>(l->operand));
    else m68MoveLImmDisp(l->init, kA5, l->offset);
  });
  forEach(p->locals8, [&](Variable* l) {
    if (l->initKind != 7) return;
    if (l->type.flags & typeFloat) {
      m68FmoveImmFp(l->init, cs.scratchFREG);
      m68FmoveFpDisp(kFormatDouble, cs.scratchFREG, kA5, l->offset);
    } else {
      m68MoveLImmDisp(l->init < 0 ? -1 : 0, kA5, l->offset);
      m68MoveLImmDisp(l->init, kA5, l->offset + 4);
    }
  });
  forEach(p->arrays, [&](Variable* l) {
    bool addressInA0 = false;
    if (isRegister(l)) {
      m68LeaDispAn(kA5, l->offset, 0);
      m68MoveAnDn(kLong, 0, static_cast<int32_t>(l->operand));
      addressInA0 = true;
    }
    const TypeDesc& t = l->type;
    if (l->stringList && (t.esize == 1 || t.esize == 4)) {
      if (!addressInA0) m68LeaDispAn(kA5, l->offset, 0);
      if (t.esize == 1) m68MoveLImmInd(0, 0);
      m68MoveLImmDec(static_cast<int32_t>(static_cast<uint32_t>(t.count) << 16), 0);
    } else if (classObject(l)) {
      labelRef68kLeaLabelAn(t.object, 0);
      m68MoveAnDisp(kLong, 0, kA5, l->offset - 4);
      for (int32_t i = round4(t.object->size) - 4; i >= 0; i -= 4) m68MoveLImmDisp(0, kA5, l->offset + i);
    }
  });
}

void m68amiga::exceptblock(int32_t doFlag) {
  clearRegCache();
  unlinkExceptFrame();
  if (!doFlag) bccLabel68k(0, exceptEndLabel);
  // From here on the handler state is the enclosing one: a RETURN must
  // not unlink again.
  inExceptPart = true;
  // The handler is entered from Raise: nothing the protected part left in
  // registers or flags holds there.
  placeLabel(handlerLabel);
}

void m68amiga::unlinkExceptFrame() {
  if (inExceptPart) return;
  m68MoveIncDisp(kLong, kA7, kA4, kHandlerFrame);
  m68MoveIncDisp(kLong, kA7, kA4, kHandlerAddress);
  m68MoveIncDisp(kLong, kA7, kA4, kHandlerStack);
}

void m68amiga::endproc1() {
  clearRegCache();
  if (exceptEndLabel) setLabelHere(exceptEndLabel);
}

void m68amiga::endproc2() {
  Procedure* p = reportState.currentProc;
  setLabelHere(exitLabel);
  if (p && p->handle) {
    m68MoveIncDisp(kLong, kA7, kA4, kException);
    m68MovemIncRegs(kLong, kA7, kRestoreMask[4]);
  } else {
    int32_t n = p ? p->savedRegs : 0;
    if (n == 0) m68MoveIncDn(kLong, kA7, codeState.scratchDREG);
    else m68MovemIncRegs(kLong, kA7, kRestoreMask[n > 4 ? 4 : n]);
  }
  m68Unlk(kA5);
  m68Rts();
  handlerLabel = exceptEndLabel = exitLabel = nullptr;
  inExceptPart = false;
}

// ---- Quoted expressions ----------------------------------------------------------

QuoteRegs m68amiga::quotehead() {
  if (quoteDepth >= kQuoteNesting) reportInternalError("quoted expressions nested too deeply");
  int32_t k = quoteDepth++;
  quoteLabels[k][0] = newLabel();
  quoteLabels[k][1] = newLabel();
  dispatcher(iid_jump, 0, reinterpret_cast<intptr_t>(quoteLabels[k][1]), 0, 0, 0, 0, 0);
  placeLabel(quoteLabels[k][0]);
  return {k, k};
}

void m68amiga::quotetail(int32_t qr1, int32_t /*qr2*/, int32_t o, intptr_t d, int32_t qarx) {
  if (qr1 != quoteDepth - 1) reportInternalError("quoted expressions end out of order");
  --quoteDepth;
  Label* body = quoteLabels[qr1][0];
  Label* after = quoteLabels[qr1][1];
  copy(o, d, codeState.kindDREG, codeState.regArg1);
  m68Rts();
  placeLabel(after);
  dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(body), 0, qarx, 0, 0, 0);
}

}  // namespace qel
