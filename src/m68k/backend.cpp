#include "m68k/backend.h"

#include <new>
#include <string>

#include "m68k/m68k.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

void m68amiga::initRegisterModel() {
  CodeState& cs = codeState;
  cs.kindDREG = opDREG;
  cs.kindAREG = opAREG;
  cs.kindFREG = opFREG;
  cs.kindD64 = opD64;  // kindVREG stays: the 68k has no vector registers
  cs.regArg1 = 0;
  cs.regArg2 = 1;
  cs.fregRet1 = 1;
  cs.regStack = 7;
  cs.regSelf = 0;
  cs.regGlobals = 4;
  cs.regFrame = 5;
  cs.scratchAREG = 6;
  cs.scratchDREG = 3;
  cs.scratchFREG = 0;
  cs.scratchD64 = 0;
  lastDREG = 1;
  lastAREG = 1;
  lastFREG = 1;
}

// The object lives as long as the compile's records; it owns nothing, so it
// is never destroyed.
codegen* newM68amiga() {
  m68amiga* cg = new (compileAlloc(sizeof(m68amiga), alignof(m68amiga))) m68amiga();
  cg->initRegisterModel();
  return cg;
}

namespace {
void reportEmpty68k(const char* text) { printMessage(std::string("m68amiga.") + text + " is EMPTY !\n"); }
}  // namespace

// The 68k's own slots until their owners override them.
int32_t m68amiga::priv_cmp(int32_t, intptr_t, int32_t, intptr_t, int32_t) { return reportEmpty68k("priv_cmp()"), 0; }
void m68amiga::tox2r(int32_t, intptr_t, int32_t) { reportEmpty68k("tox2r()"); }
void m68amiga::x2rto(int32_t, int32_t, intptr_t) { reportEmpty68k("x2rto()"); }
void m68amiga::d64to(int32_t, int32_t, intptr_t) { reportEmpty68k("d64to()"); }
void m68amiga::tod64(int32_t, intptr_t, int32_t) { reportEmpty68k("tod64()"); }
void m68amiga::fregto(int32_t, int32_t, intptr_t) { reportEmpty68k("fregto()"); }
void m68amiga::tofreg(int32_t, intptr_t, int32_t) { reportEmpty68k("tofreg()"); }
void m68amiga::axto(int32_t, int32_t, intptr_t) { reportEmpty68k("axto()"); }
void m68amiga::toax(int32_t, intptr_t, int32_t) { reportEmpty68k("toax()"); }
void m68amiga::dxto(int32_t, int32_t, intptr_t) { reportEmpty68k("dxto()"); }
void m68amiga::todx(int32_t, intptr_t, int32_t) { reportEmpty68k("todx()"); }
void m68amiga::unlinkExceptFrame() { reportEmpty68k("unlinkExceptFrame()"); }
void m68amiga::test64(int32_t) { reportEmpty68k("test64()"); }
void m68amiga::cmp64(int32_t, int32_t) { reportEmpty68k("cmp64()"); }
int32_t m68amiga::inFREG(int32_t, intptr_t) { return reportEmpty68k("inFREG()"), 0; }
int32_t m68amiga::inAREG(int32_t, intptr_t) { return reportEmpty68k("inAREG()"), 0; }
int32_t m68amiga::inDREG(int32_t, intptr_t) { return reportEmpty68k("inDREG()"), 0; }

}  // namespace qel
