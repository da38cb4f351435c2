// The operand access layer: every move of an operand into a general
// register, a float register, a 64-bit frame slot or a register pair and
// back, and the comparison that sets CR0 for a conditional branch.
//
// Scratch without allocation: r0, f0 and the words at -16..-4(r1) just
// below the stack pointer.
#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "ppc/encoder.h"
#include "ppc/memory_operands.h"
#include "ppc/backend.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace memops {

// Emits the PowerPC instructions that carry a value between immediates, general and float
// registers, 8-byte slots off r1, register pairs, variables and memory items. A move first
// resolves a variable operand with normalize, then switches on its kind, and loads report the
// register they wrote, since later moves may reuse a register that holds a variable. A 64-bit
// value has its high word at the lower address and in the first register of a pair. The helpers
// share r0, f0 and the words below r1, so a value left there must be used before another helper
// overwrites it. priv_cmp builds on these moves and returns which way round it compared.
Mem decode(int32_t o, intptr_t d) {
  Mem m;
  auto u = static_cast<uint32_t>(d);
  if (o == opARXPO) {
    ArxpoFields f = unpackARXPO(u);
    m.base = f.base, m.size = f.size, m.disp = f.disp, m.flags = f.flags;
  } else {
    ArxpxFields f = unpackARXPX(u);
    m.indexed = true;
    m.base = f.base, m.size = f.size, m.index = f.index, m.scale = f.scale, m.flags = f.flags;
  }
  return m;
}

// Leaves the shifted index in r0 and changes m to match, so the register that held the index keeps
// its value. Scale 8 gives k = 3, a left shift by 3 with mask 0 to 28. Any other scale than 2, 4
// or 8 returns early with r0 untouched. After a call that did shift, r0 is taken until the access
// has been emitted.
void scaleIndex(Mem& m) {
  int32_t k = m.scale == 2 ? 1 : m.scale == 4 ? 2 : m.scale == 8 ? 3 : 0;
  if (k == 0) return;
  ppcRlwinm(m.index, 0, k, 0, 31 - k, 0);
  m.index = 0;
  m.scale = 1;
}

// Emits a load or store with a displacement of any size. A displacement outside 16 bits is split
// into an adjusted high half for addis and a signed low half: 0x18000 becomes 2 and -32768, as
// 0x20000 - 0x8000 gives 0x18000 back. One call may thus emit one instruction or two, which
// matters where a branch skips a fixed count.
void dform(ppc& cg, DForm op, int32_t rt, int32_t base, int32_t disp, bool gprLoad) {
  if (fits16(disp)) {
    op(rt, base, disp);
    return;
  }
  // A general register load can build the address in its own target, even when that is also the
  // base. r0 is excluded because a D-form instruction reads base 0 as the number zero, not as the
  // register.
  if (gprLoad && rt != 0) {
    ppcAddis(rt, base, ha16(disp));
    op(rt, rt, static_cast<int16_t>(lo16(disp)));
    return;
  }
  // Stores, float loads and loads into r0 need a separate address register that is neither the
  // base nor the value being stored. For a float rt the extra bit merely rules out the general
  // register of the same number.
  int32_t t = cg.obtainDREGAvoiding(regBit(rt) | regBit(base)).reg;
  ppcAddis(t, base, ha16(disp));
  op(rt, t, static_cast<int16_t>(lo16(disp)));
  cg.trackGPRWrite(t, 0, 0);
  cg.releaseDREG(t, 0);
}

// For r0 a wide constant is built with lis and ori, because ori reads r0 as a register while addi
// would take it as zero. ori does not sign-extend, so the high half needs no adjustment:
// 0x12348000 splits into 0x1234 and 0x8000.
void loadImm(int32_t rD, int32_t v) {
  if (rD == 0 && !(v >= -32767 && v <= 32767)) {
    ppcAddis(0, 0, static_cast<int32_t>(static_cast<uint32_t>(v) >> 16));  // lis r0,hi
    ppcOri(0, 0, lo16(v));
    return;
  }
  loadImm32(rD, v);
}

// A local with baseRegister 0 lives off the frame register; a nonzero baseRegister replaces it.
// For a variable that viaVarRef accepts, the varRef helpers are used instead of this base plus
// offset.
int32_t varBase(const Variable* v) {
  if (v->isLocal) return v->baseRegister ? v->baseRegister : codeState.regFrame;
  return codeState.regGlobals;
}

bool viaVarRef(const Variable* v) { return !v->isLocal && v->moduleGlobal; }

bool isFloatVar(const Variable* v) { return (v->type.flags & 2) != 0; }

// The extra byte offset counts only on the base plus offset path; the varRef path ignores it. Code
// that needs the low word of an 8-byte variable must therefore test viaVarRef first and move the
// whole value as a double.
void varLwz(ppc& cg, int32_t rt, Variable* v, int32_t extra) {
  if (viaVarRef(v)) varRefLwz(rt, codeState.regGlobals, v);
  else dform(cg, ppcLwz, rt, varBase(v), v->offset + extra, true);
}
void varStw(ppc& cg, int32_t rs, Variable* v, int32_t extra) {
  if (viaVarRef(v)) varRefStw(rs, codeState.regGlobals, v);
  else dform(cg, ppcStw, rs, varBase(v), v->offset + extra, false);
}
void varLfs(ppc& cg, int32_t f, Variable* v) {
  if (viaVarRef(v)) varRefLfs(f, codeState.regGlobals, v);
  else dform(cg, ppcLfs, f, varBase(v), v->offset, false);
}
void varLfd(ppc& cg, int32_t f, Variable* v) {
  if (viaVarRef(v)) varRefLfd(f, codeState.regGlobals, v);
  else dform(cg, ppcLfd, f, varBase(v), v->offset, false);
}
// The value is rounded into f0 before the store, so f keeps its full double and f0 is lost.
void varStfs(ppc& cg, int32_t f, Variable* v) {
  f = roundSingle(f);
  if (viaVarRef(v)) varRefStfs(f, codeState.regGlobals, v);
  else dform(cg, ppcStfs, f, varBase(v), v->offset, false);
}

// Returns 0, the number of f0, so that the call can stand directly as the source of a store. The
// argument register itself is not rounded.
int32_t roundSingle(int32_t f) {
  ppcFrsp(0, f, 0);
  return 0;
}
void varStfd(ppc& cg, int32_t f, Variable* v) {
  if (viaVarRef(v)) varRefStfd(f, codeState.regGlobals, v);
  else dform(cg, ppcStfd, f, varBase(v), v->offset, false);
}

// Turns a variable into the operand it stands for, so the switches that follow see the real kind.
// A variable whose own kind is opVAR or opVAR64 stays a variable, with d unchanged; otherwise both
// kind and value come from its record. This is a single step, not a loop.
void normalize(int32_t& o, intptr_t& d) {
  if (o != opVAR && o != opVAR64) return;
  auto* v = reinterpret_cast<Variable*>(d);
  if (v->operandKind == opVAR || v->operandKind == opVAR64) {
    o = v->operandKind;  // a VAR naming an 8-byte variable reads it as one
    return;
  }
  o = v->operandKind;
  d = v->operand;
}

void failKind(const char* info) { Throw(makeId("PPC"), info); }

// r0 has no bit, like any number outside 1 to 31, since r0 is scratch here and is not protected by
// these masks. Register 5 gives 0x20.
uint32_t regBit(int32_t r) { return r > 0 && r < 32 ? 1u << r : 0; }

// Gives the registers that must keep their value until the operand has been accessed, as a mask
// for obtainDREGAvoiding. A pair starting at 5 gives 0x60. Variables give 0, so a register that
// merely caches one is not covered.
uint32_t regsOf(int32_t o, intptr_t d) {
  normalize(o, d);
  switch (o) {
    case opGPR: return regBit(static_cast<int32_t>(d));
    case opX2R: return regBit(static_cast<int32_t>(d)) | regBit(static_cast<int32_t>(d) + 1);
    case opARXPO: return regBit(decode(o, d).base);
    case opARXPX: {
      Mem m = decode(o, d);
      return regBit(m.base) | regBit(m.index);
    }
    default: return 0;
  }
}

}  // namespace memops

using namespace memops;

namespace {

Variable* varOf(intptr_t d) { return reinterpret_cast<Variable*>(d); }
void mr(int32_t d, int32_t s) {
  if (d != s) ppcOr(s, d, s, 0);
}

// Loads a 1-, 2- or 4-byte item (or the address, size 0) into GPR r.
void loadSmall(ppc& cg, const Mem& m, int32_t r, const char* fail) {
  if (m.indexed) {
    switch (m.size) {
      case 4: ppcLwzx(r, m.base, m.index); return;
      case 2: (m.isSigned() ? ppcLhax : ppcLhzx)(r, m.base, m.index); return;
      case 1:
        // There is no sign-extending byte load, so a signed byte is loaded with zeros above it and
        // then extended by extsb: 0xFF becomes -1. Halfwords have lhax and lha for this.
        ppcLbzx(r, m.base, m.index);
        if (m.isSigned()) ppcExtsb(r, r, 0);
        return;
      case 0: ppcAdd(r, m.base, m.index, 0, 0); return;
      default: failKind(fail);
    }
  }
  switch (m.size) {
    case 4: dform(cg, ppcLwz, r, m.base, m.disp, true); return;
    case 2: dform(cg, m.isSigned() ? ppcLha : ppcLhz, r, m.base, m.disp, true); return;
    case 1:
      dform(cg, ppcLbz, r, m.base, m.disp, true);
      if (m.isSigned()) ppcExtsb(r, r, 0);
      return;
    case 0:
      if (r == 0) {
        ppcAddi(0, m.base, m.disp);
      } else {
        ppcAddi(r, m.base, m.disp);
      }
      return;
    default: failKind(fail);
  }
}

// Stores the low 1, 2 or 4 bytes of GPR r into the item.
void storeSmall(ppc& cg, const Mem& m, int32_t r, const char* fail) {
  // On the indexed path m.index may be r0 after scaleIndex, so the value to store has to be in
  // another register by then.
  if (m.indexed) {
    switch (m.size) {
      case 4: ppcStwx(r, m.base, m.index); return;
      case 2: ppcSthx(r, m.base, m.index); return;
      case 1: ppcStbx(r, m.base, m.index); return;
      default: failKind(fail);
    }
  }
  switch (m.size) {
    case 4: dform(cg, ppcStw, r, m.base, m.disp, false); return;
    case 2: dform(cg, ppcSth, r, m.base, m.disp, false); return;
    case 1: dform(cg, ppcStb, r, m.base, m.disp, false); return;
    default: failKind(fail);
  }
}

// Loads or stores the double of an 8-byte item through FPR f.
void itemLfd(ppc& cg, const Mem& m, int32_t f) {
  if (m.indexed) ppcLfdx(f, m.base, m.index);
  else dform(cg, ppcLfd, f, m.base, m.disp, false);
}
void itemStfd(ppc& cg, const Mem& m, int32_t f) {
  if (m.indexed) ppcStfdx(f, m.base, m.index);
  else dform(cg, ppcStfd, f, m.base, m.disp, false);
}

// r0 := base + index (+4): the address of an indexed 8-byte item's words,
// so that neither base nor index is ever changed.
void indexedAddress(const Mem& m) { ppcAdd(0, m.base, m.index, 0, 0); }
// addic treats r0 as a real register, whereas addi would read it as zero and leave just 4.
void nextWordR0() { ppcAddic(0, 0, 4); }

// A store into memory that is not a variable's own frame or global word
// may hit a variable through its address: no register copy of a variable
// is trusted afterwards.
void storeThroughPointer(const Mem& m) {
  // Only a store with a fixed displacement from the frame or globals register is exempt. An
  // indexed store from the same base can reach an offset known only at run time, so it drops the
  // copies too.
  if (!m.indexed && (m.base == codeState.regFrame || m.base == codeState.regGlobals)) return;
  for (Variable* v = parseState.globalList; v; v = v->next) v->argCompanion = 0;
  if (Procedure* p = reportState.currentProc) {
    for (Variable* v = p->locals; v; v = v->nextLocal) v->argCompanion = 0;
    // These four lists are linked through next, while p->locals is linked through nextLocal, hence
    // the separate loops. Setting argCompanion to 0 marks the variable as having no register copy.
    Variable* lists[4] = {p->args4, p->locals4, p->args8, p->locals8};
    for (Variable* list : lists) {
      for (Variable* v = list; v; v = v->next) v->argCompanion = 0;
    }
  }
}

bool isMem(int32_t o) { return o == opARXPO || o == opARXPX; }

}  // namespace

// ---- Into a general register --------------------------------------------------

void ppc::toreg(int32_t o, intptr_t d, int32_t r) {
  normalize(o, d);
  int32_t to = 0;  // the destination of the write report
  intptr_t td = 0;
  switch (o) {
    case opIMM: loadImm(r, static_cast<int32_t>(d)); break;
    case opGPR: mr(r, static_cast<int32_t>(d)); break;
    case opVAR: {
      // A register that already holds the variable saves the load. Either way r is reported as
      // holding the variable, so a later read can use r.
      Variable* v = varOf(d);
      int32_t c = cachedGPR(v);
      if (c > 0) mr(r, c);
      else varLwz(*this, r, v, 0);
      to = opVAR, td = d;
      break;
    }
    case opVAR64: {
      Variable* v = varOf(d);
      // The low word of an integer variable is at offset 4, the order being big-endian. r is then
      // reported as holding nothing known, because it has only half of the variable.
      if (!isFloatVar(v) && !viaVarRef(v)) {
        varLwz(*this, r, v, 4);
        break;
      }
      // Both remaining cases leave the wanted word at -4(r1). A float is rounded to a single and
      // its 32 bits are stored there; an integer reached through the varRef helpers is copied as 8
      // bytes to -8(r1), which puts its low word at -4.
      int32_t c = isFloatVar(v) ? cachedFPR(v) : -1;
      if (c > 0) {
        ppcStfs(roundSingle(c), 1, -4);
      } else {
        int32_t f = obtainFREG().reg;
        varLfd(*this, f, v);
        if (isFloatVar(v)) ppcStfs(roundSingle(f), 1, -4);
        else ppcStfd(f, 1, -8);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
      }
      ppcLwz(r, 1, -4);
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.indexed) scaleIndex(m);
      if (m.size != 8) {
        loadSmall(*this, m, r, "toreg() o");
        break;
      }
      if (m.isFloat()) {
        // The single-precision bits, as every 8-byte float read into an
        // integer register gives.
        int32_t f = obtainFREG().reg;
        itemLfd(*this, m, f);
        ppcStfs(roundSingle(f), 1, -4);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
        ppcLwz(r, 1, -4);
      } else if (m.indexed) {
        // Puts index + 4 into r0, so that the load reaches the low word without changing the index
        // register. If scaleIndex already left the index in r0, addic has to be used, as addi
        // would ignore it. Index 5 with scale 8 gives 40, then 44.
        if (m.index == 0) ppcAddic(0, 0, 4);
        else ppcAddi(0, m.index, 4);
        ppcLwzx(r, m.base, 0);
      } else {
        dform(*this, ppcLwz, r, m.base, m.disp + 4, true);
      }
      break;
    }
    case opFREG:
      ppcStfs(roundSingle(static_cast<int32_t>(d)), 1, -4);
      ppcLwz(r, 1, -4);
      break;
    // For a slot, d is an offset from r1 and the low word lies 4 bytes further on.
    case opD64: ppcLwz(r, 1, static_cast<int32_t>(d) + 4); break;
    case opX2R: mr(r, static_cast<int32_t>(d) + 1); break;
    default: failKind("toreg() o");
  }
  trackGPRWrite(r, to, td);
}

// ---- From a general register ------------------------------------------------------

void ppc::regto(int32_t r, int32_t o, intptr_t d) {
  normalize(o, d);
  switch (o) {
    case opGPR:
      mr(static_cast<int32_t>(d), r);
      trackGPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opVAR: {
      Variable* v = varOf(d);
      varStw(*this, r, v, 0);
      // After the store r and memory agree, so r is recorded as the variable's copy. r0 is
      // excluded since the next helper may overwrite it; for r0 the record is cleared instead.
      if (r > 0) noteRegCacheMark(v);
      v->argRegister = static_cast<uint8_t>(r);
      v->argCompanion = r > 0 ? -1 : 0;
      noteVariableHeld(v, r);
      return;
    }
    case opVAR64: {
      Variable* v = varOf(d);
      // The old register copy is dropped before any path of the store, because none of them writes
      // that register.
      v->argCompanion = 0;
      if (isFloatVar(v)) {
        int32_t f = obtainFREG().reg;
        // r holds the bits of a single. lfs reads them back and widens the value to a double,
        // which is what the 8-byte variable stores.
        ppcStw(r, 1, -4);
        ppcLfs(f, 1, -4);
        varStfd(*this, f, v);
        trackFPRWrite(f, opVAR64, d);
        releaseFREG(f, 0);
      } else if (viaVarRef(v)) {
        // Builds the sign-extended value at -8(r1) and moves it as one double, as varRef stores
        // take no word offset. The low word is written before srawi fills r0, so r may itself be
        // r0. For -5 the words are FFFFFFFF and FFFFFFFB.
        ppcStw(r, 1, -4);
        ppcSrawi(r, 0, 31, 0);
        ppcStw(0, 1, -8);
        int32_t f = obtainFREG().reg;
        ppcLfd(f, 1, -8);
        varStfd(*this, f, v);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
      } else {
        varStw(*this, r, v, 4);
        ppcSrawi(r, 0, 31, 0);
        varStw(*this, 0, v, 0);
      }
      trackGPRWrite(0, 0, 0);
      return;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.size == 8 && m.isFloat()) {
        // r is saved to the stack before scaleIndex runs, because scaleIndex may overwrite r0 and
        // r could be r0.
        ppcStw(r, 1, -4);
        int32_t f = obtainFREG().reg;
        ppcLfs(f, 1, -4);
        if (m.indexed) scaleIndex(m);
        itemStfd(*this, m, f);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
      } else if (m.size == 8 && m.indexed) {
        // r0 will carry the address, so the sign word needs a register of its own, one that is
        // neither r nor part of the operand.
        int32_t t = obtainDREGAvoiding(regBit(r) | regsOf(o, d)).reg;
        ppcSrawi(r, t, 31, 0);
        scaleIndex(m);
        indexedAddress(m);
        // With 0 as its base field stwx adds zero, not r0, so the address is just the r0 in the
        // index field.
        ppcStwx(t, 0, 0);
        nextWordR0();
        ppcStwx(r, 0, 0);
        trackGPRWrite(t, 0, 0);
        releaseDREG(t, 0);
      } else if (m.size == 8) {
        // The low word goes first: srawi then replaces r0, which may have been r.
        dform(*this, ppcStw, r, m.base, m.disp + 4, false);
        ppcSrawi(r, 0, 31, 0);
        dform(*this, ppcStw, 0, m.base, m.disp, false);
      } else {
        if (m.indexed) scaleIndex(m);
        storeSmall(*this, m, r, "regto() o");
      }
      trackGPRWrite(0, 0, 0);
      // Register copies are dropped after the store, since the item may be the memory of a
      // variable.
      storeThroughPointer(m);
      return;
    }
    case opFREG:
      ppcStw(r, 1, -4);
      ppcLfs(static_cast<int32_t>(d), 1, -4);
      trackFPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opD64:
      ppcStw(r, 1, static_cast<int32_t>(d) + 4);
      ppcSrawi(r, 0, 31, 0);
      ppcStw(0, 1, static_cast<int32_t>(d));
      trackGPRWrite(0, 0, 0);
      return;
    case opX2R:
      tox2r(opGPR, r, static_cast<int32_t>(d));
      return;
    default: failKind("regto() o");
  }
}

// ---- Into a float register -------------------------------------------------------

void ppc::tofreg(int32_t o, intptr_t d, int32_t f) {
  normalize(o, d);
  int32_t to = 0;
  intptr_t td = 0;
  switch (o) {
    // The immediate is taken as the bit pattern of a single, not converted from an integer:
    // 0x3F800000 loads as 1.0. The pattern goes through -4(r1), from where lfs widens it. A
    // general register operand is treated the same way.
    case opIMM: {
      int32_t t = obtainDREG().reg;
      loadImm32(t, static_cast<int32_t>(d));
      ppcStw(t, 1, -4);
      trackGPRWrite(t, 0, 0);
      releaseDREG(t, 0);
      ppcLfs(f, 1, -4);
      break;
    }
    case opGPR:
      ppcStw(static_cast<int32_t>(d), 1, -4);
      ppcLfs(f, 1, -4);
      break;
    case opVAR: varLfs(*this, f, varOf(d)); break;
    case opVAR64: {
      Variable* v = varOf(d);
      // Reusing the cached register avoids a load, and no move is needed when it is f already. f
      // is then reported as a copy of the variable.
      int32_t c = cachedFPR(v);
      if (c > 0) {
        if (c != f) ppcFmr(f, c, 0);
      } else {
        varLfd(*this, f, v);
      }
      to = opVAR64, td = d;
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.size == 0) reportError("cannot assign array to float");
      if (m.size == 1 || m.size == 2) reportError("floats are atleast 32 bit");
      if (m.size != 4 && m.size != 8) failKind("tofreg() o");
      if (m.indexed) {
        scaleIndex(m);
        (m.size == 4 ? ppcLfsx : ppcLfdx)(f, m.base, m.index);
      } else {
        dform(*this, m.size == 4 ? ppcLfs : ppcLfd, f, m.base, m.disp, false);
      }
      break;
    }
    case opFREG:
      if (static_cast<int32_t>(d) != f) ppcFmr(f, static_cast<int32_t>(d), 0);
      break;
    case opD64: ppcLfd(f, 1, static_cast<int32_t>(d)); break;
    case opX2R:
      x2rto(static_cast<int32_t>(d), opFREG, f);
      // Returns without a report here, as x2rto has already made it for f.
      return;
    default: failKind("tofreg() o");
  }
  trackFPRWrite(f, to, td);
}

// ---- From a float register ---------------------------------------------------------

void ppc::fregto(int32_t f, int32_t o, intptr_t d) {
  normalize(o, d);
  switch (o) {
    case opGPR:
      ppcStfs(roundSingle(f), 1, -4);
      ppcLwz(static_cast<int32_t>(d), 1, -4);
      trackGPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opVAR:
      varStfs(*this, f, varOf(d));
      // Memory now has the rounded single while f still has the unrounded double, so f must not
      // count as a copy of the variable.
      varOf(d)->argCompanion = 0;
      return;
    case opVAR64: {
      Variable* v = varOf(d);
      varStfd(*this, f, v);
      // An 8-byte store does not round, so f equals memory and is recorded as the copy. f0 is not
      // recorded because roundSingle overwrites it.
      if (f > 0) noteRegCacheMark(v);
      v->argRegister = static_cast<uint8_t>(f);
      v->argCompanion = f > 0 ? -1 : 0;
      noteVariableHeld(v, f);
      return;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.size != 4 && m.size != 8) reportError("storing float in <32bit");
      if (m.size == 4) f = roundSingle(f);
      if (m.indexed) {
        scaleIndex(m);
        (m.size == 4 ? ppcStfsx : ppcStfdx)(f, m.base, m.index);
      } else {
        dform(*this, m.size == 4 ? ppcStfs : ppcStfd, f, m.base, m.disp, false);
      }
      storeThroughPointer(m);
      return;
    }
    case opFREG:
      if (static_cast<int32_t>(d) != f) ppcFmr(static_cast<int32_t>(d), f, 0);
      trackFPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opD64: ppcStfd(f, 1, static_cast<int32_t>(d)); return;
    case opX2R: {
      auto R = static_cast<int32_t>(d);
      // The double's bits pass through -8(r1) unchanged: the high word lands in R and the low word
      // in R + 1.
      ppcStfd(f, 1, -8);
      ppcLwz(R, 1, -8);
      ppcLwz(R + 1, 1, -4);
      trackGPRWrite(R, 0, 0);
      trackGPRWrite(R + 1, 0, 0);
      return;
    }
    default: failKind("regto() o");
  }
}

// ---- Into a 64-bit frame slot -------------------------------------------------------

void ppc::tod64(int32_t o, intptr_t d, int32_t s) {
  normalize(o, d);
  switch (o) {
    case opIMM: {
      auto v = static_cast<int32_t>(d);
      int32_t t = obtainDREG().reg;
      loadImm32(t, v);
      // One temporary serves for both words in turn, low word first, then the sign. The value -2
      // is stored as FFFFFFFE at s + 4 and FFFFFFFF at s.
      ppcStw(t, 1, s + 4);
      loadImm32(t, v < 0 ? -1 : 0);
      ppcStw(t, 1, s);
      trackGPRWrite(t, 0, 0);
      releaseDREG(t, 0);
      return;
    }
    case opGPR: {
      auto r = static_cast<int32_t>(d);
      // The low word is stored before r0 receives the sign, so the source may be r0.
      ppcStw(r, 1, s + 4);
      ppcSrawi(r, 0, 31, 0);
      ppcStw(0, 1, s);
      break;
    }
    case opVAR: {
      Variable* v = varOf(d);
      int32_t c = cachedGPR(v);
      if (c > 0) mr(0, c);
      else varLwz(*this, 0, v, 0);
      ppcStw(0, 1, s + 4);
      ppcSrawi(0, 0, 31, 0);
      ppcStw(0, 1, s);
      break;
    }
    case opVAR64: {
      Variable* v = varOf(d);
      int32_t f = obtainFREG().reg;
      // lfd and stfd copy the eight bytes as they are, for an integer as well as a float, so no
      // second word has to be addressed.
      varLfd(*this, f, v);
      ppcStfd(f, 1, s);
      trackFPRWrite(f, 0, 0);
      releaseFREG(f, 0);
      return;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.indexed) scaleIndex(m);
      if (m.size == 8) {
        int32_t f = obtainFREG().reg;
        itemLfd(*this, m, f);
        ppcStfd(f, 1, s);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
        return;
      }
      loadSmall(*this, m, 0, "tod64() o");
      ppcStw(0, 1, s + 4);
      // The high word follows the item's signedness: an unsigned byte of 200 gets 0, a signed one
      // holding -56 gets FFFFFFFF. An address, size 0, is sign-extended too.
      if (m.size == 0 || m.isSigned()) ppcSrawi(0, 0, 31, 0);
      else ppcAddi(0, 0, 0);
      ppcStw(0, 1, s);
      break;
    }
    case opFREG: ppcStfd(static_cast<int32_t>(d), 1, s); return;
    case opD64: {
      if (static_cast<int32_t>(d) == s) return;
      int32_t f = obtainFREG().reg;
      ppcLfd(f, 1, static_cast<int32_t>(d));
      ppcStfd(f, 1, s);
      trackFPRWrite(f, 0, 0);
      releaseFREG(f, 0);
      return;
    }
    case opX2R:
      ppcStw(static_cast<int32_t>(d), 1, s);
      ppcStw(static_cast<int32_t>(d) + 1, 1, s + 4);
      return;
    default: failKind("tod64() o");
  }
  // The cases that end with break have used r0, so whatever was known about r0 is dropped here.
  // The others have returned already.
  trackGPRWrite(0, 0, 0);
}

// ---- From a 64-bit frame slot ---------------------------------------------------------

void ppc::d64to(int32_t s, int32_t o, intptr_t d) {
  normalize(o, d);
  switch (o) {
    case opGPR:
      ppcLwz(static_cast<int32_t>(d), 1, s + 4);
      trackGPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opVAR:
      // Only the low word is kept, so a value outside 32 bits is cut. The store goes through r0,
      // which is not kept as a copy.
      ppcLwz(0, 1, s + 4);
      varStw(*this, 0, varOf(d), 0);
      varOf(d)->argCompanion = 0;
      trackGPRWrite(0, 0, 0);
      return;
    case opVAR64: {
      int32_t f = obtainFREG().reg;
      ppcLfd(f, 1, s);
      varStfd(*this, f, varOf(d));
      trackFPRWrite(f, 0, 0);
      releaseFREG(f, 0);
      varOf(d)->argCompanion = 0;
      return;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.size == 8) {
        int32_t f = obtainFREG().reg;
        ppcLfd(f, 1, s);
        if (m.indexed) scaleIndex(m);
        itemStfd(*this, m, f);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
      } else if (m.indexed) {
        // An indexed store may need r0 for the scaled index, so the value takes a temporary
        // outside the operand's registers. With a fixed displacement r0 is free for the value.
        int32_t t = obtainDREGAvoiding(regsOf(o, d)).reg;
        ppcLwz(t, 1, s + 4);
        scaleIndex(m);
        storeSmall(*this, m, t, "d64to() o");
        trackGPRWrite(t, 0, 0);
        releaseDREG(t, 0);
      } else {
        ppcLwz(0, 1, s + 4);
        storeSmall(*this, m, 0, "d64to() o");
        trackGPRWrite(0, 0, 0);
      }
      storeThroughPointer(m);
      return;
    }
    case opFREG:
      ppcLfd(static_cast<int32_t>(d), 1, s);
      trackFPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opD64: tod64(opD64, s, static_cast<int32_t>(d)); return;
    case opX2R: {
      auto R = static_cast<int32_t>(d);
      ppcLwz(R, 1, s);
      ppcLwz(R + 1, 1, s + 4);
      trackGPRWrite(R, 0, 0);
      trackGPRWrite(R + 1, 0, 0);
      return;
    }
    default: failKind("d64to() o");
  }
}

// ---- Register pairs ------------------------------------------------------------------------

void ppc::tox2r(int32_t o, intptr_t d, int32_t R) {
  normalize(o, d);
  switch (o) {
    case opIMM:
      loadImm32(R + 1, static_cast<int32_t>(d));
      loadImm32(R, static_cast<int32_t>(d) < 0 ? -1 : 0);
      break;
    case opGPR:
      // The low word is moved first and the sign is taken from R + 1, so the source may be R
      // itself.
      mr(R + 1, static_cast<int32_t>(d));
      ppcSrawi(R + 1, R, 31, 0);
      break;
    case opVAR:
      // toreg reports R + 1 as holding the variable; the reports at the end of this method replace
      // that with an empty one.
      toreg(o, d, R + 1);
      ppcSrawi(R + 1, R, 31, 0);
      break;
    case opVAR64: {
      Variable* v = varOf(d);
      if (viaVarRef(v)) {
        // The value is copied through -8(r1) as a double, because varLwz could not reach the
        // second word of such a variable.
        int32_t f = obtainFREG().reg;
        varLfd(*this, f, v);
        ppcStfd(f, 1, -8);
        trackFPRWrite(f, 0, 0);
        releaseFREG(f, 0);
        ppcLwz(R, 1, -8);
        ppcLwz(R + 1, 1, -4);
      } else {
        varLwz(*this, R, v, 0);
        varLwz(*this, R + 1, v, 4);
      }
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.indexed) scaleIndex(m);
      if (m.size != 8) {
        loadSmall(*this, m, R + 1, "tox2r() o");
        ppcSrawi(R + 1, R, 31, 0);
      } else if (m.indexed) {
        // The full address is in r0 before R is written, so R or R + 1 may be the base or the
        // index of the item.
        indexedAddress(m);
        ppcLwzx(R, 0, 0);
        nextWordR0();
        ppcLwzx(R + 1, 0, 0);
        trackGPRWrite(0, 0, 0);
      } else if (R == m.base) {
        // The base goes last.
        dform(*this, ppcLwz, R + 1, m.base, m.disp + 4, true);
        dform(*this, ppcLwz, R, m.base, m.disp, true);
      } else {
        dform(*this, ppcLwz, R, m.base, m.disp, true);
        dform(*this, ppcLwz, R + 1, m.base, m.disp + 4, true);
      }
      break;
    }
    case opFREG:
      ppcFmr(0, static_cast<int32_t>(d), 0);
      ppcStfd(0, 1, -8);
      ppcLwz(R, 1, -8);
      ppcLwz(R + 1, 1, -4);
      break;
    case opD64:
      ppcLwz(R, 1, static_cast<int32_t>(d));
      ppcLwz(R + 1, 1, static_cast<int32_t>(d) + 4);
      break;
    case opX2R:
      // The same pair needs no code and no report, since no register changes.
      if (static_cast<int32_t>(d) == R) return;
      // Going through the stack keeps overlapping pairs intact. Moving r5:r6 to r6:r7 register by
      // register would overwrite r6 before it had been read.
      ppcStw(static_cast<int32_t>(d), 1, -8);
      ppcStw(static_cast<int32_t>(d) + 1, 1, -4);
      ppcLwz(R, 1, -8);
      ppcLwz(R + 1, 1, -4);
      break;
    default: failKind("tox2r() o");
  }
  trackGPRWrite(R, 0, 0);
  trackGPRWrite(R + 1, 0, 0);
}

void ppc::x2rto(int32_t R, int32_t o, intptr_t d) {
  normalize(o, d);
  switch (o) {
    case opGPR:
      mr(static_cast<int32_t>(d), R + 1);
      trackGPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opVAR:
      varStw(*this, R + 1, varOf(d), 0);
      varOf(d)->argCompanion = 0;
      return;
    case opVAR64: {
      Variable* v = varOf(d);
      if (viaVarRef(v)) {
        ppcStw(R, 1, -8);
        ppcStw(R + 1, 1, -4);
        // f0 serves as the carrier here, so no float register has to be obtained. varStfd stores
        // it without rounding.
        ppcLfd(0, 1, -8);
        varStfd(*this, 0, v);
        trackFPRWrite(0, 0, 0);
      } else {
        varStw(*this, R, v, 0);
        varStw(*this, R + 1, v, 4);
      }
      v->argCompanion = 0;
      return;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = decode(o, d);
      if (m.indexed) scaleIndex(m);
      // An item smaller than 8 bytes takes its value from the low word alone, and R is not used.
      if (m.size != 8) {
        storeSmall(*this, m, R + 1, "x2rto() o");
      } else if (m.indexed) {
        indexedAddress(m);
        ppcStwx(R, 0, 0);
        nextWordR0();
        ppcStwx(R + 1, 0, 0);
        trackGPRWrite(0, 0, 0);
      } else {
        dform(*this, ppcStw, R, m.base, m.disp, false);
        dform(*this, ppcStw, R + 1, m.base, m.disp + 4, false);
      }
      storeThroughPointer(m);
      return;
    }
    case opFREG:
      ppcStw(R, 1, -8);
      ppcStw(R + 1, 1, -4);
      ppcLfd(static_cast<int32_t>(d), 1, -8);
      trackFPRWrite(static_cast<int32_t>(d), 0, 0);
      return;
    case opD64:
      ppcStw(R, 1, static_cast<int32_t>(d));
      ppcStw(R + 1, 1, static_cast<int32_t>(d) + 4);
      return;
    case opX2R: tox2r(opX2R, R, static_cast<int32_t>(d)); return;
    default: failKind("x2rto() o");
  }
}

// ---- Comparisons ------------------------------------------------------------------------------

namespace {

// CR0 := the 64-bit value at offB(baseB) against offA(baseA): high words
// signed, and only when they are equal the low words, unsigned.
void cmpWords(int32_t baseA, int32_t offA, int32_t baseB, int32_t offB) {
  ppcLwz(11, baseB, offB);
  ppcLwz(0, baseA, offA);
  ppcCmp(0, 0, 11, 0);
  // The distance counts instructions from the branch itself, so 4 skips the two loads and the
  // compare after it. Each of them must stay a single instruction, which is why offsets here have
  // to fit in 16 bits without dform.
  ppcBc(4, 2, 4, 0, 0);  // bne over the low words
  ppcLwz(11, baseB, offB + 4);
  ppcLwz(0, baseA, offA + 4);
  // The low word carries no sign of its own: with equal high words, 0x80000000 must rank above 1.
  ppcCmpl(0, 0, 11, 0);
}

// Decides whether a comparison needs both words. It expects an operand that has been through
// normalize, because a plain opVAR is answered with false. An 8-byte float variable is not
// counted.
bool is64(int32_t o, intptr_t d) {
  if (o == opD64 || o == opX2R) return true;
  if (o == opVAR64) return !isFloatVar(reinterpret_cast<Variable*>(d));
  if (isMem(o)) return decode(o, d).size == 8;
  return false;
}

}  // namespace

// CR0 tells how slot b stands to slot a, the reverse of the argument order. r0 and r11 are
// overwritten, and reporting that is left to the caller.
void ppc::cmpD64Branch(int32_t a, int32_t b) { cmpWords(1, a, 1, b); }

// CR0 tells how the slot stands to zero. A nonzero high word settles it, and the branch skips the
// two instructions that follow. Otherwise the value is the low word alone, so the unsigned test
// can give only equal or greater.
void ppc::cmpD64ImmBranch(int32_t a) {
  ppcLwz(11, 1, a);
  ppcCmpi(0, 0, 11, 0);
  ppcBc(4, 2, 3, 0, 0);  // bne over the low word
  ppcLwz(11, 1, a + 4);
  ppcCmpli(0, 0, 11, 0);
}

// Uses r0 as a mask of 0 or -1, adds it and flips by it. For -5 the mask is -1, r12 becomes -6,
// and -6 xor -1 is 5. The smallest integer comes out unchanged. s is last read before d is
// written, so both may be the same register.
void ppc::emitAbs(int32_t d, int32_t s) {
  ppcSrawi(s, 0, 31, 0);
  ppcAdd(12, 0, s, 0, 0);
  ppcXor(12, d, 0, 0);
}

// Sets CR0 and returns which way round it was set: -1 when the first operand was compared with the
// second, 0 when the second was compared with the first. A caller has to mirror its condition for
// 0.
int32_t ppc::priv_cmp(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) {
  normalize(o1, d1);
  normalize(o2, d2);
  int32_t temps[3];
  int ntemps = 0;
  // Both masks are taken before anything is emitted, so a temporary cannot overwrite a register
  // that a later step still reads from either operand.
  const uint32_t live = regsOf(o1, d1) | regsOf(o2, d2);
  auto temp = [&]() {
    int32_t t = obtainDREGAvoiding(live).reg;
    temps[ntemps++] = t;
    return t;
  };
  int32_t d64temp = 0;
  bool hasD64temp = false;
  int32_t flag = -1;

  if (o2 == opIMM && is64(o1, d1)) {
    // The operand's words: a slot of r1, or its own memory place.
    auto c = static_cast<int32_t>(d2);
    int32_t base = 1, off = 0;
    // A nonzero constant will occupy -8 and -4(r1), so the operand is then spilled 8 bytes lower.
    // Against zero no constant is stored.
    int32_t spill = c == 0 ? -8 : -16;
    if (o1 == opD64) {
      off = static_cast<int32_t>(d1);
    } else if (o1 == opX2R) {
      ppcStw(static_cast<int32_t>(d1), 1, spill);
      ppcStw(static_cast<int32_t>(d1) + 1, 1, spill + 4);
      off = spill;
    } else if (o1 == opVAR64 && !viaVarRef(varOf(d1)) && fits16(varOf(d1)->offset + 4)) {
      // The words can be compared in place when offset + 4 fits a displacement; no copy is made.
      base = varBase(varOf(d1));
      off = varOf(d1)->offset;
    } else if (o1 == opARXPO && fits16(decode(o1, d1).disp + 4)) {
      Mem m = decode(o1, d1);
      base = m.base;
      off = m.disp;
    } else {
      // What cannot be addressed with a plain displacement is copied through f0 into the spill
      // slot. The compare then reads it from r1.
      if (o1 == opVAR64) {
        varLfd(*this, 0, varOf(d1));
      } else {
        Mem m = decode(o1, d1);
        if (m.indexed) scaleIndex(m);
        itemLfd(*this, m, 0);
      }
      ppcStfd(0, 1, spill);
      trackFPRWrite(0, 0, 0);
      off = spill;
    }
    if (c == 0) {
      if (base == 1) {
        cmpD64ImmBranch(off);
      } else {
        ppcLwz(11, base, off);
        ppcCmpi(0, 0, 11, 0);
        ppcBc(4, 2, 3, 0, 0);
        ppcLwz(11, base, off + 4);
        ppcCmpli(0, 0, 11, 0);
      }
    } else {
      // Widens the constant to 64 bits on the stack: -3 becomes FFFFFFFD at -4 and FFFFFFFF at -8.
      // Passing it as the A side of cmpWords leaves CR0 as operand against constant, in line with
      // the -1 returned.
      loadImm(0, c);
      ppcStw(0, 1, -4);
      ppcAddi(0, 0, c < 0 ? -1 : 0);
      ppcStw(0, 1, -8);
      cmpWords(1, -8, base, off);
    }
    trackGPRWrite(11, 0, 0);
    trackGPRWrite(0, 0, 0);
    return -1;
  }

  if (o1 == opIMM && !fits16(static_cast<int32_t>(d1))) {
    // cmpi takes a signed 16-bit immediate, so a wider constant goes into a register and is from
    // here on an ordinary opGPR.
    int32_t t = temp();
    loadImm32(t, static_cast<int32_t>(d1));
    o1 = opGPR, d1 = t;
  }
  if (o2 == opIMM && !fits16(static_cast<int32_t>(d2))) {
    int32_t t = temp();
    loadImm32(t, static_cast<int32_t>(d2));
    o2 = opGPR, d2 = t;
  }
  // A second operand in memory is brought into a register (or a slot)
  // first.
  if (o2 == opVAR || o2 == opFREG || (isMem(o2) && !is64(o2, d2))) {
    int32_t t = temp();
    toreg(o2, d2, t);
    o2 = opGPR, d2 = t;
  } else if (o2 == opX2R || ((o2 == opVAR64 || isMem(o2)) && is64(o2, d2))) {
    // A 64-bit second operand moves to a slot, which stays reserved until the compare has been
    // emitted. The first operand gets a slot as well later on.
    d64temp = obtainD64().reg;
    hasD64temp = true;
    tod64(o2, d2, d64temp);
    o2 = opD64, d2 = d64temp;
  }

  if (o2 == opGPR) {
    // The second operand is in a register and stands on the left of each compare below, even
    // against an immediate first operand; hence the 0.
    flag = 0;
    auto r2 = static_cast<int32_t>(d2);
    if (o1 == opGPR) {
      ppcCmp(0, 0, r2, static_cast<int32_t>(d1));
    } else if (o1 == opIMM) {
      ppcCmpi(0, 0, r2, static_cast<int32_t>(d1));
    } else if (o1 == opVAR) {
      // A cached register is compared directly. Otherwise r0 is enough as the target of the load,
      // because the compare reads it at once.
      int32_t c = cachedGPR(varOf(d1));
      if (c > 0) {
        ppcCmp(0, 0, r2, c);
      } else {
        varLwz(*this, 0, varOf(d1), 0);
        trackGPRWrite(0, 0, 0);
        ppcCmp(0, 0, r2, 0);
      }
    } else {
      int32_t t = temp();
      toreg(o1, d1, t);
      ppcCmp(0, 0, r2, t);
    }
  } else if (o2 == opIMM) {
    flag = -1;
    auto c2 = static_cast<int32_t>(d2);
    if (o1 == opGPR) {
      ppcCmpi(0, 0, static_cast<int32_t>(d1), c2);
    } else if (o1 == opVAR && cachedGPR(varOf(d1)) > 0) {
      ppcCmpi(0, 0, cachedGPR(varOf(d1)), c2);
    } else if (o1 == opVAR) {
      varLwz(*this, 0, varOf(d1), 0);
      trackGPRWrite(0, 0, 0);
      ppcCmpi(0, 0, 0, c2);
    } else {
      int32_t t = temp();
      toreg(o1, d1, t);
      ppcCmpi(0, 0, t, c2);
    }
  } else if (o2 == opD64) {
    flag = 0;
    RegPush s = obtainD64();
    // tod64 widens a 32-bit first operand to 64 bits, so both sides have the same form for
    // cmpD64Branch.
    tod64(o1, d1, s.reg);
    cmpD64Branch(s.reg, static_cast<int32_t>(d2));
    trackGPRWrite(11, 0, 0);
    trackGPRWrite(0, 0, 0);
    releaseD64(s.reg, 0);
  } else {
    failKind("priv_cmp o2");
  }
  if (hasD64temp) releaseD64(d64temp, 0);
  while (ntemps > 0) releaseDREG(temps[--ntemps], 0);
  return flag;
}

}  // namespace qel
