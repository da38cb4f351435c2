// Calls of procedures and function variables, the gate into PowerPC code,
// and RETURN.
//
// Arguments are pushed from the first to the last (so the first lies
// deepest): a 4-byte value as one longword, an 8-byte integer as two
// (high word deeper), an 8-byte float of location kind 1 in its float
// register, which stays held until the call. The caller removes what it
// pushed. Every call saves the temporaries it holds (saveObtained), moves
// a result out of a register that was in use, restores the temporaries
// and applies the callee's RAISE rule.
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "ppc/encoder.h"
#include "ppc/label_refs.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kA5 = 5, kA7 = 7;
constexpr int32_t kLong = 2;
constexpr int32_t kGateArgs = 8;

// Offsets of D0-D3, A0-A3 in the emulation's 68k register image: the
// gate's argument rows.
constexpr int32_t kImageOffset[kGateArgs] = {0, 4, 8, 12, 32, 36, 40, 44};

mret defaultReturns() {
  mret m{};
  for (int i = 0; i < 4; ++i) {
    m.kinds[i] = opDREG;
    m.regs[i] = i;
  }
  return m;
}
const mret kDefaultReturns = defaultReturns();
mret gVarfuncReturns{};

}  // namespace

// ---- Arguments ----------------------------------------------------------------------

int32_t m68amiga::pushArgument(int32_t o, intptr_t d, int32_t argClass, int32_t reg) {
  CodeState& cs = codeState;
  switch (argClass) {
    case 1:
      if (!(o == cs.kindFREG && d == reg)) copy(o, d, cs.kindFREG, reg);
      lockFREG(reg);
      return 0;
    case 2: {
      // Eight bytes by integer moves: the FPU would change signalling-NaN
      // patterns of 64-bit integers.
      int32_t s = cs.scratchD64;
      if (!(o == cs.kindD64 && d == s)) copy(o, d, cs.kindD64, s);
      m68MoveDispDec(kLong, kA5, s + 4, kA7);
      m68MoveDispDec(kLong, kA5, s, kA7);
      return 8;
    }
    default:
      dispatcher(iid_push, o, d, 0, 0, 4, 0, 0);
      return 4;
  }
}

void m68amiga::raiseCheck(const RaiseEntry* rule, int32_t o, intptr_t d) {
  if (!rule) return;
  Label* skip = newLabel();
  dispatcher(iid_bic, opIMM, rule->value, o, d, rule->cond, reinterpret_cast<intptr_t>(skip), 0);
  dispatcher(iid_push, opIMM, static_cast<int32_t>(rule->exception), 0, 0, 4, 0, 0);
  bsrLabel68k(procRaise, 0);
  placeLabel(skip);
}

// ---- Procedures ---------------------------------------------------------------------

ExpResult m68amiga::doProcfunc(Item* n, int32_t meth) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  RegUseEntry save[kRegUseEntries];
  Procedure* p = nullptr;
  if (!meth) {
    saveObtained(save);
    HLN* h = cb->callee.procName;
    IdentRecord* rec = h ? h->ident1 : nullptr;
    if (rec && rec->kind == kindLabel && static_cast<LabelRecord*>(rec)->subKind == 1)
      p = static_cast<Procedure*>(rec);
    if (!p) reportError("unknown function", h ? h->name : nullptr);
    p->used = 1;
  } else {
    p = callMethod;
    if (!p) reportInternalError("method call without its method");
  }
  Operand result{p->returns.kinds[0], p->returns.regs[0]};
  const int32_t given = static_cast<int32_t>(cb->argCount);
  if (given > p->argCount) reportError("too many parameters for procedure", p->name);
  if (given + p->defaultCount < p->argCount) reportError("too few parameters for procedure", p->name);
  const bool powerPC = !meth && p->abi == 1;
  if (powerPC) {
    // The gate passes up to eight longwords in D0-D3/A0-A3 to r3-r10.
    if (p->argCount > kGateArgs) reportError("too many parameters for PowerPC procedure", p->name);
    for (int32_t i = 0; i < p->argCount; ++i)
      if (p->args[i]->argClass != 0) reportError("only 32-bit parameters for PowerPC procedure", p->name);
  }

  Item* args = cb->args();
  int32_t pushed = 0;
  for (int32_t i = 0; i < p->argCount; ++i) {
    Variable* a = p->args[i];
    Operand v{opIMM, a->init};
    if (i < given) {
      ExpResult e = doExpression(&args[i], nullptr);
      v = {e.o, e.d};
    }
    pushed += pushArgument(v.o, v.d, a->argClass, a->argLoc);
  }

  if (meth) {
    // doMethod calls, adjusts the stack and releases the float registers.
    methodPushedBytes = pushed;
    cs.lastCallReturns = &p->returns;
    return {n + 1, result.o, result.d};
  }
  for (int32_t i = p->argCount - 1; i >= 0; --i)
    if (p->args[i]->argClass == 1) releaseFREG(p->args[i]->argLoc, 0);
  if (powerPC) {
    callPowerPC(p, p->argCount);
  } else {
    dispatcher(iid_call, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(p)), 0, 0, 0, 0, 0);
    if (pushed) dispatcher(iid_addimm, cs.kindAREG, kA7, opIMM, pushed, 0, 0, 0);
  }
  result = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  raiseCheck(p->raise, result.o, result.d);
  cs.lastCallReturns = &p->returns;
  return {n + 1, result.o, result.d};
}

// BSR into a stub that the MorphOS emulation turns into a call of PowerPC
// code: the trap word, the address of the PowerPC glue, and the glue,
// which loads the arguments from the 68k register image into r3 onwards
// and takes A4 as its global base.
void m68amiga::callPowerPC(Procedure* p, int32_t count) {
  for (int32_t i = count - 1; i >= 0; --i) {
    if (i < 4) m68MoveIncDn(kLong, kA7, i);
    else m68MoveaIncAn(kLong, kA7, i - 4);
  }
  Label* l1 = newLabel();
  Label* l2 = newLabel();
  Label* l3 = newLabel();
  bsrLabel68k(l1, 1);
  bccLabel68k(0, l3);
  setLabelHere(l1);
  emitWord(0xFF000000u);
  putLabelAddress(l2);
  alignCode(4);
  setLabelHere(l2);
  ppcStwu(1, 1, -16);
  ppcMfspr(0, 8);
  ppcStw(0, 1, 20);
  ppcStw(13, 1, 8);
  ppcLwz(13, 2, 48);
  for (int32_t i = 0; i < count; ++i) ppcLwz(3 + i, 2, kImageOffset[i]);
  branchLabel(p, 0, 1);
  ppcLwz(13, 1, 8);
  ppcLwz(0, 1, 20);
  ppcMtspr(0, 8);
  ppcAddi(1, 1, 16);
  ppcBclr(20, 0, 0);
  setLabelHere(l3);
}

// ---- Function variables ----------------------------------------------------------------

ExpResult m68amiga::doVarfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  Variable* v = cb->callee.variable;
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  Item* args = cb->args();
  const int32_t given = static_cast<int32_t>(cb->argCount);
  const char* name = v->hln ? v->hln->name : nullptr;
  Operand result{cs.kindDREG, cs.regArg1};
  int32_t pushed = 0;
  ParamList* params = v->argTypes;
  if (!params) {
    for (int32_t i = 0; i < given; ++i) {
      ExpResult e = doExpression(&args[i], nullptr);
      pushed += pushArgument(e.o, e.d, 0, 0);
    }
  } else {
    if (given > params->count) reportError("too many parameters for procedure", name);
    for (int32_t i = 0; i < params->count; ++i) {
      Variable* a = params->params[i];
      Operand val{opIMM, a->init};
      if (i < given) {
        ExpResult e = doExpression(&args[i], nullptr);
        val = {e.o, e.d};
      } else if (a->initKind != 7) {
        reportError("too few parameters for procedure", name);
      }
      pushed += pushArgument(val.o, val.d, a->argClass, a->argLoc);
    }
    if (v->funcReturns) result = {v->funcReturns->kinds[0], v->funcReturns->regs[0]};
  }
  int32_t an = copyObtainToAREG(v->operandKind, v->operand);
  m68JsrInd(an);
  releaseAREG(an, 0);
  if (params)
    for (int32_t i = params->count - 1; i >= 0; --i)
      if (params->params[i]->argClass == 1) releaseFREG(params->params[i]->argLoc, 0);
  if (pushed) dispatcher(iid_addimm, cs.kindAREG, kA7, opIMM, pushed, 0, 0, 0);
  result = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  if (v->funcReturns) {
    cs.lastCallReturns = v->funcReturns;
  } else {
    gVarfuncReturns = kDefaultReturns;
    gVarfuncReturns.kinds[0] = result.o;
    gVarfuncReturns.regs[0] = static_cast<int32_t>(result.d);
    cs.lastCallReturns = &gVarfuncReturns;
  }
  return {n + 1, result.o, result.d};
}

// ---- RETURN -------------------------------------------------------------------------------

namespace {
// Whether the procedure has local objects whose end method the return runs.
bool hasEndObjects(const Procedure* p) {
  for (const Variable* v = p->arrays; v; v = v->next) {
    const ObjectDef* obj = v->type.object;
    if (obj && v->type.count == 1 && obj->methodCount > 0 && obj->endSlot >= 0) return true;
  }
  return false;
}
}  // namespace

Item* m68amiga::doReturn(Item* n, int32_t r) {
  CodeState& cs = codeState;
  const int32_t count = n->sub;
  if (count > 3) reportError("too many returnvalues");
  Procedure* p = reportState.currentProc;
  if (!p) reportInternalError("RETURN outside a procedure");
  // The values are computed before the local objects are ended: a value
  // may read them.
  for (int32_t i = 0; i < count; ++i) {
    Item* value = n + 1 + i;
    int32_t k = p->returns.kinds[i], reg = p->returns.regs[i];
    ResultHint h{static_cast<int16_t>(k == opX2R ? cs.kindFREG : k), static_cast<int16_t>(reg), 0};
    ExpResult e = doExpression(value, &h);
    if (k == opX2R) {
      tox2r(e.o, e.d, reg);
      lockFREG(reg);
    } else {
      if (!(e.o == k && e.d == reg)) copy(e.o, e.d, k, reg);
      if (k == cs.kindFREG) lockFREG(reg);
      else lockDREG(reg);
    }
  }
  if (hasEndObjects(p)) {
    RegUseEntry save[kRegUseEntries];
    saveObtained(save);
    doEndObjects(p);
    loadObtained(save);
  }
  for (int32_t i = count - 1; i >= 0; --i) {
    int32_t k = p->returns.kinds[i], reg = p->returns.regs[i];
    if (k == opX2R || k == cs.kindFREG) releaseFREG(reg, 0);
    else releaseDREG(reg, 0);
  }
  if (count == 0) copy(opIMM, 0, cs.kindDREG, cs.regArg1);
  if (r) dispatcher(iid_return, 0, 0, 0, 0, 0, 0, 0);
  return n + 1 + count;
}

}  // namespace qel
