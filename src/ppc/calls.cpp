// Calls of procedures, function variables, built-ins and shared-library
// functions, and RETURN.
//
// Every call saves the temporaries in use (saveObtained), places the
// arguments where the callee expects them, calls, moves the result out of
// a register that was in use before, restores the temporaries and applies
// the callee's RAISE rule.
#include <algorithm>
#include <cstring>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// In a saved table, entries 0 to 31 stand for the general registers and entries from 32 on for the
// float registers; secureReturn indexes it that way.
constexpr int32_t kRegUseCopy = kRegUseEntries;  // entries of a saved register-use table
constexpr int32_t kGate68kArgs = 8;     // r3-r10 reach the 68k register image
constexpr int32_t kImage68kArgs = 14;   // D0-D7 and A0-A5 (A6 holds the base)
constexpr int32_t kSprLr = 8, kSprCtr = 9;

// The return blocks of calls that have no procedure record.
mret defaultReturns() {
  mret m{};
  // Four integer results in r3, r4, r5 and r6.
  for (int i = 0; i < 4; ++i) {
    m.kinds[i] = opGPR;
    m.regs[i] = 3 + i;
  }
  return m;
}
mret gDefaultBlock = defaultReturns();
// lastCallReturns points at one of these two after a built-in or library call. The next call of
// the same sort overwrites the block, so its contents must be used before then.
mret gBuiltinBlock{};
mret gLibraryBlock{};

// Expects the target address in r0. Condition 20 branches unconditionally and the final 1 sets the
// link register, so the callee returns behind this call.
void callCtr() {
  ppcMtspr(0, kSprCtr);
  ppcBcctr(20, 0, 1);
}

// 68k stub words.
void emit68k(uint32_t w) { emitHalf(w); }

}  // namespace

// ---- Arguments ---------------------------------------------------------------

void ppc::placeArgument(Item* arg, int32_t argClass, int32_t loc) {
  // Classes 0, 2 and 4 end in registers, which stay locked so that evaluating the next argument
  // cannot take them; the caller must undo this with releaseArgument. Classes 1 and 5 are stored
  // at loc(r1) and leave no lock behind.
  const CodeState& cs = codeState;
  switch (argClass) {
    case 0: {
      // The hint asks for the result directly in the argument register. The expression may still
      // come back elsewhere, so the copy below is made only when the operand differs.
      ResultHint h{static_cast<int16_t>(cs.kindDREG), static_cast<int16_t>(loc), 0};
      ExpResult e = doExpression(arg, &h);
      if (!(e.o == cs.kindDREG && e.d == loc)) copy(e.o, e.d, cs.kindDREG, loc);
      lockDREG(loc);
      break;
    }
    case 2: {
      ResultHint h{static_cast<int16_t>(cs.kindFREG), static_cast<int16_t>(loc), 0};
      ExpResult e = doExpression(arg, &h);
      if (!(e.o == cs.kindFREG && e.d == loc)) copy(e.o, e.d, cs.kindFREG, loc);
      lockFREG(loc);
      break;
    }
    // A 64-bit value in the pair loc and loc + 1; both halves need their own lock.
    case 4: {
      ExpResult e = doExpression(arg, nullptr);
      tox2r(e.o, e.d, loc);
      lockDREG(loc);
      lockDREG(loc + 1);
      break;
    }
    case 1: {
      // The word must end within the outgoing area: with outgoingEnd at 16, the last valid loc is
      // 12. A store beyond it would land in other parts of the frame.
      if (loc + 4 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
      ExpResult e = doExpression(arg, nullptr);
      copy(e.o, e.d, cs.kindDREG, cs.scratchDREG);
      ppcStw(cs.scratchDREG, 1, loc);
      break;
    }
    case 5: {
      if (loc + 8 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
      ExpResult e = doExpression(arg, nullptr);
      copy(e.o, e.d, cs.kindD64, loc);
      break;
    }
    default: reportInternalError("vector arguments are not passed");
  }
}

void ppc::placeDefault(int32_t argClass, int32_t loc, int32_t value) {
  // Mirrors placeArgument for a constant, with the same locks for each class, so that
  // releaseArgument fits given and default arguments alike.
  const CodeState& cs = codeState;
  switch (argClass) {
    case 0:
      loadImm32(loc, value);
      lockDREG(loc);
      break;
    case 2:
      copy(opIMM, value, cs.kindFREG, loc);
      lockFREG(loc);
      break;
    case 1:
      if (loc + 4 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
      loadImm32(cs.scratchDREG, value);
      ppcStw(cs.scratchDREG, 1, loc);
      break;
    case 4:
      tox2r(opIMM, value, loc);
      lockDREG(loc);
      lockDREG(loc + 1);
      break;
    case 5:
      if (loc + 8 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
      // The 32-bit default goes through r12, and copy makes it the eight-byte value at loc(r1).
      loadImm32(cs.scratchDREG, value);
      copy(cs.kindDREG, cs.scratchDREG, cs.kindD64, loc);
      break;
    default: reportInternalError("vector arguments are not passed");
  }
}

void ppc::releaseArgument(int32_t argClass, int32_t loc) {
  // The pair is released in the reverse of its locking order, because saves in the push area must
  // come back last in, first out. Stack classes hold no lock, so they fall to the default case.
  switch (argClass) {
    case 0: releaseDREG(loc, 0); break;
    case 2: releaseFREG(loc, 0); break;
    case 4:
      releaseDREG(loc + 1, 0);
      releaseDREG(loc, 0);
      break;
    default: break;
  }
}

// The RAISE rule: the exception is raised unless the result stands in the
// rule's relation to its value.
void ppc::raiseCheck(const RaiseEntry* r, int32_t o, intptr_t d) {
  // A callee without a rule has a null entry, and no code is emitted for it.
  if (!r) return;
  Label* skip = newLabel();
  dispatcher(iid_bic, opIMM, r->value, o, d, r->cond, reinterpret_cast<intptr_t>(skip), 0);
  // Reached only when the relation fails. The exception value goes into r3 and the branch sets no
  // link, so control does not come back to skip. Overwriting r3 therefore cannot harm a result on
  // the normal path.
  loadImm32(codeState.regArg1, static_cast<int32_t>(r->exception));
  branchLabel(procRaise, 0, 0);
  placeLabel(skip);
}

Operand ppc::secureReturn(int32_t ro, intptr_t rd, RegUseEntry* regusecopy) {
  // Must run after the call and before loadObtained, which would reload the old temporary over the
  // result. The saved table tells whether the register was in use before the call. If r3 was, an
  // integer result moves to r11 and r11 is returned; if it was free, no code is emitted and the
  // operand comes back unchanged.
  const CodeState& cs = codeState;
  int32_t r = static_cast<int32_t>(rd);
  if (ro == cs.kindDREG && r >= 0 && r < 32 && regusecopy[r].useCount) {
    // The encoder takes the source register first and the target second, so this is a move from r
    // to r11.
    ppcOr(r, cs.scratchAREG, r, 0);
    return {cs.kindDREG, cs.scratchAREG};
  }
  // The entry of float register r is 32 + r, so a result in f1 is checked at entry 33.
  if (ro == cs.kindFREG && r >= 0 && r < 32 && regusecopy[32 + r].useCount) {
    ppcFmr(cs.scratchFREG, r, 0);
    return {cs.kindFREG, cs.scratchFREG};
  }
  // One busy half is enough to move the whole pair. The limit of 31 keeps r + 1 among the general
  // registers, since entry 32 already belongs to f0.
  if (ro == opX2R && r >= 0 && r < 31 && (regusecopy[r].useCount || regusecopy[r + 1].useCount)) {
    ppcStw(r, 1, cs.scratchD64);
    ppcStw(r + 1, 1, cs.scratchD64 + 4);
    return {cs.kindD64, cs.scratchD64};
  }
  return {ro, rd};
}

// ---- Procedures -----------------------------------------------------------------

ExpResult ppc::doProcfunc(Item* n, int32_t meth) {
  // With meth zero this is a complete call. With meth set, the callee comes from callMethod and
  // only its arguments are placed: saving the temporaries, the branch, securing the result,
  // restoring and the RAISE rule are all left to the caller.
  CallBlock* cb = itemRecord<CallBlock>(*n);
  RegUseEntry save[kRegUseCopy];
  Procedure* p = nullptr;
  if (!meth) {
    saveObtained(save);
    HLN* h = cb->callee.procName;
    // A name counts as a procedure only if its first record is a label of subKind 1; anything else
    // leaves p null and is reported as unknown.
    IdentRecord* rec = h ? h->ident1 : nullptr;
    if (rec && rec->kind == kindLabel && static_cast<LabelRecord*>(rec)->subKind == 1)
      p = static_cast<Procedure*>(rec);
    if (!p) reportError("unknown function", h ? h->name : nullptr);
    p->used = 1;
  } else {
    p = callMethod;
    if (!p) reportInternalError("method call without its method");
  }
  int32_t given = static_cast<int32_t>(cb->argCount);
  if (given > p->argCount) reportError("too many parameters for procedure", p->name);
  // With argCount 5 and defaultCount 2, a call may give 3, 4 or 5 arguments.
  if (given < p->argCount - p->defaultCount) reportError("too few parameters for procedure", p->name);

  Item* args = cb->args();
  for (int32_t i = 0; i < given; ++i) placeArgument(&args[i], p->args[i]->argClass, p->args[i]->argLoc);
  // The parameters left out are the last ones, and each takes its default from the init field of
  // its own variable.
  for (int32_t i = given; i < p->argCount; ++i) {
    Variable* a = p->args[i];
    placeDefault(a->argClass, a->argLoc, a->init);
  }
  // The locks only protected the registers while the other arguments were evaluated. They go in
  // reverse order, and the values stay in place for the callee.
  for (int32_t i = p->argCount - 1; i >= 0; --i) releaseArgument(p->args[i]->argClass, p->args[i]->argLoc);

  if (meth) {
    codeState.lastCallReturns = &p->returns;
    // The zero operand means that no result exists yet; the caller finds its description through
    // lastCallReturns.
    return {n + 1, 0, 0};
  }
  if (p->abi == 1) branchLabel(p, 0, 1);
  else callInto68k(p);

  // The order matters. The result leaves its register before the temporaries return, the record of
  // cached variables is dropped because the callee may have changed registers and variables, and
  // the RAISE test then reads the result at its final place.
  Operand r = secureReturn(p->returns.kinds[0], p->returns.regs[0], save);
  loadObtained(save);
  clearRegCache();
  raiseCheck(p->raise, r.o, r.d);
  codeState.lastCallReturns = &p->returns;
  return {n + 1, r.o, r.d};
}

// A procedure of 68k code on MorphOS: its arguments go into the
// emulation's D registers, a 68k stub pushes them and calls it, and the
// emulation's 68k-call entry runs the stub.
void ppc::callInto68k(Procedure* p) {
  if (options.target != targetMorphOS)
    reportError("automagic ppc->68k calling not implemented for target", p->name);
  int32_t count = p->argCount;
  if (count > kGate68kArgs) reportError("more than 8 parameters for a 68k procedure", p->name);
  // Argument i goes to the register image at 4 * i(r2), where the stub finds it as Di: the third
  // argument is stored at 8(r2) and pushed from D2.
  for (int32_t i = 0; i < count; ++i) ppcStw(p->args[i]->argLoc, 2, 4 * i);
  ppcStw(13, 2, 0x30);  // A4: the global data of the 68k code
  Label* after = newLabel();
  // This branch jumps over the stub but sets the link register, which then holds the stub's start
  // address. The code at after reads it from there, so nothing may come between the branch and the
  // stub.
  branchLabel(after, 0, 1);
  int32_t stubStart = codeOffset();
  for (int32_t i = 0; i < count; ++i) emit68k(i < 8 ? 0x2F00u + i : 0x2F08u + (i - 8));  // MOVE.L Rn,-(A7)
  emit68k(0x61FF);  // BSR.L p
  // The displacement counts from its own long word, two bytes behind the opcode. With site at 1002
  // and p at 2000 it is 998. A zero position means that p is not placed yet, so a reference is
  // recorded and a zero word holds the space.
  int32_t site = codeOffset();
  if (p->position) emitWord(static_cast<uint32_t>(p->position - site));
  else {
    addLabelRef(p, site, refPcRel32);
    emitWord(0);
  }
  // The stub removes its own pushes. ADDQ encodes 8 as 0, so a drop of 4 gives 0x588F and a drop
  // of 8 gives 0x508F. Three arguments need 12, which takes the LEA form, and no arguments need no
  // instruction.
  int32_t drop = 4 * count;
  if (drop == 4 || drop == 8) emit68k(0x508Fu | ((drop & 7u) << 9));  // ADDQ.L #drop,A7
  else if (drop) {
    emit68k(0x4FEF);  // LEA drop(A7),A7
    emit68k(static_cast<uint32_t>(drop));
  }
  emit68k(0x4E75);  // RTS
  // 68k code comes in half words, while the PowerPC instructions that follow must start on a
  // multiple of 4.
  alignCode(4);
  // The range, padding included, is recorded so that later work on the code words can leave the
  // stub out.
  auto* range = static_cast<CodeSite*>(compileAlloc(sizeof(CodeSite), alignof(CodeSite)));
  range->site = stubStart;
  range->end = codeOffset();
  range->next = stubRanges;
  stubRanges = range;
  setLabelHere(after);
  // r3 passes the stub address taken from the link register. The entry address then replaces it
  // there, and the last instruction branches to it while setting the return address.
  ppcMfspr(3, kSprLr);
  ppcLwz(0, 2, 0x68);
  ppcMtspr(0, kSprLr);
  ppcBclr(20, 0, 1);
}

// ---- Function variables ------------------------------------------------------------

ExpResult ppc::doVarfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  Variable* v = cb->callee.variable;
  RegUseEntry save[kRegUseCopy];
  saveObtained(save);
  Item* args = cb->args();
  int32_t given = static_cast<int32_t>(cb->argCount);
  // A variable with declared argument types uses their classes and places. Without them every
  // argument is passed as an integer word, eight in r3 to r10 and the rest on the stack.
  if (v->argTypes) {
    int32_t count = std::min<int32_t>(given, v->argTypes->count);
    if (given > v->argTypes->count) reportError("too many parameters for procedure", v->hln ? v->hln->name : nullptr);
    Variable** params = v->argTypes->params;
    for (int32_t i = 0; i < count; ++i) placeArgument(&args[i], params[i]->argClass, params[i]->argLoc);
    for (int32_t i = count - 1; i >= 0; --i) releaseArgument(params[i]->argClass, params[i]->argLoc);
  } else {
    for (int32_t i = 0; i < given; ++i) {
      if (i < 8) {
        placeArgument(&args[i], 0, 3 + i);
      } else {
        // The ninth argument (i = 8) goes to 8(r1) and the tenth to 12(r1).
        int32_t off = 8 + 4 * (i - 8);
        if (off + 4 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
        ExpResult e = doExpression(&args[i], nullptr);
        copy(e.o, e.d, opARXPO, packARXPO(1, options.defaultVarSize, off, 0));
      }
    }
    for (int32_t i = std::min(given, 8) - 1; i >= 0; --i) releaseDREG(3 + i, 0);
  }
  // The target is read after all arguments are evaluated, so an argument that assigns the variable
  // affects this call. r11 is used because r3 to r10 already hold arguments.
  copy(v->operandKind, v->operand, cs.kindDREG, cs.scratchAREG);
  ppcMtspr(cs.scratchAREG, kSprCtr);
  ppcBcctr(20, 0, 1);
  Operand r = secureReturn(cs.kindDREG, cs.regArg1, save);
  loadObtained(save);
  clearRegCache();
  // Without declared return types the results are described as integers in r3 to r6.
  cs.lastCallReturns = v->funcReturns ? v->funcReturns.get() : &gDefaultBlock;
  return {n + 1, r.o, r.d};
}

// ---- Built-ins ----------------------------------------------------------------------

ExpResult ppc::doIntfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  BuiltinFunction* b = cb->callee.builtin;
  int32_t k = static_cast<int32_t>(b->args.size());
  int32_t given = static_cast<int32_t>(cb->argCount);
  Item* args = cb->args();

  // Kind 0 stands for no result.
  int32_t o1 = 0, r1 = 0, o2 = 0, r2 = 0;
  if (!b->results.empty()) {
    switch (b->results[0]) {
      case builtinInt: o1 = cs.kindDREG, r1 = 3; break;
      case builtinFloat: o1 = cs.kindFREG, r1 = 1; break;
      case builtinWide: o1 = opX2R, r1 = 3; break;
      default: break;
    }
  }
  // Integer and float results are numbered separately: integer then float gives r3 and f1, float
  // then integer gives f1 and r3, two floats give f1 and f2. A wide second result takes r5 and r6.
  if (b->results.size() > 1) {
    bool firstFloat = o1 == cs.kindFREG;
    switch (b->results[1]) {
      case builtinInt: o2 = cs.kindDREG, r2 = firstFloat ? 3 : 4; break;
      case builtinFloat: o2 = cs.kindFREG, r2 = firstFloat ? 2 : 1; break;
      case builtinWide: o2 = opX2R, r2 = 5; break;
      default: break;
    }
  }

  RegUseEntry save[kRegUseCopy];
  saveObtained(save);
  // Variable arguments are laid out one after another from p0 in the push area. The first k words
  // are then loaded into r3 upwards, and the next register gets the address of the remainder. With
  // k = 1 and three integers, r3 holds the first and r4 points at p0 + 4, where the other two lie.
  if (b->mode == builtinFormat) {
    int32_t p0 = pushOffset;
    for (int32_t i = 0; i < given; ++i) {
      ExpResult e = doExpression(&args[i], nullptr);
      int32_t at = pushOffset;
      if (e.o == opX2R) {
        ppcStw(static_cast<int32_t>(e.d), 1, at);
        ppcStw(static_cast<int32_t>(e.d) + 1, 1, at + 4);
        pushOffset += 8;
      } else if (e.o == cs.kindD64 ||
                 (e.o == opVAR64 && !(reinterpret_cast<Variable*>(e.d)->type.flags & typeFloat))) {
        copy(e.o, e.d, cs.kindD64, at);
        pushOffset += 8;
      } else if (e.o == cs.kindFREG || e.o == opVAR64) {
        // Integer variables of 64 bits were taken by the branch above, so an opVAR64 operand here
        // is a float and is stored as a double.
        ppcStfd(inFREG(e.o, e.d), 1, at);
        pushOffset += 8;
      } else {
        ppcStw(inDREG(e.o, e.d), 1, at);
        pushOffset += 4;
      }
      notePush();
    }
    for (int32_t i = 0; i < k; ++i) ppcLwz(3 + i, 1, p0 + 4 * i);
    ppcAddi(3 + k, 1, p0 + 4 * k);
    branchLabel(b, 0, 1);
    // The space is given back once the call is emitted; notePush has already made the frame large
    // enough for it.
    pushOffset = p0;
  } else {
    if (given > k) reportInternalError(" doifunction, not completed");
    struct Taken {
      int32_t reg;
      bool fpr;
    };
    // Only the first eight arguments take registers and each takes at most two, so 16 entries
    // suffice, defaults included.
    Taken taken[16];
    int32_t nTaken = 0;
    // General and float registers are counted separately, but the switch to the stack goes by
    // argument index: the ninth argument is stacked even if registers are left.
    int32_t g = 3, f = 1;
    auto stackWord = [&](int32_t i) {
      int32_t off = 8 + 4 * (i - 8);
      if (off + 4 > outgoingEnd) reportInternalError("outgoing argument beyond the frame's argument area");
      return off;
    };
    for (int32_t i = 0; i < given; ++i) {
      int32_t cls = b->args[i];
      if (i >= 8) {
        ExpResult e = doExpression(&args[i], nullptr);
        copy(e.o, e.d, cs.kindDREG, cs.scratchDREG);
        ppcStw(cs.scratchDREG, 1, stackWord(i));
      } else if (cls == builtinFloat) {
        placeArgument(&args[i], 2, f);
        taken[nTaken++] = {f++, true};
      } else if (cls == builtinWide) {
        // The value is completed in the frame slot at scratchD64 first; only then are g and g + 1
        // locked and loaded from it.
        ResultHint h{static_cast<int16_t>(cs.kindD64), static_cast<int16_t>(cs.scratchD64), 0};
        ExpResult e = doExpression(&args[i], &h);
        if (!(e.o == cs.kindD64 && e.d == cs.scratchD64)) copy(e.o, e.d, cs.kindD64, cs.scratchD64);
        lockDREG(g);
        lockDREG(g + 1);
        ppcLwz(g, 1, cs.scratchD64);
        ppcLwz(g + 1, 1, cs.scratchD64 + 4);
        taken[nTaken++] = {g, false};
        taken[nTaken++] = {g + 1, false};
        g += 2;
      } else {
        placeArgument(&args[i], 0, g);
        taken[nTaken++] = {g++, false};
      }
    }
    // Defaults belong to the last arguments: argument i takes entry
    // i - (k - number of defaults).
    int32_t nDef = static_cast<int32_t>(b->defaults.size());
    // With k = 4 and two defaults, arguments 2 and 3 take entries 0 and 1. If only one argument
    // was given, argument 1 would need entry -1, which is reported.
    for (int32_t i = given; i < k; ++i) {
      int32_t di = i - (k - nDef);
      if (di < 0) reportInternalError(" doifunction, not completed");
      int32_t value = b->defaults[di];
      if (i >= 8) {
        loadImm32(cs.scratchDREG, value);
        ppcStw(cs.scratchDREG, 1, stackWord(i));
      } else if (b->args[i] == builtinFloat) {
        placeDefault(2, f, value);
        taken[nTaken++] = {f++, true};
      } else {
        placeDefault(0, g, value);
        taken[nTaken++] = {g++, false};
      }
    }
    for (int32_t i = nTaken - 1; i >= 0; --i) {
      if (taken[i].fpr) releaseFREG(taken[i].reg, 0);
      else releaseDREG(taken[i].reg, 0);
    }
    // An inline built-in has its code bytes copied to this place instead of being called;
    // arguments and results use the same registers either way.
    if (b->mode == builtinInline) {
      emitBytes(std::span<const uint8_t>(b->code, b->size));
    } else {
      branchLabel(b, 0, 1);
    }
  }

  Operand r = secureReturn(o1, r1, save);
  // A register pair of a second result is kept above the push area
  // before the saved temporaries come back (they may include r5/r6).
  bool pairSecond = o2 == opX2R;
  // r0 and r12 carry the pair across loadObtained. It cannot be stored earlier, because the saved
  // temporaries still occupy the push area at that point.
  if (pairSecond) {
    ppcOr(r2, 0, r2, 0);                               // mr r0,r5
    ppcOr(r2 + 1, cs.scratchDREG, r2 + 1, 0);          // mr r12,r6
  }
  loadObtained(save);
  if (pairSecond) {
    // pushOffset is not advanced past these eight bytes, so the pair must be read before the next
    // push. notePush only makes the frame cover them.
    ppcStw(0, 1, pushOffset);
    ppcStw(cs.scratchDREG, 1, pushOffset + 4);
    o2 = cs.kindD64;
    r2 = pushOffset;
    notePush(pushOffset + 8);
  }
  clearRegCache();
  raiseCheck(b->raise, r.o, r.d);
  gBuiltinBlock = mret{};
  gBuiltinBlock.kinds[0] = o1;
  gBuiltinBlock.regs[0] = r1;
  // The second entry names the place the pair was moved to, if it was moved, and otherwise the
  // register the built-in left it in.
  gBuiltinBlock.kinds[1] = o2;
  gBuiltinBlock.regs[1] = r2;
  cs.lastCallReturns = &gBuiltinBlock;
  return {n + 1, r.o, r.d};
}

// ---- Shared libraries -----------------------------------------------------------------

ExpResult ppc::doLibfunc(Item* n) {
  CodeState& cs = codeState;
  CallBlock* cb = itemRecord<CallBlock>(*n);
  LibFunction* f = cb->callee.libFunction;
  Variable* base = cb->libBase;
  int32_t count = static_cast<int32_t>(cb->argCount);
  // Library functions have no defaults, so the count must match exactly.
  if (count != f->argCount) reportError("wrong nr of parameters for function", f->name);
  int32_t ro = 0, rr = 0;
  switch (f->resultClass) {
    case 0: ro = cs.kindDREG, rr = 3; break;
    case 1: ro = cs.kindFREG, rr = 1; break;
    case 3: ro = opX2R, rr = 3; break;
    default: reportInternalError("library function without a result register", f->name);
  }
  // Abi 0 is a 68k function reached through the emulation, which only MorphOS provides; abi 1 is a
  // direct PowerPC call.
  if (f->abi == 0 && options.target != targetMorphOS) reportError("wrong abi for library function", f->name);
  if (f->abi != 0 && f->abi != 1) reportError("unknown ABI for libraryfunction", f->name);
  if (f->abi == 0 && count > kImage68kArgs)
    reportError("more than 14 parameters for a 68k library function", f->name);

  RegUseEntry save[kRegUseCopy];
  saveObtained(save);
  Item* args = cb->args();
  if (f->abi == 1) {
    for (int32_t i = 0; i < count; ++i) {
      const LibArgEntry& a = f->args[i];
      if (a.argClass == 1) {
        ExpResult e = doExpression(&args[i], nullptr);
        copy(e.o, e.d, opARXPO, packARXPO(1, 4, a.location, 0));
      } else {
        placeArgument(&args[i], a.argClass, a.location);
      }
    }
    for (int32_t i = count - 1; i >= 0; --i) releaseArgument(f->args[i].argClass, f->args[i].location);
    if (f->flags & 1) {
      // With register number 0 as its source, addi loads the plain constant, so the function's
      // offset becomes the system call number. This path needs no library base.
      ppcAddi(f->baseRegister, 0, f->offset);
      ppcSc();
    } else {
      // When baseOnStack is set, baseRegister is a stack offset and not a register number, so the
      // base is loaded into r11 and stored from there. A baseRegister of 0 also selects r11.
      int32_t rb = f->baseOnStack || f->baseRegister == 0 ? cs.scratchAREG : f->baseRegister;
      if (!base) reportInternalError("library call without its base", f->name);
      copy(base->operandKind, base->operand, cs.kindDREG, rb);
      if (f->baseOnStack) {
        if (f->baseRegister + 4 > outgoingEnd) reportInternalError("library base beyond the frame's argument area", f->name);
        ppcStw(rb, 1, f->baseRegister);
      }
      // The function's address is fetched from the library at the given offset into r0, where
      // callCtr expects it.
      ppcLwz(0, rb, f->offset);
      callCtr();
    }
  } else {
    // Every argument is computed before the register image is written: a
    // later argument may itself call through the emulation, which uses
    // the image. The first six wait in r3-r8, the rest in the push area.
    auto imageSlot = [&](int32_t i) {
      // The low three bits of location pick the register: D3 lies at 12(r2) and A2 at 0x28(r2). A6
      // is refused because it must carry the library base.
      const LibArgEntry& a = f->args[i];
      int32_t reg = a.location & 7;
      if (a.argClass != 0 && reg >= 6) reportError("68k library argument in A6 or A7", f->name);
      return a.argClass == 0 ? 4 * reg : 0x20 + 4 * reg;
    };
    int32_t inRegs = std::min(count, 6);
    int32_t p0 = pushOffset;
    for (int32_t i = 0; i < count; ++i) {
      if (i < inRegs) {
        placeArgument(&args[i], 0, 3 + i);
      } else {
        ExpResult e = doExpression(&args[i], nullptr);
        ppcStw(inDREG(e.o, e.d), 1, pushOffset);
        pushOffset += 4;
        notePush();
      }
    }
    // From here on nothing is evaluated until the image is complete, so the six registers need no
    // locks any more.
    for (int32_t i = inRegs - 1; i >= 0; --i) releaseDREG(3 + i, 0);
    for (int32_t i = 0; i < inRegs; ++i) ppcStw(3 + i, 2, imageSlot(i));
    for (int32_t i = inRegs; i < count; ++i) {
      // Argument 6 was the first one pushed and is read from p0, argument 7 from p0 + 4. r0
      // carries them, since r3 to r8 may still be wanted.
      ppcLwz(0, 1, p0 + 4 * (i - inRegs));
      ppcStw(0, 2, imageSlot(i));
    }
    pushOffset = p0;
    copy(base->operandKind, base->operand, cs.kindDREG, cs.scratchAREG);
    ppcStw(cs.scratchAREG, 2, 0x38);  // A6: the library base
    ppcLwz(cs.scratchAREG, 2, 0x64);  // the emulation's OS-call entry
    // r3 held the first argument until the image was written, so the function offset may go in
    // only now.
    loadImm32(3, f->offset);
    ppcMtspr(cs.scratchAREG, kSprCtr);
    ppcBcctr(20, 0, 1);
  }
  Operand r = secureReturn(ro, rr, save);
  loadObtained(save);
  clearRegCache();
  raiseCheck(f->raise, r.o, r.d);
  gLibraryBlock = mret{};
  gLibraryBlock.kinds[0] = ro;
  gLibraryBlock.regs[0] = rr;
  // The further results are described as the words at 4, 8 and 12(r2), the image slots of D1 to
  // D3.
  for (int i = 1; i < 4; ++i) {
    gLibraryBlock.kinds[i] = opARXPO;
    gLibraryBlock.regs[i] = static_cast<int32_t>(packARXPO(2, 4, 4 * i, 0));
  }
  cs.lastCallReturns = &gLibraryBlock;
  return {n + 1, r.o, r.d};
}

// ---- RETURN -------------------------------------------------------------------------------

Item* ppc::doReturn(Item* n, int32_t r) {
  CodeState& cs = codeState;
  // The values are the c items directly behind n. Each is computed into its return register and
  // locked there, so that the next value cannot overwrite it.
  int32_t c = n->sub;
  if (c > 4) reportError("too many returnvalues");
  Procedure* p = reportState.currentProc;
  const mret& m = p->returns;
  for (int32_t i = 0; i < c; ++i) {
    Item* value = n + 1 + i;
    int32_t k = m.kinds[i], reg = m.regs[i];
    if (k == opX2R) {
      // A 64-bit value is requested in the frame slot and loaded into its register pair
      // afterwards.
      ResultHint h{static_cast<int16_t>(cs.kindD64), static_cast<int16_t>(cs.scratchD64), 0};
      ExpResult e = doExpression(value, &h);
      tox2r(e.o, e.d, reg);
      lockDREG(reg);
      lockDREG(reg + 1);
    } else {
      ResultHint h{static_cast<int16_t>(k), static_cast<int16_t>(reg), 0};
      ExpResult e = doExpression(value, &h);
      if (!(e.o == k && e.d == reg)) copy(e.o, e.d, k, reg);
      if (k == cs.kindFREG) lockFREG(reg);
      else lockDREG(reg);
    }
  }
  // The end methods of local objects run after the values are computed,
  // with the return registers saved around them.
  if (c == 0) {
    doEndObjects(p);
  } else {
    RegUseEntry save[kRegUseCopy];
    // The code position and push offset are noted so that the saves can be taken back if no end
    // method emits any code.
    uint8_t* before = cs.codePtr;
    int32_t pushBefore = pushOffset;
    saveObtained(save);
    uint8_t* saved = cs.codePtr;
    doEndObjects(p);
    if (cs.codePtr == saved) {
      // Nothing to end: the saves are not needed.
      std::memset(before, 0, static_cast<size_t>(saved - before));
      cs.codePtr = before;
      // Clearing the code is not enough: the use table and push offset must also return to their
      // state before saveObtained, because the release loop below expects the return registers to
      // be locked.
      std::memcpy(cs.regusetab, save, sizeof(RegUseEntry) * kRegUseEntries);
      pushOffset = pushBefore;
    } else {
      loadObtained(save);
    }
  }
  // The values stay in the return registers; only the locks are dropped, last one first.
  for (int32_t i = c - 1; i >= 0; --i) {
    int32_t k = m.kinds[i], reg = m.regs[i];
    if (k == opX2R) {
      releaseDREG(reg + 1, 0);
      releaseDREG(reg, 0);
    } else if (k == cs.kindFREG) {
      releaseFREG(reg, 0);
    } else {
      releaseDREG(reg, 0);
    }
  }
  // A RETURN without values yields 0. It is loaded after the end methods, whose calls could
  // overwrite r3.
  if (c == 0) loadImm32(cs.regArg1, 0);
  // With r zero the code simply runs on. Otherwise a HANDLE procedure first unlinks its exception
  // frame, which must leave the return registers alone because their locks are gone.
  if (r) {
    if (p->handle) unlinkExceptFrame();
    branchLabel(exitLabel, 0, 0);
  }
  return n + 1 + c;
}

}  // namespace qel
