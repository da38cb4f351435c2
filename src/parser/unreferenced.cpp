// collectUnreferenced: the names the unreferenced report lists, from the
// parser's lists of routines, methods and globals.
#include "parser/parser.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Reports names without a recorded use: routines by their used flag, locals and globals by a
// weight of 0. Routines are walked first, then methods, then globals.
void collectUnusedLocals(const Procedure* proc) {
  for (const Variable* v = proc->locals; v; v = v->nextLocal)
    if (v->weight == 0 && v->hln) addUnreferenced(v->hln->name);
}

}  // namespace

void collectUnreferenced() {
  if (options.noWarn) return;
  for (LabelRecord* r = parseState.procList; r; r = r->nextProc) {
    // In module mode an exported routine counts as referenced, since its callers may lie outside
    // the module.
    bool unused = options.moduleMode ? (!r->exported && !r->used) : !r->used;
    if (unused && r->name) addUnreferenced(r->name);
    // The cast to Procedure holds only for subKind 1, so the test must come first.
    if (r->subKind == 1) collectUnusedLocals(static_cast<const Procedure*>(r));
  }
  // Methods are not listed themselves, only their locals.
  for (LabelRecord* m = parseState.methodList; m; m = m->nextProc)
    collectUnusedLocals(static_cast<const Procedure*>(m));
  for (Variable* v = parseState.globalList; v; v = v->next) {
    if (v->weight != 0 || v->origin == originInternal || !v->hln) continue;
    if (options.moduleMode && v->origin == originModule) continue;
    addUnreferenced(v->hln->name);
  }
}

}  // namespace qel
