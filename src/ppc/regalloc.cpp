// The PowerPC register allocator: temporaries r3-r10, f1-f12 and the
// eight 8-byte frame slots of 64-bit values, the push area that saves a
// register handed out twice, and the cache of variables held in
// registers.
#include <cstring>
#include <string>

#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

RegUseEntry& useOf(int32_t n) { return codeState.regusetab[n]; }

constexpr int32_t kFprEntry = 32;
constexpr int32_t kD64Entry = 64;

bool isGprTemp(int32_t r) { return r >= 3 && r <= 10; }
bool isFprTemp(int32_t f) { return f >= 1 && f <= 12; }

// The counts are bytes: a register held 255 times gets no further holder
// (a copy goes to a fresh register instead).
bool shareable(const RegUseEntry& e) { return e.useCount < 255; }
void countLock(RegUseEntry& e) {
  if (e.useCount == 255 || e.lockCount == 255) reportInternalError("register held by too many holders");
  e.useCount++;
  e.lockCount++;
}

bool marked(const Variable* v) { return v->cacheable != 0 && v->argCompanion != 0; }

// The variables that may hold a cached GPR (integer == true) or FPR: the
// globals (one part), and the current procedure's arguments and locals of
// that kind (the other).
template <typename Fn>
void forCacheGlobals(bool integer, Fn fn) {
  for (Variable* v = parseState.globalList; v; v = v->next) {
    if ((v->operandKind == opVAR) == integer && (v->operandKind == opVAR || v->operandKind == opVAR64)) fn(v);
  }
}

template <typename Fn>
void forCacheLocals(bool integer, Fn fn) {
  Procedure* p = reportState.currentProc;
  if (!p) return;
  Variable* lists[2] = {integer ? p->args4 : p->args8, integer ? p->locals4 : p->locals8};
  for (Variable* list : lists) {
    for (Variable* v = list; v; v = v->next) fn(v);
  }
}

// Which registers a variable within reach of the scans above may be marked
// as holding (argCompanion set, the register in argRegister), one bit per
// register, 63 standing for every register from 63 up, for each part of the
// scans. A clear bit means no such variable, so a scan of that part for
// that register would find nothing and is skipped. Every mark sets its bit
// in the GPR and the FPR sets, whatever the kind of the variable: in the
// locals' part for a local (which never is on the globals' list), in both
// parts for any other; a scan of a part makes its set exact again. The sets hold for the variables that were within reach
// when they were computed: when the globals or the current procedure's
// lists change, every bit is set again.
struct HeldSet {
  uint64_t globals = ~uint64_t{0};
  uint64_t locals = ~uint64_t{0};
};

struct HeldRegisters {
  HeldSet gpr;
  HeldSet fpr;
  const Procedure* proc = nullptr;
  const Variable* reach[5] = {};  // globals, args4, locals4, args8, locals8
  uint32_t clears = 0;            // regCacheClears() when last looked at
};

HeldRegisters heldRegs;

uint64_t heldBit(int32_t reg) { return uint64_t{1} << (reg < 0 || reg > 63 ? 63 : reg); }

void setAll(uint64_t bits) {
  heldRegs.gpr = heldRegs.fpr = HeldSet{bits, bits};
}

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
  setAll(~uint64_t{0});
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
      setAll(0);
    }
    return;
  }
  newReach(p);
}

// After every variable of the part was cleared of reg: none holds it.
void forgetHeld(uint64_t& set, int32_t reg) {
  if (reg >= 0 && reg < 63) set &= ~heldBit(reg);
}

// A mark, once checkReach has run since the last clear could have. Only a
// variable that is no local can be on the globals' list.
void addHeld(const Variable* v, int32_t reg) {
  uint64_t bit = heldBit(reg);
  heldRegs.gpr.locals |= bit;
  heldRegs.fpr.locals |= bit;
  if (!v->isLocal) {
    heldRegs.gpr.globals |= bit;
    heldRegs.fpr.globals |= bit;
  }
}

// Clears the mark of every variable of the kind held in reg.
__attribute__((noinline)) void forgetRegister(HeldSet& set, bool integer, int32_t reg) {
  uint64_t bit = heldBit(reg);
  auto forget = [reg](Variable* v) {
    if (v->argRegister == reg) v->argCompanion = 0;
  };
  if (set.globals & bit) {
    forCacheGlobals(integer, forget);
    forgetHeld(set.globals, reg);
  }
  if (set.locals & bit) {
    forCacheLocals(integer, forget);
    forgetHeld(set.locals, reg);
  }
}

// Which of registers 1..last cache a variable of the kind (caches[c]), the
// sets made exact on the way; parts that hold no register are skipped.
template <typename Cached>
void findCaching(HeldSet& set, bool integer, bool* caches, Cached cached) {
  uint64_t held = 0;
  auto look = [&caches, &held, cached](Variable* v) {
    if (v->argCompanion == 0) return;  // neither held nor cached
    held |= heldBit(v->argRegister);
    int32_t c = cached(v);
    if (c > 0) caches[c] = true;
  };
  if (set.globals) {
    forCacheGlobals(integer, look);
    set.globals = held;
    held = 0;
  }
  if (set.locals) {
    forCacheLocals(integer, look);
    set.locals = held;
  }
}

}  // namespace

void ppc::noteVariableHeld(const Variable* v, int32_t reg) {
  checkReach();  // a clear before this mark must not take the mark with it
  addHeld(v, reg);
}

int32_t ppc::cachedGPR(const Variable* v) {
  if (v->operandKind != opVAR || !marked(v) || !isGprTemp(v->argRegister)) return -1;
  return v->argRegister;
}

int32_t ppc::cachedFPR(const Variable* v) {
  if (v->operandKind != opVAR64 || !marked(v) || !isFprTemp(v->argRegister)) return -1;
  return v->argRegister;
}

void ppc::trackGPRWrite(int32_t r, int32_t o, intptr_t d) {
  checkReach();
  if ((heldRegs.gpr.globals | heldRegs.gpr.locals) & heldBit(r)) forgetRegister(heldRegs.gpr, true, r);
  if (o == opVAR) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind != opVAR) return;
    if (r > 0) noteRegCacheMark(v);
    v->argRegister = static_cast<uint8_t>(r);
    v->argCompanion = r > 0 ? -1 : 0;
    if (r > 0) addHeld(v, r);
  }
}

void ppc::trackFPRWrite(int32_t f, int32_t o, intptr_t d) {
  checkReach();
  if ((heldRegs.fpr.globals | heldRegs.fpr.locals) & heldBit(f)) forgetRegister(heldRegs.fpr, false, f);
  if (o == opVAR64) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind != opVAR64) return;
    if (f > 0) noteRegCacheMark(v);
    v->argRegister = static_cast<uint8_t>(f);
    v->argCompanion = f > 0 ? -1 : 0;
    if (f > 0) addHeld(v, f);
  }
}

// ---- The push area ----------------------------------------------------------

int32_t ppc::pushLimit() const {
  const Procedure* p = reportState.currentProc;
  int32_t limit = p && p->frameSize > 0 ? p->frameSize : 0x7FF0;
  return limit < 0x7FF0 ? limit : 0x7FF0;
}

void ppc::pushSave(int32_t reg, bool isFloat, int32_t tag) {
  int32_t size = isFloat ? 8 : 4;
  int32_t slot = (pushOffset - pushBase) >> 2;
  if (pushOffset + size > pushLimit() && pushLimit() >= 0x7FF0) {
    // The frame of a procedure still being compiled would outgrow the
    // 16-bit displacements that reach it.
    const Procedure* p = reportState.currentProc;
    reportError("local stack usage exceeds 32k for procedure", p ? p->name : nullptr);
  }
  if (pushOffset < pushBase || pushOffset + size > pushLimit() || slot + 2 > static_cast<int32_t>(sizeof pushTags))
    reportInternalError("pushed too far");
  if (isFloat) ppcStfd(reg, 1, pushOffset);
  else ppcStw(reg, 1, pushOffset);
  pushTags[slot] = static_cast<int8_t>(tag);
  // A lock save keeps the holder's lock time: once the register is
  // restored, it is that holder's again.
  if (tag < kPushTagWord) savedStamp[slot] = lockStamp[tag];
  if (isFloat) pushTags[slot + 1] = -1;
  if (slot + 2 > pushTagsTouched) pushTagsTouched = slot + 2;
  pushOffset += size;
  notePush();
}

void ppc::pushRestore(int32_t reg, bool isFloat, int32_t tag) {
  int32_t size = isFloat ? 8 : 4;
  pushOffset -= size;
  if (pushOffset < pushBase) reportInternalError("poped too far");
  int32_t slot = (pushOffset - pushBase) >> 2;
  if (pushTags[slot] != tag) reportInternalError("register released out of order");
  pushTags[slot] = 0;
  if (tag < kPushTagWord) lockStamp[tag] = savedStamp[slot];
  if (isFloat) {
    ppcLfd(reg, 1, pushOffset);
    trackFPRWrite(reg, 0, 0);
  } else {
    ppcLwz(reg, 1, pushOffset);
    trackGPRWrite(reg, 0, 0);
  }
}

// ---- Finding free registers -------------------------------------------------

int32_t ppc::findFreeGPR() { return findFreeGPRAvoiding(0); }

// Both finders probe the same order twice: first for a free register that
// caches no variable, then for any free one. The second pass finds the
// first free register of the order; the first pass finds that same one
// unless it caches a variable, so the variables are scanned only when it
// may (its bit in the held set is on).
int32_t ppc::findFreeGPRAvoiding(uint32_t avoid) {
  checkReach();
  int32_t start = isGprTemp(gprRotation) ? gprRotation : 3;
  auto probe = [&](const bool* caches) {
    int32_t r = start;
    for (int i = 0; i < 8; ++i) {
      if (--r < 3) r = 10;
      if ((avoid >> r) & 1) continue;
      if (useOf(r).useCount == 0 && (!caches || !caches[r])) return r;
    }
    return -1;
  };
  int32_t first = probe(nullptr);
  if (first < 0 || !((heldRegs.gpr.globals | heldRegs.gpr.locals) & heldBit(first))) return first;
  bool caches[11] = {};
  findCaching(heldRegs.gpr, true, caches, [](const Variable* v) { return cachedGPR(v); });
  int32_t uncached = probe(caches);
  return uncached >= 0 ? uncached : first;
}

int32_t ppc::findFreeFPR() {
  checkReach();
  int32_t start = isFprTemp(fprRotation) ? fprRotation : 1;
  auto probe = [&](const bool* caches) {
    int32_t f = start;
    for (int i = 0; i < 12; ++i) {
      if (--f < 1) f = 12;
      if (useOf(kFprEntry + f).useCount == 0 && (!caches || !caches[f])) return f;
    }
    return -1;
  };
  int32_t first = probe(nullptr);
  if (first < 0 || !((heldRegs.fpr.globals | heldRegs.fpr.locals) & heldBit(first))) return first;
  bool caches[13] = {};
  findCaching(heldRegs.fpr, false, caches, [](const Variable* v) { return cachedFPR(v); });
  int32_t uncached = probe(caches);
  return uncached >= 0 ? uncached : first;
}

int32_t ppcsysv::getFreeDREG() {
  int32_t r = findFreeGPR();
  return r < 0 ? codeState.scratchDREG : r;
}

int32_t ppcsysv::getFreeAREG() {
  int32_t r = findFreeGPR();
  return r < 0 ? codeState.scratchAREG : r;
}

int32_t ppcsysv::getFreeFREG() {
  int32_t f = findFreeFPR();
  return f < 0 ? codeState.scratchFREG : f;
}

int32_t ppc::d64Index(int32_t slot) const {
  int32_t diff = d64Base - slot;
  if (diff < 8 || diff > 64 || (diff & 7) != 0) return -1;
  return kD64Entry + diff / 8;
}

int32_t ppc::findFreeD64Slot() {
  int32_t s = d64Rotation;
  if (d64Index(s) < 0) s = d64Base - 64;
  for (int i = 0; i < 8; ++i) {
    s -= 8;
    if (s < d64Base - 64) s = d64Base - 8;
    if (useOf(d64Index(s)).useCount == 0) return s;
  }
  return -1;
}

int32_t ppc::getFreeD64() {
  int32_t s = findFreeD64Slot();
  return s < 0 ? codeState.scratchD64 : s;
}

// ---- Locking and obtaining --------------------------------------------------

int32_t ppc::lockDREG(int32_t dreg) {
  int32_t pushed = 0;
  RegUseEntry& e = useOf(dreg);
  if (e.useCount != 0) {
    pushSave(dreg, false, dreg);
    pushed = -1;
  }
  countLock(e);
  lockStamp[dreg] = ++lockClock;
  if (isGprTemp(dreg)) gprRotation = dreg;
  return pushed;
}

int32_t ppc::lockAREG(int32_t areg) { return lockDREG(areg); }

int32_t ppc::lockFREG(int32_t freg) {
  int32_t pushed = 0;
  RegUseEntry& e = useOf(kFprEntry + freg);
  if (e.useCount != 0) {
    pushSave(freg, true, kFprEntry + freg);
    pushed = -1;
  }
  countLock(e);
  lockStamp[kFprEntry + freg] = ++lockClock;
  if (isFprTemp(freg)) fprRotation = freg;
  return pushed;
}

int32_t ppc::lockD64(int32_t reg) {
  int32_t n = d64Index(reg);
  if (n < 0) reportInternalError("lockD64: no 64-bit slot");
  countLock(useOf(n));
  d64Rotation = reg;
  return 0;
}

RegPush ppcsysv::obtainDREG() { return obtainDREGAvoiding(0); }

// Nothing free: the register to share (its value is saved and restored
// around the new holder). The one locked longest ago: a nested
// computation holds its newest registers, and the outermost pending value
// waits until everything inside it is released. Registers a lock holds
// come first; never one in `avoid`, whose value the caller still reads.
int32_t ppc::oldestLocked(int32_t first, int32_t last, int32_t entryBase, uint32_t avoid) const {
  int32_t pick = -1;
  bool pickLocked = false;
  for (int32_t r = first; r <= last; ++r) {
    if ((avoid >> r) & 1) continue;
    bool locked = codeState.regusetab[entryBase + r].lockCount != 0;
    if (pick < 0 || (locked && !pickLocked) ||
        (locked == pickLocked && lockStamp[entryBase + r] < lockStamp[entryBase + pick])) {
      pick = r;
      pickLocked = locked;
    }
  }
  if (pick < 0) reportInternalError("no register left to share");
  return pick;
}

RegPush ppc::obtainDREGAvoiding(uint32_t avoid) {
  int32_t r = findFreeGPRAvoiding(avoid);
  if (r < 0) r = oldestLocked(3, 10, 0, avoid);
  return RegPush{r, lockDREG(r)};
}

RegPush ppcsysv::obtainAREG() { return obtainDREG(); }

RegPush ppcsysv::obtainFREG() {
  int32_t f = findFreeFPR();
  if (f < 0) f = oldestLocked(1, 12, kFprEntry, 0);
  return RegPush{f, lockFREG(f)};
}

RegPush ppc::obtainD64() {
  int32_t s = findFreeD64Slot();
  // A shared slot would be overwritten while its first holder still needs
  // it.
  if (s < 0) reportInternalError("more than eight 64-bit temporaries");
  lockD64(s);
  return RegPush{s, 0};
}

// ---- Releasing ----------------------------------------------------------------

int32_t ppcsysv::releaseREG(int32_t r, int32_t b) {
  RegUseEntry& e = useOf(r);
  if (e.useCount > 1 && e.lockCount != 0) {
    int32_t result = r;
    if (b) {
      ppcOr(r, 11, r, 0);  // mr r11,r
      trackGPRWrite(11, 0, 0);
      result = 11;
    }
    pushRestore(r, false, r);
    e.useCount--;
    e.lockCount--;
    return result;
  }
  if (e.useCount > 1) {
    e.useCount--;
    return r;
  }
  if (e.useCount == 1) {
    e.useCount = 0;
    e.lockCount = 0;
    return r;
  }
  if (r < 20) reportInternalError(" releaseREG() r is not obtained before\n");
  return r;
}

int32_t ppcsysv::releaseDREG(int32_t r, int32_t b) { return releaseREG(r, b); }
int32_t ppcsysv::releaseAREG(int32_t r, int32_t b) { return releaseREG(r, b); }

int32_t ppcsysv::releaseFREG(int32_t r, int32_t b) {
  RegUseEntry& e = useOf(kFprEntry + r);
  if (e.useCount > 1 && e.lockCount != 0) {
    int32_t result = r;
    if (b) {
      ppcFmr(0, r, 0);
      trackFPRWrite(0, 0, 0);
      result = 0;
    }
    pushRestore(r, true, kFprEntry + r);
    e.useCount--;
    e.lockCount--;
    return result;
  }
  if (e.useCount > 1) {
    e.useCount--;
    return r;
  }
  if (e.useCount == 1) {
    e.useCount = 0;
    e.lockCount = 0;
    return r;
  }
  if (r < 20) reportInternalError((" releaseFREG() r = " + std::to_string(r) + "\n").c_str());
  return r;
}

int32_t ppc::releaseD64(int32_t r, int32_t) {
  int32_t n = d64Index(r);
  if (n < 0 || useOf(n).useCount == 0) reportInternalError("releaseD64: too many!");
  useOf(n).useCount--;
  if (useOf(n).lockCount) useOf(n).lockCount--;
  d64Rotation = r + 8;
  return r;
}

// ---- Copy-obtain ----------------------------------------------------------------

int32_t ppcsysv::copyObtainToREG(int32_t o, intptr_t d) {
  if (o == opVAR) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind == opGPR) return static_cast<int32_t>(v->operand);  // a register variable
    int32_t c = cachedGPR(v);
    if (c > 0 && useOf(c).lockCount == 0 && shareable(useOf(c))) {
      useOf(c).useCount++;
      return c;
    }
  }
  if (o == opGPR) {
    auto r = static_cast<int32_t>(d);
    if (r >= 20 && r <= 31) return r;
    if (isGprTemp(r) && useOf(r).lockCount == 0 && shareable(useOf(r))) {
      useOf(r).useCount++;
      return r;
    }
  }
  int32_t r = findFreeGPR();
  if (r < 0) {
    RegPush p = obtainDREG();
    toreg(o, d, p.reg);
    return p.reg;
  }
  useOf(r).useCount = 1;
  useOf(r).lockCount = 0;
  lockStamp[r] = ++lockClock;
  copy(o, d, opGPR, r);
  return r;
}

int32_t ppcsysv::copyObtainToDREG(int32_t o, intptr_t d) { return copyObtainToREG(o, d); }
int32_t ppcsysv::copyObtainToAREG(int32_t o, intptr_t d) { return copyObtainToREG(o, d); }

int32_t ppcsysv::copyObtainToFREG(int32_t o, intptr_t d) {
  if (o == opVAR64) {
    auto* v = reinterpret_cast<Variable*>(d);
    if (v->operandKind == opFREG) return static_cast<int32_t>(v->operand);
    int32_t c = cachedFPR(v);
    if (c > 0 && useOf(kFprEntry + c).lockCount == 0 && shareable(useOf(kFprEntry + c))) {
      useOf(kFprEntry + c).useCount++;
      return c;
    }
  }
  if (o == opFREG) {
    auto f = static_cast<int32_t>(d);
    if (f >= 20 && f <= 31) return f;
    if (isFprTemp(f) && useOf(kFprEntry + f).lockCount == 0 && shareable(useOf(kFprEntry + f))) {
      useOf(kFprEntry + f).useCount++;
      return f;
    }
  }
  int32_t f = findFreeFPR();
  if (f < 0) {
    RegPush p = obtainFREG();
    tofreg(o, d, p.reg);
    return p.reg;
  }
  useOf(kFprEntry + f).useCount = 1;
  useOf(kFprEntry + f).lockCount = 0;
  lockStamp[kFprEntry + f] = ++lockClock;
  copy(o, d, opFREG, f);
  return f;
}

int32_t ppc::copyObtainToD64(int32_t o, intptr_t d) {
  if (o == opD64) {
    auto s = static_cast<int32_t>(d);
    int32_t n = d64Index(s);
    if (s != codeState.scratchD64 && n >= 0 && useOf(n).lockCount == 0 && shareable(useOf(n))) {
      useOf(n).useCount++;
      return s;
    }
  }
  int32_t s = findFreeD64Slot();
  if (s < 0) {
    s = obtainD64().reg;
    tod64(o, d, s);
    return s;
  }
  useOf(d64Index(s)).useCount = 1;
  d64Rotation = s;
  tod64(o, d, s);
  return s;
}

// ---- Around calls -------------------------------------------------------------------

void ppcsysv::saveObtained(RegUseEntry* regusecopy) {
  std::memcpy(regusecopy, codeState.regusetab, sizeof(RegUseEntry) * kRegUseEntries);
  for (int32_t r = 3; r <= 10; ++r) {
    if (useOf(r).useCount == 0) continue;
    pushSave(r, false, kPushTagWord);
    useOf(r) = RegUseEntry{0, 0};
  }
  for (int32_t f = 1; f <= 12; ++f) {
    if (useOf(kFprEntry + f).useCount == 0) continue;
    pushSave(f, true, kPushTagDouble);
    useOf(kFprEntry + f) = RegUseEntry{0, 0};
  }
}

void ppcsysv::loadObtained(RegUseEntry* regusecopy) {
  for (int32_t f = 12; f >= 1; --f) {
    if (regusecopy[kFprEntry + f].useCount != 0) pushRestore(f, true, kPushTagDouble);
  }
  for (int32_t r = 10; r >= 3; --r) {
    if (regusecopy[r].useCount != 0) pushRestore(r, false, kPushTagWord);
  }
  std::memcpy(codeState.regusetab, regusecopy, sizeof(RegUseEntry) * kRegUseEntries);
}

void ppcsysv::resetObtainStart() {
  gprRotation = 10;
  fprRotation = 12;
  std::memset(pushTags, 0, static_cast<size_t>(pushTagsTouched));
  pushTagsTouched = 0;
}

}  // namespace qel
