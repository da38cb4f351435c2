// Procedure frames, the exception blocks of HANDLE procedures and quoted
// expressions.
//
// Frame of a procedure, from r1 upwards: back chain, link-register word of
// the procedures it calls, outgoing stack arguments, slots of the register
// arguments, 4-byte locals, 8-byte locals, vector locals, arrays, save
// words of register variables without a slot of their own and copies of
// the stack-passed arguments, the exception frame (HANDLE only), the
// scratch 8-byte slot, the eight 64-bit slots ending at d64Base, and from
// there the push area. The push area is the top of the frame: the frame
// size F is only known when the body is compiled, so endproc2 computes it
// from the highest push offset and patches the entry code, the only code
// that depends on F (the stack-passed arguments are copied into slots of
// their own there).
#include <algorithm>
#include <cstring>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "driver/driver.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kExceptFrameSize = 0xA0;
constexpr int32_t kBodyFrameSize = 0x7FF0;  // what frameSize holds while the body compiles
constexpr int32_t kMaxDisplacement = 0x7FFF;
constexpr int32_t kFirstRegVar = 20;

int32_t alignUp(int32_t x, int32_t a) { return (x + a - 1) & ~(a - 1); }

bool isUsed(const Variable* v) { return v->weight != 0 || v->useCount != 0; }

void markHeldIn(Variable* v, int32_t reg) {
  noteRegCacheMark(v);
  v->argRegister = static_cast<uint8_t>(reg);
  v->argCompanion = -1;
  ppc::noteVariableHeld(v, reg);
}

void forgetCache(Variable* v) {
  v->argRegister = 0;
  v->argCompanion = 0;
}

[[noreturn]] void frameTooLarge(Procedure* p) {
  reportError("local stack usage exceeds 32k for procedure", p->name);
}

// The variable stays in memory: its slot and the memory operand kind.
void keepInMemory(Variable* v) {
  v->operandKind = static_cast<uint8_t>(v->type.size == 8 ? opVAR64 : opVAR);
  v->operand = reinterpret_cast<intptr_t>(v);
}

bool isRegisterVariable(const Variable* v) {
  return v->operandKind == opGPR || v->operandKind == opFREG || v->operandKind == opVREG;
}

// Bytes of an array local and the words in front of it.
struct ArrayShape {
  int32_t header;  // 4 for a STRING/LIST header or a method-table word
  int32_t bytes;
};
ArrayShape arrayShape(const Variable* v) {
  const TypeDesc& t = v->type;
  int32_t count = t.count;
  switch (t.esize) {
    case 1:
      if (v->stringList) return {4, count + 1};
      return {0, count};
    case 2: return {0, 2 * count};
    case 4:
      if (v->stringList) return {4, 4 * count};
      return {0, 4 * count};
    case 8: return {0, 8 * count};
    case 16: return {0, 16 * count};
    default: {
      const ObjectDef* obj = t.object;
      int32_t size = obj ? obj->size : 0;
      int32_t header = (obj && obj->methodCount > 0 && count == 1) ? 4 : 0;
      return {header, count * size};
    }
  }
}

bool embeddedClassObject(const Variable* v) {
  const TypeDesc& t = v->type;
  return t.esize != 1 && t.esize != 2 && t.esize != 4 && t.esize != 8 && t.esize != 16 && t.object &&
         t.object->methodCount > 0 && t.count == 1;
}

template <typename F>
void forEach(Variable* list, F f) {
  for (Variable* v = list; v; v = v->next) f(v);
}

}  // namespace

// An instruction whose 16-bit field is sign * F + addend: emitted with 0
// there and completed by endproc2.
void ppc::emitFrameWord(void (*emit)(int32_t, int32_t, int32_t), int32_t r, int32_t sign, int32_t addend) {
  auto* fp = static_cast<FramePatch*>(compileAlloc(sizeof(FramePatch), alignof(FramePatch)));
  fp->site = codeOffset();
  fp->sign = sign;
  fp->addend = addend;
  fp->next = framePatches;
  framePatches = fp;
  emit(r, 1, 0);
}

void ppc::prochead(Variable** tab, int32_t tabsize, Variable** ftab, int32_t ftabsize) {
  Procedure* p = reportState.currentProc;
  CodeState& cs = codeState;
  bool handle = p->handle != 0;
  clearRegCache();
  exitLabel = newLabel();
  exceptLabel = handle ? newLabel() : nullptr;
  afterExceptLabel = handle ? newLabel() : nullptr;
  framePatches = nullptr;
  quoteSites = stubRanges = nullptr;
  quoteHigh = 0;

  alignCode(4);
  // Offset 0 marks an unplaced label: no procedure may start there.
  if (codeOffset() == 0) ppcOr(0, 0, 0, 0);
  setLabelHere(p);

  // ---- Layout ----
  int32_t g = 31, f = 31, v = 31;
  int32_t x = 8 + 8 * std::max<int32_t>(p->maxCallArgs - 4, 0);
  outgoingEnd = x;
  auto takeGpr = [&](Variable* var) {
    var->operandKind = opGPR;
    var->operand = g--;
    forgetCache(var);
  };
  auto takeFpr = [&](Variable* var) {
    var->operandKind = opFREG;
    var->operand = f--;
    forgetCache(var);
  };
  Variable** args = p->args;
  int32_t argCount = p->argCount;
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    a->baseRegister = 1;
    // In a HANDLE procedure a callee that raises does not restore the
    // registers it used, so the handler could only read an argument kept
    // in a register as that callee left it: arguments stay in their slots.
    if (handle && isRegisterVariable(a)) keepInMemory(a);
    switch (a->argClass) {
      case 0:
        a->offset = static_cast<int16_t>(x);
        x += 4;
        if (a->operandKind == opGPR) takeGpr(a);
        else markHeldIn(a, a->argLoc);
        break;
      case 1:
        if (a->operandKind == opGPR) takeGpr(a);
        break;
      case 2:
        x = alignUp(x, 8);
        a->offset = static_cast<int16_t>(x);
        x += 8;
        if (a->operandKind == opFREG) takeFpr(a);
        else markHeldIn(a, a->argLoc);
        break;
      case 4:
        x = alignUp(x, 8);
        a->offset = static_cast<int16_t>(x);
        x += 8;
        a->cacheable = 0;
        forgetCache(a);
        break;
      default: break;
    }
  }
  forEach(p->locals4, [&](Variable* l) {
    l->baseRegister = 1;
    l->offset = static_cast<int16_t>(x);
    x += 4;
    if (l->operandKind == opGPR) takeGpr(l);
  });
  x = alignUp(x, 8);
  forEach(p->locals8, [&](Variable* l) {
    l->baseRegister = 1;
    l->offset = static_cast<int16_t>(x);
    x += 8;
    if (l->operandKind == opFREG && (l->type.flags & typeFloat)) takeFpr(l);
  });
  if (p->localsV) x = alignUp(x, 16);
  forEach(p->localsV, [&](Variable* l) {
    l->baseRegister = 1;
    l->offset = static_cast<int16_t>(x);
    x += 16;
    if (l->operandKind == opVREG) l->operand = v--;
  });
  forEach(p->arrays, [&](Variable* l) {
    l->baseRegister = 1;
    if (l->operandKind == opGPR) takeGpr(l);
    x = alignUp(x, 4);
    ArrayShape s = arrayShape(l);
    x += s.header;
    l->offset = static_cast<int16_t>(x);
    x += s.bytes;
    if (x > kMaxDisplacement) frameTooLarge(p);
  });
  if (g < kFirstRegVar - 1 || f < kFirstRegVar - 1 || v < kFirstRegVar - 1)
    reportError("Too many registers allocated for procedure", p->name);

  // Automatic register variables, best candidates first.
  auto countGpr = [&] { return 31 - g; };
  for (int32_t i = 0; i < tabsize && !handle; ++i) {
    Variable* c = tab[i];
    if (options.numRegAlloc != -1 && countGpr() >= options.numRegAlloc) break;
    if (isRegisterVariable(c) || c->argClass == 4 || c->argClass == 5) continue;
    if (g < kFirstRegVar) break;
    takeGpr(c);
  }
  for (int32_t i = 0; i < ftabsize && !handle; ++i) {
    Variable* c = ftab[i];
    if (options.numFRegAlloc != -1 && 31 - f >= options.numFRegAlloc) break;
    if (isRegisterVariable(c) || !(c->type.flags & typeFloat)) continue;
    if (f < kFirstRegVar) break;
    takeFpr(c);
  }

  // Save words; stack-passed arguments get slots of their own.
  x = alignUp(x, 4);
  stackArgBytes = 0;
  int32_t rel = 8;  // end of the stack arguments above F (argLoc counts from F)
  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    switch (a->argClass) {
      case 0:
      case 2: a->home = a->offset; break;
      case 1:
        rel = std::max<int32_t>(rel, a->argLoc + 4);
        if (a->operandKind == opGPR) {
          a->home = static_cast<int16_t>(x);
          x += 4;
        } else {
          a->offset = static_cast<int16_t>(x);
          x += 4;
        }
        break;
      case 5:
        rel = std::max<int32_t>(rel, a->argLoc + 8);
        x = alignUp(x, 8);
        a->offset = static_cast<int16_t>(x);
        x += 8;
        a->cacheable = 0;
        forgetCache(a);
        break;
      default: break;
    }
  }
  stackArgBytes = rel - 8;
  forEach(p->locals4, [&](Variable* l) { l->home = l->offset; });
  forEach(p->locals8, [&](Variable* l) { l->home = l->offset; });
  forEach(p->localsV, [&](Variable* l) { l->home = l->offset; });
  forEach(p->arrays, [&](Variable* l) {
    if (l->operandKind == opGPR) {
      l->home = static_cast<int16_t>(x);
      x += 4;
    }
  });
  if (handle) {
    exceptFrameOffset = x;
    x += kExceptFrameSize;
  }
  x = alignUp(x, 8);
  cs.scratchD64 = x;
  x += 8;
  x += 64;
  d64Base = d64Rotation = x;
  pushBase = pushOffset = pushHigh = x;
  // The push area the calls of the procedure are expected to need; the
  // frame grows beyond it when the body pushes deeper.
  int32_t depth = p->maxCallDepth, nargs = p->maxCallArgs;
  frameBase = x + 8 * depth * nargs + 8 * (nargs + depth);
  if (x > kMaxDisplacement) frameTooLarge(p);
  p->frameSize = kBodyFrameSize;
  p->savedRegs = static_cast<uint8_t>(31 - g);
  p->savedFRegs = static_cast<uint8_t>(31 - f);

  // ---- Entry code ----
  emitFrameWord(ppcStwu, 1, -1, 0);  // stwu r1,-F(r1)
  ppcMfspr(0, 8);
  emitFrameWord(ppcStw, 0, 1, 4);  // stw r0,F+4(r1)
  if (handle) {
    int32_t e = exceptFrameOffset;
    varRefLwz(0, 13, varExceptStruct);
    ppcStw(0, 1, e);
    ppcAddi(0, 1, e);
    varRefStw(0, 13, varExceptStruct);
    ppcStw(1, 1, e + 4);
    loadLabelAddress(11, exceptLabel);
    ppcStw(11, 1, e + 8);
    varRefLwz(11, 13, varException);
    ppcStw(11, 1, e + 12);
    ppcStmw(20, 1, e + 16);
    for (int32_t r = 31; r >= 20; --r) ppcStfd(r, 1, e + 64 + 8 * (31 - r));
  } else {
    auto save = [](Variable* var) {
      if (var->operandKind == opGPR) ppcStw(static_cast<int32_t>(var->operand), 1, var->home);
      else if (var->operandKind == opFREG) ppcStfd(static_cast<int32_t>(var->operand), 1, var->home);
      else if (var->operandKind == opVREG) reportInternalError(" vector reg var used");
    };
    forEach(p->args4, save);
    forEach(p->args8, save);
    forEach(p->argsV, save);
    forEach(p->locals4, save);
    forEach(p->arrays, save);
    forEach(p->locals8, save);
    forEach(p->localsV, save);
  }

  for (int32_t i = 0; i < argCount; ++i) {
    Variable* a = args[i];
    if (!isUsed(a)) continue;
    int32_t reg = static_cast<int32_t>(a->operand);
    switch (a->argClass) {
      case 0:
        if (a->operandKind == opGPR) {
          ppcOr(a->argLoc, reg, a->argLoc, 0);
        } else {
          ppcStw(a->argLoc, 1, a->offset);
          markHeldIn(a, a->argLoc);
        }
        break;
      case 1:
        if (a->operandKind == opGPR) {
          emitFrameWord(ppcLwz, reg, 1, a->argLoc);
        } else {
          emitFrameWord(ppcLwz, 0, 1, a->argLoc);
          ppcStw(0, 1, a->offset);
        }
        break;
      case 2:
        if (a->operandKind == opFREG) {
          ppcFmr(reg, a->argLoc, 0);
        } else {
          ppcStfd(a->argLoc, 1, a->offset);
          markHeldIn(a, a->argLoc);
        }
        break;
      case 4:
        ppcStw(a->argLoc, 1, a->offset);
        ppcStw(a->argLoc + 1, 1, a->offset + 4);
        break;
      case 5:
        emitFrameWord(ppcLwz, 0, 1, a->argLoc);
        ppcStw(0, 1, a->offset);
        emitFrameWord(ppcLwz, 0, 1, a->argLoc + 4);
        ppcStw(0, 1, a->offset + 4);
        break;
      default: break;
    }
  }
  if (Variable* self = p->self) {
    int32_t sr = p->selfRegister ? p->selfRegister : cs.regSelf;
    if (self->operandKind == opGPR) {
      ppcOr(sr, static_cast<int32_t>(self->operand), sr, 0);
    } else {
      ppcStw(sr, 1, self->offset);
      markHeldIn(self, sr);
    }
  }

  forEach(p->locals4, [&](Variable* l) {
    if (l->initKind != 7) return;
    if (l->operandKind == opGPR) {
      loadImm32(static_cast<int32_t>(l->operand), l->init);
    } else {
      loadImm32(11, l->init);
      ppcStw(11, 1, l->offset);
    }
  });
  forEach(p->locals8, [&](Variable* l) {
    if (l->initKind != 7) return;
    if (!(l->type.flags & typeFloat)) {
      loadImm32(11, l->init);
      ppcStw(11, 1, l->offset + 4);
      ppcSrawi(11, 11, 31, 0);
      ppcStw(11, 1, l->offset);
    } else if (l->operandKind == opFREG) {
      // Through the scratch slot: nothing is written below r1.
      loadImm32(11, l->init);
      ppcStw(11, 1, cs.scratchD64);
      ppcLfs(static_cast<int32_t>(l->operand), 1, cs.scratchD64);
    } else {
      DoubleWords w = singleToDouble(static_cast<uint32_t>(l->init));
      loadImm32(11, static_cast<int32_t>(w.high));
      ppcStw(11, 1, l->offset);
      loadImm32(11, static_cast<int32_t>(w.low));
      ppcStw(11, 1, l->offset + 4);
    }
  });
  forEach(p->arrays, [&](Variable* l) {
    int32_t off = l->offset;
    if (l->operandKind == opGPR) {
      ppcAddi(static_cast<int32_t>(l->operand), 1, off);
    } else {
      l->operandKind = opARXPO;
      l->operand = packARXPO(1, 0, off, 0);
    }
    const TypeDesc& t = l->type;
    if (t.esize == 1 && l->stringList) {
      ppcAddis(0, 0, t.count);
      ppcStw(0, 1, off - 4);
      ppcAddi(0, 0, 0);
      ppcStw(0, 1, off);
    } else if (t.esize == 4 && l->stringList) {
      ppcAddis(0, 0, t.count);
      ppcStw(0, 1, off - 4);
    } else if (embeddedClassObject(l)) {
      loadLabelAddress(11, t.object);
      ppcStw(11, 1, off - 4);
      ppcAddi(0, 0, 0);
      int32_t size = alignUp(t.object->size, 4);
      for (int32_t w = size - 4; w >= 0; w -= 4) ppcStw(0, 1, off + w);
    }
  });
}

void ppc::unlinkExceptFrame() {
  ppcLwz(0, 1, exceptFrameOffset);
  varRefStw(0, 13, varExceptStruct);
}

void ppc::exceptblock(int32_t doFlag) {
  clearRegCache();
  unlinkExceptFrame();
  if (doFlag == 0) branchLabel(afterExceptLabel, 0, 0);
  placeLabel(exceptLabel);
}

void ppc::endproc1() {
  clearRegCache();
  if (afterExceptLabel) placeLabel(afterExceptLabel);
}

void ppc::endproc2() {
  Procedure* p = reportState.currentProc;
  clearRegCache();
  placeLabel(exitLabel);

  int32_t top = moveQuotePushes(std::max(pushHigh, frameBase));
  int32_t F = alignUp(top, 16);
  // The entry code addresses F+4 and the stack arguments up to
  // F+8+stackArgBytes; every one must fit a signed 16-bit displacement.
  int32_t highest = F + 4;
  if (stackArgBytes) highest = std::max(highest, F + 4 + stackArgBytes);
  if (highest > kMaxDisplacement) frameTooLarge(p);
  for (FramePatch* fp = framePatches; fp; fp = fp->next) {
    uint8_t* w = codeAt(fp->site, 4);
    int32_t v = fp->sign * F + fp->addend;
    w[2] = static_cast<uint8_t>((v >> 8) & 0xFF);
    w[3] = static_cast<uint8_t>(v & 0xFF);
  }
  framePatches = nullptr;
  p->frameSize = F;

  if (p->handle) {
    int32_t e = exceptFrameOffset;
    ppcLwz(0, 1, e + 12);
    varRefStw(0, 13, varException);
    for (int32_t r = 31; r >= 20; --r) ppcLfd(r, 1, e + 64 + 8 * (31 - r));
    ppcLmw(20, 1, e + 16);
  }
  ppcLwz(0, 1, F + 4);
  ppcMtspr(0, 8);
  if (!p->handle) {
    auto restore = [](Variable* var) {
      if (var->operandKind == opGPR) ppcLwz(static_cast<int32_t>(var->operand), 1, var->home);
      else if (var->operandKind == opFREG) ppcLfd(static_cast<int32_t>(var->operand), 1, var->home);
    };
    forEach(p->args4, restore);
    forEach(p->args8, restore);
    forEach(p->argsV, restore);
    forEach(p->locals4, restore);
    forEach(p->arrays, restore);
    forEach(p->locals8, restore);
    forEach(p->localsV, restore);
  }
  ppcAddi(1, 1, F);
  ppcBclr(20, 0, 0);
  exitLabel = exceptLabel = afterExceptLabel = nullptr;
}

// Every D-form instruction of quoted code that addresses the push area
// (r1 with a displacement from pushBase on: loads, stores and addi; the
// slots and locals of the procedure all lie below pushBase).
void ppc::recordQuotePushes(int32_t from, int32_t to) {
  for (int32_t o = from; o + 4 <= to; o += 4) {
    bool inStub = false;
    for (CodeSite* r = stubRanges; r; r = r->next)
      if (o >= r->site && o < r->end) inStub = true;
    if (inStub) continue;
    const uint8_t* b = codeAt(o, 4);
    uint32_t w = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    uint32_t op = w >> 26;
    if (op != 14 && (op < 32 || op > 55)) continue;
    if (((w >> 16) & 31) != 1) continue;
    if (static_cast<int16_t>(w & 0xFFFF) < pushBase) continue;
    auto* s = static_cast<CodeSite*>(compileAlloc(sizeof(CodeSite), alignof(CodeSite)));
    s->site = o;
    s->next = quoteSites;
    quoteSites = s;
  }
}

// Moves the push area of the procedure's quoted code above `top`, the
// highest push offset of its other code; returns the new top.
int32_t ppc::moveQuotePushes(int32_t top) {
  if (!quoteSites) return top;
  int32_t delta = alignUp(top, 8) - pushBase;
  for (CodeSite* s = quoteSites; s; s = s->next) {
    uint8_t* w = codeAt(s->site, 4);
    int32_t v = static_cast<int16_t>((w[2] << 8) | w[3]) + delta;
    if (v > kMaxDisplacement) frameTooLarge(reportState.currentProc);
    w[2] = static_cast<uint8_t>((v >> 8) & 0xFF);
    w[3] = static_cast<uint8_t>(v & 0xFF);
  }
  quoteSites = nullptr;
  return std::max(top, quoteHigh + delta);
}

QuoteRegs ppc::quotehead() {
  if (quoteDepth >= kQuoteNesting) reportInternalError("quoted expressions nested too deeply");
  Label* body = newLabel();
  quoteLabels[quoteDepth] = body;
  int32_t slot = quoteDepth++;
  int32_t a = obtainAREG().reg;
  branchLabel(body, 0, 1);
  clearRegCache();
  ppcMfspr(a, 8);
  if (slot == 0) quoteBodyStart = codeOffset();
  quoteSavedHigh[slot] = pushHigh;
  pushHigh = pushOffset;
  return {slot, a};
}

void ppc::quotetail(int32_t qr1, int32_t qr2, int32_t o, intptr_t d, int32_t qarx) {
  if (qr1 != quoteDepth - 1) reportInternalError("quoted expressions end out of order");
  Label* body = quoteLabels[--quoteDepth];
  ppcMtspr(qr2, 8);
  copy(o, d, codeState.kindDREG, codeState.regArg1);
  ppcBclr(20, 0, 0);
  quoteHigh = std::max(quoteHigh, pushHigh);
  pushHigh = quoteSavedHigh[qr1];
  if (quoteDepth == 0) recordQuotePushes(quoteBodyStart, codeOffset());
  placeLabel(body);
  releaseAREG(qr2, 0);
  ppcMfspr(qarx, 8);
}

}  // namespace qel
