// The initialisation routines: the code that fills a program's global data
// block before main runs (static data, r13, the globals' initial values,
// the storage of global arrays, STRINGs and LISTs, the modules' own
// routines), and a module's part of it, ended by blr.
//
// The startup calls the program's routine with the block's start in r3;
// r3 stays the running store pointer throughout. r4-r9 hold the frequent
// words -1, 1, 2, 3, 4 and 8 of the static data, r10 any other constant,
// r0 builds STRING and LIST headers, f0 moves 8-byte values and r12 keeps
// the return address.
#include <cstdint>

#include "codegen/code_buffer.h"
#include "parser/records.h"
#include "ppc/label_refs.h"
#include "modules/modules.h"
#include "ppc/encoder.h"
#include "ppc/backend.h"
#include "support/bigendian.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t rHeader = 0;
constexpr int32_t rStack = 1;
constexpr int32_t rStore = 3;
constexpr int32_t rConst = 10;
constexpr int32_t rReturn = 12;
constexpr int32_t rGlobals = 13;
constexpr int32_t fMove = 0;
constexpr int32_t sprLR = 8;

struct FrequentWord {
  int32_t value;
  int32_t reg;
};
constexpr FrequentWord kFrequent[] = {{-1, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {8, 9}};

// Displacements stay below this; reaching it advances r3 instead.
constexpr int32_t kStoreStride = 0x7ffc;

// One word of static data at d(r3); the block is cleared, so 0 needs no
// store.
void storeStaticWord(uint32_t v, int32_t& d) {
  if (v != 0) {
    int32_t reg = -1;
    for (const FrequentWord& f : kFrequent)
      if (static_cast<int32_t>(v) == f.value) reg = f.reg;
    if (reg < 0) {
      if ((v & 0xFFFF) == 0)
        ppcAddis(rConst, 0, static_cast<int32_t>(v >> 16));
      else
        loadImm32(rConst, static_cast<int32_t>(v));
      reg = rConst;
    }
    ppcStw(reg, rStore, d);
  }
  d += 4;
  if (d == kStoreStride) {
    ppcAddi(rStore, rStore, kStoreStride);
    d = 0;
  }
}

// The static data: the global-init tables of the modules in list order,
// then the program's data buffer; r3 ends just past it.
void emitGlobalDataInit() {
  for (const FrequentWord& f : kFrequent) ppcAddi(f.reg, 0, f.value);
  int32_t d = 0;
  for (LoadedModule* m : moduleState.moduleList) {
    ModuleContents c = decodeLoadedModule(*m);
    const SectionHeader& s = c.section(SectionId::GlobInit);
    if (!s.present()) continue;
    for (uint32_t i = 0; i < s.count; ++i) storeStaticWord(getBe32(m->bytes + s.entries() + 4 * i), d);
  }
  size_t words = static_cast<size_t>(parseState.dataBufSize) / 4;
  if (words > codeState.dataBuf.size() / 4) words = codeState.dataBuf.size() / 4;
  for (size_t i = 0; i < words; ++i) storeStaticWord(getBe32(codeState.dataBuf.data() + 4 * i), d);
  ppcAddi(rStore, rStore, d);
}

// bl to every module's own initialisation routine (its code is placed).
void emitModuleInitCalls() {
  for (LoadedModule* m : moduleState.moduleList) {
    ModuleContents c = decodeLoadedModule(*m);
    if (c.headerSize < 160) continue;
    const SectionHeader& s = c.section(SectionId::InitCode);
    if (!s.present()) continue;
    if (c.cpu != cpuPPC) reportError("init code cpu mismatch for module", m->path);
    int32_t target = static_cast<int32_t>(getBe32(m->bytes + s.offset + 8));
    ensureCodeRoom(4);
    ppcB((target - codeOffset()) >> 2, 0, 1);
  }
}

// Stores of a global: a module's own globals get their offset when the
// program is linked, so their sites are recorded.
void storeWord(int32_t r, Variable* v) {
  if (v->moduleGlobal)
    varRefStw(r, rGlobals, v);
  else
    ppcStw(r, rGlobals, v->offset);
}
void storeDouble(int32_t f, Variable* v) {
  if (v->moduleGlobal)
    varRefStfd(f, rGlobals, v);
  else
    ppcStfd(f, rGlobals, v->offset);
}
void storeSmall(int32_t r, Variable* v, int32_t size) {
  ensureCodeRoom(4);
  if (v->moduleGlobal) addVarRef(v, codeOffset() + 2);
  if (size == 1)
    ppcStb(r, rGlobals, v->offset);
  else
    ppcSth(r, rGlobals, v->offset);
}

void initScalar(Variable* v) {
  if (v->initKind == 0) return;
  switch (v->type.size) {
    case 1:
    case 2:
      loadImm32(rConst, v->init);
      storeSmall(rConst, v, v->type.size);
      break;
    case 4:
      loadImm32(rConst, v->init);
      storeWord(rConst, v);
      break;
    case 8:
      // Through the two words below the stack pointer: a float from its
      // single-precision bits, an integer sign-extended to 64 bits.
      loadImm32(rConst, v->init);
      ppcStw(rConst, rStack, -4);
      if (v->type.flags & typeFloat) {
        ppcLfs(fMove, rStack, -4);
      } else {
        ppcSrawi(rConst, rConst, 31, 0);
        ppcStw(rConst, rStack, -8);
        ppcLfd(fMove, rStack, -8);
      }
      storeDouble(fMove, v);
      break;
    default:
      break;
  }
}

// Bytes of array storage, rounded up to 4, for n elements of v's kind;
// -1 for a kind that has none.
int64_t arrayBytes(const Variable* v, int64_t n) {
  switch (v->type.esize) {
    case 1: return (n + 3) & ~int64_t{3};
    case 2: return (2 * n + 3) & ~int64_t{3};
    case 4: return 4 * n;
    case 8: return 8 * n;
    case 0xff: {
      const ObjectDef* o = v->type.object;
      return o ? (n * o->size + 3) & ~int64_t{3} : -1;
    }
    default: return -1;
  }
}

// A STRING or LIST: the header (maximum length n, current length 0) in
// front of the storage.
int32_t initStringOrList(Variable* v, int32_t n, int64_t storage) {
  ppcAddis(rHeader, 0, n);
  ppcStw(rHeader, rStore, 0);
  ppcAddi(rStore, rStore, 4);
  storeWord(rStore, v);
  addImm32(rStore, rStore, static_cast<int32_t>(storage));
  return static_cast<int32_t>(4 + storage);
}

// The array bytes the variable claims (0 for a scalar).
int32_t emitGlobalInit(Variable* v) {
  int32_t n = v->type.count;
  if (n <= 0) {
    initScalar(v);
    return 0;
  }
  // No 24-bit mask on the sizes: storage of 16 MiB and more is carved as
  // large as it is.
  if (v->stringList && v->type.esize == 1) return initStringOrList(v, n, (int64_t{n} + 4) & ~int64_t{3});
  if (v->stringList && v->type.esize == 4) return initStringOrList(v, n, 4 * int64_t{n});
  int64_t s = arrayBytes(v, n);
  if (s < 0) return 0;
  if (v->type.esize == 0xff && v->type.object && v->type.object->methodCount != 0)
    addWarning("methods will not be installed for global", v->hln ? v->hln->name : nullptr);
  storeWord(rStore, v);
  addImm32(rStore, rStore, static_cast<int32_t>(s));
  return static_cast<int32_t>(s);
}

}  // namespace

void ppc::putGlobInit() {
  for (Variable* v = parseState.globalList; v; v = v->next) codeState.globalArrayBytes += emitGlobalInit(v);
  if (options.moduleMode) ppcBclr(20, 0, 0);
}

void ppc::putInit(int32_t globsize, int32_t ivarsize) {
  ppcMfspr(rReturn, sprLR);
  emitGlobalDataInit();
  // The globals may leave the range of one addi; addImm32 adds the addis.
  addImm32(rStore, rStore, ivarsize);
  ppcOr(rStore, rGlobals, rStore, 0);  // mr r13,r3
  addImm32(rStore, rStore, globsize);
  putGlobInit();
  emitModuleInitCalls();
  ppcMtspr(rReturn, sprLR);
  ppcBclr(20, 0, 0);
}

}  // namespace qel
