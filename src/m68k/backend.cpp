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

}  // namespace qel
