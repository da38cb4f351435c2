/*
 * Sets the operand kinds and fixed register numbers that the shared code generator reads from
 * codeState, with data and address registers both mapped to general registers.
 */
#include "ppc/backend.h"

#include "support/reports.h"
#include "support/state.h"

namespace qel {

void ppcsysv::initRegisterModel() {
  CodeState& cs = codeState;
  cs.kindDREG = opGPR;
  cs.kindAREG = opGPR;
  cs.kindFREG = opFREG;
  cs.kindVREG = opVREG;
  cs.kindD64 = opD64;
  cs.regArg1 = 3;
  cs.regArg2 = 4;
  cs.fregRet1 = 1;
  cs.regStack = 1;
  cs.regSelf = 12;
  cs.regGlobals = 13;
  cs.regFrame = 1;
  cs.scratchAREG = 11;
  cs.scratchDREG = 12;
  cs.scratchFREG = 0;
  cs.scratchD64 = 0;
  gprRotation = 3;
  fprRotation = 1;
}

}  // namespace qel
