#include "codegen/core.h"

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

namespace {

// Clears the cache mark (-1 while the variable's cached register holds its
// current value) of every variable on a list.
void forgetList(Variable* v, bool throughLocal) {
  for (; v; v = throughLocal ? v->nextLocal : v->next) v->argCompanion = 0;
}

constexpr int32_t kMaxCandidates = 256;

// The variables within reach of a clear: the globals and the current
// procedure's lists.
void takeReach(const void** r, const Procedure* p) {
  r[0] = p;
  r[1] = parseState.globalList;
  for (int i = 2; i < 11; ++i) r[i] = nullptr;
  if (!p) return;
  r[2] = p->locals;
  r[3] = p->args4;
  r[4] = p->args8;
  r[5] = p->argsV;
  r[6] = p->locals4;
  r[7] = p->locals8;
  r[8] = p->localsV;
  r[9] = p->arrays;
  r[10] = p->self;
}

bool sameReach(const void* const* r, const Procedure* p) {
  if (r[0] != p || r[1] != parseState.globalList) return false;
  return !p || (r[2] == p->locals && r[3] == p->args4 && r[4] == p->args8 && r[5] == p->argsV &&
                r[6] == p->locals4 && r[7] == p->locals8 && r[8] == p->localsV && r[9] == p->arrays &&
                r[10] == p->self);
}

}  // namespace

uint32_t regCacheClearCount = 0;

void clearRegCache() {
  ++regCacheClearCount;
  RegCacheMarks& m = codeState.regCacheMarks;
  Procedure* p = reportState.currentProc;
  // The same variables as at the last clear, all unmarked then: only those
  // marked since can be marked now.
  if (m.valid && m.count <= kRegCacheMarkLog && sameReach(m.reach, p)) {
    for (uint32_t i = 0; i < m.count; ++i) m.vars[i]->argCompanion = 0;
    m.count = 0;
    return;
  }
  forgetList(parseState.globalList, false);
  if (p) {
    forgetList(p->locals, true);
    // The kind lists too: a variable may sit on one without being on
    // `locals` (self of a method, arguments added by the back end).
    forgetList(p->args4, false);
    forgetList(p->args8, false);
    forgetList(p->argsV, false);
    forgetList(p->locals4, false);
    forgetList(p->locals8, false);
    forgetList(p->localsV, false);
    forgetList(p->arrays, false);
    if (p->self) p->self->argCompanion = 0;
  }
  takeReach(m.reach, p);
  m.valid = true;
  m.count = 0;
}

void placeLabel(Label* label) {
  clearRegCache();
  if (CompareFusion* cf = codeState.compareFusion) {
    cf->iid = 0;
    cf->after = nullptr;
  }
  setLabelHere(label);
}

void addLineDebug(int32_t line, bool startsStatement) {
  if (line < 1) return;
  int32_t here = codeOffset();
  LineDebugEntry* newest = codeState.lineDebugList;
  if (newest && newest->line == line) return;
  if (newest && newest->offset == here) {
    if (!startsStatement) return;
    // Folds into the entry before when that names this line already.
    if (newest->next && newest->next->line == line)
      codeState.lineDebugList = newest->next;
    else
      newest->line = line;
    return;
  }
  auto* e = static_cast<LineDebugEntry*>(compileAlloc(sizeof(LineDebugEntry), alignof(LineDebugEntry)));
  e->line = line;
  e->offset = here;
  e->next = newest;
  codeState.lineDebugList = e;
}

void addProcedureLineDebug(int32_t line) {
  LineDebugEntry* newest = codeState.lineDebugList;
  if (line >= 1 && newest && newest->line == line && newest->offset < codeOffset()) {
    newest->offset = codeOffset();
    return;
  }
  addLineDebug(line, true);
}

int32_t collectRegCandidates(Variable** array, Variable* list, int32_t count, int32_t kind, int32_t minWeight) {
  // The arrays hold 256 entries; later candidates are dropped rather than
  // written past the end.
  for (Variable* v = list; v; v = v->next) {
    if (count >= kMaxCandidates) break;
    if (v->weight >= minWeight && v->operandKind != kind && v->reg != 0) array[count++] = v;
  }
  return count;
}

void sortByWeight(Variable** array, int32_t count) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 1; i < count; ++i) {
      if (array[i - 1]->weight < array[i]->weight) {
        Variable* t = array[i - 1];
        array[i - 1] = array[i];
        array[i] = t;
        swapped = true;
      }
    }
  }
}

}  // namespace qel
