// The 68k register allocator: temporaries D0-D2, A0-A3, FP1-FP7 and the
// eight 8-byte frame slots of 64-bit values; a register handed out again
// while held is saved on the stack; the cache of variables held in
// registers.
#include <cstring>
#include <iterator>

#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kAEntry = 8;
constexpr int32_t kFEntry = 32;
constexpr int32_t kD64Entry = 64;
constexpr int32_t kLong = 2;
constexpr int32_t kFmtD = 5;

RegUseEntry& useOf(int32_t n) { return codeState.regusetab[n]; }

bool marked(const Variable* v) { return (v->argCompanion & v->cacheable) != 0; }

// The variables that may be cached in a data or address register
// (integer) or a float register: globals (of the size when sized is set),
// the current procedure's arguments and locals of that size.
template <typename Fn>
void forCacheSet(bool integer, bool sized, Fn fn) {
  for (Variable* v = parseState.globalList; v; v = v->next) {
    if (!sized || v->type.size == (integer ? 4 : 8)) fn(v);
  }
  Procedure* p = reportState.currentProc;
  if (!p) return;
  Variable* lists[2] = {integer ? p->args4 : p->args8, integer ? p->locals4 : p->locals8};
  for (Variable* list : lists) {
    for (Variable* v = list; v; v = v->next) fn(v);
  }
}

int32_t slotEntry(const m68amiga& cg, int32_t slot) {
  int32_t k = (cg.d64Base - slot) / 8;
  if (k < 1 || k > 8 || cg.d64Base - 8 * k != slot) {
    reportInternalError("68k D64 slot out of range");
  }
  return kD64Entry + k;
}

// The i-th register after `last` in the pool lo..hi, wrapping round.
int32_t candidate(int32_t last, int32_t i, int32_t lo, int32_t hi) {
  int32_t span = hi - lo + 1;
  int32_t k = (last + 1 + i - lo) % span;
  if (k < 0) k += span;
  return lo + k;
}

// With no register of the pool lo..hi free: the first one after `last`
// that a lock holds (its value can be pushed and restored), else the last
// of the rotation. `entry` is the pool's first regusetab entry.
int32_t sharedRegister(int32_t last, int32_t lo, int32_t hi, int32_t entry) {
  int32_t span = hi - lo + 1;
  for (int32_t i = 0; i < span; ++i) {
    int32_t r = candidate(last, i, lo, hi);
    if (useOf(entry + r).lockCount != 0) return r;
  }
  return candidate(last, span - 1, lo, hi);
}

// Which registers a variable within reach of each scan below may be marked
// as holding (argCompanion set, the register in argRegister), one bit per
// register, 63 standing for every register from 63 up; one set per reach
// of the scans: the sized integer set (globals of 4 bytes), every global
// with the integer lists, the float set. A clear bit means no such
// variable, so a scan for that register would find nothing and is
// skipped. Every mark sets its bit in every set; a scan of every variable
// of a set makes that set exact again. The sets hold for the variables
// that were within reach when they were computed: when the globals or the
// current procedure's lists change, every bit is set again.
enum HeldSet { heldInt4, heldIntAll, heldFloat, heldSets };

struct HeldRegisters {
  uint64_t sets[heldSets] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
  const Procedure* proc = nullptr;
  const Variable* reach[5] = {};  // globals, args4, locals4, args8, locals8
  uint32_t clears = 0;            // regCacheClears() when last looked at
};

HeldRegisters heldRegs;

uint64_t heldBit(int32_t reg) { return uint64_t{1} << (reg < 0 || reg > 63 ? 63 : reg); }

__attribute__((noinline)) void newReach(const Procedure* p) {
  heldRegs.proc = p;
  heldRegs.reach[0] = parseState.globalList;
  heldRegs.clears = regCacheClears();
  for (int i = 1; i < 5; ++i) heldRegs.reach[i] = nullptr;
  if (p) {
    heldRegs.reach[1] = p->args4;
    heldRegs.reach[2] = p->locals4;
    heldRegs.reach[3] = p->args8;
    heldRegs.reach[4] = p->locals8;
  }
  for (uint64_t& set : heldRegs.sets) set = ~uint64_t{0};
}

inline void checkReach() {
  const Procedure* p = reportState.currentProc;
  const Variable* const* r = heldRegs.reach;
  if (p == heldRegs.proc && parseState.globalList == r[0] &&
      (!p || (p->args4 == r[1] && p->locals4 == r[2] && p->args8 == r[3] && p->locals8 == r[4]))) {
    // A clear since the last look reached every variable of the sets, and
    // every mark since would have been a look.
    if (heldRegs.clears != regCacheClears()) {
      heldRegs.clears = regCacheClears();
      for (uint64_t& set : heldRegs.sets) set = 0;
    }
    return;
  }
  newReach(p);
}

bool mayHold(HeldSet set, int32_t reg) {
  checkReach();
  return (heldRegs.sets[set] & heldBit(reg)) != 0;
}

// After every variable of the set was cleared of reg: none holds it.
void forgetHeld(HeldSet set, int32_t reg) {
  if (reg >= 0 && reg < 63) heldRegs.sets[set] &= ~heldBit(reg);
}

// A mark, once checkReach has run since the last clear could have.
void addHeld(int32_t reg) {
  for (uint64_t& set : heldRegs.sets) set |= heldBit(reg);
}

}  // namespace

void m68amiga::noteVariableHeld68k(int32_t reg) {
  checkReach();  // a clear before this mark must not take the mark with it
  addHeld(reg);
}

int32_t m68amiga::cachedIntReg(const Variable* v) {
  if (v->operandKind != opVAR || !marked(v)) return -1;
  return v->argRegister;
}

int32_t m68amiga::cachedFloatReg(const Variable* v) {
  if (v->operandKind != opVAR64 || !(v->type.flags & typeFloat) || !marked(v)) return -1;
  return v->argRegister;
}

// ---- Tracking ------------------------------------------------------------------

void m68amiga::trackDREGWrite68k(int32_t n, int32_t o, intptr_t d) {
  if (mayHold(heldInt4, n)) {
    forCacheSet(true, true, [n](Variable* v) {
      if (v->argCompanion != 0 && v->argRegister == n) v->argCompanion = 0;
    });
    forgetHeld(heldInt4, n);
  }
  if (o == opVAR) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind != opVAR) return;
    noteRegCacheMark(v);
    v->argCompanion = -1;
    v->argRegister = static_cast<uint8_t>(n);
    addHeld(n);
  }
}

void m68amiga::trackAREGWrite68k(int32_t n, int32_t o, intptr_t d) {
  if (mayHold(heldInt4, n + 8)) {
    forCacheSet(true, true, [n](Variable* v) {
      if (v->argCompanion != 0 && v->argRegister == n + 8) v->argCompanion = 0;
    });
    forgetHeld(heldInt4, n + 8);
  }
  if (o == opVAR) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind != opVAR) return;
    noteRegCacheMark(v);
    v->argCompanion = -1;
    v->argRegister = static_cast<uint8_t>(n + 8);
    addHeld(n + 8);
  }
}

void m68amiga::trackFREGWrite68k(int32_t n, int32_t o, intptr_t d) {
  if (mayHold(heldFloat, n)) {
    forCacheSet(false, true, [n](Variable* v) {
      if (v->argCompanion != 0 && v->argRegister == n) v->argCompanion = 0;
    });
    forgetHeld(heldFloat, n);
  }
  if (o == opVAR64) {
    auto* v = reinterpret_cast<Variable*>(d);
    // 64-bit integers are never cached: their value stays in memory.
    if (v->operandKind != opVAR64 || !(v->type.flags & typeFloat)) return;
    noteRegCacheMark(v);
    v->argCompanion = -1;
    v->argRegister = static_cast<uint8_t>(n);
    addHeld(n);
  }
}

// ---- Free registers --------------------------------------------------------------

// Each finder probes its pool twice: first for a free register that caches
// no variable, then for any free one. The second pass finds the first free
// register of the order; the first pass finds that same one unless it
// caches a variable, so the variables are scanned only when it may (its
// bit in the held set is on). `bitOffset` turns a pool register into the
// register number variables are marked with.
template <typename Free, typename Scan>
int32_t freeRegister(int32_t span, int32_t bitOffset, HeldSet set, Free&& freeAt, Scan&& scan, bool* cached) {
  int32_t first = -1;
  for (int32_t i = 0; i < span && first < 0; ++i)
    if (int32_t r = freeAt(i); r >= 0) first = r;
  if (first < 0 || !mayHold(set, first + bitOffset)) return first;
  heldRegs.sets[set] = scan();
  for (int32_t i = 0; i < span; ++i)
    if (int32_t r = freeAt(i); r >= 0 && !cached[r]) return r;
  return first;
}

int32_t m68amiga::getFreeDREG() {
  bool cached[3] = {};
  int32_t r = freeRegister(
      3, 0, heldIntAll,
      [&](int32_t i) {
        int32_t c = candidate(lastDREG, i, 0, 2);
        return useOf(c).useCount == 0 ? c : -1;
      },
      [&] {
        uint64_t held = 0;
        forCacheSet(true, false, [&](Variable* v) {
          if (v->argCompanion == 0) return;
          held |= heldBit(v->argRegister);
          if (v->argRegister < 3) cached[v->argRegister] = true;
        });
        return held;
      },
      cached);
  return r >= 0 ? r : codeState.scratchDREG;
}

int32_t m68amiga::getFreeAREG() {
  bool cached[4] = {};
  int32_t r = freeRegister(
      4, 8, heldIntAll,
      [&](int32_t i) {
        int32_t c = candidate(lastAREG, i, 0, 3);
        return useOf(kAEntry + c).useCount == 0 ? c : -1;
      },
      [&] {
        uint64_t held = 0;
        forCacheSet(true, false, [&](Variable* v) {
          if (v->argCompanion == 0) return;
          held |= heldBit(v->argRegister);
          if (v->argRegister >= 8 && v->argRegister < 12) cached[v->argRegister - 8] = true;
        });
        return held;
      },
      cached);
  return r >= 0 ? r : codeState.scratchAREG;
}

int32_t m68amiga::getFreeFREG() {
  bool cached[8] = {};
  int32_t r = freeRegister(
      7, 0, heldFloat,
      [&](int32_t i) {
        int32_t c = candidate(lastFREG, i, 1, 7);
        return useOf(kFEntry + c).useCount == 0 ? c : -1;
      },
      [&] {
        uint64_t held = 0;
        forCacheSet(false, true, [&](Variable* v) {
          if (v->argCompanion == 0) return;
          held |= heldBit(v->argRegister);
          if (v->argRegister < 8) cached[v->argRegister] = true;
        });
        return held;
      },
      cached);
  return r >= 0 ? r : codeState.scratchFREG;
}

namespace {
int32_t slotCandidate(const m68amiga& cg, int32_t i) {
  int32_t s = cg.lastD64 - 8 * (i + 1);
  while (s < cg.d64Base - 64) s += 64;
  if (s > cg.d64Base - 8) s = cg.d64Base - 8;
  return s;
}
}  // namespace

int32_t m68amiga::getFreeD64() {
  for (int i = 0; i < 8; ++i) {
    int32_t s = slotCandidate(*this, i);
    if (useOf(slotEntry(*this, s)).useCount == 0) return s;
  }
  return codeState.scratchD64;
}

// ---- Locks ---------------------------------------------------------------------------

int32_t m68amiga::lockDREG(int32_t n) {
  RegUseEntry& e = useOf(n);
  int32_t pushed = 0;
  if (e.useCount != 0) {
    m68MoveDnDec(kLong, n, codeState.regStack);
    pushed = -1;
  }
  e.useCount++;
  e.lockCount++;
  lastDREG = n;
  return pushed;
}

int32_t m68amiga::lockAREG(int32_t n) {
  RegUseEntry& e = useOf(kAEntry + n);
  int32_t pushed = 0;
  if (e.useCount != 0) {
    m68MoveAnDec(kLong, n, codeState.regStack);
    pushed = -1;
  }
  e.useCount++;
  e.lockCount++;
  lastAREG = n;
  return pushed;
}

int32_t m68amiga::lockFREG(int32_t n) {
  RegUseEntry& e = useOf(kFEntry + n);
  int32_t pushed = 0;
  if (e.useCount != 0) {
    m68FmoveFpDec(kFmtD, n, codeState.regStack);
    pushed = -1;
  }
  e.useCount++;
  e.lockCount++;
  lastFREG = n;
  return pushed;
}

int32_t m68amiga::lockD64(int32_t slot) {
  RegUseEntry& e = useOf(slotEntry(*this, slot));
  e.useCount++;
  e.lockCount++;
  lastD64 = slot;
  return 0;
}

// ---- Obtain ------------------------------------------------------------------------------

RegPush m68amiga::obtainDREG() {
  int32_t n = getFreeDREG();
  if (n == codeState.scratchDREG) n = sharedRegister(lastDREG, 0, 2, 0);
  int32_t pushed = lockDREG(n);
  return {n, pushed};
}

RegPush m68amiga::obtainAREG() {
  int32_t n = getFreeAREG();
  if (n == codeState.scratchAREG) n = sharedRegister(lastAREG, 0, 3, kAEntry);
  int32_t pushed = lockAREG(n);
  return {n, pushed};
}

RegPush m68amiga::obtainFREG() {
  int32_t n = getFreeFREG();
  if (n == codeState.scratchFREG) n = sharedRegister(lastFREG, 1, 7, kFEntry);
  int32_t pushed = lockFREG(n);
  return {n, pushed};
}

// A held slot has no stack save: taking one again would lose the value it
// holds, so a ninth 64-bit temporary is refused.
RegPush m68amiga::obtainD64() {
  int32_t s = getFreeD64();
  if (s == codeState.scratchD64) reportInternalError("68k obtainD64: all eight 64-bit temporaries are held");
  lockD64(s);
  return {s, 0};
}

// ---- Release ------------------------------------------------------------------------------

int32_t m68amiga::releaseDREG(int32_t n, int32_t keep) {
  RegUseEntry& e = useOf(n);
  if (e.useCount >= 2 && e.lockCount >= 1) {
    int32_t scratch = codeState.scratchDREG;
    if (keep) {
      m68MoveDnDn(kLong, n, scratch);
      trackDREGWrite68k(scratch, 0, 0);
    }
    m68MoveIncDn(kLong, codeState.regStack, n);
    trackDREGWrite68k(n, 0, 0);
    e.useCount--;
    e.lockCount--;
    return keep ? scratch : n;
  }
  if (e.useCount >= 2) {
    e.useCount--;
    return n;
  }
  if (e.useCount == 1) {
    e = {0, 0};
    return n;
  }
  if (n < 4) reportInternalError(" releaseDREG() use=0 r < 4");
  return n;
}

int32_t m68amiga::releaseAREG(int32_t n, int32_t keep) {
  RegUseEntry& e = useOf(kAEntry + n);
  if (e.useCount >= 2 && e.lockCount >= 1) {
    int32_t scratch = codeState.scratchAREG;
    if (keep) {
      m68MoveaAnAn(kLong, n, scratch);
      trackAREGWrite68k(scratch, 0, 0);
    }
    m68MoveaIncAn(kLong, codeState.regStack, n);
    trackAREGWrite68k(n, 0, 0);
    e.useCount--;
    e.lockCount--;
    return keep ? scratch : n;
  }
  if (e.useCount >= 2) {
    e.useCount--;
    return n;
  }
  if (e.useCount == 1) {
    e = {0, 0};
    return n;
  }
  reportInternalError(" 68K, releaseAREG, use < 1");
  return n;
}

int32_t m68amiga::releaseFREG(int32_t n, int32_t keep) {
  if (n == 0) reportInternalError("68k releaseFREG() r=0!");
  RegUseEntry& e = useOf(kFEntry + n);
  if (e.useCount >= 2 && e.lockCount >= 1) {
    int32_t scratch = codeState.scratchFREG;
    if (keep) {
      m68FmoveFpFp(n, scratch);
      trackFREGWrite68k(scratch, 0, 0);
    }
    m68FmoveIncFp(kFmtD, codeState.regStack, n);
    trackFREGWrite68k(n, 0, 0);
    e.useCount--;
    e.lockCount--;
    return keep ? scratch : n;
  }
  if (e.useCount >= 2) {
    e.useCount--;
    return n;
  }
  if (e.useCount == 1) {
    e = {0, 0};
    return n;
  }
  reportInternalError("releaseFREG() use = 0");
  return n;
}

int32_t m68amiga::releaseD64(int32_t slot, int32_t /*b*/) {
  RegUseEntry& e = useOf(slotEntry(*this, slot));
  if (e.useCount == 0) reportInternalError("releaseD64: too many!");
  e.useCount--;
  if (e.lockCount) e.lockCount--;
  lastD64 = slot + 8;
  return slot;
}

// ---- Copy-obtain ------------------------------------------------------------------------------

int32_t m68amiga::copyObtainToDREG(int32_t o, intptr_t d) {
  if (o == opVAR) {
    int32_t c = cachedIntReg(reinterpret_cast<Variable*>(d));
    if (c >= 0 && c < 3 && useOf(c).lockCount == 0) {
      useOf(c).useCount++;
      return c;
    }
    if (c >= 4 && c < 8) return c;
  }
  if (o == opDREG) {
    if (d >= 4 && d < 8) return static_cast<int32_t>(d);
    if (d >= 0 && d < 3 && useOf(static_cast<int32_t>(d)).lockCount == 0) {
      useOf(static_cast<int32_t>(d)).useCount++;
      return static_cast<int32_t>(d);
    }
  }
  int32_t n = getFreeDREG();
  if (n != codeState.scratchDREG) {
    useOf(n) = {1, 0};
    copy(o, d, opDREG, n);
    return n;
  }
  n = obtainDREG().reg;
  todx(o, d, n);
  return n;
}

int32_t m68amiga::copyObtainToAREG(int32_t o, intptr_t d) {
  if (o == opVAR) {
    auto* v = reinterpret_cast<Variable*>(d);
    int32_t c = cachedIntReg(v);
    if (c >= 8 && c < 12 && useOf(kAEntry + c - 8).lockCount == 0) {
      useOf(kAEntry + c - 8).useCount++;
      return c - 8;
    }
    if (v->operandKind == opDREG) {
      o = opDREG;
      d = v->operand;
    }
  }
  if (o == opAREG && d >= 0 && d < 4 && useOf(kAEntry + static_cast<int32_t>(d)).lockCount == 0) {
    useOf(kAEntry + static_cast<int32_t>(d)).useCount++;
    return static_cast<int32_t>(d);
  }
  int32_t n = getFreeAREG();
  if (n != codeState.scratchAREG) {
    useOf(kAEntry + n) = {1, 0};
    copy(o, d, opAREG, n);
    return n;
  }
  n = obtainAREG().reg;
  toax(o, d, n);
  return n;
}

int32_t m68amiga::copyObtainToFREG(int32_t o, intptr_t d) {
  int32_t c = -1;
  if (o == opVAR64) c = cachedFloatReg(reinterpret_cast<Variable*>(d));
  else if (o == opFREG) c = static_cast<int32_t>(d);
  if (c >= 1 && c < 8 && useOf(kFEntry + c).lockCount == 0) {
    useOf(kFEntry + c).useCount++;
    return c;
  }
  int32_t n = getFreeFREG();
  if (n != codeState.scratchFREG) {
    useOf(kFEntry + n) = {1, 0};
    copy(o, d, opFREG, n);
    return n;
  }
  n = obtainFREG().reg;
  tofreg(o, d, n);
  return n;
}

int32_t m68amiga::copyObtainToD64(int32_t o, intptr_t d) {
  if (o == opD64 && d != codeState.scratchD64) {
    RegUseEntry& e = useOf(slotEntry(*this, static_cast<int32_t>(d)));
    if (e.lockCount == 0) {
      e.useCount++;
      return static_cast<int32_t>(d);
    }
  }
  int32_t s = getFreeD64();
  if (s != codeState.scratchD64) {
    useOf(slotEntry(*this, s)).useCount = 1;
    lastD64 = s;
  } else {
    s = obtainD64().reg;
  }
  tod64(o, d, s);
  return s;
}

// ---- Around calls ------------------------------------------------------------------------------

namespace {
// D0-D2, A0-A3, FP1-FP7 as regusetab entries, in saving order.
constexpr int32_t kSaved[] = {0, 1, 2, 8, 9, 10, 11, 33, 34, 35, 36, 37, 38, 39};
}  // namespace

void m68amiga::saveObtained(RegUseEntry* copyBuf) {
  std::memcpy(copyBuf, codeState.regusetab, sizeof(RegUseEntry) * kRegUseEntries);
  for (int32_t entry : kSaved) {
    RegUseEntry& e = useOf(entry);
    if (e.useCount == 0) continue;
    if (entry < 8) m68MoveDnDec(kLong, entry, codeState.regStack);
    else if (entry < 16) m68MoveAnDec(kLong, entry - 8, codeState.regStack);
    else m68FmoveFpDec(kFmtD, entry - kFEntry, codeState.regStack);
    e = {0, 0};
  }
}

void m68amiga::loadObtained(RegUseEntry* copyBuf) {
  for (int i = static_cast<int>(std::size(kSaved)) - 1; i >= 0; --i) {
    int32_t entry = kSaved[i];
    if (copyBuf[entry].useCount == 0) continue;
    if (entry < 8) m68MoveIncDn(kLong, codeState.regStack, entry);
    else if (entry < 16) m68MoveaIncAn(kLong, codeState.regStack, entry - 8);
    else m68FmoveIncFp(kFmtD, codeState.regStack, entry - kFEntry);
  }
  std::memcpy(codeState.regusetab, copyBuf, sizeof(RegUseEntry) * kRegUseEntries);
}

Operand m68amiga::secureReturn(int32_t ro, intptr_t rd, RegUseEntry* copyBuf) {
  int32_t r = static_cast<int32_t>(rd);
  if (ro == opX2R) {
    m68FmoveFpDisp(kFmtD, r, codeState.regFrame, codeState.scratchD64);
    return {opD64, codeState.scratchD64};
  }
  if (ro == opDREG && r >= 0 && r < 8 && copyBuf[r].useCount != 0) {
    m68MoveDnDn(kLong, r, codeState.scratchDREG);
    trackDREGWrite68k(codeState.scratchDREG, 0, 0);
    return {opDREG, codeState.scratchDREG};
  }
  if (ro == opAREG && r >= 0 && r < 8 && copyBuf[kAEntry + r].useCount != 0) {
    m68MoveaAnAn(kLong, r, codeState.scratchAREG);
    trackAREGWrite68k(codeState.scratchAREG, 0, 0);
    return {opAREG, codeState.scratchAREG};
  }
  if (ro == opFREG && r >= 0 && r < 8 && copyBuf[kFEntry + r].useCount != 0) {
    m68FmoveFpFp(r, codeState.scratchFREG);
    trackFREGWrite68k(codeState.scratchFREG, 0, 0);
    return {opFREG, codeState.scratchFREG};
  }
  return {ro, rd};
}

void m68amiga::resetObtainStart() {
  lastDREG = 2;
  lastAREG = 3;
  lastFREG = 7;
}

}  // namespace qel
