// Moves between any two operands of the 68k code generator: the generic
// copy and the conversions into and out of data, address and float
// registers, 8-byte frame slots and float registers used as 8-byte
// containers.
//
// 64-bit integers move with integer instructions only (two longwords):
// an FPU register would turn a signalling-NaN bit pattern into a quiet
// one. Float registers carry 8 raw bytes only where the calling
// convention hands a 64-bit value over in one (X2R).
#include <string>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "parser/records.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kByte = 0, kWord = 1, kLong = 2;
constexpr int32_t kFmtS = 1, kFmtD = 5;
constexpr int32_t kFlagFloat = 2, kFlagSigned = 4;

// For opVAR and opVAR64 the operand value is the address of the Variable itself, while the other
// kinds carry a number such as a register, an offset or a packed field.
Variable* asVar(intptr_t d) { return reinterpret_cast<Variable*>(d); }
bool lateBound(const Variable* v) { return !v->isLocal && v->moduleGlobal; }
bool floatVar(const Variable* v) { return (v->type.flags & typeFloat) != 0; }
int32_t sp() { return codeState.regStack; }
int32_t fp() { return codeState.regFrame; }

// It throws, so a switch default that calls it cannot fall through to the register tracking after
// the switch. The cases that call reportInternalError instead leave with an explicit return before
// that point.
[[noreturn]] void fail68k(const char* what) { Throw(makeId("68K"), what); }

// A late-bound variable's offset is fixed later: the displacement word at
// `at` bytes into the next instruction gets a reference.
void refVar(Variable* v, int32_t at) {
  // The position comes from the current code offset, so this has to run immediately before the
  // instruction is emitted. Anything emitted in between would leave the reference pointing at the
  // wrong word.
  if (lateBound(v)) addVarRef(v, codeOffset() + at);
}

// A memory element: d16(Ab) or (Ab,Xi*scale).
struct Mem {
  bool indexed;
  // The index and scale fields matter only when indexed is set, and disp only when it is not. A
  // size of 0 asks for the address of the place, not for its contents.
  int32_t base, disp, index, scale, size, flags;
};
// Every kind other than opARXPO is unpacked as opARXPX, so callers must have ruled out the
// non-memory kinds first.
Mem memOf(int32_t o, intptr_t d) {
  if (o == opARXPO) {
    ArxpoFields f = unpackARXPO(static_cast<uint32_t>(d));
    return {false, f.base, f.disp, 0, 1, f.size, f.flags};
  }
  ArxpxFields f = unpackARXPX(static_cast<uint32_t>(d));
  // A packed scale of 0 is read as 1, so the encoder receives a usable factor.
  return {true, f.base, 0, f.index, f.scale ? f.scale : 1, f.size, f.flags};
}
bool isMem(int32_t o) { return o == opARXPO || o == opARXPX; }
int32_t memSize(int32_t o, intptr_t d) { return memOf(o, d).size; }

// The extra argument is a byte offset into the element. The 68k is big-endian, so extra 4 on an
// 8-byte integer reaches its low longword. In the indexed form it becomes the displacement of the
// addressing mode.
void memToD(int32_t size, const Mem& m, int32_t dn, int32_t extra = 0) {
  if (m.indexed) m68MoveIdxDn(size, m.base, m.index, m.scale, extra, dn);
  else m68MoveDispDn(size, m.base, m.disp + extra, dn);
}
void dToMem(int32_t size, int32_t dn, const Mem& m, int32_t extra = 0) {
  if (m.indexed) m68MoveDnIdx(size, dn, m.base, m.index, m.scale, extra);
  else m68MoveDnDisp(size, dn, m.base, m.disp + extra);
}
void aToMem(int32_t size, int32_t an, const Mem& m) {
  if (m.indexed) m68MoveAnIdx(size, an, m.base, m.index, m.scale, 0);
  else m68MoveAnDisp(size, an, m.base, m.disp);
}
void memToA(const Mem& m, int32_t an) {
  if (m.indexed) m68MoveaIdxAn(kLong, m.base, m.index, m.scale, 0, an);
  else m68MoveaDispAn(kLong, m.base, m.disp, an);
}
void leaMem(const Mem& m, int32_t an) {
  if (m.indexed) m68LeaIdxAn(m.base, m.index, m.scale, 0, an);
  else m68LeaDispAn(m.base, m.disp, an);
}

void varToD(Variable* v, int32_t dn, int32_t extra = 0) {
  // An integer MOVE has a single opcode word, so its displacement word starts 2 bytes into the
  // instruction.
  refVar(v, 2);
  m68MoveDispDn(kLong, v->baseRegister, v->offset + extra, dn);
}
void dToVar(int32_t dn, Variable* v, int32_t extra = 0) {
  refVar(v, 2);
  m68MoveDnDisp(kLong, dn, v->baseRegister, v->offset + extra);
}
void aToVar(int32_t an, Variable* v) {
  refVar(v, 2);
  m68MoveAnDisp(kLong, an, v->baseRegister, v->offset);
}
void varToA(Variable* v, int32_t an) {
  refVar(v, 2);
  m68MoveaDispAn(kLong, v->baseRegister, v->offset, an);
}
void fmoveVarToFp(int32_t fmt, Variable* v, int32_t f) {
  // FMOVE has a command word after its opcode word, which puts the displacement 4 bytes in, not 2
  // as for the integer moves.
  refVar(v, 4);
  m68FmoveDispFp(fmt, v->baseRegister, v->offset, f);
}
void fmoveFpToVar(int32_t fmt, int32_t f, Variable* v) {
  refVar(v, 4);
  m68FmoveFpDisp(fmt, f, v->baseRegister, v->offset);
}

// A variable stored from a register: cached there when the register is an
// integer one of its size, else no longer cached.
void uncache(Variable* v) { v->argCompanion = 0; }

}  // namespace

// ---- 8-byte memory, moved as two longwords -----------------------------------------

namespace {
// Where the 8 bytes of a memory operand start: d16(base), with an address
// temporary when the place had to be computed first.
struct Place8 {
  // The temp field is the address register to give back through release8, or -1 when base is a
  // register the operand already had.
  int32_t base, disp, temp;
};
}  // namespace

static Place8 place8(m68amiga& cg, int32_t o, intptr_t d) {
  if (o == opD64) return {fp(), static_cast<int32_t>(d), -1};
  if (o == opVAR64) {
    Variable* v = asVar(d);
    // A variable whose offset is already final can be addressed directly, with no temporary.
    if (!lateBound(v)) return {v->baseRegister, v->offset, -1};
    // A late-bound variable is reduced to a plain address by one LEA, so one reference covers both
    // longwords. The move helpers also choose the short (An) form when a displacement is 0, and
    // that form has no displacement word to fix later.
    int32_t a = cg.obtainAREG().reg;
    refVar(v, 2);
    m68LeaDispAn(v->baseRegister, v->offset, a);
    cg.trackAREGWrite68k(a, 0, 0);
    return {a, 0, a};
  }
  Mem m = memOf(o, d);
  if (!m.indexed) return {m.base, m.disp, -1};
  // An indexed place is computed once, after which the two halves are simply 0(a) and 4(a).
  int32_t a = cg.obtainAREG().reg;
  leaMem(m, a);
  cg.trackAREGWrite68k(a, 0, 0);
  return {a, 0, a};
}
static void release8(m68amiga& cg, const Place8& p) {
  if (p.temp >= 0) cg.releaseAREG(p.temp, 0);
}

// MOVE.L between d16(b) places; a displacement 0 takes the (An) form.
static void moveLong(int32_t sb, int32_t sd, int32_t tb, int32_t td) {
  if (sd == 0 && td == 0) m68MoveIndInd(kLong, sb, tb);
  else if (sd == 0) m68MoveIndDisp(kLong, sb, tb, td);
  else if (td == 0) m68MoveDispInd(kLong, sb, sd, tb);
  else m68MoveDispDisp(kLong, sb, sd, tb, td);
}
static void storeLong(int32_t dn, int32_t tb, int32_t td) {
  if (td == 0) m68MoveDnInd(kLong, dn, tb);
  else m68MoveDnDisp(kLong, dn, tb, td);
}

// Copies the 8 bytes unchanged, high longword first, with no register carrying the data. For
// example, a source at -16 and a target at -8 of the frame give the moves -16 to -8 and -12 to -4.
// Identical operands emit nothing.
void m68amiga::moveD64Words(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) {
  if (o1 == o2 && d1 == d2) return;
  Place8 s = place8(*this, o1, d1);
  Place8 t = place8(*this, o2, d2);
  moveLong(s.base, s.disp, t.base, t.disp);
  moveLong(s.base, s.disp + 4, t.base, t.disp + 4);
  release8(*this, t);
  release8(*this, s);
  // The new value went straight to memory, so a register that still stood for the target variable
  // would now hold its old value.
  if (o2 == opVAR64) uncache(asVar(d2));
}

namespace {
bool is8Mem(int32_t o, intptr_t d) {
  return o == opVAR64 || o == opD64 || (isMem(o) && memSize(o, d) == 8);
}
// A frame slot (opD64) carries no type information and therefore counts as not float here.
bool isFloat8(int32_t o, intptr_t d) {
  if (o == opVAR64) return floatVar(asVar(d));
  if (isMem(o)) return memSize(o, d) == 8 && (memOf(o, d).flags & kFlagFloat);
  return false;
}
}  // namespace

// ---- copy ------------------------------------------------------------------------------

void m68amiga::copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) {
  if (o1 == opDREG) return dxto(static_cast<int32_t>(d1), o2, d2);
  if (o2 == opDREG) return todx(o1, d1, static_cast<int32_t>(d2));
  if (o1 == opAREG) return axto(static_cast<int32_t>(d1), o2, d2);
  if (o2 == opAREG) return toax(o1, d1, static_cast<int32_t>(d2));
  if (o1 == opFREG) return fregto(static_cast<int32_t>(d1), o2, d2);
  if (o2 == opFREG) return tofreg(o1, d1, static_cast<int32_t>(d2));
  if (o1 == opD64) return d64to(static_cast<int32_t>(d1), o2, d2);
  if (o2 == opD64) return tod64(o1, d1, static_cast<int32_t>(d2));
  if (o1 == opVAR) {
    int32_t c = cachedIntReg(asVar(d1));
    // Cached register numbers 0 to 7 are data registers and 8 to 15 are address registers, so 10
    // means A2 and becomes 2 for axto.
    if (c >= 0 && c < 8) return dxto(c, o2, d2);
    // An address register reaches only the destinations that have an
    // address-register source form; the rest go through a data register.
    if (c >= 8 && (o2 == opVAR || (isMem(o2) && memSize(o2, d2) >= 1 && memSize(o2, d2) <= 4))) {
      return axto(c - 8, o2, d2);
    }
    int32_t t = obtainDREG().reg;
    todx(o1, d1, t);
    dxto(t, o2, d2);
    releaseDREG(t, 0);
    return;
  }
  if (o1 == opX2R) return x2rto(static_cast<int32_t>(d1), o2, d2);
  if (is8Mem(o1, d1) && o1 != opD64) {
    if (isFloat8(o1, d1)) {
      // Only a variable can be cached in a float register; a memory element has to be loaded.
      int32_t c = o1 == opVAR64 ? cachedFloatReg(asVar(d1)) : -1;
      if (c >= 0) return fregto(c, o2, d2);
      // A float source travels through the FPU, so a 4-byte destination receives the value rounded
      // to single, not half of the double's bits.
      int32_t f = obtainFREG().reg;
      tofreg(o1, d1, f);
      fregto(f, o2, d2);
      releaseFREG(f, 0);
      return;
    }
    // An integer source keeps its exact bits here, even when the destination variable is a float
    // one.
    if (is8Mem(o2, d2)) return moveD64Words(o1, d1, o2, d2);
    if (o2 == opX2R) return tox2r(o1, d1, static_cast<int32_t>(d2));
    // A 4-byte destination takes the low word.
    int32_t t = obtainDREG().reg;
    todx(o1, d1, t);
    dxto(t, o2, d2);
    releaseDREG(t, 0);
    return;
  }
  // The 4-byte source is read into a float register first, so that the variable receives a double
  // and not a sign-extended integer.
  if (o2 == opVAR64 && floatVar(asVar(d2))) {
    int32_t f = obtainFREG().reg;
    tofreg(o1, d1, f);
    fregto(f, o2, d2);
    releaseFREG(f, 0);
    return;
  }
  if (o2 == opX2R) return tox2r(o1, d1, static_cast<int32_t>(d2));
  // What is left is mostly an immediate or a small memory element. todx widens it to 32 bits, and
  // dxto then truncates or sign-extends it to the width of the destination.
  int32_t t = obtainDREG().reg;
  todx(o1, d1, t);
  dxto(t, o2, d2);
  releaseDREG(t, 0);
}

// ---- Data registers ------------------------------------------------------------------------

void m68amiga::todx(int32_t o, intptr_t d, int32_t n) {
  switch (o) {
    case opIMM: m68MoveLImmDn(static_cast<int32_t>(d), n); break;
    case opDREG:
      if (d != n) m68MoveDnDn(kLong, static_cast<int32_t>(d), n);
      break;
    case opAREG: m68MoveAnDn(kLong, static_cast<int32_t>(d), n); break;
    case opVAR: {
      Variable* v = asVar(d);
      int32_t c = cachedIntReg(v);
      if (c >= 0) {
        if (c != n) m68MoveDnDn(kLong, c, n);  // 8-15 name A0-A7
      } else {
        varToD(v, n);
      }
      break;
    }
    case opVAR64: {
      Variable* v = asVar(d);
      if (!floatVar(v)) {
        Place8 p = place8(*this, o, d);
        // The low longword of a big-endian 8-byte integer is the second one, hence the offset of
        // 4.
        m68MoveDispDn(kLong, p.base, p.disp + 4, n);
        release8(*this, p);
      } else if (int32_t c = cachedFloatReg(v); c >= 0) {
        // FMOVE.S rounds the double to single and leaves its bit pattern in Dn; it does not
        // convert to an integer. A value of 1.0 arrives as 0x3F800000.
        m68FmoveFpDn(kFmtS, c, n);
      } else {
        int32_t f = obtainFREG().reg;
        fmoveVarToFp(kFmtD, v, f);
        m68FmoveFpDn(kFmtS, f, n);
        trackFREGWrite68k(f, 0, 0);
        releaseFREG(f, 0);
      }
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      switch (m.size) {
        case 4: memToD(kLong, m, n); break;
        case 2:
        case 1: {
          int32_t sz = m.size == 2 ? kWord : kByte;
          if (m.flags & kFlagSigned) {
            memToD(sz, m, n);
            // EXT.L widens a word and EXTB.L a byte, so a signed byte 0xFF becomes -1.
            if (m.size == 2) m68ExtLDn(n);
            else m68ExtbLDn(n);
          } else {
            // MOVE.B and MOVE.W leave the upper bits of Dn alone, so the register is cleared first
            // to get a zero extension. An unsigned byte 0xFF then reads as 255.
            m68ClrDn(kLong, n);
            memToD(sz, m, n);
          }
          break;
        }
        case 0: {
          // LEA can only target an address register, so the address is formed in a temporary and
          // then moved to Dn.
          int32_t a = obtainAREG().reg;
          leaMem(m, a);
          m68MoveAnDn(kLong, a, n);
          trackAREGWrite68k(a, 0, 0);
          releaseAREG(a, 0);
          break;
        }
        case 8:
          if (m.flags & kFlagFloat) {
            int32_t f = obtainFREG().reg;
            tofreg(o, d, f);
            m68FmoveFpDn(kFmtS, f, n);
            releaseFREG(f, 0);
          } else if (!m.indexed) {
            memToD(kLong, m, n, 4);
          } else {
            memToD(kLong, m, n, 4);
          }
          break;
        default: break;
      }
      break;
    }
    case opFREG: m68FmoveFpDn(kFmtS, static_cast<int32_t>(d), n); break;
    case opD64: m68MoveDispDn(kLong, fp(), static_cast<int32_t>(d) + 4, n); break;
    // x2rto records the write to Dn itself, so the tracking at the end is skipped.
    case opX2R: x2rto(static_cast<int32_t>(d), opDREG, n); return;
    default: fail68k("todx() o");
  }
  trackDREGWrite68k(n, o, d);
}

// Stores the 32 bits of Dn. Integer destinations of 8 bytes get a sign-extended value, float ones
// treat the bits as a single and widen it, and the short memory sizes take the low bits only:
// 0x12345 stored as a word leaves 0x2345.
void m68amiga::dxto(int32_t n, int32_t o, intptr_t d) {
  switch (o) {
    case opDREG:
      if (d != n) {
        m68MoveDnDn(kLong, n, static_cast<int32_t>(d));
        trackDREGWrite68k(static_cast<int32_t>(d), 0, 0);
      }
      break;
    case opAREG:
      m68MoveaDnAn(kLong, n, static_cast<int32_t>(d));
      trackAREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opVAR: {
      Variable* v = asVar(d);
      dToVar(n, v);
      if (n >= 8) trackAREGWrite68k(n - 8, o, d);
      else trackDREGWrite68k(n, o, d);
      break;
    }
    case opVAR64: {
      Variable* v = asVar(d);
      if (floatVar(v)) {
        int32_t f = obtainFREG().reg;
        // Dn holds the bits of a single, which the FPU widens before the 8-byte store. Storing Dn
        // with a sign longword would not give a valid double of the same value.
        m68FmoveDnFp(kFmtS, n, f);
        fmoveFpToVar(kFmtD, f, v);
        trackFREGWrite68k(f, o, d);
        releaseFREG(f, 0);
        break;
      }
      Place8 p = place8(*this, o, d);
      int32_t t = obtainDREG().reg;
      // The sign longword is built in a copy, so n survives for the caller. With n = -5 the low
      // longword is 0xFFFFFFFB and the high one 0xFFFFFFFF.
      m68MoveDnDn(kLong, n, t);
      m68MoveDnDisp(kLong, n, p.base, p.disp + 4);
      signExtend68k(t);
      storeLong(t, p.base, p.disp);
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      release8(*this, p);
      // No single register holds the whole 64-bit integer, so the variable must not stay linked to
      // one.
      uncache(v);
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      switch (m.size) {
        case 8:
          if (m.flags & kFlagFloat) {
            int32_t f = obtainFREG().reg;
            m68FmoveDnFp(kFmtS, n, f);
            // fregto picks the direct or the indexed store and does the widening to double.
            fregto(f, o, d);
            releaseFREG(f, 0);
          } else {
            Place8 p = place8(*this, o, d);
            int32_t t = obtainDREG().reg;
            m68MoveDnDn(kLong, n, t);
            m68MoveDnDisp(kLong, n, p.base, p.disp + 4);
            signExtend68k(t);
            storeLong(t, p.base, p.disp);
            trackDREGWrite68k(t, 0, 0);
            releaseDREG(t, 0);
            release8(*this, p);
          }
          break;
        case 4: dToMem(kLong, n, m); break;
        case 2: dToMem(kWord, n, m); break;
        case 1: dToMem(kByte, n, m); break;
        default: reportInternalError("unimplemented");
      }
      break;
    }
    case opFREG:
      m68FmoveDnFp(kFmtS, n, static_cast<int32_t>(d));
      trackFREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opD64: {
      int32_t s = static_cast<int32_t>(d);
      // No temporary is needed, because the slot itself saves the value. The low longword has to
      // be stored before signExtend68k overwrites n, and the last move reads it back into n.
      m68MoveDnDisp(kLong, n, fp(), s + 4);
      signExtend68k(n);
      m68MoveDnDisp(kLong, n, fp(), s);
      m68MoveDispDn(kLong, fp(), s + 4, n);
      break;
    }
    case opX2R: {
      // The register keeps its value: the 8 bytes are built below A7.
      int32_t f = static_cast<int32_t>(d);
      // The low longword is pushed first, so the high one ends at the lower address as big-endian
      // order requires. The value is then reloaded from 4(A7), and the FMOVE.D pops all 8 bytes,
      // leaving A7 where it was.
      m68MoveDnDec(kLong, n, sp());
      signExtend68k(n);
      m68MoveDnDec(kLong, n, sp());
      m68MoveDispDn(kLong, sp(), 4, n);
      m68FmoveIncFp(kFmtD, sp(), f);
      trackFREGWrite68k(f, 0, 0);
      break;
    }
    default: fail68k("dxto() o");
  }
}

// ---- Address registers ------------------------------------------------------------------------

void m68amiga::toax(int32_t o, intptr_t d, int32_t n) {
  switch (o) {
    case opIMM: m68MoveaLImmAn(static_cast<int32_t>(d), n); break;
    case opDREG: m68MoveaDnAn(kLong, static_cast<int32_t>(d), n); break;
    case opAREG:
      if (d != n) m68MoveaAnAn(kLong, static_cast<int32_t>(d), n);
      break;
    case opVAR: {
      Variable* v = asVar(d);
      int32_t c = cachedIntReg(v);
      if (c >= 8) {
        if (c - 8 != n) m68MoveaAnAn(kLong, c - 8, n);
      } else if (c >= 0) {
        m68MoveaDnAn(kLong, c, n);
      } else {
        varToA(v, n);
      }
      break;
    }
    case opVAR64: reportInternalError("68k var64->ax"); return;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      switch (m.size) {
        case 4: memToA(m, n); break;
        // A size of 0 asks for the address, which LEA can put straight into An without a
        // temporary.
        case 0: leaMem(m, n); break;
        case 2:
        case 1: {
          // MOVEA has no byte form, and its word form always sign-extends. Going through todx
          // applies the signed or unsigned rule of the element before the full longword is moved.
          int32_t t = obtainDREG().reg;
          todx(o, d, t);
          m68MoveaDnAn(kLong, t, n);
          releaseDREG(t, 0);
          break;
        }
        default: fail68k(o == opARXPO ? "ARXPO size" : "ARXPX size");
      }
      break;
    }
    case opFREG:
      // The single's bit pattern, as into a data register.
      m68FmoveFpDec(kFmtS, static_cast<int32_t>(d), sp());
      m68MoveaIncAn(kLong, sp(), n);
      break;
    default: fail68k("toax() o");
  }
  trackAREGWrite68k(n, o, d);
}

void m68amiga::axto(int32_t n, int32_t o, intptr_t d) {
  switch (o) {
    case opDREG:
      m68MoveAnDn(kLong, n, static_cast<int32_t>(d));
      trackDREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opAREG:
      if (d != n) {
        m68MoveaAnAn(kLong, n, static_cast<int32_t>(d));
        trackAREGWrite68k(static_cast<int32_t>(d), 0, 0);
      }
      break;
    case opVAR:
      aToVar(n, asVar(d));
      trackAREGWrite68k(n, o, d);
      break;
    case opVAR64: reportInternalError("68k ax->var64"); return;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      switch (m.size) {
        case 4: aToMem(kLong, n, m); break;
        case 2: aToMem(kWord, n, m); break;
        case 1: {
          // The 68k has no byte move from an address register, so the value passes through a data
          // register.
          int32_t t = obtainDREG().reg;
          m68MoveAnDn(kLong, n, t);
          dToMem(kByte, t, m);
          trackDREGWrite68k(t, 0, 0);
          releaseDREG(t, 0);
          break;
        }
        default: fail68k(o == opARXPO ? "ARXPO size" : "ARXPX size");
      }
      break;
    }
    case opFREG: {
      // FMOVE cannot read an address register either, so the bits go through a data register and
      // are taken as a single.
      int32_t t = obtainDREG().reg;
      m68MoveAnDn(kLong, n, t);
      m68FmoveDnFp(kFmtS, t, static_cast<int32_t>(d));
      trackDREGWrite68k(t, 0, 0);
      trackFREGWrite68k(static_cast<int32_t>(d), 0, 0);
      releaseDREG(t, 0);
      break;
    }
    default: fail68k("axto() o");
  }
}

// ---- Float registers ------------------------------------------------------------------------------

void m68amiga::tofreg(int32_t o, intptr_t d, int32_t n) {
  switch (o) {
    case opIMM: m68FmoveImmFp(static_cast<int32_t>(d), n); break;
    case opDREG: m68FmoveDnFp(kFmtS, static_cast<int32_t>(d), n); break;
    case opAREG: {
      int32_t t = obtainDREG().reg;
      m68MoveAnDn(kLong, static_cast<int32_t>(d), t);
      m68FmoveDnFp(kFmtS, t, n);
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case opVAR: {
      Variable* v = asVar(d);
      int32_t c = cachedIntReg(v);
      // A variable cached in an address register takes the memory paths below, since FMOVE has no
      // address-register source.
      if (c >= 0 && c < 8) {
        m68FmoveDnFp(kFmtS, c, n);
      } else if (lateBound(v)) {
        int32_t t = obtainDREG().reg;
        varToD(v, t);
        m68FmoveDnFp(kFmtS, t, n);
        // The temporary still contains the variable's value, so it is recorded as holding it.
        trackDREGWrite68k(t, o, d);
        releaseDREG(t, 0);
      } else {
        fmoveVarToFp(kFmtS, v, n);
      }
      break;
    }
    case opVAR64: {
      Variable* v = asVar(d);
      int32_t c = cachedFloatReg(v);
      if (c >= 0) {
        if (c != n) m68FmoveFpFp(c, n);
      } else {
        fmoveVarToFp(kFmtD, v, n);
      }
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size != 8 && m.size != 4) reportError("value is not suitable for float");
      if (!m.indexed) {
        // The element size alone selects the format: 8 bytes are read as a double, 4 as a single.
        m68FmoveDispFp(m.size == 8 ? kFmtD : kFmtS, m.base, m.disp, n);
      } else if (m.size == 8) {
        int32_t a = obtainAREG().reg;
        leaMem(m, a);
        m68FmoveIndFp(kFmtD, a, n);
        trackAREGWrite68k(a, 0, 0);
        releaseAREG(a, 0);
      } else {
        int32_t t = obtainDREG().reg;
        memToD(kLong, m, t);
        m68FmoveDnFp(kFmtS, t, n);
        trackDREGWrite68k(t, 0, 0);
        releaseDREG(t, 0);
      }
      break;
    }
    case opFREG:
    // Both kinds number the same float registers, so equal numbers mean the value is already in
    // place.
    case opX2R:
      if (d != n) m68FmoveFpFp(static_cast<int32_t>(d), n);
      break;
    case opD64: m68FmoveDispFp(kFmtD, fp(), static_cast<int32_t>(d), n); break;
    default: fail68k("tofreg() o");
  }
  trackFREGWrite68k(n, o, d);
}

// Stores FPn in the format the destination's width calls for: rounded to single for registers and
// 4-byte places, double for 8-byte ones. The source register keeps its value.
void m68amiga::fregto(int32_t n, int32_t o, intptr_t d) {
  switch (o) {
    case opDREG:
      m68FmoveFpDn(kFmtS, n, static_cast<int32_t>(d));
      trackDREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opAREG: {
      // The single's bit pattern passes through the stack.
      int32_t a = static_cast<int32_t>(d);
      m68FmoveFpDec(kFmtS, n, sp());
      m68MoveaIncAn(kLong, sp(), a);
      trackAREGWrite68k(a, 0, 0);
      break;
    }
    case opVAR: {
      Variable* v = asVar(d);
      if (lateBound(v)) {
        // The bits of the single pass through a data register here, which leaves a copy that the
        // tracker can offer for later integer reads of the variable.
        int32_t t = obtainDREG().reg;
        m68FmoveFpDn(kFmtS, n, t);
        dToVar(t, v);
        trackDREGWrite68k(t, o, d);
        releaseDREG(t, 0);
      } else {
        fmoveFpToVar(kFmtS, n, v);
        // The direct store leaves the single's bits in no integer register, so any earlier cached
        // copy is out of date.
        uncache(v);
      }
      break;
    }
    case opVAR64:
      fmoveFpToVar(kFmtD, n, asVar(d));
      // Only a float variable may be linked to the float register. An integer one would otherwise
      // be looked up in a register of the wrong kind.
      if (floatVar(asVar(d))) trackFREGWrite68k(n, o, d);
      else uncache(asVar(d));
      break;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size == 2 || m.size == 1) reportError("value is not suitable for float");
      if (m.size != 8 && m.size != 4) break;
      if (!m.indexed) {
        m68FmoveFpDisp(m.size == 8 ? kFmtD : kFmtS, n, m.base, m.disp);
      } else if (m.size == 8) {
        int32_t a = obtainAREG().reg;
        leaMem(m, a);
        m68FmoveFpInd(kFmtD, n, a);
        trackAREGWrite68k(a, 0, 0);
        releaseAREG(a, 0);
      } else {
        int32_t t = obtainDREG().reg;
        m68FmoveFpDn(kFmtS, n, t);
        dToMem(kLong, t, m);
        trackDREGWrite68k(t, 0, 0);
        releaseDREG(t, 0);
      }
      break;
    }
    case opFREG:
    case opX2R:
      if (d != n) {
        m68FmoveFpFp(n, static_cast<int32_t>(d));
        trackFREGWrite68k(static_cast<int32_t>(d), 0, 0);
      }
      break;
    case opD64: m68FmoveFpDisp(kFmtD, n, fp(), static_cast<int32_t>(d)); break;
    default: fail68k("fregto() o");
  }
}

// ---- 8-byte frame slots ------------------------------------------------------------------------------

void m68amiga::tod64(int32_t o, intptr_t d, int32_t s) {
  switch (o) {
    case opIMM: {
      int32_t v = static_cast<int32_t>(d);
      // The high longword repeats the sign: an immediate of -5 is stored as -1 and -5, and 5 as 0
      // and 5.
      m68MoveLImmDisp(v < 0 ? -1 : 0, fp(), s);
      m68MoveLImmDisp(v, fp(), s + 4);
      break;
    }
    case opDREG: {
      int32_t r = static_cast<int32_t>(d);
      m68MoveDnDisp(kLong, r, fp(), s + 4);
      // r is overwritten by the sign longword and then restored from the low half, which was
      // stored just before.
      signExtend68k(r);
      m68MoveDnDisp(kLong, r, fp(), s);
      m68MoveDispDn(kLong, fp(), s + 4, r);
      break;
    }
    case opAREG: reportInternalError("tod64->arx"); return;
    case opVAR: {
      int32_t t = obtainDREG().reg;
      todx(o, d, t);
      m68MoveDnDisp(kLong, t, fp(), s + 4);
      signExtend68k(t);
      m68MoveDnDisp(kLong, t, fp(), s);
      // todx recorded t as holding the variable, but t now contains only the sign longword. That
      // record has to be replaced, or a later read could take 0 or -1 for the variable's value.
      trackDREGWrite68k(t, 0, 0);
      releaseDREG(t, 0);
      break;
    }
    case opVAR64: moveD64Words(o, d, opD64, s); break;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size == 8) {
        moveD64Words(o, d, opD64, s);
      } else if (m.size == 4) {
        int32_t t = obtainDREG().reg;
        memToD(kLong, m, t);
        m68MoveDnDisp(kLong, t, fp(), s + 4);
        signExtend68k(t);
        m68MoveDnDisp(kLong, t, fp(), s);
        trackDREGWrite68k(t, 0, 0);
        releaseDREG(t, 0);
      } else {
        reportError("unsupported conversion");
      }
      break;
    }
    case opFREG:
    case opX2R: m68FmoveFpDisp(kFmtD, static_cast<int32_t>(d), fp(), s); break;
    case opD64: moveD64Words(o, d, opD64, s); break;
    default: fail68k("tod64() o");
  }
}

// Destinations of 4 bytes take the low longword at s + 4, and 8-byte memory takes both longwords
// unchanged.
void m68amiga::d64to(int32_t s, int32_t o, intptr_t d) {
  switch (o) {
    case opDREG:
      m68MoveDispDn(kLong, fp(), s + 4, static_cast<int32_t>(d));
      trackDREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opAREG: reportInternalError("d64to->arx"); return;
    case opVAR: {
      int32_t t = obtainDREG().reg;
      m68MoveDispDn(kLong, fp(), s + 4, t);
      dToVar(t, asVar(d));
      trackDREGWrite68k(t, o, d);
      releaseDREG(t, 0);
      break;
    }
    case opVAR64: moveD64Words(opD64, s, o, d); break;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size == 8) {
        moveD64Words(opD64, s, o, d);
      } else if (m.size == 4) {
        if (m.indexed) {
          // MOVE can go from memory to memory, so no data register is needed.
          m68MoveDispIdx(kLong, fp(), s + 4, m.base, m.index, m.scale, 0);
        } else {
          m68MoveDispDisp(kLong, fp(), s + 4, m.base, m.disp);
        }
      } else if (m.size == 2 || m.size == 1) {
        reportError("unsupported conversion");
      }
      break;
    }
    case opFREG:
    case opX2R:
      // The 8 bytes are loaded as a double with no integer-to-float conversion.
      m68FmoveDispFp(kFmtD, fp(), s, static_cast<int32_t>(d));
      trackFREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opD64: moveD64Words(opD64, s, o, d); break;
    default: fail68k("d64to() o");
  }
}

// ---- Float registers as 8-byte containers ----------------------------------------------------------

void m68amiga::x2rto(int32_t n, int32_t o, intptr_t d) {
  switch (o) {
    case opDREG:
      // The double is spilled to the 8 bytes under A7 without moving A7, and its low longword is
      // then found at -4(A7). Nothing may push between the two instructions, because it would
      // overwrite those bytes.
      m68FmoveFpDisp(kFmtD, n, sp(), -8);
      m68MoveDispDn(kLong, sp(), -4, static_cast<int32_t>(d));
      trackDREGWrite68k(static_cast<int32_t>(d), 0, 0);
      break;
    case opAREG: reportInternalError("x2rtp->arx"); return;
    case opVAR: {
      int32_t t = obtainDREG().reg;
      m68FmoveFpDisp(kFmtD, n, sp(), -8);
      m68MoveDispDn(kLong, sp(), -4, t);
      dToVar(t, asVar(d));
      trackDREGWrite68k(t, o, d);
      releaseDREG(t, 0);
      break;
    }
    case opVAR64:
      fmoveFpToVar(kFmtD, n, asVar(d));
      // Unlike in fregto, the variable is not linked to the register even when it is a float one,
      // since the register serves only as a container.
      uncache(asVar(d));
      break;
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size == 8) {
        if (!m.indexed) {
          m68FmoveFpDisp(kFmtD, n, m.base, m.disp);
        } else {
          int32_t a = obtainAREG().reg;
          leaMem(m, a);
          m68FmoveFpInd(kFmtD, n, a);
          trackAREGWrite68k(a, 0, 0);
          releaseAREG(a, 0);
        }
      } else if (m.size == 4) {
        m68FmoveFpDisp(kFmtD, n, sp(), -8);
        // The low longword goes directly from the spill area to the element, with no data register
        // in between.
        if (m.indexed) m68MoveDispIdx(kLong, sp(), -4, m.base, m.index, m.scale, 0);
        else m68MoveDispDisp(kLong, sp(), -4, m.base, m.disp);
      } else if (m.size == 2 || m.size == 1) {
        reportError("unsupported conversion");
      }
      break;
    }
    case opFREG:
    case opX2R:
      if (d != n) {
        m68FmoveFpFp(n, static_cast<int32_t>(d));
        trackFREGWrite68k(static_cast<int32_t>(d), 0, 0);
      }
      break;
    case opD64: m68FmoveFpDisp(kFmtD, n, fp(), static_cast<int32_t>(d)); break;
    default: fail68k("x2rto() o");
  }
}

// Builds or loads 8 bytes and brings them into a float register with FMOVE.D. Integers of 4 bytes
// are sign-extended to 64 bits first, so the register carries the integer's bit image and not its
// numeric value.
void m68amiga::tox2r(int32_t o, intptr_t d, int32_t n) {
  switch (o) {
    case opIMM: {
      int32_t v = static_cast<int32_t>(d);
      // The sign longword goes to the lower address, so an immediate of -5 puts -1 at -8(A7) and
      // -5 at -4(A7) before both are loaded together.
      m68MoveLImmDisp(v < 0 ? -1 : 0, sp(), -8);
      m68MoveLImmDisp(v, sp(), -4);
      m68FmoveDispFp(kFmtD, sp(), -8, n);
      break;
    }
    // dxto records the write to the float register itself, so this case returns before the
    // tracking below.
    case opDREG: dxto(static_cast<int32_t>(d), opX2R, n); return;
    case opAREG: reportInternalError("tox2r arx"); return;
    case opVAR: {
      int32_t t = obtainDREG().reg;
      todx(o, d, t);
      // dxto puts the original value back into t after building the sign, so the link to the
      // variable that todx recorded for t stays true.
      dxto(t, opX2R, n);
      releaseDREG(t, 0);
      break;
    }
    case opVAR64: {
      Variable* v = asVar(d);
      int32_t c = cachedFloatReg(v);
      if (c >= 0) {
        if (c != n) m68FmoveFpFp(c, n);
      } else {
        fmoveVarToFp(kFmtD, v, n);
      }
      break;
    }
    case opARXPO:
    case opARXPX: {
      Mem m = memOf(o, d);
      if (m.size == 8) {
        if (!m.indexed) {
          m68FmoveDispFp(kFmtD, m.base, m.disp, n);
        } else {
          int32_t a = obtainAREG().reg;
          leaMem(m, a);
          m68FmoveIndFp(kFmtD, a, n);
          trackAREGWrite68k(a, 0, 0);
          releaseAREG(a, 0);
        }
      } else if (m.size == 4) {
        int32_t t = obtainDREG().reg;
        todx(o, d, t);
        dxto(t, opX2R, n);
        releaseDREG(t, 0);
      } else {
        reportError("unsupported conversion");
      }
      break;
    }
    case opFREG:
    case opX2R:
      if (d != n) m68FmoveFpFp(static_cast<int32_t>(d), n);
      break;
    case opD64: m68FmoveDispFp(kFmtD, fp(), static_cast<int32_t>(d), n); break;
    default: fail68k("tox2r() o");
  }
  trackFREGWrite68k(n, o, d);
}

void m68amiga::signExtend68k(int32_t reg) {
  // The word move replaces only the low 16 bits, so bit 31 survives and the register serves as its
  // own shift count. ASR.L takes the count modulo 64, here 31: 0x80001234 becomes 0x8000001F and
  // then 0xFFFFFFFF, while 5 becomes 31 and then 0.
  m68MoveWImmDn(31, reg);
  m68AsrDnDn(kLong, reg, reg);
}

// ---- In-register helpers --------------------------------------------------------------------------------

int32_t m68amiga::inDREG(int32_t o, intptr_t d) {
  if (o == opDREG) return static_cast<int32_t>(d);
  if (o == opVAR) {
    int32_t c = cachedIntReg(asVar(d));
    if (c >= 0 && c < 8) return c;
  }
  copy(o, d, opDREG, codeState.scratchDREG);
  return codeState.scratchDREG;
}

int32_t m68amiga::inAREG(int32_t o, intptr_t d) {
  if (o == opAREG) return static_cast<int32_t>(d);
  if (o == opVAR) {
    int32_t c = cachedIntReg(asVar(d));
    // Only an address register qualifies here. A variable cached in a data register is copied from
    // it into the scratch by toax.
    if (c >= 8 && c < 16) return c - 8;
  }
  copy(o, d, opAREG, codeState.scratchAREG);
  return codeState.scratchAREG;
}

int32_t m68amiga::inFREG(int32_t o, intptr_t d) {
  if (o == opFREG) return static_cast<int32_t>(d);
  // Only 8-byte variables are looked up in float registers. A 4-byte variable goes through copy,
  // where tofreg reads it as a single.
  if (o == opVAR64) {
    int32_t c = cachedFloatReg(asVar(d));
    if (c >= 0) return c;
  }
  copy(o, d, opFREG, codeState.scratchFREG);
  return codeState.scratchFREG;
}

}  // namespace qel
