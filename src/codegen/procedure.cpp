// One procedure: its register candidates, the back end's head, the body
// and the exits; and the end methods of the procedure's embedded objects.
#include <cstdio>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/stack.h"

namespace qel {

namespace {

constexpr int32_t kCandidateRoom = 256;
// Frame offsets are signed 16-bit displacements, and the head and exit
// reach the link register's save word 4 bytes above the frame size.
constexpr int32_t kLargestFrame = 0x7FFF - 4;
constexpr int32_t kMinAutoWeight = 12;

// Reports every register still marked in use or locked at the end of a
// procedure.
void checkRegUse(const Procedure* p) {
  const RegUseEntry* tab = codeState.regusetab;
  if (!tab) return;
  // Nearly always every count is 0: one pass without branches finds that.
  uint32_t counts = 0;
  for (int32_t i = 0; i < kRegUseEntries; ++i) counts |= tab[i].useCount | tab[i].lockCount;
  if (counts == 0) return;
  bool any = false;
  for (int32_t i = 0; i < kRegUseEntries; ++i) {
    if (tab[i].useCount == 0 && tab[i].lockCount == 0) continue;
    char line[256];
    std::snprintf(line, sizeof line, " !!! ENDPROC %s regusetab[%ld] = %ld,%ld\n", p->name ? p->name.get() : "",
                  static_cast<long>(i), static_cast<long>(tab[i].useCount), static_cast<long>(tab[i].lockCount));
    printMessage(line);
    any = true;
  }
  if (any) reportInternalError("REGUSETAB is inconsistent");
}

// The return values end at the next line's item, which the expression
// compiler reads ahead and records before the values are moved and the
// epilogue follows: that record starts behind the procedure, and what lies
// before it stays with the line of its end.
void endLineReadAhead(const LineDebugEntry* beforeReturn, const Item* next) {
  LineDebugEntry* newest = codeState.lineDebugList;
  if (!newest || newest == beforeReturn || !next) return;
  // The line item read ahead is the one the procedure ends at, or, when the
  // values stepped over it, the one before.
  const Item* ahead = next->code == it_line ? next : next - 1;
  if (ahead->code != it_line || static_cast<int32_t>(ahead->value) != newest->line) return;
  newest->offset = codeOffset();
}

}  // namespace

Item* codegen::doProc(Item* item) {
  auto* p = itemRecord<Procedure>(*item);
  Variable* dregs[kCandidateRoom];
  Variable* fregs[kCandidateRoom];
  int32_t dcount = 0;
  int32_t fcount = 0;
  if (!p->handle) {
    // A negative count leaves the choice to the compiler: only variables
    // used often enough become candidates.
    if (options.numRegAlloc != 0) {
      int32_t minWeight = options.numRegAlloc < 0 ? kMinAutoWeight : 0;
      dcount = collectRegCandidates(dregs, p->args4, dcount, codeState.kindDREG, minWeight);
      dcount = collectRegCandidates(dregs, p->locals4, dcount, codeState.kindDREG, minWeight);
      sortByWeight(dregs, dcount);
    }
    if (options.numFRegAlloc != 0) {
      int32_t minWeight = options.numFRegAlloc < 0 ? kMinAutoWeight : 0;
      fcount = collectRegCandidates(fregs, p->args8, fcount, codeState.kindFREG, minWeight);
      fcount = collectRegCandidates(fregs, p->locals8, fcount, codeState.kindFREG, minWeight);
      sortByWeight(fregs, fcount);
    }
  } else if (!p->except) {
    reportError("HANDLE without EXCEPT");
  }
  if (options.lineDebug) addProcedureLineDebug(reportState.currentLine);
  reportState.currentProc = p;
  forgetRegCacheMarks();
  prochead(dregs, dcount, fregs, fcount);
  resetObtainStart();

  StopResult body = doStatements(item + 1, 0);
  if (body.stop->code != kw_ENDPROC && body.stop->code != kw_IS) reportError("unexpected end of source");
  if (CtrlC()) reportError("CtrlC");
  if (options.lineDebug) addLineDebug(reportState.currentLine);

  endproc1();
  const LineDebugEntry* beforeReturn = codeState.lineDebugList;
  Item* next = doReturn(body.stop, 0);
  endproc2();
  if (options.lineDebug) endLineReadAhead(beforeReturn, next);
  // The back end knows the frame's final size only once the procedure is
  // complete.
  codeState.stackSize += p->frameSize;

  checkRegUse(p);
  if (p->frameSize > kLargestFrame) reportError("local stack usage exceeds 32k for procedure", p->name);
  reportState.currentProc = nullptr;
  forgetRegCacheMarks();
  return next;
}

void codegen::doEndObjects(Procedure* proc) {
  for (Variable* v = proc->arrays; v; v = v->next) {
    ObjectDef* obj = v->type.object;
    if (!obj || v->type.count != 1 || obj->methodCount == 0 || obj->endSlot < 0) continue;
    if (!obj->methods || obj->endSlot / 4 >= obj->methodCount) reportInternalError("doEndObjects: end slot");
    Procedure* m = obj->methods[obj->endSlot / 4];
    int32_t ptrSize = options.defaultVarSize;
    int32_t areg = codeState.kindAREG;
    int32_t scratch = codeState.scratchAREG;
    if (!(m->flags & procClassMethod)) {
      // Through the object's method table.
      copy(v->operandKind, v->operand, areg, codeState.regSelf);
      copy(opARXPO, packARXPO(codeState.regSelf, ptrSize, obj->vtableOffset, 0), areg, scratch);
      copy(opARXPO, packARXPO(scratch, ptrSize, obj->endSlot, 0), areg, scratch);
      dispatcher(iid_callreg, 0, scratch, 0, 0, 0, 0, 0);
    } else {
      copy(v->operandKind, v->operand, areg, m->selfRegister);
      if (m->position != 0) {
        dispatcher(iid_call, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(m)), 0, 0, 0, 0, 0);
      } else {
        // Not placed yet: through the class table.
        dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(obj)), 0, scratch, 0, 0, 0);
        copy(opARXPO, packARXPO(scratch, ptrSize, obj->endSlot, 0), areg, scratch);
        dispatcher(iid_callreg, 0, scratch, 0, 0, 0, 0, 0);
      }
    }
    clearRegCache();
  }
}

}  // namespace qel
