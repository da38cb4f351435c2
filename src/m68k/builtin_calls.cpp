// Calls of the language's built-in functions (code from the 68k run-time
// library, linked in when called) and of OS shared-library functions
// (arguments in the registers the library definition names, JSR through
// the library base in A6).
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kA4 = 4, kA5 = 5, kA6 = 6, kA7 = 7;
constexpr int32_t kLong = 2;

mret gBuiltinReturns{};
mret gLibraryReturns{};

// A library argument register that generated code relies on: A4 (globals),
// A5 (frame) and the register variables D4-D7.
bool kept(const LibArgEntry& a) {
  if (a.argClass != 0) return a.location == kA4 || a.location == kA5;
  return a.location >= 4 && a.location <= 7;
}

}  // namespace

ExpResult m68amiga::doIntfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  BuiltinFunction* b = cb->callee.builtin;
  const int32_t declared = static_cast<int32_t>(b->args.size());
  const int32_t given = static_cast<int32_t>(cb->argCount);
  Item* args = cb->args();
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);

  Operand result;
  switch (b->result68k) {
    case builtinInt: result = {cs.kindDREG, cs.regArg1}; break;
    case builtinFloat: result = {cs.kindFREG, cs.fregRet1}; break;
    case builtinWide: result = {opX2R, cs.fregRet1}; break;
    default: reportInternalError("m68.doIntFunc ifunc.returns ?");
  }

  if (given > declared && b->mode != builtinFormat)
    reportInternalError("built-in call with more arguments than declared", b->name);
  int32_t f = 1, pushed = 0;
  const int32_t nDefaults = static_cast<int32_t>(b->defaults.size());
  for (int32_t i = 0; i < declared; ++i) {
    const int32_t k = b->args[i];
    Operand v;
    if (i < given) {
      ResultHint h{static_cast<int16_t>(cs.kindFREG), static_cast<int16_t>(f), 0};
      ExpResult e = doExpression(&args[i], k == builtinFloat ? &h : nullptr);
      v = {e.o, e.d};
    } else {
      // The defaults belong to the last declared arguments.
      int32_t di = i - (declared - nDefaults);
      if (di < 0) reportInternalError("built-in call without a value for an argument", b->name);
      v = {opIMM, b->defaults[di]};
    }
    if (k == builtinFloat) pushed += pushArgument(v.o, v.d, 1, f++);
    else if (k == builtinWide) pushed += pushArgument(v.o, v.d, 2, 0);
    else pushed += pushArgument(v.o, v.d, 0, 0);
  }
  for (int32_t j = f - 1; j >= 1; --j) releaseFREG(j, 0);
  Label* target = b;
  if (b->mode == builtinFormat) {
    // The variable arguments go into a block reserved below the declared
    // ones: 8 bytes for a float or 64-bit value, else 4; the block's size
    // is pushed last.
    const int32_t extra = given > declared ? given - declared : 0;
    if (extra) dispatcher(iid_addimm, cs.kindAREG, kA7, opIMM, -8 * extra, 0, 0, 0);
    int32_t offset = 0;
    for (int32_t i = declared; i < given; ++i) {
      ExpResult e = doExpression(&args[i], nullptr);
      bool wide = e.o == cs.kindFREG || e.o == opVAR64 || e.o == cs.kindD64 || e.o == opX2R;
      if (wide) {
        bool isFloat = e.o == cs.kindFREG ||
                       (e.o == opVAR64 && (reinterpret_cast<Variable*>(e.d)->type.flags & typeFloat));
        copy(e.o, e.d, opARXPO, packARXPO(kA7, 8, offset, isFloat ? 2 : 0));
        offset += 8;
      } else {
        copy(e.o, e.d, opARXPO, packARXPO(kA7, 4, offset, 0));
        offset += 4;
      }
    }
    dispatcher(iid_push, opIMM, 8 * extra, 0, 0, 4, 0, 0);
    dispatcher(iid_call, 0, reinterpret_cast<intptr_t>(target), 0, 0, 0, 0, 0);
    pushed += 4 + 8 * extra;
  } else {
    dispatcher(iid_call, 0, reinterpret_cast<intptr_t>(target), 0, 0, 0, 0, 0);
  }
  if (pushed) dispatcher(iid_addimm, cs.kindAREG, kA7, opIMM, pushed, 0, 0, 0);
  result = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  raiseCheck(b->raise, result.o, result.d);
  gBuiltinReturns = mret{};
  gBuiltinReturns.kinds[0] = result.o;
  gBuiltinReturns.regs[0] = static_cast<int32_t>(result.d);
  for (int i = 1; i < 4; ++i) {
    gBuiltinReturns.kinds[i] = cs.kindDREG;
    gBuiltinReturns.regs[i] = i;
  }
  cs.lastCallReturns = &gBuiltinReturns;
  return {n + 1, result.o, result.d};
}

ExpResult m68amiga::doLibfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  LibFunction* f = cb->callee.libFunction;
  Variable* base = cb->libBase;
  const int32_t count = static_cast<int32_t>(cb->argCount);
  if (count != f->argCount) reportError("wrong nr of parameters for function", f->name);
  if (f->abi == 1) reportError("cannot call sysv from 68k (duh)");
  if (!base) reportInternalError("library call without its base", f->name);
  RegUseEntry save[kRegUseEntries];
  saveObtained(save);
  Operand result{cs.kindDREG, cs.regArg1};

  for (int32_t i = count - 1; i >= 0; --i) {
    const LibArgEntry& a = f->args[i];
    if (!kept(a)) continue;
    if (a.argClass != 0) m68MoveAnDec(kLong, a.location, kA7);
    else m68MoveDnDec(kLong, a.location, kA7);
  }
  // All arguments are computed before any is put in its register: an
  // argument may use any register, and the base is loaded last.
  Item* args = cb->args();
  for (int32_t i = 0; i < count; ++i) {
    ExpResult e = doExpression(&args[i], nullptr);
    dispatcher(iid_push, e.o, e.d, 0, 0, 4, 0, 0);
  }
  copy(base->operandKind, base->operand, cs.kindAREG, kA6);
  for (int32_t i = count - 1; i >= 0; --i) {
    const LibArgEntry& a = f->args[i];
    dispatcher(iid_pop, a.argClass != 0 ? cs.kindAREG : cs.kindDREG, a.location, 0, 0, 4, 0, 0);
  }
  m68JsrDisp(kA6, f->offset);
  for (int32_t i = 0; i < count; ++i) {
    const LibArgEntry& a = f->args[i];
    if (!kept(a)) continue;
    if (a.argClass != 0) m68MoveaIncAn(kLong, kA7, a.location);
    else m68MoveIncDn(kLong, kA7, a.location);
  }
  result = secureReturn(result.o, result.d, save);
  loadObtained(save);
  clearRegCache();
  raiseCheck(f->raise, result.o, result.d);
  gLibraryReturns = mret{};
  gLibraryReturns.kinds[0] = cs.kindDREG;
  gLibraryReturns.regs[0] = 0;
  gLibraryReturns.kinds[1] = cs.kindDREG;
  gLibraryReturns.regs[1] = 1;
  cs.lastCallReturns = &gLibraryReturns;
  return {n + 1, result.o, result.d};
}

}  // namespace qel
