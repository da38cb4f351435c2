// The 68k initialisation routines: the code that fills a program's global
// data block before main runs (static data, A4, the globals' initial
// values, the storage of global arrays, STRINGs and LISTs, the modules'
// own routines), and a module's part of it, ended by RTS.
//
// The startup calls the program's routine with the block's address as its
// stack argument. A0 is the fill pointer: through the static data, then
// from A4 + globalDataSize through the array storage; a module's routine
// is entered with A0 and A4 set so and advances A0 past what it hands out.
// The routine returns the end of the used block in D0.
#include <cstdint>

#include "codegen/code_buffer.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

void fillStaticData68k();
void emitModuleInitCalls68k();
// The array storage the global claims (0 for a plain variable).
int32_t emitGlobalInit68k(Variable* v);

namespace {

constexpr int32_t kLong = 2;
constexpr int32_t kDouble = 5;  // 68881 format D
constexpr int32_t rD0 = 0;
constexpr int32_t rA0 = 0, rA1 = 1, rA4 = 4, rA7 = 7;
constexpr int32_t rFP0 = 0;

// One longword of static data at (A0)+; the block is cleared, so 0 is
// only stepped over.
void fillWord(uint32_t v) {
  if (v != 0)
    m68MoveLImmInc(static_cast<int32_t>(v), rA0);
  else
    m68AddqImmAn(kLong, 4, rA0);
}

}  // namespace

// The static data of every loaded module in load order, then the
// program's own.
void fillStaticData68k() {
  for (LoadedModule* m : moduleState.moduleList) {
    ModuleContents c = decodeLoadedModule(*m);
    const SectionHeader& s = c.section(SectionId::GlobInit);
    if (!s.present()) continue;
    for (uint32_t i = 0; i < s.count; ++i) fillWord(getBe32(m->bytes + s.entries() + 4 * i));
  }
  size_t words = static_cast<size_t>(parseState.dataBufSize) / 4;
  if (words > codeState.dataBuf.size() / 4) words = codeState.dataBuf.size() / 4;
  for (size_t i = 0; i < words; ++i) fillWord(getBe32(codeState.dataBuf.data() + 4 * i));
}

// BSR.L to every module's own initialisation routine (its code is placed).
void emitModuleInitCalls68k() {
  for (LoadedModule* m : moduleState.moduleList) {
    ModuleContents c = decodeLoadedModule(*m);
    if (c.headerSize < 160) continue;
    const SectionHeader& s = c.section(SectionId::InitCode);
    if (!s.present()) continue;
    if (c.cpu != cpu68k) reportError("init code cpu mismatch for module", m->path);
    int32_t target = static_cast<int32_t>(getBe32(m->bytes + s.offset + 8));
    ensureCodeRoom(6);
    m68BsrL(target - (codeOffset() + 2));
  }
}

namespace {

// MOVE.L An,v(A4); a module's own global gets its offset when the program
// is linked, so its site is recorded.
void storeAn(int32_t an, Variable* v) {
  if (v->moduleGlobal)
    varRef68kMoveAnVar(an, rA4, v);
  else
    m68MoveAnDisp(kLong, an, rA4, v->offset);
}

void storeFp0(Variable* v) {
  if (v->moduleGlobal)
    varRef68kFmoveFpVar(kDouble, rFP0, rA4, v);
  else
    m68FmoveFpDisp(kDouble, rFP0, rA4, v->offset);
}

void initScalar(Variable* v) {
  if (v->initKind == 0) return;
  switch (v->type.size) {
    case 4:
      m68MoveaLImmAn(v->init, rA1);
      storeAn(rA1, v);
      break;
    case 8:
      if (v->type.flags & typeFloat) {
        m68FmoveImmFp(v->init, rFP0);
      } else {
        // The value sign-extended to 64 bits, travelling through FP0 as
        // raw 8 bytes: the high word is 0 or -1, so the pattern is a
        // denormal or a quiet NaN, which FMOVE.D keeps bit for bit.
        m68MoveLImmDec(v->init, rA7);
        m68MoveLImmDec(v->init < 0 ? -1 : 0, rA7);
        m68FmoveIncFp(kDouble, rA7, rFP0);
      }
      storeFp0(v);
      break;
    default:
      break;
  }
}

// A STRING or LIST: the link longword left 0, the header (maximum length
// n, current length 0), the variable pointing behind it.
void headedStorage(Variable* v, int32_t n, bool clearText) {
  m68AddqImmAn(kLong, 4, rA0);
  m68MoveLImmInc(static_cast<int32_t>(static_cast<uint32_t>(n) << 16), rA0);
  if (clearText) m68ClrInd(kLong, rA0);
  storeAn(rA0, v);
}

void advance(int64_t bytes) { m68AddaLImmAn(static_cast<int32_t>(bytes), rA0); }

int64_t roundUp4(int64_t n) { return (n + 3) & ~int64_t{3}; }

}  // namespace

int32_t emitGlobalInit68k(Variable* v) {
  const int64_t n = v->type.count;
  if (n == 0) {
    initScalar(v);
    return 0;
  }
  if (n < 0) return 0;
  int64_t size = 0;
  switch (v->type.esize) {
    case 1:
      if (v->stringList) {
        size = roundUp4(n + 1);
        headedStorage(v, static_cast<int32_t>(n), true);
        advance(size);
        return static_cast<int32_t>(size + 8);
      }
      size = roundUp4(n);
      break;
    case 2: size = roundUp4(2 * n); break;
    case 4:
      if (v->stringList) {
        headedStorage(v, static_cast<int32_t>(n), false);
        advance(4 * n);
        return static_cast<int32_t>(4 * n + 8);
      }
      size = 4 * n;
      break;
    case 8: size = 8 * n; break;
    case 0xff: {
      const ObjectDef* o = v->type.object;
      if (!o) return 0;
      if (o->methodCount != 0) addWarning("methods will not be installed for global", v->hln ? v->hln->name : nullptr);
      size = roundUp4(n * o->size);
      break;
    }
    default: return 0;
  }
  storeAn(rA0, v);
  advance(size);
  return static_cast<int32_t>(size);
}

void m68amiga::putGlobInit() {
  for (Variable* v = parseState.globalList; v; v = v->next) codeState.globalArrayBytes += emitGlobalInit68k(v);
  if (options.moduleMode) m68Rts();
}

void m68amiga::putInit(int32_t globsize, int32_t ivarsize) {
  m68MoveaDispAn(kLong, rA7, 4, rA0);
  fillStaticData68k();
  m68LeaDispAn(rA0, ivarsize, rA0);
  m68MoveaAnAn(kLong, rA0, rA4);
  m68AddaLImmAn(globsize, rA0);
  putGlobInit();
  emitModuleInitCalls68k();
  m68MoveAnDn(kLong, rA0, rD0);
  m68Rts();
}

}  // namespace qel
