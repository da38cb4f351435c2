#include "ppc/backend.h"

#include "support/reports.h"
#include "support/state.h"

namespace qel {

static void reportEmptyPpcSlot(const char* text) {
  printMessage(std::string("ppc.") + text + " is EMPTY !\n");
}

void ppc::x2rto(int32_t, int32_t, intptr_t) { reportEmptyPpcSlot("x2rto(R,o,d)"); }
void ppc::tox2r(int32_t, intptr_t, int32_t) { reportEmptyPpcSlot("tox2r(o,d,R)"); }
int32_t ppc::priv_cmp(int32_t, intptr_t, int32_t, intptr_t) { return reportEmptyPpcSlot("priv_cmp(o1,d1,o2,d2)"), 0; }
void ppc::d64to(int32_t, int32_t, intptr_t) { reportEmptyPpcSlot("d64to(s,o,d)"); }
void ppc::tod64(int32_t, intptr_t, int32_t) { reportEmptyPpcSlot("tod64(o,d,s)"); }
void ppc::fregto(int32_t, int32_t, intptr_t) { reportEmptyPpcSlot("fregto(f,o,d)"); }
void ppc::tofreg(int32_t, intptr_t, int32_t) { reportEmptyPpcSlot("tofreg(o,d,f)"); }
void ppc::regto(int32_t, int32_t, intptr_t) { reportEmptyPpcSlot("regto(r,o,d)"); }
void ppc::toreg(int32_t, intptr_t, int32_t) { reportEmptyPpcSlot("toreg(o,d,r)"); }
void ppc::unlinkExceptFrame() { reportEmptyPpcSlot("unlinkExceptFrame()"); }
int32_t ppc::inD64(int32_t, intptr_t) { return reportEmptyPpcSlot("inD64(o,d)"), 0; }
int32_t ppc::inFREG(int32_t, intptr_t) { return reportEmptyPpcSlot("inFREG(o,d)"), 0; }
int32_t ppc::inDREG(int32_t, intptr_t) { return reportEmptyPpcSlot("inDREG(o,d)"), 0; }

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
